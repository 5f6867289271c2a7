#pragma once
// UpdateService keeps orvane_pos current: it reads the manifest "latest.json" of the update
// endpoint over HTTPS and believes it only when its detached Ed25519 signature
// ("latest.json.sig") checks out against the publisher key of the installation settings; it
// compares the version there with the built-in one, downloads a newer installer or patch
// archive (with its own detached signature, the same address plus ".sig") into the updates
// folder, and installs it once that signature checks out too.
//
// The network calls wait in a local event loop, so the screens stay live while a check runs;
// callers keep one check at a time (the controller's checkingUpdates flag).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

// What one check found; never changed after it is made.
struct UpdateCheckResult {
  bool success = false;
  bool updateAvailable = false;
  QString currentVersion;
  QString latestVersion;
  QString message;
  QString kind;                           // "installer" or "patch"
  std::optional<QString> url;             // set only when a file was downloaded
  std::optional<QString> downloadedFile;  // the installer or archive on disk
};

// An install that could not go ahead. what() is the text for the log; a missing file (also one
// removed because its signature failed) carries the user-facing sentence.
class UpdateInstallError : public std::runtime_error {
 public:
  enum class Reason { FileMissing, NoPublisherKey, Unverified, StartFailed };
  UpdateInstallError(Reason reason, const QString& text);
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

class UpdateService : public QObject {
  Q_OBJECT

 public:
  static const QString currentVersion;  // "1.0.40"
  // Name used when a download address has no usable last path segment.
  static const QString defaultFileName;

  struct Options {
    QString endpoint;       // base address of the update endpoint, https only
    QString updatesFolder;  // empty: downloads (or documents) / Orvane Lumo / updates
    QByteArray publicKey;   // publisher Ed25519 key (base64, raw or DER); empty: no installs
    QList<QSslCertificate> caCertificates;  // trusted in addition to the system roots
    int manifestTimeoutMs = 12000;          // without any traffic
    int downloadTimeoutMs = 20000;          // without any traffic
    // Where the patch script finds the program; defaults to this process.
    QString programPath;
    qint64 processId = 0;
    int patchDelaySeconds = 2;   // the script's pause before it looks at the program
    int patchWaitSeconds = 45;   // how long it waits for the program to end
    // Ends the program once the patch script runs; defaults to quitting the application.
    std::function<void()> endProgram;
  };

  // Options from the installation settings: updateEndpoint and updatePublicKey.
  static Options installationOptions();

  explicit UpdateService(Options options = installationOptions(), QObject* parent = nullptr);
  ~UpdateService() override;

  // Fetches the manifest and downloads a newer version. Never throws: every failure is a
  // result.
  UpdateCheckResult checkAndDownload();

  // Verifies the downloaded file and starts it: an installer detached with its silent switches,
  // a ".zip" archive through the patch script, after which the program is ended (endProgram).
  // Throws UpdateInstallError.
  void installDownloadedUpdate(const QString& file);

  // The updates folder (created when missing, private to the user).
  QString updatesFolder() const;

  // The first three numbers of a version text ("1.0.40+5" -> 1, 0, 40).
  static std::array<qint64, 3> _versionParts(const QString& version);
  // True when version is newer than currentVersion.
  static bool _isNewer(const QString& version);
  // The file name a download is stored under: the address's last path segment when it is a
  // plain name, else defaultFileName. Never a path.
  static QString _downloadFileName(const QUrl& url);
  // True when signature (raw 64 bytes, or their base64) is the publisher's signature of the
  // file's bytes (or of data) under publicKey.
  static bool verifySignature(const QString& file, const QByteArray& signature,
                              const QByteArray& publicKey);
  static bool verifySignature(const QByteArray& data, const QByteArray& signature,
                              const QByteArray& publicKey);

 Q_SIGNALS:
  // Bytes of the installer or archive received so far; total is -1 when unknown.
  void downloadProgress(qint64 received, qint64 total);

 private:
  QString _downloadInstaller(const QUrl& url, std::optional<qint64> expectedSize);
  QByteArray _fetchSignature(const QUrl& fileUrl);
  void _installPatchZip(const QString& archive);
  QNetworkReply* _get(const QUrl& url, int timeoutMs, bool json);
  bool _wait(QNetworkReply* reply);

  Options options_;
  std::unique_ptr<QNetworkAccessManager> network_;
};
