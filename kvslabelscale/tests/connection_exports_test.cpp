// The connection and raw-packet exports against the simulated scale, as a host calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "kvslabelscale.h"
#include "scale_simulator.h"
#include "uConfig.h"
#include "uScaleDllExport.h"

using namespace std::chrono_literals;
using kvsim::Bytes;
using kvsim::Request;
using kvsim::Response;

namespace {

// The library starts unloaded for each test. Teardown disconnects link 0 whether or not a test
// connected, unloads the library, and deletes any settings file a test wrote.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override { kvs::UnloadLibrary(); }
  void TearDown() override {
    kvscaleDisConnect(0);
    kvs::UnloadLibrary();
    if (!_cfg.empty()) std::filesystem::remove(_cfg);
  }
  // The file name carries the process id, and the path is kept so that teardown can delete it; the
  // file is loaded at once.
  void Settings(const std::string& text) {
    _cfg = (std::filesystem::temp_directory_path() /
            ("kvs_exports_" + std::to_string(::getpid()) + ".cfg"))
               .string();
    std::ofstream(_cfg) << text;
    kvscaleLoadIniFile(_cfg.c_str());
  }
  // The buffer starts zeroed, so the copied text ends at a zero byte; "none" means the export
  // returned non-zero, as it does with no link.
  static std::string ScaleType() {
    uint8_t buf[64] = {};
    if (kvscaleGetScaleType(0, buf, sizeof buf) != 0) return "none";
    return reinterpret_cast<const char*>(buf);
  }
  std::string _cfg;
};

int32_t ModeFor(int transport) { return transport; }  // 0 UDP, 1 TCP, else serial speed

// Modes 0 and 1 connect to the simulator's network host; any other mode is a serial speed and uses
// its serial path.
std::string AddressFor(const kvsim::ScaleSimulator& sim, int32_t mode) {
  return mode == 0 || mode == 1 ? sim.host() : sim.serialPath();
}

// This is the exact text the scale-type export returns: a scale speaking protocol 2 is reported as
// "Protocol": 1, and one speaking protocol 1 as "Protocol": 0, indented by two spaces.
const char* ProtocolText(int p) {
  return p == 2 ? "{\n  \"Protocol\": 1\n}" : "{\n  \"Protocol\": 0\n}";
}

}  // namespace

// With no connection, each export returns -1, and the 0xEE fill shows that none of them wrote into
// the buffer.
TEST_F(Exports, EveryTransferNeedsALink) {
  uint8_t buf[300];
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  EXPECT_EQ(kvscaleDisConnect(0), -1);
  EXPECT_EQ(kvscaleGetScaleType(0, buf, sizeof buf), -1);
  EXPECT_EQ(kvscaleSetTransBreak(0), -1);
  EXPECT_EQ(kvscaleDownLoadData(0, buf, 261), -1);
  EXPECT_EQ(kvscaleUploadData(0, buf, 261, buf), -1);
  for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);
}

// Every transport is paired with both scale protocols. The connect request is the same in each
// case; only the reply decides the reported protocol.
TEST_F(Exports, ConnectChoosesTheProtocolFromTheTagOnEveryTransport) {
  for (int32_t mode : {0, 1, 9600}) {
    for (int protocol : {1, 2}) {
      kvsim::Options o;
      o.protocol = protocol;
      kvsim::ScaleSimulator sim(o);
      int32_t connected = 0;
      ASSERT_EQ(kvscaleConnect(AddressFor(sim, mode).c_str(), ModeFor(mode), &connected), 0)
          << mode << "/" << protocol;
      EXPECT_EQ(connected, 1);
      EXPECT_EQ(ScaleType(), ProtocolText(protocol)) << mode;
      const auto reqs = sim.requests();
      ASSERT_EQ(reqs.size(), 1u);
      const auto& p = reqs[0].packet;
      EXPECT_TRUE(reqs[0].checksumOk);
      ASSERT_EQ(p.size(), 261u);  // the connect request is always a protocol-1 packet
      EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 7),
                (std::vector<uint8_t>{0x0E, 0x01, 0x00, 0x02, 0x83, 0x11, 0x47}));
      // Bytes 15 to 26 carry the 12-character tag that asks the scale to say whether it speaks
      // protocol 2.
      EXPECT_EQ(std::string(p.begin() + 15, p.begin() + 27), "KALVOR_PV2.0");
      EXPECT_EQ(p[13], 0);  // the configured speed index
      EXPECT_EQ(kvscaleDisConnect(0), 0);
      // The disconnect request may be recorded after the export returns, so the test waits up to 3
      // s for it. The second disconnect fails because the link is gone.
      ASSERT_TRUE(sim.waitForRequests(2, 3s));
      EXPECT_TRUE(sim.requests()[1].isDisconnect());
      EXPECT_EQ(kvscaleDisConnect(0), -1);
    }
  }
}

// With IsOnlyUseKV1 set, the tag bytes stay zero and the scale is reported as protocol 1, although
// it speaks protocol 2.
TEST_F(Exports, OnlyProtocolOneNeitherSendsNorReadsTheTag) {
  Settings("[Function]\nIsOnlyUseKV1=1\n");
  kvsim::Options o;
  o.protocol = 2;
  kvsim::ScaleSimulator sim(o);
  int32_t connected = 0;
  ASSERT_EQ(kvscaleConnect(sim.host().c_str(), 0, &connected), 0);
  EXPECT_EQ(ScaleType(), ProtocolText(1));
  const auto p = sim.requests().at(0).packet;
  EXPECT_TRUE(std::all_of(p.begin() + 15, p.begin() + 27, [](uint8_t b) { return b == 0; }));
}

// The second connect goes over TCP to a scale that only acknowledges. The reported type drops back
// to protocol 1 rather than keeping the protocol 2 found by the first connect.
TEST_F(Exports, ReusedLinkTakesTheNewScalesProtocol) {
  kvsim::Options two;
  two.protocol = 2;
  kvsim::ScaleSimulator first(two);
  kvsim::ScaleSimulator second;  // protocol 1: no tag in its reply
  int32_t c = 0;
  ASSERT_EQ(kvscaleConnect(first.host().c_str(), 0, &c), 0);
  EXPECT_EQ(ScaleType(), ProtocolText(2));
  second.setResponder([](const Request&) { return Response::ack(); });
  ASSERT_EQ(kvscaleConnect(second.host().c_str(), 1, &c), 0);
  EXPECT_EQ(ScaleType(), ProtocolText(1));
}

// A serial connect steps through 9600, 19200, 38400 and 57600, one attempt at each, until the
// scale answers. The packet's own speed byte stays 0 throughout, and the port is returned to 9600
// afterwards.
TEST_F(Exports, SerialScaleAt57600IsReachedOnTheFourthSend) {
  kvsim::Options o;
  o.udp = o.tcp = false;
  o.onlyAtBaud = 57600;
  kvsim::ScaleSimulator sim(o);
  int32_t c = 0;
  ASSERT_EQ(kvscaleConnect(sim.serialPath().c_str(), 9600, &c), 0);
  const auto reqs = sim.requests();
  ASSERT_EQ(reqs.size(), 4u);
  const int bauds[] = {9600, 19200, 38400, 57600};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(reqs[i].baud, bauds[i]);
    EXPECT_EQ(reqs[i].packet[13], 0);  // always the configured speed
  }
  EXPECT_TRUE(reqs[3].heard);
  EXPECT_EQ(sim.serialBaud(), 9600);  // set back
}

// A mode of 4800 lies below the speed table, so the first attempt still opens the port at 9600.
TEST_F(Exports, SerialModeBelowTheTableOpensAt9600) {
  kvsim::Options o;
  o.udp = o.tcp = false;
  kvsim::ScaleSimulator sim(o);
  int32_t c = 0;
  ASSERT_EQ(kvscaleConnect(sim.serialPath().c_str(), 4800, &c), 0);
  EXPECT_EQ(sim.requests().at(0).baud, 9600);
  EXPECT_EQ(sim.serialBaud(), 9600);
}

// The first reply fails its checksum, so the second attempt stays at 9600 instead of moving to the
// next speed. The protocol is then taken from the good reply.
TEST_F(Exports, DamagedSerialConnectReplyIsAskedAgainAtTheSameSpeed) {
  kvsim::Options o;
  o.udp = o.tcp = false;
  o.protocol = 2;
  kvsim::ScaleSimulator sim(o);
  int n = 0;
  sim.setResponder([&](const Request& r) {
    const auto reply = kvsim::connectReply(r, 2);
    return ++n == 1 ? Response::badChecksum(reply) : Response::packet(reply);
  });
  int32_t c = 0;
  ASSERT_EQ(kvscaleConnect(sim.serialPath().c_str(), 9600, &c), 0);
  const auto reqs = sim.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].baud, 9600);
  EXPECT_EQ(ScaleType(), ProtocolText(2));
}

// With a silent scale there are six attempts of about 1300 ms each, so the call takes at least
// 7800 ms and less than 9300 ms. The connected flag is still set to 1 even though the call returns
// -1.
TEST_F(Exports, SixSilentSerialAttemptsFreeTheLink) {
  kvsim::Options o;
  o.udp = o.tcp = false;
  kvsim::ScaleSimulator sim(o);
  sim.setResponder([](const Request&) { return Response::silent(); });
  int32_t c = 0;
  const auto t0 = kvsim::Clock::now();
  EXPECT_EQ(kvscaleConnect(sim.serialPath().c_str(), 9600, &c), -1);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(kvsim::Clock::now() - t0).count();
  EXPECT_EQ(c, 1);
  EXPECT_EQ(sim.requestCount(), 6u);
  EXPECT_GE(ms, 6 * 1300);
  EXPECT_LT(ms, 6 * 1300 + 1500);
  // After this failure no link remains, so the next connect builds a new one and succeeds.
  EXPECT_EQ(kvs::CurrentLink(), nullptr);
  EXPECT_EQ(ScaleType(), "none");

  sim.setResponder([](const Request&) { return Response::ack(); });
  EXPECT_EQ(kvscaleConnect(sim.serialPath().c_str(), 9600, &c), 0);  // a new link
}

// A network refusal returns -1 but keeps the link, now with a retry interval of 2000.
TEST_F(Exports, RefusedNetworkConnectKeepsTheLink) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) { return Response::refuse(); });
  int32_t c = 0;
  EXPECT_EQ(kvscaleConnect(sim.host().c_str(), 0, &c), -1);
  ASSERT_NE(kvs::CurrentLink(), nullptr);
  EXPECT_EQ(kvs::CurrentLink()->RetryInterval(), 2000);
}

// An unopenable serial path gives -3 and leaves no link behind.
TEST_F(Exports, SerialPortThatCannotOpenGivesMinusThree) {
  int32_t c = 0;
  EXPECT_EQ(kvscaleConnect("/dev/pts/999999", 9600, &c), -3);
  EXPECT_EQ(kvs::CurrentLink(), nullptr);
}

// The upload runs on another thread and waits on a silent scale. While it runs, connect returns -4
// without touching its out value, and disconnect and download return -1. The break ends the upload
// within 100 ms, and only its one request was ever sent.
TEST_F(Exports, ConnectDuringATransferIsRefusedAndBreakEndsTheTransfer) {
  kvsim::ScaleSimulator sim;
  int32_t c = 0;
  ASSERT_EQ(kvscaleConnect(sim.host().c_str(), 0, &c), 0);
  sim.setResponder([](const Request&) { return Response::silent(); });
  sim.clearRequests();
  uint8_t out[265];
  auto transfer = std::async(std::launch::async, [&] {
    const Bytes req = kvsim::makePacket(261, {0x0E, 0x03, 0x00});
    const int32_t r = kvscaleUploadData(0, req.data(), 261, out);
    return std::make_pair(r, kvsim::Clock::now());
  });
  ASSERT_TRUE(sim.waitForRequests(1, 3s));
  int32_t connected = 77;
  EXPECT_EQ(kvscaleConnect(sim.host().c_str(), 0, &connected), -4);
  EXPECT_EQ(connected, 77);
  EXPECT_EQ(kvscaleDisConnect(0), -1);
  EXPECT_EQ(kvscaleDownLoadData(0, out, 261), -1);
  const auto broke = kvsim::Clock::now();
  EXPECT_EQ(kvscaleSetTransBreak(0), 0);
  const auto [result, ended] = transfer.get();
  EXPECT_EQ(result, -1);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - broke).count(), 100);
  EXPECT_EQ(sim.requestCount(), 1u);

  // The link is free again; a new connect clears the break.
  sim.setResponder([](const Request&) { return Response::ack(); });
  ASSERT_EQ(kvscaleConnect(sim.host().c_str(), 0, &connected), 0);
  const Bytes packet = kvsim::makePacket(261, {0x0E, 0x04, 0x00});
  EXPECT_EQ(kvscaleDownLoadData(0, packet.data(), 261), 0);
  EXPECT_EQ(kvscaleDisConnect(0), 0);
}

// On each transport, a break ends the transfer that is running and nothing after it. A break given
// while nothing runs stops the next transfer before it sends, leaving the count at 1, and is then
// used up, so the following download goes out and the count reaches 2.
TEST_F(Exports, ABreakEndsOnlyItsOwnTransferOnEveryTransport) {
  for (int32_t mode : {0, 1, 9600}) {
    SCOPED_TRACE(mode);
    kvsim::ScaleSimulator sim;
    int32_t c = 0;
    ASSERT_EQ(kvscaleConnect(AddressFor(sim, mode).c_str(), ModeFor(mode), &c), 0);
    sim.setResponder([](const Request&) { return Response::silent(); });
    sim.clearRequests();
    uint8_t out[265];
    // The host builds its raw packets whole, checksum included.
    const Bytes packet = kvsim::makePacket(261, {0x0E, 0x04, 0x00});
    auto transfer = std::async(std::launch::async, [&] {
      const Bytes req = kvsim::makePacket(261, {0x0E, 0x03, 0x00});
      return kvscaleUploadData(0, req.data(), 261, out);
    });
    ASSERT_TRUE(sim.waitForRequests(1, 3s));
    EXPECT_EQ(kvscaleSetTransBreak(0), 0);
    EXPECT_EQ(transfer.get(), -1);

    // That export has returned: the next one goes out and is answered as usual.
    sim.setResponder([](const Request&) { return Response::ack(); });
    sim.clearRequests();
    EXPECT_EQ(kvscaleDownLoadData(0, packet.data(), 261), 0);
    EXPECT_EQ(sim.requestCount(), 1u);

    // A break with nothing running stops the next transfer before it sends, then is gone.
    EXPECT_EQ(kvscaleSetTransBreak(0), 0);
    EXPECT_EQ(kvscaleDownLoadData(0, packet.data(), 261), -1);
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(kvscaleDownLoadData(0, packet.data(), 261), 0);
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_EQ(kvscaleDisConnect(0), 0);
  }
}

// A length of 5 copies exactly five bytes, with no terminator, and leaves byte 5 alone. A large
// enough buffer receives the text followed by two zero bytes, and nothing beyond them. A null
// buffer is accepted only when the length is 0.
TEST_F(Exports, GetScaleTypeCopiesAtMostMaxLen) {
  kvsim::ScaleSimulator sim;
  int32_t c = 0;
  ASSERT_EQ(kvscaleConnect(sim.host().c_str(), 0, &c), 0);
  uint8_t buf[32];
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  ASSERT_EQ(kvscaleGetScaleType(0, buf, 5), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "{\n  \"");
  EXPECT_EQ(buf[5], 0xEE);

  std::fill(std::begin(buf), std::end(buf), 0xEE);
  ASSERT_EQ(kvscaleGetScaleType(0, buf, sizeof buf), 0);
  const std::string text = ProtocolText(1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), text.size()), text);
  EXPECT_EQ(buf[text.size()], 0);
  EXPECT_EQ(buf[text.size() + 1], 0);
  EXPECT_EQ(buf[text.size() + 2], 0xEE);
  EXPECT_EQ(kvscaleGetScaleType(0, nullptr, 0), 0);
  EXPECT_EQ(kvscaleGetScaleType(0, nullptr, 10), -1);
}

// Protocol 2 over TCP (mode 1). The test puts its own checksum into bytes 263 and 264, and the
// download sends the first 265 of the 400 bytes exactly as given, adding nothing.
TEST_F(Exports, RawPacketsGoAsBuiltAndComeBackWhole) {
  kvsim::Options o;
  o.protocol = 2;
  kvsim::ScaleSimulator sim(o);
  int32_t c = 0;
  ASSERT_EQ(kvscaleConnect(sim.host().c_str(), 1, &c), 0);

  // 400 bytes offered: the first 265 of them go, unchanged (no checksum added: the host's own
  // is at 263..264).
  std::vector<uint8_t> big(400);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  big[0] = 0xD2;
  const Bytes whole = kvsim::withChecksum(Bytes(big.begin(), big.begin() + 265));
  std::copy(whole.begin(), whole.end(), big.begin());
  sim.clearRequests();
  ASSERT_EQ(kvscaleDownLoadData(0, big.data(), 400), 0);
  ASSERT_EQ(sim.requestCount(), 1u);
  EXPECT_EQ(sim.requests()[0].packet, std::vector<uint8_t>(big.begin(), big.begin() + 265));

  const auto reply = kvsim::makePacket(265, {0xD2, 0x1D, 0x00}, {9, 8, 7}, 7);
  sim.setResponder([&](const Request&) { return Response::packet(reply); });
  std::vector<uint8_t> out(300, 0xEE);
  // The request goes whole as the host built it, its checksum included.
  const Bytes req = kvsim::makePacket(265, {0xD2, 0x1D, 0x00, 0xF6, 0x03, 0x00, 0x00});
  // The request goes out byte for byte as built. Exactly the 265 reply bytes are copied out, so
  // out[265] keeps its 0xEE.
  ASSERT_EQ(kvscaleUploadData(0, req.data(), 265, out.data()), 0);
  EXPECT_EQ(sim.requests().back().packet, req);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 265), reply);
  EXPECT_EQ(out[265], 0xEE);

  // On refusal the output buffer is not written, and a download from a null buffer returns -1.
  sim.setResponder([](const Request&) { return Response::refuse(); });
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(kvscaleUploadData(0, req.data(), 265, out.data()), -1);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(kvscaleDownLoadData(0, nullptr, 10), -1);
}

// With IsJMCom and this company's key pair loaded, the connect succeeds only against a scale
// holding both matching keys. A wrong answer key or a plain acknowledgement returns -1. A company
// with no keys returns -1 with no request sent at all.
TEST_F(Exports, AuthenticatedHandshake) {
  const std::string keys =
      "[Function]\nIsJMCom=1\n[Handshake]\n"
      "HOLBRIK_SendKey=AB12CD34EF56GH78IJ90KL12\nHOLBRIK_AnswerKey=ZX98CV76BN54MQ32WE10RT98\n";
  Settings("[Version]\nCompanyID=Holbrik\n" + keys);
  {
    kvsim::Options o;
    o.protocol = 2;
    o.sendKey = "AB12CD34EF56GH78IJ90KL12";
    o.answerKey = "ZX98CV76BN54MQ32WE10RT98";
    kvsim::ScaleSimulator sim(o);
    int32_t c = 0;
    EXPECT_EQ(kvscaleConnect(sim.host().c_str(), 0, &c), 0);
    EXPECT_EQ(ScaleType(), ProtocolText(2));
  }
  {
    kvsim::Options o;
    o.sendKey = "AB12CD34EF56GH78IJ90KL12";
    o.answerKey = "SOMEOTHERKEY000000000000";
    kvsim::ScaleSimulator sim(o);
    int32_t c = 0;
    EXPECT_EQ(kvscaleConnect(sim.host().c_str(), 0, &c), -1);
  }
  {
    kvsim::ScaleSimulator sim;  // a bare acknowledgement proves nothing
    sim.setResponder([](const Request&) { return Response::ack(); });
    int32_t c = 0;
    EXPECT_EQ(kvscaleConnect(sim.host().c_str(), 1, &c), -1);
  }
  // A firm without keys: the handshake refuses before anything is sent.
  Settings("[Version]\nCompanyID=OTHER\n" + keys);
  kvsim::ScaleSimulator sim;
  int32_t c = 0;
  EXPECT_EQ(kvscaleConnect(sim.host().c_str(), 0, &c), -1);
  EXPECT_EQ(sim.requestCount(), 0u);
}
