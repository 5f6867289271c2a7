// WOFF 1.0 font files unpacked into plain TrueType/OpenType fonts. The build unpacks the
// program's Cairo files with it (tools/font_gen), so that a start registers plain fonts.
#pragma once

#include <QByteArray>
#include <QString>

// Unpacks a WOFF 1.0 file into a plain TrueType/OpenType font, and when newFamily is not empty
// names the font's family newFamily, moving a weight word of the old family name ("Cairo
// SemiBold") into the style name. Returns an empty array for data that is not a valid WOFF file.
QByteArray woffToSfnt(const QByteArray& woff, const QString& newFamily = QString());
