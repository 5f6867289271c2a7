#pragma once
// Zip archives made for the update tests, member by member, with libzip.
#include <QByteArray>
#include <QList>

// A member's Unix mode of 0 leaves it without one, as archives made on Windows are.
struct ZipMember {
  QByteArray name;
  QByteArray data;
  quint32 unixMode = 0100644;
  bool stored = false;  // no compression: the bytes stand in the archive as they are
};

// The archive's bytes; empty when libzip could not make it.
QByteArray makeZip(const QList<ZipMember>& members);
