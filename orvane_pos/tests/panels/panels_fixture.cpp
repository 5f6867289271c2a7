/*
 * Helpers behind the panel tests: set-up adds panel registration to the shared screen fixture, two
 * readers list a metric row's titles and values in card order, and two shortcuts drive the
 * controller to finish a sale or switch to a cashier session.
 */
#include "panels_fixture.h"

#include <QApplication>

#include "screens/register_screens.h"

void PanelsTest::SetUp() {
  ScreensTest::SetUp();
  registerScreens();
}

QStringList PanelsTest::cardValues(const MetricRow* row) {
  QStringList values;
  for (const MetricCard* card : row->cards()) values.append(card->value());
  return values;
}

QStringList PanelsTest::cardTitles(const MetricRow* row) {
  QStringList titles;
  for (const MetricCard* card : row->cards()) titles.append(card->title());
  return titles;
}

// Passing a customer makes it a debt sale and omitting one makes it a cash sale; each ASSERT ends
// the helper early, so a refused add never reaches completeSale.
void PanelsTest::sell(const Product& product, double quantity, std::optional<qint64> debtCustomer) {
  ASSERT_TRUE(controller().addProduct(product, quantity).ok);
  ASSERT_TRUE(controller()
                  .completeSale(debtCustomer, debtCustomer ? QStringLiteral("debt")
                                                           : QStringLiteral("cash"))
                  .ok);
  settle();
}

void PanelsTest::signInCashier() {
  insertUser(QStringLiteral("cashier1"), QStringLiteral("1111"), QStringLiteral("cashier"));
  // The current session is logged out first, so the login that follows replaces it with the new
  // cashier.
  controller().logout();
  ASSERT_TRUE(controller().login(QStringLiteral("cashier1"), QStringLiteral("1111")));
  settle();
}
