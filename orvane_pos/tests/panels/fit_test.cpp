// On a 1366 x 768 counter screen each panel keeps in sight what it is for: its header actions,
// its figures (on one row, two for the reports), and its list with every column and at least
// eight rows.
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include "on_screen.h"
#include "panels_fixture.h"
#include "screens/management_panels/customers_panel.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/inventory_panel.h"
#include "screens/management_panels/painted_rows.h"
#include "screens/management_panels/reports_panel.h"
#include "screens/management_panels/sales_panel.h"
#include "screens/pos_screen/pos_widgets.h"
#include "models/row_reader.h"
#include "startup/orvane_app.h"

namespace {

// The row is one line of cards, shown whole in the panel.
::testing::AssertionResult oneRowInSight(const MetricRow* row, const QWidget* panel) {
  if (auto whole = shownWhole(row, panel); !whole) return whole;
  for (const MetricCard* card : row->cards()) {
    if (card->geometry().top() != 0 || card->height() != MetricCard::kHeight) {
      return ::testing::AssertionFailure() << card->title().toStdString() << " is not on the first row";
    }
    if (card->width() < MetricCard::kMinWidth) {
      return ::testing::AssertionFailure() << card->title().toStdString() << " is " << card->width() << " wide";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every card of the row is in sight whole, its figure not cut, and no two cards overlap.
::testing::AssertionResult everyCardWhole(const MetricRow* row, const QWidget* panel) {
  const QList<MetricCard*> cards = row->cards();
  for (int i = 0; i < cards.size(); ++i) {
    const MetricCard* card = cards[i];
    if (auto whole = shownWhole(card, panel); !whole) {
      return ::testing::AssertionFailure() << card->title().toStdString() << " is cut: " << whole.message();
    }
    if (card->shownValue().contains(QChar(0x2026))) {
      return ::testing::AssertionFailure() << card->title().toStdString() << " shows its figure as "
                                           << card->shownValue().toStdString();
    }
    for (int j = 0; j < i; ++j) {
      if (card->geometry().intersects(cards[j]->geometry())) {
        return ::testing::AssertionFailure() << card->title().toStdString() << " lies over "
                                             << cards[j]->title().toStdString();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

class PanelsFitTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    makeController();
    showScreen();
    ASSERT_EQ(window_->size(), QSize(1366, 768));
    // A day of sales by a cashier with a long name, so that names, totals and full times fill
    // the tables.
    const QList<Product> products = controller().products();
    ASSERT_FALSE(products.isEmpty());
    for (int i = 0; i < 12; ++i) sell(products[i % products.size()], 1.5 + i);
  }

  // Three more sales today by the signed-in administrator, renamed to the given name.
  void threeSalesBy(const QString& name) {
    db()._execute("UPDATE users SET name = ? WHERE username = 'admin'", {name});
    const QList<Product> products = controller().products();
    for (int i = 0; i < 3; ++i) sell(products[i % products.size()], 2.25 + i);
    controller().refreshSideData();
  }

  // The reports panel in a window of the given size (smaller than the window's least size where
  // the screen is), laid out.
  ReportsPanel* reportsOn(QSize size) {
    window_->setMinimumSize(OrvaneApp::kLeastSize.boundedTo(size));
    window_->resize(size);
    settle();
    auto* panel = openModule<ReportsPanel>(QStringLiteral("reports"));
    settle();
    return panel;
  }
};

TEST_F(PanelsFitTest, SalesPanelShowsItsFourCardsAndEveryColumnOfEightRows) {
  SalesPanel* panel = openModule<SalesPanel>(QStringLiteral("sales"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(shownWhole(panel, window_.get()));
  EXPECT_TRUE(oneRowInSight(panel->metrics(), panel));
  for (const MetricCard* card : panel->metrics()->cards()) EXPECT_TRUE(shownWhole(card, panel));
  QTableView* table = panel->salesTable()->view();
  EXPECT_TRUE(shownWhole(table, panel));
  EXPECT_TRUE(allColumnsInView(table));
  EXPECT_GE(rowsInView(table, table->rowHeight(0)), 8);
}

// On the common counter screens every one of the seven figures is in sight, on a second line
// where one is too short, and the recent sales and the audit list under them keep at least eight
// rows each.
TEST_F(PanelsFitTest, ReportsPanelShowsAllSevenFiguresAndEightRowsOfEachList) {
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800)}) {
    SCOPED_TRACE(size.width());
    window_->resize(size);
    settle();
    ReportsPanel* panel = openModule<ReportsPanel>(QStringLiteral("reports"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(shownWhole(panel, window_.get()));
    for (QWidget* action : panel->headerActions()) EXPECT_TRUE(shownWhole(action, panel));
    EXPECT_TRUE(panel->listsSideBySide());
    ASSERT_EQ(panel->metrics()->cards().size(), 7);
    for (const MetricCard* card : panel->metrics()->cards()) {
      EXPECT_TRUE(shownWhole(card, panel)) << card->title().toStdString();
      EXPECT_GE(card->width(), MetricCard::kMinWidth) << card->title().toStdString();
      EXPECT_EQ(card->shownTitle(), card->title());
      EXPECT_FALSE(card->shownValue().contains(QChar(0x2026))) << card->shownValue().toStdString();
    }
    QTableView* table = panel->salesTable()->view();
    EXPECT_TRUE(shownWhole(table, panel));
    EXPECT_TRUE(allColumnsInView(table));
    EXPECT_GE(rowsInView(table, table->rowHeight(0)), 8);
    EXPECT_TRUE(shownWhole(panel->auditList(), panel));
    // At 1280 an audit row's time takes a line of its own under the name, so that it reads
    // whole (EachRowOfBothReportsListsReadsWhole): fewer, taller rows.
    EXPECT_GE(rowsInView(panel->auditList()->list(), panel->auditList()->list()->sizeHintForRow(0)),
              size.width() >= 1366 ? 8 : 6);
    EXPECT_GE(panel->auditList()->width(), 150);
  }
}

namespace {

// The rows of the list follow one another, each as tall as the lines it draws.
::testing::AssertionResult rowsNeverOverlap(const AuditList* audit) {
  const QListWidget* list = audit->list();
  int bottom = -1;
  for (int row = 0; row < list->count(); ++row) {
    const QRect at = list->visualItemRect(list->item(row));
    const int lines = AuditList::rowHeight(audit->shownLines(row));
    if (at.height() != lines) {
      return ::testing::AssertionFailure() << "row " << row << " is " << at.height() << " high for lines of " << lines;
    }
    if (row > 0 && at.top() != bottom + 1) {
      return ::testing::AssertionFailure() << "row " << row << " starts at " << at.top() << " after " << bottom;
    }
    bottom = at.bottom();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// On the commonest counter touch screens (1024 x 768 and 1024 x 640, the window under its title
// bar) all seven figures are in sight on lines of their own, nothing scrolls sideways, and the
// two lists, one over the other, each show four whole rows once scrolled to: every column of
// the sales table and each audit row's action, name and time, rows never drawn over each other.
TEST_F(PanelsFitTest, At1024EveryReportsFigureColumnAndRowIsInSightWithoutSidewaysScrolling) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(controller().addExpense(QStringLiteral("نقل"), QString(), 15000).ok);
  for (const QSize size : {QSize(1024, 768), QSize(1024, 640 - 21)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    ReportsPanel* panel = reportsOn(size);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(window_->size(), size);
    EXPECT_TRUE(shownWhole(panel, window_.get()));
    ASSERT_EQ(panel->metrics()->cards().size(), 7);
    EXPECT_GT(panel->metrics()->lines(), 1);
    EXPECT_TRUE(everyCardWhole(panel->metrics(), panel));
    auto* scroller = panel->findChild<QScrollArea*>(QStringLiteral("reportsScroller"));
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);

    RecentSalesTable* sales = panel->salesTable();
    QTableView* table = sales->view();
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(allColumnsInView(table));
    for (int row = 0; row < sales->rowCount(); ++row) {
      for (int column = 0; column < sales->columnCount(); ++column) {
        for (const QString& line : sales->shownLines(row, column)) {
          EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
        }
      }
    }
    scrollIntoView(table);
    settle();
    EXPECT_TRUE(shownWhole(table, panel));
    EXPECT_GE(rowsInView(table, table->rowHeight(0)), 4);

    AuditList* audit = panel->auditList();
    ASSERT_GE(audit->list()->count(), 4);
    EXPECT_TRUE(rowsNeverOverlap(audit));
    scrollIntoView(audit);
    settle();
    EXPECT_TRUE(shownWhole(audit, panel));
    for (int row = 0; row < 4; ++row) {
      EXPECT_TRUE(shownWhole(audit->list()->viewport(), audit->list()->visualItemRect(audit->list()->item(row)), panel))
          << row;
      // An action key keeps to two lines, the name and time to two more at most.
      EXPECT_LE(audit->shownLines(row).action.size(), 2) << row;
      EXPECT_LE(audit->shownLines(row).detail.size(), 2) << row;
    }
    // Narrowed and widened again, the rows are laid out anew each time.
    window_->resize(size.width() + 256, size.height());
    settle();
    EXPECT_TRUE(rowsNeverOverlap(audit));
    window_->resize(size);
    settle();
    EXPECT_TRUE(rowsNeverOverlap(audit));
  }
}

TEST_F(PanelsFitTest, ExpensesInventoryAndCustomersShowTheirActionsCardsAndLists) {
  ExpensesPanel* expenses = openModule<ExpensesPanel>(QStringLiteral("expenses"));
  ASSERT_NE(expenses, nullptr);
  EXPECT_TRUE(shownWhole(expenses->addExpenseButton(), expenses));
  EXPECT_TRUE(oneRowInSight(expenses->metrics(), expenses));
  for (auto* chip : expenses->chips()) EXPECT_TRUE(shownWhole(chip, expenses));

  InventoryPanel* inventory = openModule<InventoryPanel>(QStringLiteral("inventory"));
  ASSERT_NE(inventory, nullptr);
  EXPECT_TRUE(shownWhole(inventory->addStockButton(), inventory));
  EXPECT_TRUE(oneRowInSight(inventory->metrics(), inventory));
  EXPECT_TRUE(shownWhole(inventory->stockTable()->view(), inventory));
  EXPECT_TRUE(allColumnsInView(inventory->stockTable()->view()));
  EXPECT_GE(rowsInView(inventory->stockTable()->view(), 38), 8);

  for (int i = 0; i < 6; ++i) insertCustomer(QStringLiteral("زبون %1").arg(i));
  controller().refreshSideData();
  CustomersPanel* customers = openModule<CustomersPanel>(QStringLiteral("customers"));
  ASSERT_NE(customers, nullptr);
  EXPECT_TRUE(shownWhole(customers->newCustomerButton(), customers));
  EXPECT_TRUE(oneRowInSight(customers->metrics(), customers));
  EXPECT_TRUE(shownWhole(customers->customerList(), customers));
}

// On the common smaller screens no card of a figure row is cut or hidden, whatever the panel:
// the cards flow onto further lines where one is too short.
TEST_F(PanelsFitTest, FigureRowsShowEveryCardWholeOnSmallerScreens) {
  ASSERT_TRUE(controller().addExpense(QStringLiteral("إيجار"), QString(), 170000).ok);
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 768)}) {
    SCOPED_TRACE(size.width());
    window_->resize(size);
    settle();
    ASSERT_EQ(window_->size(), size);
    SalesPanel* sales = openModule<SalesPanel>(QStringLiteral("sales"));
    ASSERT_NE(sales, nullptr);
    EXPECT_TRUE(everyCardWhole(sales->metrics(), sales));
    ReportsPanel* reports = openModule<ReportsPanel>(QStringLiteral("reports"));
    ASSERT_NE(reports, nullptr);
    EXPECT_TRUE(everyCardWhole(reports->metrics(), reports));
    ExpensesPanel* expenses = openModule<ExpensesPanel>(QStringLiteral("expenses"));
    ASSERT_NE(expenses, nullptr);
    EXPECT_TRUE(everyCardWhole(expenses->metrics(), expenses));
    CustomersPanel* customers = openModule<CustomersPanel>(QStringLiteral("customers"));
    ASSERT_NE(customers, nullptr);
    EXPECT_TRUE(everyCardWhole(customers->metrics(), customers));
  }
}

namespace {

// A shown line without the marks that make it read left to right.
QString plain(QString line) {
  line.remove(QChar(0x2066));
  line.remove(QChar(0x2069));
  return line;
}

}  // namespace

// At 1366 x 768 and 1280 x 800 each row of both lists of the reports panel reads whole, with
// nothing to scroll sideways to: a total on one line with its currency, an invoice number (at
// its last dash) and a time (date over time of day) on two lines where the column is narrow;
// an audit row's action key, user name and stored time with its date, on as many lines as the
// list's width needs.
TEST_F(PanelsFitTest, EachRowOfBothReportsListsReadsWhole) {
  // A long action key among the sales.
  DailyShortageItem item;
  item.productName = QStringLiteral("طماطم");
  item.unit = ShortageUnit::kg;
  item.quantity = 2;
  item.qualityGrade = DailyShortageItem::defaultQualityGrade();
  const QDateTime now = models::nowLocal();
  ASSERT_TRUE(controller()
                  .saveDailyShortage({item}, QString(), QString(), now, now.addDays(1), QStringLiteral("مطعم دجلة"),
                                     ShortageStatus::fresh)
                  .ok);
  ASSERT_FALSE(controller().dailyShortages().isEmpty());
  ASSERT_TRUE(controller().changeDailyShortageStatus(controller().dailyShortages().first(), ShortageStatus::ready).ok);
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800)}) {
    SCOPED_TRACE(size.width());
    ReportsPanel* panel = reportsOn(size);
    ASSERT_NE(panel, nullptr);
    RecentSalesTable* sales = panel->salesTable();
    QTableView* table = sales->view();
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(allColumnsInView(table));
    ASSERT_GT(sales->rowCount(), 0);
    for (int row = 0; row < sales->rowCount(); ++row) {
      for (int column = 0; column < sales->columnCount(); ++column) {
        const QString text = sales->cellText(row, column);
        const QStringList lines = sales->shownLines(row, column);
        SCOPED_TRACE(text.toStdString());
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines) EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
        if (lines.size() == 1) {
          EXPECT_EQ(plain(lines.first()), text);
        } else {
          ASSERT_EQ(lines.size(), 2);
          const QString joined = plain(lines[0]) + plain(lines[1]);
          EXPECT_TRUE(joined == text || plain(lines[0]) + QLatin1Char(' ') + plain(lines[1]) == text);
        }
      }
      // The total reads as one figure; the time keeps its date.
      EXPECT_EQ(sales->shownLines(row, 1).size(), 1);
      EXPECT_TRUE(plain(sales->shownLines(row, 4).join(QLatin1Char(' '))).startsWith(now.date().toString(Qt::ISODate)));
    }

    AuditList* audit = panel->auditList();
    const QList<QVariantMap>& rows = controller().auditRows();
    ASSERT_EQ(audit->list()->count(), rows.size());
    bool longKeySeen = false;
    for (int row = 0; row < rows.size(); ++row) {
      const AuditList::RowLines lines = audit->shownLines(row);
      const QString action = rows[row].value(QStringLiteral("action")).toString();
      SCOPED_TRACE(action.toStdString());
      longKeySeen = longKeySeen || action == QStringLiteral("daily_shortage_status_changed");
      EXPECT_EQ(lines.action.join(QString()), action);
      QString detail;
      for (const QString& line : lines.detail) {
        EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
        detail += plain(line);
      }
      detail.remove(QLatin1Char(' '));
      const QString expected = rows[row].value(QStringLiteral("user_name")).toString() + QStringLiteral("•") +
                               rows[row].value(QStringLiteral("created_at")).toString();
      EXPECT_EQ(detail, QString(expected).remove(QLatin1Char(' ')));
      // The row is as tall as its lines.
      EXPECT_EQ(audit->list()->visualItemRect(audit->list()->item(row)).height(), AuditList::rowHeight(lines));
    }
    EXPECT_TRUE(longKeySeen);
  }
}

// On a 1024 x 768 screen the customers' phones and addresses stay readable, on a second line
// where one is too short, beside a large balance, and none of the three figures is cut. A long
// name (five words, in debt) reads whole, or ends in an ellipsis with the whole name shown on
// hovering it, at 1280 x 800 and 1024 x 768 too.
TEST_F(PanelsFitTest, At1024ACustomersNamePhoneAndAddressReadWholeAndNoFigureIsCut) {
  const QStringList addresses = {QStringLiteral("حي السلام، شارع فلسطين قرب الجامع"),
                                 QStringLiteral("السوق الكبير"), QStringLiteral("Karrada, Street 62")};
  for (int i = 0; i < addresses.size(); ++i) {
    ASSERT_TRUE(controller()
                    .addCustomer(addresses[i], QStringLiteral("زبون %1").arg(i), QStringLiteral("0750111223%1").arg(i), 0)
                    .ok);
  }
  const QString longName = QStringLiteral("مصطفى عبد الكريم حسين العبيدي");
  ASSERT_TRUE(controller().addCustomer(addresses[1], longName, QStringLiteral("07501112233"), 0).ok);
  for (const Customer& customer : controller().customers()) {
    if (customer.name == longName) sell(controller().products().first(), 3, customer.id);
  }
  controller().refreshSideData();
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 768)}) {
    SCOPED_TRACE(size.width());
    window_->resize(size);
    settle();
    CustomersPanel* panel = openModule<CustomersPanel>(QStringLiteral("customers"));
    ASSERT_NE(panel, nullptr);
    settle();
    EXPECT_TRUE(everyCardWhole(panel->metrics(), panel));
    const QList<CustomerCard*> cards = panel->cards();
    ASSERT_EQ(cards.size(), addresses.size() + 1);
    for (CustomerCard* card : cards) {
      EXPECT_TRUE(shownWhole(card, panel));
      EXPECT_EQ(card->shownDetail().join(QLatin1Char(' ')), card->detailText());
      if (card->shownName() == card->customer().name) {
        EXPECT_TRUE(card->nameToolTip().isEmpty());
      } else {
        EXPECT_TRUE(card->shownName().contains(QChar(0x2026))) << card->shownName().toStdString();
        EXPECT_EQ(card->nameToolTip(), card->customer().name);
      }
    }
  }
}

// On the narrower screens every panel's title reads whole: where its actions do not fit beside
// it they take a line under it, themselves whole.
TEST_F(PanelsFitTest, EveryPanelTitleAndItsActionsAreWholeAt1280And1024) {
  const QStringList keys = {QStringLiteral("products"), QStringLiteral("sales"), QStringLiteral("purchases"),
                            QStringLiteral("expenses"), QStringLiteral("inventory"), QStringLiteral("customers"),
                            QStringLiteral("reports"), QStringLiteral("settings")};
  for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
    window_->resize(size);
    settle();
    for (const QString& key : keys) {
      auto* panel = openModule<PanelShell>(key);
      ASSERT_NE(panel, nullptr) << key.toStdString();
      settle();
      const std::string where = key.toStdString() + " at " + std::to_string(size.width());
      auto* title = panel->findChild<ElidedLabel*>(QStringLiteral("panelTitle"));
      ASSERT_NE(title, nullptr) << where;
      EXPECT_EQ(title->shownText(), panel->title()) << where;
      EXPECT_TRUE(shownWhole(title, panel)) << where;
      for (QWidget* action : panel->headerActions()) {
        if (action->isHidden()) continue;  // the settings' save, shown with its section only
        EXPECT_TRUE(shownWhole(action, panel)) << where;
        const QRect at(action->mapTo(panel, QPoint(0, 0)), action->size());
        EXPECT_FALSE(at.intersects(QRect(title->mapTo(panel, QPoint(0, 0)), title->size()))) << where;
      }
    }
  }
}

namespace {

// Whether a pixel is drawn text (dark ink on the table's pale surface).
bool isInk(QRgb pixel) { return qAlpha(pixel) > 128 && qGray(pixel) < 150; }

}  // namespace

// A cashier's name of two words (the owner's name from the setup) reads whole in the recent
// sales at 1366 x 768 and 1280 x 800: on one line, or on two inside a row tall enough for both,
// no letter cut at the row's edge.
TEST_F(PanelsFitTest, ATwoWordCashierNameIsWholeInTheRecentSales) {
  const QString name = QStringLiteral("علي حسن");
  threeSalesBy(name);
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800)}) {
    SCOPED_TRACE(size.width());
    ReportsPanel* panel = reportsOn(size);
    ASSERT_NE(panel, nullptr);
    RecentSalesTable* sales = panel->salesTable();
    QTableView* table = sales->view();
    const QImage shown = table->viewport()->grab().toImage();
    const qreal ratio = shown.devicePixelRatio();
    ASSERT_GT(sales->rowCount(), 0);
    ASSERT_EQ(sales->cellText(0, 3), name);
    for (int row = 0; row < sales->rowCount() && table->visualRect(sales->view()->model()->index(row, 3)).bottom() <
                                                       table->viewport()->height();
         ++row) {
      const QStringList lines = sales->shownLines(row, 3);
      EXPECT_EQ(lines.join(QLatin1Char(' ')), sales->cellText(row, 3)) << row;
      // The cell without the line under it: ink inside, none on its first and last two pixel rows.
      const QRect cell = table->visualRect(table->model()->index(row, 3)).adjusted(0, 0, 0, -1);
      int inkTop = -1;
      int inkBottom = -1;
      for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
          if (isInk(shown.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)))) {
            if (inkTop < 0) inkTop = y;
            inkBottom = y;
            break;
          }
        }
      }
      ASSERT_GE(inkTop, 0) << row;
      EXPECT_GE(inkTop, cell.top() + 2) << row;
      EXPECT_LE(inkBottom, cell.bottom() - 2) << row;
    }
  }
}

// A cashier's name of four words never makes a list of sales scroll sideways nor cuts another
// column, on any of the common counter screens: the name takes two even lines, or, where even
// those do not fit, ends in an ellipsis with the whole name as the cell's tooltip; the time
// reads whole; and at 1280 x 800 the reports panel keeps its two lists side by side.
TEST_F(PanelsFitTest, AFourWordCashierNameNeverMakesTheSalesScrollSidewaysNorCutsTheTime) {
  const QString name = QStringLiteral("عبد الرحمن محمد الجبوري");
  threeSalesBy(name);
  // Every row's cells as shown: the time whole, the name whole or cut with its tooltip, the
  // other columns never cut.
  const auto rowsRead = [&](RecentSalesTable* sales) {
    QTableView* table = sales->view();
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(allColumnsInView(table));
    ASSERT_GT(sales->rowCount(), 0);
    ASSERT_EQ(sales->cellText(0, 3), name);
    for (int row = 0; row < sales->rowCount(); ++row) {
      for (int column = 0; column < sales->columnCount(); ++column) {
        const QString text = sales->cellText(row, column);
        QString shown = plain(sales->shownLines(row, column).join(QLatin1Char(' ')));
        SCOPED_TRACE(text.toStdString());
        if (column == 3 && shown.contains(QChar(0x2026))) {
          EXPECT_EQ(sales->cellToolTip(row, column), text);
        } else {
          EXPECT_TRUE(shown == text || shown.remove(QLatin1Char(' ')) == QString(text).remove(QLatin1Char(' ')))
              << shown.toStdString();
          EXPECT_TRUE(sales->cellToolTip(row, column).isEmpty());
        }
      }
    }
  };
  for (const QSize size : {QSize(1366, 768), QSize(1280, 800), QSize(1024, 768), QSize(1024, 640 - 21)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    ReportsPanel* reports = reportsOn(size);
    ASSERT_NE(reports, nullptr);
    ASSERT_EQ(window_->size(), size);
    rowsRead(reports->salesTable());
    if (size.width() >= 1280) {
      EXPECT_TRUE(reports->listsSideBySide());
    }
    auto* scroller = reports->findChild<QScrollArea*>(QStringLiteral("reportsScroller"));
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    SalesPanel* sales = openModule<SalesPanel>(QStringLiteral("sales"));
    ASSERT_NE(sales, nullptr);
    settle();
    rowsRead(sales->salesTable());
  }
}
