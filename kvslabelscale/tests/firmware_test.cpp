// Firmware upgrades against a simulated scale over UDP, TCP and a serial line: the requests in
// order, the blocks as the scale receives them, the progress states, the checksum, the upgrade
// limit and the version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "firmware_scale.h"
#include "kvslabelscale.h"
#include "uScaleDllExport.h"

using kvsim::Bytes;
using kvsim::FirmwareScale;
using kvsim::Request;
using kvsim::Response;

namespace {

// One call of the progress callback, with the text copied into a string so the step outlives the
// pointer the library passed.
struct Step {
  std::string text;
  int state;
  int position;
  int total;
};
// Progress is a plain function pointer and cannot capture, so the steps live in this global; SetUp
// clears it, and RefusalsEndWithAFailureState clears it again for each case.
std::vector<Step> g_steps;

void KVS_STDCALL Progress(const char* text, int32_t state, int32_t position, int32_t total) {
  g_steps.push_back({text, state, position, total});
}

// An image whose bytes tell their place; bytes 14..17 carry the version 00 01 02 03.
Bytes Image(std::size_t size) {
  Bytes b(size);
  // Byte i is (7i + i/256) & 0xFF, so equal offsets in different blocks differ: byte 300 is (2100
  // + 1) & 0xFF = 53.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
  const Bytes version{0x00, 0x01, 0x02, 0x03};
  // The size check keeps images shorter than 18 bytes, the empty one included, from being written
  // past their end.
  for (std::size_t i = 0; i < 4 && 14 + i < size; ++i) b[14 + i] = version[i];
  return b;
}

// The blocks a scale should receive, and their 16-bit sum, computed here from the rule: blocks
// of 256 bytes from block 32 on, 0xFF where the image ends; a last block that the image does
// not fill ends in 0xFF 0xFF even where the image still has a byte 254.
std::map<int, Bytes> ExpectedBlocks(const Bytes& image) {
  std::map<int, Bytes> out;
  // Rounds up to whole blocks: 10000 bytes give (10000 + 255) / 256 = 40 blocks.
  const std::size_t n = (image.size() + 255) / 256;
  // Blocks 0 to 31 (the first 8192 bytes) never enter the map, so an image of 8192 bytes or fewer
  // yields an empty map and the sum "0000".
  for (std::size_t i = 32; i < n; ++i) {
    Bytes block(256, 0xFF);
    for (std::size_t k = 0; k < 256 && i * 256 + k < image.size(); ++k) block[k] = image[i * 256 + k];
    // This only changes bytes when the last block holds exactly 255 image bytes; with fewer, 254
    // and 255 are already fill.
    if (i == n - 1 && image.size() % 256 != 0) block[254] = block[255] = 0xFF;
    out[static_cast<int>(i)] = block;
  }
  return out;
}

// Adds every byte of every block, keeps the low 16 bits and prints four uppercase hex digits, so a
// total of 0x1ABCD becomes "ABCD".
std::string Sum(const std::map<int, Bytes>& blocks) {
  unsigned s = 0;
  for (const auto& [i, b] : blocks)
    for (uint8_t x : b) s += x;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", s & 0xFFFF);
  return buf;
}

class Firmware : public ::testing::Test {
 protected:
  void SetUp() override {
    kvs::UnloadLibrary();
    g_steps.clear();
  }
  // The link is closed and the library unloaded while the simulator still runs; only then are the
  // simulator, the scale and the image files removed.
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
    sim.reset();
    scale.reset();
    for (const auto& f : files) std::filesystem::remove(f);
  }
  // Each call replaces both the simulator and the scale, dropping the earlier pair with their
  // requests and events; the scale's responder answers every request.
  void Start(FirmwareScale::Options o = {}, bool serial = false) {
    kvsim::Options so;
    so.protocol = o.protocol;
    so.serial = serial;
    sim = std::make_unique<kvsim::ScaleSimulator>(so);
    scale = std::make_unique<FirmwareScale>(o);
    sim->setResponder(scale->responder());
  }
  // The process id and the count of files already written keep names distinct, and each path is
  // kept for TearDown to delete.
  std::string Write(const Bytes& image) {
    const auto path = (std::filesystem::temp_directory_path() /
                       ("kvs_fw_" + std::to_string(::getpid()) + "_" +
                        std::to_string(files.size()) + ".bin"))
                          .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    files.push_back(path);
    return path;
  }
  int32_t Upgrade(const std::string& path, int mode) {
    int32_t connected = 0;
    // Modes 0 and 1 go to the simulator's network address; any other mode, such as 9600 in the
    // serial test, goes to its serial path.
    const std::string address = mode == 0 || mode == 1 ? sim->host() : sim->serialPath();
    return kvscaleUpgradeFirmware(path.c_str(), address.c_str(), mode, &connected, Progress);
  }
  // Collapses runs of one state, so forty steps of state 1 between 8 and 4 become {8, 1, 4}.
  std::vector<int> States() const {
    std::vector<int> s;
    for (const auto& st : g_steps)
      if (s.empty() || s.back() != st.state) s.push_back(st.state);
    return s;
  }
  std::unique_ptr<kvsim::ScaleSimulator> sim;
  std::unique_ptr<FirmwareScale> scale;
  std::vector<std::string> files;
};

// Splits head at commas (a trailing empty part is dropped), then adds "block i" for firstBlock
// through lastBlock, none when first exceeds last, then the tail if given.
std::vector<std::string> Events(const std::string& head, int firstBlock, int lastBlock,
                                const std::string& tail) {
  std::vector<std::string> e;
  std::string part;
  for (char c : head) {
    if (c == ',') {
      e.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) e.push_back(part);
  for (int i = firstBlock; i <= lastBlock; ++i) e.push_back("block " + std::to_string(i));
  if (!tail.empty()) e.push_back(tail);
  return e;
}

TEST_F(Firmware, SmallImageOverUdp) {
  Start({.protocol = 2});
  const Bytes image = Image(10000);  // 40 blocks, the last one partly filled
  ASSERT_EQ(Upgrade(Write(image), 0), 0);
  const auto blocks = ExpectedBlocks(image);
  EXPECT_EQ(scale->blocks(), blocks);
  // Over UDP the upgrade connects, prepares, disconnects, reconnects and prepares again before
  // blocks 32 to 39 and the checksum.
  EXPECT_EQ(scale->events(), Events("connect,prepare,disconnect,connect,prepare", 32, 39,
                                    "checksum " + Sum(blocks)));
  EXPECT_EQ(scale->prepareVersion(), 0);
  // Progress: the reconnect, one step per block (also the blocks not sent), the end.
  ASSERT_EQ(g_steps.size(), 1u + 40u + 1u);
  EXPECT_EQ(g_steps[0].state, 8);
  EXPECT_EQ(g_steps[0].text, "DisConnect");
  // Positions run 1 to 40 against a total of 40, counting the 32 loader blocks that are never
  // sent.
  for (int i = 0; i < 40; ++i) {
    const Step& s = g_steps[static_cast<std::size_t>(1 + i)];
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.text, "upgrading...");
    EXPECT_EQ(s.position, i + 1);
    EXPECT_EQ(s.total, 40);
  }
  EXPECT_EQ(g_steps.back().state, 4);
  EXPECT_EQ(g_steps.back().text, "Upgrade Ok:V10203  CheckSum:" + Sum(blocks));
  EXPECT_EQ(g_steps.back().position, 40);
  // Protocol 1 throughout, whatever the scale offered; the connect setting comes back after.
  for (const auto& r : sim->requests()) EXPECT_EQ(r.packet.size(), 261u);
  sim->setResponder([this](const Request& r) { return sim->defaultResponse(r); });
  int32_t connected = 0;
  ASSERT_EQ(kvscaleConnect(sim->host().c_str(), 0, &connected), 0);
  uint8_t type[64] = {};
  ASSERT_EQ(kvscaleGetScaleType(0, type, sizeof type), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(type), "{\n  \"Protocol\": 1\n}");
}

TEST_F(Firmware, SmallImageOverSerial) {
  Start({}, true);
  // 8492 bytes make 34 blocks: 32 and 33 are sent, and block 33 holds the last 44 bytes.
  const Bytes image = Image(8192 + 300);
  ASSERT_EQ(Upgrade(Write(image), 9600), 0);
  const auto blocks = ExpectedBlocks(image);
  EXPECT_EQ(scale->blocks(), blocks);
  EXPECT_EQ(scale->events(), Events("connect,prepare,disconnect,connect,prepare", 32, 33,
                                    "checksum " + Sum(blocks)));
  EXPECT_EQ(States(), (std::vector<int>{8, 1, 4}));
  for (const auto& r : sim->requests()) EXPECT_EQ(r.frameProtocol, 1);
}

// An image one byte short of whole blocks: its last byte (254 of the last block) is not sent,
// the block ends in 0xFF 0xFF, and the checksum counts what was sent.
TEST_F(Firmware, LastBlockOneByteShortEndsInTwoFillBytes) {
  Start();
  // 8959 bytes make blocks 32 to 34, the last holding 255 bytes, so the 0x5A at its offset 254 is
  // covered by fill.
  Bytes image = Image(8192 + 2 * 256 + 255);
  image.back() = 0x5A;
  ASSERT_EQ(Upgrade(Write(image), 0), 0);
  const auto blocks = scale->blocks();
  ASSERT_EQ(blocks.size(), 3u);
  const Bytes& last = blocks.at(34);
  EXPECT_EQ(Bytes(last.begin(), last.begin() + 254),
            Bytes(image.end() - 255, image.end() - 1));
  EXPECT_EQ(last[254], 0xFF);
  EXPECT_EQ(last[255], 0xFF);
  EXPECT_EQ(blocks, ExpectedBlocks(image));
  EXPECT_EQ(g_steps.back().text, "Upgrade Ok:V10203  CheckSum:" + Sum(ExpectedBlocks(image)));
}

// Over TCP the two prepares share one connection, so no disconnect event and no state 8 step
// appear.
TEST_F(Firmware, TcpPreparesTwiceWithoutReconnecting) {
  Start();
  const Bytes image = Image(8192 + 256);
  ASSERT_EQ(Upgrade(Write(image), 1), 0);
  EXPECT_EQ(scale->events(),
            Events("connect,prepare,prepare", 32, 32, "checksum " + Sum(ExpectedBlocks(image))));
  EXPECT_EQ(States(), (std::vector<int>{1, 4}));
  // The upgrade closes its transport when it is done.
  for (int i = 0; i < 100 && sim->tcpClientConnected(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(sim->tcpClientConnected());
}

// Exactly 32 blocks: Events(…, 1, 0, …) adds no block entries, and the checksum over nothing is
// 0000.
TEST_F(Firmware, ImageWithinTheLoaderBlocksSendsOnlyTheChecksum) {
  Start();
  ASSERT_EQ(Upgrade(Write(Image(8192)), 0), 0);
  EXPECT_EQ(scale->events(), Events("connect,prepare,disconnect,connect,prepare", 1, 0,
                                    "checksum 0000"));
  EXPECT_EQ(States(), (std::vector<int>{8, 1, 4}));
  EXPECT_EQ(g_steps.back().text, "Upgrade Ok:V10203  CheckSum:0000");
}

TEST_F(Firmware, RefusalsEndWithAFailureState) {
  struct Case {
    FirmwareScale::Options o;
    int lastState;
    int position;
  };
  const std::vector<Case> cases = {
      {{.refusePrepare = true}, 0, 0},
      {{.refuseBlock = 33}, 2, 33},
      {{.refuseCheckSum = true}, 3, 35},
  };
  // 35 blocks (32 to 34): a refused prepare ends at position 0, a refused block 33 at 33, and a
  // refused checksum at 35 after every block went; state 4 never appears.
  for (const auto& c : cases) {
    g_steps.clear();
    Start(c.o);
    EXPECT_EQ(Upgrade(Write(Image(35 * 256)), 1), -1);
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps.back().state, c.lastState);
    EXPECT_EQ(g_steps.back().position, c.position);
    for (const auto& s : g_steps) EXPECT_NE(s.state, 4);
    kvscaleDisConnect(0);
  }
  // Only the last case, the refused checksum, is left in g_steps here.
  EXPECT_EQ(g_steps.back().text, "SetCheckSum error");
}

TEST_F(Firmware, ImagesThatCannotBeUsedSendNothing) {
  Start();
  const std::string empty = Write({});
  int32_t connected = 0;
  // A missing file, an empty file and a directory are each refused with -2 by both entry points
  // before any request or progress step.
  for (const std::string& path : {std::string("/nonexistent/fw.bin"), empty,
                                  std::filesystem::temp_directory_path().string()}) {
    EXPECT_EQ(Upgrade(path, 0), -2) << path;
    EXPECT_EQ(kvscaleUpgradeFirmwareNotLimit(path.c_str(), sim->host().c_str(), 0, &connected,
                                             Progress),
              -2);
  }
  EXPECT_EQ(kvscaleUpgradeFirmware(nullptr, sim->host().c_str(), 0, &connected, Progress), -2);
  EXPECT_EQ(sim->requestCount(), 0u);
  EXPECT_TRUE(g_steps.empty());
}

TEST_F(Firmware, RefusedConnectFreesTheLink) {
  Start();
  sim->setResponder([](const Request&) { return Response::refuse(); });
  // Afterwards link 0 answers nothing, which shows the failed upgrade left no open link.
  EXPECT_EQ(Upgrade(Write(Image(9000)), 0), -1);
  uint8_t type[8];
  EXPECT_EQ(kvscaleGetScaleType(0, type, sizeof type), -1);
  EXPECT_TRUE(g_steps.empty());
}

TEST_F(Firmware, BreakDuringTheTransferEndsIt) {
  Start();
  // The break is set while block 33 is handled, so the scale keeps blocks 32 and 33 and the last
  // step is state 2 at position 33.
  scale->onBlock([](int block) {
    if (block == 33) kvscaleSetTransBreak(0);
  });
  EXPECT_EQ(Upgrade(Write(Image(40 * 256)), 1), -1);
  EXPECT_EQ(g_steps.back().state, 2);
  EXPECT_EQ(g_steps.back().position, 33);
  EXPECT_EQ(scale->blocks().size(), 2u);
  // The break went with the upgrade it stopped: the link (still open) serves the next export.
  int32_t version = 0;
  EXPECT_EQ(kvscaleCheckFirmwareVer(0, &version), 0);
}

TEST_F(Firmware, NotLimitLiftsTheLimitFirst) {
  Start();
  const Bytes image = Image(8192 + 10);
  const std::string path = Write(image);
  int32_t connected = 0;
  ASSERT_EQ(kvscaleUpgradeFirmwareNotLimit(path.c_str(), sim->host().c_str(), 1, &connected,
                                           Progress),
            0);
  const auto events = scale->events();
  // The lifting of the limit comes first on its own connection; events[1] is checked only by its
  // prefix.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "connect");
  EXPECT_EQ(events[1].substr(0, 6), "limit ");
  EXPECT_EQ(events[2], "disconnect");
  EXPECT_EQ(events[3], "connect");
  EXPECT_EQ(g_steps.back().state, 4);

  // A fresh scale, so the refused run's events start empty: it stops after the limit request and
  // returns -1.
  Start({.refuseLimit = true});
  EXPECT_EQ(kvscaleUpgradeFirmwareNotLimit(path.c_str(), sim->host().c_str(), 1, &connected,
                                           Progress),
            -1);
  EXPECT_EQ(scale->events(), (std::vector<std::string>{"connect", events[1]}));
}

TEST_F(Firmware, CheckFirmwareVersion) {
  int32_t version = 99;
  // Without a link the call fails and still writes 0 into version.
  EXPECT_EQ(kvscaleCheckFirmwareVer(0, &version), -1);
  EXPECT_EQ(version, 0);
  Start({.protocol = 2});
  int32_t connected = 0;
  ASSERT_EQ(kvscaleConnect(sim->host().c_str(), 0, &connected), 0);
  version = 99;
  ASSERT_EQ(kvscaleCheckFirmwareVer(0, &version), 0);
  EXPECT_EQ(version, 10203);
  const Request r = sim->requests().back();
  EXPECT_EQ(r.packet.size(), 261u);  // protocol 1, even on a protocol-2 link
  // The version query always travels as a 261-byte protocol-1 packet with this head and a valid
  // checksum.
  EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + 6), (Bytes{0x0E, 0x03, 0x00, 0xFF, 0x0F, 0x00}));
  EXPECT_TRUE(r.checksumOk);
}

}  // namespace
