/*
 * Turns a WOFF 1.0 font into a plain sfnt font. woffToSfnt reads the 44-byte header and the table
 * directory, inflates each compressed table, and, when a family name is given, replaces the name
 * table with the one renameFamily rebuilds. It then sorts the tables by tag and writes the sfnt
 * header, directory, 4-byte-padded table data and finally the head table's checkSumAdjustment. The
 * small helpers read and write big-endian integers and four-letter tags; any failure along the way
 * returns an empty array.
 */
#include "woff_font.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Reads big-endian with no bounds check, so the caller must make sure four bytes exist at the
// offset; bytes 00 01 00 00 read as 0x00010000.
quint32 readU32(const QByteArray& data, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
  return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
quint16 readU16(const QByteArray& data, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
  return quint16((p[0] << 8) | p[1]);
}
void putU32(QByteArray& data, qsizetype at, quint32 v) {
  data[at] = char(v >> 24);
  data[at + 1] = char(v >> 16);
  data[at + 2] = char(v >> 8);
  data[at + 3] = char(v);
}
void appendU32(QByteArray& data, quint32 v) {
  data.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
void appendU16(QByteArray& data, quint16 v) { data.append(char(v >> 8)).append(char(v)); }

quint32 tag(const char (&t)[5]) {
  return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) | (quint32(quint8(t[2])) << 8) |
         quint32(quint8(t[3]));
}

// The sfnt table checksum: the table is zero-padded to a multiple of four and its big-endian words
// are added, wrapping modulo 2^32; a 5-byte table is padded to 8 and gives two words.
quint32 tableChecksum(const QByteArray& table) {
  QByteArray padded = table;
  while (padded.size() % 4 != 0) {
    padded.append('\0');
  }
  quint32 sum = 0;
  for (qsizetype i = 0; i < padded.size(); i += 4) {
    sum += readU32(padded, i);
  }
  return sum;
}

struct Table {
  quint32 tag;
  QByteArray data;
};

// The name table with the family renamed. Static instances of a family often carry their weight
// in the family name ("Cairo SemiBold", style "Regular"), which would make each weight a family of
// its own; the weight word moves to the style name so that all weights share the new family.
QByteArray renameFamily(const QByteArray& name, const QString& newFamily) {
  // An empty result means failure, and woffToSfnt then returns an empty font too.
  if (name.size() < 6) {
    return {};
  }
  const quint16 format = readU16(name, 0);
  const quint16 count = readU16(name, 2);
  const quint16 stringOffset = readU16(name, 4);
  // The records take 12 bytes each after the 6-byte header, so 10 records need at least 126 bytes.
  if (format != 0 || name.size() < 6 + qsizetype(count) * 12) {
    return {};  // format 1 (language tags) is not used by these files
  }
  struct Record {
    quint16 platform, encoding, language, nameId;
    QByteArray bytes;
  };
  std::vector<Record> records;
  for (int i = 0; i < count; ++i) {
    const qsizetype at = 6 + qsizetype(i) * 12;
    Record r{readU16(name, at), readU16(name, at + 2), readU16(name, at + 4), readU16(name, at + 6), {}};
    const quint16 length = readU16(name, at + 8);
    // A record's string offset counts from the table's string area, not from the table's start.
    const qsizetype offset = qsizetype(stringOffset) + readU16(name, at + 10);
    if (offset + length > name.size()) {
      return {};
    }
    r.bytes = name.mid(offset, length);
    records.push_back(r);
  }
  // Platform 1 strings are taken as Latin-1 and all others as UTF-16BE; a trailing odd byte is
  // dropped.
  const auto decode = [](const Record& r) {
    if (r.platform == 1) {
      return QString::fromLatin1(r.bytes);
    }
    QString s;
    for (qsizetype i = 0; i + 1 < r.bytes.size(); i += 2) {
      s.append(QChar(char16_t((quint8(r.bytes[i]) << 8) | quint8(r.bytes[i + 1]))));
    }
    return s;
  };
  const auto encode = [](const Record& r, const QString& s) {
    if (r.platform == 1) {
      return s.toLatin1();
    }
    QByteArray b;
    for (QChar c : s) {
      appendU16(b, c.unicode());
    }
    return b;
  };
  const auto find = [&](quint16 id) {
    for (const Record& r : records) {
      if (r.nameId == id) {
        return decode(r);
      }
    }
    return QString();
  };
  const QString oldFamily = find(1);
  if (oldFamily.isEmpty()) {
    return {};
  }
  // The PostScript name ("Cairo-SemiBold") tells the base family apart from the weight word.
  const QString postScript = find(6);
  // With PostScript "Cairo-SemiBold" and family "Cairo SemiBold", base is "Cairo" and weightWord
  // is "SemiBold". Without a hyphen, or when the family does not start with the PostScript prefix,
  // base is the whole family and weightWord is empty, so the style records are left as they are.
  const QString base = postScript.contains(QLatin1Char('-')) && oldFamily.startsWith(postScript.section(QLatin1Char('-'), 0, 0))
                           ? postScript.section(QLatin1Char('-'), 0, 0)
                           : oldFamily;
  const QString weightWord = oldFamily.mid(base.size()).trimmed();
  QString newPostScriptBase = newFamily;
  // PostScript names carry no spaces, so "My Font" becomes "MyFont".
  newPostScriptBase.remove(QLatin1Char(' '));
  for (Record& r : records) {
    // Name IDs 1 and 16 (family, typographic family) take the new family, and 2 and 17 (subfamily,
    // typographic subfamily) take the weight word. IDs 3 and 4 (unique and full name) and ID 6
    // (PostScript) have the base replaced inside them.
    if (r.nameId == 1 || r.nameId == 16) {
      r.bytes = encode(r, newFamily);
    } else if (r.nameId == 2 && !weightWord.isEmpty()) {
      r.bytes = encode(r, weightWord);
    } else if (r.nameId == 3 || r.nameId == 4) {
      r.bytes = encode(r, decode(r).replace(base, newFamily));
    } else if (r.nameId == 6) {
      r.bytes = encode(r, decode(r).replace(base, newPostScriptBase));
    } else if (r.nameId == 17 && !weightWord.isEmpty()) {
      r.bytes = encode(r, weightWord);
    }
  }
  QByteArray out;
  appendU16(out, 0);
  appendU16(out, count);
  // The strings start right after the records, and each record's offset is counted from zero in
  // record order, so no strings are shared.
  appendU16(out, quint16(6 + count * 12));
  QByteArray strings;
  for (const Record& r : records) {
    appendU16(out, r.platform);
    appendU16(out, r.encoding);
    appendU16(out, r.language);
    appendU16(out, r.nameId);
    appendU16(out, quint16(r.bytes.size()));
    appendU16(out, quint16(strings.size()));
    strings.append(r.bytes);
  }
  return out + strings;
}

}  // namespace

QByteArray woffToSfnt(const QByteArray& woff, const QString& newFamily) {
  constexpr qsizetype kHeader = 44, kEntry = 20;
  // 44 is the WOFF header size and 20 is the size of each directory entry.
  if (woff.size() < kHeader || readU32(woff, 0) != tag("wOFF")) {
    return {};
  }
  const quint32 flavor = readU32(woff, 4);
  const quint16 numTables = readU16(woff, 12);
  if (numTables == 0 || woff.size() < kHeader + qsizetype(numTables) * kEntry) {
    return {};
  }
  std::vector<Table> tables;
  for (int i = 0; i < numTables; ++i) {
    const qsizetype at = kHeader + qsizetype(i) * kEntry;
    const quint32 t = readU32(woff, at);
    const quint32 offset = readU32(woff, at + 4);
    const quint32 compLength = readU32(woff, at + 8);
    const quint32 origLength = readU32(woff, at + 12);
    // A table is refused if it runs past the file's end, is larger compressed than unpacked, or
    // would unpack to more than 64 MiB. Equal lengths mean the table is stored uncompressed.
    if (qint64(offset) + compLength > woff.size() || compLength > origLength ||
        origLength > 64u * 1024u * 1024u) {
      return {};
    }
    QByteArray data = woff.mid(offset, compLength);
    if (compLength < origLength) {
      // qUncompress wants the expected length in front of the zlib stream.
      QByteArray framed;
      appendU32(framed, origLength);
      data = qUncompress(framed + data);
      if (data.size() != qsizetype(origLength)) {
        return {};
      }
    }
    tables.push_back({t, data});
  }
  if (!newFamily.isEmpty()) {
    auto name = std::find_if(tables.begin(), tables.end(), [](const Table& t) { return t.tag == tag("name"); });
    if (name == tables.end()) {
      return {};
    }
    name->data = renameFamily(name->data, newFamily);
    if (name->data.isEmpty()) {
      return {};
    }
  }
  // The sfnt table directory must list tags in ascending order.
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });

  const quint16 n = quint16(tables.size());
  quint16 entrySelector = 0;
  // entrySelector ends as floor(log2 n); for n = 10 it is 3, searchRange is 128 and rangeShift is
  // 160 - 128 = 32.
  while ((1u << (entrySelector + 1)) <= n) {
    ++entrySelector;
  }
  const quint16 searchRange = quint16((1u << entrySelector) * 16);
  QByteArray out;
  appendU32(out, flavor);
  appendU16(out, n);
  appendU16(out, searchRange);
  appendU16(out, entrySelector);
  appendU16(out, quint16(n * 16 - searchRange));
  // Table data begins after the 12-byte header and the 16-byte entries. Padding keeps each table's
  // start 4-byte aligned, while the length written in its entry stays unpadded.
  qsizetype dataOffset = 12 + qsizetype(n) * 16;
  qsizetype headOffset = -1;
  QByteArray body;
  for (const Table& t : tables) {
    QByteArray data = t.data;
    if (t.tag == tag("head") && data.size() >= 12) {
      putU32(data, 8, 0);  // checkSumAdjustment is computed over the whole font below
      headOffset = dataOffset + body.size();
    }
    appendU32(out, t.tag);
    appendU32(out, tableChecksum(data));
    appendU32(out, quint32(dataOffset + body.size()));
    appendU32(out, quint32(data.size()));
    body.append(data);
    while (body.size() % 4 != 0) {
      body.append('\0');
    }
  }
  out.append(body);
  if (headOffset >= 0) {
    // Runs only once the whole font is assembled and only if a head table was found. The
    // adjustment is the OpenType constant minus the checksum of the whole font.
    putU32(out, headOffset + 8, 0xB1B0AFBAu - tableChecksum(out));
  }
  return out;
}

