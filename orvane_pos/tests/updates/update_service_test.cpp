/*
 * Exercises the update service end to end against the local HTTPS server: a check fetches a signed
 * manifest, decides by version whether anything newer is offered, and downloads the named patch or
 * installer with its signature into the updates folder; install then either starts an installer or
 * stages a patch that a script applies after the program ends. The fixture pins the platform
 * clock, makes a signing key per test and serves manifests and files with that key's signatures.
 * Memory keeps in a hash what an installation remembers between runs, so services can share it and
 * tests can inspect it. PatchInstallTest adds a program folder and waits on the script's log for
 * its outcome.
 */
#include "services/update_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCryptographicHash>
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

#include <zip.h>

#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

#include "https_test_server.h"
#include "full_disk.h"
#include "platform/clock.h"
#include "platform/patch_script.h"
#include "qt_gtest_printers.h"
#include "signing_key.h"
#include "test_zip.h"
#include "update_test_support.h"

namespace {

// The exact message texts the service returns; results are compared to them character for
// character, so any change of wording shows up here.
const QString kNoConnection = QString::fromUtf8("لا يوجد اتصال بالإنترنت أو تعذر الوصول لخادم التحديثات.");
const QString kCheckFailed = QString::fromUtf8("تعذر فحص التحديثات حاليًا");
const QString kNoEndpoint = QString::fromUtf8("عنوان خادم التحديثات غير محدد في ملف orvane_pos.ini.");
const QString kBadManifest = QString::fromUtf8("ملف التحديث غير صالح");
const QString kUpToDate = QString::fromUtf8("البرنامج محدث. لا يوجد إصدار جديد.");
const QString kNoDownloadAddress = QString::fromUtf8("يوجد تحديث جديد لكن رابط التحميل غير متاح.");
// Only the leading words of the two download messages; tests append the version, ": " and the
// path, e.g. kDownloadedPatch + "1.0.41: " + file.
const QString kDownloadedPatch = QString::fromUtf8("تم تنزيل تحديث جزئي ");
const QString kDownloadedInstaller = QString::fromUtf8("تم تنزيل تحديث ");
const QString kFileMissing = QString::fromUtf8("ملف التحديث غير موجود");
const QString kCannotSave = QString::fromUtf8(
    "تعذر حفظ ملف التحديث على هذا الجهاز. تأكد من وجود مساحة كافية على القرص ثم أعد المحاولة.");
const QString kManifestAhead = QString::fromUtf8(
    "ملف التحديث غير صالح: تاريخ نشره بعد تاريخ هذا الجهاز بأكثر من يوم. تأكد من تاريخ الجهاز وساعته.");
// The start of a refusal message; the offered version follows it.
const QString kRefusedPrefix = QString::fromUtf8("رُفض ملف التحديث ");

// A missing or unreadable file reads as an empty array, which the tests also treat as "no file".
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are made first. The ASSERT returns only from this void helper, so a failed open
// ends this call while the calling test goes on, marked failed.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

// Every file below folder, as paths relative to it.
QStringList filesBelow(const QString& folder) {
  QStringList out;
  // Hidden files are listed too, so a leftover dot-file still fails an empty-folder check; sorting
  // makes lists comparable whatever order the folder yields.
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// The same, without the update log and a full disk's filler.
QStringList downloadsBelow(const QString& folder) {
  QStringList out = filesBelow(folder);
  // The log lives beside the downloads and the filler comes from FullDisk, so neither counts as a
  // kept download.
  out.removeAll(QStringLiteral("apply_orvane_patch.log"));
  out.removeAll(QStringLiteral(".filler"));
  return out;
}

// Waits, with the event loop running, until done() holds or the time is up.
template <typename F>
bool waitFor(F done, int ms) {
  QDeadlineTimer deadline(ms);
  // done() is tested before the deadline on each pass, so a condition met during the last sleep
  // still counts as success.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Events run for at most 50 ms and then the thread sleeps 20 ms, so done() is polled roughly
    // every 70 ms or less.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  return true;
}

// The manifests' usual publication time; the fixture's clock stands after it, so a manifest with
// this time is neither ahead of the clock nor, with an empty Memory, older than one believed
// before.
const QByteArray kPublished = "2026-12-01T10:00:00Z";

// The manifest's "lumo" object with its publication time first.
QByteArray manifest(const QByteArray& lumoMembers, const QByteArray& published = kPublished) {
  // The comma goes in only when there are other members, so manifest("") gives an object holding
  // just the publication time.
  const QByteArray time = "\"published_at\":\"" + published + "\"";
  return "{\"lumo\":{" + time + (lumoMembers.isEmpty() ? "" : ",") + lumoMembers + "}}";
}

// This computer's clock (the test's) in UTC, moved on by seconds, as a manifest writes it.
QByteArray clockUtc(qint64 seconds) {
  // Reads the pinned platform clock, not the system one, so times built from it keep a fixed
  // distance from what the service sees: clockUtc(23 * 3600) is 23 hours ahead of it.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      platform::clock().now().time_since_epoch())
                      .count();
  // A UTC time in ISO form ends in "Z", a zone the manifest check accepts.
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).addSecs(seconds).toString(Qt::ISODate).toUtf8();
}

QByteArray sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Each test gets a fresh temporary folder, server and signing key; SetUp fails the test before any
// check when the folder or server cannot be made.
class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(server_.start());
    // Nine days after the manifests' usual time, whatever this machine's date.
    platform::setClock(
        std::make_shared<platform::FixedClock>(platform::localTime(2026, 12, 10, 12, 0, 0)));
  }
  // Gives the platform its own clock back so later tests do not inherit the fixed time.
  void TearDown() override { platform::setClock(nullptr); }

  UpdateService::Options options() {
    // serverOptions aims a service at this server, this key and the updates folder; endProgram
    // only raises a flag, so a test sees that install asked the program to end while the test
    // process keeps going.
    UpdateService::Options o = serverOptions(server_, key_, updatesFolder());
    o.endProgram = [this] { ended_ = true; };
    return o;
  }
  QString updatesFolder() const { return dir_.filePath(QStringLiteral("updates")); }
  // An absolute address on this server: url("/files/setup.exe") is the base URL followed by that
  // path.
  QString url(const QByteArray& path) const { return server_.baseUrl() + QString::fromUtf8(path); }

  // The manifest with the publisher's signature of its text.
  void serveManifest(const QByteArray& body, int status = 200) {
    // The signature is of exactly the body served, so any change to the body needs this call again
    // to be believed.
    server_.route("/latest.json", {status, body, "application/json", false});
    server_.route("/latest.json.sig", {200, key_.sign(body), "application/octet-stream", false});
  }
  // A download and its publisher signature.
  void serveSigned(const QByteArray& path, const QByteArray& bytes) {
    // The signature sits at the file's path plus ".sig", where the tests expect the service to ask
    // for it.
    server_.route(path, {200, bytes, "application/octet-stream", false});
    server_.route(path + ".sig", {200, key_.sign(bytes), "application/octet-stream", false});
  }
  // The manifest members naming a file: its address, size and SHA-256 ("patch_" for a patch).
  QByteArray fileMembers(const QByteArray& path, const QByteArray& bytes,
                         const QByteArray& prefix = "") const {
    // With prefix "patch_" this gives "patch_url":"…","patch_size":N,"patch_sha256":"hex", with no
    // comma at either end, so callers join members with ",".
    return "\"" + prefix + "url\":\"" + url(path).toUtf8() + "\",\"" + prefix +
           "size\":" + QByteArray::number(bytes.size()) + ",\"" + prefix + "sha256\":\"" +
           sha256Hex(bytes) + "\"";
  }

  // What an installation remembers between runs, kept where the test can look.
  struct Memory : UpdateMemory {
    // Absent keys read as an empty string, so an empty Memory behaves like an installation that
    // remembers nothing.
    QHash<QString, QString> values;
    QString value(const QString& key) override { return values.value(key); }
    void setValue(const QString& key, const QString& value) override { values[key] = value; }
  };

  QTemporaryDir dir_;
  HttpsTestServer server_;
  SigningKey key_;
  // Raised by the endProgram hook; it tells whether install went as far as ending the program.
  bool ended_ = false;
};

// The running version is 1.0.40. Only the first three numbers count, so a suffix such as +5 or
// -beta, or a fourth part, never makes a version newer; a leading v is skipped, an empty string is
// never newer, and a third part too long for qint64 still counts as newer.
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
  // A part stops at its first non-digit and missing parts are zero: "1.0.40-beta" gives {1, 0, 40}
  // and "3.x" gives {3, 0, 0}.
  EXPECT_EQ(UpdateService::_versionParts(QStringLiteral("1.0.40-beta")),
            (std::array<qint64, 3>{1, 0, 40}));
  EXPECT_EQ(UpdateService::_versionParts(QStringLiteral("3.x")), (std::array<qint64, 3>{3, 0, 0}));
}

// The last path segment is percent-decoded and kept; an empty segment, "." or "..", or one that
// decodes to a backslash, colon or line break falls back to defaultFileName.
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

// verifySignature reads the file itself, so a missing file fails like a bad signature. The
// signature may be the raw 64 bytes or Base64 text with a trailing newline, and the key may be raw
// or DER, both in Base64.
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
  // 63 bytes is one short of an Ed25519 signature.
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
  // The environment variable names the ini to read; it is cleared right after so later tests read
  // their own options.
  qputenv("ORVANE_INSTALL_INI", ini.toLocal8Bit());
  const UpdateService::Options o = UpdateService::installationOptions();
  qunsetenv("ORVANE_INSTALL_INI");
  EXPECT_EQ(o.endpoint, QStringLiteral("https://updates.test/lumo"));
  EXPECT_EQ(o.publicKey, key.publicKeyBase64());
}

// How a check fails decides the message: JSON without the expected object gives kBadManifest, a
// body that is not a JSON object gives kNoConnection, and a non-200 status gives kCheckFailed. A
// newer version with a blank or missing url is still a success with updateAvailable set, and
// latestVersion stays at 1.0.40 whenever nothing newer was accepted; " 1.0.41 " is trimmed and the
// number 2 is read as "2".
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
    // Routes are replaced for each case and each case gets a fresh service.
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
  // The first request recorded is the first case's manifest fetch, which must ask for JSON at
  // /latest.json.
  ASSERT_FALSE(server_.requests().isEmpty());
  EXPECT_EQ(server_.requests().first().headers.value("accept"), "application/json");
  EXPECT_EQ(server_.requests().first().path, "/latest.json");
}

// Every case serves a body naming 9.0.0, which would be offered if believed; none may be, so the
// download route sees no request and the updates folder stays empty.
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
      // A 404 is the case with no signature file at all, unlike the 200 with an empty body that
      // follows.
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
  // Signed with this key and naming 1.0.30, older than the running 1.0.40: a success with nothing
  // to offer.
  const UpdateCheckResult r = UpdateService(options()).checkAndDownload();
  EXPECT_TRUE(r.success);
  EXPECT_FALSE(r.updateAvailable);
  EXPECT_EQ(r.message, kUpToDate);
}

// An endpoint that cannot be reached means no connection; no endpoint at all says so instead.
TEST_F(UpdateServiceTest, UnreachableOrSilentEndpointMeansNoConnection) {
  // hang keeps the connection open without a reply, so in the first case only the manifest
  // time-out ends the check.
  server_.route("/latest.json", {200, {}, "application/json", true});
  struct Case {
    QString endpoint;
    QString message;
  } cases[] = {
      {server_.baseUrl(), kNoConnection},                      // answers nothing: the time-out ends it
      {QStringLiteral("https://127.0.0.1:1"), kNoConnection},  // refused
      {QStringLiteral("http://127.0.0.1:1"), kNoConnection},   // not https
      {QString(), kNoEndpoint},                                 // not configured
      {QStringLiteral(" / "), kNoEndpoint},                     // blank but for a slash
  };
  for (const auto& c : cases) {
    UpdateService::Options o = options();
    o.endpoint = c.endpoint;
    // The short time-out keeps the silent case quick; the 10-second bound below checks that no
    // case, refused or not https, waits long either.
    o.manifestTimeoutMs = 400;
    UpdateService service(o);
    QElapsedTimer timer;
    timer.start();
    const UpdateCheckResult r = service.checkAndDownload();
    EXPECT_FALSE(r.success) << c.endpoint.toStdString();
    EXPECT_EQ(r.message, c.message) << c.endpoint.toStdString();
    EXPECT_LT(timer.elapsed(), 10000);
  }
}

// The manifest offers both a patch and an installer; the service must take the patch, name the
// file after its address's last segment and never request the installer.
TEST_F(UpdateServiceTest, PatchIsPreferredAndStreamedToDiskWithProgress) {
  const QByteArray patch(300 * 1024, 'p');
  serveSigned("/files/lumo-1.0.41.zip", patch);
  serveSigned("/files/setup.exe", "installer");
  serveManifest(manifest("\"version\":\"1.0.41\"," +
                         fileMembers("/files/lumo-1.0.41.zip", patch, "patch_") + "," +
                         fileMembers("/files/setup.exe", "installer")));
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
  // The last progress report must equal the whole 307200 bytes.
  EXPECT_EQ(lastReceived, patch.size());
  EXPECT_EQ(server_.hits("/files/setup.exe"), 0);
  EXPECT_EQ(filesBelow(updatesFolder()),
            (QStringList{QStringLiteral("lumo-1.0.41.zip"), QStringLiteral("lumo-1.0.41.zip.sig")}));
  // The updates folder may give other accounts neither read nor write.
  EXPECT_EQ(QFileInfo(updatesFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions());
}

// The first check downloads; the second fetches the manifest again but, finding the complete file,
// requests neither it nor its signature again, so the file and .sig counts stay at one while the
// manifest count is two.
TEST_F(UpdateServiceTest, CompleteEarlierDownloadIsReusedWithoutARequest) {
  const QByteArray installer = "installer bytes";
  serveSigned("/files/setup.exe", installer);
  serveManifest(manifest("\"version\":\"1.1\"," + fileMembers("/files/setup.exe", installer)));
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

// In every case the manifest is believed and the download then fails: 1000 bytes stated for 65536
// served, 131072 stated for 65536, a file the server does not have, and a file with no signature;
// each reports kNoConnection and leaves the updates folder empty, partial file included.
TEST_F(UpdateServiceTest, FailedDownloadLeavesNoFileBehind) {
  const QByteArray installer(64 * 1024, 'i');
  serveSigned("/files/setup.exe", installer);
  server_.route("/files/unsigned.exe", {200, installer, "application/octet-stream", false});
  struct Case {
    const char* why;
    QByteArray members;
  } cases[] = {
      {"longer than stated", fileMembers("/files/setup.exe", installer.left(1000))},
      {"shorter than stated", fileMembers("/files/setup.exe", installer + installer)},
      {"not found", fileMembers("/files/missing.exe", installer)},
      {"no signature", fileMembers("/files/unsigned.exe", installer)},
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

// Three addresses that climb out of their folder or would decode to "..": whatever the server is
// asked for, the kept file must land directly in the updates folder.
TEST_F(UpdateServiceTest, ManifestAddressCannotWriteOutsideTheUpdatesFolder) {
  // Whatever path the client ends up asking for is answered.
  server_.fallback({200, "x", "application/octet-stream", false});
  for (const QByteArray& path : {QByteArray("/files/../x"), QByteArray("/files/..%2Fx"),
                                 QByteArray("/files/%2E%2E")}) {
    serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers(path, "x")));
    // The publisher's signature where the client asks for it: the download is kept.
    const QUrl asked = QUrl(url("/latest.json")).resolved(QUrl(url(path)));
    server_.route(asked.path(QUrl::FullyEncoded).toUtf8() + ".sig",
                  {200, key_.sign("x"), "application/octet-stream", false});
    UpdateService service(options());
    const UpdateCheckResult r = service.checkAndDownload();
    ASSERT_TRUE(r.success) << path.toStdString() << " " << r.message.toStdString();
    ASSERT_TRUE(r.downloadedFile.has_value()) << path.toStdString() << " " << r.message.toStdString();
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
  serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/setup.sh", installer)));

  {  // missing file
    UpdateService service(options());
    try {
      // A path that does not exist must throw FileMissing, with the message shown for a missing
      // file.
      service.installDownloadedUpdate(dir_.filePath(QStringLiteral("nothing.exe")));
      ADD_FAILURE() << "installed a missing file";
    } catch (const UpdateInstallError& e) {
      EXPECT_EQ(e.reason(), UpdateInstallError::Reason::FileMissing);
      EXPECT_EQ(QString::fromUtf8(e.what()), kFileMissing);
    }
  }
  {  // no publisher key configured: the manifest is not believed, nothing is installed
    UpdateService::Options o = options();
    // With an empty public key the manifest is not believed, so nothing is downloaded; a file
    // placed by hand is then refused for lack of a key and left where it is.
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
  // Each case downloads a genuine file and then spoils it or its signature, so install must check
  // the signature again on its own, delete the download and remember it as unverified.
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
      // The user sees the missing-file text even though the reason is Unverified.
      EXPECT_EQ(QString::fromUtf8(e.what()), kFileMissing) << c.why;
    }
    // downloadsBelow is used because the update log stays after a refusal.
    EXPECT_EQ(downloadsBelow(updatesFolder()), QStringList()) << c.why;
    // Refused, and remembered so: the same file is not fetched again.
    ASSERT_TRUE(service.lastAttempt().has_value()) << c.why;
    EXPECT_EQ(service.lastAttempt()->reason, QStringLiteral("unverified")) << c.why;
  }
  // No refused install may reach endProgram.
  EXPECT_FALSE(ended_);
}

TEST_F(UpdateServiceTest, InstallerStartsDetachedWithTheSilentSwitches) {
  // The script writes its arguments to args.part and then renames it, so args.txt appears only
  // when complete and the wait below never reads half a file.
  const QByteArray installer =
      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.part\"\n"
      "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n";
  serveSigned("/files/setup-1.0.41", installer);
  serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/setup-1.0.41", installer)));
  UpdateService service(options());
  const UpdateCheckResult r = service.checkAndDownload();
  ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
  service.installDownloadedUpdate(*r.downloadedFile);
  const QString args = QDir(updatesFolder()).filePath(QStringLiteral("args.txt"));
  // The installer is started detached, so the test polls for its output for up to 15 seconds.
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(args); }, 15000));
  EXPECT_EQ(readFile(args),
            "/SP-\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/CLOSEAPPLICATIONS\n/RESTARTAPPLICATIONS\n"
            "/NORESTART\n");
  // An installer start does not call endProgram.
  EXPECT_FALSE(ended_);
  EXPECT_TRUE(readFile(QDir(updatesFolder()).filePath(QStringLiteral("apply_orvane_patch.log")))
                  .contains("installer started: "));
}

// ---- What the manifest names: digest, size and publication time -------------------------

TEST_F(UpdateServiceTest, ManifestWithoutDigestSizeOrTimeIsNotBelieved) {
  const QByteArray installer = "installer of 1.0.41";
  serveSigned("/files/setup.exe", installer);
  // The pieces are joined so that each case below lacks or spoils exactly one required member:
  // digest, size or publication time.
  const QByteArray address = "\"url\":\"" + url("/files/setup.exe").toUtf8() + "\"";
  const QByteArray size = ",\"size\":" + QByteArray::number(installer.size());
  const QByteArray sha = ",\"sha256\":\"" + sha256Hex(installer) + "\"";
  struct Case {
    const char* why;
    QByteArray body;
  } cases[] = {
      {"no digest", manifest("\"version\":\"1.0.41\"," + address + size)},
      {"no size", manifest("\"version\":\"1.0.41\"," + address + sha)},
      {"digest too short", manifest("\"version\":\"1.0.41\"," + address + size +
                                    ",\"sha256\":\"abc\"")},
      {"no publication time", "{\"lumo\":{\"version\":\"1.0.41\"," + address + size + sha + "}}"},
      {"time without zone", manifest("\"version\":\"1.0.41\"," + address + size + sha,
                                     "2026-12-01T10:00:00")},
      {"time not a time", manifest("\"version\":\"1.0.41\"," + address + size + sha, "soon")},
  };
  for (const auto& c : cases) {
    serveManifest(c.body);
    const UpdateCheckResult r = UpdateService(options()).checkAndDownload();
    EXPECT_FALSE(r.success) << c.why;
    EXPECT_EQ(r.message, kBadManifest) << c.why;
  }
  // No case may reach the download.
  EXPECT_EQ(server_.hits("/files/setup.exe"), 0);
  EXPECT_EQ(filesBelow(updatesFolder()), QStringList());
}

// Versions first: a manifest that offers nothing newer says so whatever members it lacks; the
// digest, size and time are asked only of a version that would be installed.
TEST_F(UpdateServiceTest, AManifestOfferingNothingNewerIsUpToDateWhateverItLacks) {
  // One Memory across all bodies shows that these up-to-date answers store nothing: each lacks a
  // valid publication time, and the version is judged before any other member is asked for.
  UpdateService::Options o = options();
  auto memory = std::make_shared<Memory>();
  o.memory = memory;
  for (const QByteArray& body :
       {QByteArray("{\"lumo\":{\"version\":\"1.0.40\"}}"), QByteArray("{\"lumo\":{}}"),
        QByteArray("{\"lumo\":{\"version\":\"1.0.39\",\"url\":\"https://127.0.0.1:1/setup.exe\"}}"),
        QByteArray("{\"lumo\":{\"version\":\"1.0.40\",\"published_at\":\"soon\"}}")}) {
    serveManifest(body);
    const UpdateCheckResult r = UpdateService(o).checkAndDownload();
    EXPECT_TRUE(r.success) << body.toStdString();
    EXPECT_FALSE(r.updateAvailable) << body.toStdString();
    EXPECT_EQ(r.message, kUpToDate) << body.toStdString();
  }
  EXPECT_TRUE(memory->values.isEmpty());

  // With its time, a manifest that offers nothing newer is believed from then on.
  serveManifest(manifest("\"version\":\"1.0.40\""));
  EXPECT_EQ(UpdateService(o).checkAndDownload().message, kUpToDate);
  // The remembered time is rewritten in UTC with milliseconds: 10:00:00Z is kept as 10:00:00.000Z.
  EXPECT_EQ(memory->values.value(QStringLiteral("update_manifest_published_at")),
            QStringLiteral("2026-12-01T10:00:00.000Z"));
}

// A manifest dated more than a day after this computer's clock is refused, offering something
// or not, and leaves nothing remembered; a day ahead is still believed.
TEST_F(UpdateServiceTest, AManifestDatedMoreThanADayAheadIsRefused) {
  const QByteArray installer = "installer of 1.0.41";
  serveSigned("/files/setup.exe", installer);
  UpdateService::Options o = options();
  auto memory = std::make_shared<Memory>();
  o.memory = memory;
  for (const QByteArray& members :
       {QByteArray("\"version\":\"1.0.40\""),
        "\"version\":\"1.0.41\"," + fileMembers("/files/setup.exe", installer)}) {
    // Two times ahead of the pinned clock: one far in the future, and one 88200 seconds (24 hours
    // plus 30 minutes) ahead, just past the one-day allowance.
    for (const QByteArray& time : {QByteArray("2099-01-01T00:00:00Z"), clockUtc(24 * 3600 + 1800)}) {
      serveManifest(manifest(members, time));
      const UpdateCheckResult r = UpdateService(o).checkAndDownload();
      EXPECT_FALSE(r.success) << time.toStdString();
      EXPECT_EQ(r.message, kManifestAhead) << time.toStdString();
    }
  }
  // A refused time leaves no memory and no download.
  EXPECT_TRUE(memory->values.isEmpty());
  EXPECT_EQ(server_.hits("/files/setup.exe"), 0);
  EXPECT_EQ(downloadsBelow(updatesFolder()), QStringList());
  // The refusal is also written to the update log.
  EXPECT_TRUE(readFile(QDir(updatesFolder()).filePath(QStringLiteral("apply_orvane_patch.log")))
                  .contains("more than a day after this computer's clock"));

  // 23 hours ahead is within the day and is believed.
  serveManifest(manifest("\"version\":\"1.0.40\"", clockUtc(23 * 3600)));
  EXPECT_EQ(UpdateService(o).checkAndDownload().message, kUpToDate);
}

// On a full disk the download is not kept and the check says why; its line in the update log is
// written where there is room for it, and where there is none no empty log is left. Once there
// is space again it is downloaded whole, with its signature.
TEST_F(UpdateServiceTest, OnAFullDiskADownloadIsNotKeptAndTheCheckSaysWhy) {
  FullDisk disk(updatesFolder());
  // When FullDisk cannot be set up the test is skipped with its reason rather than failed.
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  const QByteArray installer(40 * 1024, 'i');
  serveSigned("/files/setup.exe", installer);
  serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/setup.exe", installer)));
  const QString log = QDir(updatesFolder()).filePath(QStringLiteral("apply_orvane_patch.log"));
  // Two states: no free byte, where no log file may be left, and 8 KiB free, too little for the 40
  // KiB download but room for the log line.
  for (const qint64 free : {qint64(0), qint64(8 * 1024)}) {
    ASSERT_TRUE(disk.fill(free));
    const UpdateCheckResult r = UpdateService(options()).checkAndDownload();
    EXPECT_FALSE(r.success) << free;
    EXPECT_EQ(r.message, kCannotSave) << free;
    EXPECT_FALSE(r.downloadedFile.has_value()) << free;
    EXPECT_EQ(downloadsBelow(updatesFolder()), QStringList()) << free;
    if (free == 0) {
      EXPECT_FALSE(QFileInfo::exists(log));
    } else {
      EXPECT_TRUE(readFile(log).contains("download not kept: ")) << readFile(log).toStdString();
    }
    // Freed before the next case and before the last check, which must then download the file
    // whole.
    disk.free();
  }
  const UpdateCheckResult r = UpdateService(options()).checkAndDownload();
  ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
  EXPECT_EQ(readFile(*r.downloadedFile), installer);
  // The signature is kept beside the download, byte for byte as served.
  EXPECT_EQ(readFile(*r.downloadedFile + QStringLiteral(".sig")), key_.sign(installer));
}

// A published name of 252 to 255 bytes fits the file system but leaves no room for its ".sig"
// beside it (and one of 256 does not fit at all): refused as unusable before a byte is fetched,
// with its own reason, never kept unsigned nor reported as a full disk. 251 bytes still fit.
TEST_F(UpdateServiceTest, ANameThatLeavesNoRoomForItsSignatureIsRefused) {
  // One Memory serves every length so each refusal's record, and its clearing at the end, can be
  // seen.
  const auto memory = std::make_shared<Memory>();
  for (const int length : {251, 252, 253, 255, 256}) {
    SCOPED_TRACE(length);
    // The length counts ".exe": 251 is 247 a's plus 4 bytes, and adding ".sig" makes 255, which
    // still fits; from 252 the signature's name no longer does.
    const QByteArray name = QByteArray(length - 4, 'a') + ".exe";
    const QByteArray path = "/files/" + name;
    const QByteArray installer = "installer named with " + QByteArray::number(length) + " bytes";
    serveSigned(path, installer);
    serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers(path, installer)));
    UpdateService::Options o = options();
    o.memory = memory;
    UpdateService service(o);
    const UpdateCheckResult r = service.checkAndDownload();
    // The fitting name is downloaded, then both files are removed so the updates folder is empty
    // for the longer lengths.
    if (length == 251) {
      ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
      EXPECT_EQ(readFile(*r.downloadedFile + QStringLiteral(".sig")), key_.sign(installer));
      QFile::remove(*r.downloadedFile);
      QFile::remove(*r.downloadedFile + QStringLiteral(".sig"));
      continue;
    }
    // The check itself worked, so success and updateAvailable stay true; the message, starting
    // with kRefusedPrefix and the version, says why nothing was kept.
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.updateAvailable);
    EXPECT_TRUE(r.message.startsWith(kRefusedPrefix + QStringLiteral("1.0.41"))) << r.message;
    EXPECT_NE(r.message, kCannotSave);
    EXPECT_FALSE(r.downloadedFile.has_value());
    EXPECT_EQ(server_.hits(path), 0);
    EXPECT_EQ(downloadsBelow(updatesFolder()), QStringList());
    const auto attempt = service.lastAttempt();
    ASSERT_TRUE(attempt.has_value());
    EXPECT_EQ(attempt->state, UpdateAttempt::State::NotApplied);
    EXPECT_EQ(attempt->reason, QStringLiteral("name-too-long"));
    // The digest comes from the manifest, since no byte was fetched.
    EXPECT_EQ(attempt->sha256, QString::fromLatin1(sha256Hex(installer)));
    // The next check says the same without asking the endpoint again for the file.
    EXPECT_EQ(UpdateService(o).checkAndDownload().message, r.message);
    EXPECT_EQ(server_.hits(path), 0);
  }
  // The name alone was refused: the same file published under a name that fits is fetched at
  // the next check, without a retry, and its refusal is over.
  {
    // The same bytes as the 256-byte case, so the same digest, now under a short name: fetched at
    // once, and update_refused_sha256 is cleared.
    const QByteArray installer = "installer named with 256 bytes";
    serveSigned("/files/setup.exe", installer);
    serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/setup.exe", installer)));
    UpdateService::Options o = options();
    o.memory = memory;
    const UpdateCheckResult r = UpdateService(o).checkAndDownload();
    ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
    EXPECT_EQ(readFile(*r.downloadedFile), installer);
    EXPECT_EQ(memory->values.value(QStringLiteral("update_refused_sha256")), QString());
    QFile::remove(*r.downloadedFile);
    QFile::remove(*r.downloadedFile + QStringLiteral(".sig"));
  }
  // A file of such a name that an older release kept unsigned is refused and deleted too.
  const QByteArray name = QByteArray(250, 'k') + ".exe";
  const QByteArray installer = "kept by an older release";
  // Planted under a 254-byte name (250 k's plus ".exe") with no signature beside it; the check
  // must refuse the name and delete the file as well.
  writeFile(QDir(updatesFolder()).filePath(QString::fromLatin1(name)), installer);
  serveSigned("/files/" + name, installer);
  serveManifest(manifest("\"version\":\"1.0.42\"," + fileMembers("/files/" + name, installer)));
  UpdateService service(options());
  const UpdateCheckResult r = service.checkAndDownload();
  EXPECT_TRUE(r.message.startsWith(kRefusedPrefix)) << r.message;
  EXPECT_EQ(downloadsBelow(updatesFolder()), QStringList());
  ASSERT_TRUE(service.lastAttempt().has_value());
  EXPECT_EQ(service.lastAttempt()->reason, QStringLiteral("name-too-long"));
}

// The genuine older installer with its genuine signature, served where the manifest of 1.0.41
// points, and other files than the manifest names: refused before their signature is asked for.
TEST_F(UpdateServiceTest, ADownloadOtherThanTheManifestNamesIsRefused) {
  // Every served file is genuinely signed, so only the manifest's size and digest can refuse it,
  // and that must happen before the .sig is requested.
  const QByteArray newer(4096, 'n');
  const QByteArray older = "installer of 1.0.30, genuinely signed";
  QByteArray sameSize = newer;
  // Same 4096 bytes but one changed at index 100: the size matches and only the digest differs.
  sameSize[100] = 'x';
  struct Case {
    const char* why;
    QByteArray served;
  } cases[] = {
      {"substituted older installer", older},
      {"digest differs at the same size", sameSize},
      {"longer than the manifest says", newer + QByteArray(8 * 1024 * 1024, 'z')},
  };
  for (const auto& c : cases) {
    serveSigned("/files/setup.exe", c.served);
    serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/setup.exe", newer)));
    const int signaturesBefore = server_.hits("/files/setup.exe.sig");
    UpdateService service(options());
    const UpdateCheckResult r = service.checkAndDownload();
    EXPECT_FALSE(r.success) << c.why;
    EXPECT_FALSE(r.downloadedFile.has_value()) << c.why;
    EXPECT_EQ(server_.hits("/files/setup.exe.sig"), signaturesBefore) << c.why;
    EXPECT_EQ(filesBelow(updatesFolder()), QStringList()) << c.why;
    // A mismatch with the manifest records no attempt, unlike refusals by name or signature.
    EXPECT_FALSE(service.lastAttempt().has_value()) << c.why;
  }
  EXPECT_FALSE(ended_);
}

// A planted file with the right name and size and a valid signature of its own bytes must still be
// fetched again, since its digest differs from the manifest's.
TEST_F(UpdateServiceTest, ACachedFileIsReusedOnlyWhenItsDigestMatches) {
  const QByteArray installer(2048, 'i');
  serveSigned("/files/setup.exe", installer);
  serveManifest(manifest("\"version\":\"1.1\"," + fileMembers("/files/setup.exe", installer)));
  // Left behind by someone: the right name and size, other bytes.
  QByteArray planted = installer;
  planted[0] = 'X';
  writeFile(QDir(updatesFolder()).filePath(QStringLiteral("setup.exe")), planted);
  writeFile(QDir(updatesFolder()).filePath(QStringLiteral("setup.exe.sig")), key_.sign(planted));

  const UpdateCheckResult r = UpdateService(options()).checkAndDownload();
  ASSERT_TRUE(r.success) << r.message.toStdString();
  EXPECT_EQ(server_.hits("/files/setup.exe"), 1);
  EXPECT_EQ(readFile(*r.downloadedFile), installer);
  // The result carries the digest of the bytes fetched, the manifest's.
  EXPECT_EQ(r.sha256, QString::fromLatin1(sha256Hex(installer)));
}

TEST_F(UpdateServiceTest, AnOlderManifestThanOneBelievedBeforeIsRefused) {
  const QByteArray installer = "installer of 1.0.41";
  serveSigned("/files/setup.exe", installer);
  UpdateService::Options o = options();
  auto memory = std::make_shared<Memory>();
  o.memory = memory;

  // Believed: the shop is current as of 1 December, 12:00 in Baghdad.
  serveManifest(manifest("\"version\":\"1.0.40\"", "2026-12-01T12:00:00+03:00"));
  EXPECT_TRUE(UpdateService(o).checkAndDownload().success);
  EXPECT_FALSE(memory->values.value(QStringLiteral("update_manifest_published_at")).isEmpty());

  // Replayed: an older genuine manifest offering a download.
  serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/setup.exe", installer),
                         "2026-12-01T08:59:59Z"));
  const UpdateCheckResult replayed = UpdateService(o).checkAndDownload();
  EXPECT_FALSE(replayed.success);
  EXPECT_EQ(replayed.message, kBadManifest);
  EXPECT_FALSE(replayed.updateAvailable);
  EXPECT_EQ(server_.hits("/files/setup.exe"), 0);
  EXPECT_EQ(filesBelow(updatesFolder()), QStringList());

  // The same time as the newest believed is the same manifest fetched again: it passes.
  serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/setup.exe", installer),
                         "2026-12-01T09:00:00Z"));
  // Exactly the remembered time counts as equal, not older, and the download goes ahead.
  const UpdateCheckResult same = UpdateService(o).checkAndDownload();
  EXPECT_TRUE(same.success) << same.message.toStdString();
  EXPECT_TRUE(same.downloadedFile.has_value());
}

// ---- Applying a patch ------------------------------------------------------------------

const QByteArray kOldProgram = "#!/bin/sh\necho old > \"$(dirname \"$0\")/ran.txt\"\n";
// The two programs differ only in the word they write to ran.txt beside themselves, so ran() tells
// which one was started last.
const QByteArray kNewProgram = "#!/bin/sh\necho new > \"$(dirname \"$0\")/ran.txt\"\n";

// A program folder whose program leaves a mark when it runs, and patches for it, applied by the
// real script.
class PatchInstallTest : public UpdateServiceTest {
 protected:
  void SetUp() override {
    UpdateServiceTest::SetUp();
    // The folder name holds a space, quotes, an apostrophe and $(x), so a script that splits or
    // expands the path fails these tests.
    programFolder_ = dir_.filePath(QStringLiteral("My Shop's \"program\" $(x)"));
    writeFile(program(), kOldProgram);
    // The old program must be runnable, since a failed patch restarts it.
    QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
    writeFile(programFolder_ + QStringLiteral("/data/app.so"), "old library");
    writeFile(programFolder_ + QStringLiteral("/plugins/scale.so"), "old plugin");
  }
  QString program() const { return programFolder_ + QStringLiteral("/orvane_pos"); }
  QString log() const { return QDir(updatesFolder()).filePath(QStringLiteral("apply_orvane_patch.log")); }
  QString ran() const { return programFolder_ + QStringLiteral("/ran.txt"); }
  QStringList backups() const {
    return QDir(programFolder_).entryList({QStringLiteral("backup_before_patch_*")}, QDir::Dirs);
  }
  // Every file and folder of the program folder with its bytes and mode, but the program's
  // mark and the backups.
  QMap<QString, QString> snapshot() const {
    // Each entry maps a relative path to its permission bits in hex, then " link " and the target,
    // " folder", or the file's bytes in hex, so equal snapshots mean the same tree, modes and
    // contents.
    QMap<QString, QString> out;
    QDirIterator it(programFolder_, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString rel = QDir(programFolder_).relativeFilePath(path);
      if (rel == QLatin1String("ran.txt") || rel.startsWith(QLatin1String("backup_before_patch_"))) {
        continue;
      }
      const QFileInfo info(path);
      out[rel] = QString::number(info.permissions().toInt(), 16) +
                 (info.isSymLink() ? QStringLiteral(" link ") + info.symLinkTarget()
                  : info.isDir()   ? QStringLiteral(" folder")
                                   : QStringLiteral(" ") + QString::fromLatin1(readFile(path).toHex()));
    }
    return out;
  }
  // The archive in the updates folder with the publisher's signature, as a check leaves it.
  QString placeSigned(const QByteArray& archive, const QString& name = QStringLiteral("Lumo_Patch.ZIP")) {
    // Writes the archive and its signature as a check would leave them, so install can be tested
    // without the server.
    const QString file = QDir(updatesFolder()).filePath(name);
    QDir().mkpath(updatesFolder());
    writeFile(file, archive);
    writeFile(file + QStringLiteral(".sig"), key_.sign(archive));
    return file;
  }
  UpdateService::Options patchOptions(qint64 pid = endedProcess(), int wait = 5) {
    // A test passes a live process id to make the script wait for it; delay 0 and a wait of a few
    // seconds keep runs short, and memory_ is shared so a later service sees an earlier one's
    // attempt.
    UpdateService::Options o = options();
    o.programPath = program();
    o.processId = pid;
    o.patchDelaySeconds = 0;
    o.patchWaitSeconds = wait;
    o.memory = memory_;
    return o;
  }
  bool waitForLog(const char* text, int ms = 20000) {
    return waitFor([&] { return readFile(log()).contains(text); }, ms);
  }
  // Waits until the script has restarted a program or said it did not.
  bool waitForEnd() {
    // Either phrase appears only at the script's end, restarted or not; 30 seconds covers both the
    // applied and the given-up path.
    return waitFor([&] {
      const QByteArray l = readFile(log());
      return l.contains(" restarted: ") || l.contains("not restarted");
    }, 30000);
  }

  std::shared_ptr<Memory> memory_ = std::make_shared<Memory>();
  QString programFolder_;
};

TEST_F(PatchInstallTest, ArchiveIsCheckedStagedThenAppliedAfterTheProgramEndsAndRestarts) {
  // The program with its run bit, a folder entry, one file that replaces another and one that is
  // new in a new folder.
  const QByteArray patch = makeZip({{"orvane_pos", kNewProgram, 0100755},
                                    {"data/", {}, 040755},
                                    {"data/app.so", "new library"},
                                    {"data/lang/ar.qm", "new translation"}});
  const QString file = placeSigned(patch);
  UpdateService service(patchOptions());
  service.installDownloadedUpdate(file, QStringLiteral("1.0.41"));
  // Install ends the program once the patch is staged; the script does the rest after that.
  EXPECT_TRUE(ended_);
  // Staged beside the program before it ends.
  EXPECT_TRUE(QFileInfo::exists(programFolder_ + QStringLiteral("/patch_staging/files.list")) ||
              readFile(log()).contains("applied"));

  // ran.txt reading "new" means the script replaced the program and started it.
  ASSERT_TRUE(waitFor([&] { return readFile(ran()) == "new\n"; }, 30000))
      << readFile(log()).toStdString();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(readFile(programFolder_ + QStringLiteral("/data/app.so")), "new library");
  EXPECT_EQ(readFile(programFolder_ + QStringLiteral("/data/lang/ar.qm")), "new translation");
  // A file the archive does not name stays as it was.
  EXPECT_EQ(readFile(programFolder_ + QStringLiteral("/plugins/scale.so")), "old plugin");
  EXPECT_FALSE(QFileInfo::exists(programFolder_ + QStringLiteral("/patch_staging")));

  // The backup holds every file replaced, and its manifest says what was replaced or added.
  ASSERT_EQ(backups().size(), 1);
  const QString backup = programFolder_ + QLatin1Char('/') + backups().first();
  EXPECT_EQ(readFile(backup + QStringLiteral("/data/app.so")), "old library");
  EXPECT_EQ(readFile(backup + QStringLiteral("/orvane_pos")), kOldProgram);
  const QByteArray manifestText = readFile(backup + QStringLiteral("/backup_manifest.txt"));
  // Backup manifest lines are the kind, a tab and the relative path, one per line: replaced, added
  // or made-folder.
  EXPECT_TRUE(manifestText.contains("replaced\torvane_pos\n")) << manifestText.toStdString();
  EXPECT_TRUE(manifestText.contains("replaced\tdata/app.so\n"));
  EXPECT_TRUE(manifestText.contains("added\tdata/lang/ar.qm\n"));
  EXPECT_TRUE(manifestText.contains("made-folder\tdata/lang\n"));

  // Every line of the log carries its time; the log names the archive, the backup and the end.
  const QByteArray text = readFile(log());
  for (const QByteArray& line : text.trimmed().split('\n')) {
    // Each log line must start with a date and time and a space.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "))
                    .match(QString::fromUtf8(line))
                    .hasMatch())
        << line.toStdString();
  }
  EXPECT_TRUE(text.contains("archive: " + QFile::encodeName(file))) << text.toStdString();
  EXPECT_TRUE(text.contains("backup folder: " + QFile::encodeName(backup)));
  // A digit before "applied: " tells it apart from "not applied: ".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\\d applied: ")).match(QString::fromUtf8(text)).hasMatch());
  EXPECT_TRUE(text.contains(" restarted: "));

  // The script's report is taken in: applied, and not tried again.
  const auto attempt = service.lastAttempt();
  ASSERT_TRUE(attempt.has_value());
  // The service reads the script's report back into lastAttempt, with the version passed to
  // install and the archive's digest.
  EXPECT_EQ(attempt->state, UpdateAttempt::State::Applied);
  EXPECT_EQ(attempt->version, QStringLiteral("1.0.41"));
  EXPECT_EQ(attempt->sha256, QString::fromLatin1(sha256Hex(patch)));
}

// The patch of a build that keeps the version: once applied, the next start's check finds the
// same archive and leaves it alone, and nothing piles up.
TEST_F(PatchInstallTest, APatchThatKeepsTheVersionIsAppliedOnceNotAgain) {
  const QByteArray patch = makeZip({{"data/app.so", "new library"}});
  serveSigned("/files/lumo.zip", patch);
  serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers("/files/lumo.zip", patch, "patch_")));
  {
    UpdateService service(patchOptions());
    const UpdateCheckResult r = service.checkAndDownload();
    ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
    // Not tried before install; after install it is, before the script has run.
    EXPECT_FALSE(service.alreadyTried(r));
    service.installDownloadedUpdate(*r.downloadedFile, r.latestVersion);
    // Remembered before the program ends: a start right now would not apply it again either.
    EXPECT_TRUE(service.alreadyTried(r));
  }
  ASSERT_TRUE(waitForEnd()) << readFile(log()).toStdString();

  // The next start: the same manifest, the same archive.
  UpdateService next(patchOptions());
  const UpdateCheckResult again = next.checkAndDownload();
  ASSERT_TRUE(again.downloadedFile.has_value());
  EXPECT_TRUE(next.alreadyTried(again));
  EXPECT_EQ(next.lastAttempt()->state, UpdateAttempt::State::Applied);
  // Still one backup: the archive was not applied a second time.
  EXPECT_EQ(backups().size(), 1);
}

// A server that replays the manifest of an applied patch that keeps the version, between
// offers whose download is refused (the same archive under a name too long to keep beside its
// signature, another archive whose signature fails): the refusals are shown, and the applied
// patch is still known as tried at every later offer, so it is not applied again.
TEST_F(PatchInstallTest, APatchAppliedOnceIsNotAppliedAgainWhateverIsRefusedBetweenItsOffers) {
  const QByteArray patch = makeZip({{"data/app.so", "new library"}});
  const QByteArray shortPath = "/files/lumo.zip";
  // 248 p's plus ".zip" is a 252-byte name, one byte past what leaves room for ".sig".
  const QByteArray longPath = "/files/" + QByteArray(248, 'p') + ".zip";
  serveSigned(shortPath, patch);
  serveSigned(longPath, patch);
  const QByteArray other = makeZip({{"data/app.so", "another library"}});
  server_.route("/files/other.zip", {200, other, "application/octet-stream", false});
  // Signed by another key, so the check must refuse it as unverified.
  server_.route("/files/other.zip.sig",
                {200, SigningKey().sign(other), "application/octet-stream", false});
  const auto offer = [&](const QByteArray& path, const QByteArray& bytes) {
    serveManifest(manifest("\"version\":\"1.0.41\"," + fileMembers(path, bytes, "patch_")));
  };
  {
    UpdateService service(patchOptions());
    offer(shortPath, patch);
    const UpdateCheckResult r = service.checkAndDownload();
    ASSERT_TRUE(r.downloadedFile.has_value()) << r.message.toStdString();
    service.installDownloadedUpdate(*r.downloadedFile, r.latestVersion);
  }
  ASSERT_TRUE(waitForEnd()) << readFile(log()).toStdString();
  ASSERT_EQ(UpdateService(patchOptions()).lastAttempt()->state, UpdateAttempt::State::Applied);

  const struct {
    const char* between;
    QByteArray path;
    QByteArray bytes;
    const char* reason;
  } refusals[] = {
      {"the same patch under a name too long", longPath, patch, "name-too-long"},
      {"another patch whose signature fails", "/files/other.zip", other, "unverified"},
  };
  // After each refusal lastAttempt shows that refusal, yet the original patch offered again is
  // still known as tried, so the applied patch's record outlives the refusals in between.
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.between);
    offer(c.path, c.bytes);
    const UpdateCheckResult refused = UpdateService(patchOptions()).checkAndDownload();
    EXPECT_FALSE(refused.downloadedFile.has_value()) << refused.message.toStdString();
    const auto shown = UpdateService(patchOptions()).lastAttempt();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->reason, QString::fromLatin1(c.reason));
    EXPECT_EQ(shown->sha256, QString::fromLatin1(sha256Hex(c.bytes)));

    UpdateService next(patchOptions());
    offer(shortPath, patch);
    const UpdateCheckResult again = next.checkAndDownload();
    ASSERT_TRUE(again.downloadedFile.has_value()) << again.message.toStdString();
    EXPECT_TRUE(next.alreadyTried(again));
  }
}

TEST_F(PatchInstallTest, UnsafeOrDamagedArchivesAreRefusedBeforeTheProgramEnds) {
  QByteArray damaged = makeZip({{"orvane_pos", kNewProgram, 0100755, true},
                                {"data/app.so", "new library, stored as it is", 0100644, true}});
  damaged.replace("stored as it is", "stored as it Is");
  const QByteArray whole = makeZip({{"orvane_pos", kNewProgram, 0100755},
                                    {"data/app.so", QByteArray(20000, 'l')}});
  struct Case {
    const char* why;
    QByteArray archive;
  } cases[] = {
      {"truncated archive", whole.left(whole.size() / 2)},
      {"damaged member", damaged},
      {"symlink member", makeZip({{"orvane_pos", kNewProgram, 0100755},
                                  {"plugins", "/elsewhere", 0120777}})},
      {"../ member", makeZip({{"orvane_pos", kNewProgram, 0100755}, {"../evil.sh", "x"}})},
      {"nested ../ member", makeZip({{"data/../../evil.sh", "x"}})},
      {"absolute member", makeZip({{"/tmp/evil.sh", "x"}})},
      {"device member", makeZip({{"dev", {}, 0020644}})},
      {"backslash member", makeZip({{"..\\evil.sh", "x"}})},
      {"member in the staging folder", makeZip({{"patch_staging/files.list", "x"}})},
      {"not a zip", "just bytes"},
  };
  // The program folder before any case; every refusal must leave it exactly so.
  const QMap<QString, QString> before = snapshot();
  for (const auto& c : cases) {
    ASSERT_FALSE(c.archive.isEmpty()) << c.why;
    const QString file = placeSigned(c.archive);
    UpdateService service(patchOptions());
    try {
      service.installDownloadedUpdate(file, QStringLiteral("1.0.41"));
      ADD_FAILURE() << "applied a " << c.why;
    } catch (const UpdateInstallError& e) {
      // Each case must be refused inside install, before endProgram, with the archive and its
      // signature deleted and the folder unchanged.
      EXPECT_EQ(e.reason(), UpdateInstallError::Reason::ArchiveRefused) << c.why << ": " << e.what();
    }
    EXPECT_FALSE(ended_) << c.why;
    EXPECT_FALSE(QFileInfo::exists(file)) << c.why;
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".sig"))) << c.why;
    EXPECT_EQ(snapshot(), before) << c.why;
    const auto attempt = service.lastAttempt();
    ASSERT_TRUE(attempt.has_value()) << c.why;
    EXPECT_EQ(attempt->state, UpdateAttempt::State::NotApplied) << c.why;
    EXPECT_EQ(attempt->reason, QStringLiteral("archive-refused")) << c.why;
  }
  // Nothing escaped into the folder above the program.
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("evil.sh"))));
  // Each refusal is logged with its reason; no script ran.
  const QByteArray text = readFile(log());
  // One " refused: " line per case and no backup folder in the log, so no script ran.
  EXPECT_EQ(text.count(" refused: "), qsizetype(std::size(cases))) << text.toStdString();
  EXPECT_FALSE(text.contains("backup folder"));
}

// An archive made on Windows gives its members no Unix mode: the program still gets its run
// bit, and no unpacking tool is needed on the computer (PATH below holds none).
TEST_F(PatchInstallTest, AProgramWithoutModeBitsStillRunsAndNoUnpackToolIsNeeded) {
  // A private bin holding links to only the tools listed; with PATH set to it there is no unzip,
  // so the service must unpack without one.
  const QString bin = dir_.filePath(QStringLiteral("bin"));
  QDir().mkpath(bin);
  for (const char* tool : {"date", "mv", "cp", "rm", "mkdir", "dirname", "sed", "chmod", "sleep", "cat"}) {
    const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    ASSERT_FALSE(real.isEmpty()) << tool;
    ASSERT_TRUE(QFile::link(real, bin + QLatin1Char('/') + QString::fromLatin1(tool)));
  }
  const UpdateService::Options o = patchOptions();
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin));
  ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty());

  // Mode 0 leaves both members without a Unix mode, as an archive made on Windows does.
  const QByteArray patch = makeZip({{"orvane_pos", kNewProgram, 0}, {"data/app.so", "new library", 0}});
  UpdateService service(o);
  service.installDownloadedUpdate(placeSigned(patch), QStringLiteral("1.0.41"));
  const bool restarted = waitFor([&] { return readFile(ran()) == "new\n"; }, 30000);
  waitForEnd();
  // PATH is restored before the asserts, since a failed ASSERT returns at once and would leave it
  // cut down for the tests after.
  qputenv("PATH", path);
  ASSERT_TRUE(restarted) << readFile(log()).toStdString();
  EXPECT_TRUE(QFileInfo(program()).permissions() & QFileDevice::ExeOwner);
  EXPECT_EQ(readFile(programFolder_ + QStringLiteral("/data/app.so")), "new library");
  EXPECT_EQ(service.lastAttempt()->state, UpdateAttempt::State::Applied);
}

TEST_F(PatchInstallTest, AFailureInTheMiddleOfTheReplacementRestoresTheExactPreviousFiles) {
  // A link planted in the program folder, and an old plugin folder where the patch brings a
  // file named "plugins": the last replacement fails after the others went in.
  ASSERT_TRUE(QFile::link(dir_.path(), programFolder_ + QStringLiteral("/shared")));
  // app.so made owner read-write only, so the snapshot checks that its mode is restored exactly.
  QFile::setPermissions(programFolder_ + QStringLiteral("/data/app.so"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QMap<QString, QString> before = snapshot();
  const QByteArray patch = makeZip({{"orvane_pos", kNewProgram, 0100755},
                                    {"data/app.so", "new library"},
                                    {"data/new/extra.dat", "new data"},
                                    {"readme.txt", "new readme"},
                                    {"plugins", "not a folder"}});
  UpdateService service(patchOptions());
  service.installDownloadedUpdate(placeSigned(patch), QStringLiteral("1.0.41"));
  ASSERT_TRUE(waitForEnd()) << readFile(log()).toStdString();
  const QByteArray text = readFile(log());
  EXPECT_TRUE(text.contains("replaced: data/app.so")) << text.toStdString();
  EXPECT_TRUE(text.contains("rolled back")) << text.toStdString();
  EXPECT_TRUE(text.contains("not applied: ")) << text.toStdString();
  EXPECT_FALSE(QRegularExpression(QStringLiteral("\\d applied: ")).match(QString::fromUtf8(text)).hasMatch());
  EXPECT_TRUE(text.contains(" restarted: ")) << text.toStdString();
  // The previous program was started again.
  ASSERT_TRUE(waitFor([&] { return readFile(ran()) == "old\n"; }, 10000));
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(QFileInfo::exists(programFolder_ + QStringLiteral("/patch_staging")));

  const auto attempt = service.lastAttempt();
  ASSERT_TRUE(attempt.has_value());
  EXPECT_EQ(attempt->state, UpdateAttempt::State::NotApplied);
  // The script's reason reaches lastAttempt as replace-failed.
  EXPECT_EQ(attempt->reason, QStringLiteral("replace-failed"));
}

TEST_F(PatchInstallTest, AFileUnderALinkedFolderIsNotWrittenThroughTheLink) {
  const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
  QDir().mkpath(elsewhere);
  // plugins becomes a link to a folder outside; writing plugins/scale.so through it would land
  // there, so the script must not do it.
  QDir(programFolder_ + QStringLiteral("/plugins")).removeRecursively();
  ASSERT_TRUE(QFile::link(elsewhere, programFolder_ + QStringLiteral("/plugins")));
  const QMap<QString, QString> before = snapshot();
  UpdateService service(patchOptions());
  service.installDownloadedUpdate(
      placeSigned(makeZip({{"orvane_pos", kNewProgram, 0100755}, {"plugins/scale.so", "new"}})),
      QStringLiteral("1.0.41"));
  ASSERT_TRUE(waitForEnd()) << readFile(log()).toStdString();
  EXPECT_TRUE(readFile(log()).contains("goes through a symbolic link"));
  // Nothing was written into the linked folder.
  EXPECT_EQ(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  EXPECT_EQ(snapshot(), before);
}

// A link at the update log's name (put there by another account while the folder was open to
// it): neither the patch script's output nor the program's own lines go through it. The patch
// is applied all the same, and the file the link leads to keeps its bytes.
TEST_F(PatchInstallTest, AnUpdateLogThatIsALinkTakesNoLine) {
  const QString shopFile = dir_.filePath(QStringLiteral("bashrc"));
  writeFile(shopFile, "# the shop's shell\n");
  QDir().mkpath(updatesFolder());
  // The log's name is a link to another file before anything writes a line.
  ASSERT_TRUE(QFile::link(shopFile, log()));
  {
    UpdateService service(patchOptions());
    service.installDownloadedUpdate(placeSigned(makeZip({{"orvane_pos", kNewProgram, 0100755}})),
                                    QStringLiteral("1.0.41"));
  }
  const QString result =
      QDir(updatesFolder()).filePath(QStringLiteral("apply_orvane_patch.result"));
  ASSERT_TRUE(waitFor([&] { return readFile(ran()) == "new\n"; }, 30000));
  // The result file still reports applied even with no usable log.
  EXPECT_TRUE(readFile(result).contains("result=applied")) << readFile(result).toStdString();
  // The program's own line for an archive it refuses.
  UpdateService service(patchOptions());
  // Not a zip, so the program refuses it and writes its own line, which must not go through the
  // link either.
  EXPECT_THROW(service.installDownloadedUpdate(placeSigned("just bytes"), QStringLiteral("1.0.42")),
               UpdateInstallError);
  EXPECT_EQ(readFile(shopFile), "# the shop's shell\n");
  // The link itself is left in place, still pointing where it did.
  EXPECT_EQ(QFileInfo(log()).symLinkTarget(), shopFile);
}

TEST_F(PatchInstallTest, ScriptLeavesTheInstallationAloneWhileTheProgramStillRuns) {
  QProcess running;
  // A 30-second sleep gives a live process id; with a 1-second wait the script must give up, log
  // "not applied" and "not restarted", and touch nothing.
  running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(running.waitForStarted());
  const QMap<QString, QString> before = snapshot();

  UpdateService service(patchOptions(running.processId(), 1));
  service.installDownloadedUpdate(
      placeSigned(makeZip({{"orvane_pos", kNewProgram, 0100755}, {"data/app.so", "new library"}})),
      QStringLiteral("1.0.41"));

  const bool gaveUp = waitForLog("not restarted");
  // The sleep is stopped before the asserts, so it ends whatever the outcome.
  running.kill();
  running.waitForFinished();
  ASSERT_TRUE(gaveUp) << readFile(log()).toStdString();
  EXPECT_TRUE(readFile(log()).contains("not applied: program"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(backups().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(ran()));
  // The script's reason reaches lastAttempt as still-running.
  EXPECT_EQ(service.lastAttempt()->reason, QStringLiteral("still-running"));
}

// On a full disk the archive cannot be staged: it is kept, nothing is staged, the program keeps
// running; once there is space again it is staged whole and applied.
TEST_F(PatchInstallTest, OnAFullDiskThePatchIsKeptNotStagedAndTheProgramKeepsRunning) {
  FullDisk disk(dir_.filePath(QStringLiteral("disk")), 128);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  // The program folder moves onto the small disk, so staging beside the program has no room while
  // the archive stays in the updates folder outside it.
  programFolder_ = dir_.filePath(QStringLiteral("disk/program"));
  writeFile(program(), kOldProgram);
  QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
  writeFile(programFolder_ + QStringLiteral("/data/app.so"), "old library");
  // The zip compresses this to little, but staging needs the full 49152 bytes, more than the 16
  // KiB left in the first case.
  const QByteArray library(48 * 1024, 'l');
  const QString file =
      placeSigned(makeZip({{"orvane_pos", kNewProgram, 0100755}, {"data/app.so", library}}));
  const QMap<QString, QString> before = snapshot();
  for (const qint64 free : {qint64(16 * 1024), qint64(0)}) {
    ASSERT_TRUE(disk.fill(free));
    UpdateService service(patchOptions());
    try {
      service.installDownloadedUpdate(file, QStringLiteral("1.0.41"));
      ADD_FAILURE() << "staged on a full disk";
    } catch (const UpdateInstallError& e) {
      // A staging failure is StartFailed, and the archive and its signature are kept for a later
      // try.
      EXPECT_EQ(e.reason(), UpdateInstallError::Reason::StartFailed) << e.what();
    }
    EXPECT_FALSE(ended_) << free;
    EXPECT_TRUE(QFileInfo::exists(file)) << free;
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".sig"))) << free;
    EXPECT_FALSE(QFileInfo::exists(programFolder_ + QStringLiteral("/patch_staging"))) << free;
    EXPECT_EQ(snapshot(), before) << free;
    ASSERT_TRUE(service.lastAttempt().has_value());
    EXPECT_EQ(service.lastAttempt()->state, UpdateAttempt::State::NotApplied);
    EXPECT_EQ(service.lastAttempt()->reason, QStringLiteral("start-failed"));
    disk.free();
  }
  UpdateService service(patchOptions());
  service.installDownloadedUpdate(file, QStringLiteral("1.0.41"));
  EXPECT_TRUE(ended_);
  ASSERT_TRUE(waitFor([&] { return readFile(ran()) == "new\n"; }, 30000))
      << readFile(log()).toStdString();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(readFile(programFolder_ + QStringLiteral("/data/app.so")), library);
}

// On a full disk the patch script cannot be written: nothing is started, the program keeps
// running and nothing is installed; once there is space again the patch is applied.
TEST_F(PatchInstallTest, OnAFullDiskThePatchScriptIsNotWrittenAndNothingIsInstalled) {
  // Here the updates folder is the full disk, so the script cannot be written beside the archive
  // placed before the fill.
  FullDisk disk(updatesFolder(), 128);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.whyNot();
  const QString file = placeSigned(
      makeZip({{"orvane_pos", kNewProgram, 0100755}, {"data/app.so", "new library"}}));
  const QMap<QString, QString> before = snapshot();
  ASSERT_TRUE(disk.fill());
  UpdateService service(patchOptions());
  try {
    service.installDownloadedUpdate(file, QStringLiteral("1.0.41"));
    ADD_FAILURE() << "installed without a script";
  } catch (const UpdateInstallError& e) {
    EXPECT_EQ(e.reason(), UpdateInstallError::Reason::StartFailed) << e.what();
  }
  EXPECT_FALSE(ended_);
  // Only the archive and its signature remain; no script was left.
  EXPECT_EQ(downloadsBelow(updatesFolder()),
            (QStringList{QStringLiteral("Lumo_Patch.ZIP"), QStringLiteral("Lumo_Patch.ZIP.sig")}));
  EXPECT_FALSE(QFileInfo::exists(programFolder_ + QStringLiteral("/patch_staging")));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(service.lastAttempt()->reason, QStringLiteral("start-failed"));
  // Pending events run once, so any started script has had a chance to act before ran() is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(QFileInfo::exists(ran()));

  disk.free();
  // The same service tries again once there is room, and this time ends the program.
  service.installDownloadedUpdate(file, QStringLiteral("1.0.41"));
  EXPECT_TRUE(ended_);
  ASSERT_TRUE(waitFor([&] { return readFile(ran()) == "new\n"; }, 30000))
      << readFile(log()).toStdString();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(service.lastAttempt()->state, UpdateAttempt::State::Applied);
}

// The Windows form cannot run here: it takes the same arguments, in PowerShell's form, and
// writes the same words to the log and the result file as the form that runs.
TEST(PatchScripts, TheWindowsFormTakesTheSameArgumentsAndReports) {
  // Only builds the PowerShell command and script text and inspects them; nothing is run.
  platform::PatchScriptArguments a;
  a.archive = QStringLiteral("C:\\Users\\shop\\Downloads\\Orvane Lumo\\updates\\p.zip");
  a.staging = QStringLiteral("C:\\Program Files\\Orvane\\patch_staging");
  a.programFolder = QStringLiteral("C:\\Program Files\\Orvane");
  a.program = QStringLiteral("C:\\Program Files\\Orvane\\orvane_pos.exe");
  a.resultFile = QStringLiteral("C:\\r.result");
  a.sha256 = QStringLiteral("ab");
  a.processId = 4242;
  const platform::DetachedStart start =
      platform::windowsPatchScriptStart(QStringLiteral("C:\\s.ps1"), a);
  EXPECT_EQ(start.program, QStringLiteral("powershell"));
  // The first seven arguments are PowerShell's own switches and the script path; the rest come in
  // pairs of a dash-prefixed name and a value.
  EXPECT_EQ(start.arguments.mid(0, 7),
            (QStringList{"-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden",
                         "-File", "C:\\s.ps1"}));
  const QByteArray ps = platform::windowsPatchScript().text;
  const QByteArray sh = platform::posixPatchScript().text;
  // Each argument name must be a parameter of the script: "-X" requires "[string]$X" or "[int]$X".
  for (qsizetype i = 7; i + 1 < start.arguments.size(); i += 2) {
    const QByteArray name = start.arguments[i].mid(1).toLatin1();
    EXPECT_TRUE(ps.contains("[string]$" + name) || ps.contains("[int]$" + name)) << name.toStdString();
  }
  // Both script forms must hold every log and result word the tests look for, so the two forms
  // report in the same words.
  for (const char* words : {"archive: ", "backup folder: ", "replaced: ", "rolled back",
                            "not applied: ", "applied: ", "restarted: ", "not restarted: ",
                            "sha256=", "result=", "backup_manifest.txt", "made-folder",
                            "still-running", "staging-missing", "backup-failed", "replace-failed"}) {
    EXPECT_TRUE(ps.contains(words)) << words;
    EXPECT_TRUE(sh.contains(words)) << words;
  }
}

}  // namespace
