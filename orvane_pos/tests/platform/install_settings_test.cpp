/*
 * Checks that installSetting reads one key from the INI file named by ORVANE_INSTALL_INI. The
 * value is taken exactly as written after the first '='. Keys count only under an [install]
 * header, in any letter case, or before any header. A repeated key gives its last value, and a
 * missing file or key gives an empty string. installSettingsPath is orvane_pos.ini in the running
 * program's folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/install_settings.h"
#include "platform/path_trust.h"
#include "qt_gtest_printers.h"
#include "scoped_env.h"

namespace {

// Each test gets its own temporary folder, and the settings file path() names lies inside it, so
// no test sees another's file.
class InstallSettings : public ::testing::Test {
 protected:
  void write(const QByteArray& text) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  QString path() const { return dir_.filePath(QStringLiteral("orvane_pos.ini")); }
  QTemporaryDir dir_;
  // The fixture unsets the variable for each test. Tests that need it point it at path() through
  // an inner ScopedEnv, which ends before the fixture does.
  ScopedEnv env_{"ORVANE_INSTALL_INI", std::nullopt};
};

}  // namespace

TEST_F(InstallSettings, ValuesAreReadExactlyAsWritten) {
  ScopedEnv env("ORVANE_INSTALL_INI", path().toLocal8Bit());
  const struct {
    QByteArray line;
    const char* value;
  } cases[] = {
      {"initialAdminPassword=12;34", "12;34"},
      {"initialAdminPassword=12,34", "12,34"},
      {"initialAdminPassword=12\\34", "12\\34"},
      {"initialAdminPassword=@Variant(1)", "@Variant(1)"},
      {"initialAdminPassword=a=b=c", "a=b=c"},
      {"initialAdminPassword=\"12 34\"", "\"12 34\""},
      {"initialAdminPassword= 12 34 ", " 12 34 "},
      {"  initialAdminPassword  =1234\r", "1234"},  // blanks around the key, a CRLF ending
      {"initialAdminPassword=", ""},
      {"initialAdminPassword=#1;x", "#1;x"},
      {"; initialAdminPassword=9999", ""},  // a comment
      {"initialAdminPasswordX=9999", ""},
  };
  for (const auto& c : cases) {
    // Every case is wrapped between a comment line, the [install] header and a later key. Only the
    // line under test decides the value, and the next line never joins it. For example, " 12 34 "
    // keeps its blanks, while blanks around the key and a trailing \r are dropped.
    write("; shipped beside the program\n[install]\n" + c.line + "\nretiredAdminPassword=old\n");
    EXPECT_EQ(platform::installSetting(QStringLiteral("initialAdminPassword")),
              QString::fromUtf8(c.value))
        << c.line.toStdString();
  }
}

TEST_F(InstallSettings, SectionsMissingFilesAndRepeatedKeys) {
  ScopedEnv env("ORVANE_INSTALL_INI", path().toLocal8Bit());
  const QString key = QStringLiteral("updateEndpoint");
  EXPECT_EQ(platform::installSetting(key), QString());  // no file yet

  write("\xEF\xBB\xBFupdateEndpoint=https://a\n");  // before any section, after a BOM
  EXPECT_EQ(platform::installSetting(key), QStringLiteral("https://a"));
  write("[other]\nupdateEndpoint=https://b\n[install]\nx=1\n");
  EXPECT_EQ(platform::installSetting(key), QString());  // another section's key
  write("[Install]\nupdateEndpoint=https://c\nupdateEndpoint=https://d\n");
  EXPECT_EQ(platform::installSetting(key), QStringLiteral("https://d"));  // the last one counts
  const QByteArray arabic = "[install]\nmarket=\xD8\xB3\xD9\x88\xD9\x82\n";
  write(arabic);
  EXPECT_EQ(platform::installSetting(QStringLiteral("market")),
            QString::fromUtf8("\xD8\xB3\xD9\x88\xD9\x82"));
}

TEST_F(InstallSettings, TheFileIsTheOneBesideTheRunningProgram) {
  // The test program's folder has a name that is text: told from the file the system started,
  // it is the folder Qt names.
  ASSERT_TRUE(platform::programFolder().has_value());
  EXPECT_EQ(*platform::programFolder(), QCoreApplication::applicationDirPath());
  EXPECT_EQ(platform::installSettingsPath(),
            *platform::programFolder() + QStringLiteral("/orvane_pos.ini"));
}
