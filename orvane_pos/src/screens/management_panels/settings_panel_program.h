#pragma once
// The program section of the settings panel: the market's name and phone, and the printers
// (the system's printers offered in a menu, names typed by hand, the chips of the configured
// printers with the default one marked).
#include <QWidget>

#include "screens/management_panels/settings_panel_printers.h"
#include "screens/management_panels/settings_panel_widgets.h"

class AppController;
class QBoxLayout;
class FlowLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// The chips of the configured printers under the heading "الطابعات المضافة".
class _DeviceList : public QWidget {
  Q_OBJECT
 public:
  explicit _DeviceList(QWidget* parent = nullptr);
  void setPrinters(const PrinterLists& lists);

  // The chips in list order (each a button; its delete mark is a child button).
  QList<QPushButton*> chips() const { return chips_; }
  QLabel* emptyText() const { return empty_; }

 Q_SIGNALS:
  void chosen(const QString& name);
  void removed(const QString& name);

 private:
  FlowLayout* flow_;
  QLabel* empty_;
  QList<QPushButton*> chips_;
};

class SettingsProgramSection : public _SettingsCard {
  Q_OBJECT
 public:
  SettingsProgramSection(AppController& controller, QWidget* parent = nullptr);

  void _addSelectedPrinter(const QString& name);
  void _removeSelectedPrinter(const QString& name);
  void selectPrinter(const QString& name);
  // Reads "printers_json" back into the chips.
  void _loadDeviceLists();
  // Asks for the system's printers on a worker thread; the ring turns meanwhile.
  void _loadPrinters();
  void _save();
  // The controller's notification: what the session may do.
  void refresh();

  const PrinterLists& printers() const { return printers_; }
  bool loadingPrinters() const { return loadingPrinters_; }
  QLineEdit* marketNameField() const { return marketName_; }
  QLineEdit* phoneField() const { return phone_; }
  QLineEdit* manualField() const { return manual_; }
  QToolButton* printerMenuButton() const { return menuButton_; }
  QMenu* printerMenu() const { return menu_; }
  QToolButton* refreshPrintersButton() const { return refreshPrinters_; }
  QLabel* progressRing() const { return ring_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* saveButton() const { return save_; }
  _DeviceList* deviceList() const { return devices_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showPrinters();
  void addManual();

  AppController& controller_;
  PrinterLists printers_;
  bool loadingPrinters_ = false;
  QLineEdit* marketName_;
  QLineEdit* phone_;
  QLineEdit* manual_;
  QBoxLayout* printerRow_;
  QToolButton* menuButton_;
  QMenu* menu_;
  QToolButton* refreshPrinters_;
  QLabel* ring_;
  BusyRing* ringFrames_;
  QPushButton* add_;
  QPushButton* save_;
  _DeviceList* devices_;
};
