// The module host: every key's panel and title, an unknown key empty, and the frame pieces.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

#include "panels_fixture.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/sales_panel.h"
#include "screens/number_fields.h"
#include "screens/pos_screen/pos_widgets.h"
#include "services/money_formatter.h"

namespace {

struct KeyCase {
  const char* key;
  QString title;
  const char* panelClass;  // empty: the frame only, until the module's panel is built
};

}  // namespace

TEST_F(PanelsTest, EveryModuleKeyShowsItsPanelAndAnUnknownKeyAnEmptyBox) {
  makeController();
  PosScreen& s = showScreen();
  const KeyCase cases[] = {
      {"customers", panel_texts::customersTitle, "CustomersPanel"},
      {"sales", panel_texts::salesTitle, "SalesPanel"},
      {"purchases", panel_texts::purchasesTitle, "PurchasesPanel"},
      {"products", panel_texts::productsTitle, "ProductsPanel"},
      {"expenses", panel_texts::expensesTitle, "ExpensesPanel"},
      {"inventory", panel_texts::inventoryTitle, "InventoryPanel"},
      {"reports", panel_texts::reportsTitle, "ReportsPanel"},
      {"settings", panel_texts::settingsTitle, "SettingsPanel"},
  };
  ASSERT_EQ(modulePanelTable().size(), std::size(cases));
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    controller().selectModule(QString::fromLatin1(c.key));
    settle();
    auto* host = qobject_cast<ModulePanel*>(s.productArea());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->moduleKey(), QString::fromLatin1(c.key));
    auto* shell = qobject_cast<PanelShell*>(host->panel());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->title(), c.title);
    const QString cls = QString::fromLatin1(shell->metaObject()->className());
    if (*c.panelClass != '\0') {
      EXPECT_EQ(cls, QString::fromLatin1(c.panelClass));
    } else {
      EXPECT_EQ(cls, QStringLiteral("PanelShell"));
      EXPECT_EQ(shell->body(), nullptr);
    }
    EXPECT_TRUE(shell->isVisible());
  }

  // Keys are exact texts; anything else, "home" handed to the host included, is an empty box.
  for (const QString& key : {QStringLiteral("Sales"), QStringLiteral("sales "),
                            QStringLiteral("no-such-module"), QString()}) {
    controller().selectModule(key);
    settle();
    auto* host = qobject_cast<ModulePanel*>(s.productArea());
    ASSERT_NE(host, nullptr) << key.toStdString();
    EXPECT_EQ(host->panel(), nullptr);
    EXPECT_EQ(host->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(host->findChildren<QWidget*>().isEmpty());
  }
  ModulePanel home(controller(), QStringLiteral("home"));
  EXPECT_EQ(home.panel(), nullptr);
  EXPECT_TRUE(reportedErrors_.isEmpty());
}

TEST(NumberFields, StoredNumbersAreOfferedAtTheFieldsPrecisionAndReadBackTheSame) {
  struct Stored {
    double value;
    const char* money;
    const char* quantity;
  } stored[] = {
      {12.4, "12.4", "12.4"},
      {12.4 - 0.3, "12.1", "12.1"},  // not 12.100000000000001
      {12500.5, "12500.5", "12500.5"},
      {1250.5, "1250.5", "1250.5"},
      {3, "3", "3"},
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {0.1 + 0.2, "0.3", "0.3"},
      {0.0004, "0", "0"},
      {1.2345, "1.23", "1.235"},
      {-7.25, "-7.25", "-7.25"},
      {1e20, "100000000000000000000", "100000000000000000000"},
  };
  for (const auto& s : stored) {
    SCOPED_TRACE(s.value);
    EXPECT_EQ(numberFieldText(s.value, NumberKind::money), QString::fromLatin1(s.money));
    EXPECT_EQ(numberFieldText(s.value, NumberKind::quantity), QString::fromLatin1(s.quantity));
    // What a field offers reads back as the value at the field's precision.
    EXPECT_NEAR(*readNumberField(numberFieldText(s.value, NumberKind::money), NumberKind::money),
                s.value, 0.005 * std::max(1.0, std::abs(s.value) * 1e-12));
  }
  // 12.1 offered and saved unchanged is stored as 12.1.
  EXPECT_EQ(*readNumberField(numberFieldText(12.4 - 0.3, NumberKind::quantity),
                             NumberKind::quantity),
            12.1);
}

TEST(NumberFields, NoShownNumberOverflowsForAnyFiniteValue) {
  const double extremes[] = {1e20,  -1e20, 9.3e18, -9.3e18, std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(), 9.2233720368547758e18};
  for (double v : extremes) {
    SCOPED_TRACE(v);
    const QString whole = fixedDecimals(v, 0);
    EXPECT_EQ(whole.startsWith(QLatin1Char('-')), v < 0) << whole.toStdString();
    EXPECT_NE(whole, QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(fixedDecimals(v, 3).endsWith(QStringLiteral(".000")), true);
    const QString money = MoneyFormatter::money(v);
    EXPECT_EQ(money.startsWith(QLatin1Char('-')), v < 0) << money.toStdString();
  }
  EXPECT_EQ(MoneyFormatter::money(1e20), QStringLiteral("100,000,000,000,000,000,000 ") +
                                             MoneyFormatter::currencySign());
  EXPECT_EQ(fixedDecimals(1e20, 0), QStringLiteral("100000000000000000000"));
  EXPECT_EQ(fixedDecimals(2.5, 0), QStringLiteral("3"));
  EXPECT_EQ(fixedDecimals(-2.5, 0), QStringLiteral("-3"));
}

TEST_F(PanelsTest, MetricCardsCutLongTextsAndFlowOntoFurtherLinesOnANarrowPanel) {
  MetricRow row;
  row.setLayoutDirection(Qt::RightToLeft);
  const QString longText(QStringLiteral("إجمالي المبيعات اليومية لهذا الفرع الكبير جداً"));
  MetricCard* card = row.addCard(longText, PanelIcon::BarChart, meaning_colors::bad);
  card->setValue(QStringLiteral("123,456,789,012,345 د.ع"));
  for (int i = 0; i < 3; ++i) row.addCard(QStringLiteral("x"), PanelIcon::Box, meaning_colors::good);
  row.resize(800, row.height());
  row.show();
  settle();
  EXPECT_EQ(card->width(), 190);
  EXPECT_EQ(card->tone(), QColor::fromRgba(meaning_colors::bad));
  EXPECT_EQ(card->title(), longText);
  EXPECT_NE(card->shownTitle(), longText);
  EXPECT_TRUE(card->shownTitle().endsWith(QChar(0x2026)));
  EXPECT_TRUE(card->shownValue().endsWith(QChar(0x2026)));

  // 4 cards of 190 with gaps of 12 need 796 points: at 800 they stand at full width; right to
  // left, the first at the right edge. At 700 they share the width on one line; narrower, they
  // take as few lines as keep each at its least width, as many on each line as on the first,
  // lower cards 12 points apart, every one inside the row.
  const struct {
    int width;
    int lines;
    int cardWidth;
  } cases[] = {{800, 1, 190}, {700, 1, (700 - 36) / 4}, {500, 2, 190}, {270, 2, (270 - 12) / 2}, {200, 4, 190}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    row.resize(c.width, row.height());
    settle();
    EXPECT_EQ(row.lines(), c.lines);
    const int cardHeight = c.lines > 1 ? MetricCard::kLineHeight : MetricCard::kHeight;
    EXPECT_EQ(row.height(), c.lines * cardHeight + (c.lines - 1) * 12);
    const int perLine = (4 + c.lines - 1) / c.lines;
    for (int i = 0; i < row.cards().size(); ++i) {
      const MetricCard* each = row.cards()[i];
      EXPECT_EQ(each->width(), c.cardWidth);
      EXPECT_EQ(each->height(), cardHeight);
      EXPECT_EQ(each->geometry().top(), (i / perLine) * (cardHeight + 12)) << i;
      EXPECT_TRUE(row.rect().contains(each->geometry())) << i;
      // Right to left: the first of each line at the right edge.
      if (i % perLine == 0) {
        EXPECT_EQ(each->geometry().right(), c.width - 1) << i;
      }
    }
  }
}
