// On a 1366 x 768 counter screen the register shows its actions, its four figures on one row
// and at least four records without scrolling, each telling its record number and shopper apart; the products
// panel shows its actions and list; the record dialog keeps its actions on the screen.
#include <QScrollArea>
#include <QScrollBar>

#include <QFontMetricsF>

#include "catalog_fixture.h"
#include "on_screen.h"
#include "screens/management_panels/catalog_texts.h"
#include "screens/management_panels/products_panel.h"
#include "screens/management_panels/purchases_panel.h"
#include "screens/management_panels/shortage_dialog.h"

class CatalogFitTest : public CatalogPanelsTest {
 protected:
  void SetUp() override {
    CatalogPanelsTest::SetUp();
    ASSERT_EQ(window_->size(), QSize(1366, 768));
  }

  // The register in a window of the given size (smaller than the window's least size where the
  // screen is), laid out.
  PurchasesPanel* registerOn(QSize size) {
    window_->setMinimumSize(OrvaneApp::kLeastSize.boundedTo(size));
    window_->resize(size);
    settle();
    auto* panel = openModule<PurchasesPanel>(QStringLiteral("purchases"));
    settle();
    return panel;
  }
};

TEST_F(CatalogFitTest, RegisterShowsFourRecordsWholeNamesAndNumbersThatKeepTheirEnding) {
  // A busy day: the chips carry counts of two and three digits (110 today, 55 due tomorrow, 28
  // ready, ...), and the search still shares their line.
  for (int i = 0; i < 110; ++i) {
    saveRecord(QStringLiteral("Restaurant Dijla"),
               i % 4 == 0 ? ShortageStatus::ready : i % 4 == 1 ? ShortageStatus::cancelled : ShortageStatus::fresh, 0,
               i % 2 == 0 ? -1 : 1);
  }
  auto* panel = openModule<PurchasesPanel>(QStringLiteral("purchases"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->chips().first()->text().endsWith(QStringLiteral("110")));
  EXPECT_TRUE(shownWhole(panel, window_.get()));
  for (QWidget* action : panel->headerActions()) EXPECT_TRUE(shownWhole(action, panel));
  EXPECT_TRUE(shownWhole(panel->cards(), panel));
  EXPECT_EQ(panel->cards()->lines(), 1);
  for (const MetricCard* card : panel->cards()->cards()) {
    EXPECT_TRUE(shownWhole(card, panel));
    EXPECT_EQ(card->geometry().top(), 0);
  }
  EXPECT_TRUE(shownWhole(panel->searchField(), panel));
  EXPECT_TRUE(shownWhole(panel->refreshButton(), panel));
  for (QPushButton* chip : panel->chips()) EXPECT_TRUE(shownWhole(chip, panel));
  // Freshly shown, nothing scrolled: four records lie whole under the figures, the search and
  // the chips.
  ShortageList* list = panel->list();
  EXPECT_EQ(panel->bodyScroller()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  for (int row = 0; row < 4; ++row) EXPECT_TRUE(shownWhole(list->viewport(), list->rowRect(row), panel)) << row;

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
  for (const MetricCard* card : panel->cards()->cards()) EXPECT_TRUE(shownWhole(card, panel));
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
  EXPECT_EQ(dialog->width(), 980 + 48);
  dialog->reject();

  // Over a window of a 1024-point screen it is narrower than the window, its actions whole.
  window_->resize(1024, 768);
  settle();
  ShortageRecordDialog* narrow = _showShortageDialog(window_.get(), controller());
  ASSERT_NE(narrow, nullptr);
  settle();
  EXPECT_LE(narrow->width(), 1024);
  EXPECT_TRUE(shownWhole(narrow->saveButton(), narrow));
  narrow->reject();
}

// On a 1024 x 768 screen the empty register keeps the window to the screen, and each of its
// controls can be scrolled to and shown whole.
TEST_F(CatalogFitTest, OnA1024ScreenEveryRegisterControlCanBeReached) {
  window_->resize(1024, 768);
  settle();
  auto* panel = openModule<PurchasesPanel>(QStringLiteral("purchases"));
  ASSERT_NE(panel, nullptr);
  window_->resize(1024, 768);
  settle();
  EXPECT_EQ(window_->width(), 1024);
  EXPECT_TRUE(shownWhole(panel, window_.get()));
  QList<QWidget*> controls = {panel->searchField(), panel->refreshButton()};
  for (QPushButton* chip : panel->chips()) controls.append(chip);
  for (QWidget* action : panel->headerActions()) controls.append(action);
  for (QWidget* control : controls) {
    scrollIntoView(control);
    settle();
    EXPECT_TRUE(shownWhole(control, panel));
  }
}

// On 1024 x 768 and 1024 x 640 screens the register's four figures flow onto a second line
// beside "تحديث": each card whole, none over another, with nothing to scroll sideways to.
TEST_F(CatalogFitTest, OnSmallScreensTheRegistersFourCardsWrapAndAreAllInSight) {
  saveRecord(QStringLiteral("Restaurant Dijla"), ShortageStatus::ready, 0, 1);
  for (const QSize size : {QSize(1024, 768), QSize(1024, 640 - 21)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    PurchasesPanel* panel = registerOn(size);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(window_->size(), size);
    EXPECT_EQ(panel->bodyScroller()->horizontalScrollBar()->maximum(), 0);
    const QList<MetricCard*> cards = panel->cards()->cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_GT(panel->cards()->lines(), 1);
    for (int i = 0; i < cards.size(); ++i) {
      EXPECT_TRUE(shownWhole(cards[i], panel)) << i;
      EXPECT_EQ(cards[i]->shownTitle(), cards[i]->title()) << i;
      for (int j = 0; j < i; ++j) EXPECT_FALSE(cards[i]->geometry().intersects(cards[j]->geometry())) << i << " " << j;
    }
    EXPECT_TRUE(shownWhole(panel->refreshButton(), panel));
  }
}

// At 1280 x 800 a record's number and an 11-digit phone read whole side by side, the status
// menu keeping its longest label; on the narrowest register (a 1024 screen) a cut number keeps
// its per-day ending and part of its date, a cut phone is whole in its tooltip. A Latin name cut
// short shows its ellipsis after its last letter (the cut end), not before its first.
TEST_F(CatalogFitTest, At1280TheRecordNumberAndPhoneAreWholeAndACutLatinNameEndsInItsEllipsis) {
  const QDateTime now = models::nowLocal();
  const QString phone = QStringLiteral("07701234567");
  ASSERT_TRUE(controller()
                  .saveDailyShortage({kgItem(QStringLiteral("طماطة"), 2)}, QString(), phone, now, now.addDays(1),
                                     QStringLiteral("Hotel Al-Rasheed kitchen and the banquet hall upstairs"),
                                     ShortageStatus::preparing)
                  .ok);
  // Enough records for the list's scroll bar to take its width from the rows.
  for (int i = 0; i < 5; ++i) saveRecord(QStringLiteral("Dijla"), ShortageStatus::fresh, 0, 1);
  settle();
  const QFontMetricsF lineFont(panelFont(12, 600));
  const QString tail = catalog_texts::numberPhoneSeparator + phone;
  for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
    PurchasesPanel* panel = registerOn(size);
    ASSERT_NE(panel, nullptr);
    ShortageList* list = panel->list();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    int row = 0;
    while (row < list->rowCount() && list->recordAt(row).phone != phone) ++row;
    ASSERT_LT(row, list->rowCount());
    const DailyShortage& record = list->recordAt(row);
    const QRect rowRect = list->rowRect(row);
    const ShortageList::TextBoxes boxes = list->textBoxesFor(record, rowRect);
    const QRect status = ShortageList::columnsFor(rowRect, true).status;
    EXPECT_GE(status.width(), QFontMetricsF(panelFont(13, 800)).horizontalAdvance(labelOf(ShortageStatus::preparing)) + 38)
        << size.width();
    if (size.width() == 1280) {
      EXPECT_GE(boxes.number.width(), lineFont.horizontalAdvance(record.recordNumber));
      EXPECT_GE(boxes.phone.width(), lineFont.horizontalAdvance(tail));
      EXPECT_TRUE(list->fullTextAt(boxes.phone.center().toPoint()).isEmpty());
      continue;
    }
    // Cut in the middle, the number keeps its per-day ending and part of its date.
    const QString shown = QFontMetrics(panelFont(12, 600))
                              .elidedText(record.recordNumber, Qt::ElideMiddle, static_cast<int>(boxes.number.width()));
    const QString ending = record.recordNumber.section(QLatin1Char('-'), -1);
    EXPECT_TRUE(shown.endsWith(QLatin1Char('-') + ending)) << shown.toStdString();
    EXPECT_GE(shown.size(), record.recordNumber.size() - 5) << shown.toStdString();
    if (boxes.phone.width() < lineFont.horizontalAdvance(tail)) {
      EXPECT_EQ(list->fullTextAt(boxes.phone.center().toPoint()), phone);
    }
  }
  // The name is drawn in the direction of its own first letter, so its ellipsis stands where it
  // was cut; a text of digits and signs keeps the row's.
  EXPECT_EQ(textDirectionOf(QStringLiteral("Hotel Al-Rasheed kitchen"), Qt::RightToLeft), Qt::LeftToRight);
  EXPECT_EQ(textDirectionOf(QStringLiteral("مطعم Dijla"), Qt::LeftToRight), Qt::RightToLeft);
  EXPECT_EQ(textDirectionOf(QStringLiteral("0770 • 12"), Qt::RightToLeft), Qt::RightToLeft);
}

// A shopper's name is whole on a 1280 x 800 screen, Latin or Arabic, even beside an overdue
// record's two pills: the pills give way to the name, and never cover it or the item names.
TEST_F(CatalogFitTest, At1280AShoppersNameIsWholeAndThePillsCoverNoText) {
  const QStringList names = {QStringLiteral("Hotel Al-Rasheed Kit"),  // 20 letters
                             QStringLiteral("مطعم أبو علي الرافدين")};
  const QFontMetricsF nameFont(panelFont(15, 800));
  ASSERT_GE(nameFont.horizontalAdvance(names[1]), nameFont.horizontalAdvance(names[0]) - 10);
  for (const QString& name : names) saveRecord(name, ShortageStatus::preparing, -2, -1);
  saveRecord(QStringLiteral("Dijla"), ShortageStatus::fresh, 0, 1);
  for (const QSize size : {QSize(1280, 800), QSize(1366, 768)}) {
    PurchasesPanel* panel = registerOn(size);
    ASSERT_NE(panel, nullptr);
    ShortageList* list = panel->list();
    ASSERT_EQ(list->rowCount(), 3);
    for (int row = 0; row < list->rowCount(); ++row) {
      const DailyShortage& record = list->recordAt(row);
      const QRect rowRect = list->rowRect(row);
      const ShortageList::TextBoxes boxes = list->textBoxesFor(record, rowRect);
      const QRect recordBlock = ShortageList::columnsFor(rowRect, true).record;
      EXPECT_GE(boxes.name.width(), nameFont.horizontalAdvance(record.shopperName))
          << size.width() << " " << record.shopperName.toStdString();
      EXPECT_TRUE(list->fullTextAt(boxes.name.center().toPoint()).isEmpty());
      // The status pill (and the overdue pill after it) inside the record block, over no text.
      const double pillsWidth = miniPillWidth(labelOf(record.status)) +
                                (record.isOverdueOn(models::nowLocal().date()) ? 6 + miniPillWidth(catalog_texts::overduePill) : 0);
      const QRectF pills(boxes.pills.x() - pillsWidth, boxes.pills.y(), pillsWidth, 22);
      EXPECT_TRUE(QRectF(recordBlock).contains(pills)) << size.width() << " " << row;
      EXPECT_FALSE(pills.intersects(boxes.name)) << size.width() << " " << row;
      EXPECT_FALSE(pills.intersects(boxes.items)) << size.width() << " " << row;
    }
  }
}

// On 1024 x 768 and 1024 x 640 screens (the window under its title bar) every action of each
// register row can be reached, scrolling the register if need be but never sideways nor off the
// window: the rows take a second line for the status menu and the actions, which cover none of
// the record's texts. Every item row of the record dialog can be scrolled to and shown whole in
// the dialog, which stays within the window's height.
TEST_F(CatalogFitTest, OnSmallScreensEveryRegisterActionAndEveryDialogRowCanBeReached) {
  for (int i = 0; i < 3; ++i) saveRecord(QStringLiteral("Restaurant Dijla"), ShortageStatus::fresh, 0, 1);
  for (const QSize size : {QSize(1024, 768), QSize(1024, 640 - 21)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    PurchasesPanel* panel = registerOn(size);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(window_->size(), size);
    ShortageList* list = panel->list();
    ASSERT_GT(list->rowCount(), 0);
    for (int row = 0; row < list->rowCount(); ++row) {
      for (const int id : {ShortageList::Status, ShortageList::Edit, ShortageList::Duplicate, ShortageList::Pdf,
                           ShortageList::Convert}) {
        // Scrolled to as a user would: the list's own bar, then the register's body.
        scrollIntoView(list);
        list->verticalScrollBar()->setValue(row * (list->rowHeight() + 8));
        settle();
        QScrollArea* body = panel->bodyScroller();
        const QRect shown = list->control(row, id).rect;
        const QPoint centre = list->viewport()->mapTo(body->widget(), shown.center());
        body->ensureVisible(centre.x(), centre.y(), shown.width() / 2 + 1, shown.height() / 2 + 1);
        settle();
        const QRect rowRect = list->rowRect(row);
        const ShortageList::Columns columns = ShortageList::columnsFor(rowRect, true);
        EXPECT_TRUE(columns.stacked);
        const QRect at = list->control(row, id).rect;
        EXPECT_TRUE(shownWhole(list->viewport(), at, window_.get())) << row << " control " << id;
        const ShortageList::TextBoxes boxes = list->textBoxesFor(list->recordAt(row), rowRect);
        for (const QRectF& text : {boxes.name, boxes.number, boxes.phone, boxes.items, QRectF(columns.dates)}) {
          EXPECT_FALSE(QRectF(at).intersects(text)) << row << " control " << id;
        }
      }
    }

    ShortageRecordDialog* dialog = _showShortageDialog(window_.get(), controller());
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < 3; ++i) dialog->findChild<QPushButton*>(QStringLiteral("addItemButton"))->click();
    settle();
    EXPECT_LE(dialog->height(), size.height());
    EXPECT_TRUE(shownWhole(dialog->saveButton(), dialog));
    for (ShortageItemEditor* row : dialog->rows()) {
      scrollIntoView(row);
      settle();
      EXPECT_TRUE(shownWhole(row, dialog));
    }
    // A refusal under the form keeps the actions on the window too.
    dialog->save();
    settle();
    EXPECT_TRUE(dialog->messageLabel()->isVisible());
    EXPECT_LE(dialog->height(), size.height());
    EXPECT_TRUE(shownWhole(dialog->saveButton(), dialog));
    dialog->reject();
    settle();
  }
  // On the wider screens a row keeps all its columns on one line.
  for (const QSize size : {QSize(1280, 800), QSize(1366, 768)}) {
    PurchasesPanel* panel = registerOn(size);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(ShortageList::columnsFor(panel->list()->rowRect(0), true).stacked) << size.width();
  }
}
