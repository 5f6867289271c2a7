/*
 * Lists the system's printers by opening Qt print support on demand and calling its one resolved
 * function. When the library cannot be opened, a warning is logged and no list is returned.
 */
#include "on_demand/printer_names.h"

#include <QDebug>

#include "on_demand/library.h"

namespace {

// QPrinterInfo::availablePrinterNames(), a static member: called as a plain function that
// returns a QStringList.
constexpr std::array kNames = {"_ZN12QPrinterInfo21availablePrinterNamesEv"};
using AvailablePrinterNames = QStringList (*)();

}  // namespace

on_demand::Library& on_demand::qtPrintSupport() {
  static Library library(ORVANE_QT_PRINT_SUPPORT_SONAME, {kNames.begin(), kNames.end()});
  return library;
}

std::optional<QStringList> on_demand::availablePrinterNames() {
  try {
    // Index 0 is the only listed name.
    return reinterpret_cast<AvailablePrinterNames>(qtPrintSupport().function(0))();
  } catch (const LibraryUnavailable& e) {
    qWarning().noquote() << "printers:" << e.what();
    return std::nullopt;
  }
}
