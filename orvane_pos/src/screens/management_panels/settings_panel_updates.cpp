/*
 * Shows the controller's last update-check result, the downloaded installer while it is still on
 * disk, and the last install attempt, with buttons to check, retry and start the installer. All of
 * the card's display is decided in refresh, which runs once at construction and again on every
 * AppController::changed, so labels and buttons follow the controller's state. A check or retry
 * sets requested_ and is queued onto the controller, and a scope guard clears the flag when that
 * call returns. checking() combines that flag with the controller's own flag to disable the
 * buttons and spin the ring drawn into the check button. SettingsUpdatesSection puts the card and
 * an info note in a scrolling column.
 */
#include "screens/management_panels/settings_panel_updates.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "app_controller/app_controller.h"
#include "screens/management_panels/panel_frame.h"
#include "screens/management_panels/settings_texts.h"
#include "screens/rights_gate.h"

namespace texts = settings_texts;

// Gives nullopt unless the result reports an update and names a downloaded file that exists at
// this moment; otherwise the path comes back made absolute.
std::optional<QString> _UpdatesCard::downloadedFile(const std::optional<UpdateCheckResult>& result) {
  if (!result || !result->updateAvailable || !result->downloadedFile) return std::nullopt;
  if (!QFileInfo::exists(*result->downloadedFile)) return std::nullopt;
  return QFileInfo(*result->downloadedFile).absoluteFilePath();
}

// The line is prefix + version + ": " + state. For example, a NotApplied attempt with reason
// "backup-failed" reads lastUpdatePrefix, the version, ": ", then updateNotApplied followed by
// whyBackupFailed.
QString _UpdatesCard::attemptText(const UpdateAttempt& attempt) {
  QString state;
  switch (attempt.state) {
    case UpdateAttempt::State::Applied: state = texts::updateApplied; break;
    case UpdateAttempt::State::Started: state = texts::updateStarted; break;
    case UpdateAttempt::State::Pending: state = texts::updateUnfinished; break;
    case UpdateAttempt::State::NotApplied: {
      const QString& r = attempt.reason;
      // A reason not listed here, an empty one included, falls back to the generic unfinished
      // text, so every NotApplied attempt still gets a readable reason.
      const QString why = r == QLatin1String("still-running")     ? texts::whyStillRunning
                          : r == QLatin1String("staging-missing") ? texts::whyStagingMissing
                          : r == QLatin1String("backup-failed")   ? texts::whyBackupFailed
                          : r == QLatin1String("replace-failed")  ? texts::whyReplaceFailed
                          : r == QLatin1String("archive-refused") ? texts::whyArchiveRefused
                          : r == QLatin1String("unverified")      ? texts::whyUnverified
                          : r == QLatin1String("name-too-long")   ? texts::whyNameTooLong
                          : r == QLatin1String("start-failed")    ? texts::whyStartFailed
                                                                  : texts::updateUnfinished;
      state = texts::updateNotApplied + why;
      break;
    }
  }
  return texts::lastUpdatePrefix + attempt.version + QStringLiteral(": ") + state;
}

// Only install_ and retry_ are built here, with the neutral icon colour. check_ is built by hand
// because its icon is replaced by ring frames while a check runs.
QPushButton* _UpdatesCard::outlinedButton(const QString& text, PosIcon icon, const QString& name) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  button->setProperty("variant", QStringLiteral("outlined"));
  button->setIcon(posIcon(icon, QColor::fromRgba(meaning_colors::neutral), 18));
  button->setIconSize(QSize(18, 18));
  button->setMinimumHeight(46);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

_UpdatesCard::_UpdatesCard(AppController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  styleBox(this, QStringLiteral("updatesCard"),
           QStringLiteral("background: #E8FFF2; border: 1px solid #A8F0C6; border-radius: 16px;"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(12);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  auto* icon = new QLabel(this);
  icon->setPixmap(posIconPixmap(PosIcon::Download, QColor::fromRgba(meaning_colors::good), 24,
                                devicePixelRatioF()));
  heading->addWidget(icon);
  auto* title = new QLabel(texts::programUpdates, this);
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 900; color: #003B56; background: transparent;"));
  heading->addWidget(title, 1);
  auto* version = new QLabel(texts::versionText, this);
  version->setObjectName(QStringLiteral("updatesVersion"));
  version->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #667A78; background: transparent;"));
  heading->addWidget(version);
  column->addLayout(heading);

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("updatesMessage"));
  message_->setWordWrap(true);
  message_->setStyleSheet(QStringLiteral("font-size: 14px; color: #17313B; background: transparent;"));
  column->addWidget(message_);

  downloaded_ = new QLabel(this);
  downloaded_->setObjectName(QStringLiteral("updatesDownloaded"));
  downloaded_->setWordWrap(true);
  downloaded_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #1F9D5A; background: transparent;"));
  column->addWidget(downloaded_);

  attempt_ = new QLabel(this);
  attempt_->setObjectName(QStringLiteral("updatesLastAttempt"));
  attempt_->setWordWrap(true);
  attempt_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #17313B; background: transparent;"));
  column->addWidget(attempt_);

  // The buttons keep their whole labels and wrap onto a second line on a narrow section, rather
  // than squeeze a label under its icon.
  auto* buttonBox = new QWidget(this);
  auto* buttons = new FlowLayout(buttonBox, 10);
  // Left without text or icon: refresh sets both, according to whether a check is running.
  check_ = new QPushButton(this);
  check_->setObjectName(QStringLiteral("checkUpdatesButton"));
  check_->setMinimumHeight(46);
  check_->setIconSize(QSize(18, 18));
  check_->setCursor(Qt::PointingHandCursor);
  install_ = outlinedButton(texts::runInstallerManually, PosIcon::Install,
                            QStringLiteral("installUpdateButton"));
  retry_ = outlinedButton(texts::retryUpdate, PosIcon::Refresh, QStringLiteral("retryUpdateButton"));
  buttons->addWidget(check_);
  buttons->addWidget(install_);
  buttons->addWidget(retry_);
  column->addWidget(buttonBox);

  connect(check_, &QPushButton::clicked, this, &_UpdatesCard::checkForUpdates);
  connect(install_, &QPushButton::clicked, this, &_UpdatesCard::installDownloadedUpdate);
  connect(retry_, &QPushButton::clicked, this, &_UpdatesCard::retryUpdate);
  // Each frame the ring produces becomes the check button's icon, white to match the filled
  // button; refresh puts the refresh icon back once it is idle.
  ring_ = new BusyRing(Qt::white, 18, [this](const QPixmap& frame) { check_->setIcon(QIcon(frame)); },
                       this);
  // The direct call shows the current state before any change signal arrives.
  connect(&controller_, &AppController::changed, this, &_UpdatesCard::refresh);
  refresh();
}

// requested_ covers the gap between the click and the start of the queued call, when the
// controller may not report a check yet; the controller's flag covers any check it reports as
// running.
bool _UpdatesCard::checking() const { return requested_ || controller_.checkingUpdates(); }

void _UpdatesCard::checkForUpdates() { runCheck(false); }

void _UpdatesCard::retryUpdate() { runCheck(true); }

void _UpdatesCard::runCheck(bool retry) {
  // A click while busy is ignored, so this card has at most one queued check at a time.
  if (checking()) return;
  requested_ = true;
  // Refreshing now disables the buttons and starts the ring before the queued call gets to run.
  refresh();
  // The check waits for the network in a local event loop; it runs from the controller's own
  // queue so that no widget's handler is on the stack meanwhile (the panel may close while it
  // runs).
  QPointer<_UpdatesCard> self(this);
  // The lambda captures the controller, not the card, and uses it as context object, so the call
  // still runs if the card is destroyed first.
  AppController* controller = &controller_;
  QMetaObject::invokeMethod(
      controller,
      [self, controller, retry] {
        // The guard clears requested_ however the call ends; if the card was destroyed meanwhile
        // the QPointer is null and nothing is touched.
        const auto done = qScopeGuard([self] {
          if (!self) return;
          self->requested_ = false;
          self->refresh();
        });
        if (retry) {
          controller->retryUpdate();
        } else {
          controller->checkForUpdates(true);
        }
      },
      Qt::QueuedConnection);
}

void _UpdatesCard::installDownloadedUpdate() { controller_.installDownloadedUpdate(); }

// Rebuilds every label, visibility and button state from the controller; nothing from an earlier
// refresh is relied on.
void _UpdatesCard::refresh() {
  const auto& result = controller_.lastUpdateResult();
  message_->setText(result ? result->message : texts::updatesIntro);
  const std::optional<QString> file = downloadedFile(result);
  downloaded_->setVisible(file.has_value());
  if (file) {
    const QString text = texts::updateDownloadedPrefix + *file;
    // The tooltip keeps the full path for when the label is cut. The elide width is twice the
    // label's width with a floor of 300 px per line: a 250 px label gives 2 × 300 = 600 px of
    // text, a 500 px one 1000 px.
    downloaded_->setToolTip(text);
    // At most two lines: what does not fit ends in an ellipsis.
    downloaded_->setText(downloaded_->fontMetrics().elidedText(
        text, Qt::ElideMiddle, std::max(200, 2 * std::max(downloaded_->width(), 300))));
  }
  install_->setVisible(file.has_value());
  // The install button shows only when a file exists, and then also goes through the
  // manage_settings rights gate.
  gateByRights(install_, controller_, {QStringLiteral("manage_settings")});
  const bool busy = checking();
  const auto& attempt = controller_.lastUpdateAttempt();
  attempt_->setVisible(attempt.has_value());
  if (attempt) attempt_->setText(attemptText(*attempt));
  // A retry is offered for an update whose install did not go through.
  retry_->setVisible(attempt && (attempt->state == UpdateAttempt::State::NotApplied ||
                                 attempt->state == UpdateAttempt::State::Pending));
  // Retry and check get the same gate with !busy as the extra argument, the busy state that the
  // button text and ring also follow.
  gateByRights(retry_, controller_, {QStringLiteral("manage_settings")}, !busy);
  gateByRights(check_, controller_, {QStringLiteral("manage_settings")}, !busy);
  check_->setText(busy ? texts::checkingForUpdate : texts::updatesSection);
  ring_->setRunning(busy);
  // While busy the ring supplies the icon; once idle the static refresh icon is set back here.
  if (!busy) check_->setIcon(posIcon(PosIcon::Refresh, Qt::white, 18));
}

// ---- Section ------------------------------------------------------------------------------

SettingsUpdatesSection::SettingsUpdatesSection(AppController& controller, QWidget* parent)
    : _SettingsCard(PosIcon::Download, texts::updatesSection, parent) {
  setObjectName(QStringLiteral("settingsUpdatesSection"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // The card listens to the controller itself; the section only lays it out.
  card_ = new _UpdatesCard(controller, body);
  column->addWidget(card_);
  auto* note = new QWidget(body);
  styleBox(note, QStringLiteral("updatesNote"), kPaleBox);
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(14, 12, 14, 12);
  noteRow->setSpacing(10);
  auto* info = new QLabel(note);
  info->setPixmap(posIconPixmap(PosIcon::Info, QColor::fromRgba(meaning_colors::neutral), 20,
                                devicePixelRatioF()));
  noteRow->addWidget(info, 0, Qt::AlignTop);
  auto* text = new QLabel(texts::updatesNote, note);
  text->setWordWrap(true);
  text->setStyleSheet(QStringLiteral("font-size: 13px; color: #17313B; background: transparent;"));
  noteRow->addWidget(text, 1);
  column->addWidget(note);
  // The stretch keeps the card and note at the top when the section is taller than both.
  column->addStretch(1);
  // Scrolls on a low or narrow screen, where the buttons wrap and the note grows taller.
  setBody(scrollingColumn(body, nullptr));
}
