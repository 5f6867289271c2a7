#include "platform/path_trust.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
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

// The walk; real receives the path it went down, links resolved, when it passes.
std::optional<QString> walk(const QString& path, std::string& real) {
  if (path.isEmpty()) return QStringLiteral("an empty path cannot be checked");
  const QString absolute =
      QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
  std::deque<std::string> pending;
  pushFront(pending, QFile::encodeName(absolute).toStdString());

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

}  // namespace

std::optional<QString> pathOpenToOthers(const QString& path) {
  std::string real;
  return walk(path, real);
}

std::optional<CheckedProgram> checkProgram(const QString& path, bool walkThePath,
                                           QString* reason) {
  const auto refuse = [reason](const QString& why) -> std::optional<CheckedProgram> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (path.isEmpty()) return refuse(QStringLiteral("an empty path cannot be checked"));
  std::string real;
  if (walkThePath) {
    if (std::optional<QString> why = walk(path, real)) return refuse(*why);
  } else {
    const std::string native = QFile::encodeName(path).toStdString();
    char* resolved = ::realpath(native.c_str(), nullptr);
    if (!resolved) return refuse(systemReason(native, errno));
    real = resolved;
    std::free(resolved);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) {
      return refuse(systemReason(native, errno));
    }
    if (!S_ISREG(st.st_mode)) return refuse(QStringLiteral("%1 is not a file").arg(path));
  }
  return CheckedProgram(path, shown(real));
}

}  // namespace platform
