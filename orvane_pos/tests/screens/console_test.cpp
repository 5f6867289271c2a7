// The sale column: scale words, manual weight, the barcode field, the cart table and totals.
#include <QLineEdit>
#include <QPushButton>

#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/pos_texts.h"
#include "screens/pos_screen/pos_widgets.h"
#include "screens/pos_screen/product_boards.h"
#include "screens/pos_screen/sale_actions.h"
#include "screens/pos_screen/sale_console.h"
#include "platform/numbers.h"
#include "screens_fixture.h"
#include "services/money_formatter.h"

namespace {

// Builds a ScaleReading with only weight, stable, connected and linkUp set; every other field
// keeps what `ScaleReading r;` gives it, so a test that reads `manual` sees that default.
ScaleReading reading(double kg, bool stable, bool connected, bool linkUp) {
  ScaleReading r;
  r.weight = kg;
  r.stable = stable;
  r.connected = connected;
  r.linkUp = linkUp;
  return r;
}

}  // namespace

// The rows split on `connected`: the two connected readings differ only in `stable` (stable or
// waiting), and the two disconnected ones only in `linkUp` (link-up word in the good colour, or
// disconnected in the bad one).
TEST(ScaleCardLook, WordAndColourOfEachReading) {
  struct Case {
    ScaleReading r;
    QString word;
    QRgb color;
  };
  const Case cases[] = {
      {reading(1.2, true, true, true), pos_texts::scaleStable, meaning_colors::good},
      {reading(1.2, false, true, true), pos_texts::scaleWaiting, meaning_colors::waiting},
      {reading(0, false, false, true), pos_texts::scaleLinkUp, meaning_colors::good},
      {reading(0, false, false, false), pos_texts::scaleDisconnected, meaning_colors::bad},
  };
  for (const Case& c : cases) {
    const ScaleStateLook look = scaleStateLook(c.r);
    EXPECT_EQ(look.word, c.word);
    // `rgba()` carries the alpha channel, so each meaning colour must match in alpha as well as in
    // hue.
    EXPECT_EQ(look.color.rgba(), c.color);
  }
  // The waiting word itself is light amber; the others white.
  EXPECT_EQ(scaleStateLook(reading(1, false, true, true)).textColor.rgba(), 0xFFFFD58Au);
}

// A typed number is read as the manual weight dialog reads it: blanks around it removed, then
// the platform's locale-free reader.
TEST(PlainNumbers, TypedNumbersAreReadLocaleFreeAndFinite) {
  // An empty optional means the reader refuses the text. Digits in another script, a comma mark,
  // overflow (1e999), inf, nan and a trailing unit word are refused. An exponent (1e3) and a bare
  // leading point (.5) read.
  const std::pair<const char16_t*, std::optional<double>> cases[] = {
      {u"2.5", 2.5},        {u"  2.5  ", 2.5},   {u"+1.25", 1.25}, {u"-3", -3.0},
      {u"abc", {}},         {u"", {}},           {u"   ", {}},     {u"\u0662.\u0665", {}},
      {u"2,5", {}},         {u"1e999", {}},      {u"inf", {}},     {u"nan", {}},
      {u"2.5 \u0643\u063A\u0645", {}},           {u"1e3", 1000.0}, {u".5", 0.5},
  };
  for (const auto& [text, expected] : cases) {
    // Trimming happens here, before the reader, so "   " reaches it as an empty string. The
    // streamed text names the failing input.
    EXPECT_EQ(platform::parseDecimalNumber(QString::fromUtf16(text).trimmed()), expected)
        << QString::fromUtf16(text).toStdString();
  }
  // Three decimals pad 0.75 to "0.750". 2.5 with no decimals comes out "3". -0.0004 shows as
  // "0.000", with no minus sign.
  EXPECT_EQ(fixedDecimals(0.75, 3), QStringLiteral("0.750"));
  EXPECT_EQ(fixedDecimals(2.0005, 3), QStringLiteral("2.001"));
  EXPECT_EQ(fixedDecimals(2.5, 0), QStringLiteral("3"));
  EXPECT_EQ(fixedDecimals(-0.0004, 3), QStringLiteral("0.000"));
}

TEST_F(ScreensTest, ScaleWordsAndFiguresFollowReadings) {
  makeController();
  PosScreen& s = showScreen();
  ScaleCard* card = s.saleConsole()->scaleCard();
  // An unstable, connected reading shows the waiting word. 2.3456 kg is shown to three decimals as
  // "2.346".
  publishReading(reading(2.3456, false, true, true));
  EXPECT_EQ(card->stateWord(), pos_texts::scaleWaiting);
  EXPECT_EQ(card->weightText(), QStringLiteral("2.346"));
  // Empty cart: both pills show the formatted 0.
  EXPECT_EQ(card->lastPriceText(), MoneyFormatter::money(0));
  EXPECT_EQ(card->valueText(), MoneyFormatter::money(0));

  // A manual weight is expected to show the stable word, even though the previous live reading was
  // waiting.
  controller().setManualWeight(1.2);
  settle();
  EXPECT_EQ(card->stateWord(), pos_texts::scaleStable);
  EXPECT_EQ(card->weightText(), QStringLiteral("1.200"));

  // "القيمة" is the live weight times the last line's unit price, whatever product it holds.
  controller().addProduct(insertProduct(QStringLiteral("قطعة جبن"), SaleType::piece, 3000));
  // The price pill follows the newest line, so it shows 250 rather than the cheese's 3000. The
  // value pill is 1.2 × 250 = 300.
  controller().addProduct(insertProduct(QStringLiteral("ربطة نعناع"), SaleType::unit, 250));
  settle();
  EXPECT_EQ(card->lastPriceText(), MoneyFormatter::money(250));
  EXPECT_EQ(card->valueText(), MoneyFormatter::money(1.2 * 250));
}

TEST_F(ScreensTest, ManualWeightDialogVectors) {
  makeController();
  PosScreen& s = showScreen();
  // A weight reads like every kilogram field (a comma is the decimal mark, Arabic-Indic digits
  // read). Text that does not read, and a weight of 0 or less (an empty field among them), keep
  // the dialog open (counter tests).
  const std::pair<const char16_t*, double> cases[] = {
      {u" 2.5 ", 2.5}, {u"\u0662.\u0665", 2.5}, {u"1,25", 1.25}, {u"0.75", 0.75},
  };
  for (const auto& [text, expected] : cases) {
    // The dialog is reopened on each pass because approving destroys it, which the null check
    // further down confirms.
    s.saleConsole()->scaleCard()->manualWeightButton()->click();
    settle();
    auto* dialog = s.window()->findChild<QDialog*>(QStringLiteral("manualWeightDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("manualWeightField"));
    // Prefilled with the current weight, three decimals.
    EXPECT_EQ(field->text(), fixedDecimals(controller().scaleReading().weight, 3));
    field->setText(QString::fromUtf16(text));
    dialog->findChild<QPushButton*>(QStringLiteral("manualWeightApprove"))->click();
    settle();
    // The streamed text names the failing input.
    EXPECT_DOUBLE_EQ(controller().scaleReading().weight, expected) << QString::fromUtf16(text).toStdString();
    EXPECT_TRUE(controller().scaleReading().manual);
    EXPECT_EQ(s.window()->findChild<QDialog*>(QStringLiteral("manualWeightDialog")), nullptr);
  }
  // "إلغاء" changes nothing.
  s.saleConsole()->scaleCard()->manualWeightButton()->click();
  settle();
  auto* dialog = s.window()->findChild<QDialog*>(QStringLiteral("manualWeightDialog"));
  dialog->findChild<QLineEdit*>(QStringLiteral("manualWeightField"))->setText(QStringLiteral("9"));
  dialog->findChild<QPushButton*>(QStringLiteral("manualWeightCancel"))->click();
  settle();
  // The weight stays at 0.75 from the last case, so the "9" typed before cancelling was never
  // applied.
  EXPECT_DOUBLE_EQ(controller().scaleReading().weight, 0.75);
}

TEST_F(ScreensTest, WeighedItemBarcodeAddsTheRightRowAndTheFieldIsReadyAgain) {
  makeController();
  PosScreen& s = showScreen();
  const Product tomato = product(QStringLiteral(u"طماطة"));
  CartBarcodeSearch* search = s.saleConsole()->barcodeSearch();
  // Prefix 27, scale code, 750 g, amount 1500: 0.750 kg at 2000 a kg, with no live scale.
  const QString code = QStringLiteral("27%1%2%3")
                           .arg(tomato.id, 5, 10, QLatin1Char('0'))
                           .arg(QStringLiteral("00750"), QStringLiteral("01500"));
  // `typeText` sends the code key by key, the way a scanner would.
  search->field()->setFocus();
  typeText(search->field(), code);
  pressKey(search->field(), Qt::Key_Return);
  // A second Enter with the field already emptied adds nothing.
  pressKey(search->field(), Qt::Key_Return);
  settle();
  QuickSaleTableCartCard* table = s.saleConsole()->cartTable();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->cellText(0, 0), tomato.name);
  // Weighed quantities show three decimals. The amount 1500 is 0.750 kg × 2000 a kg.
  EXPECT_EQ(table->cellText(0, 1), QStringLiteral("0.750"));
  EXPECT_EQ(table->cellText(0, 2), MoneyFormatter::money(2000));
  EXPECT_EQ(table->cellText(0, 3), MoneyFormatter::money(1500));
  // After an add, the field is empty and keeps focus, and the search is idle with its button
  // enabled: ready for the next scan at once.
  EXPECT_TRUE(search->field()->text().isEmpty());
  EXPECT_TRUE(search->field()->hasFocus());
  EXPECT_FALSE(search->busy());
  EXPECT_TRUE(search->addButton()->isEnabled());

  // Blanks only: nothing happens and the blanks stay. An unknown code: no row, field cleared.
  search->field()->setText(QStringLiteral("   "));
  search->addButton()->click();
  settle();
  // Blanks alone leave the text untouched, while the unknown code below is cleared even though it
  // adds no row.
  EXPECT_EQ(search->field()->text(), QStringLiteral("   "));
  search->field()->setText(QStringLiteral("999999999"));
  search->addButton()->click();
  settle();
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_TRUE(search->field()->text().isEmpty());

  // A plain barcode adds quantity 1; the same code twice gives two lines.
  const Product tray = insertProduct(QStringLiteral("طبق بيض"), SaleType::unit, 4500);
  // Prefix "77" followed by the id padded to six digits forms the plain barcode.
  const QString trayCode = QStringLiteral("77%1").arg(tray.id, 6, 10, QLatin1Char('0'));
  // Both scans go in before a single `settle`. The expected three rows show that a repeated code
  // is not merged into the existing line.
  for (int i = 0; i < 2; ++i) {
    search->field()->setText(trayCode);
    pressKey(search->field(), Qt::Key_Return);
  }
  settle();
  ASSERT_EQ(table->rowCount(), 3);
  // A unit product's quantity shows with no decimals.
  EXPECT_EQ(table->cellText(1, 1), QStringLiteral("1"));
  EXPECT_EQ(table->cellText(2, 1), QStringLiteral("1"));
}

TEST_F(ScreensTest, CartFormatsDeleteAndTotals) {
  makeController();
  PosScreen& s = showScreen();
  const Product onion = product(QStringLiteral(u"بصل"));
  const Product crate = insertProduct(QStringLiteral("صندوق خس"), SaleType::box, 6000);
  // Here the third argument is the unit price: 0.75 × 1000 = 750. The later onion line is 1.5 ×
  // 1000 = 1500.
  controller().addProduct(onion, 0.75, 1000);
  // No price is passed, so the crate's stored 6000 is used: 2 × 6000 = 12000.
  controller().addProduct(crate, 2.0);
  controller().addProduct(onion, 1.5, 1000);
  settle();
  QuickSaleTableCartCard* table = s.saleConsole()->cartTable();
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->cellText(0, 1), QStringLiteral("0.750"));
  EXPECT_EQ(table->cellText(1, 1), QStringLiteral("2"));
  EXPECT_EQ(table->cellText(1, 3), MoneyFormatter::money(12000));
  TotalBand* totals = s.saleConsole()->totalBand();
  // 750 + 12000 + 1500 = 14250. Subtotal equals total because no line carries a discount.
  EXPECT_EQ(totals->totalText(), MoneyFormatter::money(750 + 12000 + 1500));
  EXPECT_EQ(totals->subtotalText(), MoneyFormatter::money(750 + 12000 + 1500));
  EXPECT_EQ(totals->discountText(), MoneyFormatter::money(0));
  // The item count is lines (3), not summed quantities.
  EXPECT_EQ(totals->itemsText(), QStringLiteral("3"));

  // Deleting the first onion line removes only that line.
  click(table->viewport(), table->deleteRect(0).center());
  settle();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->cellText(0, 0), crate.name);
  EXPECT_EQ(table->cellText(1, 1), QStringLiteral("1.500"));
  EXPECT_EQ(totals->itemsText(), QStringLiteral("2"));
  // A click on a row outside its cross deletes nothing.
  click(table->viewport(), table->rowRect(0).center());
  settle();
  EXPECT_EQ(table->rowCount(), 2);
  // This reads the controller's cart rather than the table, proving the model kept the second
  // onion line.
  EXPECT_EQ(cartQuantityText(controller().cart().at(1)), QStringLiteral("1.500"));
}

TEST_F(ScreensTest, LineWhoseDiscountExceedsItsAmountShowsZero) {
  makeController();
  // The amount is 1 × 1000 and the last argument is 1500. The total is expected to format as 0,
  // not as -500.
  CartLine line = CartLine::create(product(QStringLiteral(u"بصل")), 1, 1000, 1500);
  EXPECT_EQ(MoneyFormatter::money(line.total()), MoneyFormatter::money(0));
  // With the piece sale type, 2.4 is shown as "2", a whole count.
  line.product.saleType = SaleType::piece;
  line.quantity = 2.4;
  EXPECT_EQ(cartQuantityText(line), QStringLiteral("2"));
}

TEST_F(ScreensTest, DoubleTapOnARowOpensThePriceDialogOfThatLine) {
  makeController();
  PosScreen& s = showScreen();
  QString opened;
  // The hook records which line the dialog would open for, instead of opening one.
  pos_hooks::hooks().showPriceDialog = [&](QWidget*, AppController&, const CartLine& line) {
    opened = line.id;
  };
  controller().addProduct(product(QStringLiteral(u"بصل")), 1.0);
  // Same product twice as separate lines, so only the line ids tell the rows apart.
  controller().addProduct(product(QStringLiteral(u"بصل")), 2.0);
  settle();
  QuickSaleTableCartCard* table = s.saleConsole()->cartTable();
  doubleClick(table->viewport(), table->rowRect(1).center());
  // The hook is cleared because the lambda holds `opened` by reference, and `opened` is local to
  // this test.
  pos_hooks::hooks().showPriceDialog = nullptr;
  EXPECT_EQ(opened, controller().cart().at(1).id);
}

TEST_F(ScreensTest, AReadingRepaintsOnlyTheScaleCard) {
  makeController();
  PosScreen& s = showScreen();
  ProductGrid* grid = s.productStudio()->grid();
  const QList<CategoryPill*> pillsBefore = s.productStudio()->pills();
  QLineEdit* field = s.saleConsole()->barcodeSearch()->field();
  field->setFocus();
  typeText(field, QStringLiteral("12345"));
  field->setCursorPosition(2);
  settle();
  const int rowsBefore = s.saleConsole()->cartTable()->rowCount();
  for (int i = 1; i <= 5; ++i) {
    // Readings alternate between unstable and stable. The last, i = 5, is 1.25 kg, hence "1.250"
    // below.
    publishReading(reading(i * 0.25, i % 2 == 0, true, true));
  }
  // Equal pill pointers and the same grid pointer show those widgets were not rebuilt by a
  // reading.
  EXPECT_EQ(s.productStudio()->pills(), pillsBefore);
  EXPECT_EQ(s.productStudio()->grid(), grid);
  // Text, cursor position and focus must survive, so a cashier mid-typing loses nothing when the
  // scale updates.
  EXPECT_EQ(field->text(), QStringLiteral("12345"));
  EXPECT_EQ(field->cursorPosition(), 2);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(s.saleConsole()->cartTable()->rowCount(), rowsBefore);
  EXPECT_EQ(s.saleConsole()->scaleCard()->weightText(), QStringLiteral("1.250"));
}
