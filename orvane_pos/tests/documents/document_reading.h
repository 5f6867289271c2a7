#pragma once
// Reading written documents back the way a user's tools see them: pdftotext, pdffonts and
// pdfinfo for the PDF sheet, unzip for the workbook.
#include <QMap>
#include <QString>
#include <QStringList>

// Text of the PDF as pdftotext extracts it, with Arabic presentation forms folded back to
// letters (NFKC).
QString pdfText(const QString& path);
// The font rows of pdffonts: "<name> <type ...> <emb>" reduced to name, type and embedded.
struct PdfFont {
  QString name;
  QString type;
  bool embedded = false;
};
QList<PdfFont> pdfFonts(const QString& path);
int pdfPages(const QString& path);
// One entry of a zip file (an XLSX part), or an empty text when it is missing.
QString zipEntry(const QString& path, const QString& entry);
QStringList zipEntries(const QString& path);
// The cells of the first worksheet of an XLSX file, as cell reference ("B2") to its text;
// shared strings are resolved.
QMap<QString, QString> xlsxCells(const QString& path);
// The sheet names of an XLSX workbook in order.
QStringList xlsxSheetNames(const QString& path);

// Text reduced for comparing: no white space, no Arabic vowel marks.
QString skeleton(const QString& text);
// How many times needle occurs in haystack, both reduced to their skeletons.
int countOf(const QString& haystack, const QString& needle);
