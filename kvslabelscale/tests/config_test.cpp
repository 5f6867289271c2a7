// The settings file: defaults, the INI reader's quirks, reloading and the weight tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kvslabelscale.h"
#include "uConfig.h"
#include "uGlobal.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

// Each test gets a directory named after the process id and the test name, so separate runs and
// tests never share files. The library is unloaded on both sides so that no loaded configuration
// leaks between tests.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    UnloadLibrary();
    _dir = std::filesystem::temp_directory_path() /
           ("kvs_cfg_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(_dir);
  }
  void TearDown() override {
    UnloadLibrary();
    std::filesystem::remove_all(_dir);
  }
  // Binary mode keeps "\r\n" exactly as written; the returned path string is what the load export
  // takes.
  std::string Write(const std::string& name, const std::string& text) {
    const auto p = _dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::filesystem::path _dir;
};

}  // namespace

// A file that does not exist is not an error: the load returns 0 and every value listed below is
// its default. A null path also returns 0.
TEST_F(ConfigFile, MissingFileGivesEveryDefault) {
  EXPECT_EQ(kvscaleLoadIniFile((_dir / "none.cfg").string().c_str()), 0);
  const auto c = GetConfig();
  EXPECT_EQ(c->Nation(), "CHINESE");
  EXPECT_EQ(c->Area(), "CHINA");
  EXPECT_EQ(c->CompanyID(), "");
  EXPECT_EQ(c->LfcodeLen(), 6);
  EXPECT_EQ(c->DecimalDigits(), 2);
  EXPECT_EQ(c->PluSeparator(), "^");
  EXPECT_TRUE(c->IsPrintWeightUnitPrice());
  EXPECT_FALSE(c->IsOnlyUseKV1());
  EXPECT_FALSE(c->IsJMCom());
  EXPECT_EQ(c->WeightRatio_500g(), 1);
  EXPECT_EQ(c->DeptLen(), 2);
  EXPECT_EQ(c->CodeLen(), 10);
  EXPECT_EQ(c->PluNameLen(), 36);
  EXPECT_EQ(c->CodePage(), "CP1256");
  EXPECT_EQ(c->HandshakeSendKey(), "");
  EXPECT_EQ(kvscaleLoadIniFile(nullptr), 0);
}

// The names in this file are written in mixed case ("setting", "VERSION", "nation",
// "isUseMessage2"), with spaces around the "=" on one line.
TEST_F(ConfigFile, ReaderQuirks) {
  const auto path = Write("a.cfg",
                          "; comment\r\n"
                          "[setting]\r\n"
                          "nation = SRI_LANKA\r\n"
                          "Area=taiwan\r\n"
                          "LfcodeLen=10\r\n"
                          "DecimalDigits=abc\r\n"
                          "[VERSION]\r\n"
                          "CompanyID=singapore\r\n"
                          "[Function]\r\n"
                          "IsOnlyUseKV1=2\r\n"
                          "isUseMessage2=-1\r\n"
                          "isShowIce=yes\r\n"
                          "IsJMCom=0x1\r\n"
                          "PluSeparator=\"|\"\r\n"
                          "[Default]\r\n"
                          "Print weight unit of unit price=0\r\n");
  kvscaleLoadIniFile(path.c_str());
  const auto c = GetConfig();
  EXPECT_EQ(c->Nation(), "SRI_LANKA");
  // Area and CompanyID come back upper-cased whatever case the file used.
  EXPECT_EQ(c->Area(), "TAIWAN");
  EXPECT_EQ(c->CompanyID(), "SINGAPORE");
  EXPECT_EQ(c->LfcodeLen(), 10);
  EXPECT_EQ(c->DecimalDigits(), 2);  // not an integer: the default
  EXPECT_TRUE(c->IsOnlyUseKV1());    // any value other than 0
  EXPECT_TRUE(c->isUseMessage2());
  EXPECT_FALSE(c->isShowIce());      // not an integer: the default
  // "0x1" is read as the integer 1, so hexadecimal counts as an integer here, unlike "yes" and
  // "abc".
  EXPECT_TRUE(c->IsJMCom());
  // The surrounding double quotes are stripped from the value.
  EXPECT_EQ(c->PluSeparator(), "|");
  EXPECT_FALSE(c->IsPrintWeightUnitPrice());
}

// A load does not merge with what was loaded before: Nation falls back to its default because the
// second file omits it.
TEST_F(ConfigFile, SecondLoadReadsTheSecondFile) {
  const auto a = Write("a.cfg", "[Setting]\nNation=FIRST\n");
  const auto b = Write("b.cfg", "[Setting]\nDecimalDigits=3\n");
  kvscaleLoadIniFile(a.c_str());
  const auto first = GetConfig();
  EXPECT_EQ(first->Nation(), "FIRST");
  kvscaleLoadIniFile(b.c_str());
  EXPECT_EQ(GetConfig()->Nation(), "CHINESE");
  EXPECT_EQ(GetConfig()->DecimalDigits(), 3);
  // The handle taken before the reload still reads FIRST, so a reload installs a new settings
  // object and leaves the old one unchanged.
  EXPECT_EQ(first->Nation(), "FIRST");  // a running transfer keeps the settings it started with
}

// Loading a ratio of 1000 sets index 7 to 1000 with the format "%6.3f". A later load with ratio 1
// restores the ratio but not the format, unlike the "%6.0f" that ResetWeightTables gives.
TEST_F(ConfigFile, WeightRatio1000SticksInTheFormatTable) {
  const auto k = Write("k.cfg", "[Function]\nWeightRatio_500g=1000\n");
  const auto one = Write("one.cfg", "[Function]\nWeightRatio_500g=1\n");
  kvscaleLoadIniFile(k.c_str());
  EXPECT_EQ(WeightRatioTable(7), 1000);
  EXPECT_EQ(WeightFormatTable(7), "%6.3f");
  kvscaleLoadIniFile(one.c_str());
  EXPECT_EQ(WeightRatioTable(7), 1);
  EXPECT_EQ(WeightFormatTable(7), "%6.3f");
}

// The key pair is chosen by the prefix that matches CompanyID, compared case-insensitively: the
// lower-case ID finds its upper-case keys. An ID with no matching prefix gives empty strings for
// both keys.
TEST_F(ConfigFile, HandshakeKeysBelongToTheirFirmOnly) {
  const std::string keys =
      "[Handshake]\nHOLBRIK_SendKey=AAAABBBBCCCCDDDDEEEEFFFF\nHOLBRIK_AnswerKey=111122223333444455556666\n"
      "TORVE_SendKey=TTTTBBBBCCCCDDDDEEEEFFFF\nTORVE_AnswerKey=T11122223333444455556666\n";
  kvscaleLoadIniFile(Write("h.cfg", "[Version]\nCompanyID=holbrik\n" + keys).c_str());
  EXPECT_EQ(GetHandshakeKeyA(), "AAAABBBBCCCCDDDDEEEEFFFF");
  EXPECT_EQ(GetHandshakeKeyB(), "111122223333444455556666");
  kvscaleLoadIniFile(Write("t.cfg", "[Version]\nCompanyID=TORVE\n" + keys).c_str());
  EXPECT_EQ(GetHandshakeKeyA(), "TTTTBBBBCCCCDDDDEEEEFFFF");
  kvscaleLoadIniFile(Write("o.cfg", "[Version]\nCompanyID=OTHER\n" + keys).c_str());
  EXPECT_EQ(GetHandshakeKeyA(), "");
  EXPECT_EQ(GetHandshakeKeyB(), "");
}
