#pragma once
// The frame every back-office panel is built from, and the conventions its dialogs share.
//
// A panel is a PanelShell: a header (icon, title, then the actions gathered at the far end)
// over a body that fills the rest. It is created once when its module is chosen (see
// module_host.h) and lives until another module is chosen; it refreshes in place:
//
//   class CustomersPanel : public PanelShell {
//    public:
//     CustomersPanel(AppController& controller, QWidget* parent)
//         : PanelShell(panel_texts::customersTitle, PanelIcon::People, parent),
//           controller_(controller) {
//       addHeaderAction(newButton_ = filledButton(panel_texts::newCustomer,
//                                                 PanelIcon::PersonPlus, this));
//       setBody(body);                      // a widget holding a MetricRow, a table, ...
//       followController(controller_, [this] { refresh(); });
//     }
//     void refresh();  // sets texts, rows and enabled states; never deletes a widget that
//                      // may hold focus or typed text
//   };
//
// followController() calls refresh() at once and after every change notification of the
// controller (never for scale readings, so a reading costs a panel nothing).
//
// Dialogs derive from PanelDialog: the title, fields made with addField(), and a save action
// that makes exactly one controller call. The dialog guards against a second press while the
// call runs, closes when the call succeeds, and stays open with the refusal's sentence when it
// is refused. Dialogs are opened with open() (modal over the window, not blocking the caller)
// and delete themselves when closed. Their fields are plain widgets created once, so a
// notification arriving while a dialog is open never touches what is typed.
//
// Numbers typed into these dialogs are read, and stored numbers offered, as number_fields.h
// says (one reading per kind of number, everywhere).
#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QSet>
#include <QWidget>
#include <functional>

#include "app_theme.h"
#include "screens/shared_controls.h"

class AppController;
class QLineEdit;
class QAbstractScrollArea;
class QTableView;
class QVBoxLayout;
class QHBoxLayout;
struct ActionResult;

// The pictures of the back office, each drawn in one colour.
enum class PanelIcon {
  Receipt, People, Person, PersonPlus, Box, BoxPlus, BarChart, Table, CardPlus, Invoice,
  Payment, Chat, History, Truck, Leaf, Gear,
};
QPixmap panelIconPixmap(PanelIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon panelIcon(PanelIcon icon, const QColor& color, int size = 20);

// Buttons of the panels and dialogs: filled (the saving act, main actions) and outlined.
QPushButton* filledButton(const QString& label, PanelIcon icon, QWidget* parent);
QPushButton* outlinedButton(const QString& label, PanelIcon icon, QWidget* parent);

// A line of a panel that says where an export or a document was saved ("prefix" and the path,
// read left to right, wrapping after each "/"; the path is the tooltip), or in red why it was
// not. Made hidden; shown by showSavedFile.
QLabel* savedFileNote(const QString& objectName, QWidget* parent);
void showSavedFile(QLabel* note, const QString& prefix, const ActionResult& result);

// Two items on one line when the first (the lead) keeps its least width beside the second (the
// trail): the lead at the start edge taking what the trail leaves, the trail at the far end at
// the width it asks for. Otherwise the lead has a line of its own and the trail takes the whole
// line under it. The least width is the lead's own width unless set.
class ShareLineLayout : public QLayout {
 public:
  ShareLineLayout(QWidget* parent, int gap);
  ~ShareLineLayout() override;
  void setLeadMinimum(int width) { leadMinimum_ = width; }
  // Whether both items stand on one line at the present width.
  bool sharesLine() const { return sharesLine_; }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_[i] : nullptr; }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int leadNeed() const;
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int gap_;
  int leadMinimum_ = -1;
  mutable bool sharesLine_ = true;
};

class PanelShell : public QWidget {
  Q_OBJECT
 public:
  PanelShell(const QString& title, PanelIcon icon, QWidget* parent = nullptr);

  QString title() const { return title_->text(); }
  // Appends an action control to the header's far end (in the order of the calls).
  void addHeaderAction(QWidget* action);
  QList<QWidget*> headerActions() const { return actions_; }
  // Whether the actions stand beside the title (otherwise on a line under it).
  bool actionsBesideTitle() const;
  // The body, filling the rest; replaces nothing once set (call once).
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }

 protected:
  // Calls refresh now and after each change notification of the controller.
  void followController(AppController& controller, std::function<void()> refresh);
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  ShareLineLayout* header_;
  QWidget* actionBox_;
  QHBoxLayout* actionRow_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  QList<QWidget*> actions_;
};

// A figure: a round badge with the icon in the tone colour, the title (muted) over the value
// (heavy); both held to one line, cut with an ellipsis. 190 wide, narrower (down to
// kMinWidth) where a row of cards must share a narrow panel; kHeight high, kLineHeight in a row
// of several lines.
class MetricCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 190;
  static constexpr int kMinWidth = 124;
  // Low enough that a register under its figures still shows four records on a 768-point
  // screen.
  static constexpr int kHeight = 64;
  // The height of the cards of a row that takes more than one line, so that the lists under
  // them keep their rows.
  static constexpr int kLineHeight = 52;

  MetricCard(const QString& title, const QString& value, PanelIcon icon, QRgb tone,
             QWidget* parent = nullptr);

  QString title() const { return title_; }
  QString value() const { return value_; }
  QColor tone() const { return tone_; }
  void setValue(const QString& value);
  // The texts as painted (elided when they do not fit).
  QString shownTitle() const;
  QString shownValue() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A card narrower than kWidth: smaller badge, padding and figure (smaller still when narrow).
  bool compact() const;
  int badgeSize() const;
  int padding() const;
  QFont valueFont() const;
  QRect textRect() const;
  QString title_;
  QString value_;
  PanelIcon icon_;
  QColor tone_;
};

// Lays its items in rows from the start edge, wrapping onto further rows when the width runs
// out; follows the layout direction.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent, int spacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int gap_;
};

// The row of metric cards, 12 points apart, from the start edge. It flows like a wrapping row:
// on a narrow panel the cards of a line share its width (down to MetricCard::kMinWidth each);
// when they do not fit on one line they take as few further lines as they need, the lines as
// even as can be and the cards lower. Every card is in sight: nothing scrolls sideways, which a
// touch screen without a wheel could not move.
class MetricRow : public QWidget {
  Q_OBJECT
 public:
  explicit MetricRow(QWidget* parent = nullptr);
  MetricCard* addCard(const QString& title, PanelIcon icon, QRgb tone);
  QList<MetricCard*> cards() const { return cards_; }
  // The lines of cards shown now.
  int lines() const { return lines_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void arrange();
  QList<MetricCard*> cards_;
  int lines_ = 1;
};

// The rows of a PanelTable: texts only, replaced whole.
class PanelTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  PanelTableModel(const QStringList& headers, QObject* parent);
  void setRows(const QList<QStringList>& rows);
  const QList<QStringList>& rows() const { return rows_; }
  const QStringList& headers() const { return headers_; }
  void keepOnOneLine(int column) { oneLine_.insert(column); }
  bool onOneLine(int column) const { return oneLine_.contains(column); }
  // The column's texts are shown as left-to-right runs (leftToRightRun); rows() keeps them as
  // given.
  void showLeftToRight(int column) { leftToRight_.insert(column); }
  void giveWayFirst(int column) { givesWay_.insert(column); }
  bool givesWay(int column) const { return givesWay_.contains(column); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList headers_;
  QList<QStringList> rows_;
  QSet<int> oneLine_;
  QSet<int> leftToRight_;
  QSet<int> givesWay_;
};

// Gives a table or list view a transparent surface and thin scroll bars without a style sheet
// of its own (cheap to paint).
void makeListSurfaceCheap(QAbstractScrollArea* view);

// A data table in a card, scrolling vertically; no sorting, selection or editing.
class PanelTable : public QWidget {
  Q_OBJECT
 public:
  PanelTable(const QStringList& headers, QWidget* parent = nullptr);
  QTableView* view() const { return view_; }
  // Shows the rows (one text per column).
  void setRows(const QList<QStringList>& rows);
  int rowCount() const { return static_cast<int>(model_->rows().size()); }
  int columnCount() const { return static_cast<int>(model_->headers().size()); }
  QString headerText(int column) const { return model_->headers().value(column); }
  QString cellText(int row, int column) const { return model_->rows().value(row).value(column); }
  QStringList rowTexts(int row) const { return model_->rows().value(row); }
  // Every column sized to its texts (codes, full times), the last taking what is left. On a
  // narrow table a text of two parts (a date and a time) takes two lines first; a table still
  // narrower than its texts scrolls sideways rather than cutting them.
  void fitColumnsToContents();
  // The column's texts never take two lines: an amount with its currency ("12,750 د.ع") reads as
  // one figure, and the two-part texts of the other columns give way first.
  void keepOnOneLine(int column);
  // The column holds stored times or codes (2025-03-01 14:05:09): each reads left to right as
  // stored, whatever the direction of the row around it; in a narrow column the date and the
  // time take a line each.
  void showTimesAsStored(int column);
  // The column holds names (a cashier's): where the table is too narrow for every text even on
  // two lines, this column alone gives up width, down to its title's, and a name that no longer
  // fits ends in an ellipsis with the whole name as the cell's tooltip. One long name never
  // makes the table scroll sideways nor cuts the other columns (the time).
  void giveWayFirst(int column);
  // The lines a cell shows at its column's present width: the text whole, or its two parts
  // (at the blank that makes the two lines most even, or a code at its last dash), each cut with
  // an ellipsis only when even it does not fit.
  QStringList shownLines(int row, int column) const;
  static QStringList cellLines(const QFontMetrics& metrics, const QString& value, bool oneLine, int width);
  // Whether cellLines cuts the text (ends a line in an ellipsis).
  static bool cellCut(const QFontMetrics& metrics, const QString& value, bool oneLine, int width);
  // What hovering a cell shows: its whole text where the cell is cut, else nothing.
  QString cellToolTip(int row, int column) const;
  // The two parts a text breaks into, or none.
  static QStringList twoParts(const QString& value);
  // The width the columns take now, and the least width at which no column is cut or hidden
  // (two-part texts on two lines; a column that gives way first counted at its title's width,
  // so that no name, however long, asks the panel for more), margins included.
  int contentWidth() const;
  int neededWidth() const;
  // The height that shows the column titles and `rows` rows of two lines.
  int heightForRows(int rows) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ColumnWidths {
    // Each column's texts on one line, on two, and its title alone.
    QList<int> oneLine, twoLines, least;
  };
  ColumnWidths columnWidths(int padding) const;
  void fitColumns();
  PanelTableModel* model_;
  QTableView* view_;
  bool fitToContents_ = false;
};

// The role of PanelTableModel whose value says that a cell is drawn on one line only.
inline constexpr int kOneLineRole = Qt::UserRole + 40;

// A drop-down menu of the dialogs (a product, a role): the shared drop-down.
using PanelMenu = DropDown;

// A back-office dialog: title, fields, and the actions "إلغاء" and the saving act.
class PanelDialog : public QDialog {
  Q_OBJECT
 public:
  PanelDialog(const QString& title, int width, const QString& saveLabel, QWidget* parent);

  // A labelled text field with its initial text; numeric fields offer a number keyboard.
  QLineEdit* addField(const QString& label, const QString& text, bool numeric = false,
                      const QString& objectName = {});
  // Adds any other control under a label (a product menu).
  void addLabelled(const QString& label, QWidget* control);
  // Adds a part of the dialog's own making below the fields so far (fields side by side, a
  // list of rows).
  void addContent(QWidget* content);
  // The one controller call of the saving button.
  void setSaveAction(std::function<ActionResult()> action);
  // Presses the saving button.
  void save();

  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The refusal shown under the fields (hidden while there is none).
  QLabel* messageLabel() const { return message_; }
  bool saving() const { return saving_; }

 protected:
  // On its first showing the dialog's field of choice, or else the first field to type (a
  // drop-down showing the choice the dialog made is passed over), takes the keyboard with its
  // text selected.
  void showEvent(QShowEvent* event) override;
  // The field that a refusal with this sentence concerns, when the dialog knows it (a figure
  // the store checks); none when it concerns nothing typed. A field whose caption the sentence
  // names comes first. The refused field takes the keyboard, its text selected; a refusal about
  // nothing typed leaves the keyboard where it was, nothing selected.
  virtual QWidget* refusalField(const QString& sentence) const;

 private:
  QVBoxLayout* fields_;
  QLabel* message_;
  QPushButton* cancel_;
  QPushButton* save_;
  std::function<ActionResult()> action_;
  bool saving_ = false;
  bool done_ = false;  // saved: the dialog is closing and takes no further press
  bool keyboardPlaced_ = false;
};

// Opens a dialog modally over the window without waiting for it; it deletes itself on close.
template <class D>
D* openPanelDialog(D* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}
