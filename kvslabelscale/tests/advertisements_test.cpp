// The advertisement head and tail lines written to a scale with memory and read back, checked
// byte by byte against the text-block layout, in both protocols.
#include <gtest/gtest.h>

#include <string>

#include "text_fixture.h"
#include "transport_check.h"

using kvsim::Bytes;
using kvsim::Request;

namespace {

// Each wrapper passes the string's bytes with an explicit length, so a text holding a zero byte
// still reaches the export whole; link 0 is the only link these tests open.
class AdLines : public kvsim::TextScaleTest {
 protected:
  int32_t Head(const std::string& s) {
    return kvscaleDownLoadAdHead(0, reinterpret_cast<const uint8_t*>(s.data()),
                                 static_cast<int32_t>(s.size()));
  }
  int32_t Tail(const std::string& s) {
    return kvscaleDownLoadAdTail(0, reinterpret_cast<const uint8_t*>(s.data()),
                                 static_cast<int32_t>(s.size()));
  }
};

// Protocol 2 writes a 265-byte packet led by 0xD2 0x07 0x00 and a four-byte low-first block
// address (F6 03 00 00); protocol 1 writes 261 bytes led by 0x02 and a two-byte address.
TEST_P(AdLines, TwoLinesGoOutAsOneTextBlockAndComeBackJoined) {
  ASSERT_EQ(Head("Fresh figs\r\nDaily"), 0);
  const auto reqs = sent();
  ASSERT_EQ(reqs.size(), 1u);
  const Request& w = reqs[0];
  EXPECT_TRUE(w.checksumOk);
  if (protocol() == 2) {
    EXPECT_EQ(w.packet.size(), 265u);
    EXPECT_EQ(Bytes(w.packet.begin(), w.packet.begin() + 7),
              (Bytes{0xD2, 0x07, 0x00, 0xF6, 0x03, 0x00, 0x00}));
  } else {
    EXPECT_EQ(w.packet.size(), 261u);
    EXPECT_EQ(Bytes(w.packet.begin(), w.packet.begin() + 3), (Bytes{0x02, 0xF6, 0x03}));
  }
  const Bytes block = scale->adBlock(0x03F6);
  // Byte 0 holds the offset of the second line: the text area starts at offset 7, "Fresh figs" is
  // 10 bytes and the line mark 2, so 7 + 10 + 2 = 19.
  EXPECT_EQ(block[0], 7 + 10 + 2);  // the second line starts after "Fresh figs" and the mark
  EXPECT_EQ(block[1], 0);
  // The 17 stored bytes are 10 + 2 + 5: the CR LF pair is replaced by two 0xFF bytes, and the byte
  // right after them, at offset 24, must be zero.
  const std::string area(block.begin() + 7, block.begin() + 7 + 17);
  EXPECT_EQ(area, "Fresh figs\xFF\xFF" "Daily");
  EXPECT_EQ(block[7 + 17], 0);

  // Clearing the log puts the read request at index 0 for the check further down.
  sim->clearRequests();
  uint8_t out[256];
  // The 0xAA fill shows the upload zeroes every byte after the text up to 256, not just a single
  // terminator.
  std::fill(std::begin(out), std::end(out), 0xAA);
  ASSERT_EQ(kvscaleUploadDataAdHead(0, out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "Fresh figs\r\nDaily");
  for (std::size_t i = 17; i < 256; ++i) ASSERT_EQ(out[i], 0) << "byte " << i;
  const Request r = sent().at(0);
  // The read request uses 0xD2 0x1D in protocol 2 and 0x0E 0x03 in protocol 1, each followed by
  // the same block address used for the write.
  const Bytes head = protocol() == 2 ? Bytes{0xD2, 0x1D, 0x00, 0xF6, 0x03, 0x00, 0x00}
                                     : Bytes{0x0E, 0x03, 0x00, 0xF6, 0x03};
  EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + static_cast<long>(head.size())), head);
  EXPECT_TRUE(r.checksumOk);
}

// The head lives in block 0x03F6 and the tail in 0x03F7; rewriting the head replaces its whole
// block, so "HEAD 2" leaves no trace of the shorter earlier text, and the tail is untouched.
TEST_P(AdLines, HeadAndTailAreIndependent) {
  ASSERT_EQ(Head("HEAD"), 0);
  ASSERT_EQ(Tail("TAIL"), 0);
  ASSERT_EQ(Head("HEAD 2"), 0);
  EXPECT_EQ(kvsim::blockText(scale->adBlock(0x03F6)), "HEAD 2");
  EXPECT_EQ(kvsim::blockText(scale->adBlock(0x03F7)), "TAIL");
  uint8_t out[256] = {};
  ASSERT_EQ(kvscaleUploadDataAdTail(0, out), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "TAIL");
}

TEST_P(AdLines, EmptyAndOverlongTexts) {
  // A null pointer with length 0 still succeeds and writes an empty block: 0xFF in byte 0 and
  // zeros everywhere else.
  ASSERT_EQ(kvscaleDownLoadAdHead(0, nullptr, 0), 0);
  Bytes empty(256, 0);
  empty[0] = 0xFF;
  EXPECT_EQ(scale->adBlock(0x03F6), empty);

  // One block holds 241 bytes of text; the rest is cut, and the text ends at a zero byte.
  const std::string longText(300, 'x');
  ASSERT_EQ(Tail(longText), 0);
  EXPECT_EQ(kvsim::blockText(scale->adBlock(0x03F7)), std::string(241, 'x'));
  // Seven bytes are passed, but the stored text stops at the embedded zero byte, leaving "abc".
  ASSERT_EQ(Head(std::string("abc\0def", 7)), 0);
  EXPECT_EQ(kvsim::blockText(scale->adBlock(0x03F6)), "abc");
}

TEST_P(AdLines, FailuresLeaveTheHostBufferAlone) {
  // Every request is refused: both directions return -1, the host buffer keeps its 0xAA fill, and
  // a null output buffer also gives -1.
  refuseWhen([](const Request&) { return true; });
  EXPECT_EQ(Head("x"), -1);
  uint8_t out[256];
  std::fill(std::begin(out), std::end(out), 0xAA);
  EXPECT_EQ(kvscaleUploadDataAdHead(0, out), -1);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(kvscaleUploadDataAdTail(0, nullptr), -1);

  // Once the link is gone, the same calls fail with -1 and still leave the buffer unchanged.
  kvscaleDisConnect(0);
  EXPECT_EQ(Head("x"), -1);
  EXPECT_EQ(kvscaleUploadDataAdTail(0, out), -1);
  EXPECT_EQ(out[0], 0xAA);
}

TEST_P(AdLines, BreakDuringTheWriteEndsIt) {
  // The break fires from the simulator's hook as soon as the write packet arrives (first byte 0x02
  // in protocol 1, 0xD2 in protocol 2), so it lands while the write is in progress.
  scale->onRequest([](const Request& r) {
    if (r.byte(0) == 0x02 || r.byte(0) == 0xD2) kvscaleSetTransBreak(0);
  });
  EXPECT_EQ(Head("stopped"), -1);
}

TEST(AdLinesOnEveryTransport, LineGoesAndComesBackTheSame) {
  // Starting from an unloaded library, the lambda runs once per transport against a fresh scale.
  // The result string joins both statuses and the text read back, so any difference on any
  // transport makes the strings differ.
  kvs::UnloadLibrary();
  kvsim::ExpectSameOnEveryTransport(1, kvsim::FreshScale<kvsim::TextScale>(1), [] {
    const std::string line = "Fresh figs\r\nDaily";
    const int32_t written = kvscaleDownLoadAdHead(0, reinterpret_cast<const uint8_t*>(line.data()),
                                                  static_cast<int32_t>(line.size()));
    uint8_t out[256] = {};
    const int32_t read = kvscaleUploadDataAdHead(0, out);
    return std::to_string(written) + " " + std::to_string(read) + " " +
           std::string(reinterpret_cast<char*>(out));
  });
}

// Each test runs once per protocol, with the suffixes V1 and V2.
INSTANTIATE_TEST_SUITE_P(Protocols, AdLines, ::testing::Values(1, 2),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace
