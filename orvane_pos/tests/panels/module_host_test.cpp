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

TEST_F(PanelsTest, MetricCardsCutLongTextsAndKeepOneRowOnANarrowPanel) {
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
  // left, the first at the right edge.
  EXPECT_FALSE(row.scrolls());
  EXPECT_EQ(row.height(), MetricCard::kHeight);
  EXPECT_EQ(card->mapTo(&row, QPoint(card->width() - 1, 0)).x(), 799);
  // At 700 they share the width on one row; at 500 they keep their least width and the row
  // scrolls sideways, still one row high (with room for its thin scroll bar).
  row.resize(700, row.height());
  settle();
  EXPECT_EQ(card->width(), (700 - 36) / 4);
  EXPECT_FALSE(row.scrolls());
  row.resize(500, row.height());
  settle();
  EXPECT_TRUE(row.scrolls());
  for (const MetricCard* c : row.cards()) {
    EXPECT_GE(c->width(), MetricCard::kMinWidth);
    EXPECT_EQ(c->geometry().top(), 0);
  }
  EXPECT_LT(row.height(), 2 * MetricCard::kHeight);
  // Scrolled anywhere, by the bar or the wheel, each card is in sight whole or not at all: the
  // edge of the row never cuts a figure; the first cards stand at the start edge.
  auto* scroll = row.findChild<QScrollArea*>(QStringLiteral("metricScroll"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->mapTo(&row, QPoint(scroll->width(), 0)).x(), 500);
  QScrollBar* bar = scroll->horizontalScrollBar();
  for (int value : {0, 1, 37, bar->maximum() / 2 + 3, bar->maximum() - 1, bar->maximum()}) {
    bar->setValue(value);
    settle();
    int inSight = 0;
    for (const MetricCard* c : row.cards()) {
      const QRect at(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
      const QRect seen = at & scroll->viewport()->rect();
      EXPECT_TRUE(seen.isEmpty() || seen == at) << "scrolled to " << value << ": " << seen.width() << " of " << at.width();
      if (seen == at) ++inSight;
    }
    EXPECT_EQ(inSight, (500 + 12) / (MetricCard::kMinWidth + 12)) << "scrolled to " << value;
  }

  // A row allowed two lines wraps where one is too narrow, the lines as even as can be and the
  // cards lower, and scrolls only when two lines are too narrow as well.
  row.setMostLines(2);
  settle();
  EXPECT_FALSE(row.scrolls());
  EXPECT_EQ(row.lines(), 2);
  EXPECT_EQ(row.height(), 2 * MetricCard::kLineHeight + 12);
  for (int i = 0; i < row.cards().size(); ++i) {
    const MetricCard* c = row.cards()[i];
    EXPECT_EQ(c->geometry().top(), i < 2 ? 0 : MetricCard::kLineHeight + 12);
    EXPECT_EQ(c->width(), MetricCard::kWidth);
    EXPECT_EQ(c->height(), MetricCard::kLineHeight);
  }
  row.resize(800, row.height());
  settle();
  EXPECT_EQ(row.lines(), 1);
  EXPECT_EQ(row.height(), MetricCard::kHeight);
  row.resize(200, row.height());
  settle();
  EXPECT_EQ(row.lines(), 1);
  EXPECT_TRUE(row.scrolls());
  EXPECT_EQ(card->height(), MetricCard::kHeight);
}
