#pragma once
// The host of the back-office panels: which panel each module key shows, in one table.
//
// The selling screen asks the registry (pos_hooks::hooks().modulePanel) for the view of a
// module key; registerManagementPanels() puts createModulePanel there. To plug in a panel, add
// its header to module_host.cpp and put its factory in the key's entry of modulePanelTable(),
// e.g. `{QStringLiteral("products"), ..., &makePanel<ProductsPanel>}`. A panel class takes
// (AppController&, QWidget* parent) and is usually a PanelShell (panel_frame.h). An entry
// without a factory shows the frame only: the shell with the title and icon, and no body.
#include <QString>
#include <QWidget>

#include "screens/management_panels/panel_frame.h"

class AppController;

using PanelMaker = QWidget* (*)(AppController& controller, QWidget* parent);

template <class P>
QWidget* makePanel(AppController& controller, QWidget* parent) {
  return new P(controller, parent);
}

struct ModulePanelEntry {
  QString key;
  QString title;
  PanelIcon icon;
  PanelMaker make = nullptr;  // none yet: the frame only
};

// Every module key with its panel, title and icon. Keys are compared as exact texts.
const QList<ModulePanelEntry>& modulePanelTable();

// The view of one module key: the key's panel filling it, or for a key not in the table an
// empty box of zero size (no panel, no message).
class ModulePanel : public QWidget {
  Q_OBJECT
 public:
  ModulePanel(AppController& controller, const QString& moduleKey, QWidget* parent = nullptr);

  const QString& moduleKey() const { return key_; }
  // The panel shown; none for an unknown key.
  QWidget* panel() const { return panel_; }
  QSize sizeHint() const override;

 private:
  QString key_;
  QWidget* panel_ = nullptr;
};

QWidget* createModulePanel(AppController& controller, const QString& moduleKey, QWidget* parent);

// Fills the selling screen's registry with createModulePanel.
void registerManagementPanels();
