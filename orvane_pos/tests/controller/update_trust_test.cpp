// What the updates believe and refuse, on the real store and the real update service against
// its loopback HTTPS server:
// - a manifest's publication time is remembered only once its offer is installed or found to
//   be not newer, and never one more than a day after this computer's clock (such a manifest
//   is refused, the reason in the log and in the updates section);
// - a download whose signature fails, and a patch whose member name is too long for the file
//   system, are refused: deleted, their digest remembered, and not fetched again until the
//   manifest names another file, or a retry asks for it.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include "app_controller/controller_texts.h"
#include "controller_fixture.h"
#include "https_test_server.h"
#include "signing_key.h"
#include "test_zip.h"
#include "update_test_support.h"

namespace {

namespace texts = controller_texts;

const QString kUpToDate = QString::fromUtf8("البرنامج محدث. لا يوجد إصدار جديد.");
const QString kBadManifest = QString::fromUtf8("ملف التحديث غير صالح");
const QString kManifestAhead = QString::fromUtf8(
    "ملف التحديث غير صالح: تاريخ نشره بعد تاريخ هذا الجهاز بأكثر من يوم. تأكد من تاريخ الجهاز وساعته.");
const QString kRefusedPrefix = QString::fromUtf8("رُفض ملف التحديث ");

QByteArray sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateTrust : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ASSERT_TRUE(server_.start());
    markSetupCompleted();
    programFolder_ = dir_.filePath("program");
    QDir().mkpath(programFolder_ + "/data");
    writeFile(programFolder_ + "/orvane_pos", "#!/bin/sh\necho old > \"$(dirname \"$0\")/ran.txt\"\n");
    QFile::setPermissions(programFolder_ + "/orvane_pos",
                          QFile::permissions(programFolder_ + "/orvane_pos") | QFileDevice::ExeOwner);
    writeFile(programFolder_ + "/data/app.so", "old library");
  }

  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
  }

  // A controller as a start of the program makes it; the silent check runs at once and its
  // result is awaited.
  AppController& start() {
    controller_.reset();
    AppController::Services services = makeServices();
    UpdateService::Options o = serverOptions(server_, key_, updatesFolder());
    o.programPath = programFolder_ + "/orvane_pos";
    o.processId = endedProcess();
    o.patchDelaySeconds = 0;
    o.patchWaitSeconds = 5;
    o.endProgram = [this] { ++ended_; };
    services.update = std::make_unique<UpdateService>(o);
    controller_ = std::make_unique<AppController>(*store_, std::move(services));
    controller_->setErrorHook([this](const QString& m) { errors_ << m; });
    controller_->initialize();
    EXPECT_TRUE(waitFor([&] { return controller_->lastUpdateResult().has_value(); }, 20000));
    processEvents(100);
    controller_->logout();
    EXPECT_TRUE(controller_->login(QStringLiteral("admin"), QString::fromLatin1(kAdminPin)));
    return *controller_;
  }

  void serveManifest(const QByteArray& lumo) {
    const QByteArray body = "{\"lumo\":{" + lumo + "}}";
    server_.route("/latest.json", {200, body, "application/json", false});
    server_.route("/latest.json.sig", {200, key_.sign(body), "application/octet-stream", false});
  }
  void serveFile(const QByteArray& path, const QByteArray& bytes, const QByteArray& signature) {
    server_.route(path, {200, bytes, "application/octet-stream", false});
    server_.route(path + ".sig", {200, signature, "application/octet-stream", false});
  }
  QByteArray fileMembers(const QByteArray& path, const QByteArray& bytes,
                         const QByteArray& prefix = "") const {
    return "\"" + prefix + "url\":\"" + server_.baseUrl().toUtf8() + path + "\",\"" + prefix +
           "size\":" + QByteArray::number(bytes.size()) + ",\"" + prefix + "sha256\":\"" +
           sha256Hex(bytes) + "\"";
  }
  static QByteArray published(const QDateTime& t) {
    return "\"published_at\":\"" + t.toUTC().toString(Qt::ISODate).toUtf8() + "\"";
  }
  // This computer's clock (the test's).
  static QDateTime now() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        platform::clock().now().time_since_epoch())
                        .count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  }

  // An installer that counts its runs.
  static QByteArray installer(const QByteArray& tag) {
    return "#!/bin/sh\n# " + tag + "\necho run >> \"$(dirname \"$0\")/runs.txt\"\n";
  }
  int runs() const {
    return static_cast<int>(readFile(QDir(updatesFolder()).filePath("runs.txt")).count('\n'));
  }

  // Every setting of the updates, as the store holds them.
  QMap<QString, QString> updateSettings() {
    QMap<QString, QString> out;
    for (const QVariantMap& row :
         db()._query("SELECT key, value FROM app_settings WHERE key LIKE 'update%'")) {
      out.insert(row.value("key").toString(), row.value("value").toString());
    }
    return out;
  }
  // The files of the updates folder but its log.
  QStringList downloads() const {
    QStringList out =
        QDir(updatesFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    out.removeAll(QStringLiteral("apply_orvane_patch.log"));
    return out;
  }
  QByteArray log() const { return readFile(QDir(updatesFolder()).filePath("apply_orvane_patch.log")); }
  // Every file and folder of the program folder with its bytes.
  QMap<QString, QByteArray> programSnapshot() const {
    QMap<QString, QByteArray> out;
    QDirIterator it(programFolder_, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      out.insert(QDir(programFolder_).relativeFilePath(path),
                 QFileInfo(path).isDir() ? QByteArray("folder") : readFile(path));
    }
    return out;
  }

  HttpsTestServer server_;
  SigningKey key_;
  QString programFolder_;
  int ended_ = 0;
  QStringList errors_;
};

// ---- The manifest's time -------------------------------------------------------------

TEST_F(UpdateTrust, AManifestDatedFarAheadIsRefusedAndTheNextGenuineReleaseInstalls) {
  const QByteArray setup = installer("1.0.41");
  serveFile("/files/setup-1.0.41", setup, key_.sign(setup));
  const QDateTime far = QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC);

  // Offering nothing newer, and offering the next release: both refused, nothing changed.
  serveManifest(published(far) + ",\"version\":\"1.0.40\"");
  AppController& c = start();
  const QMap<QString, QString> before = updateSettings();
  EXPECT_FALSE(c.lastUpdateResult()->success);
  EXPECT_EQ(c.lastUpdateResult()->message, kManifestAhead);
  c.checkForUpdates(true);
  EXPECT_EQ(c.lastUpdateResult()->message, kManifestAhead);
  EXPECT_EQ(c.statusMessage(), kManifestAhead);
  serveManifest(published(far) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41", setup));
  c.checkForUpdates(true);
  EXPECT_FALSE(c.lastUpdateResult()->success);
  EXPECT_EQ(c.lastUpdateResult()->message, kManifestAhead);
  EXPECT_EQ(updateSettings(), before);
  EXPECT_FALSE(before.contains(QStringLiteral("update_manifest_published_at")));
  EXPECT_EQ(server_.hits("/files/setup-1.0.41"), 0);
  EXPECT_EQ(downloads(), QStringList());
  EXPECT_TRUE(log().contains("more than a day after this computer's clock")) << log().toStdString();

  // The genuine next release, dated today: found, downloaded and installed.
  serveManifest(published(now().addSecs(-3600)) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41", setup));
  c.checkForUpdates(true);
  ASSERT_TRUE(c.lastUpdateResult()->downloadedFile.has_value()) << c.statusMessage().toStdString();
  EXPECT_TRUE(waitFor([&] { return runs() == 1; }, 15000));
  EXPECT_EQ(c.lastUpdateAttempt()->state, UpdateAttempt::State::Started);

  // A day ahead at most is believed: the clocks of the publisher and the shop may differ.
  serveManifest(published(now().addSecs(23 * 3600)) + ",\"version\":\"1.0.40\"");
  EXPECT_EQ(c.checkForUpdates(true).message, kUpToDate);
  serveManifest(published(now().addSecs(25 * 3600)) + ",\"version\":\"1.0.40\"");
  EXPECT_EQ(c.checkForUpdates(true).message, kManifestAhead);
}

TEST_F(UpdateTrust, AManifestTimeIsRememberedOnlyOnceItsOfferIsInstalledOrFoundNotNewer) {
  const QByteArray setup = installer("1.0.41");
  serveFile("/files/setup-1.0.41", setup, key_.sign(setup));
  serveManifest(published(now().addDays(-30)) + ",\"version\":\"1.0.40\"");
  AppController& c = start();
  const QString key = QStringLiteral("update_manifest_published_at");
  const QDateTime monthAgo = QDateTime::fromString(db().setting(key), Qt::ISODateWithMs);
  ASSERT_TRUE(monthAgo.isValid()) << db().setting(key).toStdString();

  // Downloaded, not yet installed: its time is not believed yet, so an older manifest that
  // offers nothing newer still passes.
  UpdateService& service = c.updateService();
  const QDateTime offered = now().addSecs(-3600);
  serveManifest(published(offered) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41", setup));
  const UpdateCheckResult found = service.checkAndDownload();
  ASSERT_TRUE(found.downloadedFile.has_value()) << found.message.toStdString();
  EXPECT_EQ(QDateTime::fromString(db().setting(key), Qt::ISODateWithMs), monthAgo);
  const QDateTime twoDaysAgo = now().addDays(-2);
  serveManifest(published(twoDaysAgo) + ",\"version\":\"1.0.40\"");
  EXPECT_EQ(service.checkAndDownload().message, kUpToDate);
  EXPECT_EQ(QDateTime::fromString(db().setting(key), Qt::ISODateWithMs).toSecsSinceEpoch(),
            twoDaysAgo.toSecsSinceEpoch());

  // Installed: its time is believed from now on, and an older manifest is refused.
  service.installDownloadedUpdate(*found.downloadedFile, found.latestVersion);
  EXPECT_TRUE(waitFor([&] { return runs() == 1; }, 15000));
  EXPECT_EQ(QDateTime::fromString(db().setting(key), Qt::ISODateWithMs).toSecsSinceEpoch(),
            offered.toSecsSinceEpoch());
  serveManifest(published(offered.addSecs(-60)) + ",\"version\":\"1.0.40\"");
  EXPECT_EQ(service.checkAndDownload().message, kBadManifest);
}

// An installation whose store holds a far-future time (remembered by the release before this
// one, which kept every time it read) takes the genuine release again.
TEST_F(UpdateTrust, AFarFutureTimeRememberedBeforeNoLongerHoldsUpdatesBack) {
  db().upsertSetting(QStringLiteral("update_manifest_published_at"),
                     QStringLiteral("2099-01-01T00:00:00.000Z"));
  const QByteArray setup = installer("1.0.41");
  serveFile("/files/setup-1.0.41", setup, key_.sign(setup));
  const QDateTime today = now().addSecs(-3600);
  serveManifest(published(today) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41", setup));
  start();
  EXPECT_TRUE(waitFor([&] { return runs() == 1; }, 15000)) << controller().statusMessage().toStdString();
  EXPECT_EQ(QDateTime::fromString(db().setting(QStringLiteral("update_manifest_published_at")),
                                  Qt::ISODateWithMs)
                .toSecsSinceEpoch(),
            today.toSecsSinceEpoch());
}

// ---- Refused downloads ---------------------------------------------------------------

TEST_F(UpdateTrust, ADownloadWhoseSignatureFailsIsDeletedAndNotFetchedAgain) {
  const QByteArray setup = installer("1.0.41");
  serveFile("/files/setup-1.0.41", setup, SigningKey().sign(setup));
  serveManifest(published(now().addSecs(-3600)) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41", setup));
  AppController& first = start();
  ASSERT_EQ(server_.hits("/files/setup-1.0.41"), 1);
  EXPECT_TRUE(first.lastUpdateResult()->message.startsWith(kRefusedPrefix + "1.0.41"))
      << first.lastUpdateResult()->message.toStdString();
  EXPECT_FALSE(first.lastUpdateResult()->downloadedFile.has_value());
  EXPECT_EQ(downloads(), QStringList());
  EXPECT_EQ(db().setting(QStringLiteral("update_refused_sha256")), QString::fromLatin1(sha256Hex(setup)));
  ASSERT_TRUE(first.lastUpdateAttempt().has_value());
  EXPECT_EQ(first.lastUpdateAttempt()->state, UpdateAttempt::State::NotApplied);
  EXPECT_EQ(first.lastUpdateAttempt()->reason, QStringLiteral("unverified"));
  const QMap<QString, QString> refused = updateSettings();

  // The next start and a manual check: the same file is not fetched again, nothing changes.
  AppController& second = start();
  second.checkForUpdates(true);
  EXPECT_EQ(server_.hits("/files/setup-1.0.41"), 1);
  EXPECT_TRUE(second.statusMessage().startsWith(kRefusedPrefix)) << second.statusMessage().toStdString();
  EXPECT_EQ(updateSettings(), refused);
  EXPECT_EQ(downloads(), QStringList());
  EXPECT_EQ(runs(), 0);

  // The updates section's retry fetches it again (still refused here).
  second.retryUpdate();
  EXPECT_EQ(server_.hits("/files/setup-1.0.41"), 2);
  EXPECT_EQ(downloads(), QStringList());
  EXPECT_EQ(runs(), 0);

  // The same file under another name is the same refused file: not fetched either.
  serveFile("/files/setup-1.0.41-renamed", setup, SigningKey().sign(setup));
  serveManifest(published(now().addSecs(-120)) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41-renamed", setup));
  second.checkForUpdates(true);
  EXPECT_EQ(server_.hits("/files/setup-1.0.41-renamed"), 0);

  // The manifest names another file: fetched, and installed.
  const QByteArray fixed = installer("1.0.41 again");
  serveFile("/files/setup-1.0.41b", fixed, key_.sign(fixed));
  serveManifest(published(now().addSecs(-60)) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41b", fixed));
  second.checkForUpdates(true);
  EXPECT_TRUE(waitFor([&] { return runs() == 1; }, 15000)) << second.statusMessage().toStdString();
}

// A download name that leaves no room for its signature file is refused for that name alone:
// the publisher's corrected manifest, the same file under a name that fits, is fetched and
// installed by the next start's silent check, with no retry.
TEST_F(UpdateTrust, AFileRefusedForItsNameIsInstalledAtTheNextStartUnderACorrectedName) {
  const QByteArray setup = installer("1.0.41");
  const QByteArray longPath = "/files/" + QByteArray(252, 's');
  serveFile(longPath, setup, key_.sign(setup));
  serveManifest(published(now().addSecs(-3600)) + ",\"version\":\"1.0.41\"," +
                fileMembers(longPath, setup));
  AppController& first = start();
  EXPECT_TRUE(first.lastUpdateResult()->message.startsWith(kRefusedPrefix + "1.0.41"))
      << first.lastUpdateResult()->message.toStdString();
  ASSERT_TRUE(first.lastUpdateAttempt().has_value());
  EXPECT_EQ(first.lastUpdateAttempt()->reason, QStringLiteral("name-too-long"));
  // Under the same name it stays refused.
  start();
  EXPECT_EQ(server_.hits(longPath), 0);

  serveFile("/files/setup-1.0.41", setup, key_.sign(setup));
  serveManifest(published(now().addSecs(-60)) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/setup-1.0.41", setup));
  start();
  EXPECT_TRUE(waitFor([&] { return runs() == 1; }, 15000))
      << controller().statusMessage().toStdString();
  EXPECT_EQ(server_.hits("/files/setup-1.0.41"), 1);
  EXPECT_EQ(db().setting(QStringLiteral("update_refused_sha256")), QString());
  EXPECT_EQ(server_.hits(longPath), 0);
}

// A server replays two genuine manifests of one patch that keeps the version: under a name
// that fits and under a name too long to keep beside its signature. The patch is applied at the
// first start; the refusal of the long name is shown at the starts that offer it, and the starts
// that offer the good name again leave the applied patch alone: the program is not ended again
// and no second backup is made.
TEST_F(UpdateTrust, AnAppliedPatchIsNotAppliedAgainWhenANameRefusalComesBetweenItsOffers) {
  const QByteArray patch = makeZip({{"data/app.so", "new library"}});
  ASSERT_FALSE(patch.isEmpty());
  const QByteArray goodPath = "/files/lumo.zip";
  const QByteArray longPath = "/files/" + QByteArray(248, 'p') + ".zip";
  serveFile(goodPath, patch, key_.sign(patch));
  serveFile(longPath, patch, key_.sign(patch));
  const QByteArray offer = published(now().addSecs(-3600)) + ",\"version\":\"1.0.41\",";
  const auto backups = [&] {
    return QDir(programFolder_).entryList({QStringLiteral("backup_before_patch_*")}, QDir::Dirs);
  };

  serveManifest(offer + fileMembers(goodPath, patch, "patch_"));
  start();
  EXPECT_EQ(ended_, 1);
  ASSERT_TRUE(waitFor([&] { return log().contains(" restarted: "); }, 30000)) << log().toStdString();
  EXPECT_EQ(readFile(programFolder_ + "/data/app.so"), "new library");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    serveManifest(offer + fileMembers(longPath, patch, "patch_"));
    AppController& refused = start();
    ASSERT_TRUE(refused.lastUpdateAttempt().has_value());
    EXPECT_EQ(refused.lastUpdateAttempt()->reason, QStringLiteral("name-too-long"));

    serveManifest(offer + fileMembers(goodPath, patch, "patch_"));
    AppController& again = start();
    ASSERT_TRUE(again.lastUpdateAttempt().has_value());
    EXPECT_EQ(again.lastUpdateAttempt()->state, UpdateAttempt::State::Applied);
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(backups().size(), 1) << backups().join(", ").toStdString();
  }
  EXPECT_EQ(server_.hits(longPath), 0);
}

TEST_F(UpdateTrust, APatchWithANameTooLongForTheFileSystemIsRefusedAndNotFetchedAgain) {
  const QByteArray longName = "data/" + QByteArray(300, 'n') + ".dat";
  const QByteArray patch = makeZip({{"data/app.so", "new library"}, {longName, "x"}});
  ASSERT_FALSE(patch.isEmpty());
  serveFile("/files/lumo.zip", patch, key_.sign(patch));
  serveManifest(published(now().addSecs(-3600)) + ",\"version\":\"1.0.41\"," +
                fileMembers("/files/lumo.zip", patch, "patch_"));
  const QMap<QString, QByteArray> before = programSnapshot();

  // The silent check downloads it and installs at once: refused before the program ends.
  AppController& first = start();
  EXPECT_EQ(ended_, 0);
  ASSERT_TRUE(first.lastUpdateAttempt().has_value());
  EXPECT_EQ(first.lastUpdateAttempt()->state, UpdateAttempt::State::NotApplied);
  EXPECT_EQ(first.lastUpdateAttempt()->reason, QStringLiteral("archive-refused"));
  EXPECT_EQ(programSnapshot(), before);
  EXPECT_EQ(downloads(), QStringList());
  EXPECT_EQ(db().setting(QStringLiteral("update_refused_sha256")), QString::fromLatin1(sha256Hex(patch)));
  EXPECT_TRUE(log().contains("member name too long for the file system")) << log().toStdString();
  const QMap<QString, QString> refused = updateSettings();

  // Not fetched again at the next start, nor by a manual check.
  AppController& second = start();
  second.checkForUpdates(true);
  EXPECT_EQ(server_.hits("/files/lumo.zip"), 1);
  EXPECT_EQ(ended_, 0);
  EXPECT_EQ(updateSettings(), refused);
  EXPECT_EQ(programSnapshot(), before);
  EXPECT_TRUE(second.statusMessage().startsWith(kRefusedPrefix)) << second.statusMessage().toStdString();
}

}  // namespace
