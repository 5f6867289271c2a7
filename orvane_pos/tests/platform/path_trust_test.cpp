// The walk that decides whether another account could have changed what a path leads to.
#include "platform/path_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_gtest_printers.h"

namespace {

void makeFile(const QString& path, mode_t mode = 0755) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void makeLink(const QString& target, const QString& link) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0);
}

// A folder beside the test program: every folder above it is closed to other accounts (the
// temporary folder is not).
class PathTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
    if (platform::pathOpenToOthers(root_.path() + "/.").has_value()) {
      // "." ends in a folder, never a file: the reason must be about that, not the way there.
      const QString why = *platform::pathOpenToOthers(root_.path() + "/.");
      if (!why.endsWith(QStringLiteral(" is not a file"))) {
        GTEST_SKIP() << "the build folder is open to other accounts: " << why.toStdString();
      }
    }
  }
  QString path(const QString& rel) const { return root_.filePath(rel); }
  QTemporaryDir root_{QCoreApplication::applicationDirPath() + QStringLiteral("/walk-XXXXXX")};
};

TEST_F(PathTrust, WalksThePathAsWritten) {
  ASSERT_TRUE(QDir().mkpath(path("a/b")));
  makeFile(path("a/b/prog"));
  makeLink("b", path("a/lb"));
  makeLink("lb/prog", path("a/lp"));
  makeLink("loop2", path("a/loop1"));
  makeLink("loop1", path("a/loop2"));
  struct Case {
    QString path;
    QString reason;  // empty: trusted; else how the reason ends or begins
  };
  const Case cases[] = {
      {path("a/b/prog"), {}},
      {path("a/lb/prog"), {}},
      {path("a/lp"), {}},
      {path("a/b/../b/./prog"), {}},
      {path("a/b"), path("a/b") + " is not a file"},
      {path("a/b/prog/x"), path("a/b/prog") + " is not a folder"},
      {path("a/missing"), path("a/missing") + " cannot be checked ("},
      {QStringLiteral("/"), QStringLiteral("/ is not a file")},
      {QString(), QStringLiteral("an empty path cannot be checked")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const std::optional<QString> why = platform::pathOpenToOthers(c.path);
    if (c.reason.isEmpty()) {
      EXPECT_FALSE(why.has_value()) << why.value_or(QString()).toStdString();
    } else {
      ASSERT_TRUE(why.has_value());
      EXPECT_TRUE(why->startsWith(c.reason)) << why->toStdString();
    }
  }
  EXPECT_TRUE(
      platform::pathOpenToOthers(path("a/loop1"))->endsWith("more than 40 links on the path"));

  // A relative path is taken from the current folder.
  const QString here = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(path("a")));
  EXPECT_FALSE(platform::pathOpenToOthers(QStringLiteral("lb/prog")).has_value());
  EXPECT_TRUE(platform::pathOpenToOthers(QStringLiteral("nothing")).has_value());
  QDir::setCurrent(here);

  // Group or world write on the file itself, or on any folder of the way.
  ASSERT_EQ(::chmod(QFile::encodeName(path("a/b/prog")).constData(), 0757), 0);
  EXPECT_EQ(platform::pathOpenToOthers(path("a/lp")),
            "the file " + path("a/b/prog") + " can be written by other accounts");
  ASSERT_EQ(::chmod(QFile::encodeName(path("a/b/prog")).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path("a")).constData(), 0770), 0);
  EXPECT_EQ(platform::pathOpenToOthers(path("a/lp")),
            "the link " + path("a/lp") + " lies in " + path("a") +
                ", a folder other accounts may write");
  EXPECT_EQ(platform::pathOpenToOthers(path("a/b/prog")),
            "the folder " + path("a") + " can be written by other accounts");
}

}  // namespace
