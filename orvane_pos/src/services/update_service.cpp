#include "services/update_service.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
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
#include <QSslConfiguration>
#include <chrono>
#include <cmath>
#include <limits>

#include "on_demand/library.h"
#include "platform/append_log.h"
#include "platform/clock.h"
#include "platform/detached_process.h"
#include "platform/folders.h"
#include "platform/patch_script.h"
#include "platform/install_settings.h"
#include "platform/user_folders.h"
#include "platform/whole_file.h"
#include "services/patch_archive.h"

namespace {

const QString kNoConnection = QString::fromUtf8("لا يوجد اتصال بالإنترنت أو تعذر الوصول لخادم التحديثات.");
const QString kCheckFailed = QString::fromUtf8("تعذر فحص التحديثات حاليًا");
// Ours: no update endpoint in orvane_pos.ini, so there is nowhere to look.
const QString kNoEndpoint = QString::fromUtf8("عنوان خادم التحديثات غير محدد في ملف orvane_pos.ini.");
const QString kBadManifest = QString::fromUtf8("ملف التحديث غير صالح");
const QString kUpToDate = QString::fromUtf8("البرنامج محدث. لا يوجد إصدار جديد.");
const QString kNoDownloadAddress = QString::fromUtf8("يوجد تحديث جديد لكن رابط التحميل غير متاح.");
const QString kDownloadedPatch = QString::fromUtf8("تم تنزيل تحديث جزئي ");
const QString kDownloadedInstaller = QString::fromUtf8("تم تنزيل تحديث ");
const QString kDownloadFailed = QString::fromUtf8("فشل تحميل ملف التحديث");
const QString kSizeMismatch = QString::fromUtf8("حجم ملف التحديث غير مطابق");
const QString kFileMissing = QString::fromUtf8("ملف التحديث غير موجود");
// Ours: a download that could not be kept on this computer (a full disk).
const QString kCannotSave = QString::fromUtf8(
    "تعذر حفظ ملف التحديث على هذا الجهاز. تأكد من وجود مساحة كافية على القرص ثم أعد المحاولة.");
// Ours: a manifest dated more than a day after this computer's clock.
const QString kManifestAhead = QString::fromUtf8(
    "ملف التحديث غير صالح: تاريخ نشره بعد تاريخ هذا الجهاز بأكثر من يوم. تأكد من تاريخ الجهاز وساعته.");
// Ours: a download refused (its signature failed, or its archive cannot be applied), not
// fetched again until the manifest names another file.
const QString kRefusedPrefix = QString::fromUtf8("رُفض ملف التحديث ");
const QString kRefusedSuffix = QString::fromUtf8(
    " وحُذف لأنه لم يجتز التحقق أو لا يمكن تطبيقه، ولن يُنزَّل مرة أخرى حتى يُنشر ملف آخر. "
    "يمكنك إعادة المحاولة من زر إعادة المحاولة في قسم التحديثات.");

const QString kInstaller = QStringLiteral("installer");
const QString kUnverified = QStringLiteral("unverified");
const QString kNameTooLong = QStringLiteral("name-too-long");
const QString kPatch = QStringLiteral("patch");
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxSignatureBytes = 4096;

// What the memory holds, kept in the store's settings under these keys.
const QString kKeyPublishedAt = QStringLiteral("update_manifest_published_at");
const QString kKeyVersion = QStringLiteral("update_last_version");
const QString kKeySha256 = QStringLiteral("update_last_sha256");
const QString kKeyKind = QStringLiteral("update_last_kind");
const QString kKeyState = QStringLiteral("update_last_state");
const QString kKeyReason = QStringLiteral("update_last_reason");
const QString kKeyAt = QStringLiteral("update_last_at");
const QString kKeyRefused = QStringLiteral("update_refused_sha256");
// Beside it, the file name when the name alone was refused (too long to keep the file with its
// signature): the same bytes published under another name are fetched.
const QString kKeyRefusedName = QStringLiteral("update_refused_name");
// A download refused during a check (never run) is kept under keys of its own, beside the last
// install, never in its place: a patch that was applied and left the version as it was must
// still be known as tried when it is offered again after the refusal.
const QString kKeyRefusedVersion = QStringLiteral("update_refused_version");
const QString kKeyRefusedKind = QStringLiteral("update_refused_kind");
const QString kKeyRefusedReason = QStringLiteral("update_refused_reason");
const QString kKeyRefusedAt = QStringLiteral("update_refused_at");
// A manifest dated further ahead of this computer's clock than this (a day) is not believed.
constexpr qint64 kMostAheadSeconds = 24 * 3600;
const QString kResultFileName = QStringLiteral("apply_orvane_patch.result");
const QString kLogFileName = QStringLiteral("apply_orvane_patch.log");

// A download refused: deleted, its refusal remembered, and the result says so.
struct DownloadRefused {};

// This computer's clock (the program's one clock) in UTC.
QDateTime nowUtc() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      platform::clock().now().time_since_epoch())
                      .count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

class MemoryInProcess final : public UpdateMemory {
 public:
  QString value(const QString& key) override { return values_.value(key); }
  void setValue(const QString& key, const QString& value) override { values_[key] = value; }

 private:
  QHash<QString, QString> values_;
};

const char* stateText(UpdateAttempt::State state) {
  switch (state) {
    case UpdateAttempt::State::Applied: return "applied";
    case UpdateAttempt::State::NotApplied: return "not-applied";
    case UpdateAttempt::State::Started: return "started";
    case UpdateAttempt::State::Pending: break;
  }
  return "pending";
}

UpdateAttempt::State stateFromText(const QString& text) {
  if (text == QLatin1String("applied")) return UpdateAttempt::State::Applied;
  if (text == QLatin1String("not-applied")) return UpdateAttempt::State::NotApplied;
  if (text == QLatin1String("started")) return UpdateAttempt::State::Started;
  return UpdateAttempt::State::Pending;
}

// The remembered fields of an install attempt.
QList<QPair<QString, QString>> attemptValues(const UpdateAttempt& a) {
  return {
      {kKeyVersion, a.version},
      {kKeySha256, a.sha256},
      {kKeyKind, a.kind},
      {kKeyState, QString::fromLatin1(stateText(a.state))},
      {kKeyReason, a.reason},
      {kKeyAt, a.at},
  };
}

// The remembered fields of a refused download: its digest (not fetched again), under
// refusedName only when the name alone was refused, and what the updates section shows of it.
// All empty: no refusal.
QList<QPair<QString, QString>> refusalValues(const UpdateAttempt& a = {},
                                             const QString& refusedName = {}) {
  return {
      {kKeyRefused, a.sha256},      {kKeyRefusedName, refusedName}, {kKeyRefusedVersion, a.version},
      {kKeyRefusedKind, a.kind},    {kKeyRefusedReason, a.reason},  {kKeyRefusedAt, a.at},
  };
}

// A SHA-256 as the manifest gives it: 64 hex digits, taken in lower case.
std::optional<QString> memberSha256(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const QString text = v.toString().trimmed().toLower();
  if (text.size() != 64) return std::nullopt;
  for (const QChar c : text) {
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
          (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
      return std::nullopt;
    }
  }
  return text;
}

// The manifest's publication time: ISO 8601 with its zone ("Z" or an offset); a time without
// one could mean any of 24 hours.
std::optional<QDateTime> memberTime(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const QDateTime t = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
  if (!t.isValid() || t.timeSpec() == Qt::LocalTime) return std::nullopt;
  return t.toUTC();
}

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

namespace {

QString updatesFolderPath(const QString& chosen) {
  return chosen.isEmpty() ? platform::downloadsAppFolder() + QStringLiteral("/updates") : chosen;
}

}  // namespace

QString UpdateService::defaultUpdatesFolder() { return updatesFolderPath({}); }

QString UpdateService::updatesFolder() const {
  const QString folder = QDir(updatesFolderPath(options_.updatesFolder)).absolutePath();
  // Files that get run are kept here: the program's folder under downloads and this one below
  // it (or a chosen folder as a whole) are used only as the shop's own, closed to others.
  const QString own =
      options_.updatesFolder.isEmpty() ? platform::downloadsAppFolder() : folder;
  QString why;
  if (!platform::makeFolder(folder, &why, own)) throw std::runtime_error(why.toStdString());
  return folder;
}

void UpdateService::removeWriterLeftovers() const {
  platform::removeWholeFileLeftovers(updatesFolderPath(options_.updatesFolder));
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

UpdateCheckResult UpdateService::checkAndDownload(bool retry) {
  try {
    QString base = options_.endpoint.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base.isEmpty()) return failedResult(kNoEndpoint);
    const QUrl manifestUrl(base + QStringLiteral("/latest.json"), QUrl::StrictMode);
    if (!manifestUrl.isValid() ||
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
    const std::optional<QDateTime> published = memberTime(m.value(QStringLiteral("published_at")));

    // A manifest dated more than a day after this computer's clock is not believed: remembered,
    // its time would make every genuine manifest after it look old.
    const QDateTime now = nowUtc();
    if (published && *published > now.addSecs(kMostAheadSeconds)) {
      _log(QStringLiteral("manifest refused: published ") + published->toString(Qt::ISODate) +
           QStringLiteral(", more than a day after this computer's clock (") +
           now.toString(Qt::ISODate) + QStringLiteral(")"));
      return failedResult(kManifestAhead);
    }
    // An old genuine manifest replayed to hold the shop back: refused once a newer one was
    // believed. Equal times pass (the same manifest fetched again).
    const std::optional<QDateTime> newest = _newestBelieved();
    if (published && newest && *published < *newest) return failedResult(kBadManifest);

    const QString patchUrl =
        memberText(m.value(QStringLiteral("patch_url"))).value_or(QString()).trimmed();
    QString kind = kPatch;
    QString address = patchUrl;
    std::optional<qint64> size = memberSize(m.value(QStringLiteral("patch_size")));
    std::optional<QString> sha256 = memberSha256(m.value(QStringLiteral("patch_sha256")));
    if (patchUrl.isEmpty()) {
      kind = kInstaller;
      address = memberText(m.value(QStringLiteral("url"))).value_or(QString()).trimmed();
      size = memberSize(m.value(QStringLiteral("size")));
      sha256 = memberSha256(m.value(QStringLiteral("sha256")));
    }

    UpdateCheckResult result;
    result.success = true;
    result.currentVersion = currentVersion;
    result.latestVersion = version;
    result.kind = kind;
    // Versions first: a manifest that offers nothing newer says so whatever members it lacks.
    if (!_isNewer(version)) {
      // Found to be not newer: its time is believed from now on.
      if (published && (!newest || *published > *newest)) {
        memory().setValue(kKeyPublishedAt, published->toString(Qt::ISODateWithMs));
      }
      result.updateAvailable = false;
      result.message = kUpToDate;
      return result;
    }
    // A version that would be installed needs its manifest's time.
    if (!published) return failedResult(kBadManifest);
    result.updateAvailable = true;
    if (address.isEmpty()) {
      result.kind = kInstaller;
      result.message = kNoDownloadAddress;
      return result;
    }
    // The file's own signature does not say which version it is: only the digest and size the
    // signed manifest names tie the download to this version.
    if (!sha256 || !size || *size <= 0) return failedResult(kBadManifest);
    result.sha256 = *sha256;
    const QString refused = kRefusedPrefix + version + kRefusedSuffix;
    // A relative address is taken relative to the manifest.
    const QUrl downloadUrl = manifestUrl.resolved(QUrl(address));
    // The very file refused before is not fetched again until the manifest names another one,
    // or a retry asks for it; a file refused for its name alone, until it comes under another.
    if (!retry && memory().value(kKeyRefused) == *sha256) {
      const QString refusedName = memory().value(kKeyRefusedName);
      if (refusedName.isEmpty() || refusedName == _downloadFileName(downloadUrl)) {
        result.message = refused;
        return result;
      }
    }
    QString file;
    try {
      file = _downloadInstaller(downloadUrl, *size, *sha256, version, kind);
    } catch (const DownloadRefused&) {
      result.message = refused;
      return result;
    }
    offeredAt_.insert(*sha256, *published);
    result.url = downloadUrl.toString();
    result.downloadedFile = file;
    result.message = (kind == kPatch ? kDownloadedPatch : kDownloadedInstaller) + version +
                     QStringLiteral(": ") + file;
    return result;
  } catch (const on_demand::LibraryUnavailable& e) {
    // The signature check could not run: no manifest is believed, and the reason is named.
    return failedResult(kCheckFailed + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  } catch (const platform::FileWriteError& e) {
    // The download could not be kept on this computer (a full disk): nothing was kept.
    _log(QStringLiteral("download not kept: ") + QString::fromUtf8(e.what()));
    return failedResult(kCannotSave);
  } catch (...) {
    return failedResult(kNoConnection);
  }
}

QString UpdateService::_downloadInstaller(const QUrl& url, qint64 expectedSize,
                                         const QString& sha256, const QString& version,
                                         const QString& kind) {
  if (!url.isValid() || url.scheme() != QLatin1String("https")) {
    throw std::runtime_error(kDownloadFailed.toStdString());
  }
  const QDir folder(updatesFolder());
  const QString target = folder.filePath(_downloadFileName(url));
  const QString signaturePath = target + QStringLiteral(".sig");

  UpdateAttempt refusal;
  refusal.version = version;
  refusal.sha256 = sha256;
  refusal.kind = kind;
  refusal.at = QString::fromStdString(platform::nowText());
  // The file is the manifest's (its digest matched) but not the publisher's, or it cannot be
  // kept with its signature: deleted, and not fetched again until the manifest names another
  // file.
  const auto refuse = [&](const QString& why) {
    QFile::remove(target);
    QFile::remove(signaturePath);
    _refuseDownload(refusal, why, why == kNameTooLong ? QFileInfo(target).fileName() : QString());
    throw DownloadRefused{};
  };
  // A name that leaves no room for ".sig" beside it (or that the file system cannot take at
  // all) could only ever be kept unsigned: refused before a byte is fetched, like an archive
  // member name too long for the file system.
  if (!platform::nameFits(folder.absolutePath(), QFileInfo(signaturePath).fileName())) {
    _log(QStringLiteral("download refused: the name ") + QFileInfo(target).fileName() +
         QStringLiteral(" leaves no room for its signature file in ") + folder.absolutePath());
    refuse(kNameTooLong);
  }
  // A name the file system refuses, for the file or its signature, is the download's fault,
  // not the disk's: refused, never kept without its signature.
  const auto refusingLongNames = [&](const auto& write) {
    try {
      write();
    } catch (const platform::FileWriteError& e) {
      if (!e.nameTooLong()) throw;
      _log(QStringLiteral("download refused: ") + QString::fromUtf8(e.what()));
      refuse(kNameTooLong);
    }
  };
  const auto keepSignature = [&](const QByteArray& signature) {
    refusingLongNames([&] { platform::writeWholeFile(signaturePath, signature); });
  };
  // Its signature checks out: a refusal of this file made before is over.
  const auto accepted = [&] {
    if (memory().value(kKeyRefused) == sha256) memory().setValues(refusalValues());
    return target;
  };

  // A complete earlier download is used as it is only when it is the very file the manifest
  // names and its signature checks out; a missing or failing signature is fetched again.
  const QFileInfo existing(target);
  if (existing.isFile() && existing.size() == expectedSize && sha256Of(target) == sha256) {
    QByteArray kept;
    QFile sig(signaturePath);
    if (sig.open(QIODevice::ReadOnly)) kept = sig.read(kMaxSignatureBytes);
    if (!kept.isEmpty() && verifySignature(target, kept, options_.publicKey)) return accepted();
    const QByteArray signature = _fetchSignature(url);
    if (!verifySignature(target, signature, options_.publicKey)) refuse(kUnverified);
    keepSignature(signature);
    return accepted();
  }

  // Streamed into the program's one writer: the target is replaced only by a whole file.
  platform::WholeFile out(target, 0600);
  ReplyPtr reply(_get(url, options_.downloadTimeoutMs, false));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 written = 0;
  bool badStatus = false;
  bool tooLong = false;
  std::optional<platform::FileWriteError> writeError;
  const auto drain = [&] {
    if (badStatus || writeError || tooLong) return;
    if (!isSuccessStatus(httpStatus(reply.get()))) {
      badStatus = true;
      abortLater(reply.get());
      return;
    }
    // Nothing past the manifest's size is written: the transfer ends there.
    const QByteArray chunk = reply->readAll();
    if (written + chunk.size() > expectedSize) {
      tooLong = true;
      abortLater(reply.get());
      return;
    }
    // Runs inside the network's signal: an error is kept, never thrown through the event loop.
    try {
      out.write(chunk);
    } catch (const platform::FileWriteError& e) {
      writeError = e;
      abortLater(reply.get());
      return;
    }
    hash.addData(chunk);
    written += chunk.size();
  };
  connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
  connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
    bool known = false;
    const qint64 announced =
        reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > expectedSize && !tooLong) {
      tooLong = true;
      abortLater(reply.get());
    }
  });
  connect(reply.get(), &QNetworkReply::downloadProgress, this,
          [this](qint64 received, qint64 total) { Q_EMIT downloadProgress(received, total); });
  const bool finished = _wait(reply.get());
  if (finished && reply->error() == QNetworkReply::NoError) drain();

  if (writeError) throw *writeError;
  if (!finished) throw std::runtime_error(kDownloadFailed.toStdString());
  const auto status = httpStatus(reply.get());
  if (badStatus || (status && !isSuccessStatus(status))) {
    throw std::runtime_error(kDownloadFailed.toStdString());
  }
  if (tooLong) throw std::runtime_error(kSizeMismatch.toStdString());
  if (reply->error() != QNetworkReply::NoError || !status) {
    throw std::runtime_error(kDownloadFailed.toStdString());
  }
  if (written != expectedSize) throw std::runtime_error(kSizeMismatch.toStdString());
  // Another file than the manifest names (an older genuine build among them) is refused
  // before its signature is even asked for.
  if (QString::fromLatin1(hash.result().toHex()) != sha256) {
    throw std::runtime_error("the download's SHA-256 differs from the manifest's");
  }
  const QByteArray signature = _fetchSignature(url);

  // The signature of an earlier file must not stay beside this one.
  QFile::remove(signaturePath);
  refusingLongNames([&] { out.commit(); });
  if (!verifySignature(target, signature, options_.publicKey)) refuse(kUnverified);
  keepSignature(signature);
  return accepted();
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

UpdateMemory& UpdateService::memory() {
  if (!options_.memory) options_.memory = std::make_shared<MemoryInProcess>();
  return *options_.memory;
}

void UpdateService::setMemory(std::shared_ptr<UpdateMemory> memory) {
  options_.memory = std::move(memory);
}

QString UpdateService::sha256Of(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

QString UpdateService::_resultFile() { return QDir(updatesFolder()).filePath(kResultFileName); }

void UpdateService::remember(const UpdateAttempt& attempt) { _remember(attempt); }

void UpdateService::_remember(const UpdateAttempt& a, const std::optional<QDateTime>& published) {
  QList<QPair<QString, QString>> values = attemptValues(a);
  // An install tried after a refused download is what the updates section shows from now on;
  // the refused digest itself stays refused.
  values.append({kKeyRefusedAt, QString()});
  // The manifest whose offer was installed: its time is believed from now on (it was checked
  // against the clock when the manifest was read).
  if (published) {
    const std::optional<QDateTime> newest = _newestBelieved();
    if (!newest || *published > *newest) {
      values.append({kKeyPublishedAt, published->toString(Qt::ISODateWithMs)});
    }
  }
  memory().setValues(values);
}

namespace {

UpdateAttempt refusedAttempt(const UpdateAttempt& attempt, const QString& why) {
  UpdateAttempt a = attempt;
  a.state = UpdateAttempt::State::NotApplied;
  a.reason = why;
  return a;
}

QString refusalLogLine(const UpdateAttempt& a, const QString& refusedName) {
  return QStringLiteral("download refused (") + a.reason + QStringLiteral("): version ") +
         a.version + QStringLiteral(", sha256 ") + a.sha256 +
         (refusedName.isEmpty()
              ? QStringLiteral("; not fetched again until the manifest names another file")
              : QStringLiteral("; not fetched again under the name ") + refusedName);
}

}  // namespace

void UpdateService::_refuse(const UpdateAttempt& attempt, const QString& why) {
  const UpdateAttempt a = refusedAttempt(attempt, why);
  _log(refusalLogLine(a, {}));
  // The install tried and refused is the last install; its digest is the refused one.
  UpdateAttempt digestOnly;
  digestOnly.sha256 = a.sha256;
  QList<QPair<QString, QString>> values = attemptValues(a);
  values.append(refusalValues(digestOnly));
  memory().setValues(values);
}

void UpdateService::_refuseDownload(const UpdateAttempt& attempt, const QString& why,
                                    const QString& refusedName) {
  const UpdateAttempt a = refusedAttempt(attempt, why);
  _log(refusalLogLine(a, refusedName));
  memory().setValues(refusalValues(a, refusedName));
}

std::optional<QDateTime> UpdateService::_newestBelieved() {
  const QString text = memory().value(kKeyPublishedAt);
  if (text.isEmpty()) return std::nullopt;
  const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  // Remembered by an older release, or before this computer's clock was put back: a time this
  // far ahead would refuse every genuine manifest, so it is not used.
  const QDateTime now = nowUtc();
  if (t.toUTC() > now.addSecs(kMostAheadSeconds)) {
    _log(QStringLiteral("the remembered manifest time ") + t.toUTC().toString(Qt::ISODate) +
         QStringLiteral(" is more than a day after this computer's clock (") +
         now.toString(Qt::ISODate) + QStringLiteral("); not used"));
    return std::nullopt;
  }
  return t.toUTC();
}

std::optional<UpdateAttempt> UpdateService::lastAttempt() {
  // The install record first: the patch script's report is taken in whatever is shown.
  std::optional<UpdateAttempt> install = _lastInstall();
  UpdateMemory& m = memory();
  if (m.value(kKeyRefused).isEmpty() || m.value(kKeyRefusedAt).isEmpty()) return install;
  UpdateAttempt refused;
  refused.sha256 = m.value(kKeyRefused);
  refused.version = m.value(kKeyRefusedVersion);
  refused.kind = m.value(kKeyRefusedKind);
  refused.state = UpdateAttempt::State::NotApplied;
  refused.reason = m.value(kKeyRefusedReason);
  refused.at = m.value(kKeyRefusedAt);
  return refused;
}

std::optional<UpdateAttempt> UpdateService::_lastInstall() {
  UpdateMemory& m = memory();
  UpdateAttempt a;
  a.sha256 = m.value(kKeySha256);
  if (a.sha256.isEmpty()) return std::nullopt;
  a.version = m.value(kKeyVersion);
  a.kind = m.value(kKeyKind);
  a.state = stateFromText(m.value(kKeyState));
  a.reason = m.value(kKeyReason);
  a.at = m.value(kKeyAt);
  if (a.state != UpdateAttempt::State::Pending || a.kind != kPatch) return a;

  // The patch script's report of this very archive, written before it restarted the program.
  QFile report(_resultFile());
  if (!report.open(QIODevice::ReadOnly)) return a;
  QString digest;
  QString outcome;
  const QByteArray bom("\xEF\xBB\xBF");
  for (QByteArray line : report.read(4096).split('\n')) {
    if (line.startsWith(bom)) line = line.mid(bom.size());
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.startsWith(QLatin1String("sha256="))) digest = text.mid(7).trimmed().toLower();
    if (text.startsWith(QLatin1String("result="))) outcome = text.mid(7).trimmed();
  }
  if (digest != a.sha256 || outcome.isEmpty()) return a;
  if (outcome == QLatin1String("applied")) {
    a.state = UpdateAttempt::State::Applied;
  } else {
    a.state = UpdateAttempt::State::NotApplied;
    const QString prefix = QStringLiteral("not applied: ");
    a.reason = outcome.startsWith(prefix) ? outcome.mid(prefix.size()).section(QLatin1Char(' '), 0, 0)
                                          : QStringLiteral("no-result");
  }
  // The outcome of the same install: what the updates section shows stays as it was.
  memory().setValues(attemptValues(a));
  return a;
}

bool UpdateService::alreadyTried(const UpdateCheckResult& result) {
  if (!result.sha256) return false;
  // Judged by the last install alone: a download refused since (for its name or its bytes) was
  // never run and does not make an installed patch new again.
  const std::optional<UpdateAttempt> last = _lastInstall();
  // Releases before kept a name refusal in the install record: that file was never run nor
  // read, so the same file under a name that fits is a first try.
  return last && last->sha256 == *result.sha256 && last->reason != kNameTooLong;
}

void UpdateService::installDownloadedUpdate(const QString& file, const QString& version) {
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
  const bool patch = info.fileName().endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
  UpdateAttempt attempt;
  attempt.version = version;
  attempt.sha256 = sha256Of(path);
  attempt.kind = patch ? kPatch : kInstaller;
  attempt.at = QString::fromStdString(platform::nowText());
  if (!verifySignature(path, signature, options_.publicKey)) {
    // Whatever is in the file, it is not the publisher's: it must not stay where a later
    // check would reuse it, and the same file is not fetched again.
    QFile::remove(path);
    QFile::remove(signaturePath);
    _refuse(attempt, kUnverified);
    throw UpdateInstallError(UpdateInstallError::Reason::Unverified, kFileMissing);
  }
  // The time of the manifest that offered this very file, believed once it is installed.
  const std::optional<QDateTime> offeredAt =
      offeredAt_.contains(attempt.sha256) ? std::optional(offeredAt_.value(attempt.sha256))
                                          : std::nullopt;

  if (patch) {
    try {
      _installPatchZip(path, attempt.sha256);
    } catch (const UpdateInstallError& e) {
      if (e.reason() == UpdateInstallError::Reason::ArchiveRefused) {
        // Deleted as damaged or unsafe: the same archive is not fetched again.
        _refuse(attempt, QStringLiteral("archive-refused"));
      } else {
        attempt.state = UpdateAttempt::State::NotApplied;
        attempt.reason = QStringLiteral("start-failed");
        _remember(attempt);
      }
      throw;
    }
    // Remembered before the program ends: the next start does not apply the same archive
    // again whatever the script makes of it.
    attempt.state = UpdateAttempt::State::Pending;
    _remember(attempt, offeredAt);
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
    _log(QStringLiteral("installer not started: ") + path);
    attempt.state = UpdateAttempt::State::NotApplied;
    attempt.reason = QStringLiteral("start-failed");
    _remember(attempt);
    throw UpdateInstallError(UpdateInstallError::Reason::StartFailed,
                             QStringLiteral("cannot start the installer ") + path);
  }
  // The installer closes and restarts the program itself; this one keeps running meanwhile.
  _log(QStringLiteral("installer started: ") + path + QStringLiteral(" (version ") + version +
       QStringLiteral("); the program keeps running"));
  attempt.state = UpdateAttempt::State::Started;
  _remember(attempt, offeredAt);
}

void UpdateService::_log(const QString& line) {
  // The same log the patch script writes, with the same time stamp.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      platform::clock().now().time_since_epoch())
                      .count();
  const QString time =
      QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Best effort, as the log is; a full disk leaves no empty log behind, and a folder that is not
  // the shop's own takes no line.
  QString folder;
  try {
    folder = updatesFolder();
  } catch (const std::exception&) {
    return;
  }
  platform::appendLogEntry(QDir(folder).filePath(kLogFileName),
                           (time + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

void UpdateService::_installPatchZip(const QString& archive, const QString& sha256) {
  const QString program = options_.programPath.isEmpty()
                              ? QCoreApplication::applicationFilePath()
                              : QFileInfo(options_.programPath).absoluteFilePath();
  const QString programFolder = QFileInfo(program).absolutePath();
  const qint64 pid =
      options_.processId > 0 ? options_.processId : QCoreApplication::applicationPid();
  const QDir archiveFolder = QFileInfo(archive).absoluteDir();

  // The whole archive is read here, while the program still runs: a damaged or unsafe archive
  // is refused and deleted, and the shop keeps working.
  StagedPatch staged;
  try {
    staged = patch_archive::stage(archive, programFolder, QFileInfo(program).fileName());
  } catch (const PatchArchiveError& e) {
    const QString why = QString::fromUtf8(e.what());
    if (!e.damaged()) {
      _log(QStringLiteral("not applied: cannot stage ") + archive + QStringLiteral(": ") + why);
      throw UpdateInstallError(UpdateInstallError::Reason::StartFailed,
                               QStringLiteral("cannot stage the patch: ") + why);
    }
    QFile::remove(archive);
    QFile::remove(archive + QStringLiteral(".sig"));
    _log(QStringLiteral("not applied: archive ") + archive + QStringLiteral(" refused: ") + why);
    throw UpdateInstallError(UpdateInstallError::Reason::ArchiveRefused,
                             QStringLiteral("patch archive refused: ") + why);
  }

  const platform::PatchScript script = platform::patchScript();
  const QString scriptPath = archiveFolder.filePath(script.fileName);
  platform::PatchScriptArguments arguments;
  arguments.archive = archive;
  arguments.staging = staged.staging;
  arguments.programFolder = programFolder;
  arguments.program = program;
  arguments.resultFile = archiveFolder.filePath(kResultFileName);
  arguments.sha256 = sha256;
  arguments.processId = pid;
  arguments.delaySeconds = options_.patchDelaySeconds;
  arguments.waitSeconds = options_.patchWaitSeconds;
  platform::DetachedStart start = platform::patchScriptStart(scriptPath, arguments);
  start.workingDirectory = archiveFolder.absolutePath();
  start.logFile = archiveFolder.filePath(kLogFileName);
  QFile::remove(arguments.resultFile);
  // Nothing is started unless the whole script is on the disk: an empty script would end the
  // program for nothing.
  QString why;
  try {
    platform::writeWholeFile(scriptPath, script.text);
  } catch (const std::exception& e) {
    why = QStringLiteral(": ") + QString::fromUtf8(e.what());
  }
  if (!why.isEmpty() || !platform::startDetached(start)) {
    QDir(staged.staging).removeRecursively();
    _log(QStringLiteral("not applied: cannot start the patch script ") + scriptPath + why);
    throw UpdateInstallError(UpdateInstallError::Reason::StartFailed,
                             QStringLiteral("cannot start the patch script ") + scriptPath);
  }
}
