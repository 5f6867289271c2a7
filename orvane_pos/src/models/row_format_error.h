#pragma once
// Thrown by every fromMap when a row cannot become its value: a required column is missing, a
// column holds a value of another type, or a date that must parse does not. The operation that
// was reading fails with it and hands back nothing, so a damaged row never turns into a
// plausible-looking product, price or record.
#include <QString>
#include <stdexcept>
#include <string>

class RowFormatError : public std::runtime_error {
 public:
  RowFormatError(QString typeName, QString column, const std::string& message)
      : std::runtime_error(message), typeName_(std::move(typeName)), column_(std::move(column)) {}
  // The value type that was being read ("Product") and the column at fault ("price_per_kg").
  const QString& typeName() const { return typeName_; }
  const QString& column() const { return column_; }

 private:
  QString typeName_;
  QString column_;
};
