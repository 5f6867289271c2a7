// Helper port names, helper output lines and where helper programs are looked for.
#include "services/scale_service/helper_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "platform/path_trust.h"
#include "qt_gtest_printers.h"
#include "scale_test_support.h"
#include "trusted_folder.h"

namespace {

using namespace kalvor_helper;

// The path of the program the link would start, empty when none may run.
QString resolvedHelper(const QString& portName, const HelperEnvironment& env) {
  const std::optional<platform::CheckedProgram> program = checkScaleHelper(portName, env);
  return program ? program->path() : QString();
}

TEST(KalvorHelper, Addresses) {
  struct Case {
    QString in;
    QString normalized;
  };
  const Case cases[] = {
      {"192.168.1.300", "192.168.1.87"}, {"  127.0.0.9 ", "127.0.0.9"}, {"10.0.0", "192.168.1.87"},
      {"127.0.0.9.1", "192.168.1.87"},    {"a.b.c.d", "192.168.1.87"}, {"", "192.168.1.87"},
      {"0.0.0.0", "0.0.0.0"},            {"255.255.255.255", "255.255.255.255"},
      {"10..0.9", "192.168.1.87"},       {"-1.0.0.9", "192.168.1.87"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeKalvorIp(c.in), c.normalized) << c.in.toStdString();
    EXPECT_EQ(helperPortForKalvorIp(c.in), QStringLiteral("helper://") + c.normalized);
  }

  const struct {
    QString port;
    QString ip;
  } ports[] = {
      {"helper://D:\\tools\\bridge.exe|127.0.0.9", "127.0.0.9"},
      {"helper://not-an-address", "192.168.1.87"},
      {"HELPER://10.1.1.1", "10.1.1.1"},
      {"  helper:// 10.1.1.2 | ", "10.1.1.2"},
      {"helper://10.0.0.1|tool|10.0.0.2|x", "10.0.0.2"},
      {"", "192.168.1.87"},
  };
  for (const auto& c : ports) EXPECT_EQ(kalvorIpFromHelperPort(c.port), c.ip) << c.port.toStdString();

  EXPECT_EQ(helperPayload(QStringLiteral("  HeLpEr://x|1.2.3.4 ")), QStringLiteral("x|1.2.3.4"));
}

TEST(KalvorHelper, BridgeLines) {
  struct Case {
    QString line;
    std::optional<double> kg;
  };
  const Case cases[] = {
      {"1,250", 1.25},
      {" 0.480 ", 0.48},
      {"status ok weight=0.480 kg", 0.48},
      {"WEIGHT = 2,5;", 2.5},
      {"Connect=0", std::nullopt},
      {"12000", std::nullopt},
      {"weight=12000", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"10000", 10000},
      {"overweight=3", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto kg = parseHelperWeight(c.line);
    ASSERT_EQ(kg.has_value(), c.kg.has_value()) << c.line.toStdString();
    if (kg) {
      EXPECT_DOUBLE_EQ(*kg, *c.kg);
    }
  }
}

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(KalvorHelper, CandidatesInOrder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  HelperEnvironment env;
  env.programDir = root.filePath("app");
  env.workingDir = root.filePath("cwd");
  env.helperFolder = root.filePath("shared");
  const QString bridge = bridgeProgramName();

  const QStringList expected{
      root.filePath("app/kalvor_bridge/") + bridge,
      root.filePath("app/") + bridge,
      root.filePath("cwd/assets/kalvor_bridge/") + bridge,
      root.filePath("shared/") + bridge,
      root.filePath("shared/") + testProgramName(),
  };
  EXPECT_EQ(helperCandidates(QString(), env), expected);
  EXPECT_EQ(helperCandidates(QStringLiteral("KALVOR"), env), expected);
  EXPECT_EQ(helperCandidates(QStringLiteral("127.0.0.9"), env), expected);
  EXPECT_EQ(helperCandidates(QStringLiteral("tools/h"), env),
            QStringList({root.filePath("app/tools/h"), root.filePath("cwd/tools/h")}) + expected);
  EXPECT_EQ(helperCandidates(QStringLiteral("/opt/h"), env), QStringList({"/opt/h"}) + expected);

  // Nothing present: nothing comes back, not even a candidate that might be filled later.
  EXPECT_FALSE(kalvorBridgeAvailable(env));
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://127.0.0.9"), env), QString());
  EXPECT_FALSE(checkScaleHelper(QStringLiteral("helper://127.0.0.9"), env).has_value());

  touch(expected[4]);  // only the test program on the shared folder
  EXPECT_TRUE(kalvorBridgeAvailable(env));
  const QString test = resolvedHelper(QStringLiteral("helper://127.0.0.9"), env);
  EXPECT_EQ(test, expected[4]);
  EXPECT_FALSE(isStreamingBridge(test));

  touch(expected[1]);  // then the bridge beside the program wins
  const QString chosen = resolvedHelper(QStringLiteral("helper://127.0.0.9"), env);
  EXPECT_EQ(chosen, expected[1]);
  EXPECT_TRUE(isStreamingBridge(chosen));

  // A custom program named in the payload comes first when it exists.
  touch(root.filePath("app/tools/h"));
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://tools/h|127.0.0.9"), env),
            root.filePath("app/tools/h"));
}

TEST(KalvorHelper, AProgramPlantedInAnOpenWorkingFolderIsNotRun) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  HelperEnvironment env;
  env.programDir = root.filePath("app");
  env.workingDir = root.filePath("cwd");
  QDir().mkpath(env.programDir);
  const QString planted = root.filePath("cwd/assets/kalvor_bridge/") + bridgeProgramName();
  touch(planted);
  touch(root.filePath("cwd/tools/h"));
  // A folder every account may write to, as a shared download folder is.
  ASSERT_TRUE(QFile::setPermissions(env.workingDir, QFileDevice::Permissions(0x7777)));
  EXPECT_TRUE(writableByOthers(planted));
  EXPECT_FALSE(kalvorBridgeAvailable(env));
  EXPECT_NE(resolvedHelper(QStringLiteral("helper://127.0.0.9"), env), planted);
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://tools/h|127.0.0.9"), env), QString());
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://127.0.0.9"), env), QString());
}

TEST(KalvorHelper, AWorkingFolderOnlyItsOwnerCanWriteIsUsed) {
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  const QString bridge = root.filePath("cwd/assets/kalvor_bridge/") + bridgeProgramName();
  touch(bridge);
  for (const QString& folder : {root.filePath("cwd"), root.filePath("cwd/assets"),
                                root.filePath("cwd/assets/kalvor_bridge")}) {
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));
  }
  QFile::setPermissions(bridge, QFileDevice::Permissions(0x7700));
  HelperEnvironment env;
  env.programDir = root.filePath("app");
  env.workingDir = root.filePath("cwd");
  EXPECT_TRUE(kalvorBridgeAvailable(env));
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://127.0.0.9"), env), bridge);
}


// Without the program's folder nothing is looked for beside it (an empty folder would make
// those names relative to the working folder), and no folder is taken as the installation's:
// the shared folder is walked like any other.
TEST(KalvorHelper, WhenTheProgramsFolderCannotBeToldNoHelperIsTheInstallations) {
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  HelperEnvironment env;
  env.workingDir = root.filePath("cwd");
  env.helperFolder = root.filePath("shared");
  const QString bridge = bridgeProgramName();
  EXPECT_EQ(helperCandidates(QStringLiteral("tools/h"), env),
            QStringList({root.filePath("cwd/tools/h"),
                         root.filePath("cwd/assets/kalvor_bridge/") + bridge,
                         root.filePath("shared/") + bridge,
                         root.filePath("shared/") + testProgramName()}));

  // A shared folder its group may write: trusted as the installation's choice only when the
  // program's folder is known.
  const QString test = root.filePath("shared/") + testProgramName();
  touch(test);
  ASSERT_EQ(::chmod(QFile::encodeName(env.helperFolder).constData(), 0775), 0);
  const scale_test::CapturedWarnings warnings;
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://127.0.0.9"), env), QString());
  EXPECT_EQ(scale_test::CapturedWarnings::lines(),
            QStringList{"scale helper skipped, the folder " + env.helperFolder +
                        " can be written by other accounts: " + test});
  env.programDir = root.filePath("app");
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://127.0.0.9"), env), test);
}

}  // namespace

// ---- A planted program reached through the path as written -----------------------------------

namespace {

using scale_test::CapturedWarnings;

// Another account of the computer (the tests run as root and hand folders to it).
constexpr uid_t kOtherAccount = 12345;

void makeDir(const QString& path, mode_t mode, uid_t owner = 0) {
  ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
  ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0) << path.toStdString();
}

void makeProgram(const QString& path, mode_t mode = 0755, uid_t owner = 0) {
  touch(path);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
  ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
}

void setMode(const QString& path, mode_t mode) {
  EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void setOwner(const QString& path, uid_t owner) {
  EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0) << path.toStdString();
}

void makeLink(const QString& target, const QString& link) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0)
      << link.toStdString();
}

}  // namespace

TEST(KalvorHelper, ABridgeInTheWorkingFolderRunsOnlyWhenNoOtherAccountCouldHavePutItThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing folders to another account needs root";
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  const QString bridgePart = QStringLiteral("kalvor_bridge/") + bridgeProgramName();

  // Each case lays out its own folder: cwd is the working folder; the planted program is
  // always at cwd/assets/kalvor_bridge/<bridge> as written.
  struct Case {
    const char* what;
    std::function<void(const QString& c)> layout;
    // Empty: the bridge runs. Otherwise a part of the logged reason (%1 is the case folder).
    QString reason;
  };
  const auto plainAssets = [&](const QString& c, mode_t cwd) {
    makeDir(c + "/cwd", cwd);
    makeDir(c + "/cwd/assets", 0755);
    makeDir(c + "/cwd/assets/kalvor_bridge", 0755);
    makeProgram(c + "/cwd/assets/" + bridgePart);
  };
  // An assets folder elsewhere, with its bridge, in a folder of the given mode and owner.
  const auto assetsAt = [&](const QString& folder, mode_t mode, uid_t owner) {
    makeDir(folder, mode, owner);
    makeDir(folder + "/assets", 0755, owner);
    makeDir(folder + "/assets/kalvor_bridge", 0755, owner);
    makeProgram(folder + "/assets/" + bridgePart, 0755, owner);
  };
  const Case cases[] = {
      {"every folder root's and closed to others", [&](const QString& c) { plainAssets(c, 0755); },
       {}},
      {"a working folder everyone may write",
       [&](const QString& c) { plainAssets(c, 0777); },
       "the folder %1/cwd can be written by other accounts"},
      // A sticky folder (as the temporary folder is): what root or this account owns there
      // cannot be replaced by another account; anything else there stays refused.
      {"a sticky working folder everyone may write, assets root's",
       [&](const QString& c) { plainAssets(c, 01777); },
       {}},
      {"a sticky working folder everyone may write, assets another account's",
       [&](const QString& c) {
         plainAssets(c, 01777);
         setOwner(c + "/cwd/assets", kOtherAccount);
       },
       "%1/cwd/assets belongs to another account (uid 12345) and lies in %1/cwd, a folder "
       "other accounts may write"},
      {"a sticky working folder everyone may write, assets root's link",
       [&](const QString& c) {
         makeDir(c + "/cwd", 01777);
         assetsAt(c + "/safe", 0755, 0);
         makeLink(c + "/safe/assets", c + "/cwd/assets");
       },
       "the link %1/cwd/assets lies in %1/cwd, a folder other accounts may write"},
      {"a sticky working folder of another account, assets root's",
       [&](const QString& c) {
         plainAssets(c, 01777);
         setOwner(c + "/cwd", kOtherAccount);
       },
       "the folder %1/cwd belongs to another account (uid 12345)"},
      // The program's own folder is its working folder, where it looks first for what it
      // loads: sticky or not, no one else may add anything there.
      {"the program file another account's, in a sticky folder everyone may write",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setMode(c + "/cwd/assets/kalvor_bridge", 01777);
         setOwner(c + "/cwd/assets/" + bridgePart, kOtherAccount);
       },
       "the folder %1/cwd/assets/kalvor_bridge, which holds %1/cwd/assets/" + bridgePart +
           ", can be written by other accounts"},
      {"the bridge's own folder sticky, everyone may write, the program file root's",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setMode(c + "/cwd/assets/kalvor_bridge", 01777);
       },
       "the folder %1/cwd/assets/kalvor_bridge, which holds %1/cwd/assets/" + bridgePart +
           ", can be written by other accounts"},
      {"the bridge's own folder sticky, its group may write, the program file root's",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setMode(c + "/cwd/assets/kalvor_bridge", 01775);
       },
       "the folder %1/cwd/assets/kalvor_bridge, which holds %1/cwd/assets/" + bridgePart +
           ", can be written by other accounts"},
      {"the bridge's own folder private below a sticky folder everyone may write",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setMode(c + "/cwd/assets", 01777);
         setMode(c + "/cwd/assets/kalvor_bridge", 0700);
       },
       {}},
      {"a working folder its group may write",
       [&](const QString& c) { plainAssets(c, 0775); },
       "the folder %1/cwd can be written by other accounts"},
      {"the bridge's folder its group may write",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setMode(c + "/cwd/assets/kalvor_bridge", 0775);
       },
       "the folder %1/cwd/assets/kalvor_bridge can be written by other accounts"},
      {"assets owned by another account",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setOwner(c + "/cwd/assets", kOtherAccount);
       },
       "the folder %1/cwd/assets belongs to another account (uid 12345)"},
      {"the program file its group may write",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setMode(c + "/cwd/assets/" + bridgePart, 0775);
       },
       "the file %1/cwd/assets/" + bridgePart + " can be written by other accounts"},
      {"the program file owned by another account",
       [&](const QString& c) {
         plainAssets(c, 0755);
         setOwner(c + "/cwd/assets/" + bridgePart, kOtherAccount);
       },
       "the file %1/cwd/assets/" + bridgePart + " belongs to another account (uid 12345)"},
      // The attack as it was found: assets a link, in a working folder everyone may write,
      // to a folder of the attacker's that only he may write.
      {"assets a link in an open working folder to the attacker's folder",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0777);
         assetsAt(c + "/attacker", 0755, kOtherAccount);
         makeLink(c + "/attacker/assets", c + "/cwd/assets");
       },
       "the link %1/cwd/assets lies in %1/cwd, a folder other accounts may write"},
      {"assets a link in a closed working folder to the attacker's folder",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0755);
         assetsAt(c + "/attacker", 0755, kOtherAccount);
         makeLink(c + "/attacker/assets", c + "/cwd/assets");
       },
       "the folder %1/attacker belongs to another account (uid 12345)"},
      {"a link whose target lies below a folder everyone may write",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0755);
         makeDir(c + "/open", 0777);
         assetsAt(c + "/open/shop", 0755, 0);
         makeLink(c + "/open/shop/assets", c + "/cwd/assets");
       },
       "the folder %1/open can be written by other accounts"},
      {"a link whose target lies below a folder of another account further up",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0755);
         makeDir(c + "/theirs", 0755, kOtherAccount);
         assetsAt(c + "/theirs/deep", 0755, 0);
         makeLink(c + "/theirs/deep/assets/kalvor_bridge", c + "/cwd/kb");
         makeDir(c + "/cwd/assets", 0755);
         makeLink(c + "/cwd/kb", c + "/cwd/assets/kalvor_bridge");
       },
       "the folder %1/theirs belongs to another account (uid 12345)"},
      {"a relative link climbing into a folder everyone may write",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0755);
         makeDir(c + "/open", 0777);
         assetsAt(c + "/open/shop", 0755, 0);
         makeLink("../open/shop/assets", c + "/cwd/assets");
       },
       "the folder %1/open can be written by other accounts"},
      {"the program file a link to a file in a folder everyone may write",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0755);
         makeDir(c + "/cwd/assets/kalvor_bridge", 0755);
         makeDir(c + "/drop", 0777);
         makeProgram(c + "/drop/" + bridgeProgramName());
         makeLink(c + "/drop/" + bridgeProgramName(), c + "/cwd/assets/" + bridgePart);
       },
       "the folder %1/drop can be written by other accounts"},
      // Links are not refused as such: one whose whole way is closed to others is followed.
      {"an absolute link whose whole way is closed to others",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0755);
         assetsAt(c + "/safe", 0755, 0);
         makeLink(c + "/safe/assets", c + "/cwd/assets");
       },
       {}},
      {"a relative link whose whole way is closed to others",
       [&](const QString& c) {
         makeDir(c + "/cwd", 0755);
         assetsAt(c + "/safe", 0755, 0);
         makeLink("../safe/x/../assets", c + "/cwd/assets");
         makeDir(c + "/safe/x", 0755);
       },
       {}},
  };

  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QString c = root.filePath(QString::number(++n));
    makeDir(c, 0755);
    k.layout(c);
    if (::testing::Test::HasFatalFailure()) return;
    HelperEnvironment env;
    env.programDir = c + "/app";
    env.workingDir = c + "/cwd";
    env.helperFolder = c + "/shared";
    const QString planted = c + "/cwd/assets/" + bridgePart;
    const CapturedWarnings warnings;
    const bool available = kalvorBridgeAvailable(env);
    const QString chosen = resolvedHelper(QStringLiteral("helper://127.0.0.9"), env);
    if (k.reason.isEmpty()) {
      EXPECT_TRUE(available);
      EXPECT_EQ(chosen, planted);
      EXPECT_FALSE(writableByOthers(planted));
      EXPECT_TRUE(CapturedWarnings::lines().isEmpty())
          << CapturedWarnings::lines().join("\n").toStdString();
      continue;
    }
    EXPECT_FALSE(available);
    EXPECT_EQ(chosen, QString());  // nothing else is there to run
    EXPECT_TRUE(writableByOthers(planted));
    // Said once, with the reason and the path as written.
    const QString expected = QStringLiteral("scale helper skipped, ") + k.reason.arg(c) +
                             QStringLiteral(": ") + planted;
    EXPECT_EQ(CapturedWarnings::lines(), QStringList{expected});
  }
}

TEST(KalvorHelper, ACustomProgramOutsideTheInstallationFoldersIsCheckedToo) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing folders to another account needs root";
  const TrustedFolder root;
  if (!root.isValid()) GTEST_SKIP() << root.whyNot();
  HelperEnvironment env;
  env.programDir = root.filePath("app");
  env.workingDir = root.filePath("cwd");
  env.helperFolder = root.filePath("shared");
  makeDir(env.programDir, 0755);
  makeDir(env.workingDir, 0755);
  makeDir(root.filePath("theirs"), 0755, kOtherAccount);
  makeProgram(root.filePath("theirs/h"), 0755, kOtherAccount);
  makeDir(root.filePath("tools"), 0755);
  makeProgram(root.filePath("tools/h"));
  const CapturedWarnings warnings;
  // An absolute path, and a relative one that climbs out of the program's folder: passed over,
  // and what comes back in their place is no program at all (the link says it is missing).
  for (const QString& port : {"helper://" + root.filePath("theirs/h") + "|127.0.0.9",
                              QStringLiteral("helper://../theirs/h|127.0.0.9")}) {
    EXPECT_EQ(resolvedHelper(port, env), QString()) << port.toStdString();
  }
  EXPECT_EQ(CapturedWarnings::lines().size(), 1);  // one path, one reason: said once
  EXPECT_EQ(resolvedHelper("helper://" + root.filePath("tools/h") + "|127.0.0.9", env),
            root.filePath("tools/h"));
  EXPECT_EQ(resolvedHelper(QStringLiteral("helper://../tools/h|127.0.0.9"), env),
            root.filePath("tools/h"));
}
