#pragma once
// The printers the system offers, through Qt's print support opened on the first call: only
// the settings panel's printer menu lists them, and nothing else of that library is used.
#include <QStringList>
#include <optional>

namespace on_demand {

// The printer names, or nothing when the print support cannot be opened (the reason goes to
// the warning log and the menu keeps the printers it knows).
std::optional<QStringList> availablePrinterNames();

}  // namespace on_demand
