// PLU records: the host's JSON object to the protocol-1 and protocol-2 record bytes and back,
// with the layout switches of the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvslabelscale.h"
#include "uConfig.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"

using namespace kvs;
using json = nlohmann::json;

namespace {

using Bytes = std::vector<uint8_t>;

// Unloads the library before and after each test so settings loaded by one test cannot reach the
// next; TearDown also deletes the temporary settings file.
class PluRecords : public ::testing::Test {
 protected:
  void SetUp() override { UnloadLibrary(); }
  void TearDown() override {
    UnloadLibrary();
    if (!_path.empty()) std::filesystem::remove(_path);
  }
  // Settings from an INI text, loaded as a host loads them.
  const TConfig& Settings(const std::string& ini) {
    // Each call rewrites the same file named with the process id.
    _path = (std::filesystem::temp_directory_path() /
             ("kvs_plu_" + std::to_string(::getpid()) + ".cfg"))
                .string();
    std::ofstream(_path, std::ios::binary) << ini;
    kvscaleLoadIniFile(_path.c_str());
    // Record, V1, V2 and the readers all use this configuration, so Settings must run before them
    // in each test.
    _cfg = GetConfig();
    return *_cfg;
  }
  TPluRecord Record(const json& obj) {
    TPluRecord rec;
    // On refusal this records a failure but still returns the default record, so the byte checks
    // go on with default fields.
    EXPECT_TRUE(PluFromJson(obj, *_cfg, rec)) << obj.dump();
    return rec;
  }
  // A protocol-1 record is 64 bytes and a protocol-2 record 124.
  Bytes V1(const json& obj) {
    Bytes r(64);
    PutPluRecordPV1(r.data(), Record(obj), *_cfg);
    return r;
  }
  Bytes V2(const json& obj) {
    Bytes r(124);
    PutPluRecordPV2(r.data(), Record(obj), *_cfg);
    return r;
  }
  json BackV1(const Bytes& r) {
    // Reads the bytes back into a record, turns it into JSON in the system code page and converts
    // that to UTF-8 before parsing.
    return json::parse(SystemToUtf8(PluToJson(ReadPluRecordPV1(r.data(), *_cfg, {}, {}), *_cfg)));
  }
  json BackV2(const Bytes& r) {
    return json::parse(SystemToUtf8(PluToJson(ReadPluRecordPV2(r.data(), *_cfg, {}), *_cfg)));
  }
  std::string _path;
  std::shared_ptr<const TConfig> _cfg;
};

Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
  // No bounds check: from + n must not pass the end of b.
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Padded(const std::string& s, std::size_t n, uint8_t pad) {
  Bytes b(s.begin(), s.end());
  // Pads s with pad up to n bytes; a longer s is cut to n.
  b.resize(n, pad);
  return b;
}

}  // namespace

TEST_F(PluRecords, AppleInProtocolOneByteForByte) {
  Settings("");
  const Bytes r = V1({{"PluName", "APPLE"}, {"LFCode", 123}, {"UnitPrice", 1250},
                      {"WeightUnit", 4}, {"QtyUnit", 0}});
  EXPECT_EQ(Slice(r, 0, 36), Padded("APPLE", 36, ' '));
  // LFCode 123 is stored as BCD 00 01 23 in bytes 36 to 38, and the price 1250 as BCD 00 00 12 50
  // in bytes 43 to 46.
  EXPECT_EQ(Slice(r, 36, 3), (Bytes{0x00, 0x01, 0x23}));
  EXPECT_EQ(Slice(r, 43, 4), (Bytes{0x00, 0x00, 0x12, 0x50}));
  // Byte 47 holds the quantity unit in the high nibble and the weight unit in the low one: 0 and 4
  // give 0x04, and 2 and 4 in the next test give 0x24.
  EXPECT_EQ(r[47], 0x04);
  const json back = BackV1(r);
  EXPECT_EQ(back["PluName"], "APPLE");
  EXPECT_EQ(back["LFCode"], 123);
  EXPECT_EQ(back["UnitPrice"], 1250);
  EXPECT_EQ(back["WeightUnit"], 4);
}

TEST_F(PluRecords, FieldsAtTheirOffsetsInBothProtocols) {
  Settings("");
  const json plu = {{"PluName", "PEAR"},   {"LFCode", 4567},     {"Code", "987"},
                    {"UnitPrice", 99},     {"BarCode", 7},       {"WeightUnit", 4},
                    {"QtyUnit", 2},        {"Deptment", 12},     {"Tare", 0.025},
                    {"ShlefTime", -5},     {"PackageType", 4},   {"PackageWeight", 0.5},
                    {"Tolerance", 3},      {"Message1", 0x1234}, {"LabelId", 9},
                    {"Rebate", 7.0},       {"VAT", 0.15},        {"DisCountPrice", 88},
                    {"isChgPrice", true}};
  const Bytes a = V1(plu);
  EXPECT_EQ(a[39], 9);
  EXPECT_EQ(a[40], 7);
  EXPECT_EQ(a[41], 0x12);  // department as 2-digit BCD
  EXPECT_EQ(a[42], 7);
  EXPECT_EQ(a[47], 0x24);
  // Shelf time -5 is the magnitude 5 with 0x80 in the second byte.
  EXPECT_EQ(Slice(a, 48, 2), (Bytes{0x05, 0x80}));
  // Message1 0x1234 is stored little-endian.
  EXPECT_EQ(Slice(a, 50, 2), (Bytes{0x34, 0x12}));
  // With weight unit 4, 0.5 is scaled by 1000 to 500 and stored as BCD 00 05 00; the tare 0.025
  // becomes 25, BCD 00 00 25.
  EXPECT_EQ(Slice(a, 52, 3), (Bytes{0x00, 0x05, 0x00}));
  // Package type 4 and tolerance 3 make 0x23, the same value PackageTypeByte(4, 3) gives in a
  // later test.
  EXPECT_EQ(a[55], 0x23);
  EXPECT_EQ(Slice(a, 56, 3), (Bytes{0x00, 0x00, 0x25}));
  // Code "987" is right-aligned in five BCD bytes.
  EXPECT_EQ(Slice(a, 59, 5), (Bytes{0x00, 0x00, 0x00, 0x09, 0x87}));

  const Bytes b = V2(plu);
  EXPECT_EQ(Slice(b, 36, 36), Bytes(36, ' '));
  EXPECT_EQ(Slice(b, 72, 3), (Bytes{0x00, 0x45, 0x67}));
  EXPECT_EQ(Slice(b, 75, 5), (Bytes{0x00, 0x00, 0x00, 0x09, 0x87}));
  EXPECT_EQ(b[80], 7);
  EXPECT_EQ(Slice(b, 81, 4), (Bytes{0x00, 0x00, 0x00, 0x99}));
  EXPECT_EQ(b[85], 0x24);
  EXPECT_EQ(b[86], 0x12);
  EXPECT_EQ(Slice(b, 87, 3), (Bytes{0x00, 0x00, 0x25}));
  EXPECT_EQ(Slice(b, 90, 2), (Bytes{0x05, 0x80}));
  EXPECT_EQ(b[92], 0x23);
  EXPECT_EQ(Slice(b, 93, 3), (Bytes{0x00, 0x05, 0x00}));
  EXPECT_EQ(Slice(b, 96, 2), (Bytes{0x34, 0x12}));
  EXPECT_EQ(b[98], 9);
  EXPECT_EQ(b[99], 7);
  // The discount price 88 is BCD in the first four bytes of this seven-byte area.
  EXPECT_EQ(Slice(b, 100, 7), (Bytes{0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Slice(b, 111, 3), (Bytes{0xDC, 0x05, 0x00}));  // 1500
  // isChgPrice true is stored as 1.
  EXPECT_EQ(b[114], 1);

  for (const json& back : {BackV1(a), BackV2(b)}) {
    EXPECT_EQ(back["Code"], "987");
    EXPECT_EQ(back["ShlefTime"], -5);
    EXPECT_EQ(back["PackageType"], 4);
    EXPECT_EQ(back["Tolerance"], 3);
    EXPECT_DOUBLE_EQ(back["PackageWeight"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(back["Tare"].get<double>(), 0.025);
    EXPECT_EQ(back["Deptment"], 12);
    EXPECT_EQ(back["QtyUnit"], 2);
    EXPECT_EQ(back["Message1"], 0x1234);
  }
  EXPECT_DOUBLE_EQ(BackV2(b)["VAT"].get<double>(), 0.15);
  EXPECT_EQ(BackV2(b)["isChgPrice"], true);
  EXPECT_EQ(BackV2(b)["DisCountPrice"], 88);
}

TEST_F(PluRecords, PackageWeightFollowsTheUnitsRatio) {
  Settings("");
  UnloadLibrary();  // the ratio of unit 7 as a freshly loaded library has it
  _cfg = GetConfig();
  struct Case {
    int unit;
    Bytes bytes;
  };
  // Unit 5 scales 0.5 by 10 to 5, and unit 7 by default gives 1; after WeightRatio_500g=1000 is
  // loaded, unit 7 gives 500.
  for (const Case& c : {Case{4, {0x00, 0x05, 0x00}}, Case{5, {0x00, 0x00, 0x05}},
                        Case{7, {0x00, 0x00, 0x01}}})
    EXPECT_EQ(Slice(V1({{"LFCode", 1}, {"PackageWeight", 0.5}, {"WeightUnit", c.unit}}), 52, 3),
              c.bytes)
        << c.unit;
  Settings("[Function]\nWeightRatio_500g=1000\n");
  EXPECT_EQ(Slice(V1({{"LFCode", 1}, {"PackageWeight", 0.5}, {"WeightUnit", 7}}), 52, 3),
            (Bytes{0x00, 0x05, 0x00}));
}

TEST_F(PluRecords, PackageTypeByteBothWays) {
  EXPECT_EQ(PackageTypeByte(4, 3), 0x23);
  // 9 × 64 = 576, which the uint8_t cast cuts to 0x40.
  EXPECT_EQ(PackageTypeByte(9, 0), static_cast<uint8_t>(9 * 64));
  struct Case {
    uint8_t b;
    int type, tolerance;
  };
  // In every case the tolerance equals the low five bits of the byte, while the type is not simply
  // the top three bits: 0x23 and 0x2B share them and give 4 and 0.
  for (const Case& c : {Case{0x23, 4, 3}, Case{0x2B, 0, 11}, Case{0xA5, 5, 5}, Case{0x61, 6, 1},
                        Case{0xE0, 7, 0}, Case{0xC4, 3, 4}}) {
    int32_t t = -1, tol = -1;
    DecodePackageTypeByte(c.b, t, tol);
    EXPECT_EQ(t, c.type) << int(c.b);
    EXPECT_EQ(tol, c.tolerance) << int(c.b);
  }
}

TEST_F(PluRecords, LongNameInProtocolTwoComesBackWhole) {
  Settings("");
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ";  // 40 characters
  // The 40 characters split into 36 for the first name area and 4 for the second, padded with
  // spaces; reading back joins them.
  const Bytes r = V2({{"PluName", name}, {"LFCode", 5}});
  EXPECT_EQ(Slice(r, 0, 36), Text(name.substr(0, 36)));
  EXPECT_EQ(Slice(r, 36, 36), Padded("WXYZ", 36, ' '));
  EXPECT_EQ(BackV2(r)["PluName"], name);
}

TEST_F(PluRecords, SeparatorSplitsTheNameIntoTwoLines) {
  Settings("[Function]\nisPluSeparator=1\n");
  const Bytes r = V2({{"PluName", "RED^APPLE"}, {"LFCode", 5}});
  // With the separator switch on, the name splits at '^': the first line is padded with spaces,
  // the second with zeros, and '^' is put back on reading.
  EXPECT_EQ(Slice(r, 0, 36), Padded("RED", 36, ' '));
  EXPECT_EQ(Slice(r, 36, 36), Padded("APPLE", 36, 0));
  EXPECT_EQ(BackV2(r)["PluName"], "RED^APPLE");

  const Bytes lead = V2({{"PluName", "^APPLE"}, {"LFCode", 5}});
  // A leading '^' does not split: the whole text is kept in the first area padded with zeros, and
  // the second area is zero.
  EXPECT_EQ(Slice(lead, 0, 36), Padded("^APPLE", 36, 0));
  EXPECT_EQ(Slice(lead, 36, 36), Bytes(36, 0));
  EXPECT_EQ(BackV2(lead)["PluName"], "^APPLE");
}

TEST_F(PluRecords, SecondNameFieldInProtocolTwo) {
  Settings("[Function]\nisUsePluName2=1\n");
  // With the second-name switch on, PluName2 fills the second area with its spaces trimmed, and
  // both areas are padded with zeros.
  const Bytes r = V2({{"PluName", "APPLE"}, {"PluName2", "  GREEN  "}, {"LFCode", 5}});
  EXPECT_EQ(Slice(r, 0, 36), Padded("APPLE", 36, 0));
  EXPECT_EQ(Slice(r, 36, 36), Padded("GREEN", 36, 0));
  const json back = BackV2(r);
  EXPECT_EQ(back["PluName"], "APPLE");
  EXPECT_EQ(back["PluName2"], "GREEN");
}

TEST_F(PluRecords, RecommendedDaysInTheNameArea) {
  Settings("[Function]\nisShowRecomdays=1\n");
  Bytes r = V1({{"PluName", "APPLE"}, {"LFCode", 5}});
  // Recommended days take bytes 34 and 35, so the name gets 34 bytes; with no Recomdays given the
  // bytes are A0 00.
  EXPECT_EQ(Slice(r, 0, 34), Padded("APPLE", 34, ' '));
  EXPECT_EQ(Slice(r, 34, 2), (Bytes{0xA0, 0x00}));
  r[34] = 0xA1;
  r[35] = 0x20;
  // A1 20 reads back as 288, which is 0x120.
  EXPECT_EQ(BackV1(r)["Recomdays"], 288);
  EXPECT_EQ(BackV1(r)["PluName"], "APPLE");
}

TEST_F(PluRecords, RebateAndVatDecimalsInTheNameArea) {
  Settings("[Function]\nisShowDisDecPoint=1\n");
  const Bytes r = V1({{"PluName", "APPLE"}, {"LFCode", 5}, {"Rebate", 12.3456}, {"VAT", 0.05}});
  // The whole part 12 of the rebate goes in byte 40, and 0D 80 in bytes 34 to 35 carry enough of
  // the fraction to read back within 1e-9.
  EXPECT_EQ(r[40], 12);
  EXPECT_EQ(Slice(r, 34, 2), (Bytes{0x0D, 0x80}));
  // VAT 0.05 becomes 500, little-endian in bytes 31 to 33 of the name area.
  EXPECT_EQ(Slice(r, 31, 3), (Bytes{0xF4, 0x01, 0x00}));  // 500
  const json back = BackV1(r);
  EXPECT_NEAR(back["Rebate"].get<double>(), 12.3456, 1e-9);
  EXPECT_NEAR(back["VAT"].get<double>(), 0.05, 1e-9);
  // Protocol 2 leaves its own VAT bytes zero: the rate travels in the name area.
  const Bytes two = V2({{"PluName", "APPLE"}, {"LFCode", 5}, {"VAT", 0.05}});
  EXPECT_EQ(Slice(two, 111, 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(Slice(two, 31, 3), (Bytes{0xF4, 0x01, 0x00}));
}

TEST_F(PluRecords, OtherNameAreaSwitches) {
  Settings("[Setting]\nNation=SRI_LANKA\n");
  Bytes r = V1({{"PluName", "APPLE"}, {"LFCode", 5}, {"Code", "1234567890"}});
  EXPECT_EQ(Slice(r, 0, 30), Padded("APPLE", 30, ' '));
  // With this nation setting the name gets 30 bytes: the code's first five digits go as text in
  // bytes 30 to 34 followed by 0x01, and its last five as text in bytes 59 to 63.
  EXPECT_EQ(Slice(r, 30, 6), (Bytes{'1', '2', '3', '4', '5', 0x01}));
  EXPECT_EQ(Slice(r, 59, 5), Text("67890"));
  EXPECT_EQ(BackV1(r)["Code"], "1234567890");

  Settings("[Function]\nIsShowPackPrice=1\n");
  // IsShowPackPrice leaves bytes 32 to 35 zero when no package price is given.
  EXPECT_EQ(Slice(V1({{"PluName", "APPLE"}, {"LFCode", 5}}), 32, 4), Bytes(4, 0));
  Settings("[Function]\nIsShowNgTolerance=1\n");
  r = V1({{"PluName", "APPLE"}, {"LFCode", 5}});
  // IsShowNgTolerance shortens the name to 35 bytes and leaves byte 35 zero.
  EXPECT_EQ(Slice(r, 0, 35), Padded("APPLE", 35, ' '));
  EXPECT_EQ(r[35], 0);
}

TEST_F(PluRecords, MessageAndCodeSwitchesOfProtocolTwo) {
  const json plu = {{"LFCode", 5}, {"Message1", 300}, {"Message2", 400}, {"Message3", 500},
                    {"Code", "12345678901234"}, {"DisCountPrice", 77}};
  Settings("[Function]\nisUseMessage3=1\n");
  Bytes r = V2(plu);
  // Message1 300 is 2C 01 little-endian; Message2 400 and Message3 500 go little-endian into bytes
  // 107 to 110.
  EXPECT_EQ(Slice(r, 96, 2), (Bytes{0x2C, 0x01}));
  EXPECT_EQ(Slice(r, 107, 4), (Bytes{0x90, 0x01, 0xF4, 0x01}));
  json back = BackV2(r);
  EXPECT_EQ(back["Message2"], 400);
  EXPECT_EQ(back["Message3"], 500);

  Settings("[Function]\nisUseAI=1\n");
  r = V2(plu);
  EXPECT_EQ(Slice(r, 104, 3), (Bytes{0x00, 0x03, 0x00}));  // Message1 in the information number
  // With isUseAI, Message2 and Message3 move to three-byte fields in bytes 111 to 116, where
  // protocol 2 otherwise keeps VAT and isChgPrice.
  EXPECT_EQ(Slice(r, 111, 6), (Bytes{0x00, 0x04, 0x00, 0x00, 0x05, 0x00}));
  EXPECT_EQ(r[114 + 3], 0);

  Settings("[Function]\nCodeLen=13\n");
  r = V2(plu);
  // CodeLen=13 gives the code seven BCD bytes, 100 to 106, where the discount price was stored
  // before.
  EXPECT_EQ(Slice(r, 100, 7), (Bytes{0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34}));
  EXPECT_EQ(BackV2(r)["Code"], "12345678901234");

  Settings("[Setting]\nLfcodeLen=10\n");
  r = V2({{"LFCode", 1234567890}, {"UnitPrice", 1250}});
  // LfcodeLen=10 gives the code five BCD bytes, 72 to 76.
  EXPECT_EQ(Slice(r, 72, 5), (Bytes{0x12, 0x34, 0x56, 0x78, 0x90}));
  EXPECT_EQ(Slice(r, 83, 4), (Bytes{0x00, 0x00, 0x12, 0x50}));  // every later offset two on
  back = BackV2(r);
  EXPECT_EQ(back["LFCode"], 1234567890);
  EXPECT_EQ(back["UnitPrice"], 1250);
}

TEST_F(PluRecords, IceTravelsWithTheTare) {
  Settings("[Function]\nisShowIce=1\n");
  const Bytes r = V1({{"LFCode", 5}, {"WeightUnit", 4}, {"Tare", 0.1}, {"Ice", 2.5}});
  // Tare and ice share the three bytes as one little-endian number: tare 0.1 is 100, ice 2.5 is 25
  // times 16384, and 100 + 409600 = 409700 = 0x064064 gives 64 40 06.
  const uint32_t v = 100 + 25 * 16384;
  EXPECT_EQ(Slice(r, 56, 3), (Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                    static_cast<uint8_t>(v >> 16)}));
  const json back = BackV1(r);
  EXPECT_DOUBLE_EQ(back["Tare"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(back["Ice"].get<double>(), 2.5);
}

TEST_F(PluRecords, MissingNameLeavesTheNameBytesZero) {
  Settings("");
  const Bytes two = V2({{"LFCode", 5}, {"UnitPrice", 10}});
  // Without a name, protocol 2 leaves the first area zero and fills the second with spaces; the
  // price 10 is BCD 00 00 00 10.
  EXPECT_EQ(Slice(two, 0, 36), Bytes(36, 0));
  EXPECT_EQ(Slice(two, 36, 36), Bytes(36, ' '));
  EXPECT_EQ(Slice(two, 81, 4), (Bytes{0, 0, 0, 0x10}));
  Settings("[Function]\nisShowRecomdays=1\n");
  const Bytes one = V1({{"LFCode", 5}, {"UnitPrice", 10}});
  // In protocol 1 with recommended days on, all 36 bytes are zero, including bytes 34 and 35,
  // which hold A0 00 when a name is given.
  EXPECT_EQ(Slice(one, 0, 36), Bytes(36, 0));
  EXPECT_EQ(Slice(one, 43, 4), (Bytes{0, 0, 0, 0x10}));
}

TEST_F(PluRecords, TextsAreCutToTheirFieldsOnACharacterBoundary) {
  Settings("[Setting]\nCodePage=GBK\n");
  // 35 ASCII characters, then a two-byte character that would straddle byte 36.
  const std::string name = std::string(35, 'A') + "\xE8\x8B\xB9\xE6\x9E\x9C";  // U+82F9 U+679C
  const TPluRecord rec = Record({{"PluName", name}, {"LFCode", 5}});
  // 35 ASCII bytes plus two 2-byte characters make 39 bytes in the record.
  EXPECT_EQ(rec.PluName.size(), 39u);
  Bytes r(64);
  PutPluRecordPV1(r.data(), rec, *_cfg);
  // The 36-byte field takes only the 35 'A's and a space, not half of a character.
  EXPECT_EQ(Slice(r, 0, 36), Padded(std::string(35, 'A'), 36, ' '));

  const std::string longName(71, 'B');
  const TPluRecord cut = Record({{"PluName", longName + "\xE8\x8B\xB9"}, {"LFCode", 5}});
  EXPECT_EQ(cut.PluName, longName);  // the character would need bytes 71..72: it is left out

  Settings("");  // CP1256: one byte per character, Arabic letters included
  const std::string arabic = "\xD8\xAA\xD9\x81\xD8\xA7\xD8\xAD";  // four letters
  const TPluRecord a = Record({{"PluName", arabic}, {"LFCode", 5}});
  // In CP1256 the four letters take one byte each, and they come back unchanged.
  EXPECT_EQ(a.PluName.size(), 4u);
  Bytes b(64);
  PutPluRecordPV1(b.data(), a, *_cfg);
  EXPECT_EQ(BackV1(b)["PluName"], arabic);
}

TEST_F(PluRecords, UnusableValuesAreRefused) {
  // WeightRatio_500g=0 is why unit 7 is refused in the list below.
  Settings("[Function]\nWeightRatio_500g=0\n");
  TPluRecord rec;
  for (const json& bad :
       {json{{"WeightUnit", 13}}, json{{"WeightUnit", -1}}, json{{"WeightUnit", 7}},
        json{{"UnitPrice", "twelve"}}, json{{"LFCode", 1.5}}, json{{"LFCode", 10000000000LL}}, json{{"LFCode", -1}},
        json{{"ShlefTime", 40000}}, json{{"Tare", 1e300}}, json{{"PluName", json::array()}},
        json::array(), json("APPLE")})
    EXPECT_FALSE(PluFromJson(bad, *_cfg, rec)) << bad.dump();
  // Digits given as text are accepted as a price, and a number is accepted as the code text.
  EXPECT_TRUE(PluFromJson(json{{"WeightUnit", 4}, {"UnitPrice", "1250"}, {"Code", 987}}, *_cfg, rec));
  EXPECT_EQ(rec.UnitPrice, 1250);
  EXPECT_EQ(rec.Code, "987");
}

TEST_F(PluRecords, UnitsOutsideTheTableReadWithRatioOne) {
  Settings("[Function]\nWeightRatio_500g=0\n");
  // Unit bytes 0x0D and 0x0F, and 0x07 while its ratio is 0, are read with ratio 1: BCD 000500
  // gives 500.0 and BCD 000025 gives 25.0.
  for (uint8_t units : {uint8_t{0x0D}, uint8_t{0x0F}, uint8_t{0x07}}) {
    Bytes r = V1({{"LFCode", 5}});
    r[47] = units;
    r[52] = 0x00;
    r[53] = 0x05;
    r[54] = 0x00;
    r[58] = 0x25;
    const json back = BackV1(r);
    EXPECT_DOUBLE_EQ(back["PackageWeight"].get<double>(), 500.0) << int(units);
    EXPECT_DOUBLE_EQ(back["Tare"].get<double>(), 25.0) << int(units);
  }
}

TEST_F(PluRecords, EmptySlotsGiveNoCallback) {
  Settings("");
  static std::vector<std::pair<std::string, int>> seen;
  seen.clear();
  auto cb = [](const char* text, int32_t index, int32_t total) {
    EXPECT_EQ(total, 0);
    seen.emplace_back(json::parse(text)["PluName"].get<std::string>(), index);
  };
  // Four 64-byte slots of 0xFF: slot 1 gets KIWI, slots 0 and 3 stay all 0xFF.
  Bytes block(256, 0xFF);
  const Bytes second = V1({{"PluName", "KIWI"}, {"LFCode", 8}});
  std::copy(second.begin(), second.end(), block.begin() + 64);
  block[128 + 21] = 0x00;  // only the first 21 bytes decide
  // For block 3 the result is 16, which is 4 × (3 + 1); KIWI in slot 1 is reported with index 3 ×
  // 4 + 1 + 1 = 14.
  EXPECT_EQ(ParsePluBlockPV1(block.data(), 3, cb, {}, {}, *_cfg), 16);
  ASSERT_EQ(seen.size(), 1u);  // slots 0, 2 and 3 are empty
  EXPECT_EQ(seen[0], (std::pair<std::string, int>{"KIWI", 14}));
}

TEST_F(PluRecords, PacketsAroundTheRecords) {
  Settings("");
  std::vector<TPluRecord> recs(3);
  recs[0] = Record({{"PluName", "A"}, {"LFCode", 1}});
  recs[1] = Record({{"PluName", std::string(36, 'N') + "SECONDNAMELINE12XYZ"}, {"LFCode", 2}});
  recs[2] = Record({{"PluName", "C"}, {"LFCode", 3}});
  // The first argument goes little-endian into bytes 1 and 2: 258 = 0x0102 gives 02 01. Three
  // records fill bytes 3 to 194.
  const PacketPV1 p0 = BuildPluPacketPV1(0, recs, 0, *_cfg);
  const PacketPV1 p1 = BuildPluPacketPV1(258, recs, 0, *_cfg);
  EXPECT_EQ(p0[0], 0x0B);
  EXPECT_EQ(p1[0], 0x01);
  EXPECT_EQ(p1[1], 0x02);
  EXPECT_EQ(p1[2], 0x01);
  EXPECT_EQ(Bytes(p0.begin() + 3 + 3 * 64, p0.begin() + 259), Bytes(64, 0));  // no 4th PLU
  // The checksum is the sum of bytes 0 to 258, low byte at 259 and high byte at 260.
  uint32_t sum = 0;
  for (int i = 0; i <= 258; ++i) sum += p0[static_cast<std::size_t>(i)];
  EXPECT_EQ(p0[259], sum & 0xFF);
  EXPECT_EQ(p0[260], (sum >> 8) & 0xFF);

  // Each entry is 64 bytes from byte 3: three BCD bytes of LFCode, then 16 bytes of the second
  // name line. The second record's overflow past 36 characters is cut to those 16 bytes, and the
  // first record, with no second line, gets spaces.
  const PacketPV1 n = BuildPluName2Packet(recs, 2, *_cfg);
  EXPECT_EQ(n[0], 0xA2);
  EXPECT_EQ(n[1], 2);
  EXPECT_EQ(Bytes(n.begin() + 67, n.begin() + 70), (Bytes{0x00, 0x00, 0x02}));
  EXPECT_EQ(Bytes(n.begin() + 70, n.begin() + 86), Text("SECONDNAMELINE12"));
  EXPECT_EQ(Bytes(n.begin() + 6, n.begin() + 22), Bytes(16, ' '));

  // Seven header bytes with 5 at byte 3, then one 124-byte record at bytes 7 to 130; starting at 2
  // leaves only recs[2], so the second slot stays zero.
  const PacketPV2 q = BuildPluPacketPV2(5, recs, 2, *_cfg);
  EXPECT_EQ(Bytes(q.begin(), q.begin() + 7), (Bytes{0xD2, 0x02, 0x00, 0x05, 0, 0, 0}));
  EXPECT_EQ(Bytes(q.begin() + 131, q.begin() + 263), Bytes(132, 0));  // one record only
  sum = 0;
  for (int i = 0; i <= 262; ++i) sum += q[static_cast<std::size_t>(i)];
  EXPECT_EQ(q[263], sum & 0xFF);
  EXPECT_EQ(q[264], (sum >> 8) & 0xFF);
}
