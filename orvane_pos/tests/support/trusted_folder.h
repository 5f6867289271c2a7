#pragma once
// A temporary folder that the program's path walk trusts, wherever the checkout lies: nothing on
// the way to it can be changed by another account. Tried in the system's temporary folder (a
// sticky folder, where a folder of this account stays this account's), then in the home folder,
// then beside the test program. Tests make the open folders they need inside it themselves.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "platform/path_trust.h"

// Removes a folder and everything in it by the names the system gives them, which need not be
// text: Qt's own removal reads them as text and misses those that are not.
inline void removeTree(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.constData());
    return;
  }
  if (DIR* dir = ::opendir(path.constData())) {
    while (const dirent* entry = ::readdir(dir)) {
      const QByteArray name(entry->d_name);
      if (name != "." && name != "..") removeTree(path + '/' + name);
    }
    ::closedir(dir);
  }
  ::rmdir(path.constData());
}

class TrustedFolder {
 public:
  TrustedFolder() {
    QStringList parents{QDir::tempPath()};
    if (!QDir::homePath().isEmpty()) parents.append(QDir::homePath());
    parents.append(QCoreApplication::applicationDirPath());
    for (const QString& parent : parents) {
      auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/trusted-XXXXXX"));
      if (!dir->isValid()) continue;
      ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
      const QString probe = dir->filePath(QStringLiteral("probe"));
      QFile file(probe);
      if (!file.open(QIODevice::WriteOnly)) continue;
      file.close();
      ::chmod(QFile::encodeName(probe).constData(), 0644);
      const std::optional<QString> why = platform::pathOpenToOthers(probe);
      QFile::remove(probe);
      if (!why) {
        dir_ = std::move(dir);
        return;
      }
      reasons_.append(*why);
    }
  }

  ~TrustedFolder() {
    if (dir_) removeTree(QFile::encodeName(dir_->path()));
  }
  TrustedFolder(const TrustedFolder&) = delete;
  TrustedFolder& operator=(const TrustedFolder&) = delete;

  bool isValid() const { return dir_ != nullptr; }
  QString path() const { return dir_->path(); }
  QString filePath(const QString& relative) const { return dir_->filePath(relative); }
  // Why no folder could be made, for the message of a test that must be skipped.
  std::string whyNot() const {
    return "no folder here is closed to other accounts: " +
           reasons_.join(QStringLiteral("; ")).toStdString();
  }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QStringList reasons_;
};

// A shell script with the given body, 0755 as an installed program is: false when it could not
// be written.
inline bool writeShellScript(const QString& path, const QByteArray& body) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool written = f.write("#!/bin/sh\n" + body) == body.size() + 10;
  f.close();
  return written && ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}
