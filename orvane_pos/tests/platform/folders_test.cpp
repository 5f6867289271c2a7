#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/file_lock.h"
#include "platform/folders.h"
#include "qt_gtest_printers.h"
#include "scoped_env.h"

namespace {
std::optional<QByteArray> unset() { return std::nullopt; }
}  // namespace

TEST(BaseFolder, AppDataThenLocalAppDataThenXdgThenTemp) {
  const struct {
    std::optional<QByteArray> appData, localAppData, xdgDataHome, home;
    const char* expected;
  } cases[] = {
      {"/r/appdata", "/r/local", "/r/xdg", "/r/home", "/r/appdata"},
      {"/r/appdata/", unset(), unset(), "/r/home", "/r/appdata"},
      {unset(), "/r/local", "/r/xdg", "/r/home", "/r/local"},
      {"", "/r/local", "/r/xdg", "/r/home", "/r/local"},  // set but empty counts as unset
      {unset(), unset(), "/r/xdg", "/r/home", "/r/xdg"},
      {unset(), "", unset(), "/r/home", "/r/home/.local/share"},
  };
  for (const auto& c : cases) {
    ScopedEnv a("APPDATA", c.appData), l("LOCALAPPDATA", c.localAppData),
        x("XDG_DATA_HOME", c.xdgDataHome), h("HOME", c.home);
    EXPECT_EQ(platform::baseFolder(), QString(c.expected));
    EXPECT_EQ(platform::productFolder(), QString(c.expected) + "/Orvane Lumo");
  }
}

TEST(BaseFolder, ApplicationSupportFolderIsThePerUserDataFolder) {
  ScopedEnv a("APPDATA", "/r/appdata"), x("XDG_DATA_HOME", "/r/xdg");
  EXPECT_EQ(platform::applicationSupportFolder(), QString("/r/xdg/Orvane Lumo"));
}

TEST(MakeFolder, CreatesMissingParentsPrivateAndReportsAFileInTheWay) {
  QTemporaryDir tmp;
  const QString deep = tmp.path() + "/a/b/c";
  ASSERT_TRUE(platform::makeFolder(deep));
  for (const QString& p : {tmp.path() + "/a", deep}) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }())
        << p;
  }
  EXPECT_TRUE(platform::makeFolder(deep));  // already there

  QFile blocker(tmp.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QString error;
  EXPECT_FALSE(platform::makeFolder(tmp.path() + "/file/sub", &error));
  EXPECT_TRUE(error.contains("file/sub") || error.contains("/file")) << error;
}

// The program's own folders (from `own` down) are used only when they are this account's, and
// closed to others when they are; a folder of another account, or a link another account put
// in place of one, is refused by name and nothing is made in it. Folders above stay as they are.
TEST(MakeFolder, TheProgramsOwnFoldersAreThisAccountsOrRefused) {
  QTemporaryDir tmp;
  const QString shared = tmp.path() + "/shared";  // a data home its group may write
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0775), 0);
  const QString own = shared + "/Orvane Lumo";
  const QString logs = own + "/logs";
  const auto modeOf = [](const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };

  // Missing: looked at, nothing made; then made, closed; the shared folder above keeps its mode.
  QString error;
  EXPECT_TRUE(platform::checkOwnFolders(logs, own, &error)) << error;
  EXPECT_FALSE(QFileInfo::exists(own));
  ASSERT_TRUE(platform::makeFolder(logs, &error, own)) << error;
  EXPECT_EQ(modeOf(shared), 0775u);
  // Opened to others (an older release, a loose umask): closed again by either.
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(logs).constData(), 0775), 0);
  EXPECT_TRUE(platform::checkOwnFolders(logs, own, &error)) << error;
  EXPECT_EQ(modeOf(own), 0700u);
  EXPECT_EQ(modeOf(logs), 0700u);

  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another account needs root";
  const QByteArray ownNative = QFile::encodeName(own);
  const struct {
    const char* what;
    std::function<void()> plant;
    QString named;  // the folder the refusal names
  } cases[] = {
      {"the program's folder of another account",
       [&] { ASSERT_EQ(::chown(ownNative.constData(), 1500, 1500), 0); }, own},
      {"its logs folder of another account",
       [&] { ASSERT_EQ(::chown(QFile::encodeName(logs).constData(), 1500, 1500), 0); }, logs},
      {"a link of another account in its place",
       [&] {
         ASSERT_TRUE(QDir().rename(own, own + ".aside"));
         const QByteArray aside = QFile::encodeName(own + ".aside");
         ASSERT_EQ(::symlink(aside.constData(), ownNative.constData()), 0);
         ASSERT_EQ(::lchown(ownNative.constData(), 1500, 1500), 0);
       },
       own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(own).removeRecursively();
    QDir(own + ".aside").removeRecursively();
    QFile::remove(own);
    ASSERT_TRUE(platform::makeFolder(logs, nullptr, own));
    c.plant();
    if (HasFatalFailure()) return;
    for (const bool make : {false, true}) {
      const QString below = logs + "/sub";
      error.clear();
      EXPECT_FALSE(make ? platform::makeFolder(below, &error, own)
                        : platform::checkOwnFolders(below, own, &error));
      EXPECT_TRUE(error.contains("'" + c.named + "'")) << error;
      EXPECT_TRUE(error.contains("another account (uid 1500)")) << error;
      EXPECT_FALSE(QFileInfo::exists(below));
    }
  }
  // Without `own`, the last folder alone is the program's.
  EXPECT_FALSE(platform::makeFolder(own, &error));
  EXPECT_TRUE(error.contains("another account")) << error;
}

TEST(FileLock, OneHolderAtATimeAndNeverInheritedByChildren) {
  QTemporaryDir tmp;
  const QString path = tmp.path() + "/x.lock";
  const int fd = platform::lockFileExclusive(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::lockFileExclusive(path), -1);  // a second open file is refused
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  // A program started from here does not get the descriptor.
  const std::string probe = "[ ! -e /proc/$$/fd/" + std::to_string(fd) + " ]";
  EXPECT_EQ(std::system(probe.c_str()), 0);

  platform::closeFileLock(fd);
  const int again = platform::lockFileExclusive(path);
  EXPECT_GE(again, 0);
  platform::closeFileLock(again);

  EXPECT_THROW(platform::lockFileExclusive(tmp.path() + "/missing/x.lock"), std::runtime_error);
}
