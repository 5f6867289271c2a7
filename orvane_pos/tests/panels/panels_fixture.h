#pragma once
// The back-office panels inside the real selling screen, on a real store in a temporary folder
// (the selling screen's shared fixture), with the panels registered.
#include <QApplication>
#include <QLineEdit>
#include <QList>

#include "screens/management_panels/module_host.h"
#include "screens/management_panels/panel_frame.h"
#include "screens_fixture.h"

class PanelsTest : public ScreensTest {
 protected:
  void SetUp() override;

  // Selects the module on the shown screen and returns its panel, cast to P.
  template <class P>
  P* openModule(const QString& key) {
    // A module the session may not open stays closed: no panel.
    if (!controller().canOpenModule(key)) return nullptr;
    controller().selectModule(key);
    settle();
    auto* host = qobject_cast<ModulePanel*>(screen().productArea());
    if (host == nullptr) {
      ADD_FAILURE() << "no module panel for " << key.toStdString();
      return nullptr;
    }
    return qobject_cast<P*>(host->panel());
  }
  // The values of a row of metric cards, in order.
  static QStringList cardValues(const MetricRow* row);
  static QStringList cardTitles(const MetricRow* row);
  // The dialog of the given type that is open over the window, if any.
  template <class D>
  static D* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<D*>(w); d != nullptr && d->isVisible()) return d;
    }
    return nullptr;
  }
  // A completed sale of one product at its price, cash or on the customer's debt.
  void sell(const Product& product, double quantity, std::optional<qint64> debtCustomer = {});
  // A signed-in cashier (role "cashier").
  void signInCashier();
};
