#include "screens/management_panels/settings_panel_printers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <mutex>
#include <utility>
#include <vector>

#include "on_demand/printer_names.h"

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
  return on_demand::availablePrinterNames();
}

PrinterEnumerator& printerEnumerator() {
  static PrinterEnumerator enumerator = systemPrinterNames;
  return enumerator;
}

namespace {

using PrintersDone = std::function<void(const std::optional<QStringList>&)>;

// The requests waiting for the enumeration that runs; user-interface thread only.
struct Enumeration {
  bool running = false;
  std::vector<std::pair<QPointer<QObject>, PrintersDone>> waiting;
};

Enumeration& enumeration() {
  static Enumeration e;
  return e;
}

// A thread of its own: a print service that hangs holds this one thread, never the
// application's shared pool (which other work waits on). Never destroyed, so that closing the
// program does not wait for a hung print service; the thread ends when idle.
QThreadPool& printerPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(1000);
    return p;
  }();
  return *pool;
}

}  // namespace

void enumeratePrintersInBackground(QObject* context, PrintersDone done) {
  Enumeration& e = enumeration();
  e.waiting.emplace_back(QPointer<QObject>(context), std::move(done));
  // One enumeration at a time: its answer serves every request made while it runs.
  if (e.running) return;
  e.running = true;
  // The enumerator is copied now, so that a later replacement does not reach a running job.
  PrinterEnumerator enumerate = printerEnumerator();
  printerPool().start([enumerate]() {
    std::optional<QStringList> names;
    try {
      names = enumerate ? enumerate() : std::nullopt;
    } catch (...) {
      // A platform error counts as no print service; the screen shows no error for it.
      names = std::nullopt;
    }
    // The answer goes through the application object, which outlives every panel; a panel
    // may be gone by the time it arrives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [names] {
          Enumeration& e = enumeration();
          e.running = false;
          const auto waiting = std::exchange(e.waiting, {});
          for (const auto& [guard, done] : waiting) {
            if (guard) done(names);
          }
        },
        Qt::QueuedConnection);
  });
}

bool waitForPrinterEnumeration(int timeoutMs) { return printerPool().waitForDone(timeoutMs); }
