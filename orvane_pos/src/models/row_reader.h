#pragma once
// Reading one database row (column name -> value) into a value type. Shared by every fromMap.
//
// Rules: a column that is absent or holds NULL is "missing" and gives the caller's default; a
// number column accepts an integer or a real and converts it; any other type in a column that is
// read or checked throws RowFormatError, as does a missing required column.
//
// Times: the value types keep parsed times as QDateTime in local time (millisecond precision;
// the stored texts may carry microseconds, which only the store itself needs).
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "platform/clock.h"

namespace models {

// Parses a stored time text as local time: "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.f]]" (also with
// a space for "T"), or full ISO-8601 with "Z" or an offset (converted to local time). None when
// the text is not a valid date-time.
std::optional<QDateTime> parseDateTime(const QString& text);
// The stored form of a time: ISO-8601 local time without zone, 3 fraction digits.
QString isoText(const QDateTime& time);
QDateTime toDateTime(platform::TimePoint t);
// Now, from the program clock, as local QDateTime.
QDateTime nowLocal();
// A fresh version-4 UUID, 36 characters, lower case.
QString newUuid();

class RowReader {
 public:
  RowReader(const QVariantMap& row, const char* typeName) : row_(row), typeName_(typeName) {}

  // Present and not NULL.
  bool has(const char* column) const;

  qint64 requiredInteger(const char* column) const;
  int requiredInt(const char* column) const;
  QString requiredText(const char* column) const;
  QDateTime requiredDateTime(const char* column) const;

  qint64 integerOr(const char* column, qint64 fallback) const;
  int intOr(const char* column, int fallback) const;
  std::optional<qint64> optionalInteger(const char* column) const;
  double doubleOr(const char* column, double fallback) const;
  QString textOr(const char* column, const QString& fallback) const;
  std::optional<QString> optionalText(const char* column) const;
  // Missing gives none; a present value must be a text that parses.
  std::optional<QDateTime> optionalDateTime(const char* column) const;
  // Never throws: missing, non-text, empty or unparseable all give none.
  std::optional<QDateTime> lenientDateTime(const char* column) const;
  // The text of an enumeration column, or an empty text when missing or not a text; the
  // enumeration readers turn anything unknown into their default, so this never throws.
  QString enumText(const char* column) const;

  // Columns that are checked and not kept.
  void checkNumber(const char* column, bool required = false) const;
  void checkText(const char* column, bool required = false) const;

 private:
  QVariant value(const char* column) const;
  [[noreturn]] void fail(const char* column, const std::string& problem) const;
  qint64 toInteger(const char* column, const QVariant& v) const;
  double toDouble(const char* column, const QVariant& v) const;
  QString toText(const char* column, const QVariant& v) const;

  const QVariantMap& row_;
  const char* typeName_;
};

}  // namespace models
