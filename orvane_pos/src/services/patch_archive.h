#pragma once
// A patch archive read in this process, before the program ends: every member is read whole
// (its CRC checked on the way), every name must be a plain relative path that stays inside the
// program folder, only regular files and folders are allowed, and the sizes are bounded. The
// members are unpacked into a staging folder beside the program, so that the patch script
// needs no unpacking tool and has nothing left to go wrong but renames.
#include <QString>
#include <QStringList>
#include <stdexcept>

// Why an archive was refused; what() is a line for the log. damaged() is false when the
// archive is sound but the staging folder could not be written (a full disk, a read-only
// program folder): the archive is then kept for a later try. A member whose name is longer
// than the file system takes counts as damaged: it would fail the same way at every try.
class PatchArchiveError : public std::runtime_error {
 public:
  PatchArchiveError(const QString& why, bool damaged)
      : std::runtime_error(why.toStdString()), damaged_(damaged) {}
  bool damaged() const { return damaged_; }

 private:
  bool damaged_;
};

struct PatchLimits {
  qint64 maxMemberBytes = qint64(1) << 30;  // one unpacked member
  qint64 maxTotalBytes = qint64(2) << 30;   // all of them together
  int maxMembers = 20000;
};

struct StagedPatch {
  QString staging;    // the staging folder
  QString filesRoot;  // staging/files: the unpacked tree
  QString listFile;   // staging/files.list: one relative path per line, files only, archive order
  QStringList files;
};

namespace patch_archive {

// Names in the program folder that a patch may not write: the staging folder and the backups.
inline constexpr const char* kStagingFolderName = "patch_staging";
inline constexpr const char* kBackupPrefix = "backup_before_patch_";

// Checks the archive and unpacks it into programFolder/patch_staging (made afresh). The member
// named like the program file is made executable whatever mode the archive gives it; other
// members keep the owner's run bit of their Unix mode and nothing else (no set-id bits).
// Throws PatchArchiveError, leaving no staging folder behind.
StagedPatch stage(const QString& archive, const QString& programFolder,
                  const QString& programFileName, const PatchLimits& limits = {});

// The member name as a path inside the program folder, or an empty text when the name is not
// acceptable (absolute, "..", ".", empty pieces, backslashes, drive letters, control
// characters, or a reserved first piece). A folder member keeps no trailing '/'.
QString memberPath(const QString& name);

}  // namespace patch_archive
