// PLU transfer and hot keys as a host drives them: PLUs downloaded to a simulated scale that
// keeps them, read back as JSON, prices updated, the table cleared, hot keys written and read.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kvslabelscale.h"
#include "memory_scale.h"
#include "received_records.h"
#include "uScaleDllExport.h"

using namespace std::chrono_literals;
using json = nlohmann::json;
using kvsim::Bytes;
using kvsim::MemoryScale;
using kvsim::Request;
using kvsim::Response;
using kvsim::SimPlu;

namespace {

// Fixture run once per protocol value (1 and 2). Every test starts from an unloaded library and an
// empty kvsim::g_received, so records collected by an earlier test never reach the next test's
// assertions.
class Transfer : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    kvs::UnloadLibrary();
    kvsim::g_received = {};
  }
  // Handle 0 is always disconnected, even when a test failed mid-way. The temp config is removed
  // only if Settings wrote one, so the next test's Settings starts from a fresh file.
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
    if (!_cfg.empty()) std::filesystem::remove(_cfg);
  }
  // Must run before Connect for the settings to shape that link, as every caller does. The process
  // id in the file name keeps parallel runs of this binary apart. The std::ofstream temporary is
  // destroyed, and so flushed and closed, at the end of its statement, before kvscaleLoadIniFile
  // reads the file.
  void Settings(const std::string& text) {
    _cfg = (std::filesystem::temp_directory_path() /
            ("kvs_transfer_" + std::to_string(::getpid()) + ".cfg"))
               .string();
    std::ofstream(_cfg) << text;
    kvscaleLoadIniFile(_cfg.c_str());
  }
  // A simulated scale of the test's protocol with memory, connected over UDP.
  void Connect(int protocol) {
    // No serial line, so the simulator is reached over the network. MemoryScale holds the PLU
    // table and hot key pages that later assertions inspect.
    kvsim::Options o;
    o.protocol = protocol;
    o.serial = false;
    _sim = std::make_unique<kvsim::ScaleSimulator>(o);
    _scale = std::make_unique<MemoryScale>(protocol);
    _sim->setResponder(_scale->responder());
    int32_t connected = 0;
    // An ASSERT failing here returns only from Connect, not from the test, so later steps would
    // still run against a half-built link.
    ASSERT_EQ(kvscaleConnect(_sim->host().c_str(), 0, &connected), 0);
    // Drops the connect traffic, so Sent() and request counts see only what the test itself
    // causes.
    _sim->clearRequests();
  }
  int protocol() const { return GetParam(); }
  // Filters out connect and disconnect requests, leaving only the data exchanges whose number and
  // bytes the tests check.
  std::vector<Request> Sent() const {
    std::vector<Request> out;
    for (const auto& r : _sim->requests())
      if (!r.isConnect() && !r.isDisconnect()) out.push_back(r);
    return out;
  }
  std::string _cfg;
  std::unique_ptr<kvsim::ScaleSimulator> _sim;
  std::unique_ptr<MemoryScale> _scale;
};

// Six PLUs whose LFCode values are unique, so a decoded record can be matched back to its source
// by code. Fields an entry omits are expected back as zero, via ValueOr. EGGPLANT carries the
// largest code and price, CUCUMBER a negative ShlefTime.
const std::vector<json> kTable = {
    {{"PluName", "APPLE"}, {"LFCode", 123}, {"Code", "2001"}, {"UnitPrice", 1250},
     {"WeightUnit", 4}, {"Deptment", 3}, {"Tare", 0.02}, {"ShlefTime", 7}, {"LabelId", 2}},
    {{"PluName", "BANANA"}, {"LFCode", 124}, {"UnitPrice", 650}, {"WeightUnit", 4},
     {"PackageType", 4}, {"Tolerance", 3}, {"PackageWeight", 1.5}, {"Message1", 12}},
    {{"PluName", "CUCUMBER"}, {"LFCode", 200}, {"UnitPrice", 300}, {"QtyUnit", 3},
     {"BarCode", 21}, {"ShlefTime", -5}},
    {{"PluName", "DATES"}, {"LFCode", 201}, {"UnitPrice", 4000}, {"WeightUnit", 4}},
    {{"PluName", "EGGPLANT"}, {"LFCode", 999999}, {"UnitPrice", 99999999}, {"WeightUnit", 4},
     {"Rebate", 15}},
    {{"PluName", "FIGS"}, {"LFCode", 7}, {"UnitPrice", 1}},
};

// Entries are taken from the half-open range [from, to), clamped to the table's size. For example,
// Array(4, 6) gives EGGPLANT and FIGS.
std::string Array(std::size_t from, std::size_t to) {
  json a = json::array();
  for (std::size_t i = from; i < to && i < kTable.size(); ++i) a.push_back(kTable[i]);
  return a.dump();
}

// Gives the default for fields an entry leaves out, matching what the scale stores for them.
int ValueOr(const json& o, const char* key, int def = 0) {
  return o.contains(key) ? o[key].get<int>() : def;
}

}  // namespace

// Four PLUs go in at index 0 and two at index 1. The index counts groups of four slots, so the
// second call lands at slot 4.
TEST_P(Transfer, TableOfPlusRoundTripsThroughTheScale) {
  Connect(protocol());
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 4).c_str(), 0), 0);
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(4, 6).c_str(), 1), 0);

  // The scale reads the records with its own code.
  const auto plus = _scale->plus();
  ASSERT_EQ(plus.size(), 6u);
  std::vector<int> slots;
  for (const auto& [slot, rec] : plus) {
    slots.push_back(slot);
    // Each protocol has its own record layout, so the record is decoded by the decoder for the
    // protocol under test.
    const SimPlu p = protocol() == 2 ? kvsim::decodePluV2(rec.data()) : kvsim::decodePluV1(rec.data());
    const json* src = nullptr;
    for (const auto& o : kTable)
      if (o["LFCode"] == p.lf) src = &o;
    ASSERT_NE(src, nullptr) << p.lf;
    std::string name = (*src)["PluName"];
    // Names are stored padded with spaces to 36 characters, for example "APPLE" plus 31 spaces.
    EXPECT_EQ(p.name, name + std::string(36 - name.size(), ' '));
    EXPECT_EQ(p.unitPrice, ValueOr(*src, "UnitPrice"));
    // QtyUnit goes in the high nibble: CUCUMBER gives 3*16+0 = 48, APPLE gives 0*16+4 = 4.
    EXPECT_EQ(p.units, ValueOr(*src, "QtyUnit") * 16 + ValueOr(*src, "WeightUnit"));
    EXPECT_EQ(p.labelId, ValueOr(*src, "LabelId"));
    EXPECT_EQ(p.rebate, ValueOr(*src, "Rebate"));
    EXPECT_EQ(p.barcode, ValueOr(*src, "BarCode"));
    EXPECT_EQ(p.message1, ValueOr(*src, "Message1"));
  }
  // Protocol 1 keeps four PLUs a block, protocol 2 two a pair: block 1 starts at slot 4 in both.
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const SimPlu apple = protocol() == 2 ? kvsim::decodePluV2(plus.at(0).data())
                                       : kvsim::decodePluV1(plus.at(0).data());
  // Tare 0.02 is stored as the raw value 20.
  EXPECT_EQ(apple.tareRaw, 20);
  EXPECT_EQ(apple.code, "2001");
  EXPECT_EQ(apple.shelfRaw, 7);
  EXPECT_EQ(apple.dept, 3);

  // And the host gets them back, one JSON text each.
  const int32_t last = kvscaleUploadPluData(0, kvsim::CollectRecord);
  EXPECT_EQ(last, protocol() == 2 ? 6 : 8);
  ASSERT_EQ(kvsim::g_received.texts.size(), 6u);
  // Indexes are slot numbers plus one, so slot 0 is reported as 1.
  EXPECT_EQ(kvsim::g_received.indexes, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (std::size_t i = 0; i < 6; ++i) {
    const json& got = kvsim::g_received.texts[i];
    const json& want = kTable[i];
    EXPECT_EQ(got["PluName"], want["PluName"]);
    EXPECT_EQ(got["LFCode"], want["LFCode"]);
    EXPECT_EQ(got["UnitPrice"], want["UnitPrice"]);
    EXPECT_EQ(got["WeightUnit"], ValueOr(want, "WeightUnit"));
    EXPECT_EQ(got["QtyUnit"], ValueOr(want, "QtyUnit"));
    EXPECT_EQ(got["ShlefTime"], ValueOr(want, "ShlefTime"));
    EXPECT_EQ(got["PackageType"], ValueOr(want, "PackageType"));
    EXPECT_EQ(got["Tolerance"], ValueOr(want, "Tolerance"));
    EXPECT_EQ(got["BarCode"], ValueOr(want, "BarCode"));
    // No hot keys were written, so every record reports HotKey 0 and none is locked.
    EXPECT_EQ(got["IsLock"], false);
    EXPECT_EQ(got["HotKey"], 0);
    EXPECT_DOUBLE_EQ(got["Tare"].get<double>(), want.value("Tare", 0.0));
    EXPECT_DOUBLE_EQ(got["PackageWeight"].get<double>(), want.value("PackageWeight", 0.0));
    EXPECT_EQ(got["Code"], want.value("Code", ""));
  }
}

TEST_P(Transfer, DownloadSendsAtMostFourPlusPerCall) {
  Connect(protocol());
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 6).c_str(), 0), 0);
  // A call stores at most four PLUs, so the six given yield four.
  EXPECT_EQ(_scale->plus().size(), 4u);
  const auto sent = Sent();
  if (protocol() == 1) {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].byte(0), 0x0B);
    _sim->clearRequests();
    // A second call at index 1 must start a packet different from the first, checked through its
    // first three bytes.
    ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 1).c_str(), 1), 0);
    const Bytes next = Sent().at(0).packet;
    EXPECT_EQ(Bytes(next.begin(), next.begin() + 3), (Bytes{0x01, 0x01, 0x00}));
  } else {
    // Protocol 2 splits four PLUs into two packets of a pair each. The second packet names pair 1
    // at byte 3.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Bytes(sent[1].packet.begin(), sent[1].packet.begin() + 7),
              (Bytes{0xD2, 0x02, 0x00, 0x01, 0, 0, 0}));
    _sim->clearRequests();
    ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 2).c_str(), 3), 0);
    ASSERT_EQ(Sent().size(), 1u);  // two PLUs: one packet, pair 6
    // The pair number is twice the index: index 3 starts at pair 6, and its second packet is pair
    // 7.
    EXPECT_EQ(Sent()[0].byte(3), 6);
    _sim->clearRequests();
    ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 3).c_str(), 3), 0);
    ASSERT_EQ(Sent().size(), 2u);  // three: the second packet holds the third and a zero record
    const Bytes p = Sent().at(1).packet;
    EXPECT_EQ(p[3], 7);
    EXPECT_EQ(kvsim::decodePluV2(p.data() + 7).lf, 200);
    // The zeroed fourth record: no name (zero bytes), an empty second line, no PLU number.
    EXPECT_EQ(Bytes(p.begin() + 131, p.begin() + 167), Bytes(36, 0));
    EXPECT_EQ(Bytes(p.begin() + 167, p.begin() + 203), Bytes(36, ' '));
    EXPECT_EQ(Bytes(p.begin() + 203, p.begin() + 263), Bytes(60, 0));
  }
}

TEST_P(Transfer, BadInputIsRefusedAndNothingIsSent) {
  // Without a link, every call fails with -1 before its input is looked at.
  EXPECT_EQ(kvscaleDownLoadPLU(0, "[]", 0), -1);  // no link comes first
  EXPECT_EQ(kvscaleUpDatePrice(0, "[]"), -1);
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), -1);
  EXPECT_EQ(kvscaleClearPLUData(0), -1);
  Connect(protocol());
  // Each malformed input returns -2: a non-array, an empty or non-JSON text, an element that is
  // not an object, a field of the wrong type, or a WeightUnit of 13.
  for (const char* bad : {"{}", "", "not json", "[{\"WeightUnit\": 13}]", "[5]",
                          "[{\"UnitPrice\": \"x\"}]"})
    EXPECT_EQ(kvscaleDownLoadPLU(0, bad, 0), -2) << bad;
  EXPECT_EQ(kvscaleDownLoadPLU(0, nullptr, 0), -2);
  // A negative index is refused even with an empty array.
  EXPECT_EQ(kvscaleDownLoadPLU(0, "[]", -1), -2);
  EXPECT_EQ(kvscaleUpDatePrice(0, "{}"), -2);
  EXPECT_EQ(kvscaleUpDatePrice(0, "[{\"LFCode\": \"abc\"}]"), -2);
  // Input is checked before anything is sent, so no refused call reaches the scale.
  EXPECT_TRUE(Sent().empty());
}

TEST_P(Transfer, RefusedPacketEndsTheDownload) {
  Connect(protocol());
  // Every request is refused from the first one on.
  _sim->setResponder([](const Request&) { return Response::refuse(); });
  EXPECT_EQ(kvscaleDownLoadPLU(0, Array(0, 4).c_str(), 0), -1);
  // A refusal is an answer: no retry, and protocol 2 sends no second packet.
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_P(Transfer, PricesAreUpdated) {
  Connect(protocol());
  // Prices are matched by LFCode. APPLE is not listed, so it must keep 1250.
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 4).c_str(), 0), 0);
  ASSERT_EQ(kvscaleUpDatePrice(0, R"([{"LFCode": 124, "UnitPrice": 725},
                                      {"LFCode": 201, "UnitPrice": 3999}])"),
            0);
  // Both protocols report 4 here: one block of four for protocol 1, two pairs of two for protocol
  // 2.
  ASSERT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), protocol() == 2 ? 4 : 4);
  ASSERT_EQ(kvsim::g_received.texts.size(), 4u);
  EXPECT_EQ(kvsim::g_received.texts[0]["UnitPrice"], 1250);
  EXPECT_EQ(kvsim::g_received.texts[1]["UnitPrice"], 725);
  // DATES is the fourth record and gets its new price of 3999.
  EXPECT_EQ(kvsim::g_received.texts[3]["UnitPrice"], 3999);

  ASSERT_EQ(kvscaleClearPLUData(0), 0);
  EXPECT_TRUE(_scale->plus().empty());
  // The clear request is the last one sent, and its opening bytes are checked per protocol.
  const auto last = Sent().back().packet;
  if (protocol() == 1)
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 7), (Bytes{0x0E, 0x04, 0x00, 4, 4, 4, 4}));
  else
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 7), (Bytes{0xD2, 0x01, 0x00, 1, 0, 0, 0}));
}

TEST_P(Transfer, PriceItemsPerPacket) {
  struct Case {
    const char* settings;
    std::size_t items, width, lfBytes;
  };
  json many = json::array();
  // Forty items, more than one packet can hold, so the first packet shows the per-packet limit.
  for (int i = 1; i <= 40; ++i) many.push_back({{"LFCode", i}, {"UnitPrice", 100 + i}});
  // With 3-byte codes an item takes 3+4 = 7 bytes, so 36 items fill 252 bytes. With LfcodeLen=10
  // it takes 5+4 = 9 bytes, so 28 items also fill 252. Both fit the 256 bytes after the header.
  for (const Case& c : {Case{"", 36, 7, 3}, Case{"[Setting]\nLfcodeLen=10\n", 28, 9, 5}}) {
    Settings(c.settings);
    Connect(protocol());
    ASSERT_EQ(kvscaleUpDatePrice(0, many.dump().c_str()), 0);
    const auto p = Sent().at(0).packet;
    const std::size_t at = protocol() == 2 ? 7 : 3;
    EXPECT_EQ(Bytes(p.begin(), p.begin() + static_cast<long>(at)),
              protocol() == 2 ? (Bytes{0xD2, 0x03, 0x00, 0, 0, 0, 0}) : (Bytes{0x0E, 0x06, 0x00}));
    // Offset of the last item. For protocol 1 with defaults, 3 + 7*35 = 248, where code 36 and
    // price 136 are expected.
    const std::size_t lastItem = at + c.width * (c.items - 1);
    EXPECT_EQ(kvsim::bcdValue(p.data() + lastItem, static_cast<int>(c.lfBytes)),
              static_cast<int>(c.items));
    EXPECT_EQ(kvsim::bcdValue(p.data() + lastItem + c.lfBytes, 4), 100 + static_cast<int>(c.items));
    const std::size_t end = at + c.width * c.items;
    // The payload past the last item, up to the header plus 256, is zero-filled.
    EXPECT_TRUE(std::all_of(p.begin() + static_cast<long>(end), p.begin() + static_cast<long>(at + 256),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(kvsim::checksumOk(p));
    // Disconnecting here lets the next case's Settings and Connect start a fresh link.
    kvscaleDisConnect(0);
  }
}

TEST_P(Transfer, EmptyScaleAndEndMarks) {
  Connect(protocol());
  // An empty scale gives -1 on protocol 2 and 0 on protocol 1, and passes no record.
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), protocol() == 2 ? -1 : 0);
  EXPECT_TRUE(kvsim::g_received.texts.empty());

  // Block 0 holds no PLU (an end mark), block 1 does: it is read, and the next end mark ends.
  const int per = protocol() == 2 ? 2 : 4;
  SimPlu p;
  p.name = "LIME";
  p.lf = 42;
  p.unitPrice = 5;
  // LIME is put in the first slot of block 1: slot 4 for protocol 1, slot 2 for protocol 2.
  _scale->putPlu(per, protocol() == 2 ? kvsim::encodePluV2(p) : kvsim::encodePluV1(p));
  _sim->clearRequests();
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), 2 * per);
  ASSERT_EQ(kvsim::g_received.texts.size(), 1u);
  EXPECT_EQ(kvsim::g_received.texts[0]["PluName"], "LIME");
  // The index is the slot plus one, so 5 or 3.
  EXPECT_EQ(kvsim::g_received.indexes[0], per + 1);
  int blockReads = 0;
  // Counts the requests the test treats as block reads, by their command bytes for each protocol.
  for (const auto& r : Sent())
    if ((r.byte(0) == 0x0E && r.byte(5) == 0x80) || (r.byte(0) == 0xD2 && r.byte(1) == 0x1A))
      ++blockReads;
  // Three reads: empty block 0 does not stop the upload, block 1 is read, and empty block 2 ends
  // it.
  EXPECT_EQ(blockReads, 3);
}

TEST_P(Transfer, BreakWithNothingRunningStopsOnlyTheNextUpload) {
  Connect(protocol());
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 2).c_str(), 0), 0);
  // The break is set while nothing is running, so it is held for the next upload.
  ASSERT_EQ(kvscaleSetTransBreak(0), 0);
  _sim->clearRequests();
  // That upload returns at once with the empty-scale result and sends nothing.
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), protocol() == 2 ? -1 : 0);
  EXPECT_TRUE(Sent().empty());
  // The break is used up: this upload reads both PLUs, reporting 2 slots on protocol 2 and 4 on
  // protocol 1.
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), protocol() == 2 ? 2 : 4);
  EXPECT_EQ(kvsim::g_received.texts.size(), 2u);
}

TEST_P(Transfer, BreakDuringAnUploadEndsIt) {
  Connect(protocol());
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 4).c_str(), 0), 0);
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(4, 6).c_str(), 1), 0);
  // The host's stop button, pressed while block 1 is asked for: the scale holds that reply until
  // the break is set, and never sends it (a late reply would only race the next exchange).
  bool once = true;
  // The memory scale's own responder is copied into the wrapper, so every request except the held
  // one is answered as usual.
  auto responder = _scale->responder();
  // once is captured by reference and lives on the test's stack, which outlasts the upload below.
  // It makes only the first block-1 request be held.
  _sim->setResponder([&once, responder](const Request& r) {
    // Matches a read of block 1 by its command bytes, for either protocol.
    const bool block1 = (r.byte(0) == 0x0E && r.byte(1) == 0x03 && r.byte(5) == 0x80 &&
                         r.byte(3) == 1) ||
                        (r.byte(0) == 0xD2 && r.byte(1) == 0x1A && r.byte(3) == 1);
    if (block1 && once) {
      once = false;
      // The break is set from inside the exchange, while the upload waits for this reply.
      EXPECT_EQ(kvscaleSetTransBreak(0), 0);
      return Response::silent();
    }
    return responder(r);
  });
  const auto t0 = kvsim::Clock::now();
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), -1);
  // Ended by the break, not by waiting out the link's retries.
  EXPECT_LT(kvsim::Clock::now() - t0, 1500ms);
  // Block 0 holds four PLUs on protocol 1 and two on protocol 2, and those were passed before the
  // break.
  const std::size_t firstBlock = protocol() == 2 ? 2u : 4u;
  EXPECT_EQ(kvsim::g_received.texts.size(), firstBlock);  // what was passed stays passed
  // The break belonged to that upload: the next one reads the whole table.
  kvsim::g_received = {};
  // Returns 8 on protocol 1 and 6 on protocol 2, as in the full round trip above.
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), protocol() == 2 ? 6 : 8);
  EXPECT_EQ(kvsim::g_received.texts.size(), 6u);
}

TEST_P(Transfer, FailedHotkeyReadIsAFailureNotAnEmptyScale) {
  Connect(protocol());
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 2).c_str(), 0), 0);
  auto responder = _scale->responder();
  _sim->setResponder([responder](const Request& r) {
    // Refuses only hot key reads, so the PLU blocks themselves could still be read.
    const bool hotkeys = (r.byte(0) == 0x0E && r.byte(1) == 0x03 && r.byte(5) == 0x00) ||
                         (r.byte(0) == 0xD2 && r.byte(1) == 0x1B);
    return hotkeys ? Response::refuse() : responder(r);
  });
  // PLU records carry a HotKey field, and a failed hot key read fails the whole PLU upload with no
  // record passed.
  EXPECT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), -1);
  EXPECT_TRUE(kvsim::g_received.texts.empty());
  EXPECT_EQ(kvscaleUploadCustomHotkey(0, kvsim::CollectRecord), -1);
  // The custom key upload still reports what it read, an empty array, while returning -1.
  ASSERT_EQ(kvsim::g_received.texts.size(), 1u);  // what was read is still reported
  EXPECT_EQ(kvsim::g_received.texts[0], json::array());
}

TEST_P(Transfer, HotkeysWrittenAndRead) {
  Connect(protocol());
  // Pages of 84 keys: index i on page n is key 84*n + i + 1, so page1[5] is key 90 and page2[83]
  // is key 252.
  std::vector<int32_t> page0(84, 0), page1(84, 0), page2(84, 0);
  page0[2] = 123;                // key 3
  page1[0] = 123;                // key 85
  page1[5] = 124;                // key 90
  // Values above 0xAAAA00 count as custom keys. 0xAAAA00 itself, on key 9, does not.
  page0[6] = 0xAAAA00 + 5;       // key 7: a custom key
  page0[7] = 124;                // key 8: a PLU
  page0[8] = 0xAAAA00;           // key 9: not above the custom base
  page2[84 - 1] = 0xAAAA00 + 9;  // key 252: written, never read back
  ASSERT_EQ(kvscaleDownLoadHotkey(0, page0.data(), 0), 0);
  ASSERT_EQ(kvscaleDownLoadHotkey(0, page1.data(), 1), 0);
  ASSERT_EQ(kvscaleDownLoadHotkey(0, page2.data(), 2), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  // The page 1 packet is checked. Key 85's value 123 appears as the bytes 01 23 right after the
  // header.
  const auto& p = sent[1].packet;
  if (protocol() == 1) {
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), (Bytes{0x02, 0xF9, 0x03, 0x00, 0x01, 0x23}));
  } else {
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 10),
              (Bytes{0xD2, 0x04, 0x00, 0xF9, 0x03, 0x00, 0x00, 0x00, 0x01, 0x23}));
  }
  EXPECT_TRUE(sent[1].checksumOk);
  // Page 0 is stored under 1016. Keys take three bytes, so key 7 starts at 6*3 = 18.
  const Bytes first = _scale->hotkeyPage(1016);
  EXPECT_EQ(Bytes(first.begin() + 18, first.begin() + 21), (Bytes{0xAA, 0xAA, 0x05}));

  // The PLU upload carries each PLU's first key.
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 2).c_str(), 0), 0);
  ASSERT_GE(kvscaleUploadPluData(0, kvsim::CollectRecord), 0);
  ASSERT_EQ(kvsim::g_received.texts.size(), 2u);
  // APPLE (123) sits on keys 3 and 85 and BANANA (124) on keys 8 and 90. The lower key is
  // reported.
  EXPECT_EQ(kvsim::g_received.texts[0]["HotKey"], 3);
  EXPECT_EQ(kvsim::g_received.texts[1]["HotKey"], 8);

  kvsim::g_received = {};
  ASSERT_EQ(kvscaleUploadCustomHotkey(0, kvsim::CollectRecord), 0);
  ASSERT_EQ(kvsim::g_received.texts.size(), 1u);
  EXPECT_EQ(kvsim::g_received.indexes[0], 1);
  EXPECT_EQ(kvsim::g_received.totals[0], 1);
  // Only key 7 is reported: 0xAAAA00 + 5 = 11184645. Key 9 is not above the base, and key 252 lies
  // beyond the keys read.
  EXPECT_EQ(kvsim::g_received.texts[0], json::parse(R"([{"HotKey": 7, "KeyValue": 11184645}])"));
  // A null callback is accepted and still returns 0.
  EXPECT_EQ(kvscaleUploadCustomHotkey(0, nullptr), 0);
}

TEST_P(Transfer, TenDigitCodesReadMorePagesOnProtocolTwo) {
  Settings("[Setting]\nLfcodeLen=10\n");
  Connect(protocol());
  // With LfcodeLen=10 a page holds 50 keys, so page 3 starts at key 151 and is stored under 1019.
  std::vector<int32_t> keys(50, 0);
  keys[0] = 0xAAAA00 + 1;  // page 3, key 151
  keys[1] = 1234567;  // a PLU, not a custom key
  ASSERT_EQ(kvscaleDownLoadHotkey(0, keys.data(), 3), 0);
  const Bytes page = _scale->hotkeyPage(1019);
  // Keys take five bytes here, so key 152 starts at byte 5 and holds 1234567 as 00 01 23 45 67.
  EXPECT_EQ(Bytes(page.begin() + 5, page.begin() + 10), (Bytes{0x00, 0x01, 0x23, 0x45, 0x67}));
  ASSERT_EQ(kvscaleUploadCustomHotkey(0, kvsim::CollectRecord), 0);
  const json want = protocol() == 2 ? json::parse(R"([{"HotKey": 151, "KeyValue": 11184641}])")
                                    : json::array();  // protocol 1 reads keys 1..150 only
  EXPECT_EQ(kvsim::g_received.texts.at(0), want);
}

TEST_P(Transfer, TenDigitCodesTravelWhole) {
  Settings("[Setting]\nLfcodeLen=10\n");
  Connect(protocol());
  // The simulated protocol-2 scale is set to keep five code bytes per record.
  _scale->setPluCodeBytesV2(5);
  constexpr int64_t kBig = 9999999999LL;
  // Key 1 of page 0 holds the big code (the host's 32-bit keys cannot), key 3 the code 1.
  std::vector<int32_t> keys(50, 0);
  keys[2] = 1;
  ASSERT_EQ(kvscaleDownLoadHotkey(0, keys.data(), 0), 0);
  Bytes page = _scale->hotkeyPage(1016);
  // Key 3 starts at 2*5 = 10 and holds the code 1.
  EXPECT_EQ(Bytes(page.begin() + 10, page.begin() + 15), (Bytes{0, 0, 0, 0, 0x01}));
  // 9999999999 does not fit the host's 32-bit keys, so the test writes it into key 1 on the scale
  // directly.
  std::fill(page.begin(), page.begin() + 5, 0x99);
  _scale->putHotkeyPage(1016, page);

  const json plus = json::array({{{"PluName", "MELON"}, {"LFCode", kBig}, {"UnitPrice", 500}},
                                 {{"PluName", "LIME"}, {"LFCode", 1}, {"UnitPrice", 700}}});
  std::map<int64_t, int> wantHotKey;
  if (protocol() == 2) {
    ASSERT_EQ(kvscaleDownLoadPLU(0, plus.dump().c_str(), 0), 0);
    const auto stored = _scale->plus();
    // At offset 72 the stored record holds the PLU code as five bytes: all 99s for 9999999999, and
    // 00 00 00 00 01 for 1.
    EXPECT_EQ(Bytes(stored.at(0).begin() + 72, stored.at(0).begin() + 77),
              (Bytes{0x99, 0x99, 0x99, 0x99, 0x99}));
    EXPECT_EQ(Bytes(stored.at(1).begin() + 72, stored.at(1).begin() + 77),
              (Bytes{0x00, 0x00, 0x00, 0x00, 0x01}));
    wantHotKey = {{kBig, 1}, {1, 3}};
  } else {
    // A protocol-1 record keeps only the first three of the code's five bytes: neither code
    // survives it, and nothing goes out rather than another code.
    _sim->clearRequests();
    for (const json& one : plus)
      EXPECT_EQ(kvscaleDownLoadPLU(0, json::array({one}).dump().c_str(), 0), -2) << one.dump();
    EXPECT_TRUE(Sent().empty());
    // 1234560000 keeps its digits in the first three bytes, 12 34 56, with the last two zero, so
    // it fits a protocol-1 record.
    ASSERT_EQ(kvscaleDownLoadPLU(0, R"([{"PluName": "KIWI", "LFCode": 1234560000}])", 0), 0);
    // No key holds KIWI's code, so it reports HotKey 0.
    wantHotKey = {{1234560000LL, 0}};
  }
  ASSERT_GT(kvscaleUploadPluData(0, kvsim::CollectRecord), 0);
  std::map<int64_t, int> gotHotKey;
  for (const json& t : kvsim::g_received.texts)
    gotHotKey[t["LFCode"].get<int64_t>()] = t["HotKey"].get<int>();
  EXPECT_EQ(gotHotKey, wantHotKey);
  // A ten-digit PLU code on a key is a PLU, not a custom key.
  kvsim::g_received = {};
  ASSERT_EQ(kvscaleUploadCustomHotkey(0, kvsim::CollectRecord), 0);
  EXPECT_EQ(kvsim::g_received.texts.at(0), json::array());

  // Prices: five bytes of code in every protocol.
  _sim->clearRequests();
  const json prices = json::array({{{"LFCode", kBig}, {"UnitPrice", 510}},
                                   {{"LFCode", 1}, {"UnitPrice", 710}}});
  ASSERT_EQ(kvscaleUpDatePrice(0, prices.dump().c_str()), 0);
  const auto p = Sent().at(0).packet;
  const std::size_t at = protocol() == 2 ? 7 : 3;
  // Items take 5 code bytes plus 4 price bytes: 510 becomes 00 00 05 10.
  EXPECT_EQ(Bytes(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + 18)),
            (Bytes{0x99, 0x99, 0x99, 0x99, 0x99, 0x00, 0x00, 0x05, 0x10,  //
                   0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x07, 0x10}));
  _sim->clearRequests();
  // An eleven-digit code is refused by both calls before anything is sent.
  EXPECT_EQ(kvscaleUpDatePrice(0, R"([{"LFCode": 10000000000, "UnitPrice": 1}])"), -2);
  EXPECT_EQ(kvscaleDownLoadPLU(0, R"([{"LFCode": 10000000000}])", 0), -2);
  EXPECT_TRUE(Sent().empty());
}

TEST_P(Transfer, SecondNamesTravelBesideProtocolOneRecords) {
  if (protocol() == 2) GTEST_SKIP() << "a protocol-1 packet family";
  Settings("[Function]\nIsDownloadPLUName2UKR=1\n");
  Connect(1);
  // The name runs past 36 characters, and the rest, "SECOND NAME", travels separately under
  // IsDownloadPLUName2UKR.
  const std::string name = std::string(36, 'N') + "SECOND NAME";
  json a = json::array({{{"PluName", name}, {"LFCode", 77}}, {{"PluName", "SHORT"}, {"LFCode", 78}}});
  ASSERT_EQ(kvscaleDownLoadPLU(0, a.dump().c_str(), 0), 0);
  const auto sent = Sent();
  // Two packets for the two PLUs. The second one carries the long name's remainder.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].byte(0), 0xA2);
  Bytes line(name.begin() + 36, name.end());
  // The remainder is padded with spaces to 16 bytes: 11 characters plus 5 spaces.
  line.resize(16, ' ');
  EXPECT_EQ(Bytes(sent[1].packet.begin() + 6, sent[1].packet.begin() + 22), line);
  ASSERT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), 4);
  ASSERT_EQ(kvsim::g_received.texts.size(), 2u);
  // The upload joins both parts back into the full name.
  EXPECT_EQ(kvsim::g_received.texts[0]["PluName"], name);
  EXPECT_EQ(kvsim::g_received.texts[1]["PluName"], "SHORT");
}

// Runs every Transfer test for protocols 1 and 2, with names Protocol1 and Protocol2.
INSTANTIATE_TEST_SUITE_P(Protocols, Transfer, ::testing::Values(1, 2),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });

// The same records over a serial line: protocol-1 packets travel bit-packed, protocol-2 plain.
TEST_P(Transfer, PlusRoundTripOverASerialLine) {
  // A local simulator with UDP and TCP off is reached only through its serial path. The fixture's
  // _sim stays unset, so Sent() is not used here.
  kvsim::Options o;
  o.protocol = protocol();
  o.udp = o.tcp = false;
  kvsim::ScaleSimulator sim(o);
  MemoryScale scale(protocol());
  sim.setResponder(scale.responder());
  int32_t connected = 0;
  // Connects through the simulator's serial path with 9600 as the rate argument.
  ASSERT_EQ(kvscaleConnect(sim.serialPath().c_str(), 9600, &connected), 0);
  ASSERT_EQ(kvscaleDownLoadPLU(0, Array(0, 3).c_str(), 0), 0);
  ASSERT_EQ(scale.plus().size(), 3u);
  for (const auto& r : sim.requests()) {
    EXPECT_TRUE(r.checksumOk);
    // Connect requests are not checked for their frame protocol; every other request must use the
    // protocol under test.
    if (!r.isConnect()) {
      EXPECT_EQ(r.frameProtocol, protocol());
    }
  }
  // Three PLUs fill one block of four on protocol 1 and two pairs on protocol 2, so both report 4.
  ASSERT_EQ(kvscaleUploadPluData(0, kvsim::CollectRecord), 4);
  ASSERT_EQ(kvsim::g_received.texts.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kvsim::g_received.texts[i]["PluName"], kTable[i]["PluName"]);
    EXPECT_EQ(kvsim::g_received.texts[i]["UnitPrice"], kTable[i]["UnitPrice"]);
  }
}

TEST(PluExports, HostResolvesThemByName) {
  // Loads the built library directly, as a host would, with RTLD_NOW so unresolved symbols fail at
  // load time.
  void* h = dlopen(KVS_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {"kvscaleDownLoadPLU", "kvscaleUploadPluData", "kvscaleUpDatePrice",
                           "kvscaleClearPLUData", "kvscaleDownLoadHotkey",
                           "kvscaleUploadCustomHotkey", "kvscaleUploadSaleData"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // A C++-mangled internal symbol must not resolve, so hosts can reach only the listed C names.
  EXPECT_EQ(dlsym(h, "_ZN3kvs9PluToJsonERKNS_10TPluRecordERKNS_7TConfigE"), nullptr);
  dlclose(h);
}
