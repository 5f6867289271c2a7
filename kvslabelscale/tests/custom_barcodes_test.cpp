// Custom barcode formats: the format strings parsed into field codes, sent to a simulated scale
// group by group for each protocol, and written to a packet file that must hold exactly what a
// scale receives.
#include <signal.h>
#include <sys/resource.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "table_fixture.h"
#include "transport_check.h"
#include "uCustomBar.h"
#include "uGlobal.h"

using json = nlohmann::json;
using kvsim::Bytes;
using kvsim::Part;

namespace {

class CustomBar : public kvsim::TableFixture {};

class CustomBarLink : public kvsim::TableFixture, public ::testing::WithParamInterface<int> {};

json Format(const std::string& format, int kind = 0, int offset = 0) {
  return {{"BarFormat", format}, {"BarKind", kind}, {"OffsetLen", offset}};
}

// A host's array with `format` as barcode `at` and empty barcodes before it.
std::string HostArray(const json& format, std::size_t at) {
  json a = json::array();
  for (std::size_t i = 0; i < at; ++i) a.push_back(json::object());
  a.push_back(format);
  return kvs::Utf8ToSystem(a.dump());
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Eighteen formats that fill every group.
std::string AllFormats() {
  json a = json::array();
  a.push_back(Format("LLLLLLWWWWWC", 12));
  a.push_back(Format(std::string(13, '0'), 13));
  for (int i = 2; i < 18; ++i) a.push_back(Format("2" + std::to_string(i % 10) + "LLLLLLPPPPPPPC", 0));
  a[7] = Format("0123456789");
  a[12] = Format("[AB]IIIIIWWWWW", 0, 3);
  return kvs::Utf8ToSystem(a.dump());
}

}  // namespace

// The field codes of one format, read from barcode 10 (the group of 15 fields).
TEST_F(CustomBar, FormatsBecomeFieldCodes) {
  struct Case {
    json format;
    Bytes codes;
  };
  const std::vector<Case> cases = {
      {Format("LLLLLLWWWWWC", 12), {0xA6, 0x05, 0x91}},
      {Format("LLLLLLWWWWWCC", 13), {0xA6, 0x05, 0x91}},  // the 13th C is the check character
      {Format("LLLLLLWWWWWCC", 12), {0xA6, 0x05, 0x91}},  // a second C only lengthens the first
      {Format("WWWWW", 0, 2), {0x25}},
      {Format("22LLLLLL"), {0xC2, 0xC2, 0xA6}},
      {Format("[AB]IIIII"), {0x6E, 0x6F, 0x55}},
      {Format("[CJKRSZ]"), {0x78, 0x7F, 0x98, 0x9F, 0xA8, 0xAF}},
      {Format("PPPPPPPPP"), {0x67}},  // a run counts up to 7
      {Format("UUUDDDDRRRIIIIIIIIIIII"), {0x73, 0x43, 0xB2, 0x5A}},
      {Format("TTTJEFGHK"), {0x4B, 0x4E, 0x4F, 0x6A, 0x6B, 0x6C, 0x6D}},
      {Format("AAYBB#$%&+@,"), {0x08, 0x09, 0x0A, 0x18, 0x1A, 0x1B, 0x1C, 0x28, 0x2F, 0x0B}},
      {Format("\xE2\x82\xACLL"), {0x3F, 0xA2}},  // the euro sign
      {Format(std::string(13, '0'), 13), {}},
      {Format(std::string(12, '0'), 13), Bytes(12, 0xC0)},
      {Format(""), {}},
      {Format("L[1]LL"), {0xA1}},  // a bracketed non-letter ends the barcode
      // Sixteen fields: the first fifteen are kept.
      {Format("0123456789#$%&+@"),
       {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x18, 0x1A, 0x1B, 0x1C, 0x28}},
  };
  for (const auto& c : cases) {
    kvs::BarFormats formats;
    ASSERT_TRUE(kvs::ParseBarFormats(HostArray(c.format, 10).c_str(), formats)) << c.format;
    const auto data = kvs::BarGroupData(formats, 2);
    Bytes want = c.codes;
    want.resize(15, 0);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 15), want) << c.format;
    EXPECT_EQ(Bytes(data.begin() + 15, data.end()), Bytes(241, 0)) << c.format;
  }
  // A character that names no field kind makes the format meaningless: refused.
  for (const char* bad : {"LLLLLLM", "LL WW", "llllll", "LLLLLL-"}) {
    kvs::BarFormats formats;
    EXPECT_FALSE(kvs::ParseBarFormats(HostArray(Format(bad), 3).c_str(), formats)) << bad;
  }
}

TEST_P(CustomBarLink, GroupsGoToTheScaleForTheLinksProtocol) {
  const int protocol = GetParam();
  for (const bool extend : {false, true}) {
    Settings(std::string("[Function]\nIsExtendNewCusBar=") + (extend ? "1" : "0") + "\n");
    Connect(protocol);
    ASSERT_EQ(kvscaleDownLoadCustomBar(0, AllFormats().c_str()), 0);
    const auto sent = Sent();
    const std::size_t groups = protocol == 2 && extend ? 3 : 2;
    ASSERT_EQ(sent.size(), groups) << extend;
    for (std::size_t g = 0; g < groups; ++g) {
      EXPECT_TRUE(sent[g].checksumOk);
      if (protocol == 2) {
        EXPECT_EQ(Part(sent[g].packet, 0, 7), (Bytes{0xD2, 0x0B, 0x00, static_cast<uint8_t>(g), 0, 0, 0}));
      }
    }
    if (protocol == 1) {
      EXPECT_EQ(Part(sent[0].packet, 0, 3), (Bytes{0x5A, 0x00, 0x00}));
      EXPECT_EQ(Part(sent[1].packet, 0, 3), (Bytes{0x5B, 0x00, 0x01}));
    }
    const auto bars = _scale->barGroups();
    const Bytes& g0 = bars.at(0);
    EXPECT_EQ(Part(g0, 0, 12), (Bytes{0xA6, 0x05, 0x91, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Part(g0, 12, 6), (Bytes{0xC2, 0xC2, 0xA6, 0x67, 0x91, 0}));
    EXPECT_EQ(Part(g0, 30, 226), Bytes(226, 0));
    // Barcode 7 has ten fields; only six fit in its group.
    const Bytes& g1 = bars.at(1);
    EXPECT_EQ(Part(g1, 12, 6), (Bytes{0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));
    EXPECT_EQ(Part(g1, 18, 2), (Bytes{0xC2, 0xC8}));
    EXPECT_EQ(Part(g1, 30, 226), Bytes(226, 0));
    if (groups == 3) {
      const Bytes& g2 = bars.at(2);
      EXPECT_EQ(Part(g2, 30, 15), (Bytes{0x6E, 0x6F, 0x55, 0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(Part(g2, 45, 6), (Bytes{0xC2, 0xC3, 0xA6, 0x67, 0x91, 0}));
      EXPECT_EQ(Part(g2, 120, 136), Bytes(136, 0));
    } else {
      EXPECT_EQ(bars.count(2), 0u);
    }
    kvscaleDisConnect(0);
  }
}

TEST_P(CustomBarLink, AGroupNotAcknowledgedEndsTheDownload) {
  Settings("[Function]\nIsExtendNewCusBar=1\n");
  Connect(GetParam());
  _sim->setResponder([this](const kvsim::Request& r) {
    if (r.byte(0) == 0x5B || (r.byte(0) == 0xD2 && r.byte(3) == 1)) return kvsim::Response::refuse();
    return _scale->handle(r);
  });
  EXPECT_EQ(kvscaleDownLoadCustomBar(0, AllFormats().c_str()), -1);
  // Group 1 was tried again, as every packet is; group 2 never went.
  for (const auto& r : Sent()) EXPECT_FALSE(r.byte(0) == 0xD2 && r.byte(3) == 2);
  EXPECT_EQ(_scale->barGroups().count(0), 1u);

  Connect(GetParam());
  BreakAt(1);
  EXPECT_EQ(kvscaleDownLoadCustomBar(0, AllFormats().c_str()), -1);
  _sim->waitForRequests(2, std::chrono::seconds(2));
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_P(CustomBarLink, GroupsGoTheSameOnEveryTransport) {
  kvsim::ExpectSameOnEveryTransport(GetParam(), kvsim::FreshScale<kvsim::TableScale>(GetParam()),
                                    [] { return std::to_string(kvscaleDownLoadCustomBar(0, AllFormats().c_str())); });
}

INSTANTIATE_TEST_SUITE_P(Protocols, CustomBarLink, ::testing::Values(1, 2),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });

TEST_F(CustomBar, PacketFileHoldsWhatTheScaleReceives) {
  for (const bool extend : {false, true}) {
    Settings(std::string("[Function]\nIsExtendNewCusBar=") + (extend ? "1" : "0") + "\n");
    Connect(2);
    ASSERT_EQ(kvscaleDownLoadCustomBar(0, AllFormats().c_str()), 0);
    Bytes wire;
    for (const auto& r : Sent()) wire.insert(wire.end(), r.packet.begin(), r.packet.end());
    kvscaleDisConnect(0);

    // No link needed; the file is created, then appended to.
    const std::string path = TempPath(extend ? "bars3.bin" : "bars2.bin");
    ASSERT_EQ(kvscaleGenCustomBarBin(0, AllFormats().c_str(), path.c_str()), 0);
    EXPECT_EQ(ReadFile(path), wire);
    EXPECT_EQ(wire.size(), extend ? 795u : 530u);
    ASSERT_EQ(kvscaleGenCustomBarBin(0, AllFormats().c_str(), path.c_str()), 0);
    Bytes twice = wire;
    twice.insert(twice.end(), wire.begin(), wire.end());
    EXPECT_EQ(ReadFile(path), twice);
  }
}

TEST_F(CustomBar, AFileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
  const std::string dir = TempPath("dir");
  std::filesystem::create_directory(dir);
  const std::string formats = AllFormats();
  for (const std::string& path : {std::string(), dir, dir + "/missing/bars.bin"})
    EXPECT_EQ(kvscaleGenCustomBarBin(0, formats.c_str(), path.c_str()), -1) << path;
  EXPECT_EQ(kvscaleGenCustomBarBin(0, formats.c_str(), nullptr), -1);
  EXPECT_TRUE(std::filesystem::is_empty(dir));

  // Bad input writes nothing.
  const std::string fresh = dir + "/fresh.bin";
  for (const char* bad : {"{}", "not json", "[{\"BarFormat\": \"LLLM\"}]"})
    EXPECT_EQ(kvscaleGenCustomBarBin(0, bad, fresh.c_str()), -2) << bad;
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // A write that stops part way (the file-size limit here) leaves no partial packets: a file
  // this call created is removed, an existing one is cut back to what it held.
  const std::string existing = dir + "/existing.bin";
  std::ofstream(existing, std::ios::binary) << std::string(100, 'x');
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 400;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t intoExisting = kvscaleGenCustomBarBin(0, formats.c_str(), existing.c_str());
  const int32_t intoNew = kvscaleGenCustomBarBin(0, formats.c_str(), fresh.c_str());
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(intoExisting, -1);
  EXPECT_EQ(ReadFile(existing), Bytes(100, 'x'));
  EXPECT_EQ(intoNew, -1);
  EXPECT_FALSE(std::filesystem::exists(fresh));
}
