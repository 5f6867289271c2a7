// The link's exchanges against the simulated scale on all three transports: acknowledgements,
// replies, refusals, retries and their timing, aborts from another thread.
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "ScaleComm.h"
#include "scale_simulator.h"
#include "uCmdHeadDef.h"

using namespace kvs;
using namespace std::chrono_literals;
using kvsim::Request;
using kvsim::Response;

namespace {

// Retry interval in milliseconds that OpenLink gives every link; the timing tests derive their
// bounds from it, e.g. four silent serial frames must take at least 4 * 200 - 5 = 795 ms.
constexpr int kInterval = 200;

// The mode is set first, and a serial link is given the simulator's pseudo-terminal path, both
// before OpenComm opens it against the simulator's host and port; the retry interval is set only
// after opening. The caller owns the returned link.
std::unique_ptr<TKVScaleComm> OpenLink(kvsim::ScaleSimulator& sim, TMode mode) {
  auto link = std::make_unique<TKVScaleComm>(false);
  link->SetMode(mode);
  if (mode == TMode::tmCOM) link->SetCommName(sim.serialPath());
  link->OpenComm(true, sim.host(), sim.port());
  link->SetRetryInterval(kInterval);
  return link;
}

// duration_cast truncates to whole milliseconds, which is why the lower bounds below allow 5 ms of
// slack.
long long MsSince(kvsim::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(kvsim::Clock::now() - t).count();
}

// Head of a protocol-1 exchange: the tests expect it in packet bytes 0..2 of a 261-byte packet,
// with 256 data bytes at 3..258.
const uint8_t kHeadPV1[] = {0x0E, 0x03, 0x00};

// Any mode other than serial or UDP is named "Tcp"; the names label the instantiations and the
// failure messages.
const char* ModeName(TMode m) {
  return m == TMode::tmCOM ? "Serial" : m == TMode::tmUdpIp ? "Udp" : "Tcp";
}

// Members are built in declaration order, so sim is listening before link opens against its host
// and port; swapping the two would hand OpenLink a simulator that does not exist yet.
class LinkOnEveryTransport : public ::testing::TestWithParam<TMode> {
 protected:
  kvsim::ScaleSimulator sim;
  std::unique_ptr<TKVScaleComm> link = OpenLink(sim, GetParam());
};

}  // namespace

// Byte i holds i * 7 + 1 mod 256 (1, 8, 15, ...), so neighbouring bytes differ and a data block
// shifted by one would fail the comparison; true asks for the checksum that the simulator then
// verifies.
TEST_P(LinkOnEveryTransport, AcknowledgedDownloadCarriesHeadDataAndChecksum) {
  std::vector<uint8_t> data(256);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(link->DownloadDataEx(kHeadPV1, data, true));
  const auto reqs = sim.requests();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& p = reqs[0].packet;
  ASSERT_EQ(p.size(), 261u);
  EXPECT_TRUE(reqs[0].checksumOk);
  EXPECT_EQ(p[0], 0x0E);
  EXPECT_EQ(p[1], 0x03);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 3, p.begin() + 259),
            std::vector<uint8_t>(data.begin(), data.begin() + 256));
}

// The reply's byte 255 - i must land in Buffer[i]; the second exchange then checks that a bare
// acknowledgement leaves only 0x02 in Data and clears Buffer.
TEST_P(LinkOnEveryTransport, ReplyPacketLandsInBuffer) {
  sim.setResponder([](const Request&) {
    std::vector<uint8_t> data(256);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
    return Response::packet(kvsim::makePacket(261, {0x0E, 0x03, 0x00}, data, 3));
  });
  ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1));
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(link->Buffer[i], 255 - i) << i;

  // A bare acknowledgement next: nothing of the earlier reply may survive.
  sim.setResponder([](const Request&) { return Response::ack(); });
  ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1));
  EXPECT_EQ(link->Data[0], 0x02);
  for (std::size_t i = 1; i < 261; ++i) ASSERT_EQ(link->Data[i], 0) << i;
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(link->Buffer[i], 0) << i;
}

// With no retries, the first refusal ends both a download and an upload with false.
TEST_P(LinkOnEveryTransport, RefusalFails) {
  sim.setResponder([](const Request&) { return Response::refuse(); });
  link->SetRetryCnt(0);
  EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, {}, true));
  EXPECT_FALSE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1));
}

// The scale refuses a packet whose checksum is wrong, as a scale does: a checksum the library
// gets wrong can never pass for a good request.
TEST_P(LinkOnEveryTransport, CorruptedChecksumIsRefused) {
  link->SetRetryCnt(0);
  const std::vector<uint8_t> data(256, 0x11);
  EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, data, false));  // 00 00 where the sum belongs
  // Exactly one request is recorded: with retries off, the failure is the scale refusing that
  // single bad packet.
  auto reqs = sim.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_FALSE(reqs[0].checksumOk);
  EXPECT_TRUE(link->DownloadDataEx(kHeadPV1, data, true));
  reqs = sim.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_TRUE(reqs[1].checksumOk);
}

// The 5000 ms interval means only the abort can end the wait inside the 100 ms bound; the 100 ms
// sleep after the first request makes sure the wait is already under way.
TEST_P(LinkOnEveryTransport, AbortFromAnotherThreadEndsTheWaitAtOnce) {
  sim.setResponder([](const Request&) { return Response::silent(); });
  link->SetRetryInterval(5000);
  auto done = std::async(std::launch::async, [&] {
    const bool ok = link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1);
    return std::make_pair(ok, kvsim::Clock::now());
  });
  ASSERT_TRUE(sim.waitForRequests(1, 3s));
  std::this_thread::sleep_for(100ms);
  const auto aborted = kvsim::Clock::now();
  link->Abort();
  const auto [ok, ended] = done.get();
  EXPECT_FALSE(ok);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - aborted).count(), 100);
  EXPECT_EQ(sim.requestCount(), 1u);  // no retry after an abort

  // The abort holds until it is cleared; then the link works again.
  sim.setResponder([](const Request&) { return Response::ack(); });
  // The scale would acknowledge now, so this failure comes from the abort still being set; after
  // ClearAbort the same call succeeds.
  EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, {}, true));
  link->ClearAbort();
  EXPECT_TRUE(link->DownloadDataEx(kHeadPV1, {}, true));
}

// Runs every LinkOnEveryTransport test on serial, UDP and TCP.
INSTANTIATE_TEST_SUITE_P(Transports, LinkOnEveryTransport,
                         ::testing::Values(TMode::tmCOM, TMode::tmUdpIp, TMode::tmTCPIP),
                         [](const auto& info) { return ModeName(info.param); });

// ---- retries and their timing --------------------------------------------------------------

TEST(Retries, SerialSendsRetryCntPlusOneFramesThenFails) {
  // Four requests and at least four intervals: the first frame plus three retries, each waited on
  // for kInterval before the call fails.
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) { return Response::silent(); });
  auto link = OpenLink(sim, TMode::tmCOM);
  const auto t0 = kvsim::Clock::now();
  EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, {}, true));
  const auto ms = MsSince(t0);
  EXPECT_EQ(sim.requestCount(), 4u);
  EXPECT_GE(ms, 4 * kInterval - 5);
  EXPECT_LT(ms, 4 * kInterval + 1000);
}

TEST(Retries, SerialAnswerToTheFourthFrameSucceeds) {
  kvsim::ScaleSimulator sim;
  int n = 0;
  // n counts requests: the first three stay silent and the fourth is acknowledged, so the last
  // attempt allowed is still waited on and can succeed.
  sim.setResponder([&](const Request&) { return ++n < 4 ? Response::silent() : Response::ack(); });
  auto link = OpenLink(sim, TMode::tmCOM);
  EXPECT_TRUE(link->DownloadDataEx(kHeadPV1, {}, true));
  EXPECT_EQ(sim.requestCount(), 4u);
}

TEST(Retries, RetryCntZeroSendsOnce) {
  // A fresh simulator for each mode keeps the request counts apart; TCP is left out of this loop.
  for (TMode mode : {TMode::tmCOM, TMode::tmUdpIp}) {
    kvsim::ScaleSimulator sim;
    sim.setResponder([](const Request&) { return Response::silent(); });
    auto link = OpenLink(sim, mode);
    link->SetRetryCnt(0);
    EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, {}, true));
    EXPECT_EQ(sim.requestCount(), 1u) << ModeName(mode);
  }
}

TEST(Retries, UdpSendsTheDatagramFourTimesThenTimesOut) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) { return Response::silent(); });
  auto link = OpenLink(sim, TMode::tmUdpIp);
  link->Data.fill(0);
  const auto t0 = kvsim::Clock::now();
  // Called directly, the UDP write returns kWaitTimeOut after four datagrams; the lower bound adds
  // 10 ms to the four intervals, 4 * 200 + 10 - 5 = 805 ms.
  EXPECT_EQ(link->ScaleUdpWrite(link->Data.data(), 261), kWaitTimeOut);
  const auto ms = MsSince(t0);
  EXPECT_EQ(sim.requestCount(), 4u);
  EXPECT_GE(ms, 4 * kInterval + 10 - 5);
  EXPECT_LT(ms, 4 * kInterval + 1000);
}

TEST(Retries, UdpBreakStopsBeforeSending) {
  kvsim::ScaleSimulator sim;
  auto link = OpenLink(sim, TMode::tmUdpIp);
  // With the break already set, the write returns kWaitTimeOut and no datagram goes out.
  link->SetIsBreak(true);
  EXPECT_EQ(link->ScaleUdpWrite(link->Data.data(), 261), kWaitTimeOut);
  EXPECT_EQ(sim.requestCount(), 0u);
}

TEST(Retries, TcpResendsOnceAfterSilenceThenFails) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) { return Response::silent(); });
  auto link = OpenLink(sim, TMode::tmTCPIP);
  const auto t0 = kvsim::Clock::now();
  // Two requests taking about 3 s, whatever the 200 ms interval: the TCP wait does not follow
  // kInterval.
  EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, {}, true));
  const auto ms = MsSince(t0);
  EXPECT_EQ(sim.requestCount(), 2u);
  EXPECT_GE(ms, 3000 - 5);
  EXPECT_LT(ms, 3400);
}

TEST(Retries, SerialUploadResendsAfterABadChecksum) {
  kvsim::ScaleSimulator sim;
  const auto reply = kvsim::makePacket(261, {0x0E, 0x03, 0x00}, {1, 2, 3}, 3);
  int n = 0;
  sim.setResponder([&](const Request&) {
    // The first reply fails its checksum, which makes the link send again; the second reply's data
    // 1, 2, 3 then fills Buffer from 0.
    return ++n == 1 ? Response::badChecksum(reply) : Response::packet(reply);
  });
  auto link = OpenLink(sim, TMode::tmCOM);
  ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1));
  EXPECT_EQ(sim.requestCount(), 2u);
  EXPECT_EQ(link->Buffer[0], 1);
  EXPECT_EQ(link->Buffer[2], 3);
}

TEST(Retries, SerialRefusalCountsAsAFailedAttempt) {
  kvsim::ScaleSimulator sim;
  int n = 0;
  // On serial, a refusal uses up one attempt and the retry that follows is acknowledged;
  // RefusalFails shows that with no retries the same refusal ends the call.
  sim.setResponder([&](const Request&) { return ++n == 1 ? Response::refuse() : Response::ack(); });
  auto link = OpenLink(sim, TMode::tmCOM);
  EXPECT_TRUE(link->DownloadDataEx(kHeadPV1, {}, true));
  EXPECT_EQ(sim.requestCount(), 2u);
}

// ---- replies -------------------------------------------------------------------------------

TEST(Replies, SerialBareAcknowledgementToAnUpload) {
  kvsim::ScaleSimulator sim;
  auto link = OpenLink(sim, TMode::tmCOM);
  // Data is prefilled with 0x33, so the zeros checked below must have been written by RequestReply
  // when the scale answered with a bare 0x02.
  link->Data.fill(0x33);
  ASSERT_TRUE(link->RequestReply(spoKALVOR_PV1));
  EXPECT_EQ(link->Data[0], 0x02);
  for (std::size_t i = 1; i < link->Data.size(); ++i) ASSERT_EQ(link->Data[i], 0) << i;
}

TEST(Replies, ProtocolTwoPacketsAndFrames) {
  for (TMode mode : {TMode::tmCOM, TMode::tmUdpIp, TMode::tmTCPIP}) {
    kvsim::ScaleSimulator sim;
    sim.setResponder([](const Request& r) {
      std::vector<uint8_t> data(256, 0x5A);
      // A 265-byte protocol-2 reply whose head echoes request bytes 0 and 1; on every transport
      // its 256 bytes of 0x5A must reach Buffer when the upload names spoKALVOR_PV2.
      return Response::packet(kvsim::makePacket(265, {r.byte(0), r.byte(1), 0x00}, data, 7));
    });
    auto link = OpenLink(sim, mode);
    const uint8_t head[] = {0xD2, 0x1A, 0x00, 0x05, 0x00, 0x00, 0x00, 0x80};
    ASSERT_TRUE(link->UploadDataBuffEx(head, {}, true, spoKALVOR_PV2)) << ModeName(mode);
    const auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The request goes framed for the link's protocol on serial (protocol 1 here).
    EXPECT_EQ(reqs[0].packet[0], 0xD2);
    EXPECT_EQ(reqs[0].packet[3], 0x05);
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(link->Buffer[i], 0x5A) << ModeName(mode);
  }
}

TEST(Replies, SendDataBuffWithoutLengthSendsTheProtocolsPacketLength) {
  kvsim::ScaleSimulator sim;
  auto link = OpenLink(sim, TMode::tmUdpIp);
  // The buffer is sent as it stands: its checksum is the caller's (both lengths' sums are 0).
  TData packet{};
  // Length 0 lets the protocol pick the packet length: 265 bytes for PV2, 261 for PV1.
  ASSERT_TRUE(link->SendDataBuff(packet, spoKALVOR_PV2, 0));
  ASSERT_TRUE(link->SendDataBuff(packet, spoKALVOR_PV1, 0));
  const auto reqs = sim.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].packet.size(), 265u);
  EXPECT_EQ(reqs[1].packet.size(), 261u);
}

TEST(Replies, LateReplyIsNotTakenForTheNextOne) {
  for (TMode mode : {TMode::tmCOM, TMode::tmUdpIp}) {
    kvsim::ScaleSimulator sim;
    int n = 0;
    sim.setResponder([&](const Request&) {
      ++n;
      auto r = Response::packet(kvsim::makePacket(261, {0x0E, 0x03, 0x00}, {static_cast<uint8_t>(n)}, 3));
      // The first reply comes 300 ms late, past the 200 ms interval, so the first upload fails;
      // the second upload must get reply 2, not the stale reply 1 that arrived in between.
      if (n == 1) return std::move(r).after(std::chrono::milliseconds(kInterval + 100));
      return r;
    });
    auto link = OpenLink(sim, mode);
    link->SetRetryCnt(0);
    EXPECT_FALSE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1));
    std::this_thread::sleep_for(300ms);  // the late reply arrives meanwhile
    ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1)) << ModeName(mode);
    EXPECT_EQ(link->Buffer[0], 2) << ModeName(mode);
  }
}

TEST(Replies, UdpIgnoresDatagramsFromAnyoneButTheScale) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) {
    Response r = Response::packet(kvsim::makePacket(261, {0x0E, 0x03, 0x00}, {0x11}, 3));
    // A datagram holding 0x99 from another sender arrives before the scale's reply holding 0x11;
    // Buffer[0] must be 0x11.
    r.strangerFirst = kvsim::makePacket(261, {0x0E, 0x03, 0x00}, {0x99}, 3);
    return r;
  });
  auto link = OpenLink(sim, TMode::tmUdpIp);
  ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1));
  EXPECT_EQ(link->Buffer[0], 0x11);
}

TEST(Replies, TcpReplyInPiecesIsReadWhole) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) {
    std::vector<uint8_t> data(256, 0x42);
    Response r = Response::packet(kvsim::makePacket(261, {0x0E, 0x03, 0x00}, data, 3));
    // The reply is sent in two pieces split at byte 40; all 256 data bytes must still arrive.
    r.splitAt = 40;
    return r;
  });
  auto link = OpenLink(sim, TMode::tmTCPIP);
  ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV1));
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(link->Buffer[i], 0x42) << i;
}

TEST(Replies, TcpOneByteRefusalIsARefusal) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) { return Response::refuse(); });
  auto link = OpenLink(sim, TMode::tmTCPIP);
  link->Data.fill(0);
  // A single refusal byte makes ScaleTcpWrite return -1 at once, after one request and no resend.
  EXPECT_EQ(link->ScaleTcpWrite(link->Data.data(), 261), -1);
  EXPECT_EQ(sim.requestCount(), 1u);
}

TEST(Replies, TcpScaleClosingTheConnectionFailsOneExchangeAndTheNextReconnects) {
  kvsim::ScaleSimulator sim;
  int n = 0;
  // Only the first request gets the connection closed; every later one is acknowledged.
  sim.setResponder([&](const Request&) { return ++n == 1 ? Response::close() : Response::ack(); });
  auto link = OpenLink(sim, TMode::tmTCPIP);
  // SIGPIPE keeps its default action here: a send on a closed socket would end the process.
  std::signal(SIGPIPE, SIG_DFL);
  EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, {}, true));
  // The next exchange reconnects by itself.
  EXPECT_TRUE(link->DownloadDataEx(kHeadPV1, {}, true));
  EXPECT_TRUE(link->DownloadDataEx(kHeadPV1, {}, true));
}

TEST(Replies, SerialFrameCompleteAt301Bytes) {
  kvsim::ScaleSimulator sim;
  const auto reply = kvsim::makePacket(265, {0xD2, 0x1A, 0x00}, {7, 8, 9}, 7);
  sim.setResponder([&](const Request&) {
    auto frame = kvsim::serialFrame(reply);
    // With the last byte dropped and a 1000 ms interval, success in under 500 ms shows the frame
    // is taken as complete once 301 bytes are in, without waiting for the missing byte.
    frame.pop_back();  // the trailer never comes
    return Response::raw(frame);
  });
  auto link = OpenLink(sim, TMode::tmCOM);
  link->SetRetryInterval(1000);
  const auto t0 = kvsim::Clock::now();
  ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV2));
  EXPECT_LT(MsSince(t0), 500);
  EXPECT_EQ(link->Buffer[0], 7);
}

TEST(Replies, SerialChunkBeginningWithAnAnswerByteInsideAFrameIsFrameData) {
  kvsim::ScaleSimulator sim;
  // Protocol-2 frames carry packet bytes as they are: byte 40 of this one is 0x02 and the
  // second chunk of the frame begins with it.
  std::vector<uint8_t> data(256, 0x11);
  // Index 32 = 40 - 1 - 7, where 7 is the data offset passed to makePacket; one request and
  // Buffer[32] == 0x02 show the chunk is read as frame data, not as an answer that ends the
  // exchange.
  data[40 - 1 - 7] = 0x02;
  const auto reply = kvsim::makePacket(265, {0xD2, 0x1A, 0x00}, data, 7);
  sim.setResponder([&](const Request&) {
    Response r = Response::packet(reply);
    r.splitAt = 40;
    return r;
  });
  auto link = OpenLink(sim, TMode::tmCOM);
  ASSERT_TRUE(link->UploadDataBuffEx(kHeadPV1, {}, true, spoKALVOR_PV2));
  EXPECT_EQ(sim.requestCount(), 1u);
  EXPECT_EQ(link->Buffer[32], 0x02);
  EXPECT_EQ(link->Buffer[33], 0x11);
}

TEST(Link, OpenCommWhileAWaitRunsChangesNothing) {
  kvsim::ScaleSimulator sim;
  sim.setResponder([](const Request&) { return Response::silent(); });
  auto link = OpenLink(sim, TMode::tmUdpIp);
  link->SetRetryInterval(300);
  auto done = std::async(std::launch::async,
                         [&] { return link->DownloadDataEx(kHeadPV1, {}, true); });
  ASSERT_TRUE(sim.waitForRequests(1, 2s));
  // Reopening toward another host while a download is waiting changes nothing: Host() stays the
  // simulator's, and the pending download still fails after its silent wait.
  link->OpenComm(true, "127.0.0.9", 7);
  EXPECT_EQ(link->Host(), sim.host());
  EXPECT_FALSE(done.get());
}

TEST(Link, ClosedSerialPortFailsAtOnce) {
  kvsim::ScaleSimulator sim;
  auto link = OpenLink(sim, TMode::tmCOM);
  // Once the port is closed, a download fails within 100 ms and never reaches the simulator.
  link->OpenComm(false, "", 0);
  const auto t0 = kvsim::Clock::now();
  EXPECT_FALSE(link->DownloadDataEx(kHeadPV1, {}, true));
  EXPECT_LT(MsSince(t0), 100);
  EXPECT_EQ(sim.requestCount(), 0u);
}
