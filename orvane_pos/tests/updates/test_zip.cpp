/*
 * Builds a zip in a temporary file with libzip and returns the file's bytes, read back after
 * zip_close has written it. Names ending in a slash become folder entries; other members take
 * their data from a buffer source. A nonzero unixMode goes into the high 16 bits of the external
 * attributes under the Unix host, where Unix tools read a mode; zero marks the member as made on
 * DOS, with no mode.
 */
#include "test_zip.h"

#include <zip.h>

#include <QFile>
#include <QTemporaryDir>

QByteArray makeZip(const QList<ZipMember>& members) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.zip")));
  int error = 0;
  zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return {};
  for (const ZipMember& m : members) {
    zip_int64_t index = -1;
    if (m.name.endsWith('/')) {
      index = zip_dir_add(zip, m.name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* src = zip_source_buffer(zip, m.data.constData(),
                                            static_cast<zip_uint64_t>(m.data.size()), 0);
      index = zip_file_add(zip, m.name.constData(), src, ZIP_FL_ENC_UTF_8);
      // On a failed add the source still belongs to the caller and is freed here.
      if (index < 0) zip_source_free(src);
    }
    // A member libzip rejects stops the loop; the members added before it are still written by the
    // close below.
    if (index < 0) break;
    const auto i = static_cast<zip_uint64_t>(index);
    if (m.stored) zip_set_file_compression(zip, i, ZIP_CM_STORE, 0);
    if (m.unixMode != 0) {
      zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, m.unixMode << 16);
    } else {
      zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_DOS, 0);
    }
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    return {};
  }
  QFile f(dir.filePath(QStringLiteral("a.zip")));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
