#pragma once
// The printers of the program settings: the names the shop has configured (chips), the one
// marked as default, and the names the printer menu offers (the system's printers merged with
// the configured ones). The rules live here, apart from the widgets, and the system's printers
// are asked for on a worker thread: a print service that is slow or absent never holds up the
// screen.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A stored list of names ("printers_json"): the text elements of a JSON array, trimmed, blanks
// and repeats dropped (the first occurrence keeps its place). A blank text, text that is not
// JSON, or JSON that is not an array gives the fallback.
QStringList _decodeStringList(const QString& text, const QStringList& fallback);

struct PrinterLists {
  QString selected;        // the default printer; empty for none
  QStringList available;   // what the printer menu offers, sorted by character codes
  QStringList configured;  // the chips, in the order they were added

  // The lists before anything is loaded: the stored printer name is the selected one as it
  // stands, and the only configured one (trimmed) unless it is blank.
  static PrinterLists fromStoredName(const QString& printerName);

  // Adds a typed or chosen name (trimmed) unless it is blank or already configured. The first
  // one added while none is selected becomes the selected one; a name the menu lacks joins it.
  void _addSelectedPrinter(const QString& name);
  // Drops the name; when it was the selected one, the first remaining printer is selected.
  void _removeSelectedPrinter(const QString& name);
  // The stored list read back (step two of loading the device lists).
  void applyStoredList(const QString& printersJson);
  // The system's printers arrived: none means the enumeration failed.
  void applySystemPrinters(const std::optional<QStringList>& names);
};

// The names of the installed printers; none when the platform has no print service to ask.
using PrinterEnumerator = std::function<std::optional<QStringList>()>;
std::optional<QStringList> systemPrinterNames();

// The enumerator the settings panel uses: systemPrinterNames unless replaced (tests, screenshots).
PrinterEnumerator& printerEnumerator();

// Runs printerEnumerator() on a thread of its own and hands its result to done on the
// user-interface thread, unless context is gone by then. A request made while an enumeration
// runs gets that enumeration's answer.
void enumeratePrintersInBackground(QObject* context,
                                   std::function<void(const std::optional<QStringList>&)> done);
// Waits until no enumeration runs (tests, benchmarks); false when the time ran out.
bool waitForPrinterEnumeration(int timeoutMs);
