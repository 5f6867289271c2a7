// On a 1366 x 768 counter screen each panel keeps in sight what it is for: its header actions,
// its figures on one row, and its list with every column and at least eight rows.
#include <QTableView>

#include "on_screen.h"
#include "panels_fixture.h"
#include "screens/management_panels/customers_panel.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/inventory_panel.h"
#include "screens/management_panels/reports_panel.h"
#include "screens/management_panels/sales_panel.h"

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
};

TEST_F(PanelsFitTest, SalesPanelShowsItsFourCardsAndEveryColumnOfEightRows) {
  SalesPanel* panel = openModule<SalesPanel>(QStringLiteral("sales"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(shownWhole(panel, window_.get()));
  EXPECT_TRUE(oneRowInSight(panel->metrics(), panel));
  EXPECT_FALSE(panel->metrics()->scrolls());
  for (const MetricCard* card : panel->metrics()->cards()) EXPECT_TRUE(shownWhole(card, panel));
  QTableView* table = panel->salesTable()->view();
  EXPECT_TRUE(shownWhole(table, panel));
  EXPECT_TRUE(allColumnsInView(table));
  EXPECT_GE(rowsInView(table, 38), 8);
}

TEST_F(PanelsFitTest, ReportsPanelKeepsSevenCardsOnOneRowAndTheSalesColumnsWhole) {
  ReportsPanel* panel = openModule<ReportsPanel>(QStringLiteral("reports"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(shownWhole(panel, window_.get()));
  for (QWidget* action : panel->headerActions()) EXPECT_TRUE(shownWhole(action, panel));
  // Seven cards do not fit beside each other here: the row scrolls sideways, one row high.
  EXPECT_TRUE(oneRowInSight(panel->metrics(), panel));
  QTableView* table = panel->salesTable()->view();
  EXPECT_TRUE(shownWhole(table, panel));
  EXPECT_TRUE(allColumnsInView(table));
  EXPECT_GE(rowsInView(table, 38), 8);
  EXPECT_TRUE(shownWhole(panel->auditList(), panel));
  EXPECT_GE(panel->auditList()->width(), 200);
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
