#pragma once
// The updates section of the settings panel: the last check's message, the downloaded
// installer when there is one, a manual check and a manual start of the installer.
#include <QWidget>
#include <optional>

#include "screens/management_panels/settings_panel_widgets.h"
#include "services/update_service.h"

class AppController;
class QLabel;

class _UpdatesCard : public QWidget {
  Q_OBJECT
 public:
  explicit _UpdatesCard(AppController& controller, QWidget* parent = nullptr);

  // A manual check; does nothing while one runs. The check itself runs from the event loop,
  // after this returns.
  void checkForUpdates();
  void installDownloadedUpdate();
  // Checks again and installs what it finds even when it was tried before.
  void retryUpdate();
  // The controller's notification.
  void refresh();
  // The installer or archive of a result that reports an update, while it is on disk (looked
  // at on every refresh: the file can go away while the panel is open).
  static std::optional<QString> downloadedFile(const std::optional<UpdateCheckResult>& result);
  // The line on the last update tried: its version and how it ended.
  static QString attemptText(const UpdateAttempt& attempt);

  QLabel* messageLabel() const { return message_; }
  QLabel* downloadedLabel() const { return downloaded_; }
  QPushButton* checkButton() const { return check_; }
  QPushButton* installButton() const { return install_; }
  QLabel* attemptLabel() const { return attempt_; }
  QPushButton* retryButton() const { return retry_; }

 private:
  bool checking() const;
  QPushButton* outlinedButton(const QString& text, PosIcon icon, const QString& name);
  void runCheck(bool retry);

  AppController& controller_;
  QLabel* message_;
  QLabel* downloaded_;
  QLabel* attempt_;
  QPushButton* check_;
  QPushButton* install_;
  QPushButton* retry_;
  // Pressed, and the controller has not finished the check yet.
  bool requested_ = false;
  BusyRing* ring_;
};

class SettingsUpdatesSection : public _SettingsCard {
  Q_OBJECT
 public:
  SettingsUpdatesSection(AppController& controller, QWidget* parent = nullptr);
  _UpdatesCard* updatesCard() const { return card_; }

 private:
  _UpdatesCard* card_;
};
