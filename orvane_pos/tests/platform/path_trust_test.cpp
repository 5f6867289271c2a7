// The walk that decides whether another account could have changed what a path leads to.
#include "platform/path_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/process_group.h"
#include "qt_gtest_printers.h"
#include "trusted_folder.h"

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

// A folder every folder above which is closed to other accounts, made by the test.
class PathTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!root_.isValid()) GTEST_SKIP() << root_.whyNot();
  }
  QString path(const QString& rel) const { return root_.filePath(rel); }
  TrustedFolder root_;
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

TEST_F(PathTrust, ASharedStickyFolderKeepsOnlyWhatRootOrThisAccountOwns) {
  // As the temporary folder is: everyone may add entries, only an entry's owner (or the
  // folder's, or root) may rename or remove it.
  ASSERT_TRUE(QDir().mkpath(path("shared/mine")));
  ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 01777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path("shared/mine")).constData(), 0700), 0);
  makeFile(path("shared/prog"));
  makeFile(path("shared/mine/prog"));
  ASSERT_TRUE(QDir().mkpath(path("safe")));
  makeFile(path("safe/prog"));
  makeLink(path("safe/prog"), path("shared/link"));
  EXPECT_EQ(platform::pathOpenToOthers(path("shared/mine/prog")), std::nullopt);
  // The file itself cannot be replaced there, but others may put anything beside it.
  EXPECT_EQ(platform::pathOpenToOthers(path("shared/prog")),
            "the folder " + path("shared") + ", which holds " + path("shared/prog") +
                ", can be written by other accounts");
  // A link there is refused, even this account's own to a file closed to others.
  EXPECT_EQ(platform::pathOpenToOthers(path("shared/link")),
            "the link " + path("shared/link") + " lies in " + path("shared") +
                ", a folder other accounts may write");
  // Without the sticky bit anyone may replace what lies there.
  ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 0777), 0);
  for (const char* prog : {"shared/prog", "shared/mine/prog"}) {
    EXPECT_EQ(platform::pathOpenToOthers(path(prog)),
              "the folder " + path("shared") + " can be written by other accounts");
  }
}

void writeScript(const QString& path, const QByteArray& body) {
  ASSERT_TRUE(writeShellScript(path, body)) << path.toStdString();
}

TEST_F(PathTrust, AProgramStartsByItsRealPathInItsOwnFolder) {
  // The name it is found by is a link to the file in another folder: the program sees its real
  // name as $0 and finds what lies beside it through it; it runs in that folder.
  ASSERT_TRUE(QDir().mkpath(path("bin")));
  ASSERT_TRUE(QDir().mkpath(path("release")));
  writeScript(path("release/prog"), "echo \"$0\" \"$@\"\npwd -P\ncat \"$(dirname \"$0\")/beside\"\n");
  QFile beside(path("release/beside"));
  ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
  beside.write("beside\n");
  beside.close();
  makeLink("../release/prog", path("bin/prog"));
  const QString real = QFileInfo(path("release/prog")).canonicalFilePath();
  const QString realFolder = QFileInfo(real).absolutePath();

  for (const bool walk : {true, false}) {
    SCOPED_TRACE(walk ? "walked" : "not walked");
    QString reason;
    const std::optional<platform::CheckedProgram> program =
        platform::checkProgram(path("bin/prog"), walk, &reason);
    ASSERT_TRUE(program.has_value()) << reason.toStdString();
    EXPECT_EQ(program->path(), path("bin/prog"));
    EXPECT_EQ(program->realPath(), real);
    QProcess process;
    platform::startCheckedProgram(process, *program);
    process.setArguments({QStringLiteral("a b")});
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              real + " a b\n" + realFolder + "\nbeside\n");
  }

  // Nothing that is no regular file is taken, and a FIFO does not hold up the check.
  QString reason;
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("bin/fifo")).constData(), 0755), 0);
  for (const QString& name : {QStringLiteral("bin"), QStringLiteral("bin/fifo")}) {
    for (const bool walk : {true, false}) {
      EXPECT_FALSE(platform::checkProgram(path(name), walk, &reason).has_value());
      EXPECT_EQ(reason, path(name) + " is not a file");
    }
  }
  EXPECT_FALSE(platform::checkProgram(path("bin/missing"), false, &reason).has_value());
  EXPECT_TRUE(reason.startsWith(path("bin/missing") + " cannot be checked (")) << reason.toStdString();
  // Walked only when asked: a folder everyone may write refuses it then.
  ASSERT_EQ(::chmod(QFile::encodeName(path("release")).constData(), 0777), 0);
  EXPECT_TRUE(platform::checkProgram(path("bin/prog"), false).has_value());
  EXPECT_FALSE(platform::checkProgram(path("bin/prog"), true, &reason).has_value());
  EXPECT_EQ(reason, "the folder " + path("release") + " can be written by other accounts");
}

TEST(FileNames, OnlyATextThatGivesTheBytesBackNamesThem) {
  const struct {
    QByteArray name;
    std::optional<QString> text;
  } cases[] = {
      {"/opt/pos/bridge", QStringLiteral("/opt/pos/bridge")},
      {"/opt/\xD8\xB3\xD9\x88\xD9\x82", QString::fromUtf8("/opt/\xD8\xB3\xD9\x88\xD9\x82")},
      // What a lossy reading of FF FE gives: a name of its own, written as such.
      {"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD", QString::fromUtf8("/tmp/\xEF\xBF\xBD\xEF\xBF\xBD")},
      {"/tmp/\xFF\xFE", std::nullopt},
      {"/tmp/\xC0\xAF", std::nullopt},      // an overlong '/'
      {"/tmp/\xED\xA0\x80", std::nullopt},  // a lone surrogate
      {"/tmp/\xD8", std::nullopt},          // a sequence cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toHex().toStdString());
    EXPECT_EQ(platform::exactFileName(c.name), c.text);
  }
}

// The shop's own link to a helper in its private folder named with bytes that are not UTF-8,
// inside a sticky folder everyone may write, as the temporary folder is. Read as text, the name
// would become EF BF BD EF BF BD, a folder anyone may make there with a program of their own.
TEST_F(PathTrust, ARealPathThatIsNotUtf8IsRefusedNotStartedUnderAnotherName) {
  ASSERT_TRUE(QDir().mkpath(path("tmp")));
  ASSERT_TRUE(QDir().mkpath(path("shop")));
  ASSERT_EQ(::chmod(QFile::encodeName(path("tmp")).constData(), 01777), 0);
  const QByteArray tmp = QFile::encodeName(path("tmp"));
  const QByteArray genuine = tmp + "/\xFF\xFE";
  const QByteArray lookalike = tmp + "/\xEF\xBF\xBD\xEF\xBF\xBD";
  for (const QByteArray& folder : {genuine, lookalike}) {
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Written under a name that is text, then given its own.
    writeScript(path("tmp/prog"), "touch ran\n");
    ASSERT_EQ(::rename(QFile::encodeName(path("tmp/prog")).constData(),
                       (folder + "/prog").constData()),
              0);
  }
  ASSERT_EQ(::symlink((genuine + "/prog").constData(),
                      QFile::encodeName(path("shop/prog")).constData()),
            0);

  // The way to it is closed to others: only its name keeps it from being started.
  EXPECT_EQ(platform::pathOpenToOthers(path("shop/prog")), std::nullopt);
  for (const bool walk : {true, false}) {
    SCOPED_TRACE(walk ? "walked" : "not walked");
    QString reason;
    EXPECT_FALSE(platform::checkProgram(path("shop/prog"), walk, &reason).has_value());
    EXPECT_EQ(reason, "the path " + QFile::decodeName(genuine + "/prog") +
                          " is not UTF-8 text: it cannot be started by the name it was "
                          "checked under");
  }
  // The look-alike, named by its own text, is a program like any other.
  const std::optional<platform::CheckedProgram> other =
      platform::checkProgram(QFile::decodeName(lookalike + "/prog"), true);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(QFile::encodeName(other->realPath()), lookalike + "/prog");
}

// What the system runs for a script is its interpreter: the "#!" line's first word is checked as
// the program is, by the rule that decides whether the program's own path is walked.
TEST_F(PathTrust, AScriptIsCheckedWithTheInterpreterItNames) {
  for (const char* folder : {"safe", "open", "prog", "deep"}) {
    ASSERT_TRUE(QDir().mkpath(path(folder)));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(path("open")).constData(), 0777), 0);
  writeScript(path("safe/sh"), "exec /bin/sh \"$@\"\n");
  writeScript(path("open/sh"), "exec /bin/sh \"$@\"\n");
  writeScript(path("prog/sh"), "exec /bin/sh \"$@\"\n");
  makeLink(path("open/sh"), path("safe/to-open"));
  {
    // An interpreter that is a script itself, whose own interpreter lies in the open folder.
    QFile f(path("deep/sh"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!" + QFile::encodeName(path("open/sh")) + "\nexec /bin/sh \"$@\"\n");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path("deep/sh")).constData(), 0755), 0);
  }
  const QString prog = path("prog/helper");
  const auto refusedWith = [&](const QString& interpreter, const QString& script,
                               const QString& why) {
    return "the interpreter " + interpreter + " that " + script + " names: " + why;
  };
  const QString openFolder = "the folder " + path("open") + " can be written by other accounts";
  struct Case {
    QByteArray firstLine;
    QString reason;  // empty: passes
  };
  const Case cases[] = {
      {"#!/bin/sh", {}},
      {"#! /bin/sh -e", {}},
      {"#!/usr/bin/env sh", {}},
      {"#!" + QFile::encodeName(path("safe/sh")), {}},
      {"#!sh", {}},  // from the program's own folder, where it is started
      {"\t#!/bin/sh", {}},  // no script at all: the system runs the file itself
      {"#!" + QFile::encodeName(path("open/sh")), refusedWith(path("open/sh"), prog, openFolder)},
      {"#!\t" + QFile::encodeName(path("open/sh")) + " -x",
       refusedWith(path("open/sh"), prog, openFolder)},
      {"#!../open/sh", refusedWith(path("prog/../open/sh"), prog, openFolder)},
      {"#!" + QFile::encodeName(path("safe/to-open")),
       refusedWith(path("safe/to-open"), prog, openFolder)},
      {"#!" + QFile::encodeName(path("deep/sh")),
       refusedWith(path("open/sh"), path("deep/sh"), openFolder)},
      {"#!" + QFile::encodeName(path("safe/missing")),
       refusedWith(path("safe/missing"), prog,
                   path("safe/missing") + " cannot be checked (No such file or directory)")},
      {"#!", prog + " names no interpreter on its first line"},
      {"#!   ", prog + " names no interpreter on its first line"},
      {"#!/" + QByteArray(300, 'a'),
       "the first line of " + prog + " is longer than the system reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine.toStdString());
    QFile f(prog);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.firstLine + "\necho 1\n");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0755), 0);
    QString reason;
    const bool passed = platform::checkProgram(prog, true, &reason).has_value();
    EXPECT_EQ(passed, c.reason.isEmpty()) << reason.toStdString();
    if (!passed) {
      EXPECT_EQ(reason, c.reason);
    }
  }

  // The rule that leaves a folder the installation chose unwalked leaves an interpreter there
  // unwalked too, and walks one anywhere else.
  QFile f(prog);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("#!" + QFile::encodeName(path("open/sh")) + "\n");
  f.close();
  const platform::WalkRule outsideOpen = [&](const QString& p) {
    return !p.startsWith(path("open") + '/');
  };
  EXPECT_TRUE(platform::checkProgram(prog, outsideOpen).has_value());
  QString reason;
  const platform::WalkRule outsideProg = [&](const QString& p) {
    return !p.startsWith(path("prog") + '/');
  };
  EXPECT_FALSE(platform::checkProgram(prog, outsideProg, &reason).has_value());
  EXPECT_EQ(reason, refusedWith(path("open/sh"), prog, openFolder));
}

}  // namespace
