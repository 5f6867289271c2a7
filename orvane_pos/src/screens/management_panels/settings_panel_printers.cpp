#include "screens/management_panels/settings_panel_printers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QPointer>
#include <QPrinterInfo>
#include <QThreadPool>
#include <mutex>

QStringList _decodeStringList(const QString& text, const QStringList& fallback) {
  if (text.trimmed().isEmpty()) return fallback;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return fallback;
  QStringList out;
  for (const QJsonValue& v : doc.array()) {
    if (!v.isString()) continue;
    const QString name = v.toString().trimmed();
    if (!name.isEmpty() && !out.contains(name)) out.append(name);
  }
  return out;
}

PrinterLists PrinterLists::fromStoredName(const QString& printerName) {
  PrinterLists lists;
  lists.selected = printerName;
  const QString trimmed = printerName.trimmed();
  if (!trimmed.isEmpty()) lists.configured.append(trimmed);
  return lists;
}

void PrinterLists::_addSelectedPrinter(const QString& name) {
  const QString clean = name.trimmed();
  if (clean.isEmpty() || configured.contains(clean)) return;
  configured.append(clean);
  if (selected.isEmpty()) selected = clean;
  if (!available.contains(clean)) {
    available.append(clean);
    // Character codes, the same order in every locale.
    available.sort(Qt::CaseSensitive);
  }
}

void PrinterLists::_removeSelectedPrinter(const QString& name) {
  configured.removeAll(name);
  if (name == selected) selected = configured.isEmpty() ? QString() : configured.first();
}

void PrinterLists::applyStoredList(const QString& printersJson) {
  configured = _decodeStringList(printersJson, configured);
  if (selected.isEmpty() && !configured.isEmpty()) selected = configured.first();
}

void PrinterLists::applySystemPrinters(const std::optional<QStringList>& names) {
  if (!names) {
    // No print service: the menu offers the default printer alone, or stays as it was.
    if (!selected.isEmpty()) available = QStringList{selected};
    return;
  }
  QStringList merged;
  for (const QString& n : *names) {
    if (!merged.contains(n)) merged.append(n);
  }
  merged.sort(Qt::CaseSensitive);
  for (const QString& c : configured) {
    if (!merged.contains(c)) merged.append(c);
  }
  if (!selected.isEmpty() && !merged.contains(selected)) merged.prepend(selected);
  available = merged;
}

std::optional<QStringList> systemPrinterNames() {
  // The print-support plugin keeps process-wide state that it does not guard; one enumeration
  // at a time, whichever thread asks.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return QPrinterInfo::availablePrinterNames();
}

PrinterEnumerator& printerEnumerator() {
  static PrinterEnumerator enumerator = systemPrinterNames;
  return enumerator;
}

void enumeratePrintersInBackground(QObject* context,
                                   std::function<void(const std::optional<QStringList>&)> done) {
  // The enumerator is copied now, so that a later replacement does not reach a running job.
  PrinterEnumerator enumerate = printerEnumerator();
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([enumerate, guard, done]() {
    std::optional<QStringList> names;
    try {
      names = enumerate ? enumerate() : std::nullopt;
    } catch (...) {
      // A platform error counts as no print service; the screen shows no error for it.
      names = std::nullopt;
    }
    // The answer goes through the application object, which outlives every panel; the panel
    // itself may be gone by the time it arrives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done, names] {
          if (guard) done(names);
        },
        Qt::QueuedConnection);
  });
}
