#pragma once
// Where the selling screen finds the views that other modules provide: the price dialogs, the
// quick dialogs of the header, the back-office panels and the setup wizard. Each module
// registers its opener once at start-up; the selling screen calls whatever is registered.
// A control whose view is not registered is shown disabled (a panel shows its frame only).
#include <QString>
#include <QWidget>
#include <functional>

class AppController;
struct CartLine;
struct Product;

namespace pos_hooks {

using ControllerDialog = std::function<void(QWidget* parent, AppController& controller)>;
using LineDialog =
    std::function<void(QWidget* parent, AppController& controller, const CartLine& line)>;
using ProductDialog =
    std::function<void(QWidget* parent, AppController& controller, const Product& product)>;
// Creates the back-office panel of a module key (any key but "home").
using PanelFactory =
    std::function<QWidget*(AppController& controller, const QString& moduleKey, QWidget* parent)>;
using WizardFactory = std::function<QWidget*(AppController& controller, QWidget* parent)>;

struct Hooks {
  LineDialog showPriceDialog;                // double tap on a cart row
  ProductDialog showQuickProductPriceDialog;  // "سعر" chip, long press on a quick tile
  ControllerDialog showQuickPriceListDialog;
  ControllerDialog showQuickCustomerDialog;
  ControllerDialog showQuickIncomingDialog;
  ControllerDialog showQuickExpenseDialog;
  ControllerDialog showManualCashEntryDialog;
  ControllerDialog showQuickShortageDialog;
  PanelFactory modulePanel;
  WizardFactory setupWizard;
};

// The one registry of the process.
Hooks& hooks();

}  // namespace pos_hooks
