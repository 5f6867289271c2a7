// Helper port names, helper output lines and where helper programs are looked for.
#include "services/scale_service/helper_programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace kalvor_helper;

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

  // Nothing present: the first candidate, which does not exist.
  EXPECT_FALSE(kalvorBridgeAvailable(env));
  EXPECT_EQ(resolveScaleHelper(QStringLiteral("helper://127.0.0.9"), env), expected[0]);

  touch(expected[4]);  // only the test program on the shared folder
  EXPECT_TRUE(kalvorBridgeAvailable(env));
  const QString test = resolveScaleHelper(QStringLiteral("helper://127.0.0.9"), env);
  EXPECT_EQ(test, expected[4]);
  EXPECT_FALSE(isStreamingBridge(test));

  touch(expected[1]);  // then the bridge beside the program wins
  const QString chosen = resolveScaleHelper(QStringLiteral("helper://127.0.0.9"), env);
  EXPECT_EQ(chosen, expected[1]);
  EXPECT_TRUE(isStreamingBridge(chosen));

  // A custom program named in the payload comes first when it exists.
  touch(root.filePath("app/tools/h"));
  EXPECT_EQ(resolveScaleHelper(QStringLiteral("helper://tools/h|127.0.0.9"), env),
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
  EXPECT_NE(resolveScaleHelper(QStringLiteral("helper://127.0.0.9"), env), planted);
  EXPECT_NE(resolveScaleHelper(QStringLiteral("helper://tools/h|127.0.0.9"), env),
            root.filePath("cwd/tools/h"));
  EXPECT_FALSE(QFileInfo(resolveScaleHelper(QStringLiteral("helper://127.0.0.9"), env)).isFile());
}

TEST(KalvorHelper, AWorkingFolderOnlyItsOwnerCanWriteIsUsed) {
  // Beside the test program: a path whose folders are not open to other accounts, unlike the
  // temporary folder.
  QTemporaryDir root(QCoreApplication::applicationDirPath() + QStringLiteral("/helpers-XXXXXX"));
  ASSERT_TRUE(root.isValid());
  const QString bridge = root.filePath("cwd/assets/kalvor_bridge/") + bridgeProgramName();
  touch(bridge);
  for (const QString& folder : {root.filePath("cwd"), root.filePath("cwd/assets"),
                                root.filePath("cwd/assets/kalvor_bridge")}) {
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));
  }
  QFile::setPermissions(bridge, QFileDevice::Permissions(0x7700));
  if (writableByOthers(bridge)) GTEST_SKIP() << "the build folder is open to other accounts";
  HelperEnvironment env;
  env.programDir = root.filePath("app");
  env.workingDir = root.filePath("cwd");
  EXPECT_TRUE(kalvorBridgeAvailable(env));
  EXPECT_EQ(resolveScaleHelper(QStringLiteral("helper://127.0.0.9"), env), bridge);
}

}  // namespace
