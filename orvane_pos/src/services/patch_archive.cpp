/*
 * Checks a zip patch archive with libzip and unpacks it into a fresh staging folder beside the
 * program. stage first removes any earlier staging folder and opens the archive with consistency
 * checks. It then describes every member against the limits before anything is written: the name
 * through memberPath, the kind from the Unix mode or DOS attributes, and the size. Only after that
 * are folders made and files streamed out through platform::WholeFile, each length compared with
 * what the archive declares, and the list of unpacked files is written last. Each refusal throws
 * PatchArchiveError, marked damaged only when the archive is at fault, and any throw removes the
 * staging folder.
 */
#include "services/patch_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "on_demand/library.h"
#include "platform/whole_file.h"

namespace patch_archive {

namespace {

// Deleters for unique_ptr; zip_discard closes the archive without writing anything back to it.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Every refusal made through this helper marks the archive as damaged.
[[noreturn]] void refuse(const QString& why) { throw PatchArchiveError(why, true); }
// A write that failed: a name longer than the file system takes is the archive's fault (it
// would fail the same way at every try), anything else (a full disk, no right to write) is
// this computer's, and the archive is kept for a later try.
[[noreturn]] void writeFailed(const QString& member, const QString& why, bool nameTooLong) {
  if (nameTooLong) {
    refuse(QStringLiteral("member name too long for the file system: ") + member);
  }
  throw PatchArchiveError(QStringLiteral("cannot write ") + member + QStringLiteral(": ") + why,
                          false);
}

// Makes path and its missing parents (owner only), as mkdir -p does, telling a name too long
// from other failures.
void makeFolders(const QString& path, const QString& member) {
  // cleanPath removes doubled and trailing slashes, so each prefix that ends before a '/' names
  // one folder level.
  const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
  // The search starts at index 1 so that a leading '/' is not tried as an empty name: "/a/b/c"
  // tries "/a", then "/a/b", then "/a/b/c" once no '/' is left.
  for (qsizetype at = native.indexOf('/', 1);; at = native.indexOf('/', at + 1)) {
    const QByteArray part = at < 0 ? native : native.left(at);
    if (::mkdir(part.constData(), 0700) != 0) {
      const int err = errno;
      struct stat st {};
      // A folder that already exists is accepted; anything else at that name, or any other mkdir
      // error, is reported through writeFailed.
      if (!(err == EEXIST && ::stat(part.constData(), &st) == 0 && S_ISDIR(st.st_mode))) {
        writeFailed(member, QString::fromLocal8Bit(std::strerror(err)), err == ENAMETOOLONG);
      }
    }
    if (at < 0) break;
  }
}

// Turns a zip_open error code into libzip's message, releasing the zip_error_t before returning.
QString zipError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

// What describe learns about one member; index is its position in the archive and is used again to
// open it in unpack.
struct Member {
  zip_uint64_t index = 0;
  QString path;  // relative, without a trailing '/'
  bool folder = false;
  bool executable = false;
  qint64 size = 0;
};

// A member's kind from its Unix mode (archives made on Unix) or its DOS attributes; refuses
// links, devices, pipes and sockets.
Member describe(zip_t* zip, zip_uint64_t index, const zip_stat_t& st) {
  Member m;
  m.index = index;
  const QString name = QString::fromUtf8(st.name);
  // The trailing '/' that marks a folder name is read from the raw name, because memberPath
  // removes it.
  m.folder = name.endsWith(QLatin1Char('/'));
  m.path = memberPath(name);
  if (m.path.isEmpty()) refuse(QStringLiteral("member name not allowed: ") + name);
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0) {
    refuse(QStringLiteral("cannot read the attributes of ") + name);
  }
  if (opsys == ZIP_OPSYS_UNIX) {
    // The Unix mode is stored in the upper 16 bits of the external attributes.
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    const mode_t type = mode & S_IFMT;
    if (type == S_IFDIR) {
      m.folder = true;
    } else if (type != 0 && type != S_IFREG) {
      refuse(QStringLiteral("member is not a regular file or folder: ") + name);
    } else if (m.folder && type == S_IFREG) {
      refuse(QStringLiteral("member is a file named like a folder: ") + name);
    }
    // Only the owner's run bit is kept; unpack later chooses 0755 or 0644 from it, so no other
    // mode bits reach the disk.
    m.executable = (mode & S_IXUSR) != 0;
  } else if (opsys == ZIP_OPSYS_DOS && (attributes & 0x10) != 0) {
    m.folder = true;
  }
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
    refuse(QStringLiteral("member is encrypted: ") + name);
  }
  // The declared size is needed both for the limits and for the length checks in unpack.
  if (!(st.valid & ZIP_STAT_SIZE)) refuse(QStringLiteral("member without a size: ") + name);
  m.size = static_cast<qint64>(st.size);
  if (m.folder && m.size != 0) refuse(QStringLiteral("folder member with data: ") + name);
  return m;
}

// Reads one member whole into path; libzip checks the CRC once the end is read.
void unpack(zip_t* zip, const Member& m, const QString& path, bool executable) {
  // The member is closed on every way out, including the throws below.
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(zip, m.index, 0));
  if (!in) refuse(QStringLiteral("cannot read ") + m.path + QStringLiteral(": ") +
                  QString::fromUtf8(zip_strerror(zip)));
  const mode_t mode = executable ? 0755 : 0644;
  std::optional<platform::WholeFile> out;
  try {
    // The output is opened inside the try, so a failure to create it also goes through
    // writeFailed.
    out.emplace(path, mode);
    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
      if (n < 0) {
        refuse(QStringLiteral("damaged member ") + m.path + QStringLiteral(": ") +
               QString::fromUtf8(zip_file_strerror(in.get())));
      }
      if (n == 0) break;
      total += n;
      // Checked before each chunk is written. A member that declares 10 bytes but yields a 64 KiB
      // chunk is refused before any byte beyond its size reaches the file.
      if (total > m.size) refuse(QStringLiteral("member longer than it says: ") + m.path);
      out->write(buffer, n);
    }
    // Checked only once zip_fread has returned 0, which is when libzip has compared the CRC.
    if (total != m.size) refuse(QStringLiteral("member shorter than it says: ") + m.path);
    // commit comes after both length checks, so a member of the wrong length is never committed.
    out->commit();
  } catch (const platform::FileWriteError& e) {
    writeFailed(m.path, QString::fromUtf8(e.what()), e.nameTooLong());
  }
}

}  // namespace

QString memberPath(const QString& name) {
  QString path = name;
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  // A leading '/' would make the path absolute.
  if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return {};
  for (const QChar c : path) {
    // Backslashes and ':' are refused outright, so names such as "a\b" or "C:x" give an empty
    // result.
    if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
        c.unicode() == 0x7f) {
      return {};
    }
  }
  const QStringList pieces = path.split(QLatin1Char('/'));
  for (const QString& piece : pieces) {
    // Empty pieces also catch doubled slashes, such as "a//b".
    if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String("..")) return {};
  }
  const QString first = pieces.first();
  // Only the first piece is checked: "patch_staging/x" is refused, but "lib/patch_staging" is
  // accepted.
  if (first == QLatin1String(kStagingFolderName) || first.startsWith(QLatin1String(kBackupPrefix))) {
    return {};
  }
  return path;
}

StagedPatch stage(const QString& archive, const QString& programFolder,
                  const QString& programFileName, const PatchLimits& limits) {
  StagedPatch staged;
  staged.staging = QDir(programFolder).absoluteFilePath(QLatin1String(kStagingFolderName));
  staged.filesRoot = staged.staging + QStringLiteral("/files");
  staged.listFile = staged.staging + QStringLiteral("/files.list");
  // What an earlier try left; a link in its place is removed itself, never followed.
  if (QFileInfo(staged.staging).isSymLink()) {
    QFile::remove(staged.staging);
  } else {
    QDir(staged.staging).removeRecursively();
  }
  try {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) refuse(QStringLiteral("not a readable zip archive: ") + zipError(error));
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // A negative count (an error) and zero are refused alike.
    if (count <= 0) refuse(QStringLiteral("the archive holds nothing"));
    if (count > limits.maxMembers) refuse(QStringLiteral("the archive holds too many members"));

    // Every name and kind first, so that nothing is unpacked from an archive refused later.
    QList<Member> members;
    QSet<QString> files;
    QSet<QString> folders;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) {
        refuse(QStringLiteral("cannot read member ") + QString::number(i));
      }
      const Member m = describe(zip.get(), static_cast<zip_uint64_t>(i), st);
      if (m.size > limits.maxMemberBytes) refuse(QStringLiteral("member too large: ") + m.path);
      total += m.size;
      // The running total is checked after each member, so the loop stops as soon as the sum
      // passes maxTotalBytes.
      if (total > limits.maxTotalBytes) refuse(QStringLiteral("the archive unpacks too large"));
      if (m.folder) {
        folders.insert(m.path);
      } else {
        // A file named twice is refused. A folder named twice is harmless, since inserting it into
        // the set again changes nothing.
        if (files.contains(m.path)) refuse(QStringLiteral("member named twice: ") + m.path);
        files.insert(m.path);
      }
      // Every parent of a path counts as a folder: "a/b/c.txt" adds "a" and "a/b".
      for (qsizetype slash = m.path.indexOf(QLatin1Char('/')); slash > 0;
           slash = m.path.indexOf(QLatin1Char('/'), slash + 1)) {
        folders.insert(m.path.left(slash));
      }
      members.append(m);
    }
    if (files.isEmpty()) refuse(QStringLiteral("the archive holds no files"));
    // With all parents collected, a file "a" beside a member "a/b" is caught here, whatever their
    // order in the archive.
    for (const QString& f : files) {
      if (folders.contains(f)) refuse(QStringLiteral("member is both a file and a folder: ") + f);
    }

    // mkdir's mode is masked by the process umask, so the staging folder's owner-only mode is set
    // again explicitly right after.
    makeFolders(staged.filesRoot, QStringLiteral("the staging folder"));
    QFile::setPermissions(staged.staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    const QDir root(staged.filesRoot);
    for (const Member& m : members) {
      const QString path = root.filePath(m.path);
      // The normalised path stays below the staging root (the name checks make sure of it;
      // this is the last word).
      if (!QDir::cleanPath(path).startsWith(staged.filesRoot + QLatin1Char('/'))) {
        refuse(QStringLiteral("member leaves the program folder: ") + m.path);
      }
      if (m.folder) {
        makeFolders(path, m.path);
        continue;
      }
      // A file's parent folders are made just before it, since an archive need not list its
      // folders as members.
      makeFolders(QFileInfo(path).absolutePath(), m.path);
      // The member whose cleaned path equals programFileName is made runnable even when its mode
      // lacks the bit.
      unpack(zip.get(), m, path, m.executable || m.path == programFileName);
      staged.files.append(m.path);
    }

    // One path per line, with a final newline: members "app" and "lib/x.so" give
    // "app\nlib/x.so\n", in archive order.
    const QByteArray text = staged.files.join(QLatin1Char('\n')).toUtf8() + '\n';
    try {
      platform::writeWholeFile(staged.listFile, text, 0600);
    } catch (const platform::FileWriteError& e) {
      // A list that cannot be written is never the archive's fault.
      writeFailed(QStringLiteral("files.list"), QString::fromUtf8(e.what()), false);
    }
    return staged;
  } catch (const on_demand::LibraryUnavailable& e) {
    // Nothing was read: the archive is not at fault and is kept for a later try.
    QDir(staged.staging).removeRecursively();
    throw PatchArchiveError(QString::fromUtf8(e.what()), false);
  } catch (...) {
    QDir(staged.staging).removeRecursively();
    throw;
  }
}

}  // namespace patch_archive
