#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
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
