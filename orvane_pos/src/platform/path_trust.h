#pragma once
// Whether a file could have been put or changed by another account of the computer: the
// check that comes before a program found in a folder the installation did not choose is run.
#include <QByteArray>
#include <QString>

#include <functional>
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
// file). A sticky folder others may write (the temporary folder) is allowed on the way for
// entries of root or this account, which no one else may rename or remove there; never as the
// folder that holds the file itself, where others could put files beside it that a program
// started there finds first. Returns the reason, in one line naming the component, or none when
// no other account could have changed what the path leads to or what lies beside it. A relative
// path is taken from the current folder.
std::optional<QString> pathOpenToOthers(const QString& path);

// The text that names the file name's bytes exactly: none when no text does (a name that is not
// UTF-8 reads back as other bytes, which may name another file).
std::optional<QString> exactFileName(const QByteArray& name);

// The folder the running program's file lies in, where the installation put it with its
// settings file and the programs that come with it: as the system names it (the link
// /proc/self/exe, else the name the program was started by), told once per process. None when
// it cannot be told, or when its name is not UTF-8 text: a text that reads back as other bytes
// names another folder, which may be anyone's. Nothing then counts as the installation's; in
// particular the working folder never stands in for it.
std::optional<QString> programFolder();

// Which paths a check walks with pathOpenToOthers: given a program's path as found, or the
// path of an interpreter its first line names, true to walk it; false when it lies where the
// installation chose and is only resolved.
using WalkRule = std::function<bool(const QString& path)>;

// A program file found and checked, to be started by its real path: every link resolved, no
// "." or "..", so that the program sees itself, and is seen, under its own name.
class CheckedProgram {
 public:
  // The path the program was found by, as written.
  const QString& path() const { return path_; }
  // The file itself; its folder is the program's own (and its working folder).
  const QString& realPath() const { return realPath_; }

 private:
  friend std::optional<CheckedProgram> checkProgram(const QString&, const WalkRule&, QString*);
  CheckedProgram(QString path, QString realPath)
      : path_(std::move(path)), realPath_(std::move(realPath)) {}

  QString path_;
  QString realPath_;
};

// The regular file the path leads to (links followed), to be started at once. A path the rule
// walks must pass pathOpenToOthers, and the real path is the one the walk went down: no other
// account can change what lies on it, so the file started by that name a moment later is the one
// checked. Otherwise the real path is resolved as the system does. A script is checked whole:
// the interpreter its "#!" line names (and that one's, when it is a script too) is checked by
// the same rule, since the system runs it in the script's place. Returns none, with the reason
// in *reason when given, when the file cannot be reached, is no regular file, has a real path
// that no text names exactly (it could not be started by the name checked), or is refused with
// its interpreter.
std::optional<CheckedProgram> checkProgram(const QString& path, const WalkRule& walks,
                                           QString* reason = nullptr);
// The same with one answer for every path: walk them all, or none.
std::optional<CheckedProgram> checkProgram(const QString& path, bool walkThePath,
                                           QString* reason = nullptr);

}  // namespace platform
