/*
 * Maps back-office module keys to their panels and installs that mapping into the selling screen's
 * hook registry. modulePanelTable is built once and holds eight entries, each with a key, title,
 * icon and factory. ModulePanel first asks the controller whether the module may be opened, then
 * looks its key up in the table and lets the found panel fill it with zero margins.
 * createModulePanel wraps that construction, and registerManagementPanels stores it in pos_hooks.
 */
#include "screens/management_panels/module_host.h"

#include <QVBoxLayout>

#include "app_controller/app_controller.h"

#include "screens/management_panels/customers_panel.h"
#include "screens/management_panels/expenses_panel.h"
#include "screens/management_panels/inventory_panel.h"
#include "screens/management_panels/panel_texts.h"
#include "screens/management_panels/products_panel.h"
#include "screens/management_panels/purchases_panel.h"
#include "screens/management_panels/reports_panel.h"
#include "screens/management_panels/sales_panel.h"
#include "screens/management_panels/settings_panel.h"
#include "screens/pos_screen/pos_hooks.h"

const QList<ModulePanelEntry>& modulePanelTable() {
  // A function-local static is built once on first call, and callers get a reference that stays
  // valid for the rest of the program.
  static const QList<ModulePanelEntry> table = {
      {QStringLiteral("customers"), panel_texts::customersTitle, PanelIcon::People,
       &makePanel<CustomersPanel>},
      {QStringLiteral("sales"), panel_texts::salesTitle, PanelIcon::Receipt,
       &makePanel<SalesPanel>},
      {QStringLiteral("purchases"), panel_texts::purchasesTitle, PanelIcon::Truck,
       &makePanel<PurchasesPanel>},
      {QStringLiteral("products"), panel_texts::productsTitle, PanelIcon::Leaf,
       &makePanel<ProductsPanel>},
      {QStringLiteral("expenses"), panel_texts::expensesTitle, PanelIcon::Invoice,
       &makePanel<ExpensesPanel>},
      {QStringLiteral("inventory"), panel_texts::inventoryTitle, PanelIcon::Box,
       &makePanel<InventoryPanel>},
      {QStringLiteral("reports"), panel_texts::reportsTitle, PanelIcon::BarChart,
       &makePanel<ReportsPanel>},
      {QStringLiteral("settings"), panel_texts::settingsTitle, PanelIcon::Gear,
       &makePanel<SettingsPanel>},
  };
  return table;
}

ModulePanel::ModulePanel(AppController& controller, const QString& moduleKey, QWidget* parent)
    : QWidget(parent), key_(moduleKey) {
  setObjectName(QStringLiteral("modulePanel"));
  setProperty("moduleKey", moduleKey);
  // A module the session may not open shows nothing, whoever asks for it.
  if (!controller.canOpenModule(moduleKey)) return;
  for (const ModulePanelEntry& entry : modulePanelTable()) {
    // Keys match only as exact texts, and the first matching entry wins.
    if (entry.key != moduleKey) continue;
    // An entry without a factory gets only a bare PanelShell with its title and icon. Every entry
    // in the current table has a factory.
    panel_ = entry.make != nullptr ? entry.make(controller, this)
                                   : new PanelShell(entry.title, entry.icon, this);
    // The layout is made only once a panel exists, so an unknown or refused key leaves an empty
    // widget.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel_);
    return;
  }
}

QSize ModulePanel::sizeHint() const {
  return panel_ != nullptr ? panel_->sizeHint() : QSize(0, 0);
}

QWidget* createModulePanel(AppController& controller, const QString& moduleKey, QWidget* parent) {
  return new ModulePanel(controller, moduleKey, parent);
}

// Replaces whatever modulePanel hook was stored before.
void registerManagementPanels() { pos_hooks::hooks().modulePanel = &createModulePanel; }
