/*
 * Implements the row rules every fromMap shares. value() treats an absent, invalid or NULL entry
 * alike as missing. The to* helpers check the QVariant's type and call fail(), which throws
 * RowFormatError naming the type and the column. The public readers combine these into required,
 * defaulted, optional and check-only reads. RowReader holds a reference to the row, so the row
 * must outlive the reader. The free functions parse and format stored times through the platform
 * parser and clock, as local QDateTime to the millisecond.
 */
#include "models/row_reader.h"

#include <QDate>
#include <QUuid>
#include <chrono>
#include <cmath>
#include <limits>

#include "models/row_format_error.h"

namespace models {
namespace {

// Only the listed numeric meta types count. Bool, a QString of digits or a byte array is rejected,
// so "12" in a price column throws.
bool isNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

bool isReal(const QVariant& v) {
  return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}

// name() can be null for a type without a registered name.
std::string typeNameOf(const QVariant& v) {
  const char* n = v.metaType().name();
  return n ? n : "unknown";
}

// "yyyy-MM-dd" naming a day that exists. Read by hand: QDate::fromString with a format builds
// a parser on every call, and lists of records read hundreds of dates at a time.
bool isCalendarDate(QStringView text) {
  const auto digits = [&](int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
      // isDigit also accepts non-ASCII digits such as Arabic-Indic ones. The 0x7F test rejects
      // those, so the subtraction of '0' only ever sees ASCII.
      if (!text[i].isDigit() || text[i].unicode() > 0x7F) return -1;
      value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
  };
  // The length test comes first because digits() indexes the text directly; with exactly 10
  // characters, indices 0 to 9 are in range.
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return false;
  const int year = digits(0, 4);
  const int month = digits(5, 2);
  const int day = digits(8, 2);
  // -1 marks a non-digit. QDate::isValid rejects a month of 13 or day 30 of February.
  return year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day);
}

}  // namespace

std::optional<QDateTime> parseDateTime(const QString& text) {
  const QString t = text.trimmed();
  // A whitespace-only text also gives none.
  if (t.isEmpty()) return std::nullopt;
  // The calendar date must exist; the platform parser normalises 31 February silently.
  if (t.size() >= 10 && !isCalendarDate(QStringView(t).left(10))) return std::nullopt;
  platform::TimePoint tp;
  if (platform::parseIsoTime(t.toStdString(), tp)) return toDateTime(tp);
  // Texts written elsewhere may carry a zone ("Z", "+03:00").
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  // Qt's result is accepted only when it carries a zone ("Z" or an offset). A zone-less text that
  // the platform parser refused is not rescued here.
  if (dt.isValid() && dt.timeSpec() != Qt::LocalTime) return dt.toLocalTime();
  return std::nullopt;
}

QString isoText(const QDateTime& time) {
  // Whole milliseconds since the epoch; QDateTime holds nothing finer.
  const platform::TimePoint tp{std::chrono::milliseconds(time.toMSecsSinceEpoch())};
  return QString::fromStdString(platform::isoTimeText(tp));
}

QDateTime toDateTime(platform::TimePoint t) {
  // floor rounds toward earlier times, so -1.5 ms becomes -2 ms, where a plain cast would give -1
  // ms.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

QDateTime nowLocal() { return toDateTime(platform::clock().now()); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QVariant RowReader::value(const char* column) const {
  const auto it = row_.constFind(QString::fromLatin1(column));
  // An invalid or null entry both come back as an invalid QVariant, which every reader takes to
  // mean missing.
  if (it == row_.constEnd() || !it->isValid() || it->isNull()) return {};
  return *it;
}

bool RowReader::has(const char* column) const { return value(column).isValid(); }

void RowReader::fail(const char* column, const std::string& problem) const {
  throw RowFormatError(QString::fromLatin1(typeName_), QString::fromLatin1(column),
                       std::string(typeName_) + " row: column \"" + column + "\" " + problem);
}

qint64 RowReader::toInteger(const char* column, const QVariant& v) const {
  if (!isNumber(v)) fail(column, "holds " + typeNameOf(v) + ", expected a number");
  if (isReal(v)) {
    const double d = v.toDouble();
    // Truncated like any integer conversion; a value that no integer can hold is damage.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
      fail(column, "holds " + std::to_string(d) + ", out of the integer range");
    }
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(d);
  }
  // An unsigned value above the qint64 maximum would turn negative through toLongLong, so it is
  // rejected first.
  if (v.metaType().id() == QMetaType::ULongLong &&
      v.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
    fail(column, "holds an integer out of range");
  }
  return v.toLongLong();
}

double RowReader::toDouble(const char* column, const QVariant& v) const {
  if (!isNumber(v)) fail(column, "holds " + typeNameOf(v) + ", expected a number");
  return v.toDouble();
}

QString RowReader::toText(const char* column, const QVariant& v) const {
  // Strict: a number in a text column throws instead of being converted.
  if (v.metaType().id() != QMetaType::QString) {
    fail(column, "holds " + typeNameOf(v) + ", expected a text");
  }
  return v.toString();
}

qint64 RowReader::requiredInteger(const char* column) const {
  const QVariant v = value(column);
  if (!v.isValid()) fail(column, "is missing");
  return toInteger(column, v);
}

QString RowReader::requiredText(const char* column) const {
  const QVariant v = value(column);
  if (!v.isValid()) fail(column, "is missing");
  return toText(column, v);
}

QDateTime RowReader::requiredDateTime(const char* column) const {
  // requiredText has already thrown for a missing or non-text value before any parsing is tried.
  const QString text = requiredText(column);
  const auto dt = parseDateTime(text);
  if (!dt) fail(column, "holds \"" + text.toStdString() + "\", which is not a date-time");
  return *dt;
}

qint64 RowReader::integerOr(const char* column, qint64 fallback) const {
  const QVariant v = value(column);
  return v.isValid() ? toInteger(column, v) : fallback;
}

int RowReader::requiredInt(const char* column) const {
  // Called only for its checks: missing, wrong type and qint64 range. intOr then reads the value
  // again and checks the int range, so its 0 fallback is never used.
  requiredInteger(column);
  return intOr(column, 0);
}

int RowReader::intOr(const char* column, int fallback) const {
  // The fallback is widened to qint64 and range-checked like a stored value.
  const qint64 n = integerOr(column, fallback);
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
    fail(column, "holds " + std::to_string(n) + ", out of range");
  }
  return static_cast<int>(n);
}

std::optional<qint64> RowReader::optionalInteger(const char* column) const {
  const QVariant v = value(column);
  if (!v.isValid()) return std::nullopt;
  return toInteger(column, v);
}

double RowReader::doubleOr(const char* column, double fallback) const {
  const QVariant v = value(column);
  return v.isValid() ? toDouble(column, v) : fallback;
}

QString RowReader::textOr(const char* column, const QString& fallback) const {
  const QVariant v = value(column);
  return v.isValid() ? toText(column, v) : fallback;
}

std::optional<QString> RowReader::optionalText(const char* column) const {
  const QVariant v = value(column);
  if (!v.isValid()) return std::nullopt;
  return toText(column, v);
}

std::optional<QDateTime> RowReader::optionalDateTime(const char* column) const {
  if (!has(column)) return std::nullopt;
  // Reached only when the value is present, so a non-text or unparseable value throws.
  return requiredDateTime(column);
}

std::optional<QDateTime> RowReader::lenientDateTime(const char* column) const {
  const QVariant v = value(column);
  // A missing column comes back as an invalid QVariant, which is not a QString, so it gives none
  // without throwing; so does any non-text value.
  if (v.metaType().id() != QMetaType::QString) return std::nullopt;
  return parseDateTime(v.toString());
}

QString RowReader::enumText(const char* column) const {
  const QVariant v = value(column);
  // Missing or non-text gives an empty text, which the enumeration readers turn into their
  // default.
  return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

void RowReader::checkNumber(const char* column, bool required) const {
  const QVariant v = value(column);
  if (!v.isValid()) {
    if (required) fail(column, "is missing");
    return;
  }
  // The converted value is discarded. Only the type is checked, so an integer and a real both
  // pass.
  toDouble(column, v);
}

void RowReader::checkText(const char* column, bool required) const {
  const QVariant v = value(column);
  if (!v.isValid()) {
    if (required) fail(column, "is missing");
    return;
  }
  toText(column, v);
}

}  // namespace models
