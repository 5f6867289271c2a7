#include "app_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QSet>

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/path_trust.h"

QString defaultAppFontsFolder() {
  // The program's own folder only: where it cannot be told (its name is not text) Qt names the
  // working folder instead, and fonts found there may be anyone's.
  const std::optional<QString> folder = platform::programFolder();
  return folder ? QDir(*folder).filePath(QStringLiteral("fonts")) : QString();
}

QStringList appFontFallbacks() {
  return {QString::fromLatin1(kAppFontLatinFamily), QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"),
          QStringLiteral("Arial"), QStringLiteral("Noto Sans Arabic")};
}

namespace {

// Registers every Cairo file of the folder; no substitutes. The font database is thread-safe, so
// this may run on a worker thread while the application object exists.
AppFontsResult registerAppFonts(const QString& folder) {
  // Registered files are remembered for the life of the process: the font database keeps them.
  static QSet<QString> registered;
  static std::mutex registeredMutex;
  const std::lock_guard lock(registeredMutex);
  AppFontsResult result;
  if (folder.isEmpty()) return result;  // not the working folder: no folder at all
  const QDir dir(folder);
  const QStringList files = dir.entryList({QStringLiteral("cairo-*.ttf")}, QDir::Files, QDir::Name);
  for (const QString& fileName : files) {
    const QString path = dir.absoluteFilePath(fileName);
    if (!registered.contains(path)) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly) || QFontDatabase::addApplicationFontFromData(file.readAll()) < 0) {
        result.failedFiles << path;
        continue;
      }
      registered.insert(path);
    }
    result.loadedFiles << path;
    result.cairoAvailable = result.cairoAvailable || !isAppFontLatinFile(fileName);
  }
  return result;
}

// Cairo's stand-ins where it lacks a character. Qt keeps substitutes in one table that no lock
// guards, and every text measurement on any thread reads it: a write while the fonts worker
// measures frees strings the worker is copying (a start died of the heap damage). So the table
// is written on the calling thread before the worker starts, and later only when it differs,
// which after that first write it no longer does.
void substituteAppFontFallbacks() {
  const QString family = QString::fromLatin1(kAppFontFamily);
  const QStringList wanted = appFontFallbacks();
  const QStringList current = QFont::substitutes(family);
  bool same = current.size() == wanted.size();
  for (qsizetype i = 0; same && i < wanted.size(); ++i) {
    same = current.at(i).compare(wanted.at(i), Qt::CaseInsensitive) == 0;
  }
  if (same) return;
  QFont::removeSubstitutions(family);
  QFont::insertSubstitutions(family, wanted);
}

// Work started ahead by the functions below, waited for by loadAppFonts.
struct FontsAhead {
  std::mutex mutex;
  std::shared_future<void> configuration;
  QString folder;
  std::future<AppFontsResult> registration;
  std::thread worker;  // registers, then looks up the fallbacks; joined when the program ends
};
FontsAhead& fontsAhead() {
  static FontsAhead ahead;
  return ahead;
}

// The registration started ahead for `folder`, waited for; none when nothing was started for it.
std::optional<AppFontsResult> takeRegistrationAhead(const QString& folder) {
  std::future<AppFontsResult> registration;
  QString registeredFolder;
  {
    FontsAhead& ahead = fontsAhead();
    const std::lock_guard lock(ahead.mutex);
    registration = std::move(ahead.registration);
    registeredFolder = ahead.folder;
  }
  if (!registration.valid()) return std::nullopt;
  AppFontsResult result = registration.get();
  if (registeredFolder != folder) return std::nullopt;
  return result;
}

}  // namespace

void readFontConfigurationAhead() {
  FontsAhead& ahead = fontsAhead();
  const std::lock_guard lock(ahead.mutex);
  if (ahead.configuration.valid()) return;
  ahead.configuration = std::async(std::launch::async, [] { FcInit(); }).share();
}

void loadAppFontsAhead(const QString& folder) {
  // A worker of an earlier call, whose registration was taken, may still be looking up the
  // fallbacks: it is waited for once the new one is started.
  std::thread earlier;
  FontsAhead& ahead = fontsAhead();
  std::unique_lock lock(ahead.mutex);
  if (ahead.registration.valid()) return;
  earlier = std::move(ahead.worker);
  ahead.folder = folder;
  std::promise<AppFontsResult> registered;
  ahead.registration = registered.get_future();
  substituteAppFontFallbacks();
  ahead.worker = std::thread([folder, configuration = ahead.configuration,
                              registered = std::move(registered)]() mutable {
    try {
      if (configuration.valid()) configuration.wait();
      AppFontsResult result = registerAppFonts(folder);
      // Reading the system's font list is the first text measurement's largest cost; it is done
      // here, once the program's files are in it.
      QFontDatabase::families();
      registered.set_value(std::move(result));
    } catch (...) {
      registered.set_exception(std::current_exception());
      return;
    }
    // Then, while the screen is made, the families that stand in for Cairo where it lacks a
    // character (fontconfig sorts every installed font for each script): Qt keeps them for the
    // whole program, so the first face finds them ready. Text in Cairo's Latin part asks for
    // those of common text, an ellipsis in Arabic text those of Arabic text.
    const QFontMetrics metrics{QFont(QString::fromLatin1(kAppFontFamily))};
    metrics.horizontalAdvance(QStringLiteral("p"));
    metrics.horizontalAdvance(QString::fromUtf8("\u0627\u2026"));
  });
  // Work still running when the application goes must not outlive it.
  static const bool waitAtExit = [] {
    qAddPostRoutine([] {
      takeRegistrationAhead(QString());
      std::thread worker;
      {
        FontsAhead& ahead = fontsAhead();
        const std::lock_guard lock(ahead.mutex);
        worker = std::move(ahead.worker);
      }
      if (worker.joinable()) worker.join();
    });
    return true;
  }();
  Q_UNUSED(waitAtExit);
  lock.unlock();
  if (earlier.joinable()) earlier.join();
}

AppFontsResult loadAppFonts(const QString& folder) {
  std::optional<AppFontsResult> ahead = takeRegistrationAhead(folder);
  AppFontsResult result = ahead ? *std::move(ahead) : registerAppFonts(folder);
  // A worker started ahead may still be measuring text: in place since then, the table is not
  // written again.
  substituteAppFontFallbacks();
  return result;
}
