#pragma once
// The one way orvane_pos writes a file: whole or not at all.
//
// The bytes go to a new hidden file beside the target ("." + the name + ".orvane-part-" + six
// random letters or digits), written with plain system calls, every write checked (short
// writes are continued, an error ends the file). commit() then sets the file's mode, flushes it
// to the disk (fsync), checks that the file holds exactly as many bytes as were written, closes
// it (checked too) and only then renames it over the target, and flushes the folder. Any
// failure removes the hidden file and leaves the target as it was; a writer dropped without
// commit() does the same.
//
// Qt's QSaveFile is not used: with the Qt of Debian 12 its commit() reports success when the
// buffered flush fails for lack of space, leaving an empty file in place of the target.
//
// Appending logs (the start-up log, the update log) are not whole files: they go through
// append_log.h. The lock file does not come here either.
//
// A writer killed mid-write (kill -9, a cut of power) leaves its hidden file behind, as large
// as what was written. removeWholeFileLeftovers takes them away; each owner of a folder that
// whole files are written to calls it for that folder at start-up. A live writer holds a lock
// on its hidden file until it is renamed into place, so a second copy of the program that
// writes into the same folder (a documents folder shared by two stores) is never robbed of a
// file it is still writing. Releases before the ".orvane-part-" mark named their hidden files
// "." + the name + "." + six characters, a shape that backups and other programs' files share
// (".notes.backup"): what they left is not told apart from those and stays.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace platform {

// A file that could not be written. what() names the file, the step and the system's reason
// (English, for the log); the target is unchanged.
class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const QString& path, const char* step, int error);
  const QString& path() const { return path_; }
  // The system's error number of the failed step; 0 when the file came out another size than
  // was written.
  int error() const { return error_; }
  // The disk (or the user's quota) is full.
  bool noSpace() const;
  // A name of the path is longer than the file system allows.
  bool nameTooLong() const;

 private:
  QString path_;
  int error_;
};

class WholeFile {
 public:
  // Starts the file that will take path's place; mode is the finished file's (0600: only this
  // account). Throws FileWriteError when the hidden file cannot be made (a missing folder, no
  // right to write, a full disk).
  explicit WholeFile(const QString& path, unsigned mode = 0600);
  // Not committed: the hidden file is removed and path left as it was.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Appends bytes. Throws FileWriteError (the hidden file is then removed).
  void write(const char* data, qint64 size);
  void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

  // Puts the finished file in place of path (see above). Throws FileWriteError, leaving path
  // as it was. Once committed, further writes are refused.
  void commit();
  // Drops what was written; path stays as it was.
  void discard();

  const QString& path() const { return path_; }
  qint64 size() const { return written_; }

 private:
  [[noreturn]] void fail(const char* step, int error);

  QString path_;
  QByteArray target_;     // path, encoded for the system
  QByteArray temporary_;  // the hidden file beside it
  unsigned mode_;
  int fd_ = -1;
  qint64 written_ = 0;
  bool committed_ = false;
};

// bytes written whole to path (through WholeFile), replacing it. Throws FileWriteError.
void writeWholeFile(const QString& path, const QByteArray& bytes, unsigned mode = 0600);

// True when a file of that name can be made in folder: the name's bytes are within the longest
// name the folder's file system takes (255 when it does not say).
bool nameFits(const QString& folder, const QString& name);

// Removes the hidden files that writers killed mid-write left in folder (not below it): files
// of this account named as WholeFile names them ("." + a name + ".orvane-part-" + six letters
// or digits), untouched for kLeftoverMinutes (by the system clock, which stamps the files) and
// held by no live writer. Links, folders, other accounts' files and every other name are left
// alone. The folder is reached without following a link that another account could have
// placed on its path (one in a folder a group or everyone may write, or another account's):
// such a path is not swept. Returns how many were removed; a folder that is missing, cannot be
// read or is reached so gives 0.
inline constexpr int kLeftoverMinutes = 10;
int removeWholeFileLeftovers(const QString& folder);

}  // namespace platform
