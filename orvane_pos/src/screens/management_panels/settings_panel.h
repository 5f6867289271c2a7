#pragma once
// The settings panel of the back office (module key "settings"): a menu of sections beside the
// section shown — the scale link, the program settings with the printers, the users and roles,
// and the updates. The sections are kept while the panel is open, so what was typed in one
// survives a visit to another.
#include <QList>
#include <QString>

#include "screens/management_panels/panel_frame.h"

class AppController;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class SettingsMenuTile;
class SettingsProgramSection;
class SettingsUpdatesSection;
class SettingsUsersSection;
class _BarcodeScaleSyncPanel;
class _SettingsCard;

class SettingsPanel : public PanelShell {
  Q_OBJECT
 public:
  // The section keys in menu order.
  static const QStringList& sectionKeys();

  SettingsPanel(AppController& controller, QWidget* parent = nullptr);

  // Shows the section of the key (one of sectionKeys(); anything else is ignored).
  void selectSection(const QString& key);
  const QString& sectionKey() const { return section_; }
  QWidget* currentSection() const;

  QList<SettingsMenuTile*> menuTiles() const { return tiles_; }
  // Whether the menu shows its tiles' icons only, the panel being too narrow for the full tiles
  // beside a section.
  bool menuCompact() const;
  QPushButton* headerSaveButton() const { return headerSave_; }
  _SettingsCard* scaleSection() const { return scaleCard_; }
  _BarcodeScaleSyncPanel* scaleLinkPanel() const { return scaleLink_; }
  SettingsProgramSection* programSection() const { return program_; }
  // Built the first time its section is shown; none before.
  SettingsUsersSection* usersSection() const { return users_; }
  SettingsUpdatesSection* updatesSection() const { return updates_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* sectionWidget(const QString& key);
  void refresh();
  void fitMenu();

  AppController& controller_;
  QString section_;
  QList<SettingsMenuTile*> tiles_;
  QBoxLayout* menuRow_;
  QWidget* menu_;
  QLabel* menuPrompt_;
  QScrollArea* sideways_;
  QStackedWidget* stack_;
  QPushButton* headerSave_;
  _SettingsCard* scaleCard_;
  _BarcodeScaleSyncPanel* scaleLink_;
  SettingsProgramSection* program_;
  SettingsUsersSection* users_ = nullptr;
  SettingsUpdatesSection* updates_ = nullptr;
};
