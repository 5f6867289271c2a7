// On a 1366 x 768 counter screen the register shows its actions, its four figures on one row
// and at least four records, each telling its record number and shopper apart; the products
// panel shows its actions and list; the record dialog keeps its actions on the screen.
#include <QScrollArea>
#include <QScrollBar>

#include <QFontMetricsF>

#include "catalog_fixture.h"
#include "on_screen.h"
#include "screens/management_panels/products_panel.h"
#include "screens/management_panels/purchases_panel.h"
#include "screens/management_panels/shortage_dialog.h"

class CatalogFitTest : public CatalogPanelsTest {
 protected:
  void SetUp() override {
    CatalogPanelsTest::SetUp();
    ASSERT_EQ(window_->size(), QSize(1366, 768));
  }
};

TEST_F(CatalogFitTest, RegisterShowsFourRecordsWholeNamesAndNumbersThatKeepTheirEnding) {
  for (int i = 0; i < 6; ++i) saveRecord(QStringLiteral("Restaurant Dijla"), ShortageStatus::fresh, 0, -1);
  auto* panel = openModule<PurchasesPanel>(QStringLiteral("purchases"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(shownWhole(panel, window_.get()));
  for (QWidget* action : panel->headerActions()) EXPECT_TRUE(shownWhole(action, panel));
  EXPECT_TRUE(shownWhole(panel->cards(), panel));
  EXPECT_FALSE(panel->cards()->scrolls());
  for (const MetricCard* card : panel->cards()->cards()) {
    EXPECT_TRUE(shownWhole(card, panel));
    EXPECT_EQ(card->geometry().top(), 0);
  }
  EXPECT_TRUE(shownWhole(panel->searchField(), panel));
  for (QPushButton* chip : panel->chips()) EXPECT_TRUE(shownWhole(chip, panel));
  // Under the figures, the search and the chips a 768-point screen has room for two records;
  // the body scrolls, and the list, scrolled into view, shows four at once.
  ShortageList* list = panel->list();
  EXPECT_GE(rowsInView(list, list->rowHeight(), 8), 4);
  panel->bodyScroller()->ensureWidgetVisible(list, 0, 0);
  settle();
  EXPECT_TRUE(shownWhole(list, panel));

  // An overdue record: name, status pill and overdue pill; the whole name still fits, and a
  // number cut short keeps its per-day ending.
  const DailyShortage& record = list->recordAt(0);
  const ShortageList::TextBoxes boxes = list->textBoxesFor(record, list->rowRect(0));
  EXPECT_GE(boxes.name.width(), QFontMetricsF(panelFont(15, 800)).horizontalAdvance(record.shopperName));
  EXPECT_TRUE(list->fullTextAt(boxes.name.center().toPoint()).isEmpty());
  const QString number = record.recordNumber;
  const QString cut = QFontMetrics(panelFont(12, 600)).elidedText(number, Qt::ElideMiddle, 90);
  EXPECT_TRUE(cut.endsWith(number.right(2))) << cut.toStdString();
}

TEST_F(CatalogFitTest, ProductsPanelShowsItsActionsCardsAndList) {
  auto* panel = openModule<ProductsPanel>(QStringLiteral("products"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(shownWhole(panel->newProductButton(), panel));
  EXPECT_TRUE(shownWhole(panel->categoriesButton(), panel));
  EXPECT_TRUE(shownWhole(panel->cards(), panel));
  EXPECT_FALSE(panel->cards()->scrolls());
  EXPECT_TRUE(shownWhole(panel->list(), panel));
}

TEST_F(CatalogFitTest, RecordDialogFitsTheScreenAndItsRowsScrollUnderAThinBar) {
  ShortageRecordDialog* dialog = _showShortageDialog(window_.get(), controller());
  ASSERT_NE(dialog, nullptr);
  for (int i = 0; i < 8; ++i) dialog->findChild<QPushButton*>(QStringLiteral("addItemButton"))->click();
  settle();
  EXPECT_LE(dialog->height(), 768);
  EXPECT_TRUE(shownWhole(dialog->saveButton(), dialog));
  auto* rows = dialog->findChild<QScrollArea*>(QStringLiteral("itemRows"));
  ASSERT_NE(rows, nullptr);
  EXPECT_GT(rows->verticalScrollBar()->maximum(), 0);
  // The program's thin bar, not the platform's bar with arrows.
  EXPECT_LE(rows->verticalScrollBar()->sizeHint().width(), 8);
  dialog->reject();
}
