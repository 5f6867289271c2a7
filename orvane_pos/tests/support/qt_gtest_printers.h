#pragma once
// Lets GoogleTest print Qt texts in failure messages (as UTF-8).
#include <QString>
#include <QVariant>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << s.toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant& v, std::ostream* os) {
  *os << (v.isValid() ? v.toString().toStdString() : std::string("NULL"));
}
