#include "services/update_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <optional>

#include "https_test_server.h"
#include "signing_key.h"

namespace {

const QString kNoConnection = QString::fromUtf8("لا يوجد اتصال بالإنترنت أو تعذر الوصول لخادم التحديثات.");
const QString kCheckFailed = QString::fromUtf8("تعذر فحص التحديثات حاليًا");
const QString kBadManifest = QString::fromUtf8("ملف التحديث غير صالح");
const QString kUpToDate = QString::fromUtf8("البرنامج محدث. لا يوجد إصدار جديد.");
const QString kNoDownloadAddress = QString::fromUtf8("يوجد تحديث جديد لكن رابط التحميل غير متاح.");
const QString kDownloadedPatch = QString::fromUtf8("تم تنزيل تحديث جزئي ");
const QString kDownloadedInstaller = QString::fromUtf8("تم تنزيل تحديث ");
const QString kFileMissing = QString::fromUtf8("ملف التحديث غير موجود");

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// Every file below folder, as paths relative to it.
QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Waits, with the event loop running, until done() holds or the time is up.
template <typename F>
bool waitFor(F done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  return true;
}

QByteArray manifest(const QByteArray& lumoMembers) { return "{\"lumo\":{" + lumoMembers + "}}"; }

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(server_.start());
  }

  UpdateService::Options options() {
    UpdateService::Options o;
    o.endpoint = server_.baseUrl();
    o.updatesFolder = updatesFolder();
    o.publicKey = key_.publicKeyBase64();
    o.caCertificates = {server_.certificate()};
    o.endProgram = [this] { ended_ = true; };
    return o;
  }
  QString updatesFolder() const { return dir_.filePath(QStringLiteral("updates")); }
  QString url(const QByteArray& path) const { return server_.baseUrl() + QString::fromUtf8(path); }

  // The manifest with the publisher's signature of its text.
  void serveManifest(const QByteArray& body, int status = 200) {
    server_.route("/latest.json", {status, body, "application/json", false});
    server_.route("/latest.json.sig", {200, key_.sign(body), "application/octet-stream", false});
  }
  // A download and its publisher signature.
  void serveSigned(const QByteArray& path, const QByteArray& bytes) {
    server_.route(path, {200, bytes, "application/octet-stream", false});
    server_.route(path + ".sig", {200, key_.sign(bytes), "application/octet-stream", false});
  }

  QTemporaryDir dir_;
  HttpsTestServer server_;
  SigningKey key_;
  bool ended_ = false;
};

TEST(UpdateVersions, ComparesTheFirstThreeNumbers) {
  struct Case {
    const char* version;
    bool newer;
  } cases[] = {
      {"1.0.41", true},  {"1.1", true},          {"2", true},       {"1.0.40+5", false},
      {"1.0.4", false},  {"1.0.40-beta", false}, {"1.0.40", false}, {"", false},
      {"v1.0.41", true}, {"1.0.40.9", false},    {"0.9.99", false}, {"1.0.99999999999999999999", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateService::_isNewer(QString::fromUtf8(c.version)), c.newer) << c.version;
  }
  EXPECT_EQ(UpdateService::_versionParts(QStringLiteral("1.0.40-beta")),
            (std::array<qint64, 3>{1, 0, 40}));
  EXPECT_EQ(UpdateService::_versionParts(QStringLiteral("3.x")), (std::array<qint64, 3>{3, 0, 0}));
}

TEST(UpdateFileNames, OnlyAPlainLastSegmentIsKept) {
  const QString fallback = UpdateService::defaultFileName;
  struct Case {
    const char* url;
    QString name;
  } cases[] = {
      {"https://h/files/Orvane_1.0.41.exe", QStringLiteral("Orvane_1.0.41.exe")},
      {"https://h/files/patch%20one.zip", QStringLiteral("patch one.zip")},
      {"https://h", fallback},
      {"https://h/", fallback},
      {"https://h/files/", fallback},
      {"https://h/files/..", fallback},
      {"https://h/files/.", fallback},
      {"https://h/files/a%5Cb.exe", fallback},
      {"https://h/files/a%3Ab.exe", fallback},
      {"https://h/files/a%0Ab.exe", fallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateService::_downloadFileName(QUrl(QString::fromUtf8(c.url))), c.name) << c.url;
  }
}

TEST(UpdateSignatures, AcceptsBothKeyFormsAndRejectsOthers) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("f.bin"));
  writeFile(file, "payload");
  SigningKey key;
  SigningKey other;
  const QByteArray sig = key.sign("payload");
  EXPECT_TRUE(UpdateService::verifySignature(file, sig, key.publicKeyBase64()));
  EXPECT_TRUE(UpdateService::verifySignature(file, sig, key.publicKeyDerBase64()));
  EXPECT_TRUE(UpdateService::verifySignature(file, sig.toBase64() + "\n", key.publicKeyBase64()));
  EXPECT_FALSE(UpdateService::verifySignature(file, sig, other.publicKeyBase64()));
  EXPECT_FALSE(UpdateService::verifySignature(file, other.sign("payload"), key.publicKeyBase64()));
  EXPECT_FALSE(UpdateService::verifySignature(file, sig.left(63), key.publicKeyBase64()));
  EXPECT_FALSE(UpdateService::verifySignature(file, sig, "not a key"));
  EXPECT_FALSE(UpdateService::verifySignature(file, sig, ""));
  EXPECT_FALSE(UpdateService::verifySignature(dir.filePath(QStringLiteral("none")), sig,
                                              key.publicKeyBase64()));
}

TEST(UpdateInstallSettings, EndpointAndKeyComeFromTheInstallationFile) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("orvane_pos.ini"));
  SigningKey key;
  writeFile(ini, "[install]\nupdateEndpoint=https://updates.test/lumo\nupdatePublicKey=" +
                     key.publicKeyBase64() + "\n");
  qputenv("ORVANE_INSTALL_INI", ini.toLocal8Bit());
  const UpdateService::Options o = UpdateService::installationOptions();
  qunsetenv("ORVANE_INSTALL_INI");
  EXPECT_EQ(o.endpoint, QStringLiteral("https://updates.test/lumo"));
  EXPECT_EQ(o.publicKey, key.publicKeyBase64());
}

TEST_F(UpdateServiceTest, ManifestOutcomes) {
  struct Case {
    int status;
    QByteArray body;
    bool success;
    bool available;
    QString latest;
    QString message;
  } cases[] = {
      {200, manifest("\"version\":\"1.0.40\""), true, false, "1.0.40", kUpToDate},
      {200, manifest(""), true, false, "1.0.40", kUpToDate},
      {200, manifest("\"version\":\" 1.0.41 \""), true, true, "1.0.41", kNoDownloadAddress},
      {200, manifest("\"version\":2,\"url\":\"  \""), true, true, "2", kNoDownloadAddress},
      {200, "{\"lumo\":[1,2]}", false, false, "1.0.40", kBadManifest},
      {200, "{\"other\":{}}", false, false, "1.0.40", kBadManifest},
      {200, "not json", false, false, "1.0.40", kNoConnection},
      {200, "[1]", false, false, "1.0.40", kNoConnection},
      {500, manifest("\"version\":\"9\""), false, false, "1.0.40", kCheckFailed},
      {404, "", false, false, "1.0.40", kCheckFailed},
  };
  for (const auto& c : cases) {
    serveManifest(c.body, c.status);
    UpdateService service(options());
    const UpdateCheckResult r = service.checkAndDownload();
    SCOPED_TRACE(c.body.toStdString());
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.updateAvailable, c.available);
    EXPECT_EQ(r.currentVersion, QStringLiteral("1.0.40"));
    EXPECT_EQ(r.latestVersion, c.latest);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.kind, QStringLiteral("installer"));
    EXPECT_FALSE(r.url.has_value());
    EXPECT_FALSE(r.downloadedFile.has_value());
  }
  ASSERT_FALSE(server_.requests().isEmpty());
  EXPECT_EQ(server_.requests().first().headers.value("accept"), "application/json");
  EXPECT_EQ(server_.requests().first().path, "/latest.json");
}

TEST_F(UpdateServiceTest, AManifestIsBelievedOnlyWithThePublishersSignatureOfItsText) {
  // An older build, genuinely signed, stored where a newer one would be.
  const QByteArray older = "installer of 1.0.30";
  serveSigned("/files/setup.exe", older);
  const QByteArray genuine = manifest("\"version\":\"1.0.30\",\"url\":\"" +
                                      url("/files/setup.exe").toUtf8() + "\"");
  const QByteArray raised = manifest("\"version\":\"9.0.0\",\"url\":\"" +
                                     url("/files/setup.exe").toUtf8() + "\"");
  struct Case {
    const char* why;
    QByteArray body;
    std::optional<QByteArray> signature;  // none: no signature file at all
  } cases[] = {
      {"version raised after signing", raised, key_.sign(genuine)},
      {"signed by someone else", raised, SigningKey().sign(raised)},
      {"signature cut short", raised, key_.sign(raised).left(40)},
      {"no signature", raised, std::nullopt},
      {"signature of nothing", raised, QByteArray()},
  };
  for (const auto& c : cases) {
    server_.route("/latest.json", {200, c.body, "application/json", false});
    if (c.signature) {
      server_.route("/latest.json.sig", {200, *c.signature, "application/octet-stream", false});
    } else {
      server_.route("/latest.json.sig", {404, {}, "text/plain", false});
    }
    UpdateService service(options());
    const UpdateCheckResult r = service.checkAndDownload();
    EXPECT_FALSE(r.success) << c.why;
    EXPECT_FALSE(r.updateAvailable) << c.why;
    EXPECT_EQ(r.latestVersion, QStringLiteral("1.0.40")) << c.why;
    EXPECT_EQ(r.message, kBadManifest) << c.why;
    EXPECT_FALSE(r.downloadedFile.has_value()) << c.why;
  }
  EXPECT_EQ(server_.hits("/files/setup.exe"), 0);
  EXPECT_EQ(filesBelow(updatesFolder()), QStringList());

  // The genuine manifest of the older build is believed, and offers nothing.
  serveManifest(genuine);
  const UpdateCheckResult r = UpdateService(options()).checkAndDownload();
  EXPECT_TRUE(r.success);
  EXPECT_FALSE(r.updateAvailable);
  EXPECT_EQ(r.message, kUpToDate);
}

TEST_F(UpdateServiceTest, UnreachableOrSilentEndpointMeansNoConnection) {
  server_.route("/latest.json", {200, {}, "application/json", true});
  struct Case {
    QString endpoint;
  } cases[] = {
      {server_.baseUrl()},                      // answers nothing: the time-out ends it
      {QStringLiteral("https://127.0.0.1:1")},  // refused
      {QStringLiteral("http://127.0.0.1:1")},   // not https
      {QString()},                              // not configured
  };
  for (const auto& c : cases) {
    UpdateService::Options o = options();
    o.endpoint = c.endpoint;
    o.manifestTimeoutMs = 400;
    UpdateService service(o);
    QElapsedTimer timer;
    timer.start();
    const UpdateCheckResult r = service.checkAndDownload();
    EXPECT_FALSE(r.success) << c.endpoint.toStdString();
    EXPECT_EQ(r.message, kNoConnection) << c.endpoint.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
  }
}

TEST_F(UpdateServiceTest, PatchIsPreferredAndStreamedToDiskWithProgress) {
  const QByteArray patch(300 * 1024, 'p');
  serveSigned("/files/lumo-1.0.41.zip", patch);
  serveSigned("/files/setup.exe", "installer");
  serveManifest(manifest("\"version\":\"1.0.41\",\"patch_url\":\"" +
                         url("/files/lumo-1.0.41.zip").toUtf8() +
                         "\",\"patch_size\":" + QByteArray::number(patch.size()) +
                         ",\"url\":\"" + url("/files/setup.exe").toUtf8() + "\",\"size\":9"));
  UpdateService service(options());
  qint64 lastReceived = 0;
  QObject::connect(&service, &UpdateService::downloadProgress,
                   [&](qint64 received, qint64) { lastReceived = received; });
  const UpdateCheckResult r = service.checkAndDownload();

  const QString file = QDir(updatesFolder()).filePath(QStringLiteral("lumo-1.0.41.zip"));
  ASSERT_TRUE(r.success) << r.message.toStdString();
  EXPECT_TRUE(r.updateAvailable);
  EXPECT_EQ(r.kind, QStringLiteral("patch"));
  EXPECT_EQ(r.latestVersion, QStringLiteral("1.0.41"));
  EXPECT_EQ(r.url, url("/files/lumo-1.0.41.zip"));
  EXPECT_EQ(r.downloadedFile, file);
  EXPECT_EQ(r.message, kDownloadedPatch + QStringLiteral("1.0.41: ") + file);
  EXPECT_EQ(readFile(file), patch);
  EXPECT_EQ(lastReceived, patch.size());
  EXPECT_EQ(server_.hits("/files/setup.exe"), 0);
  EXPECT_EQ(filesBelow(updatesFolder()),
            (QStringList{QStringLiteral("lumo-1.0.41.zip"), QStringLiteral("lumo-1.0.41.zip.sig")}));
  EXPECT_EQ(QFileInfo(updatesFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
}

TEST_F(UpdateServiceTest, CompleteEarlierDownloadIsReusedWithoutARequest) {
  const QByteArray installer = "installer bytes";
  serveSigned("/files/setup.exe", installer);
  serveManifest(manifest("\"version\":\"1.1\",\"url\":\"" + url("/files/setup.exe").toUtf8() +
                         "\",\"size\":" + QByteArray::number(installer.size())));
  UpdateService service(options());
  const UpdateCheckResult first = service.checkAndDownload();
  ASSERT_TRUE(first.success) << first.message.toStdString();
  EXPECT_EQ(first.message, kDownloadedInstaller + QStringLiteral("1.1: ") + *first.downloadedFile);
  ASSERT_EQ(server_.hits("/files/setup.exe"), 1);

  const UpdateCheckResult second = service.checkAndDownload();
  ASSERT_TRUE(second.success);
  EXPECT_EQ(second.downloadedFile, first.downloadedFile);
  EXPECT_EQ(server_.hits("/files/setup.exe"), 1);
  EXPECT_EQ(server_.hits("/files/setup.exe.sig"), 1);
  EXPECT_EQ(server_.hits("/latest.json"), 2);
}

TEST_F(UpdateServiceTest, FailedDownloadLeavesNoFileBehind) {
  const QByteArray installer(64 * 1024, 'i');
  serveSigned("/files/setup.exe", installer);
  server_.route("/files/unsigned.exe", {200, installer, "application/octet-stream", false});
  struct Case {
    const char* why;
    QByteArray members;
  } cases[] = {
      {"longer than stated", "\"url\":\"" + url("/files/setup.exe").toUtf8() + "\",\"size\":1000"},
      {"shorter than stated",
       "\"url\":\"" + url("/files/setup.exe").toUtf8() + "\",\"size\":999999"},
      {"not found", "\"url\":\"" + url("/files/missing.exe").toUtf8() + "\""},
      {"no signature", "\"url\":\"" + url("/files/unsigned.exe").toUtf8() + "\""},
  };
  for (const auto& c : cases) {
    serveManifest(manifest("\"version\":\"1.0.41\"," + c.members));
    UpdateService service(options());
    const UpdateCheckResult r = service.checkAndDownload();
    EXPECT_FALSE(r.success) << c.why;
    EXPECT_EQ(r.message, kNoConnection) << c.why;
    EXPECT_EQ(r.latestVersion, QStringLiteral("1.0.40")) << c.why;
    EXPECT_FALSE(r.downloadedFile.has_value()) << c.why;
    EXPECT_EQ(filesBelow(updatesFolder()), QStringList()) << c.why;
  }
}

TEST_F(UpdateServiceTest, ManifestAddressCannotWriteOutsideTheUpdatesFolder) {
  // Whatever path the client ends up asking for is answered.
  server_.fallback({200, "x", "application/octet-stream", false});
  for (const QByteArray& path : {QByteArray("/files/../x"), QByteArray("/files/..%2Fx"),
                                 QByteArray("/files/%2E%2E")}) {
    serveManifest(manifest("\"version\":\"1.0.41\",\"url\":\"" + url(path).toUtf8() + "\""));
    UpdateService service(options());
    const UpdateCheckResult r = service.checkAndDownload();
    ASSERT_TRUE(r.success) << path.toStdString() << " " << r.message.toStdString();
    EXPECT_EQ(QFileInfo(*r.downloadedFile).absolutePath(), QDir(updatesFolder()).absolutePath())
        << path.toStdString();
  }
  // Nothing but the updates folder appeared beside it.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("updates")});
}

TEST_F(UpdateServiceTest, InstallRefusesMissingUnsignedAndTamperedFiles) {
  const QByteArray installer = "#!/bin/sh\nexit 0\n";
  serveSigned("/files/setup.sh", installer);
  serveManifest(manifest("\"version\":\"1.0.41\",\"url\":\"" + url("/files/setup.sh").toUtf8() +
                         "\""));

  {  // missing file
    UpdateService service(options());
    try {
      service.installDownloadedUpdate(dir_.filePath(QStringLiteral("nothing.exe")));
      ADD_FAILURE() << "installed a missing file";
    } catch (const UpdateInstallError& e) {
      EXPECT_EQ(e.reason(), UpdateInstallError::Reason::FileMissing);
      EXPECT_EQ(QString::fromUtf8(e.what()), kFileMissing);
    }
  }
  {  // no publisher key configured: the manifest is not believed, nothing is installed
    UpdateService::Options o = options();
    o.publicKey.clear();
    UpdateService service(o);
    const UpdateCheckResult r = service.checkAndDownload();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, kBadManifest);
    EXPECT_EQ(server_.hits("/files/setup.sh"), 0);
    const QString file = dir_.filePath(QStringLiteral("setup.sh"));
    writeFile(file, installer);
    try {
      service.installDownloadedUpdate(file);
      ADD_FAILURE() << "installed without a publisher key";
    } catch (const UpdateInstallError& e) {
      EXPECT_EQ(e.reason(), UpdateInstallError::Reason::NoPublisherKey);
    }
    EXPECT_TRUE(QFileInfo::exists(file));
  }
  struct Case {
    const char* why;
    std::function<void(const QString& file)> spoil;
  } cases[] = {
      {"tampered", [](const QString& f) { writeFile(f, "#!/bin/sh\nrm -rf ~\n"); }},
      {"foreign signature",
       [](const QString& f) { writeFile(f + ".sig", SigningKey().sign(readFile(f))); }},
      {"signature gone", [](const QString& f) { QFile::remove(f + ".sig"); }},
  };
  for (const auto& c : cases) {
    UpdateService service(options());
    const UpdateCheckResult r = service.checkAndDownload();
    ASSERT_TRUE(r.downloadedFile.has_value()) << c.why;
    c.spoil(*r.downloadedFile);
    try {
      service.installDownloadedUpdate(*r.downloadedFile);
      ADD_FAILURE() << "installed a " << c.why << " file";
    } catch (const UpdateInstallError& e) {
      EXPECT_EQ(e.reason(), UpdateInstallError::Reason::Unverified) << c.why;
      EXPECT_EQ(QString::fromUtf8(e.what()), kFileMissing) << c.why;
    }
    EXPECT_EQ(filesBelow(updatesFolder()), QStringList()) << c.why;
  }
  EXPECT_FALSE(ended_);
}

TEST_F(UpdateServiceTest, InstallerStartsDetachedWithTheSilentSwitches) {
  const QByteArray installer =
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.part\"\n"
      "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n";
  serveSigned("/files/setup-1.0.41", installer);
  serveManifest(manifest("\"version\":\"1.0.41\",\"url\":\"" +
                         url("/files/setup-1.0.41").toUtf8() + "\""));
  UpdateService service(options());
  const UpdateCheckResult r = service.checkAndDownload();
  ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
  service.installDownloadedUpdate(*r.downloadedFile);
  const QString args = QDir(updatesFolder()).filePath(QStringLiteral("args.txt"));
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(args); }, 15000));
  EXPECT_EQ(readFile(args),
            "/SP-\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/CLOSEAPPLICATIONS\n/RESTARTAPPLICATIONS\n"
            "/NORESTART\n");
  EXPECT_FALSE(ended_);
}

// A program folder with a program that leaves a mark when it runs, and a signed patch for it.
class PatchInstallTest : public UpdateServiceTest {
 protected:
  void SetUp() override {
    UpdateServiceTest::SetUp();
    programFolder_ = dir_.filePath(QStringLiteral("My Shop's \"program\" $(x)"));
    writeFile(program(), "#!/bin/sh\necho old > \"$(dirname \"$0\")/ran.txt\"\n");
    QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
    writeFile(programFolder_ + QStringLiteral("/data/app.so"), "old library");

    const QString staging = dir_.filePath(QStringLiteral("staging"));
    writeFile(staging + QStringLiteral("/orvane_pos"),
              "#!/bin/sh\necho new > \"$(dirname \"$0\")/ran.txt\"\n");
    QFile::setPermissions(staging + QStringLiteral("/orvane_pos"),
                          QFile::permissions(program()) | QFileDevice::ExeOwner);
    writeFile(staging + QStringLiteral("/data/app.so"), "new library");
    QProcess zip;
    zip.setWorkingDirectory(staging);
    zip.start(QStringLiteral("python3"),
              {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-c"),
               QStringLiteral("../patch.zip"), QStringLiteral("orvane_pos"),
               QStringLiteral("data")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    serveSigned("/files/Lumo_Patch.ZIP", readFile(dir_.filePath(QStringLiteral("patch.zip"))));
    serveManifest(manifest("\"version\":\"1.0.41\",\"patch_url\":\"" +
                           url("/files/Lumo_Patch.ZIP").toUtf8() + "\""));
  }
  QString program() const { return programFolder_ + QStringLiteral("/orvane_pos"); }
  QString log() const { return QDir(updatesFolder()).filePath(QStringLiteral("apply_orvane_patch.log")); }
  QStringList backups() const {
    return QDir(programFolder_).entryList({QStringLiteral("backup_before_patch_*")}, QDir::Dirs);
  }

  QString programFolder_;
};

TEST_F(PatchInstallTest, ArchiveIsUnpackedAfterTheProgramEndsThenTheProgramRestarts) {
  QProcess ended;  // a program instance that has already ended
  ended.start(QStringLiteral("true"));
  ASSERT_TRUE(ended.waitForStarted());
  const qint64 endedPid = ended.processId();
  ASSERT_TRUE(ended.waitForFinished());

  UpdateService::Options o = options();
  o.programPath = program();
  o.processId = endedPid;
  o.patchDelaySeconds = 0;
  o.patchWaitSeconds = 5;
  UpdateService service(o);
  const UpdateCheckResult r = service.checkAndDownload();
  ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
  service.installDownloadedUpdate(*r.downloadedFile);
  EXPECT_TRUE(ended_);

  const QString ran = programFolder_ + QStringLiteral("/ran.txt");
  ASSERT_TRUE(waitFor([&] { return readFile(ran) == "new\n"; }, 20000))
      << readFile(log()).toStdString();
  EXPECT_EQ(readFile(programFolder_ + QStringLiteral("/data/app.so")), "new library");
  ASSERT_EQ(backups().size(), 1);
  const QString backup = programFolder_ + QLatin1Char('/') + backups().first();
  EXPECT_EQ(readFile(backup + QStringLiteral("/data/app.so")), "old library");
  EXPECT_TRUE(readFile(backup + QStringLiteral("/orvane_pos")).contains("echo old"));
}

TEST_F(PatchInstallTest, ScriptLeavesTheInstallationAloneWhileTheProgramStillRuns) {
  QProcess running;
  running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(running.waitForStarted());

  UpdateService::Options o = options();
  o.programPath = program();
  o.processId = running.processId();
  o.patchDelaySeconds = 0;
  o.patchWaitSeconds = 1;
  UpdateService service(o);
  const UpdateCheckResult r = service.checkAndDownload();
  ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
  service.installDownloadedUpdate(*r.downloadedFile);

  const bool gaveUp = waitFor([&] { return readFile(log()).contains("not applied"); }, 20000);
  running.kill();
  running.waitForFinished();
  ASSERT_TRUE(gaveUp) << readFile(log()).toStdString();
  EXPECT_EQ(readFile(programFolder_ + QStringLiteral("/data/app.so")), "old library");
  EXPECT_TRUE(backups().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(programFolder_ + QStringLiteral("/ran.txt")));
}

}  // namespace
