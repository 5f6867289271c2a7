#include "services/update_service.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <cmath>
#include <limits>

#include "platform/detached_process.h"
#include "platform/install_settings.h"
#include "platform/user_folders.h"

namespace {

const QString kNoConnection = QString::fromUtf8("لا يوجد اتصال بالإنترنت أو تعذر الوصول لخادم التحديثات.");
const QString kCheckFailed = QString::fromUtf8("تعذر فحص التحديثات حاليًا");
const QString kBadManifest = QString::fromUtf8("ملف التحديث غير صالح");
const QString kUpToDate = QString::fromUtf8("البرنامج محدث. لا يوجد إصدار جديد.");
const QString kNoDownloadAddress = QString::fromUtf8("يوجد تحديث جديد لكن رابط التحميل غير متاح.");
const QString kDownloadedPatch = QString::fromUtf8("تم تنزيل تحديث جزئي ");
const QString kDownloadedInstaller = QString::fromUtf8("تم تنزيل تحديث ");
const QString kDownloadFailed = QString::fromUtf8("فشل تحميل ملف التحديث");
const QString kSizeMismatch = QString::fromUtf8("حجم ملف التحديث غير مطابق");
const QString kFileMissing = QString::fromUtf8("ملف التحديث غير موجود");

const QString kInstaller = QStringLiteral("installer");
const QString kPatch = QStringLiteral("patch");
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxSignatureBytes = 4096;

#ifdef Q_OS_WIN
const QString kPatchScriptName = QStringLiteral("apply_orvane_patch.ps1");
// Run by PowerShell with -File; every path arrives as a parameter, never inside the text.
const char kPatchScript[] = R"PS(param(
  [string]$Archive, [string]$Dir, [string]$Program, [int]$ProcessId, [int]$Delay, [int]$Wait
)
$ErrorActionPreference = 'Stop'
Start-Sleep -Seconds $Delay
try { Wait-Process -Id $ProcessId -Timeout $Wait -ErrorAction Stop } catch { }
if (Get-Process -Id $ProcessId -ErrorAction SilentlyContinue) {
  Write-Error "program $ProcessId still running; patch not applied"
  exit 1
}
$backup = Join-Path $Dir ('backup_before_patch_' + (Get-Date -Format 'yyyyMMdd_HHmmss'))
New-Item -ItemType Directory -Force -Path $backup | Out-Null
$name = Split-Path -Leaf $Program
if (Test-Path -LiteralPath (Join-Path $Dir $name)) {
  Copy-Item -LiteralPath (Join-Path $Dir $name) -Destination (Join-Path $backup $name) -Force
}
if (Test-Path -LiteralPath (Join-Path $Dir 'data\app.so')) {
  New-Item -ItemType Directory -Force -Path (Join-Path $backup 'data') | Out-Null
  Copy-Item -LiteralPath (Join-Path $Dir 'data\app.so') -Destination (Join-Path $backup 'data\app.so') -Force
}
Expand-Archive -LiteralPath $Archive -DestinationPath $Dir -Force
Start-Process -FilePath $Program
)PS";
#else
const QString kPatchScriptName = QStringLiteral("apply_orvane_patch.sh");
// Run by /bin/sh; every path arrives as an argument, never inside the text. When the program
// is still running after the wait the script stops before touching anything, so a patch is
// never unpacked over files in use.
const char kPatchScript[] = R"SH(#!/bin/sh
# Arguments: archive, program folder, program path, process id, delay and wait (seconds).
set -eu
archive=$1
dir=$2
program=$3
pid=$4
delay=$5
limit=$6
sleep "$delay"
waited=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$waited" -ge "$limit" ]; then
    echo "program $pid still running after ${limit}s; patch not applied" >&2
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
done
backup="$dir/backup_before_patch_$(date +%Y%m%d_%H%M%S)"
mkdir -p "$backup"
name=$(basename "$program")
if [ -e "$dir/$name" ]; then
  cp -p "$dir/$name" "$backup/$name"
fi
if [ -e "$dir/data/app.so" ]; then
  mkdir -p "$backup/data"
  cp -p "$dir/data/app.so" "$backup/data/app.so"
fi
unzip -o -q "$archive" -d "$dir"
echo "patch applied from $archive"
nohup "$program" >/dev/null 2>&1 &
)SH";
#endif

UpdateCheckResult failedResult(const QString& message) {
  UpdateCheckResult r;
  r.success = false;
  r.updateAvailable = false;
  r.currentVersion = UpdateService::currentVersion;
  r.latestVersion = UpdateService::currentVersion;
  r.message = message;
  r.kind = kInstaller;
  return r;
}

// A manifest member taken as text: strings as they are, other JSON values as their JSON text.
std::optional<QString> memberText(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isArray()) {
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  }
  return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// A byte count from the manifest: whole numbers only, none for anything else.
std::optional<qint64> memberSize(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = std::trunc(v.toDouble());
  if (!std::isfinite(d) || d < 0 || d > 9.0e15) return std::nullopt;
  return static_cast<qint64>(d);
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The publisher key: base64 of the raw 32-byte Ed25519 key or of its DER public-key structure,
// with or without PEM armour lines.
std::unique_ptr<EVP_PKEY, PkeyDeleter> loadPublicKey(const QByteArray& text) {
  QByteArray body;
  for (const QByteArray& line : text.split('\n')) {
    const QByteArray t = line.trimmed();
    if (!t.startsWith("-----")) body += t;
  }
  const auto decoded =
      QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return nullptr;
  const QByteArray& der = decoded.decoded;
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
  if (der.size() == 32) {
    return std::unique_ptr<EVP_PKEY, PkeyDeleter>(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes, 32));
  }
  const unsigned char* p = bytes;
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(d2i_PUBKEY(nullptr, &p, der.size()));
  if (!key || p != bytes + der.size() || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    return nullptr;
  }
  return key;
}

QByteArray rawSignature(const QByteArray& signature) {
  if (signature.size() == 64) return signature;
  const auto decoded = QByteArray::fromBase64Encoding(signature.trimmed(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (decoded && decoded.decoded.size() == 64) return decoded.decoded;
  return {};
}

void writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

struct ReplyDeleter {
  void operator()(QNetworkReply* r) const {
    if (r) r->deleteLater();
  }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

std::optional<int> httpStatus(QNetworkReply* reply) {
  const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!v.isValid()) return std::nullopt;
  return v.toInt();
}

// Ends a transfer from inside one of its own signal handlers: the reply is aborted once that
// handler has returned. Callers stop using the data as soon as they ask for this.
void abortLater(QNetworkReply* reply) {
  QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool isSuccessStatus(std::optional<int> status) {
  return status && *status >= 200 && *status <= 299;
}

}  // namespace

const QString UpdateService::currentVersion = QStringLiteral("1.0.40");
const QString UpdateService::defaultFileName = QStringLiteral("Orvane_Lumo_Setup.exe");

UpdateInstallError::UpdateInstallError(Reason reason, const QString& text)
    : std::runtime_error(text.toStdString()), reason_(reason) {}

UpdateService::Options UpdateService::installationOptions() {
  Options o;
  o.endpoint = platform::installSetting(QStringLiteral("updateEndpoint")).trimmed();
  o.publicKey = platform::installSetting(QStringLiteral("updatePublicKey")).trimmed().toUtf8();
  return o;
}

UpdateService::UpdateService(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

UpdateService::~UpdateService() = default;

QString UpdateService::updatesFolder() const {
  const QString folder =
      options_.updatesFolder.isEmpty()
          ? QDir(platform::userDownloadsFolder())
                .filePath(QString::fromUtf8(platform::kAppFolderName) + QStringLiteral("/updates"))
          : options_.updatesFolder;
  return platform::createFolderPath(folder, true);
}

std::array<qint64, 3> UpdateService::_versionParts(const QString& version) {
  std::array<qint64, 3> parts{0, 0, 0};
  const QString core = version.section(QLatin1Char('+'), 0, 0);
  const QStringList pieces = core.split(QLatin1Char('.'));
  for (int i = 0; i < 3 && i < pieces.size(); ++i) {
    qint64 n = 0;
    for (const QChar c : pieces[i]) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
      const int digit = c.unicode() - '0';
      // A piece too long for 64 bits counts as the largest number rather than wrapping.
      if (n > (std::numeric_limits<qint64>::max() - digit) / 10) {
        n = std::numeric_limits<qint64>::max();
        break;
      }
      n = n * 10 + digit;
    }
    parts[static_cast<size_t>(i)] = n;
  }
  return parts;
}

bool UpdateService::_isNewer(const QString& version) {
  const auto offered = _versionParts(version);
  const auto current = _versionParts(currentVersion);
  for (size_t i = 0; i < 3; ++i) {
    if (offered[i] != current[i]) return offered[i] > current[i];
  }
  return false;
}

QString UpdateService::_downloadFileName(const QUrl& url) {
  const QString name = url.fileName(QUrl::FullyDecoded);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
    return defaultFileName;
  }
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
        c.unicode() < 0x20 || c.unicode() == 0x7f) {
      return defaultFileName;
    }
  }
  return name;
}

namespace {

bool verifyBytes(const unsigned char* data, size_t size, const QByteArray& signature,
                 const QByteArray& publicKey) {
  const auto key = loadPublicKey(publicKey);
  const QByteArray sig = rawSignature(signature);
  if (!key || sig.isEmpty()) return false;
  static const unsigned char kEmpty = 0;
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                          static_cast<size_t>(sig.size()), size == 0 ? &kEmpty : data,
                          size) == 1;
}

}  // namespace

bool UpdateService::verifySignature(const QByteArray& data, const QByteArray& signature,
                                    const QByteArray& publicKey) {
  return verifyBytes(reinterpret_cast<const unsigned char*>(data.constData()),
                     static_cast<size_t>(data.size()), signature, publicKey);
}

bool UpdateService::verifySignature(const QString& file, const QByteArray& signature,
                                    const QByteArray& publicKey) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray copy;
  const unsigned char* data = nullptr;
  const qint64 size = f.size();
  if (size == 0) {
    data = nullptr;
  } else if (uchar* mapped = f.map(0, size)) {
    data = mapped;
  } else {
    copy = f.readAll();
    if (copy.size() != size) return false;
    data = reinterpret_cast<const unsigned char*>(copy.constData());
  }
  return verifyBytes(data, static_cast<size_t>(size), signature, publicKey);
}

QNetworkReply* UpdateService::_get(const QUrl& url, int timeoutMs, bool json) {
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  if (json) request.setRawHeader("accept", "application/json");
  if (!options_.caCertificates.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(options_.caCertificates);
    request.setSslConfiguration(ssl);
  }
  return network_->get(request);
}

bool UpdateService::_wait(QNetworkReply* reply) {
  if (!reply->isFinished()) {
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // The loop also ends when the application quits; an unfinished transfer is then abandoned.
  if (!reply->isFinished()) {
    reply->abort();
    return false;
  }
  return true;
}

UpdateCheckResult UpdateService::checkAndDownload() {
  try {
    QString base = options_.endpoint.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QUrl manifestUrl(base + QStringLiteral("/latest.json"), QUrl::StrictMode);
    if (base.isEmpty() || !manifestUrl.isValid() ||
        manifestUrl.scheme() != QLatin1String("https")) {
      return failedResult(kNoConnection);
    }

    ReplyPtr reply(_get(manifestUrl, options_.manifestTimeoutMs, true));
    bool tooLarge = false;
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
            [&tooLarge, r = reply.get()](qint64 received, qint64) {
              if (received > kMaxManifestBytes && !tooLarge) {
                tooLarge = true;
                abortLater(r);
              }
            });
    if (!_wait(reply.get())) return failedResult(kNoConnection);
    const auto status = httpStatus(reply.get());
    if (!status) return failedResult(kNoConnection);
    if (!isSuccessStatus(status)) return failedResult(kCheckFailed);
    if (reply->error() != QNetworkReply::NoError || tooLarge) return failedResult(kNoConnection);

    // Nothing in the manifest is believed before its publisher signature ("latest.json.sig",
    // over the bytes as received) checks out: otherwise whoever answers for the endpoint could
    // offer an older signed build as newer and roll the shop back. Without a key nothing can.
    const QByteArray body = reply->readAll();
    QByteArray manifestSignature;
    try {
      manifestSignature = _fetchSignature(manifestUrl);
    } catch (...) {
      return failedResult(kBadManifest);
    }
    if (!verifySignature(body, manifestSignature, options_.publicKey)) {
      return failedResult(kBadManifest);
    }

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
      return failedResult(kNoConnection);
    }
    const QJsonValue lumo = doc.object().value(QStringLiteral("lumo"));
    if (!lumo.isObject()) return failedResult(kBadManifest);
    const QJsonObject m = lumo.toObject();

    const QString version =
        memberText(m.value(QStringLiteral("version"))).value_or(currentVersion).trimmed();
    const QString patchUrl =
        memberText(m.value(QStringLiteral("patch_url"))).value_or(QString()).trimmed();
    QString kind = kPatch;
    QString address = patchUrl;
    std::optional<qint64> size = memberSize(m.value(QStringLiteral("patch_size")));
    if (patchUrl.isEmpty()) {
      kind = kInstaller;
      address = memberText(m.value(QStringLiteral("url"))).value_or(QString()).trimmed();
      size = memberSize(m.value(QStringLiteral("size")));
    }

    UpdateCheckResult result;
    result.success = true;
    result.currentVersion = currentVersion;
    result.latestVersion = version;
    result.kind = kind;
    if (!_isNewer(version)) {
      result.updateAvailable = false;
      result.message = kUpToDate;
      return result;
    }
    result.updateAvailable = true;
    if (address.isEmpty()) {
      result.kind = kInstaller;
      result.message = kNoDownloadAddress;
      return result;
    }
    // A relative address is taken relative to the manifest.
    const QUrl downloadUrl = manifestUrl.resolved(QUrl(address));
    const QString file = _downloadInstaller(downloadUrl, size);
    result.url = downloadUrl.toString();
    result.downloadedFile = file;
    result.message = (kind == kPatch ? kDownloadedPatch : kDownloadedInstaller) + version +
                     QStringLiteral(": ") + file;
    return result;
  } catch (...) {
    return failedResult(kNoConnection);
  }
}

QString UpdateService::_downloadInstaller(const QUrl& url, std::optional<qint64> expectedSize) {
  if (!url.isValid() || url.scheme() != QLatin1String("https")) {
    throw std::runtime_error(kDownloadFailed.toStdString());
  }
  const QDir folder(updatesFolder());
  const QString target = folder.filePath(_downloadFileName(url));
  const QString signaturePath = target + QStringLiteral(".sig");

  // A complete earlier download of the same size is used as it is; only a missing signature
  // is fetched again.
  const QFileInfo existing(target);
  if (existing.isFile() && expectedSize && existing.size() == *expectedSize) {
    if (!QFileInfo(signaturePath).isFile()) writeWholeFile(signaturePath, _fetchSignature(url));
    return target;
  }

  const QString partial = target + QStringLiteral(".download");
  QFile out(partial);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("cannot write " + partial.toStdString());
  }
  try {
    ReplyPtr reply(_get(url, options_.downloadTimeoutMs, false));
    qint64 written = 0;
    bool badStatus = false;
    bool writeFailed = false;
    bool tooLong = false;
    const auto drain = [&] {
      if (badStatus || writeFailed || tooLong) return;
      if (!isSuccessStatus(httpStatus(reply.get()))) {
        badStatus = true;
        abortLater(reply.get());
        return;
      }
      const QByteArray chunk = reply->readAll();
      if (out.write(chunk) != chunk.size()) {
        writeFailed = true;
        abortLater(reply.get());
        return;
      }
      written += chunk.size();
      if (expectedSize && written > *expectedSize) {
        tooLong = true;
        abortLater(reply.get());
      }
    };
    connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
    connect(reply.get(), &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { Q_EMIT downloadProgress(received, total); });
    const bool finished = _wait(reply.get());
    if (finished && reply->error() == QNetworkReply::NoError) drain();
    if (!out.flush()) writeFailed = true;
    out.close();

    if (!finished) throw std::runtime_error(kDownloadFailed.toStdString());
    const auto status = httpStatus(reply.get());
    if (badStatus || (status && !isSuccessStatus(status))) {
      throw std::runtime_error(kDownloadFailed.toStdString());
    }
    if (tooLong) throw std::runtime_error(kSizeMismatch.toStdString());
    if (writeFailed || reply->error() != QNetworkReply::NoError || !status) {
      throw std::runtime_error(kDownloadFailed.toStdString());
    }
    if (expectedSize && written != *expectedSize) {
      throw std::runtime_error(kSizeMismatch.toStdString());
    }
    const QByteArray signature = _fetchSignature(url);

    QFile::remove(target);
    QFile::remove(signaturePath);
    if (!QFile::rename(partial, target)) {
      throw std::runtime_error("cannot move the download to " + target.toStdString());
    }
    writeWholeFile(signaturePath, signature);
    return target;
  } catch (...) {
    out.close();
    QFile::remove(partial);
    throw;
  }
}

QByteArray UpdateService::_fetchSignature(const QUrl& fileUrl) {
  QUrl url = fileUrl;
  url.setPath(fileUrl.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
  ReplyPtr reply(_get(url, options_.downloadTimeoutMs, false));
  bool tooLarge = false;
  connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
          [&tooLarge, r = reply.get()](qint64 received, qint64) {
            if (received > kMaxSignatureBytes && !tooLarge) {
              tooLarge = true;
              abortLater(r);
            }
          });
  if (!_wait(reply.get()) || tooLarge || reply->error() != QNetworkReply::NoError ||
      !isSuccessStatus(httpStatus(reply.get()))) {
    throw std::runtime_error(kDownloadFailed.toStdString());
  }
  const QByteArray signature = reply->readAll();
  if (signature.isEmpty()) throw std::runtime_error(kDownloadFailed.toStdString());
  return signature;
}

void UpdateService::installDownloadedUpdate(const QString& file) {
  const QFileInfo info(file);
  if (file.isEmpty() || !info.isFile()) {
    throw UpdateInstallError(UpdateInstallError::Reason::FileMissing, kFileMissing);
  }
  if (options_.publicKey.trimmed().isEmpty()) {
    throw UpdateInstallError(UpdateInstallError::Reason::NoPublisherKey,
                             QStringLiteral("no update publisher key is configured"));
  }
  const QString path = info.absoluteFilePath();
  const QString signaturePath = path + QStringLiteral(".sig");
  QByteArray signature;
  {
    QFile sig(signaturePath);
    if (sig.open(QIODevice::ReadOnly)) signature = sig.read(kMaxSignatureBytes);
  }
  if (!verifySignature(path, signature, options_.publicKey)) {
    // Whatever is in the file, it is not the publisher's: it must not stay where a later
    // check would reuse it.
    QFile::remove(path);
    QFile::remove(signaturePath);
    throw UpdateInstallError(UpdateInstallError::Reason::Unverified, kFileMissing);
  }

  if (info.fileName().endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
    _installPatchZip(path);
    if (options_.endProgram) {
      options_.endProgram();
    } else {
      QCoreApplication::exit(0);
    }
    return;
  }

  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
  platform::DetachedStart start;
  start.program = path;
  start.arguments = {QStringLiteral("/SP-"),
                     QStringLiteral("/VERYSILENT"),
                     QStringLiteral("/SUPPRESSMSGBOXES"),
                     QStringLiteral("/CLOSEAPPLICATIONS"),
                     QStringLiteral("/RESTARTAPPLICATIONS"),
                     QStringLiteral("/NORESTART")};
  start.workingDirectory = info.absolutePath();
  if (!platform::startDetached(start)) {
    throw UpdateInstallError(UpdateInstallError::Reason::StartFailed,
                             QStringLiteral("cannot start the installer ") + path);
  }
}

void UpdateService::_installPatchZip(const QString& archive) {
  const QString program = options_.programPath.isEmpty()
                              ? QCoreApplication::applicationFilePath()
                              : QFileInfo(options_.programPath).absoluteFilePath();
  const QString programFolder = QFileInfo(program).absolutePath();
  const qint64 pid =
      options_.processId > 0 ? options_.processId : QCoreApplication::applicationPid();
  const QDir archiveFolder = QFileInfo(archive).absoluteDir();
  const QString script = archiveFolder.filePath(kPatchScriptName);
  try {
    writeWholeFile(script, QByteArray(kPatchScript));
  } catch (const std::exception& e) {
    throw UpdateInstallError(UpdateInstallError::Reason::StartFailed, QString::fromUtf8(e.what()));
  }
  const QStringList values = {archive,
                              programFolder,
                              program,
                              QString::number(pid),
                              QString::number(options_.patchDelaySeconds),
                              QString::number(options_.patchWaitSeconds)};
  platform::DetachedStart start;
#ifdef Q_OS_WIN
  start.program = QStringLiteral("powershell");
  start.arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                     QStringLiteral("Bypass"),     QStringLiteral("-WindowStyle"),
                     QStringLiteral("Hidden"),     QStringLiteral("-File"),
                     script};
  const QStringList names = {QStringLiteral("-Archive"), QStringLiteral("-Dir"),
                             QStringLiteral("-Program"), QStringLiteral("-ProcessId"),
                             QStringLiteral("-Delay"),   QStringLiteral("-Wait")};
  for (int i = 0; i < names.size(); ++i) start.arguments << names[i] << values[i];
#else
  start.program = QStringLiteral("/bin/sh");
  start.arguments = QStringList{script} + values;
#endif
  start.workingDirectory = archiveFolder.absolutePath();
  start.logFile = archiveFolder.filePath(QStringLiteral("apply_orvane_patch.log"));
  if (!platform::startDetached(start)) {
    throw UpdateInstallError(UpdateInstallError::Reason::StartFailed,
                             QStringLiteral("cannot start the patch script ") + script);
  }
}
