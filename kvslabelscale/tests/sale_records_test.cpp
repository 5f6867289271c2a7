// Sale records read from a simulated scale's sale log: the three record layouts as JSON, the
// running numbers, clearing, and a sale that arrives while the log is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvslabelscale.h"
#include "memory_scale.h"
#include "received_records.h"
#include "uScaleDllExport.h"

using json = nlohmann::json;
using kvsim::Bytes;
using kvsim::Request;
using kvsim::Response;

namespace {

// Copies b into r from offset at; r must already hold at + b.size() bytes, because std::copy
// writes in place and never grows the vector.
void Put(Bytes& r, std::size_t at, const Bytes& b) {
  std::copy(b.begin(), b.end(), r.begin() + static_cast<long>(at));
}

// Same as Put, one byte per character of s; the caller sizes r.
void PutText(Bytes& r, std::size_t at, const std::string& s) {
  std::copy(s.begin(), s.end(), r.begin() + static_cast<long>(at));
}

// A record of the default layout.
Bytes DefaultSale(int lf, int unitPrice, int total, uint8_t unit, int weight,
                  const std::string& name) {
  // Builds a 128-byte record, zero wherever nothing is written below; bcdBytes(value, width) gives
  // each number as BCD in width bytes: user id 12 at 0, lf at 3, unit price at 6, total at 10.
  Bytes r(128, 0);
  Put(r, 0, kvsim::bcdBytes(12, 3));
  Put(r, 3, kvsim::bcdBytes(lf, 3));
  Put(r, 6, kvsim::bcdBytes(unitPrice, 4));
  Put(r, 10, kvsim::bcdBytes(total, 5));
  r[15] = unit;
  // Weight is stored big-endian in bytes 16..17, so only its low 16 bits survive; 1250 becomes
  // 0x04, 0xE2.
  r[16] = static_cast<uint8_t>(weight >> 8);
  r[17] = static_cast<uint8_t>(weight);
  Put(r, 18, {0x12, 0x31, 0x23, 0x59, 59, 0x26});  // 31 Dec 2026 23:59:59
  r[24] = 5;
  Put(r, 25, {0x01, 0x15, 0x26});  // online on 15 Jan 2026
  r[28] = 2;
  r[29] = 3;
  r[30] = 0x77;
  // Pads the name with spaces to 36 bytes (bytes 32..67), so name must be at most 36 characters
  // long.
  PutText(r, 32, name + std::string(36 - name.size(), ' '));
  return r;
}

// Each test runs once per protocol number given as the suite parameter, and the library is loaded
// fresh for it and unloaded after it, so no link or setting carries over between tests.
class SaleLog : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The collector of received records is global, so it is reset here along with the library.
    kvs::UnloadLibrary();
    kvsim::g_received = {};
  }
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
    // _cfg stays empty unless Settings ran, so only a test that wrote a settings file removes one.
    if (!_cfg.empty()) std::filesystem::remove(_cfg);
  }
  void Settings(const std::string& text) {
    // The process id in the name keeps test processes running side by side from writing the same
    // file.
    _cfg = (std::filesystem::temp_directory_path() /
            ("kvs_sales_" + std::to_string(::getpid()) + ".cfg"))
               .string();
    // The temporary ofstream is flushed and closed at the end of this statement, before
    // kvscaleLoadIniFile reads the file.
    std::ofstream(_cfg) << text;
    kvscaleLoadIniFile(_cfg.c_str());
  }
  void Connect() {
    kvsim::Options o;
    o.protocol = GetParam();
    o.serial = false;
    _sim = std::make_unique<kvsim::ScaleSimulator>(o);
    _scale = std::make_unique<kvsim::MemoryScale>(GetParam());
    // The memory scale answers every request the simulator receives, with the same protocol number
    // as the simulator.
    _sim->setResponder(_scale->responder());
    int32_t connected = 0;
    ASSERT_EQ(kvscaleConnect(_sim->host().c_str(), 0, &connected), 0);
    // Connecting sends its own requests; clearing them leaves only the requests of the step under
    // test in _sim->requests().
    _sim->clearRequests();
  }
  // The block requests sent, by block number.
  std::vector<uint32_t> BlockRequests() const {
    std::vector<uint32_t> out;
    for (const auto& r : _sim->requests()) {
      // A block read comes in two forms: first byte 0x88 with the block number in bytes 1..4, or
      // 0xD2 0x27 with it in bytes 3..6, both little-endian; 0x88 01 00 00 00 gives block 1.
      if (r.byte(0) == 0x88)
        out.push_back(r.byte(1) | r.byte(2) << 8 | r.byte(3) << 16 | r.byte(4) << 24);
      if (r.byte(0) == 0xD2 && r.byte(1) == 0x27)
        out.push_back(r.byte(3) | r.byte(4) << 8 | r.byte(5) << 16 | r.byte(6) << 24);
    }
    return out;
  }
  int ClearRequests() const {
    // Counts clear requests in either form, first byte 0x84 or the pair 0xD2 0x31.
    int n = 0;
    for (const auto& r : _sim->requests())
      if (r.byte(0) == 0x84 || (r.byte(0) == 0xD2 && r.byte(1) == 0x31)) ++n;
    return n;
  }
  std::string _cfg;
  std::unique_ptr<kvsim::ScaleSimulator> _sim;
  std::unique_ptr<kvsim::MemoryScale> _scale;
};

}  // namespace

// Each case loads its settings, connects, stores its records in the simulated log and uploads with
// the second argument 0, then compares the collected JSON objects with the expected ones in order.
TEST_P(SaleLog, ThreeLayoutsAsJson) {
  struct Case {
    const char* settings;
    std::vector<Bytes> records;
    std::vector<json> want;
  };
  // The ten-digit code layout: the code takes five BCD bytes at 3..7, so each later field sits two
  // bytes further than in DefaultSale (unit price at 8, total at 12, unit at 17, weight at 18..19,
  // name at 34).
  Bytes lf10(128, 0);
  Put(lf10, 0, kvsim::bcdBytes(7, 3));
  Put(lf10, 3, kvsim::bcdBytes(1234567890, 5));
  Put(lf10, 8, kvsim::bcdBytes(99, 4));
  Put(lf10, 12, kvsim::bcdBytes(198, 5));
  lf10[17] = 9;
  lf10[18] = 0x04;
  lf10[19] = 0xE2;  // 1250
  Put(lf10, 20, {0x01, 0x02, 0x03, 0x04, 5, 0x25});
  // Bytes 27..28 are expected as SerialNum 258, that is 0x01 * 256 + 0x02.
  lf10[27] = 0x01;
  lf10[28] = 0x02;
  lf10[30] = 1;
  lf10[31] = 4;
  PutText(lf10, 34, "KIWI");
  // The widest code and the narrowest one keep every digit (no 32-bit wrap).
  Bytes lf10Big = lf10, lf10One = lf10;
  // 9999999999 is larger than 4294967295, so LFCode 9999999999LL can only match a code kept in a
  // 64-bit value.
  Put(lf10Big, 3, {0x99, 0x99, 0x99, 0x99, 0x99});
  Put(lf10One, 3, {0x00, 0x00, 0x00, 0x00, 0x01});

  // Byte 15 holds 0x24 and is expected as WeightUnit 4; byte 26 is expected as SerialNum 9 and
  // byte 30 as DeptId 17.
  Bytes sg(128, 0);
  Put(sg, 0, kvsim::bcdBytes(1, 3));
  Put(sg, 3, kvsim::bcdBytes(456, 3));
  Put(sg, 6, kvsim::bcdBytes(500, 4));
  Put(sg, 10, kvsim::bcdBytes(1000, 5));
  sg[15] = 0x24;
  sg[16] = 0x07;
  sg[17] = 0xD0;  // 2000
  Put(sg, 18, {0x06, 0x30, 0x10, 0x00, 0, 0x24});
  sg[26] = 9;
  sg[30] = 17;
  sg[31] = 1;
  PutText(sg, 32, "MANGO");
  Bytes tax(128, 0);
  Put(tax, 3, kvsim::bcdBytes(990000, 3));
  // Read as two big-endian pairs, 0x012C is 300 and 0x0064 is 100, the expected SGSTMoney 3.0 and
  // CGSTMoney 1.0 in hundredths.
  Put(tax, 6, {0x01, 0x2C, 0x00, 0x64});
  Put(tax, 10, kvsim::bcdBytes(400, 5));
  tax[15] = 0xF4;
  // For this record the expected SaleTime is a fixed string that does not come from these bytes.
  Put(tax, 18, {0x13, 0x01, 0x00, 0x00, 0, 0x24});  // month 13: no date
  // With 0x85 the expected GstRounding is +0.05 and with 0x05 (taxBack) it is -0.05: only the top
  // bit differs and decides the sign, while the low bits give 5 hundredths.
  tax[27] = 0x85;
  PutText(tax, 32, "GST");
  Bytes taxBack = tax;
  taxBack[27] = 0x05;

  // base holds every key of a record with its value when the record leaves it unset; with()
  // overlays a case's values, so each expectation names only what differs from base.
  const json base = {{"UserID", 0},       {"PluName", ""},       {"LFCode", 0},
                     {"UnitPrice", 0.0},  {"WeightUnit", 0},     {"TotalPrice", 0.0},
                     {"Weight", 0.0},     {"SaleTime", ""},      {"Rebate", 0},
                     {"OnlineTime", ""},  {"Quantity", 0},       {"Clerk", 0},
                     {"PackWeight", 0.0}, {"ErrorWeight", 0.0},  {"SerialNum", 0},
                     {"GstRounding", 0.0}, {"DeptId", 0},        {"SGSTMoney", 0.0},
                     {"CGSTMoney", 0.0}};
  auto with = [&](json patch) {
    json j = base;
    j.update(patch);
    return j;
  };
  // In the default layout the BCD unit price 1250 is expected as 12.5 and the total 1562 as 15.62,
  // in hundredths, and the raw weight 1250 with unit 0xF4 as 1.25.
  const std::vector<Case> cases = {
      {"",
       {DefaultSale(123, 1250, 1562, 0xF4, 1250, "APPLE")},
       {with({{"UserID", 12}, {"PluName", "APPLE"}, {"LFCode", 123}, {"UnitPrice", 12.5},
              {"WeightUnit", 4}, {"TotalPrice", 15.62}, {"Weight", 1.25},
              {"SaleTime", "20261231235959"}, {"Rebate", 5}, {"OnlineTime", "20260115000000"},
              {"Quantity", 2}, {"Clerk", 3}})}},
      {"[Setting]\nLfcodeLen=10\n[Function]\nIsShowTickNo=1\n",
       {lf10, lf10Big, lf10One},
       {with({{"UserID", 7}, {"PluName", "KIWI"}, {"LFCode", 1234567890}, {"UnitPrice", 0.99},
              {"WeightUnit", 9}, {"TotalPrice", 1.98}, {"Weight", 1.25},
              {"SaleTime", "20250102030405"}, {"SerialNum", 258}, {"Quantity", 1},
              {"Clerk", 4}}),
        with({{"UserID", 7}, {"PluName", "KIWI"}, {"LFCode", 9999999999LL}, {"UnitPrice", 0.99},
              {"WeightUnit", 9}, {"TotalPrice", 1.98}, {"Weight", 1.25},
              {"SaleTime", "20250102030405"}, {"SerialNum", 258}, {"Quantity", 1},
              {"Clerk", 4}}),
        with({{"UserID", 7}, {"PluName", "KIWI"}, {"LFCode", 1}, {"UnitPrice", 0.99},
              {"WeightUnit", 9}, {"TotalPrice", 1.98}, {"Weight", 1.25},
              {"SaleTime", "20250102030405"}, {"SerialNum", 258}, {"Quantity", 1},
              {"Clerk", 4}})}},
      {"[Version]\nCompanyID=singapore\n",
       {sg, tax, taxBack},
       {with({{"UserID", 1}, {"PluName", "MANGO"}, {"LFCode", 456}, {"UnitPrice", 5.0},
              {"WeightUnit", 4}, {"TotalPrice", 10.0}, {"Weight", 2.0},
              {"SaleTime", "20240630100000"}, {"SerialNum", 9}, {"DeptId", 17},
              {"Quantity", 1}, {"Clerk", 2}}),
        with({{"PluName", "GST"}, {"LFCode", 990000}, {"WeightUnit", 4}, {"TotalPrice", 4.0},
              {"SaleTime", "18991230000000"}, {"GstRounding", 0.05}, {"SGSTMoney", 3.0},
              {"CGSTMoney", 1.0}}),
        with({{"PluName", "GST"}, {"LFCode", 990000}, {"WeightUnit", 4}, {"TotalPrice", 4.0},
              {"SaleTime", "18991230000000"}, {"GstRounding", -0.05}, {"SGSTMoney", 3.0},
              {"CGSTMoney", 1.0}})}},
  };
  for (const Case& c : cases) {
    Settings(c.settings);
    Connect();
    for (const Bytes& r : c.records) _scale->addSale(r);
    // Cleared per case, because g_received is global and the records of an earlier case would stay
    // in it.
    kvsim::g_received = {};
    // The upload returns how many records it delivered, and with the second argument 0 it must
    // send no clear request.
    EXPECT_EQ(kvscaleUploadSaleData(0, 0, kvsim::CollectRecord), static_cast<int>(c.records.size()));
    EXPECT_EQ(kvsim::g_received.texts, c.want) << c.settings;
    EXPECT_EQ(ClearRequests(), 0);
    // Each case ends its link, so that the next case's Settings and Connect start a new one;
    // Connect replaces _sim and _scale.
    kvscaleDisConnect(0);
  }
}

TEST_P(SaleLog, WeightsByUnit) {
  struct Case {
    uint8_t unit;
    int raw;
    double weight;
    int reportedUnit;
  };
  Connect();
  // Units 2 and 3 scale the raw weight up (125 to 1250, 5 to 500), unit 5 divides by 10 (15 to
  // 1.5), and units 4, 9, 10, 13 and 0xF4 divide by 1000; units 0xF4 and 13 are expected back as
  // WeightUnit 4.
  const std::vector<Case> cases = {{4, 1250, 1.25, 4},  {9, 1250, 1.25, 9},  {2, 125, 1250, 2},
                                   {3, 5, 500, 3},      {5, 15, 1.5, 5},     {0xF4, 1250, 1.25, 4},
                                   {13, 1250, 1.25, 4}, {10, 1234, 1.234, 10}};
  for (const Case& c : cases)
    _scale->addSale(DefaultSale(1, 1, 1, c.unit, c.raw, "W"));
  ASSERT_EQ(kvscaleUploadSaleData(0, 0, kvsim::CollectRecord), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_DOUBLE_EQ(kvsim::g_received.texts[i]["Weight"].get<double>(), cases[i].weight) << i;
    EXPECT_EQ(kvsim::g_received.texts[i]["WeightUnit"], cases[i].reportedUnit) << i;
  }
}

TEST_P(SaleLog, TicketNumberInPlaceOfTheOnlineDate) {
  Settings("[Function]\nIsShowTickNo=1\n");
  Connect();
  Bytes r = DefaultSale(1, 1, 1, 4, 1, "T");
  // Bytes 25..26 carry the online date in DefaultSale; with IsShowTickNo=1 they are expected as a
  // big-endian ticket number, 0x01 0x00 giving 256, and OnlineTime is expected empty.
  r[25] = 0x01;
  r[26] = 0x00;
  _scale->addSale(r);
  ASSERT_EQ(kvscaleUploadSaleData(0, 0, kvsim::CollectRecord), 1);
  EXPECT_EQ(kvsim::g_received.texts[0]["SerialNum"], 256);
  EXPECT_EQ(kvsim::g_received.texts[0]["OnlineTime"], "");
}

TEST_P(SaleLog, ThreeRecordsInTwoBlocksThenCleared) {
  Connect();
  for (int i = 1; i <= 3; ++i) _scale->addSale(DefaultSale(i, 100, 100, 4, 1000, "S" + std::to_string(i)));
  // The second argument 1 asks for the log to be cleared after reading; three records take block
  // reads 0 and 1.
  EXPECT_EQ(kvscaleUploadSaleData(0, 1, kvsim::CollectRecord), 3);
  EXPECT_EQ(BlockRequests(), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(kvsim::g_received.indexes, (std::vector<int>{1, 2, 3}));
  // The callback receives a one-based index and the total count with each record.
  EXPECT_EQ(kvsim::g_received.totals, (std::vector<int>{3, 3, 3}));
  ASSERT_EQ(kvsim::g_received.texts.size(), 3u);
  EXPECT_EQ(kvsim::g_received.texts[2]["PluName"], "S3");
  EXPECT_EQ(ClearRequests(), 1);
  EXPECT_TRUE(_scale->sales().empty());
  for (const auto& r : _sim->requests()) EXPECT_TRUE(r.checksumOk);
  // The first request the upload sends is compared by its first seven bytes, which differ by
  // protocol.
  const Bytes count = _sim->requests().at(0).packet;
  if (GetParam() == 1)
    EXPECT_EQ(Bytes(count.begin(), count.begin() + 7), (Bytes{0x0E, 0x80, 0x00, 0, 0, 0, 0}));
  else
    EXPECT_EQ(Bytes(count.begin(), count.begin() + 7), (Bytes{0xD2, 0x2D, 0x00, 0, 0, 0, 0}));
}

TEST_P(SaleLog, EmptyLogIsStillCleared) {
  Connect();
  // An empty log with a null callback returns 0 and reads no block, yet still sends one clear
  // request.
  EXPECT_EQ(kvscaleUploadSaleData(0, 1, nullptr), 0);
  EXPECT_TRUE(BlockRequests().empty());
  EXPECT_EQ(ClearRequests(), 1);
}

TEST_P(SaleLog, SaleArrivingDuringTheUploadIsReadBeforeTheClear) {
  Connect();
  for (int i = 1; i <= 3; ++i) _scale->addSale(DefaultSale(i, 100, 100, 4, 1000, "S" + std::to_string(i)));
  bool once = true;
  // The sale is added while block 1 is read; the upload is expected to read block 1 again, deliver
  // the new record as number 4 of 4, and clear once only after that; once stops a further sale on
  // the repeated read.
  _scale->onSaleBlock([&](int block) {
    if (block == 1 && once) {
      once = false;
      _scale->addSale(DefaultSale(4, 100, 100, 4, 1000, "NEW"));  // sold at the counter now
    }
  });
  EXPECT_EQ(kvscaleUploadSaleData(0, 1, kvsim::CollectRecord), 4);
  ASSERT_EQ(kvsim::g_received.texts.size(), 4u);
  EXPECT_EQ(kvsim::g_received.texts[3]["PluName"], "NEW");
  EXPECT_EQ(kvsim::g_received.indexes, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(kvsim::g_received.totals.back(), 4);
  EXPECT_EQ(BlockRequests(), (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(_scale->saleClears(), 1);
  EXPECT_TRUE(_scale->sales().empty());
}

TEST_P(SaleLog, LogThatKeepsGrowingIsNotCleared) {
  Connect();
  _scale->addSale(DefaultSale(1, 100, 100, 4, 1000, "S"));
  // Every block read adds a sale, so the log never stops growing; the upload is expected to give
  // up with -1, send no clear and leave more sales than were delivered.
  _scale->onSaleBlock([&](int) { _scale->addSale(DefaultSale(2, 100, 100, 4, 1000, "MORE")); });
  EXPECT_EQ(kvscaleUploadSaleData(0, 1, kvsim::CollectRecord), -1);
  EXPECT_EQ(_scale->saleClears(), 0);
  EXPECT_GT(_scale->sales().size(), kvsim::g_received.texts.size());
}

TEST_P(SaleLog, FailuresGiveMinusOne) {
  // Before Connect there is no link, so the upload fails at once.
  EXPECT_EQ(kvscaleUploadSaleData(0, 1, kvsim::CollectRecord), -1);  // no link
  Connect();
  for (int i = 1; i <= 3; ++i) _scale->addSale(DefaultSale(i, 100, 100, 4, 1000, "S"));
  auto memory = _scale->responder();
  // Forwards to the memory scale but refuses clear requests: all three records are delivered, yet
  // the result is -1 and the log is kept.
  _sim->setResponder([memory](const Request& r) {
    const bool clear = r.byte(0) == 0x84 || (r.byte(0) == 0xD2 && r.byte(1) == 0x31);
    return clear ? Response::refuse() : memory(r);
  });
  EXPECT_EQ(kvscaleUploadSaleData(0, 1, kvsim::CollectRecord), -1);
  EXPECT_EQ(kvsim::g_received.texts.size(), 3u);  // delivered before the clear failed
  EXPECT_EQ(_scale->sales().size(), 3u);

  kvsim::g_received = {};
  // Refuses the read of block 1 in either form, so only the two records of block 0 are delivered
  // and nothing is cleared.
  _sim->setResponder([memory](const Request& r) {
    const bool second = (r.byte(0) == 0x88 && r.byte(1) == 1) ||
                        (r.byte(0) == 0xD2 && r.byte(1) == 0x27 && r.byte(3) == 1);
    return second ? Response::refuse() : memory(r);
  });
  EXPECT_EQ(kvscaleUploadSaleData(0, 1, kvsim::CollectRecord), -1);
  EXPECT_EQ(kvsim::g_received.texts.size(), 2u);
  EXPECT_EQ(_scale->sales().size(), 3u);
}

// Each test runs as Protocol1 and Protocol2.
INSTANTIATE_TEST_SUITE_P(Protocols, SaleLog, ::testing::Values(1, 2),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });
