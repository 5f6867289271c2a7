#include "startup/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "startup/startup_log.h"
#include "startup/startup_texts.h"

namespace startup {

namespace {

// The one translator of Qt's texts; owned by the application.
QPointer<QTranslator>& installedTranslator() {
  static QPointer<QTranslator> translator;
  return translator;
}

}  // namespace

bool installQtTranslations(const QString& folder) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // qtbase holds every text of the widgets the program uses; the other catalogues of Qt's
  // translations are for modules it does not load.
  const QString name = QStringLiteral("qtbase_ar");
  auto* translator = new QTranslator(app);
  const bool loaded = translator->load(name, from);
  QPointer<QTranslator>& installed = installedTranslator();
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  if (loaded) {
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
  }
  delete translator;
  _writeStartupLog(QString::fromUtf8(kQtTranslationsMissingText)
                       .arg(QDir::toNativeSeparators(QDir(from).filePath(name + QStringLiteral(".qm")))),
                   {});
  return false;
}

}  // namespace startup
