// The updates section: the downloaded installer shown only while it exists, and one manual
// check at a time.
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "screens/management_panels/settings_texts.h"
#include "settings_fixture.h"

namespace {

namespace texts = settings_texts;

// downloadedFile gives the path only while an update is available and the file is still on disk.
// Clearing updateAvailable gives none, passing no result gives none, and deleting the empty file
// gives none even for the same result.
TEST(UpdatesCard, TheDownloadedFileCountsOnlyWhileItIsOnDisk) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("orvane_setup_1.0.41.exe"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  UpdateCheckResult found;
  found.success = true;
  found.updateAvailable = true;
  found.downloadedFile = path;
  EXPECT_EQ(_UpdatesCard::downloadedFile(found), path);
  UpdateCheckResult current = found;
  current.updateAvailable = false;
  EXPECT_FALSE(_UpdatesCard::downloadedFile(current));
  EXPECT_FALSE(_UpdatesCard::downloadedFile(std::nullopt));
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_FALSE(_UpdatesCard::downloadedFile(found));
}

using UpdatesSection = SettingsPanelTest;

TEST_F(UpdatesSection, APressedCheckKeepsTheButtonBusyUntilItEnds) {
  makeController();
  showScreen();
  SettingsPanel* panel = openSettings();
  ASSERT_NE(panel, nullptr);
  // The silent check at start-up has answered (nothing listens at the endpoint).
  ASSERT_TRUE(waitUntil([&] { return controller().lastUpdateResult().has_value(); }));
  // The section is opened only after the start-up check has a result, so the card starts from that
  // result's message. With no update, neither the install button nor the downloaded-file label
  // shows.
  panel->selectSection(QStringLiteral("updates"));
  settle();
  _UpdatesCard* card = panel->updatesSection()->updatesCard();
  EXPECT_EQ(card->messageLabel()->text(), controller().lastUpdateResult()->message);
  EXPECT_FALSE(card->installButton()->isVisibleTo(card));
  EXPECT_FALSE(card->downloadedLabel()->isVisibleTo(card));
  EXPECT_EQ(card->checkButton()->text(), texts::updatesSection);

  // The click makes the button busy before the check ends. The direct checkForUpdates call that
  // follows is a second request made during that check, and it must leave the button busy.
  card->checkButton()->click();
  // Pressed: the button turns busy at once, and further presses do nothing.
  EXPECT_FALSE(card->checkButton()->isEnabled());
  EXPECT_EQ(card->checkButton()->text(), texts::checkingForUpdate);
  card->checkForUpdates();
  // The wait is 8000 ms rather than the default 5000, since the check must first fail to reach its
  // endpoint. Only then does the button come back.
  ASSERT_TRUE(waitUntil([&] { return card->checkButton()->isEnabled(); }, 8000));
  EXPECT_FALSE(controller().checkingUpdates());
  EXPECT_EQ(card->checkButton()->text(), texts::updatesSection);
  EXPECT_EQ(controller().statusMessage(), controller().lastUpdateResult()->message);
}

// The last update tried is shown with how it ended; one that did not go through offers a retry.
TEST_F(UpdatesSection, TheLastUpdateTriedIsShownAndAFailedOneOffersARetry) {
  // state and reason are stored as update_last_state and update_last_reason, line is the expected
  // attempt label, and retry says whether the retry button shows. For example, "not-applied" with
  // "unverified" gives the prefix, "1.0.41: ", updateNotApplied and whyUnverified, with a retry.
  struct Case {
    const char* state;
    const char* reason;
    QString line;
    bool retry;
  } cases[] = {
      {"applied", "", texts::lastUpdatePrefix + "1.0.41: " + texts::updateApplied, false},
      {"started", "", texts::lastUpdatePrefix + "1.0.41: " + texts::updateStarted, false},
      {"not-applied", "replace-failed",
       texts::lastUpdatePrefix + "1.0.41: " + texts::updateNotApplied + texts::whyReplaceFailed, true},
      {"not-applied", "archive-refused",
       texts::lastUpdatePrefix + "1.0.41: " + texts::updateNotApplied + texts::whyArchiveRefused, true},
      {"not-applied", "unverified",
       texts::lastUpdatePrefix + "1.0.41: " + texts::updateNotApplied + texts::whyUnverified, true},
      {"pending", "", texts::lastUpdatePrefix + "1.0.41: " + texts::updateUnfinished, true},
  };
  // The controller is made once. Each case then rebuilds it through freshScreen, because the
  // stored update_last_* values are read only when a controller starts.
  makeController();
  for (const auto& c : cases) {
    db().upsertSetting(QStringLiteral("update_last_version"), QStringLiteral("1.0.41"));
    db().upsertSetting(QStringLiteral("update_last_sha256"), QString(64, QLatin1Char('a')));
    db().upsertSetting(QStringLiteral("update_last_kind"), QStringLiteral("patch"));
    db().upsertSetting(QStringLiteral("update_last_state"), QString::fromLatin1(c.state));
    db().upsertSetting(QStringLiteral("update_last_reason"), QString::fromLatin1(c.reason));
    freshScreen();
    SettingsPanel* panel = openSettings();
    ASSERT_NE(panel, nullptr);
    panel->selectSection(QStringLiteral("updates"));
    settle();
    _UpdatesCard* card = panel->updatesSection()->updatesCard();
    EXPECT_TRUE(card->attemptLabel()->isVisibleTo(card)) << c.state;
    EXPECT_EQ(card->attemptLabel()->text(), c.line) << c.state;
    EXPECT_EQ(card->retryButton()->isVisibleTo(card), c.retry) << c.state;
    // The retry text is checked even in the cases where the button is hidden.
    EXPECT_EQ(card->retryButton()->text(), texts::retryUpdate);
  }
}

}  // namespace
