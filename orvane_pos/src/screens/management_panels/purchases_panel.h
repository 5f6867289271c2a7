#pragma once
// The register of daily shortages (module "purchases"): the figures of today and tomorrow, a
// search over shopper names and phones, filter chips, and one row per record with its status,
// its status menu and its actions (edit, duplicate, PDF sheet, convert to a draft purchase).
// It also records incoming goods in a small dialog.
//
// Each action on a record is one controller call. A second press on the same record before the
// register has shown the outcome of the first (a double click, a click queued behind a slow
// call) is turned away: one conversion makes one draft purchase, one duplication one copy.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include "app_controller/app_controller.h"
#include "models/models.h"
#include "screens/management_panels/painted_rows.h"
#include "screens/management_panels/panel_frame.h"

class AppController;
class QComboBox;
class QLabel;
class QScrollArea;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedLayout;

class ShortageList : public PaintedRowList {
  Q_OBJECT
 public:
  enum ControlId { Status = 0, Edit = 1, Duplicate = 2, Pdf = 3, Convert = 4 };
  explicit ShortageList(AppController& controller, QWidget* parent = nullptr);

  // The records to show, in order; also ends the guard of every record whose action has run.
  void setRecords(const QList<DailyShortage>& records);
  int rowCount() const override { return static_cast<int>(records_.size()); }
  const DailyShortage& recordAt(int row) const { return records_[row]; }

  // What the status menu of a row offers (opened, not run), and what choosing an entry does.
  QMenu* openStatusMenu(int row);
  void chooseStatus(int row, ShortageStatus status);

 Q_SIGNALS:
  // A row's "PDF" ran: the sheet was written (the path in the result) or why not.
  void documentWritten(const ActionResult& result);

 public:

  // The columns of a row, from the start edge: the status bar, the record block (3 shares),
  // the dates block (2 shares, but no wider than its pills need, the rest going to the record
  // block), the status menu (150; narrower on a narrow row, down to its longest label, so that
  // the record number and the phone read whole) and the actions (190: their four buttons, whole). The header
  // strip uses the same columns.
  //
  // A row too narrow for all of them on one line (a 1024-point screen) is stacked: the record
  // and dates blocks take its first line, the status menu (at the start, under the record) and
  // the actions (at the far end) a second line, and the bar runs down both. The header strip
  // then captions the first line only.
  struct Columns {
    QRect bar, record, dates, status, actions;
    bool stacked = false;
  };
  static Columns columnsFor(const QRect& rowRect, bool rightToLeft);
  // Whether a row of this width is stacked, and the height of its rows.
  static bool stackedAt(int rowWidth);
  static int rowHeightAt(int rowWidth);

  // The texts of a row: the phone ("بدون هاتف" when there is none) and the first four item
  // names.
  static QString phoneText(const DailyShortage& record);
  static QString itemNames(const DailyShortage& record);

  // Where the record block's texts stand in a row: the shopper's name, the record number, the
  // phone and the item names, and the point (top, at the start side) where the status pill and
  // the overdue pill begin. The pills follow the name on its line when the whole name fits
  // beside them; otherwise the name has the line to itself and the pills open the items' line.
  struct TextBoxes {
    QRectF name, number, phone, items;
    QPointF pills;
  };
  TextBoxes textBoxesFor(const DailyShortage& record, const QRect& rowRect) const;
  // The text a point of a row shows in full as its tooltip (a name, number or phone cut short), or
  // an empty text.
  QString fullTextAt(const QPoint& viewportPos) const;

 protected:
  QList<Control> controls(int row, const QRect& rowRect) const override;
  void paintRow(QPainter& p, const QRect& rowRect, int row, int hoveredControl) override;
  void controlClicked(int row, const Control& control) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Runs one action on a record unless one is already under way for it.
  void runOnce(const DailyShortage& record, const std::function<ActionResult()>& action);

  AppController& controller_;
  QList<DailyShortage> records_;
  QDate today_;
  QSet<qint64> busy_;
};

class PurchasesPanel : public PanelShell {
  Q_OBJECT
 public:
  PurchasesPanel(AppController& controller, QWidget* parent = nullptr);

  void refresh();
  // The current filter key ("all" when the panel opens).
  const QString& filterKey() const { return filter_; }
  void setFilter(const QString& key);

  MetricRow* cards() const { return cards_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* refreshButton() const { return refresh_; }
  QPushButton* addPurchaseButton() const { return addPurchase_; }
  QPushButton* newRecordButton() const { return newRecord_; }
  // The chips in order; each one's text is its label, two blanks and its count.
  QList<QPushButton*> chips() const { return chips_; }
  ShortageList* list() const { return list_; }
  // Where the last "PDF" of a row saved its sheet (hidden until one ran).
  QLabel* pdfNote() const { return pdfNote_; }
  // The body, scrolling as a whole when the screen is too low for four records under the rest
  // (never sideways: a narrow register stacks its rows instead).
  QScrollArea* bodyScroller() const { return scroller_; }
  // The text shown instead of the list when no record passes the filter (empty otherwise).
  QString emptyText() const;

 private:
  AppController& controller_;
  QString filter_ = QStringLiteral("all");
  MetricRow* cards_;
  MetricCard* today_;
  MetricCard* tomorrow_;
  MetricCard* ready_;
  MetricCard* overdue_;
  QLineEdit* search_;
  QPushButton* refresh_;
  QPushButton* addPurchase_;
  QPushButton* newRecord_;
  QList<QPushButton*> chips_;
  QStackedLayout* stack_;
  QLabel* empty_;
  ShortageList* list_;
  QLabel* pdfNote_;
  QScrollArea* scroller_;
};

// "إضافة مشتريات": boxes of one product bought from a supplier, added to stock.
class PurchaseDialog : public PanelDialog {
  Q_OBJECT
 public:
  // products must not be empty.
  PurchaseDialog(AppController& controller, const QList<Product>& products,
                 QWidget* parent = nullptr);

  QComboBox* productMenu() const { return productMenu_; }
  QLineEdit* boxesField() const { return boxes_; }
  QLineEdit* boxWeightField() const { return boxWeight_; }
  QLineEdit* purchasePriceField() const { return purchasePrice_; }
  QLineEdit* supplierField() const { return supplier_; }
  const Product& chosenProduct() const { return products_[chosen_]; }

 private:
  void choose(int index);
  // A delivery's refused figure.
  QWidget* refusalField(const QString& sentence) const override;

  AppController& controller_;
  const QList<Product> products_;
  int chosen_ = 0;
  QComboBox* productMenu_;
  QLineEdit* boxes_;
  QLineEdit* boxWeight_;
  QLineEdit* purchasePrice_;
  QLineEdit* supplier_;
};

// Opens the dialog over the window; with no products in the controller's list nothing opens
// (none is returned).
PurchaseDialog* _showPurchaseDialog(QWidget* parent, AppController& controller);
