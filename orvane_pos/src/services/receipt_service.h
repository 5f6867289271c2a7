#pragma once
// ReceiptService writes the program's one PDF document: the sheet of a daily shortage record,
// handed to whoever gathers the goods. A4 portrait, right to left, one TrueType font embedded
// for regular and bold text alike. A record too long for one page continues on the next pages
// with the table header repeated; nothing is cut off.
#include <QByteArray>
#include <QString>
#include <optional>

#include "models/people.h"
#include "models/settings.h"
#include "models/shortages.h"

class ReceiptService {
 public:
  // documentsFolder: the user's documents folder to write under; empty asks the platform.
  explicit ReceiptService(QString documentsFolder = {});

  // Writes documents/"Orvane Lumo"/shortages/daily_shortage_<number>_<yyyyMMdd_HHmmss>.pdf
  // (an existing file of that name is replaced) and returns its path. Throws
  // std::runtime_error when the folder or the file cannot be written.
  QString saveDailyShortagePdf(const AppSettings& settings, const DailyShortage& record,
                               const std::optional<UserSession>& session) const;
  // Removes what a sheet's writer killed mid-write left in the shortages folder.
  void removeWriterLeftovers() const;

  // The document's bytes. fontFile is the TrueType file to embed; empty uses the writer's
  // default font.
  static QByteArray renderDailyShortagePdf(const AppSettings& settings, const DailyShortage& record,
                                           const std::optional<UserSession>& session,
                                           const QString& fontFile);

  // A quantity as the sheet shows it: two decimals for kilograms, whole numbers for boxes and
  // cartons, halves rounded away from zero.
  static QString quantityText(double quantity, ShortageUnit unit);

 private:
  QString documentsFolder_;
};
