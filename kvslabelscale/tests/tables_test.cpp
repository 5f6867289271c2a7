// The small settings tables as a host drives them against a simulated scale with memory: the
// discount schedule, the weight units, departments with their taxes, the exchange rate, the
// salesperson passwords and the pack-type keys, for both protocols.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "table_fixture.h"
#include "uGlobal.h"

using json = nlohmann::json;
using kvsim::Bytes;
using kvsim::Part;
using kvsim::Request;
using kvsim::SimDept;

namespace {

// Fixture for tests that choose their own protocol and link (serial, or no connection at all)
// instead of taking a test parameter.
class TableLink : public kvsim::TableFixture {};

// Runs every TEST_P below once per protocol, 1 and 2, as set by the INSTANTIATE_TEST_SUITE_P at
// the end of the parameterised tests.
class Tables : public kvsim::TableFixture, public ::testing::WithParamInterface<int> {
 protected:
  int protocol() const { return GetParam(); }
  // Offset of the first data byte in a table packet: after the seven header bytes of protocol 2,
  // or after the three header bytes of protocol 1.
  std::size_t dataAt() const { return protocol() == 2 ? 7 : 3; }
};

// The raw text a callback received, NUL characters included up to the count it was given.
struct RawText {
  std::string text;
  // Index and total stay -1 until a callback writes them; calls counts callbacks, so a test can
  // tell "never called" apart from "called once".
  int index = -1;
  int total = -1;
  int calls = 0;
};
// The callbacks are plain function pointers with no user data, so they write to this global; each
// test resets it with g_raw = {} before an upload.
RawText g_raw;
// The text is taken as exactly total bytes, so the closing NUL characters are kept; a negative
// total gives an empty text instead of a huge length.
void KVS_STDCALL CollectRaw(const char* text, int32_t index, int32_t total) {
  g_raw.text.assign(text, static_cast<std::size_t>(std::max(total, 0)));
  g_raw.index = index;
  g_raw.total = total;
  ++g_raw.calls;
}

// "كيلو" in the default code page (CP1256).
const std::string kKiloUtf8 = "\xD9\x83\xD9\x8A\xD9\x84\xD9\x88";
// The four bytes the scale must hold for that name, one per character; compared against the second
// weight-unit field below.
const Bytes kKiloCp1256 = {0xDF, 0xED, 0xE1, 0xE6};

}  // namespace

// ---- discount schedule -------------------------------------------------------------------------

TEST_P(Tables, DiscountScheduleRoundTripsInTenMinuteSlots) {
  Connect(protocol());
  // The entries test an hour past 23 (43), an entry with no keys (read as zeros) and a discount
  // above 255 (300).
  const json schedule = json::array({{{"Hour", 8}, {"Minute", 35}, {"Discount", 90}},
                                     {{"Hour", 43}, {"Minute", 20}, {"Discount", 5}},
                                     json::object(),
                                     {{"Hour", 23}, {"Minute", 59}, {"Discount", 300}}});
  ASSERT_EQ(kvscaleDownLoadDisCountSchedule(0, schedule.dump().c_str()), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const Bytes& p = sent[0].packet;
  // Table packets are 265 bytes long on protocol 2 and 261 bytes long on protocol 1, header
  // included.
  ASSERT_EQ(p.size(), protocol() == 2 ? 265u : 261u);
  EXPECT_TRUE(sent[0].checksumOk);
  EXPECT_EQ(Part(p, 0, 7), protocol() == 2 ? (Bytes{0xD2, 0x0C, 0x00, 0x09, 0, 0, 0})
                                           : (Bytes{0x0E, 0x09, 0x00, 0x09, 0, 0, 0}));
  // Everything from byte 7 up to data offset 156 stays zero; the schedule entries begin at data
  // offset 156.
  EXPECT_EQ(Part(p, 7, dataAt() + 156 - 7), Bytes(dataAt() + 149, 0));
  // 08:35 is slot 51; hour 43 wraps to slot 2 + 2; 23:59 is slot 143 and 300 % 256 = 44.
  EXPECT_EQ(Part(p, dataAt() + 156, 8), (Bytes{0x33, 0x5A, 0x04, 0x05, 0x00, 0x00, 143, 44}));
  // 164 + 92 = 256: the 100 bytes from offset 156 hold the fifty two-byte (slot, discount)
  // entries, and only the first four are non-zero here.
  EXPECT_EQ(Part(p, dataAt() + 164, 92), Bytes(92, 0));

  g_raw = {};
  ASSERT_EQ(kvscaleUpLoadDisCountSchedule(0, CollectRaw), 0);
  const Bytes request = Sent().back().packet;
  // The read request has its own header per protocol; its reply is handed to the callback as one
  // JSON text.
  EXPECT_EQ(Part(request, 0, 7), protocol() == 2 ? (Bytes{0xD2, 0x1C, 0x00, 0xFE, 0x00, 0x82, 0x00})
                                                 : (Bytes{0x0E, 0x03, 0x00, 0xFE, 0x00, 0x82, 0x00}));
  EXPECT_TRUE(Sent().back().checksumOk);
  ASSERT_EQ(g_raw.calls, 1);
  EXPECT_EQ(g_raw.index, 0);
  // The count is the byte length of the text, its two closing NUL characters included.
  ASSERT_GE(g_raw.text.size(), 2u);
  EXPECT_EQ(g_raw.text.substr(g_raw.text.size() - 2), std::string(2, '\0'));
  // Parse only what comes before the two closing NULs.
  const json back = json::parse(g_raw.text.substr(0, g_raw.text.size() - 2));
  // The read always gives back all fifty entries, used or not.
  ASSERT_EQ(back.size(), 50u);
  // Slot 51 reads back as 51 / 6 = 8 hours and 51 % 6 = 3 tens of minutes, so the 35 minutes sent
  // come back as 30.
  EXPECT_EQ(back[0], (json{{"Hour", 8}, {"Minute", 30}, {"Discount", 90}}));
  // Slot 4 reads back as 0:40, and slot 143 below as 23:50.
  EXPECT_EQ(back[1], (json{{"Hour", 0}, {"Minute", 40}, {"Discount", 5}}));
  EXPECT_EQ(back[2], (json{{"Hour", 0}, {"Minute", 0}, {"Discount", 0}}));
  EXPECT_EQ(back[3], (json{{"Hour", 23}, {"Minute", 50}, {"Discount", 44}}));
  EXPECT_EQ(back[49], (json{{"Hour", 0}, {"Minute", 0}, {"Discount", 0}}));
}

TEST_P(Tables, DiscountScheduleKeepsFiftyEntriesAndAnEmptyOneClears) {
  Connect(protocol());
  json many = json::array();
  // Fifty-two entries with discounts 1..52, two more than the block holds.
  for (int k = 0; k < 52; ++k) many.push_back({{"Hour", 1}, {"Minute", 0}, {"Discount", k + 1}});
  ASSERT_EQ(kvscaleDownLoadDisCountSchedule(0, many.dump().c_str()), 0);
  Bytes data = _scale->schedule();
  // Entry 49 (the fiftieth) sits at 156 + 2 * 49; its second byte is the discount, 50, and entries
  // 51 and 52 are dropped.
  EXPECT_EQ(data[156 + 2 * 49 + 1], 50);  // the fiftieth, and nothing after the block
  EXPECT_TRUE(Sent().back().checksumOk);

  // An empty array still sends the block, with every entry zeroed.
  ASSERT_EQ(kvscaleDownLoadDisCountSchedule(0, "[]"), 0);
  data = _scale->schedule();
  EXPECT_EQ(Part(data, 156, 100), Bytes(100, 0));
}

// ---- weight units ------------------------------------------------------------------------------

TEST_P(Tables, WeightUnitNamesFillTheirFields) {
  Connect(protocol());
  // The host's text is in its code page.
  auto host = [](const json& j) { return kvs::Utf8ToSystem(j.dump()); };
  const json units = {{"WeightUnit0", "kg"},
                      {"WeightUnit1", kKiloUtf8},
                      {"WeightUnit8", "ABCDEFGHIJKLMNOP"},  // 16: cut to 14, no terminator
                      {"WeightUnit9", "lb"},
                      {"WeightUnit24", "0123456789abcdefghij"}};
  ASSERT_EQ(kvscaleDownLoadWeightUnit(0, host(units).c_str()), 0);
  const Request r = Sent().at(0);
  EXPECT_TRUE(r.checksumOk);
  EXPECT_EQ(Part(r.packet, 0, protocol() == 2 ? 7 : 3),
            protocol() == 2 ? (Bytes{0xD2, 0x08, 0x00, 0xF8, 0, 0, 0}) : (Bytes{0x0A, 0xF8, 0x00}));
  // Layout shown by the checks below: units 0..8 get 14-byte fields (0..125), byte 126 holds a
  // length and byte 127 stays zero, and units 9..24 get 8-byte fields from 128, so unit 24 lands
  // at 128 + 15 * 8 = 248.
  const Bytes d = _scale->weightUnits();
  EXPECT_EQ(Part(d, 0, 14), (Bytes{'k', 'g', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Part(d, 14, 4), kKiloCp1256);
  EXPECT_EQ(d[18], 0);
  // Unit 8 starts at 8 * 14 = 112; its 16 letters are cut to the field's 14 with no terminator.
  EXPECT_EQ(std::string(d.begin() + 112, d.begin() + 126), "ABCDEFGHIJKLMN");
  EXPECT_EQ(d[126], 20);  // the length of the last name, uncut
  EXPECT_EQ(d[127], 0);
  EXPECT_EQ(Part(d, 128, 8), (Bytes{'l', 'b', 0, 0, 0, 0, 0, 0}));
  // Unit 24's twenty characters are cut to its 8-byte field, yet byte 126 above records the uncut
  // length.
  EXPECT_EQ(std::string(d.begin() + 248, d.begin() + 256), "01234567");

  ASSERT_EQ(kvscaleDownLoadWeightUnit(0, host({{"WeightUnit24", "\xD9\x83\xD9\x8A"}}).c_str()), 0);
  EXPECT_EQ(_scale->weightUnits()[126], 2);  // characters, not bytes
  // An empty object clears every field: the whole 256-byte block is sent each time.
  ASSERT_EQ(kvscaleDownLoadWeightUnit(0, "{}"), 0);
  EXPECT_EQ(_scale->weightUnits(), Bytes(256, 0));
}

// ---- departments and taxes ---------------------------------------------------------------------

namespace {

// One department as a host writes it; the tax rates default to 0.
json Department(int id, const std::string& name, bool printId, bool printName, double cgst = 0,
                double sgst = 0) {
  return {{"DeptId", id},         {"DeptName", name}, {"IsPrintDeptId", printId},
          {"IsPrintDeptName", printName}, {"CGST", cgst},     {"SGST", sgst}};
}

json Departments(int n) {
  json a = json::array();
  // Ids run 1..n, every department prints its id, and only even positions print their name.
  for (int i = 0; i < n; ++i) a.push_back(Department(i + 1, "DEPT " + std::to_string(i + 1), true, i % 2 == 0));
  return a;
}

}  // namespace

TEST_P(Tables, DepartmentsGoFifteenAPacketAndAtMostFiftyNine) {
  Connect(protocol());
  json depts = Departments(16);
  // Id 300 does not fit in one byte and goes as 300 % 256 = 44.
  depts[0] = Department(300, "FRESH VEGETABL", true, true);  // 14 bytes: the whole field
  depts[1] = Department(2, "FRUIT", false, false);
  // The last argument asks for the tax packet as well; it is sent only when some rate is non-zero.
  ASSERT_EQ(kvscaleDownLoadDepartment(0, depts.dump().c_str(), 1), 0);
  EXPECT_EQ(_scale->departmentPackets(), (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}}));
  EXPECT_TRUE(_scale->taxPackets().empty());  // every rate 0: no tax packet
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& r : sent) EXPECT_TRUE(r.checksumOk);
  const Bytes& first = sent[0].packet;
  EXPECT_EQ(Part(first, 0, protocol() == 2 ? 7 : 3),
            protocol() == 2 ? (Bytes{0xD2, 0x28, 0x00, 2, 0, 0, 0}) : (Bytes{0x5C, 2, 0}));
  // Each 16-byte record is a flag byte (0x11 prints id and name, 0x10 only the id, 0x00 neither),
  // then the id's low byte, then up to 14 name bytes.
  Bytes rec0 = {0x11, 300 % 256};
  for (char c : std::string("FRESH VEGETABL")) rec0.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(Part(first, dataAt(), 16), rec0);
  EXPECT_EQ(Part(first, dataAt() + 16, 8), (Bytes{0x00, 2, 'F', 'R', 'U', 'I', 'T', 0}));
  EXPECT_EQ(Part(first, dataAt() + 32, 2), (Bytes{0x11, 3}));
  EXPECT_EQ(Part(first, dataAt() + 48, 2), (Bytes{0x10, 4}));
  // The second packet: one record, then fourteen zero records.
  EXPECT_EQ(Part(sent[1].packet, dataAt(), 2), (Bytes{0x10, 16}));
  EXPECT_EQ(Part(sent[1].packet, dataAt() + 16, 224), Bytes(224, 0));

  _sim->clearRequests();
  // Seventy departments are cut to 59, which go as 15 + 15 + 15 + 14 records in four packets.
  ASSERT_EQ(kvscaleDownLoadDepartment(0, Departments(70).dump().c_str(), 0), 0);
  EXPECT_EQ(Sent().size(), 4u);
  EXPECT_EQ(_scale->departments().size(), 59u);
  // The fourth packet's record 13 is department 59, and its record 14 is left zero.
  EXPECT_EQ(Part(Sent()[3].packet, dataAt() + 13 * 16, 2), (Bytes{0x11, 59}));
  EXPECT_EQ(Part(Sent()[3].packet, dataAt() + 14 * 16, 16), Bytes(16, 0));

  _sim->clearRequests();
  // An empty array sends no packet at all.
  ASSERT_EQ(kvscaleDownLoadDepartment(0, "[]", 1), 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_P(Tables, OneRateSendsTaxRowsForEveryDepartment) {
  Connect(protocol());
  json depts = Departments(3);
  depts[1]["CGST"] = 18;
  depts[1]["SGST"] = 7.5;
  depts[2]["DeptId"] = 42;
  ASSERT_EQ(kvscaleDownLoadDepartment(0, depts.dump().c_str(), 0), 0);
  EXPECT_TRUE(_scale->taxPackets().empty());  // rates, but not asked for
  _sim->clearRequests();
  ASSERT_EQ(kvscaleDownLoadDepartment(0, depts.dump().c_str(), 1), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  const Bytes& tax = sent[1].packet;
  EXPECT_TRUE(sent[1].checksumOk);
  // Tax rows start after a seven-byte header on protocol 2 and a six-byte header on protocol 1.
  const std::size_t rowsAt = protocol() == 2 ? 7 : 6;
  EXPECT_EQ(Part(tax, 0, rowsAt), protocol() == 2 ? (Bytes{0xD2, 0x2E, 0x00, 0, 1, 0, 0})
                                                  : (Bytes{0xD0, 0x00, 0x00, 0x01, 0, 1}));
  // Each five-byte row is the id and then each rate as two BCD bytes, whole part then hundredths:
  // 18 gives 18 00 and 7.5 gives 07 50. Id 42 is sent as 0x42.
  EXPECT_EQ(Part(tax, rowsAt, 16), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00,  //
                                          0x02, 0x18, 0x00, 0x07, 0x50,  //
                                          0x42, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_P(Tables, DepartmentsReadBackWithTheirTaxes) {
  Connect(protocol());
  json depts = Departments(20);
  depts[0]["CGST"] = 2.5;
  depts[0]["SGST"] = 9;
  depts[19]["SGST"] = 12.25;
  depts[4]["DeptName"] = "ABCDEFGHIJKLMN";
  ASSERT_EQ(kvscaleDownLoadDepartment(0, depts.dump().c_str(), 1), 0);
  // A record whose flag byte is 0x21 prints the name only.
  auto stored = _scale->departments();
  // Rewrite one stored flag byte behind the host's back so that the read must decode the name-only
  // flag.
  stored[3].record[0] = 0x21;
  _scale->putDepartments(stored);
  _sim->clearRequests();

  // The read returns the number of departments; fixture's CollectRecord stores each JSON text it
  // receives in g_received.
  EXPECT_EQ(kvscaleUpLoadDepartment(0, kvsim::CollectRecord, 1), 20);
  const auto sent = Sent();
  // Twenty departments need two requests at fifteen records each, plus one tax request because the
  // last argument is 1.
  ASSERT_EQ(sent.size(), 3u);  // two department requests, one tax request
  for (const auto& r : sent) EXPECT_TRUE(r.checksumOk);
  if (protocol() == 2) {
    EXPECT_EQ(Part(sent[1].packet, 0, 7), (Bytes{0xD2, 0x29, 0x00, 0, 1, 0, 0}));
    EXPECT_EQ(Part(sent[2].packet, 0, 7), (Bytes{0xD2, 0x2F, 0x00, 0, 1, 0, 0}));
  } else {
    EXPECT_EQ(Part(sent[1].packet, 0, 4), (Bytes{0x5D, 0x00, 1, 0}));
    EXPECT_EQ(Part(sent[2].packet, 0, 6), (Bytes{0xD0, 0x00, 0x00, 0x02, 0, 0}));
  }
  // All twenty records arrive in a single callback, index 1 of total 20.
  ASSERT_EQ(kvsim::g_received.texts.size(), 1u);
  EXPECT_EQ(kvsim::g_received.indexes[0], 1);
  EXPECT_EQ(kvsim::g_received.totals[0], 20);
  const json& back = kvsim::g_received.texts[0];
  ASSERT_EQ(back.size(), 20u);
  EXPECT_EQ(back[0], (json{{"DeptId", 1}, {"DeptName", "DEPT 1"}, {"IsPrintDeptId", true},
                           {"IsPrintDeptName", true}, {"CGST", 2.5}, {"SGST", 9.0}}));
  EXPECT_EQ(back[3]["IsPrintDeptId"], false);
  EXPECT_EQ(back[3]["IsPrintDeptName"], true);
  EXPECT_EQ(back[4]["DeptName"], "ABCDEFGHIJKLMN");
  EXPECT_EQ(back[19]["DeptId"], 20);
  EXPECT_DOUBLE_EQ(back[19]["SGST"].get<double>(), 12.25);
  // A department without rates reads back as 0.
  EXPECT_DOUBLE_EQ(back[10]["CGST"].get<double>(), 0);

  // Without the taxes: no tax request, rates of 0.
  _sim->clearRequests();
  kvsim::g_received = {};
  EXPECT_EQ(kvscaleUpLoadDepartment(0, kvsim::CollectRecord, 0), 20);
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_DOUBLE_EQ(kvsim::g_received.texts.at(0)[0]["CGST"].get<double>(), 0);
}

TEST_P(Tables, AScaleWithoutDepartmentsReportsNone) {
  Connect(protocol());
  // An empty scale gives -1 on protocol 2 and 0 on protocol 1, after a single request either way.
  EXPECT_EQ(kvscaleUpLoadDepartment(0, kvsim::CollectRecord, 1), protocol() == 2 ? -1 : 0);
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_TRUE(kvsim::g_received.texts.empty());
}

// ---- exchange rate, salespersons, pack-type keys -----------------------------------------------

TEST_P(Tables, ExchangeRateGoesAsProtocolTwoTextOfThreeDecimals) {
  Connect(protocol());
  // The text keeps at most three decimals and drops trailing zeros: 0.12345 gives "0.123" and
  // 0.0005 gives "0".
  const std::vector<std::pair<double, std::string>> cases = {
      {6.5, "6.5"}, {7.25, "7.25"}, {0.12345, "0.123"}, {1, "1"}, {0.0005, "0"},
      {-2.5, "-2.5"}, {1234.567, "1234.567"}, {99999999, "99999999"}};
  for (const auto& [rate, text] : cases) {
    _sim->clearRequests();
    ASSERT_EQ(kvscaleDownloadExchangeRate(0, rate), 0) << rate;
    const Request r = Sent().at(0);
    ASSERT_EQ(r.packet.size(), 265u);  // whatever the link speaks
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(Part(r.packet, 0, 7), (Bytes{0xD2, 0x32, 0x00, 0x01, 0xAA, 0xBB, 0xCC}));
    Bytes want(text.begin(), text.end());
    want.resize(8, 0);
    EXPECT_EQ(_scale->rateText(), want) << rate;
    // After the 8-byte text at bytes 7..14, the data stays zero up to byte 262.
    EXPECT_EQ(Part(r.packet, 15, 248), Bytes(248, 0));
  }
  // A text its 8-byte field cannot hold is refused, not cut to another number.
  _sim->clearRequests();
  // Each of these rates would need more than eight characters (12345.678 needs nine) or has no
  // numeric text; each gets -2.
  for (double rate : {12345.678, 123456789.0, -1234567.5, 1e300,
                      std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()})
    EXPECT_EQ(kvscaleDownloadExchangeRate(0, rate), -2) << rate;
  EXPECT_TRUE(Sent().empty());
}

TEST_P(Tables, SalespersonsGoAsEightRecordsOfProtocolOne) {
  Connect(protocol());
  json venders = json::array();
  for (int i = 0; i < 9; ++i)
    venders.push_back({{"Vender", "SELLER " + std::to_string(i + 1)}, {"Password", "1234567"}});
  venders[1]["Vender"] = "A NAME OF MORE THAN TWENTY BYTES";
  venders[2].erase("Password");
  ASSERT_EQ(kvscaleDownLoadVenderPassWord(0, venders.dump().c_str()), 0);
  const Request r = Sent().at(0);
  ASSERT_EQ(r.packet.size(), 261u);
  EXPECT_TRUE(r.checksumOk);
  // Salespersons always go as one protocol-1 packet with this header, whichever protocol the link
  // uses.
  EXPECT_EQ(Part(r.packet, 0, 3), (Bytes{0x0C, 0x00, 0x00}));
  const Bytes v = _scale->venders();
  auto record = [](const std::string& name, const std::string& password) {
    // A 26-byte record: the name in bytes 0..19, then the password from byte 20, cut to six
    // characters.
    Bytes rec(26, 0);
    std::copy(name.begin(), name.end(), rec.begin());
    std::copy(password.begin(), password.end(), rec.begin() + 20);
    return rec;
  };
  EXPECT_EQ(Part(v, 0, 26), record("SELLER 1", "123456"));
  EXPECT_EQ(Part(v, 26, 26), record("A NAME OF MORE THAN ", "123456"));
  EXPECT_EQ(Part(v, 52, 26), record("SELLER 3", ""));
  EXPECT_EQ(Part(v, 182, 26), record("SELLER 8", "123456"));  // the ninth is not sent
  // Eight records take 208 bytes from data offset 3, so the packet is zero from 3 + 208 = 211
  // onward.
  EXPECT_EQ(Part(r.packet, 211, 48), Bytes(48, 0));

  ASSERT_EQ(kvscaleDownLoadVenderPassWord(0, "[]"), 0);
  EXPECT_EQ(_scale->venders(), Bytes(208, 0));
}

TEST_P(Tables, PackTypeKeysRoundTripAsFiveCharacters) {
  Connect(protocol());
  // The keys test a number, a string longer than five characters and a short string.
  const json keys = json::array({{{"KeyValue", 7}}, {{"KeyValue", "1234567"}}, {{"KeyValue", "12"}}});
  ASSERT_EQ(kvscaleDownLoadPackTypeFunSet(0, keys.dump().c_str()), 0);
  const Request w = Sent().at(0);
  ASSERT_EQ(w.packet.size(), 261u);
  EXPECT_TRUE(w.checksumOk);
  // Each key becomes five characters: 7 gives "00007", "1234567" is cut to "12345", and "12" is
  // left-padded to "00012".
  EXPECT_EQ(Part(w.packet, 0, 19), (Bytes{0xD0, 0x00, 0x00, 0x04, '0', '0', '0', '0', '7', '1', '2',
                                          '3', '4', '5', '0', '0', '0', '1', '2'}));
  EXPECT_EQ(Part(w.packet, 19, 240), Bytes(240, 0));

  ASSERT_EQ(kvscaleUpLoadPackTypeFunSet(0, kvsim::CollectRecord), 0);
  const Request q = Sent().at(1);
  ASSERT_EQ(q.packet.size(), 261u);
  EXPECT_TRUE(q.checksumOk);
  // The read request uses the same D0 00 00 header as the write, with byte 3 set to 05 instead of
  // 04.
  EXPECT_EQ(Part(q.packet, 0, 5), (Bytes{0xD0, 0x00, 0x00, 0x05, 0x00}));
  ASSERT_EQ(kvsim::g_received.texts.size(), 1u);
  EXPECT_EQ(kvsim::g_received.indexes[0], 1);
  EXPECT_EQ(kvsim::g_received.totals[0], 1);
  const json& back = kvsim::g_received.texts[0];
  ASSERT_EQ(back.size(), 30u);
  EXPECT_EQ(back[0], (json{{"KeyValue", "00007"}}));
  EXPECT_EQ(back[1], (json{{"KeyValue", "12345"}}));
  EXPECT_EQ(back[2], (json{{"KeyValue", "00012"}}));
  // The thirty slots come back in full; unset slots read as five NUL characters, not as "00000".
  for (std::size_t i = 3; i < 30; ++i) EXPECT_EQ(back[i]["KeyValue"], std::string(5, '\0')) << i;
}

INSTANTIATE_TEST_SUITE_P(Protocols, Tables, ::testing::Values(1, 2),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });

// ---- the serial line ---------------------------------------------------------------------------

TEST_F(TableLink, TablesTravelTheSerialLineInTheirOwnFrames) {
  // Each protocol gets a fresh serial connection, closed at the end of the loop.
  for (const int protocol : {1, 2}) {
    Connect(protocol, kvsim::Via::Serial);
    ASSERT_EQ(kvscaleDownloadExchangeRate(0, 3.75), 0);
    ASSERT_EQ(kvscaleDownLoadVenderPassWord(0, R"([{"Vender": "AMIR", "Password": "4321"}])"), 0);
    ASSERT_EQ(kvscaleDownLoadPackTypeFunSet(0, R"([{"KeyValue": 42}])"), 0);
    ASSERT_EQ(kvscaleDownLoadDepartment(0, Departments(2).dump().c_str(), 0), 0);
    kvsim::g_received = {};
    EXPECT_EQ(kvscaleUpLoadDepartment(0, kvsim::CollectRecord, 0), 2) << protocol;
    // The pack-type keys are read with a protocol-1 request on either link.
    EXPECT_EQ(kvscaleUpLoadPackTypeFunSet(0, kvsim::CollectRecord), 0) << protocol;
    g_raw = {};
    EXPECT_EQ(kvscaleUpLoadDisCountSchedule(0, CollectRaw), 0) << protocol;
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 7u) << protocol;
    // The exchange rate always travels in a protocol-2 frame, and salespersons and pack-type keys
    // always in protocol-1 frames. The department write, the department read and the schedule read
    // follow the link's protocol.
    const std::vector<int> frames = {2, 1, 1, protocol, protocol, 1, protocol};
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].frameProtocol, frames[i]) << protocol << " request " << i;
      EXPECT_TRUE(sent[i].checksumOk) << protocol << " request " << i;
    }
    EXPECT_EQ(_scale->rateText(), (Bytes{'3', '.', '7', '5', 0, 0, 0, 0}));
    ASSERT_EQ(kvsim::g_received.texts.size(), 2u);
    EXPECT_EQ(kvsim::g_received.texts[0].size(), 2u);
    EXPECT_EQ(kvsim::g_received.texts[1][0]["KeyValue"], "00042");
    EXPECT_EQ(g_raw.calls, 1);
    kvscaleDisConnect(0);
  }
}

// ---- refusals and breaks -----------------------------------------------------------------------

TEST_F(TableLink, InputThatIsNotTheExpectedJsonIsRefusedBeforeAnythingIsSent) {
  // Before Connect, every export returns -1, even with a null pointer.
  EXPECT_EQ(kvscaleDownLoadDisCountSchedule(0, "[]"), -1);  // no link comes first
  EXPECT_EQ(kvscaleUpLoadDepartment(0, nullptr, 0), -1);
  EXPECT_EQ(kvscaleDownloadExchangeRate(0, 1), -1);
  EXPECT_EQ(kvscaleUpLoadPackTypeFunSet(0, nullptr), -1);
  Connect(2);
  using Export = int32_t (*)(const char*);
  // Every export in this list expects a JSON array of objects.
  const std::vector<std::pair<const char*, Export>> arrays = {
      {"schedule", [](const char* j) { return kvscaleDownLoadDisCountSchedule(0, j); }},
      {"departments", [](const char* j) { return kvscaleDownLoadDepartment(0, j, 1); }},
      {"salespersons", [](const char* j) { return kvscaleDownLoadVenderPassWord(0, j); }},
      {"pack-type keys", [](const char* j) { return kvscaleDownLoadPackTypeFunSet(0, j); }},
      {"custom barcodes", [](const char* j) { return kvscaleDownLoadCustomBar(0, j); }},
  };
  for (const auto& [name, call] : arrays)
    for (const char* bad : {"{}", "", "not json", "[{\"Hour\": 1}", "[5]", "[{}, []]", "\"[]\""}) {
      EXPECT_EQ(call(bad), -2) << name << ": " << bad;
      EXPECT_EQ(call(nullptr), -2) << name;
    }
  // The weight-unit export instead wants an object, so arrays and numbers are refused.
  for (const char* bad : {"[]", "", "not json", "[{}]", "5"})
    EXPECT_EQ(kvscaleDownLoadWeightUnit(0, bad), -2) << bad;
  EXPECT_EQ(kvscaleDownLoadWeightUnit(0, nullptr), -2);
  // A refusal happens before any packet reaches the scale.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TableLink, ABreakEndsEachTableTransferWhereItStands) {
  struct Case {
    const char* name;
    std::size_t breakAt;
    std::function<int32_t()> call;
  };
  // Forty departments need three packets, so a break at request 1 cuts the write in the middle.
  const std::string depts = Departments(40).dump();
  const std::vector<Case> cases = {
      {"schedule", 0, [] { return kvscaleDownLoadDisCountSchedule(0, "[]"); }},
      {"schedule read", 0, [] { return kvscaleUpLoadDisCountSchedule(0, CollectRaw); }},
      {"weight units", 0, [] { return kvscaleDownLoadWeightUnit(0, "{}"); }},
      {"departments", 1, [&] { return kvscaleDownLoadDepartment(0, depts.c_str(), 0); }},
      {"department read", 1, [] { return kvscaleUpLoadDepartment(0, kvsim::CollectRecord, 1); }},
      {"exchange rate", 0, [] { return kvscaleDownloadExchangeRate(0, 2); }},
      {"salespersons", 0, [] { return kvscaleDownLoadVenderPassWord(0, "[]"); }},
      {"pack-type keys", 0, [] { return kvscaleDownLoadPackTypeFunSet(0, "[]"); }},
      {"pack-type read", 0, [] { return kvscaleUpLoadPackTypeFunSet(0, kvsim::CollectRecord); }},
  };
  for (const auto& c : cases) {
    Connect(2);
    // The department read needs stored departments, so they are written before the break is armed.
    if (std::string(c.name) == "department read") {
      ASSERT_EQ(kvscaleDownLoadDepartment(0, depts.c_str(), 0), 0);
    }
    _sim->clearRequests();
    BreakAt(c.breakAt);
    EXPECT_EQ(c.call(), -1) << c.name;
    // The scale notes a request once its script has run; nothing may follow the break.
    _sim->waitForRequests(c.breakAt + 1, std::chrono::seconds(2));
    // The short sleep gives a stray request after the break time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Exactly the requests up to and including the break reached the scale.
    EXPECT_EQ(Sent().size(), c.breakAt + 1) << c.name;
    kvscaleDisConnect(0);
  }
}

TEST(SharedLibrary, TableExportsResolveByName) {
  // Loads the built library the way a host would, then looks the exports up by their C names.
  void* h = dlopen(KVS_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name :
       {"kvscaleDownLoadDisCountSchedule", "kvscaleUpLoadDisCountSchedule", "kvscaleDownLoadWeightUnit",
        "kvscaleDownLoadDepartment", "kvscaleUpLoadDepartment", "kvscaleDownloadExchangeRate",
        "kvscaleDownLoadVenderPassWord", "kvscaleDownLoadPackTypeFunSet", "kvscaleUpLoadPackTypeFunSet",
        "kvscaleDownLoadCustomBar", "kvscaleGenCustomBarBin", "kvscaleDownloadLabelFile"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // This C++ symbol must not be exported: dlsym must find nothing.
  EXPECT_EQ(dlsym(h, "_ZN3kvs14ParseBarFormatERKNS_16BarFormatRequestERSt5arrayINS_11TSetBarCodeELm15EE"), nullptr);
  dlclose(h);
}
