#pragma once
// Whether a file could have been put or changed by another account of the computer: the
// check that comes before a program found in a folder the installation did not choose is run.
#include <QString>

#include <optional>
#include <utility>

namespace platform {

// Walks the path as it is written, every component from the root down with lstat, following
// each link by its written target the same way. The path is open to others when a folder that
// holds a component (the root, each folder on the way, each folder on the way of a link's
// target) or the file at the end is writable by its group or by everyone, or is owned by an
// account other than root and the one this process runs as; when a link lies in a folder that
// others may write; or when the path cannot be walked (a component missing or unreadable, more
// than 40 links, a component on the way that is not a folder, an end that is not a regular
// file). Returns the reason, in one line naming the component, or none when no other account
// could have changed what the path leads to. A relative path is taken from the current folder.
std::optional<QString> pathOpenToOthers(const QString& path);

// A program file held open from its check until it is started. A child started through
// startPath() runs this very file, whatever has happened to its name meanwhile: a file renamed
// into place after the check is never what runs.
class CheckedProgram {
 public:
  CheckedProgram() = default;
  CheckedProgram(const CheckedProgram&) = delete;
  CheckedProgram& operator=(const CheckedProgram&) = delete;
  CheckedProgram(CheckedProgram&& other) noexcept;
  CheckedProgram& operator=(CheckedProgram&& other) noexcept;
  ~CheckedProgram();

  // The path the program was found by, as written.
  const QString& path() const { return path_; }
  // The open descriptor (close-on-exec; a path-only descriptor, the file is not read).
  int descriptor() const { return fd_; }
  // The name of the open file in this process and in a child started from it while the
  // descriptor is open (the child must keep the descriptor across its exec for scripts, whose
  // interpreter opens the name again).
  QString startPath() const;

 private:
  friend std::optional<CheckedProgram> openProgram(const QString&, bool, QString*);
  CheckedProgram(QString path, int fd) : path_(std::move(path)), fd_(fd) {}

  QString path_;
  int fd_ = -1;
};

// Opens the regular file the path leads to (links followed) to start it later. With
// walkThePath, the path is walked (pathOpenToOthers) after the file is open, and the program is
// kept only when the walk passes and ends at the very file that was opened. Returns none, with
// the reason in *reason when given, when the file cannot be opened, is no regular file, or the
// walk refuses it.
std::optional<CheckedProgram> openProgram(const QString& path, bool walkThePath,
                                          QString* reason = nullptr);

}  // namespace platform
