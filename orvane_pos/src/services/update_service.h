#pragma once
// UpdateService keeps orvane_pos current: it reads the manifest "latest.json" of the update
// endpoint over HTTPS and believes it only when its detached Ed25519 signature
// ("latest.json.sig") checks out against the publisher key of the installation settings; it
// compares the version there with the built-in one, downloads a newer installer or patch
// archive (with its own detached signature, the same address plus ".sig") into the updates
// folder, and installs it once that signature checks out too.
//
// The manifest names, for each file, its SHA-256 and its size, and carries its publication
// time: a download is bounded by that size and kept only when its digest matches, and a
// manifest older than the newest one believed before is refused, so an old genuine manifest or
// an old genuine file served in place of the new one cannot roll the shop back. Versions are
// compared first: a manifest that offers nothing newer says "up to date" whatever members it
// lacks; the digest, size and time are required of a manifest whose version would be
// installed. A manifest's time is remembered only once its offer is installed or found to be
// not newer, and a manifest dated more than a day after this computer's clock is refused.
//
// A download whose signature fails, whose name leaves no room for its signature file, or a
// patch archive that cannot be applied (damaged, unsafe, a member name too long for the file
// system), is refused: deleted, its digest remembered, and not fetched again until the
// manifest names another file or a retry asks for it. A refusal of the download's name is
// remembered with the name: the same file published under a name that fits is fetched. A
// download refused during a check is remembered beside the last install, never in its place:
// a patch that was applied and left the version as it was is not applied again when it is
// offered anew, whatever was refused in between.
//
// A patch archive is read here, before the program ends: every member is checked and unpacked
// into a staging folder beside the program; the patch script (platform/patch_script.h) then
// only backs up, renames into place, rolls back on failure and restarts the program.
//
// The network calls wait in a local event loop, so the screens stay live while a check runs;
// callers keep one check at a time (the controller's checkingUpdates flag).
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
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
  std::optional<QString> sha256;          // its SHA-256 as the manifest names it (lower case)
};

// What this installation remembers about updates between runs: the publication time of the
// newest manifest it believed, the last update it tried to install and the digest of the last
// download it refused. The controller keeps it in the store's settings; a service without one
// keeps it in memory.
class UpdateMemory {
 public:
  virtual ~UpdateMemory() = default;
  virtual QString value(const QString& key) = 0;
  virtual void setValue(const QString& key, const QString& value) = 0;
  // Several values at once, all or none: a kill part-way must leave either the old values or
  // the new ones. The store does it in one transaction; this default, for memories that live
  // in this process only, sets them one by one.
  virtual void setValues(const QList<QPair<QString, QString>>& values) {
    for (const auto& [key, value] : values) setValue(key, value);
  }
};

// The last install that was tried: which version and file, and how it ended.
struct UpdateAttempt {
  enum class State { Pending, Applied, NotApplied, Started };
  QString version;
  QString sha256;
  QString kind;  // "installer" or "patch"
  State state = State::Pending;
  // Why it was not applied: "still-running", "staging-missing", "backup-failed",
  // "replace-failed", "archive-refused", "unverified" (its signature failed), "name-too-long"
  // (no room for its signature file beside it), "start-failed" or "no-result".
  QString reason;
  QString at;  // when it was tried (local time)
};

// An install that could not go ahead. what() is the text for the log; a missing file (also one
// removed because its signature failed) carries the user-facing sentence.
class UpdateInstallError : public std::runtime_error {
 public:
  enum class Reason { FileMissing, NoPublisherKey, Unverified, ArchiveRefused, StartFailed };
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
    // Where the newest manifest time and the last install are remembered; none: in memory.
    std::shared_ptr<UpdateMemory> memory;
  };

  // Options from the installation settings: updateEndpoint and updatePublicKey.
  static Options installationOptions();

  explicit UpdateService(Options options = installationOptions(), QObject* parent = nullptr);
  ~UpdateService() override;

  // Fetches the manifest and downloads a newer version. Never throws: every failure is a
  // result. A download refused before is fetched again only when retry is set.
  UpdateCheckResult checkAndDownload(bool retry = false);

  // Verifies the downloaded file and starts it: an installer detached with its silent switches,
  // a ".zip" archive checked, staged and handed to the patch script, after which the program is
  // ended (endProgram). The attempt (version, the file's digest) is remembered before the
  // program ends, and also when the archive is refused. Throws UpdateInstallError.
  void installDownloadedUpdate(const QString& file, const QString& version = {});

  // What was tried last, as the updates section shows it: a download refused during a check
  // since the last install, else the last install, with the patch script's report taken in
  // when it has written one.
  std::optional<UpdateAttempt> lastAttempt();
  // True when the file this result downloaded is the one the last install tried (applied,
  // started or failed), whatever downloads were refused since: it is then not installed again
  // without being asked.
  bool alreadyTried(const UpdateCheckResult& result);
  // Records attempt as the last install tried: its six values in one write, so that a kill
  // leaves either the previous record or this one, whole.
  void remember(const UpdateAttempt& attempt);
  void setMemory(std::shared_ptr<UpdateMemory> memory);

  // The SHA-256 of a file's bytes in lower-case hex; empty when it cannot be read.
  static QString sha256Of(const QString& file);

  // The updates folder (created when missing, private to the user). Throws std::runtime_error
  // with the reason when it cannot be made or is another account's.
  QString updatesFolder() const;
  // Where the updates folder is when none is chosen: downloads/"Orvane Lumo"/updates.
  static QString defaultUpdatesFolder();
  // Removes what a download, signature or script writer killed mid-write left in the updates
  // folder (a cut download leaves a file as large as what was fetched). Makes no folder.
  void removeWriterLeftovers() const;

  // The first three numbers of a version text ("1.0.40+5" -> 1, 0, 40).
  static std::array<qint64, 3> _versionParts(const QString& version);
  // True when version is newer than currentVersion.
  static bool _isNewer(const QString& version);
  // The file name a download is stored under: the address's last path segment when it is a
  // plain name, else defaultFileName. Never a path.
  static QString _downloadFileName(const QUrl& url);
  // True when signature (raw 64 bytes, or their base64) is the publisher's signature of the
  // file's bytes (or of data) under publicKey. Throws on_demand::LibraryUnavailable when the
  // signature library cannot be opened: nothing is then believed, and nothing is deleted.
  static bool verifySignature(const QString& file, const QByteArray& signature,
                              const QByteArray& publicKey);
  static bool verifySignature(const QByteArray& data, const QByteArray& signature,
                              const QByteArray& publicKey);

 Q_SIGNALS:
  // Bytes of the installer or archive received so far; total is -1 when unknown.
  void downloadProgress(qint64 received, qint64 total);

 private:
  QString _downloadInstaller(const QUrl& url, qint64 expectedSize, const QString& sha256,
                             const QString& version, const QString& kind);
  QByteArray _fetchSignature(const QUrl& fileUrl);
  void _installPatchZip(const QString& archive, const QString& sha256);
  // The attempt, with the time of the manifest whose offer it installed when there is one, in
  // one write.
  void _remember(const UpdateAttempt& attempt, const std::optional<QDateTime>& published = {});
  // Remembers the install of the file with this digest refused (deleted by the caller) as the
  // last install, the digest refused under any name.
  void _refuse(const UpdateAttempt& attempt, const QString& why);
  // Remembers a download refused during a check (deleted, never run) beside the last install;
  // with refusedName, its digest is refused under that name only.
  void _refuseDownload(const UpdateAttempt& attempt, const QString& why,
                       const QString& refusedName = {});
  // The last install tried, with the patch script's report taken in.
  std::optional<UpdateAttempt> _lastInstall();
  // The publication time of the newest manifest believed; none when nothing was, or when the
  // remembered time is more than a day after this computer's clock.
  std::optional<QDateTime> _newestBelieved();
  UpdateMemory& memory();
  // A line with the local time in the update log (apply_orvane_patch.log of the updates folder).
  void _log(const QString& line);
  QString _resultFile();
  QNetworkReply* _get(const QUrl& url, int timeoutMs, bool json);
  bool _wait(QNetworkReply* reply);

  Options options_;
  std::unique_ptr<QNetworkAccessManager> network_;
  // The publication time of the manifest that named each file downloaded by this service (by
  // digest): remembered once that file is installed.
  QHash<QString, QDateTime> offeredAt_;
};
