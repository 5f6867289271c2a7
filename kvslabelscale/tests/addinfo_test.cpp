// The additional-information families, trace codes and device exports as a host drives them,
// against a simulated scale with memory: records round-tripped, packets checked byte for byte
// with the simulator's own decoding, texts cut on character boundaries, breaks and refusals.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addinfo_scale.h"
#include "kvslabelscale.h"
#include "received_records.h"
#include "scale_simulator.h"
#include "uScaleDllExport.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using json = nlohmann::json;
using kvsim::AddInfoScale;
using kvsim::Bytes;
using kvsim::Request;
using kvsim::Response;

namespace {

Bytes Slice(const Bytes& p, std::size_t at, std::size_t n) {
  return Bytes(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + n));
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
bool All(const Bytes& b, uint8_t v) {
  return std::all_of(b.begin(), b.end(), [v](uint8_t x) { return x == v; });
}

class AddInfo : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    kvs::UnloadLibrary();
    kvsim::g_received = {};
  }
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
    if (!_cfg.empty()) std::filesystem::remove(_cfg);
  }
  void Settings(const std::string& text) {
    _cfg = (std::filesystem::temp_directory_path() /
            ("kvs_addinfo_" + std::to_string(::getpid()) + ".cfg"))
               .string();
    std::ofstream(_cfg) << text;
    kvscaleLoadIniFile(_cfg.c_str());
  }
  // A simulated scale with memory, connected over UDP (or the given transport).
  void Connect(int protocol, kvsim::Via via = kvsim::Via::Udp) {
    kvsim::Options o;
    o.protocol = protocol;
    _sim = std::make_unique<kvsim::ScaleSimulator>(o);
    _scale = std::make_unique<AddInfoScale>(protocol);
    _sim->setResponder(_scale->responder());
    int32_t connected = 0;
    const std::string address = via == kvsim::Via::Serial ? _sim->serialPath() : _sim->host();
    const int mode = via == kvsim::Via::Udp ? 0 : via == kvsim::Via::Tcp ? 1 : 115200;
    ASSERT_EQ(kvscaleConnect(address.c_str(), mode, &connected), 0);
    _sim->clearRequests();
  }
  // Wraps the scale's answers: `f` may replace the answer to a request.
  void Script(std::function<std::optional<Response>(const Request&)> f) {
    AddInfoScale* scale = _scale.get();
    _sim->setResponder([scale, f](const Request& r) {
      if (auto out = f(r)) return *out;
      return scale->handle(r);
    });
  }
  std::vector<Request> Sent() const {
    std::vector<Request> out;
    for (const auto& r : _sim->requests())
      if (!r.isConnect() && !r.isDisconnect()) out.push_back(r);
    return out;
  }
  int protocol() const { return GetParam(); }
  std::string _cfg;
  std::unique_ptr<kvsim::ScaleSimulator> _sim;
  std::unique_ptr<AddInfoScale> _scale;
};

// ---- AI additional information ----

TEST_P(AddInfo, AiRecordsRoundTripInChunks) {
  Connect(protocol());
  std::string longText(4000, 'x');  // more than the 3,072 text bytes a record holds
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('A' + i % 26);
  const std::string medium(600, 'm');
  const std::vector<std::pair<int, std::string>> records = {{1, "fresh today"}, {2, medium}, {3, longText}};
  for (const auto& [id, text] : records) {
    ASSERT_EQ(kvscaleDownLoadAIAddInfo(0, id, reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<int32_t>(text.size())),
              0);
  }
  // 600 bytes: chunks 1, 2, 3 of 256, 256 and 88 bytes, all protocol-2 packets.
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u + 3u + 16u);
  for (int k = 0; k < 3; ++k) {
    const Request& r = sent[1 + static_cast<std::size_t>(k)];
    ASSERT_EQ(r.packet.size(), 265u);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(Slice(r.packet, 0, 7), (Bytes{0xD4, 0x09, 0x00, 2, 0, 0, static_cast<uint8_t>(k + 1)}));
  }
  EXPECT_EQ(Slice(sent[3].packet, 7, 88), Bytes(88, 'm'));
  EXPECT_TRUE(All(Slice(sent[3].packet, 7 + 88, 168), 0));

  EXPECT_EQ(kvscaleUploadAIAddInfo(0, kvsim::CollectRecord), 3);
  ASSERT_EQ(kvsim::g_received.texts.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kvsim::g_received.texts[i]["MsgId"], records[i].first);
    EXPECT_EQ(kvsim::g_received.texts[i]["MsgText"], records[i].second);
    EXPECT_EQ(kvsim::g_received.indexes[i], static_cast<int>(i) + 1);
    EXPECT_EQ(kvsim::g_received.totals[i], 0);
  }
}

TEST_P(AddInfo, AiWriteEdges) {
  Connect(protocol());
  const uint8_t data[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(kvscaleDownLoadAIAddInfo(0, 0x1000005, data, 4), 0);  // the low 24 bits: id 5
  EXPECT_EQ(_scale->aiRecords().count(5), 1u);
  _sim->clearRequests();
  EXPECT_EQ(kvscaleDownLoadAIAddInfo(0, 6, data, 0), 0);
  EXPECT_EQ(kvscaleDownLoadAIAddInfo(0, 6, data, -5), 0);
  // 255 chunks of 256 bytes at most: the chunk number is one byte.
  const std::vector<uint8_t> tooLong(255 * 256 + 1, 'z');
  EXPECT_EQ(kvscaleDownLoadAIAddInfo(0, 6, tooLong.data(), static_cast<int32_t>(tooLong.size())), -2);
  EXPECT_EQ(kvscaleDownLoadAIAddInfo(0, 6, nullptr, 10), -2);
  EXPECT_TRUE(Sent().empty());
}

TEST_P(AddInfo, AiReadRetriesABadReplyOnceAndStopsAtTheSecond) {
  Connect(protocol());
  _scale->putAiRecord(1, Text("one"));
  _scale->putAiRecord(2, Text("two"));
  int reads = 0;
  Script([&](const Request& r) -> std::optional<Response> {
    if (r.byte(0) == 0xD4 && r.byte(1) == 0x0A && ++reads == 1) {
      Bytes wrongHead(265, 0);
      wrongHead[0] = 0xD4;
      wrongHead[1] = 0x0B;
      return Response::packet(wrongHead);
    }
    return std::nullopt;
  });
  EXPECT_EQ(kvscaleUploadAIAddInfo(0, kvsim::CollectRecord), 2);

  kvsim::g_received = {};
  Script([&](const Request& r) -> std::optional<Response> {
    if (r.byte(0) == 0xD4 && r.byte(1) == 0x0A && r.byte(3) == 2) return Response::badChecksum(Bytes(265, 0xD4));
    return std::nullopt;
  });
  EXPECT_EQ(kvscaleUploadAIAddInfo(0, kvsim::CollectRecord), -1);
  EXPECT_EQ(kvsim::g_received.texts.size(), 1u);  // what was handed over stays handed over
}

TEST_P(AddInfo, AiDeleteAndClear) {
  Connect(protocol());
  for (uint32_t id = 1; id <= 100; ++id) _scale->putAiRecord(id, Text("r" + std::to_string(id)));
  ASSERT_EQ(kvscaleDeleteAddInfo(0, "3, 5,9 x -2"), 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Slice(sent[0].packet, 0, 16), (Bytes{0xD4, 0x0B, 0x00, 0x00, 0, 0, 0, 3, 0, 0, 5, 0, 0, 9, 0, 0}));
  EXPECT_TRUE(All(Slice(sent[0].packet, 16, 247), 0));
  EXPECT_EQ(_scale->aiRecords().size(), 97u);

  // 90 ids: 85 in the first packet, the rest in a second.
  std::string list;
  for (int id = 11; id <= 100; ++id) list += std::to_string(id) + ",";
  _sim->clearRequests();
  ASSERT_EQ(kvscaleDeleteAddInfo(0, list.c_str()), 0);
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].byte(7 + 84 * 3), 95);
  EXPECT_EQ(sent[1].byte(7), 96);
  EXPECT_EQ(_scale->aiRecords().size(), 7u);

  _sim->clearRequests();
  ASSERT_EQ(kvscaleDeleteAddInfo(0, " , x"), 0);  // nothing valid: the packet still goes
  ASSERT_EQ(Sent().size(), 1u);
  ASSERT_EQ(kvscaleClearAllAddInfo(0), 0);
  EXPECT_EQ(Slice(Sent().back().packet, 0, 7), (Bytes{0xD4, 0x0B, 0x00, 0x01, 0, 0, 0}));
  EXPECT_TRUE(_scale->aiRecords().empty());
}

TEST_P(AddInfo, AiPluOtherAndTraceCode) {
  Connect(protocol());
  ASSERT_EQ(kvscaleDownLoadAIPLUOther(0, R"({"LFCode":70000,"StorageConditions":"cool and dry",)"
                                         R"("EdibleCondit":"wash first","Origin":"Jordan valley"})"),
            0);
  const Bytes other = Sent().back().packet;
  EXPECT_EQ(Slice(other, 0, 7), (Bytes{0xD4, 0x02, 0x00, 0x00, 0x70, 0x11, 0x01}));
  EXPECT_EQ(Slice(other, 7, 12), Text("cool and dry"));
  EXPECT_TRUE(All(Slice(other, 19, 28), 0xFF));
  EXPECT_EQ(Slice(other, 47, 10), Text("wash first"));
  EXPECT_EQ(Slice(other, 87, 13), Text("Jordan valley"));
  EXPECT_TRUE(All(Slice(other, 100, 163), 0xFF));

  const std::string code(150, '7');
  ASSERT_EQ(kvscaleDownLoadAITraceCode(0, (R"({"LFCode":12,"TraceCode":")" + code + "\"}").c_str()), 0);
  const Bytes trace = Sent().back().packet;
  EXPECT_EQ(Slice(trace, 0, 10), (Bytes{0xD4, 0x03, 0x00, 0, 0, 0, 0, 12, 0, 0}));
  EXPECT_EQ(Slice(trace, 10, 100), Bytes(100, '7'));
  EXPECT_TRUE(All(Slice(trace, 110, 153), 0xFF));
}

// ---- ZP extension records ----

TEST_P(AddInfo, ZpRecordsRoundTrip) {
  Connect(protocol());
  const std::string supplier30(30, 'S');
  for (int block = 0; block < 3; ++block) {
    json r = {{"LFCode", 100 + block}, {"SupName", block == 1 ? supplier30 : "Farm " + std::to_string(block)},
              {"SUPADDRESS", "Valley road"}, {"SUPTEL", "0790000000"}, {"CDNAME", "cd"},
              {"PL", "pl"}, {"CCFS", "cold"}, {"WJYNAME", "w"}, {"SalesUnit", "kg"}, {"SYFS", "fresh"}};
    ASSERT_EQ(kvscaleDownLoadZPPLUExtInfo(0, r.dump().c_str(), block), 0);
  }
  const Bytes first = Sent()[0].packet;
  ASSERT_EQ(first.size(), 261u);  // protocol 1 whatever the link speaks
  EXPECT_EQ(Slice(first, 0, 6), (Bytes{0xB4, 0, 0, 0x00, 0x01, 0x00}));  // code 100 as BCD
  EXPECT_EQ(Slice(first, 3 + 3, 7), Text("Farm 0\0"s));
  EXPECT_TRUE(All(Slice(first, 3 + 238, 18), 0xFF));
  EXPECT_EQ(Slice(_scale->zpBlocks().at(1), 3, 30), Text(supplier30));  // no terminator
  EXPECT_EQ(_scale->zpBlocks().at(1)[33], 'V');

  EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, kvsim::CollectRecord), 3);
  ASSERT_EQ(kvsim::g_received.texts.size(), 3u);
  EXPECT_EQ(kvsim::g_received.indexes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(kvsim::g_received.texts[1]["LFCode"], 101);
  EXPECT_EQ(kvsim::g_received.texts[1]["SupName"], supplier30);
  EXPECT_EQ(kvsim::g_received.texts[2]["SYFS"], "fresh");

  ASSERT_EQ(kvscaleClearZPPLUExtInfo(0), 0);
  EXPECT_EQ(Sent().back().byte(0), 0xB6);
  kvsim::g_received = {};
  EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, kvsim::CollectRecord), 0);
  EXPECT_TRUE(kvsim::g_received.texts.empty());
}

TEST_P(AddInfo, PendingBreakStopsAReadBeforeItSends) {
  Connect(protocol());
  ASSERT_EQ(kvscaleSetTransBreak(0), 0);
  EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, kvsim::CollectRecord), 0);
  EXPECT_TRUE(Sent().empty());
}

// ---- DORNAK remarks ----

TEST_P(AddInfo, DornakRemarksRoundTrip) {
  Connect(protocol());
  const std::string full62(62, 'R');
  json plu = {{"LFCode", 55}, {"RemarkA", "a"}, {"RemarkB", full62}, {"RemarkC", ""},
              {"RemarkD", std::string(70, 'd')}, {"RemarkE", "e"}, {"RemarkF", "f"},
              {"RemarkG", "g"}, {"RemarkH", "h"}};
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, plu.dump().c_str(), 3), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].byte(0), 0xB7);
  EXPECT_EQ(sent[0].byte(1), 6);
  EXPECT_EQ(sent[1].byte(1), 7);
  const Bytes first = Slice(sent[0].packet, 3, 256);
  EXPECT_EQ(first[0], 0x00);
  EXPECT_EQ(Slice(sent[1].packet, 3, 1)[0], 0x01);
  EXPECT_EQ(Slice(first, 4, 3), Text("a\0\xFF"s));
  EXPECT_EQ(Slice(first, 66, 62), Text(full62));  // a full field has no terminator
  EXPECT_EQ(first[128], 0);                       // empty RemarkC: a zero, then 0xFF
  EXPECT_TRUE(All(Slice(first, 129, 61), 0xFF));
  EXPECT_EQ(Slice(first, 190, 62), Bytes(62, 'd'));  // cut to its field
  EXPECT_TRUE(All(Slice(first, 252, 4), 0xFF));

  json second = plu;
  second["LFCode"] = 56;
  second["RemarkA"] = "second";
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, second.dump().c_str(), 4), 0);
  // Blocks 6..9 hold two PLUs; blocks 0..5 are missing, so the store begins at the end mark.
  EXPECT_EQ(kvscaleUploadDORNAKPLUAddinfo(0, kvsim::CollectRecord), 0);
  ASSERT_EQ(kvscaleClearDORNAKPLUAddinfo(0), 0);
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, plu.dump().c_str(), 0), 0);
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, second.dump().c_str(), 1), 0);
  EXPECT_EQ(kvscaleUploadDORNAKPLUAddinfo(0, kvsim::CollectRecord), 2);
  ASSERT_EQ(kvsim::g_received.texts.size(), 2u);
  EXPECT_EQ(kvsim::g_received.indexes, (std::vector<int>{0, 1}));
  EXPECT_EQ(kvsim::g_received.texts[0]["RemarkB"], full62);
  EXPECT_EQ(kvsim::g_received.texts[0]["RemarkD"], std::string(62, 'd'));
  EXPECT_EQ(kvsim::g_received.texts[1]["LFCode"], 56);
  EXPECT_EQ(kvsim::g_received.texts[1]["RemarkA"], "second");
  EXPECT_EQ(kvsim::g_received.texts[1]["RemarkH"], "h");

  // A store ending on a first half counts that PLU without handing it over.
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, plu.dump().c_str(), 2), 0);
  Script([](const Request& r) -> std::optional<Response> {
    if (r.byte(0) == 0xB8 && r.byte(1) == 5) return Response::packet([] {
        Bytes p(261, 0xFF);
        p[0] = 0xB8;
        p[1] = 5;
        p[2] = 0;
        return p;
      }());
    return std::nullopt;
  });
  kvsim::g_received = {};
  EXPECT_EQ(kvscaleUploadDORNAKPLUAddinfo(0, kvsim::CollectRecord), 3);
  EXPECT_EQ(kvsim::g_received.texts.size(), 2u);
}

// ---- ZEVO records ----

TEST_P(AddInfo, ZevoRecordsRoundTrip) {
  Connect(protocol());
  json r = {{"LFCode", 321}, {"BatchNo", "ABC"}, {"Specs", "box 5 kg"}, {"Storageconditions", "cool"},
            {"Processingplace", "north"}, {"Processors", "team"}, {"ProcessingID", "P-1"},
            {"Origin", "valley"}, {"Reserve1", "r1"}, {"Reserve2", std::string(40, 'z')}};
  ASSERT_EQ(kvscaleDownLoad_ZEVOPLUaddInfo(0, 70000, r.dump().c_str()), 0);
  const Bytes p = Sent().back().packet;
  ASSERT_EQ(p.size(), 265u);
  EXPECT_EQ(Slice(p, 0, 7), (Bytes{0xD2, 0x3B, 0x00, 0, 0, 0x70, 0x11}));  // 70000 mod 65536
  EXPECT_EQ(Slice(p, 10, 3), Text("ABb"));  // the batch keeps two characters; "box 5 kg" follows
  EXPECT_EQ(Slice(p, 228, 30), Bytes(30, 'z'));
  EXPECT_TRUE(All(Slice(p, 258, 5), 0));

  // Records in blocks 0, 2 and 3; block 1 and block 4 end-marked.
  _scale->putZevoRecord(0, _scale->zevoRecords().at(4464));
  Bytes padded(251, 0xFF);
  std::fill(padded.begin(), padded.begin() + 3, 0);
  padded[2] = 0x07;
  const char* withBlanks = "ABC   ";
  std::copy(withBlanks, withBlanks + 6, padded.begin() + 5);  // Specs: letters, blanks, 0xFF
  _scale->putZevoRecord(2, padded);
  _scale->putZevoRecord(3, padded);
  _scale->setZevoSlots(4);
  EXPECT_EQ(kvscaleUpload_ZEVOPLUaddInfo(0, kvsim::CollectRecord), 3);
  EXPECT_EQ(kvsim::g_received.indexes, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(kvsim::g_received.texts[0]["LFCode"], 321);
  EXPECT_EQ(kvsim::g_received.texts[0]["BatchNo"], "AB");
  EXPECT_EQ(kvsim::g_received.texts[1]["Specs"], "ABC");
  EXPECT_EQ(kvsim::g_received.texts[1]["LFCode"], 7);

  AddInfoScale empty(protocol());
  _sim->setResponder(empty.responder());
  EXPECT_EQ(kvscaleUpload_ZEVOPLUaddInfo(0, kvsim::CollectRecord), -1);
}

// ---- every field at its offset, both ways ----

// Texts one byte short of their fields (a zero follows each) go out; texts that fill their
// fields come back. Each field has its own letter, so a field written or read one byte off, or
// cut to another width, fails, even when writer and reader are off the same way.
std::map<std::string, std::string> FieldTexts(const std::vector<kvsim::RecordField>& fields,
                                              char first, bool full) {
  std::map<std::string, std::string> texts;
  for (const auto& f : fields) texts[f.key] = std::string(full ? f.width : f.width - 1, first++);
  return texts;
}

// A host object of the code and the texts.
json HostRecord(int64_t code, const std::map<std::string, std::string>& texts) {
  json in = {{"LFCode", code}};
  for (const auto& [key, text] : texts) in[key] = text;
  return in;
}

// Each field of a written record (offsets counted in `record`) holds its text and a zero.
void ExpectFieldsWritten(const Bytes& record, const std::vector<kvsim::RecordField>& fields,
                         const std::map<std::string, std::string>& texts) {
  const auto written = kvsim::recordTexts(record, fields);
  for (const auto& f : fields) {
    EXPECT_EQ(written.at(f.key), Text(texts.at(f.key))) << f.key;
    EXPECT_EQ(record[f.at + f.width - 1], 0) << f.key;
  }
}

// The one record handed to the host carries the code and every text whole.
void ExpectFieldsRead(int64_t code, const std::vector<kvsim::RecordField>& fields,
                      const std::map<std::string, std::string>& texts) {
  ASSERT_FALSE(kvsim::g_received.texts.empty());
  const json& r = kvsim::g_received.texts[0];
  EXPECT_EQ(r["LFCode"], code);
  for (const auto& f : fields) EXPECT_EQ(r[f.key], texts.at(f.key)) << f.key;
}

TEST_P(AddInfo, ZpFieldsSitAtTheirOffsets) {
  Connect(protocol());
  const auto out = FieldTexts(kvsim::kZpFields, 'A', false);
  ASSERT_EQ(kvscaleDownLoadZPPLUExtInfo(0, HostRecord(123456, out).dump().c_str(), 1), 0);
  const Bytes area = Slice(Sent().back().packet, 3, 256);
  EXPECT_EQ(Slice(area, 0, 3), (Bytes{0x12, 0x34, 0x56}));
  ExpectFieldsWritten(area, kvsim::kZpFields, out);
  EXPECT_TRUE(All(Slice(area, 238, 18), 0xFF));

  const auto back = FieldTexts(kvsim::kZpFields, 'a', true);
  _scale->putZpBlock(0, kvsim::buildRecord(256, 0xFF, 0, {0x00, 0x07, 0x89}, back, kvsim::kZpFields));
  EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, kvsim::CollectRecord), 2);
  ExpectFieldsRead(789, kvsim::kZpFields, back);
}

TEST_P(AddInfo, ZevoFieldsSitAtTheirOffsets) {
  Connect(protocol());
  const auto out = FieldTexts(kvsim::kZevoFields, 'A', false);
  ASSERT_EQ(kvscaleDownLoad_ZEVOPLUaddInfo(0, 0, HostRecord(654321, out).dump().c_str()), 0);
  const Bytes p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 7, 3), (Bytes{0x65, 0x43, 0x21}));
  ExpectFieldsWritten(p, kvsim::kZevoFields, out);

  const auto back = FieldTexts(kvsim::kZevoFields, 'a', true);
  _scale->putZevoRecord(0, kvsim::buildRecord(251, 0, 7, {0x00, 0x04, 0x56}, back, kvsim::kZevoFields, 7));
  _scale->setZevoSlots(1);
  EXPECT_EQ(kvscaleUpload_ZEVOPLUaddInfo(0, kvsim::CollectRecord), 0);
  EXPECT_EQ(kvsim::g_received.texts.size(), 1u);
  ExpectFieldsRead(456, kvsim::kZevoFields, back);
}

// ---- the read and clear requests ----

TEST_P(AddInfo, ReadAndClearRequestsCarryTheirBytes) {
  Connect(protocol());
  const auto packetIs = [](const Request& r, const Bytes& head, std::size_t length) {
    EXPECT_EQ(r.packet.size(), length);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(Slice(r.packet, 0, head.size()), head);
    EXPECT_TRUE(All(Slice(r.packet, head.size(), length - 2 - head.size()), 0)) << int(head[0]);
  };
  // A clear carries the reply buffer as the last read left it: the end block, all 0xFF.
  const auto clearIs = [](const Request& r, uint8_t command) {
    EXPECT_EQ(Slice(r.packet, 0, 3), (Bytes{command, 0x00, 0x00}));
    EXPECT_EQ(Slice(r.packet, 3, 256), Bytes(256, 0xFF));
    EXPECT_TRUE(r.checksumOk);
  };
  // AI: the first request asks for id 1, chunk 1; later ones carry the id and the chunk byte of
  // the reply before them (0xFF after a record's last chunk).
  _scale->putAiRecord(1, Text("one"));
  _scale->putAiRecord(5, Bytes(300, 'f'));
  ASSERT_EQ(kvscaleUploadAIAddInfo(0, nullptr), 2);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  packetIs(sent[0], {0xD4, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x01}, 265);
  packetIs(sent[1], {0xD4, 0x0A, 0x00, 0x05, 0x00, 0x00, 0xFF}, 265);
  packetIs(sent[2], {0xD4, 0x0A, 0x00, 0x05, 0x00, 0x00, 0x02}, 265);

  // ZP: block by block, then the clear.
  _sim->clearRequests();
  ASSERT_EQ(kvscaleDownLoadZPPLUExtInfo(0, R"({"LFCode":1,"SupName":"s"})", 0), 0);
  ASSERT_EQ(kvscaleUpLoadZPPLUExtInfo(0, nullptr), 1);
  ASSERT_EQ(kvscaleClearZPPLUExtInfo(0), 0);
  sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  packetIs(sent[1], {0xB5, 0x00, 0x00}, 261);
  packetIs(sent[2], {0xB5, 0x01, 0x00}, 261);
  clearIs(sent[3], 0xB6);

  // DORNAK: the same, with its own heads.
  _sim->clearRequests();
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, R"({"LFCode":1})", 0), 0);
  ASSERT_EQ(kvscaleUploadDORNAKPLUAddinfo(0, nullptr), 1);
  ASSERT_EQ(kvscaleClearDORNAKPLUAddinfo(0), 0);
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u + 3u + 1u);
  packetIs(sent[2], {0xB8, 0x00, 0x00}, 261);
  packetIs(sent[3], {0xB8, 0x01, 0x00}, 261);
  packetIs(sent[4], {0xB8, 0x02, 0x00}, 261);
  clearIs(sent[5], 0xB9);

  // ZEVO: protocol-2 requests with the block in bytes 3..4.
  _sim->clearRequests();
  _scale->setZevoSlots(0);
  EXPECT_EQ(kvscaleUpload_ZEVOPLUaddInfo(0, nullptr), -1);
  sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  packetIs(sent[0], {0xD2, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00}, 265);
  packetIs(sent[1], {0xD2, 0x3C, 0x00, 0x01, 0x00, 0x00, 0x00}, 265);
}

// ---- PLU codes under each LfcodeLen, and JSON of the wrong kind ----

TEST_P(AddInfo, CodesUnderEachLfcodeLenAreWrittenAndReadBack) {
  struct Case {
    const char* settings;
    int64_t code;
    Bytes bytes;  // empty: refused
  };
  const Case cases[] = {
      {"", 123456, {0x12, 0x34, 0x56}},
      {"", 1234567, {0x12, 0xD6, 0x87}},  // more than six digits: binary
      {"", 9999999, {0x98, 0x96, 0x7F}},
      {"", 1048576, {}},                  // 10 00 00 are the bytes of 100000
      {"", 16777216, {}},
      {"LfcodeLen=7\n", 1234567, {0x12, 0xD6, 0x87}},
      {"LfcodeLen=7\n", 5678, {0x00, 0x16, 0x2E}},
      {"LfcodeLen=7\n", 16777216, {}},
      {"LfcodeLen=10\n", 1234560000, {0x12, 0x34, 0x56}},
      {"LfcodeLen=10\n", 1234567, {}},     // 00 01 23 of 00 01 23 45 67
  };
  Connect(protocol());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + std::to_string(c.code));
    Settings(std::string("[Setting]\n") + c.settings);
    _scale = std::make_unique<AddInfoScale>(protocol());
    _sim->setResponder(_scale->responder());
    _sim->clearRequests();
    kvsim::g_received = {};
    const json item = {{"LFCode", c.code}, {"Code", "1"}};
    const int32_t expected = c.bytes.empty() ? -2 : 0;
    EXPECT_EQ(kvscaleDownLoadZPPLUExtInfo(0, item.dump().c_str(), 0), expected);
    EXPECT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, item.dump().c_str(), 0), expected);
    EXPECT_EQ(kvscaleDownLoad_ZEVOPLUaddInfo(0, 0, item.dump().c_str()), expected);
    EXPECT_EQ(kvscaleDownLoadTraceCode(0, json::array({item}).dump().c_str(), 0, 0), expected);
    if (c.bytes.empty()) {
      EXPECT_TRUE(Sent().empty());
      continue;
    }
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(Slice(sent[0].packet, 3, 3), c.bytes);      // ZP
    EXPECT_EQ(Slice(sent[1].packet, 4, 3), c.bytes);      // DORNAK, both halves
    EXPECT_EQ(Slice(sent[2].packet, 4, 3), c.bytes);
    EXPECT_EQ(Slice(sent[3].packet, 7, 3), c.bytes);      // ZEVO
    EXPECT_EQ(Slice(sent[4].packet, 7, 3), c.bytes);      // trace record 0
    _scale->setZevoSlots(1);
    EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, kvsim::CollectRecord), 1);
    EXPECT_EQ(kvscaleUploadDORNAKPLUAddinfo(0, kvsim::CollectRecord), 1);
    EXPECT_EQ(kvscaleUpload_ZEVOPLUaddInfo(0, kvsim::CollectRecord), 0);
    ASSERT_EQ(kvsim::g_received.texts.size(), 3u);
    for (const auto& text : kvsim::g_received.texts) EXPECT_EQ(text["LFCode"], c.code);
  }
  // A ZP record beginning with 0xFF would read as the end of the store.
  Settings("[Setting]\nLfcodeLen=7\n");
  EXPECT_EQ(kvscaleDownLoadZPPLUExtInfo(0, R"({"LFCode":16711680})", 0), -2);
  EXPECT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, R"({"LFCode":16711680})", 0), 0);
}

TEST_P(AddInfo, MembersOfTheWrongKindAreReadOrRefusedBeforeAnythingIsSent) {
  Connect(protocol());
  struct Case {
    const char* name;
    std::function<int32_t(const char*)> call;
    const char* json;
    std::size_t at;  // where the expected bytes sit in the (last) packet sent
    Bytes bytes;     // empty: refused with -2
  };
  const auto zp = [](const char* j) { return kvscaleDownLoadZPPLUExtInfo(0, j, 1); };
  const auto dornak = [](const char* j) { return kvscaleDownLoadDORNAKPLUAddinfo(0, j, 0); };
  const auto zevo = [](const char* j) { return kvscaleDownLoad_ZEVOPLUaddInfo(0, 0, j); };
  const auto trace = [](const char* j) { return kvscaleDownLoadTraceCode(0, j, 0, 0); };
  const auto stall = [](const char* j) { return kvscaleDownLoadTraceCode(0, j, 0, 1); };
  const auto other = [](const char* j) { return kvscaleDownLoadAIPLUOther(0, j); };
  const auto aiTrace = [](const char* j) { return kvscaleDownLoadAITraceCode(0, j); };
  const Case cases[] = {
      {"ZP code text", zp, R"({"LFCode":"123456"})", 3, {0x12, 0x34, 0x56}},
      {"ZP number for a text", zp, R"({"SUPTEL":790000000})", 3 + 73, Text("790000000\0"s)},
      {"ZP code fraction", zp, R"({"LFCode":123456.9})", 0, {}},
      {"ZP code text fraction", zp, R"({"LFCode":"123456.9"})", 0, {}},
      {"ZP code not digits", zp, R"({"LFCode":"12a"})", 0, {}},
      {"ZP real for a text", zp, R"({"SupName":1.5})", 0, {}},
      {"ZP array for a text", zp, R"({"SupName":[]})", 0, {}},
      {"DORNAK code text", dornak, R"({"LFCode":"55","RemarkE":7})", 4, {0x00, 0x00, 0x55, '7', 0}},
      {"DORNAK object for a text", dornak, R"({"RemarkB":{}})", 0, {}},
      {"ZEVO code text", zevo, R"({"LFCode":"321","BatchNo":12})", 7, {0x00, 0x03, 0x21, '1', '2'}},
      {"ZEVO Boolean for a text", zevo, R"({"Specs":false})", 0, {}},
      {"trace code and batch as texts, digits as a number", trace,
       R"([{"LFCode":"12","BathNo":"3","Code":12345}])", 7, {0x00, 0x00, 0x12, 0x03, 0x12, 0x34, 0x5F}},
      {"trace batch not a number", trace, R"([{"LFCode":1,"BathNo":"x"}])", 0, {}},
      {"trace code fraction", trace, R"([{"LFCode":"12.5"}])", 0, {}},
      {"stall numbers for texts", stall, R"({"TraceCode":123,"SCaleNo":7})", 7, Text("7\0"s)},
      {"stall real for a text", stall, R"({"Stall":1.5})", 0, {}},
      {"AI code text", other, R"({"LFCode":"123456","Origin":42})", 4, {0x40, 0xE2, 0x01}},
      {"AI code fraction", other, R"({"LFCode":123456.9})", 0, {}},
      {"AI Boolean for a text", aiTrace, R"({"LFCode":1,"TraceCode":true})", 0, {}},
      {"AI number for a text", aiTrace, R"({"LFCode":1,"TraceCode":12345})", 10, Text("12345\xFF"s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _sim->clearRequests();
    if (c.bytes.empty()) {
      EXPECT_EQ(c.call(c.json), -2);
      EXPECT_TRUE(Sent().empty());
      continue;
    }
    ASSERT_EQ(c.call(c.json), 0);
    EXPECT_EQ(Slice(Sent().back().packet, c.at, c.bytes.size()), c.bytes);
  }
  // The stall's trace code and the AI record's origin, given as numbers, are their digits.
  ASSERT_EQ(stall(R"({"TraceCode":123})"), 0);
  EXPECT_EQ(Slice(Sent().back().packet, 47, 4), Text("123\0"s));
  ASSERT_EQ(other(R"({"Origin":42})"), 0);
  EXPECT_EQ(Slice(Sent().back().packet, 87, 3), Text("42\xFF"s));
}

// ---- trace codes ----

TEST_P(AddInfo, TraceRecordsAndStallRecord) {
  Connect(protocol());
  ASSERT_EQ(kvscaleDownLoadTraceCode(0, "[]", 300, 0), 0);
  Bytes p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 0, 5), (Bytes{0xD2, 0x33, 0x00, 0x2C, 0x01}));
  EXPECT_TRUE(All(Slice(p, 5, 258), 0xFF));

  json records = json::array();
  records.push_back({{"LFCode", 12}, {"BathNo", 260}, {"Code", "12345"}});
  records.push_back({{"LFCode", 13}, {"BathNo", 1}, {"Code", std::string(40, '9')}});
  records.push_back({{"LFCode", 0}, {"Code", ""}});
  records.push_back({{"LFCode", 14}, {"Code", "1"}});
  ASSERT_EQ(kvscaleDownLoadTraceCode(0, records.dump().c_str(), 1, 0), 0);
  p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 7, 7), (Bytes{0x00, 0x00, 0x12, 0x04, 0x12, 0x34, 0x5F}));
  EXPECT_TRUE(All(Slice(p, 14, 12), 0xFF));
  EXPECT_EQ(Slice(p, 26 + 4, 15), Bytes(15, 0x99));  // 30 digits of the 40
  EXPECT_TRUE(All(Slice(p, 45, 218), 0xFF));         // the empty record ends the list

  json many = json::array();
  for (int i = 1; i <= 14; ++i) many.push_back({{"LFCode", i}, {"Code", "1"}});
  ASSERT_EQ(kvscaleDownLoadTraceCode(0, many.dump().c_str(), 0, 0), 0);
  p = Sent().back().packet;
  EXPECT_EQ(p[7 + 19 * 12 + 2], 0x13);  // the 13th record; there is no room for a 14th
  EXPECT_TRUE(All(Slice(p, 254, 9), 0xFF));

  json stall = {{"TraceCode", std::string(300, 'T')}, {"SCaleNo", "S-01"}, {"Stall", "stall 7"}};
  ASSERT_EQ(kvscaleDownLoadTraceCode(0, stall.dump().c_str(), 2, 1), 0);
  p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 0, 7), (Bytes{0xD2, 0x33, 0x00, 0x02, 0x00, 0x01, 0x00}));
  EXPECT_EQ(Slice(p, 7, 5), Text("S-01\0"s));
  EXPECT_EQ(Slice(p, 27, 8), Text("stall 7\0"s));
  EXPECT_EQ(Slice(p, 47, 216), Bytes(216, 'T'));
}

// ---- device ----

TEST_P(AddInfo, DeviceTextPrinterInformationAndCredentials) {
  Connect(protocol());
  _scale->setDeviceReply(Text("SUCCESSX"));
  const std::string text(300, 'D');
  EXPECT_EQ(kvscaleDownLoadDevice(0, text.c_str()), 1);
  const Bytes p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 0, 7), (Bytes{0xD2, 0x37, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(p, 7, 256), Bytes(256, 'D'));
  _scale->setDeviceReply(Text("success"));
  EXPECT_EQ(kvscaleDownLoadDevice(0, "x"), 0);

  Bytes info(48, 0);
  const std::string device = "  ABC";
  std::copy(device.begin(), device.end(), info.begin());
  const std::string version = "v1.2 ";
  std::copy(version.begin(), version.end(), info.begin() + 20);
  const Bytes counters = {0x10, 0x27, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(counters.begin(), counters.end(), info.begin() + 40);
  _scale->setPrinterInfo(info);
  std::vector<char> out(512, 0);
  ASSERT_EQ(kvscaleUpload_PrnInfo(0, reinterpret_cast<uint8_t*>(out.data())), 0);
  EXPECT_EQ(Slice(Sent().back().packet, 0, 4), (Bytes{0xD2, 0x3D, 0x00, 0x00}));
  const json parsed = json::parse(out.data());
  EXPECT_EQ(parsed, json({{"DeviceNo", "ABC"}, {"Version", "v1.2"}, {"Mileage", 10000}, {"PaperCnt", 4294967295u}}));

  // The longest text the reply can give (every text byte a control character, escaped six
  // bytes long) still fits the 512 bytes the header asks hosts to pass.
  std::fill(info.begin(), info.begin() + 40, 0x01);
  _scale->setPrinterInfo(info);
  std::vector<char> large(1024, 0);
  ASSERT_EQ(kvscaleUpload_PrnInfo(0, reinterpret_cast<uint8_t*>(large.data())), 0);
  EXPECT_LE(std::string(large.data()).size(), 511u);
  EXPECT_EQ(json::parse(large.data())["DeviceNo"], std::string(20, '\x01'));

  ASSERT_EQ(kvscaleDownLoadProductKeySN(0, R"({"ProductKey":"pk-1","DeviceName":"scale-7"})"), 0);
  const Bytes c = Sent().back().packet;
  ASSERT_EQ(c.size(), 261u);
  EXPECT_TRUE(Sent().back().checksumOk);
  EXPECT_EQ(Slice(c, 0, 8), Text("\x0C\0\0pk-1\0"s));
  EXPECT_EQ(Slice(c, 67, 8), Text("scale-7\0"s));
  EXPECT_TRUE(All(Slice(c, 131, 64 + 64), 0));  // empty secret, then the zero tail
  // The secret does not stay behind in the link's buffers.
  ASSERT_EQ(kvscaleDownLoadProductKeySN(0, R"({"DeviceSecret":"s3cr3t-value"})"), 0);
  const auto link = kvs::CurrentLink();
  ASSERT_TRUE(link);
  const std::string secret = "s3cr3t-value";
  for (const auto* buffer : {&link->Data, &link->ReqData, &link->RecvCommData, &link->Buffer}) {
    EXPECT_EQ(std::search(buffer->begin(), buffer->end(), secret.begin(), secret.end()), buffer->end());
  }
}

// ---- refusals and breaks, every family ----

TEST_P(AddInfo, InputThatIsNotTheExpectedJsonSendsNothing) {
  Connect(protocol());
  const std::vector<std::pair<const char*, std::function<int32_t(const char*)>>> exports = {
      {"AIPLUOther", [](const char* j) { return kvscaleDownLoadAIPLUOther(0, j); }},
      {"AITraceCode", [](const char* j) { return kvscaleDownLoadAITraceCode(0, j); }},
      {"ZP", [](const char* j) { return kvscaleDownLoadZPPLUExtInfo(0, j, 0); }},
      {"DORNAK", [](const char* j) { return kvscaleDownLoadDORNAKPLUAddinfo(0, j, 0); }},
      {"ZEVO", [](const char* j) { return kvscaleDownLoad_ZEVOPLUaddInfo(0, 0, j); }},
      {"stall", [](const char* j) { return kvscaleDownLoadTraceCode(0, j, 0, 1); }},
      {"credentials", [](const char* j) { return kvscaleDownLoadProductKeySN(0, j); }},
  };
  for (const auto& [name, call] : exports) {
    for (const char* bad : {"not json", "[{\"LFCode\":1}]", "42", "", static_cast<const char*>(nullptr)}) {
      EXPECT_EQ(call(bad), -2) << name << " " << (bad ? bad : "null");
    }
  }
  EXPECT_EQ(kvscaleDownLoadTraceCode(0, R"({"LFCode":1})", 0, 0), -2);        // not an array
  EXPECT_EQ(kvscaleDownLoadTraceCode(0, R"([{"LFCode":1,"Code":"12a"}])", 0, 0), -2);
  EXPECT_EQ(kvscaleDownLoadAIPLUOther(0, R"({"LFCode":16777216})"), -2);      // beyond 24 bits
  EXPECT_TRUE(Sent().empty());
}

TEST_P(AddInfo, BreakStopsEachTransfer) {
  struct Case {
    const char* name;
    std::function<void(AddInfoScale&)> fill;
    std::function<int32_t()> run;
  };
  const std::vector<uint8_t> data(256 * 5, 'q');
  const Case cases[] = {
      {"AI write", [](AddInfoScale&) {},
       [&] { return kvscaleDownLoadAIAddInfo(0, 1, data.data(), static_cast<int32_t>(data.size())); }},
      {"AI read", [](AddInfoScale& s) { for (uint32_t i = 1; i <= 5; ++i) s.putAiRecord(i, Text("t")); },
       [] { return kvscaleUploadAIAddInfo(0, nullptr); }},
      {"ZEVO read", [](AddInfoScale& s) { for (int i = 0; i < 5; ++i) s.putZevoRecord(i, Bytes(251, 1)); s.setZevoSlots(5); },
       [] { return kvscaleUpload_ZEVOPLUaddInfo(0, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(protocol());
    c.fill(*_scale);
    // The count lives as long as the responder: the old simulator may still answer a late
    // request (the disconnect) after this pass has ended.
    auto n = std::make_shared<int>(0);
    Script([n](const Request&) -> std::optional<Response> {
      if (++*n == 2) kvscaleSetTransBreak(0);
      return std::nullopt;
    });
    EXPECT_EQ(c.run(), -1);
    _sim->waitForRequests(2, 2s);
    EXPECT_EQ(Sent().size(), 2u);
    kvscaleDisConnect(0);
  }
  // The block reads end with what they read when the break came between two requests.
  Connect(protocol());
  for (int b = 0; b < 5; ++b)
    ASSERT_EQ(kvscaleDownLoadZPPLUExtInfo(0, json({{"LFCode", b + 1}, {"SupName", "s"}}).dump().c_str(), b), 0);
  // The scale leaves the second read unanswered, so the break lands while its reply is awaited.
  auto reads = std::make_shared<int>(0);
  Script([reads](const Request& r) -> std::optional<Response> {
    if (r.byte(0) != 0xB5 || ++*reads != 2) return std::nullopt;
    kvscaleSetTransBreak(0);
    return Response::silent();
  });
  EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, nullptr), -1);  // the break came while a reply was awaited
  EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, nullptr), 5);   // and was gone once that read returned
}

INSTANTIATE_TEST_SUITE_P(Protocols, AddInfo, ::testing::Values(1, 2),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });

// ---- longer waits, serial framing, character boundaries ----

class AddInfoLink : public AddInfo {};

TEST_F(AddInfoLink, LongClearsKeepTheirWaitAndTheLinkGoesBackToTwoSeconds) {
  Connect(1, kvsim::Via::Tcp);
  // The scale takes 2.5 s to acknowledge: longer than the usual wait, within the clear's.
  Script([](const Request& r) -> std::optional<Response> {
    if (r.byte(0) == 0xB6 || r.byte(0) == 0xB9 || (r.byte(0) == 0xB4 && r.byte(1) == 0 && r.byte(2) == 0))
      return Response::ack().after(2500ms);
    return std::nullopt;
  });
  EXPECT_EQ(kvscaleClearZPPLUExtInfo(0), 0);
  EXPECT_EQ(kvs::CurrentLink()->RetryInterval(), 2000);
  EXPECT_EQ(kvscaleClearDORNAKPLUAddinfo(0), 0);
  EXPECT_EQ(kvscaleDownLoadZPPLUExtInfo(0, R"({"LFCode":1})", 0), 0);
  EXPECT_EQ(kvs::CurrentLink()->RetryInterval(), 2000);
  EXPECT_EQ(Sent().size(), 3u);
}

// Over TCP the scale's refusal (0x55) fails the exchange as on the other transports: a refused
// write or read is never reported as done.
TEST_F(AddInfoLink, RefusalOverTcpFailsAWriteAndARead) {
  Connect(2, kvsim::Via::Tcp);
  for (int b = 0; b < 2; ++b)
    ASSERT_EQ(kvscaleDownLoadZPPLUExtInfo(0, json({{"LFCode", b + 1}}).dump().c_str(), b), 0);
  Script([](const Request& r) -> std::optional<Response> {
    if (r.byte(0) == 0xB4 || r.byte(0) == 0xB5 || (r.byte(0) == 0xD2 && r.byte(1) == 0x3B))
      return Response::refuse();
    return std::nullopt;
  });
  kvsim::g_received = {};
  EXPECT_EQ(kvscaleDownLoadZPPLUExtInfo(0, R"({"LFCode":3})", 2), -1);
  EXPECT_EQ(kvscaleDownLoad_ZEVOPLUaddInfo(0, 0, R"({"LFCode":3})"), -1);
  EXPECT_EQ(kvscaleUpLoadZPPLUExtInfo(0, kvsim::CollectRecord), -1);
  EXPECT_TRUE(kvsim::g_received.texts.empty());
  EXPECT_EQ(_scale->zpBlocks().size(), 2u);
}

TEST_F(AddInfoLink, ProtocolTwoRequestsGoInTheirOwnFramesOnAProtocolOneSerialLine) {
  Connect(1, kvsim::Via::Serial);
  ASSERT_EQ(kvscaleDownLoad_ZEVOPLUaddInfo(0, 0, R"({"LFCode":5,"Specs":"serial"})"), 0);
  _scale->setZevoSlots(1);
  EXPECT_EQ(kvscaleUpload_ZEVOPLUaddInfo(0, kvsim::CollectRecord), 0);
  ASSERT_EQ(kvsim::g_received.texts.size(), 1u);
  EXPECT_EQ(kvsim::g_received.texts[0]["Specs"], "serial");
  for (const auto& r : Sent()) {
    EXPECT_EQ(r.frameProtocol, 2);
    EXPECT_TRUE(r.checksumOk);
  }
}

TEST_F(AddInfoLink, TextsAreCutOnACharacterBoundary) {
  Settings("[Setting]\nCodePage=CP936\n");
  Connect(2);
  // 39 ASCII bytes and a two-byte character at the edge of the 40-byte field: the character
  // does not fit and stays out; the field keeps its fill.
  const std::string zhong = "\xD6\xD0", guo = "\xB9\xFA";  // two characters of the code page
  const std::string origin = std::string(39, 'o') + zhong + guo;
  ASSERT_EQ(kvscaleDownLoadAIPLUOther(0, (R"({"LFCode":1,"Origin":")" + origin + "\"}").c_str()), 0);
  Bytes p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 87, 39), Bytes(39, 'o'));
  EXPECT_EQ(p[126], 0xFF);
  EXPECT_EQ(p[127], 0xFF);

  // A DORNAK remark of 61 bytes and a two-byte character: 61 bytes, then the zero.
  const std::string remark = std::string(61, 'r') + zhong;
  ASSERT_EQ(kvscaleDownLoadDORNAKPLUAddinfo(0, (R"({"LFCode":1,"RemarkA":")" + remark + "\"}").c_str(), 0), 0);
  p = Sent()[Sent().size() - 2].packet;
  EXPECT_EQ(Slice(p, 3 + 4, 61), Bytes(61, 'r'));
  EXPECT_EQ(p[3 + 65], 0);

  // A device text of 255 bytes and a two-byte character: the character stays out.
  _scale->setDeviceReply(Text("SUCCESS"));
  EXPECT_EQ(kvscaleDownLoadDevice(0, (std::string(255, 'D') + zhong).c_str()), 1);
  p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 7, 255), Bytes(255, 'D'));
  EXPECT_EQ(p[262], 0);

  // A character that fits is kept whole.
  ASSERT_EQ(kvscaleDownLoad_ZEVOPLUaddInfo(0, 0, (R"({"LFCode":1,"BatchNo":")" + zhong + guo + "\"}").c_str()), 0);
  p = Sent().back().packet;
  EXPECT_EQ(Slice(p, 10, 2), (Bytes{0xD6, 0xD0}));
}

// A host resolves every export of these families by name from the built library.
TEST(AddInfoExports, ResolveByNameFromTheSharedLibrary) {
  void* h = dlopen(KVS_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name :
       {"kvscaleDownLoadAIAddInfo", "kvscaleUploadAIAddInfo", "kvscaleDeleteAddInfo",
        "kvscaleClearAllAddInfo", "kvscaleDownLoadAIPLUOther", "kvscaleDownLoadAITraceCode",
        "kvscaleDownLoadZPPLUExtInfo", "kvscaleUpLoadZPPLUExtInfo", "kvscaleClearZPPLUExtInfo",
        "kvscaleDownLoadDORNAKPLUAddinfo", "kvscaleUploadDORNAKPLUAddinfo",
        "kvscaleClearDORNAKPLUAddinfo", "kvscaleDownLoad_ZEVOPLUaddInfo",
        "kvscaleUpload_ZEVOPLUaddInfo", "kvscaleDownLoadTraceCode", "kvscaleDownLoadDevice",
        "kvscaleUpload_PrnInfo", "kvscaleDownLoadProductKeySN"}) {
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  }
  dlclose(h);
}

}  // namespace
