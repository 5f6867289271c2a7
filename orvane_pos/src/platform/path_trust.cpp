#include "platform/path_trust.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;
// How much of a script's first line the kernel reads, and how many interpreters in a row it
// runs (a script whose interpreter is a script, and so on) before it gives up.
constexpr size_t kFirstLineLimit = 256;
constexpr int kMaxInterpreters = 5;

QString shown(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// A folder's or file's owner may change it: only root and this process's own account may own
// what is run.
bool trustedOwner(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

bool openToOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& folder) {
  const auto slash = folder.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

void pushFront(std::deque<std::string>& pending, const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_front(*it);
}

std::optional<std::string> readLink(const std::string& path, off_t sizeHint) {
  std::vector<char> buf(static_cast<size_t>(sizeHint > 0 ? sizeHint : 255) + 1);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);  // the link changed meanwhile, or its size was not known
  }
}

QString systemReason(const std::string& path, int err) {
  return QStringLiteral("%1 cannot be checked (%2)")
      .arg(shown(path), QString::fromLocal8Bit(std::strerror(err)));
}

// The path from the root: a relative one is taken from the current folder, as the system has
// its name.
std::optional<std::string> fromRoot(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  if (!here) return std::nullopt;
  std::string absolute = join(here, path);
  std::free(here);
  return absolute;
}

// The walk; real receives the path it went down, links resolved, when it passes.
std::optional<QString> walk(const std::string& path, std::string& real) {
  if (path.empty()) return QStringLiteral("an empty path cannot be checked");
  const std::optional<std::string> absolute = fromRoot(path);
  if (!absolute) return systemReason(path, errno);
  std::deque<std::string> pending;
  pushFront(pending, *absolute);

  // The folder reached so far, physically: every folder above it was checked on the way down.
  std::string folder = "/";
  struct stat folderStat {};
  if (::lstat(folder.c_str(), &folderStat) != 0) return systemReason(folder, errno);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      folder = parentOf(folder);
      if (::lstat(folder.c_str(), &folderStat) != 0) return systemReason(folder, errno);
      continue;
    }
    const std::string entry = join(folder, name);
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return systemReason(entry, errno);
    const bool link = S_ISLNK(st.st_mode);
    // Whoever may write the folder may replace the entry, or the link, with their own. In a
    // sticky folder (the temporary folder) only the entry's owner, the folder's owner and root
    // may rename or remove an entry: one owned by root or by this account stays what it is when
    // the folder is theirs too (checked below). A link there is refused all the same: the
    // system itself refuses to follow others' links in such folders, and nothing here needs one.
    // Nor may such a folder hold the file itself: a program runs in its own folder and looks
    // there first for what it loads, and others may add anything there.
    if (openToOthers(folderStat)) {
      if (link) {
        return QStringLiteral("the link %1 lies in %2, a folder other accounts may write")
            .arg(shown(entry), shown(folder));
      }
      if ((folderStat.st_mode & S_ISVTX) == 0) {
        return QStringLiteral("the folder %1 can be written by other accounts").arg(shown(folder));
      }
      if (pending.empty()) {
        return QStringLiteral("the folder %1, which holds %2, can be written by other accounts")
            .arg(shown(folder), shown(entry));
      }
      if (!trustedOwner(st)) {
        return QStringLiteral("%1 belongs to another account (uid %2) and lies in %3, a folder "
                              "other accounts may write")
            .arg(shown(entry))
            .arg(st.st_uid)
            .arg(shown(folder));
      }
    }
    if (!trustedOwner(folderStat)) {
      return QStringLiteral("the folder %1 belongs to another account (uid %2)")
          .arg(shown(folder))
          .arg(folderStat.st_uid);
    }
    if (link) {
      if (++links > kMaxLinks) {
        return QStringLiteral("%1: more than %2 links on the path")
            .arg(shown(entry))
            .arg(kMaxLinks);
      }
      const std::optional<std::string> target = readLink(entry, st.st_size);
      if (!target) return systemReason(entry, errno);
      if (target->empty()) return QStringLiteral("the link %1 is empty").arg(shown(entry));
      // The target is walked as written: from the root, or from the folder holding the link.
      if ((*target)[0] == '/') {
        folder.assign(1, '/');  // not = "/": GCC's optimiser warns (wrongly) about that copy
        if (::lstat(folder.c_str(), &folderStat) != 0) return systemReason(folder, errno);
      }
      pushFront(pending, *target);
      continue;
    }
    if (!pending.empty()) {
      if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(shown(entry));
      folder = entry;
      folderStat = st;
      continue;
    }
    if (!S_ISREG(st.st_mode)) return QStringLiteral("%1 is not a file").arg(shown(entry));
    if (openToOthers(st)) {
      return QStringLiteral("the file %1 can be written by other accounts").arg(shown(entry));
    }
    if (!trustedOwner(st)) {
      return QStringLiteral("the file %1 belongs to another account (uid %2)")
          .arg(shown(entry))
          .arg(st.st_uid);
    }
    real = entry;
    return std::nullopt;
  }
  return QStringLiteral("%1 is not a file").arg(shown(folder));
}

// Every link resolved, as the system resolves them; errno tells why not.
std::optional<std::string> systemRealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string real = resolved;
  std::free(resolved);
  return real;
}

// The regular file a path leads to as the system resolves it, for a path that is not walked.
std::optional<QString> resolve(const std::string& path, std::string& real) {
  const std::optional<std::string> resolved = systemRealPath(path);
  if (!resolved) return systemReason(path, errno);
  real = *resolved;
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return systemReason(path, errno);
  if (!S_ISREG(st.st_mode)) return QStringLiteral("%1 is not a file").arg(shown(path));
  return std::nullopt;
}

std::optional<QString> checkFile(const std::string& path, bool walkIt, std::string& real) {
  if (path.empty()) return QStringLiteral("an empty path cannot be checked");
  return walkIt ? walk(path, real) : resolve(path, real);
}

// The interpreter the system runs in a script's place: the first word of its "#!" line, read
// as the kernel reads it (the first 256 bytes; the name ends at a blank, a tab, a NUL or the
// line's end). None for a file that is no script. A first line the kernel would refuse to run
// is refused here too, so that nothing is passed that cannot be checked.
std::optional<QString> interpreterOf(const std::string& script,
                                     std::optional<std::string>& interpreter) {
  interpreter.reset();
  const int fd = ::open(script.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return systemReason(script, errno);
  std::string head(kFirstLineLimit, '\0');
  size_t size = 0;
  while (size < head.size()) {
    const ssize_t n = ::read(fd, head.data() + size, head.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return systemReason(script, err);
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  head.resize(size);
  if (head.size() < 2 || head[0] != '#' || head[1] != '!') return std::nullopt;
  const size_t lineEnd = head.find('\n');
  const size_t end = lineEnd == std::string::npos ? head.size() : lineEnd;
  size_t first = 2;
  while (first < end && (head[first] == ' ' || head[first] == '\t')) ++first;
  size_t last = first;
  while (last < end && head[last] != ' ' && head[last] != '\t' && head[last] != '\0') ++last;
  if (last == first) {
    return QStringLiteral("%1 names no interpreter on its first line").arg(shown(script));
  }
  // A name that runs to the end of what the kernel reads may be cut: it runs nothing then.
  if (last == kFirstLineLimit) {
    return QStringLiteral("the first line of %1 is longer than the system reads")
        .arg(shown(script));
  }
  interpreter = head.substr(first, last - first);
  return std::nullopt;
}

// The program's file as bytes: the kernel's link to it, else (no /proc) the name it was started
// by, resolved while the current folder is still the one it was started in.
std::optional<std::string> programFile() {
  if (std::optional<std::string> file = readLink("/proc/self/exe", 0)) return file;
  const auto startedAs = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (!startedAs) return std::nullopt;
  return systemRealPath(startedAs);
}

std::optional<QString> findProgramFolder() {
  const std::optional<std::string> file = programFile();
  if (!file || file->empty() || (*file)[0] != '/') return std::nullopt;
  // A file replaced while it runs keeps its folder; only its own name gains " (deleted)".
  return exactFileName(QByteArray::fromStdString(parentOf(*file)));
}

}  // namespace

std::optional<QString> programFolder() {
  static const std::optional<QString> folder = findProgramFolder();
  return folder;
}

std::optional<QString> pathOpenToOthers(const QString& path) {
  std::string real;
  return walk(QFile::encodeName(path).toStdString(), real);
}

std::optional<QString> exactFileName(const QByteArray& name) {
  QString text = QFile::decodeName(name);
  if (QFile::encodeName(text) != name) return std::nullopt;
  return text;
}

std::optional<CheckedProgram> checkProgram(const QString& path, const WalkRule& walks,
                                           QString* reason) {
  const auto refuse = [reason](const QString& why) -> std::optional<CheckedProgram> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (path.isEmpty()) return refuse(QStringLiteral("an empty path cannot be checked"));
  std::string real;
  const std::string native = QFile::encodeName(path).toStdString();
  if (std::optional<QString> why = checkFile(native, walks(path), real)) return refuse(*why);
  // The process starter takes the path as text: a name no text gives back byte for byte would
  // start whatever lies under the bytes the text does give.
  const std::optional<QString> realText = exactFileName(QByteArray::fromStdString(real));
  if (!realText) {
    return refuse(QStringLiteral("the path %1 is not UTF-8 text: it cannot be started by the "
                                 "name it was checked under")
                      .arg(shown(real)));
  }

  // The kernel runs a script's interpreter with the script's name as its argument: what runs is
  // the interpreter, so it is checked as the program would be. A relative name is taken from the
  // folder the program is started in, its own.
  const std::string folder = parentOf(real);
  std::string script = real;
  for (int interpreters = 0;; ++interpreters) {
    std::optional<std::string> named;
    if (std::optional<QString> why = interpreterOf(script, named)) return refuse(*why);
    if (!named) break;
    if (interpreters == kMaxInterpreters) {
      return refuse(QStringLiteral("%1: more than %2 interpreters in a row")
                        .arg(shown(real))
                        .arg(kMaxInterpreters));
    }
    const std::string interpreter = (*named)[0] == '/' ? *named : join(folder, *named);
    const std::optional<QString> text = exactFileName(QByteArray::fromStdString(interpreter));
    const bool walkIt = !text || walks(*text);
    std::string interpreterReal;
    if (std::optional<QString> why = checkFile(interpreter, walkIt, interpreterReal)) {
      return refuse(QStringLiteral("the interpreter %1 that %2 names: %3")
                        .arg(shown(interpreter), shown(script), *why));
    }
    script = std::move(interpreterReal);
  }
  return CheckedProgram(path, *realText);
}

std::optional<CheckedProgram> checkProgram(const QString& path, bool walkThePath,
                                           QString* reason) {
  return checkProgram(path, [walkThePath](const QString&) { return walkThePath; }, reason);
}

}  // namespace platform
