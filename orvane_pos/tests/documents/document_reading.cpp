/*
 * Test helpers that read generated PDFs and XLSX workbooks through command-line tools and parse
 * what those tools print. Every public function goes through run. A tool that times out or fails
 * to start gives an empty array, so callers see it as an empty document. The XLSX helpers take
 * parts out with unzip and walk their XML. xlsxCells first builds the shared-string table and then
 * resolves the first sheet's cells against it. skeleton and countOf compare text with spacing and
 * Arabic marks ignored.
 */
#include "document_reading.h"

#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Returns what the program wrote to standard output. A nonzero exit code still counts as a normal
// exit, so its output is kept. Only a start failure, a timeout after 60 seconds or a crash gives
// an empty array.
QByteArray run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
  return p.readAllStandardOutput();
}

}  // namespace

QString pdfText(const QString& path) {
  const QString raw =
      QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"),
                                                          QStringLiteral("UTF-8"), path,
                                                          QStringLiteral("-")}));
  // NFKC folds compatibility characters, such as Arabic presentation forms, into their base
  // letters, so the result can be compared with source text.
  QString text = raw.normalized(QString::NormalizationForm_KC);
  // Directional marks that pdftotext adds around runs.
  text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
  return text;
}

QList<PdfFont> pdfFonts(const QString& path) {
  const QStringList lines =
      QString::fromUtf8(run(QStringLiteral("pdffonts"), {path})).split(QLatin1Char('\n'));
  QList<PdfFont> fonts;
  for (int i = 2; i < lines.size(); ++i) {  // past the heading and the dashes
    const QStringList cols = lines[i].simplified().split(QLatin1Char(' '));
    // Rows with fewer than seven columns are skipped, including the empty string after the final
    // newline.
    if (cols.size() < 7) continue;
    // name type... encoding emb sub uni objectId generation
    PdfFont f;
    f.name = cols.first();
    // The type may span several words, so it is everything between the name and the last six
    // columns. For a nine-column row, mid(1, 2) joins columns 1 and 2.
    f.type = cols.mid(1, cols.size() - 7).join(QLatin1Char(' '));
    // The last six columns are encoding, emb, sub, uni, objectId and generation, so emb sits at
    // size - 5.
    f.embedded = cols[cols.size() - 5] == QLatin1String("yes");
    fonts.append(f);
  }
  return fonts;
}

int pdfPages(const QString& path) {
  const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  // Gives 0 when no page count is printed, which also covers a failed pdfinfo run.
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString zipEntry(const QString& path, const QString& entry) {
  return QString::fromUtf8(run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, entry}));
}

QStringList zipEntries(const QString& path) {
  // unzip -Z1 prints one name per line. Sorting makes the list independent of the order inside the
  // archive.
  QStringList names =
      QString::fromUtf8(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path}))
          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  names.sort();
  return names;
}

QString skeleton(const QString& text) {
  QString s = text.normalized(QString::NormalizationForm_KC);
  // Uses the same NFKC fold as pdfText, then drops all white space. Text that a PDF extractor
  // breaks across lines or spaces differently still compares equal.
  s.remove(QRegularExpression(QStringLiteral("[\\s\\x{064B}-\\x{0652}\\x{0670}]")));
  return s;
}

int countOf(const QString& haystack, const QString& needle) {
  // For example, needle "a b" is found once in "xa\nbx", because both reduce to text without white
  // space.
  return skeleton(haystack).count(skeleton(needle));
}

QMap<QString, QString> xlsxCells(const QString& path) {
  QStringList shared;
  {
    // First pass. Each si item is appended in document order, so its list position is the index
    // that t="s" cells store in their v element.
    QXmlStreamReader xml(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
    QString current;
    bool inItem = false;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
        inItem = true;
        current.clear();
      } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
        // An item can hold several t runs of rich text, and these are joined into one string.
        current += xml.readElementText();
      } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
        shared << current;
        inItem = false;
      }
    }
  }
  QMap<QString, QString> cells;
  QXmlStreamReader xml(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
  QString ref;
  QString type;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
      // ref and type stay set from the latest c element, so the v or inline t that follows is
      // stored under that cell.
      ref = xml.attributes().value(QLatin1String("r")).toString();
      type = xml.attributes().value(QLatin1String("t")).toString();
    } else if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
      const QString v = xml.readElementText();
      // A shared index outside the table gives an empty string through value(). Other cell types
      // keep the v text as written.
      cells[ref] = type == QLatin1String("s") ? shared.value(v.toInt()) : v;
    } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && !ref.isEmpty()) {
      cells[ref] = xml.readElementText();  // an inline string
    }
  }
  return cells;
}

QStringList xlsxSheetNames(const QString& path) {
  QStringList names;
  QXmlStreamReader xml(zipEntry(path, QStringLiteral("xl/workbook.xml")));
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
      // Collected in document order, the order of the sheet elements in workbook.xml.
      names << xml.attributes().value(QLatin1String("name")).toString();
    }
  }
  return names;
}
