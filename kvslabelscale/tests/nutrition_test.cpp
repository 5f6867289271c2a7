// Nutrient names and PLU nutrition records written to a scale with memory, checked against the
// record tables in both protocols, with the refusals of JSON that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "text_fixture.h"
#include "transport_check.h"

using kvsim::Bytes;
using kvsim::Request;

namespace {

// Adds nothing to the fixture: each test runs once per protocol and uses the shared scale and
// request log.
class Nutrition : public kvsim::TextScaleTest {};

// Sends fifteen objects, two named, one empty and twelve "N3" to "N14", and expects one packet
// holding only the first twelve rows of 16 bytes.
TEST_P(Nutrition, NameTableTakesTheFirstTwelveRows) {
  std::string json = R"([{"Name":"Fat","iUnit":1},{"Name":"Carbohydrates total","iUnit":258},{}, )";
  // Every object is followed by a comma; the last comma is replaced with ']' below.
  for (int i = 3; i < 15; ++i) json += R"({"Name":"N)" + std::to_string(i) + R"(","iUnit":2},)";
  json.back() = ']';
  ASSERT_EQ(kvscaleDownLoadNutritionTable(0, json.c_str()), 0);
  const auto reqs = sent();
  ASSERT_EQ(reqs.size(), 1u);
  const Bytes head = protocol() == 2 ? Bytes{0xD2, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00}
                                     : Bytes{0x59, 0x00, 0x00};
  EXPECT_EQ(Bytes(reqs[0].packet.begin(), reqs[0].packet.begin() + static_cast<long>(head.size())),
            head);
  EXPECT_TRUE(reqs[0].checksumOk);

  const Bytes d = scale->nutrientNames();
  // Each row is 16 bytes: byte 0 is the row number from 1, bytes 1 to 14 the name, and byte 15 the
  // unit.
  auto row = [&](int i) { return Bytes(d.begin() + 16 * i, d.begin() + 16 * (i + 1)); };
  // A short name is followed by a zero byte and then spaces up to byte 14.
  EXPECT_EQ(row(0), (Bytes{1, 'F', 'a', 't', 0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 1}));
  // A name of more than 14 characters is cut, the unit keeps its low byte.
  EXPECT_EQ(std::string(d.begin() + 17, d.begin() + 31), "Carbohydrates ");
  // The unit 258 is 0x102, so the low byte 2 is stored.
  EXPECT_EQ(d[31], 2);
  // An object without keys is an empty name: fourteen spaces.
  EXPECT_EQ(row(2), (Bytes{3, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0}));
  // The twelfth row, at offset 176, carries number 12 and name N11, so rows from N12 on are
  // dropped.
  EXPECT_EQ(d[16 * 11], 12);
  EXPECT_EQ(std::string(d.begin() + 16 * 11 + 1, d.begin() + 16 * 11 + 4), "N11");
  // The four rows the table does not fill, bytes 192 to 255, are zero.
  for (std::size_t i = 192; i < 256; ++i) ASSERT_EQ(d[i], 0) << "byte " << i;
}

// Each record takes 64 bytes of the 256-byte packet. Percentages are stored times 100, with 0x8000
// added when isPrint is true: 12.5 gives 1250 + 0x8000 = 0x84E2, stored little-endian.
TEST_P(Nutrition, PluRecordsCarryFlagsPercentagesAndValues) {
  const std::string json = R"([
    {"GroupTitle":"Fruit","LFCode":123456,
     "isPrint":[true,false,true],"percent":[12.5,3,0.07],"value":[250,65535.9,-1]},
    {"LFCode":7,"GroupTitle":"A long group title"}])";
  ASSERT_EQ(kvscaleDownLoadPluNutrition(0, json.c_str()), 0);
  const auto packets = scale->nutritionPackets();
  ASSERT_EQ(packets.size(), 1u);
  const auto reqs = sent();
  const Bytes head = protocol() == 2 ? Bytes{0xD2, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00}
                                     : Bytes{0x81, 0x00, 0x00};
  EXPECT_EQ(Bytes(reqs[0].packet.begin(), reqs[0].packet.begin() + static_cast<long>(head.size())),
            head);

  const Bytes& d = packets[0];
  // LFCode 123456 goes into bytes 0 to 2 as BCD digits.
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 3), (Bytes{0x12, 0x34, 0x56}));
  EXPECT_EQ(Bytes(d.begin() + 16, d.begin() + 18), (Bytes{0xE2, 0x84}));  // 1250 + 0x8000
  const auto a = kvsim::decodeNutrition(d.data());
  EXPECT_EQ(a.lf, 123456);
  EXPECT_EQ(a.byte3, 0);
  EXPECT_EQ(std::string(a.title.begin(), a.title.end()), std::string("Fruit\0      ", 12));
  // 3 percent with isPrint false is 300 with no flag; 0.07 is 7 plus the flag.
  EXPECT_EQ(a.percent[1], 300);
  EXPECT_EQ(a.percent[2], 0x8000 + 7);
  EXPECT_EQ(a.percent[3], 0);
  EXPECT_EQ(a.value[0], 250);
  // 65535.9 is stored as 0xFFFF, and so is -1.
  EXPECT_EQ(a.value[1], 0xFFFF);
  EXPECT_EQ(a.value[2], 0xFFFF);  // -1 in sixteen bits
  const auto b = kvsim::decodeNutrition(d.data() + 64);
  EXPECT_EQ(b.lf, 7);
  // The group title is cut to its 12 bytes.
  EXPECT_EQ(std::string(b.title.begin(), b.title.end()), "A long group");
  // Slots without an object are zero records.
  for (std::size_t i = 128; i < 256; ++i) ASSERT_EQ(d[i], 0) << "byte " << i;
}

// Four 64-byte records fill the 256-byte packet, so records 5 and 6 are not sent.
TEST_P(Nutrition, SixRecordsSendTheFirstFour) {
  std::string json = "[";
  for (int i = 1; i <= 6; ++i) json += R"({"LFCode":)" + std::to_string(i) + "},";
  json.back() = ']';
  ASSERT_EQ(kvscaleDownLoadPluNutrition(0, json.c_str()), 0);
  const Bytes d = scale->nutritionPackets().at(0);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(kvsim::decodeNutrition(d.data() + 64 * j).lf, j + 1);
}

TEST_P(Nutrition, CodesAreSixDigitsWhateverThePluCodeSetting) {
  const auto cfg = (std::filesystem::temp_directory_path() /
                    ("kvs_nutrition_" + std::to_string(::getpid()) + ".cfg"))
                       .string();
  // The temporary settings file is named with the process id; LfcodeLen=10 still leaves the record
  // code at three BCD bytes, with byte 3 zero.
  std::ofstream(cfg) << "[Setting]\nLfcodeLen=10\n";
  kvscaleLoadIniFile(cfg.c_str());
  ASSERT_EQ(kvscaleDownLoadPluNutrition(0, R"([{"LFCode":123456}])"), 0);
  std::filesystem::remove(cfg);
  const Bytes d = scale->nutritionPackets().at(0);
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 4), (Bytes{0x12, 0x34, 0x56, 0x00}));
}

// Each unusable JSON returns -2, and the check after both loops shows that none of them sent a
// packet.
TEST_P(Nutrition, JsonThatCannotBeUsedIsRefusedBeforeAnythingIsSent) {
  for (const char* bad : {"", "not json", R"({"Name":"Fat"})", "[1]", R"([{"Name":5.5}])",
                          R"([{"Name":true}])", R"([{"iUnit":"g"}])", R"([{"iUnit":1.5}])"}) {
    EXPECT_EQ(kvscaleDownLoadNutritionTable(0, bad), -2) << bad;
  }
  // A null pointer is refused the same way as a bad text.
  EXPECT_EQ(kvscaleDownLoadNutritionTable(0, nullptr), -2);
  for (const char* bad :
       {"{}", R"([{"LFCode":1234567}])", R"([{"LFCode":-1}])", R"([{"LFCode":"12.5"}])",
        R"([{"LFCode":12.5}])", R"([{"LFCode":"1234567"}])", R"([{"percent":5}])", R"([{"percent":["a"]}])", R"([{"value":[1e300]}])",
        R"([{"isPrint":["yes"]}])", R"([{"GroupTitle":[]}])"}) {
    EXPECT_EQ(kvscaleDownLoadPluNutrition(0, bad), -2) << bad;
  }
  EXPECT_TRUE(sent().empty());
}

// Codes and texts are read as in every family: a code given as a text of digits is that code,
// digits given as a number in place of a text are that text.
TEST_P(Nutrition, DigitsGivenAsTextOrAsNumberAreRead) {
  // The number 100 becomes the name text "100", and the text "3" becomes unit 3.
  ASSERT_EQ(kvscaleDownLoadNutritionTable(0, R"([{"Name":100,"iUnit":"3"}])"), 0);
  const Bytes names = scale->nutrientNames();
  EXPECT_EQ(Bytes(names.begin(), names.begin() + 5), (Bytes{1, '1', '0', '0', 0}));
  EXPECT_EQ(names[15], 3);
  ASSERT_EQ(kvscaleDownLoadPluNutrition(0, R"([{"LFCode":"123456","GroupTitle":2024}])"), 0);
  const auto a = kvsim::decodeNutrition(scale->nutritionPackets().at(0).data());
  EXPECT_EQ(a.lf, 123456);
  // GroupTitle 2024 is stored as the text "2024" followed by a zero byte.
  EXPECT_EQ(std::string(a.title.begin(), a.title.begin() + 5), std::string("2024\0", 5));
}

TEST_P(Nutrition, ClearIsOneLongAttemptAndReportsARefusal) {
  auto link = kvs::CurrentLink();
  // Set to 5 first so the check after the call shows the clear leaves 3 tries at 2000 apart, both
  // when it succeeds and when it is refused.
  link->SetRetryCnt(5);
  ASSERT_EQ(kvscaleClearPluNutritionData(0), 0);
  EXPECT_EQ(scale->nutritionClears(), 1);
  const auto reqs = sent();
  ASSERT_EQ(reqs.size(), 1u);
  const Bytes head = protocol() == 2 ? Bytes{0xD2, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00}
                                     : Bytes{0x80, 0x00, 0x00};
  EXPECT_EQ(Bytes(reqs[0].packet.begin(), reqs[0].packet.begin() + static_cast<long>(head.size())),
            head);
  EXPECT_EQ(link->RetryCnt(), 3);
  EXPECT_EQ(link->RetryInterval(), 2000);

  refuseWhen([](const Request&) { return true; });
  EXPECT_EQ(kvscaleClearPluNutritionData(0), -1);
  EXPECT_EQ(link->RetryCnt(), 3);
  EXPECT_EQ(link->RetryInterval(), 2000);
}

// A refused packet and a missing connection both give -1.
TEST_P(Nutrition, NotConnectedAndRefused) {
  refuseWhen([](const Request&) { return true; });
  EXPECT_EQ(kvscaleDownLoadNutritionTable(0, "[]"), -1);
  EXPECT_EQ(kvscaleDownLoadPluNutrition(0, "[]"), -1);
  kvscaleDisConnect(0);
  EXPECT_EQ(kvscaleDownLoadNutritionTable(0, "[]"), -1);
  EXPECT_EQ(kvscaleDownLoadPluNutrition(0, "[]"), -1);
  EXPECT_EQ(kvscaleClearPluNutritionData(0), -1);
}

TEST_P(Nutrition, BreakDuringTheWriteEndsIt) {
  scale->onRequest([](const Request& r) {
    // Raises the break when the record packet is seen: first byte 0x81 in protocol 1, byte 1 0x19
    // in protocol 2.
    if (r.byte(0) == 0x81 || r.byte(1) == 0x19) kvscaleSetTransBreak(0);
  });
  EXPECT_EQ(kvscaleDownLoadPluNutrition(0, R"([{"LFCode":1}])"), -1);
}

TEST(NutritionOnEveryTransport, RecordsAndNamesGoTheSame) {
  // Unloads first so the comparison starts from a freshly loaded library rather than one left by
  // earlier tests.
  kvs::UnloadLibrary();
  kvsim::ExpectSameOnEveryTransport(1, kvsim::FreshScale<kvsim::TextScale>(1), [] {
    // Joins both return codes into one string so a single comparison covers both calls on every
    // transport.
    return std::to_string(kvscaleDownLoadNutritionTable(0, R"([{"Name":"Fat","iUnit":1}])")) + " " +
           std::to_string(kvscaleDownLoadPluNutrition(
               0, R"([{"GroupTitle":"Fruit","LFCode":123456,"isPrint":[true],"percent":[12.5]}])"));
  });
}

INSTANTIATE_TEST_SUITE_P(Protocols, Nutrition, ::testing::Values(1, 2),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace
