// Messages written to a scale with memory and read back in both protocols: the classic store
// (text blocks, long-message chains, the in-use bitmap) and the memory-card store (four parts
// per message), checked against the packet tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_fixture.h"
#include "uGlobal.h"

using kvsim::Bytes;
using kvsim::Request;

namespace {

// What the callback received: the JSON texts (system code page, read back to UTF-8), indexes
// and totals.
struct Got {
  // Each callback appends one entry to all three vectors, so position i in texts, indexes and
  // totals always belongs to the same call.
  std::vector<nlohmann::json> texts;
  std::vector<int> indexes;
  std::vector<int> totals;
};
// The callback is a plain function with no context argument, so its results go into this global;
// SetUp clears it so each test starts empty.
Got g_got;

// The scale text arrives in CP1256 and is converted to UTF-8 before parsing, so tests compare
// against UTF-8 strings; nlohmann::json::parse throws on text that is not JSON, which fails the
// test.
void KVS_STDCALL Collect(const char* text, int32_t index, int32_t total) {
  g_got.texts.push_back(nlohmann::json::parse(kvs::SystemToUtf8(text, "CP1256")));
  g_got.indexes.push_back(index);
  g_got.totals.push_back(total);
}

// A classic record that refers to a long message whose chain starts at block `first`.
Bytes LongReference(uint8_t first) {
  Bytes ref(256, 0);
  ref[2] = 5;
  ref[3] = 1;  // below byte 2: a reference, not a text block
  // The chain's first block number goes in the single byte 4, so only blocks 0 to 255 can be
  // referred to this way.
  ref[4] = first;
  return ref;
}

// Runs once per protocol, 1 and 2, through the instantiation at the end of the file; protocol()
// tells each test which packet layout to expect.
class Messages : public kvsim::TextScaleTest {
 protected:
  void SetUp() override {
    kvsim::TextScaleTest::SetUp();
    g_got = {};
  }
  // Uses at(), so asking for a callback that never came throws and fails the test instead of
  // reading past the vector.
  std::string textOf(std::size_t i) const { return g_got.texts.at(i)["MsgText"].get<std::string>(); }
};

// Protocol 2 puts a 7-byte header before the 256-byte block and protocol 1 a 3-byte one; both add
// two checksum bytes, giving 7+256+2 = 265 and 3+256+2 = 261. In both, the message number 5
// directly follows the first byte.
TEST_P(Messages, TwoLinesBecomeATextBlock) {
  ASSERT_EQ(kvscaleDownLoadMessage(0, 5, "AB\r\nCD", 0, nullptr), 0);
  const Request w = sent().at(0);
  EXPECT_TRUE(w.checksumOk);
  if (protocol() == 2) {
    EXPECT_EQ(w.packet.size(), 265u);
    EXPECT_EQ(Bytes(w.packet.begin(), w.packet.begin() + 7),
              (Bytes{0xD2, 0x05, 0x00, 0x05, 0x00, 0x00, 0x00}));
  } else {
    EXPECT_EQ(w.packet.size(), 261u);
    EXPECT_EQ(Bytes(w.packet.begin(), w.packet.begin() + 3), (Bytes{0x62, 0x05, 0x00}));
  }
  const Bytes block = scale->messages().at(5);
  EXPECT_EQ(block[0], 11);
  // The stored text starts at byte 7, and the "\r\n" between AB and CD is kept as the two bytes
  // 0xFF 0xFF.
  EXPECT_EQ(Bytes(block.begin() + 7, block.begin() + 13),
            (Bytes{0x41, 0x42, 0xFF, 0xFF, 0x43, 0x44}));
  EXPECT_EQ(block[13], 0);
}

// Covers three edge cases of the classic store: an overlong text is cut, trailing line breaks are
// dropped while an inner one stays, and an empty text still writes a block.
TEST_P(Messages, TextsAreCutAndLoseTrailingLineBreaks) {
  ASSERT_EQ(kvscaleDownLoadMessage(0, 1, std::string(300, 'm').c_str(), 0, nullptr), 0);
  // Of the 300 characters, 241 are kept.
  EXPECT_EQ(kvsim::blockText(scale->messages().at(1)), std::string(241, 'm'));
  ASSERT_EQ(kvscaleDownLoadMessage(0, 2, "Sale\r\nToday\r\n\r\n", 0, nullptr), 0);
  EXPECT_EQ(kvsim::blockText(scale->messages().at(2)), "Sale\r\nToday");
  ASSERT_EQ(kvscaleDownLoadMessage(0, 3, "", 0, nullptr), 0);
  Bytes empty(256, 0);
  empty[0] = 0xFF;
  // An empty text gives a block whose first byte is 0xFF and whose other 255 bytes are zero.
  EXPECT_EQ(scale->messages().at(3), empty);
}

// With messages 2 and 5 in use, the upload calls back for every number 0 to 5, empty ones
// included. Indexes are the number plus one, the total is always 0, and the return value 2 counts
// only the messages in use.
TEST_P(Messages, UploadReportsEveryNumberUpToTheLastMessage) {
  ASSERT_EQ(kvscaleDownLoadMessage(0, 2, "two", 0, nullptr), 0);
  ASSERT_EQ(kvscaleDownLoadMessage(0, 5, "five\r\nlines", 0, nullptr), 0);
  // Drops the download packets so that only the upload's requests are counted below.
  sim->clearRequests();
  ASSERT_EQ(kvscaleUploadMessage(0, Collect), 2);
  ASSERT_EQ(g_got.texts.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(g_got.texts[static_cast<std::size_t>(i)]["MsgId"], i);
    EXPECT_EQ(g_got.indexes[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(g_got.totals[static_cast<std::size_t>(i)], 0);
  }
  EXPECT_EQ(textOf(2), "two");
  EXPECT_EQ(textOf(5), "five\r\nlines");
  for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(textOf(i), "");
  // Six bitmap blocks, then one read per message in use.
  const auto reqs = sent();
  // 6 bitmap reads plus 2 message reads, one for message 2 and one for message 5, make 8.
  ASSERT_EQ(reqs.size(), 8u);
  // Each bitmap read carries its block number k: at byte 3 in protocol 2, and at both bytes 1 and
  // 3 in protocol 1.
  for (int k = 0; k < 6; ++k) {
    const Request& r = reqs[static_cast<std::size_t>(k)];
    if (protocol() == 2) {
      EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + 7),
                (Bytes{0xD2, 0x2B, 0x00, static_cast<uint8_t>(k), 0, 0, 0}));
    } else {
      EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + 4),
                (Bytes{0x78, static_cast<uint8_t>(k), 0x00, static_cast<uint8_t>(k)}));
    }
  }
  EXPECT_EQ(reqs[6].byte(0), protocol() == 2 ? 0xD2 : 0x72);
  // reqs[6] reads message 2 and reqs[7] message 5; the message number sits at byte 3 in protocol 2
  // and at byte 1 in protocol 1.
  EXPECT_EQ(reqs[7].byte(protocol() == 2 ? 3 : 1), 5);
}

TEST_P(Messages, LongMessageChainIsReadBlockByBlock) {
  // Message 1 refers to a chain that starts at block 100 and holds 600 bytes.
  scale->putMessage(1, LongReference(100));
  Bytes first(256, 'a');
  // The chain's length is stored little-endian in bytes 0 and 1: 600 % 256 = 88 and 600 / 256 = 2.
  first[0] = 600 % 256;
  first[1] = 600 / 256;
  // With bytes 2 to 5 zeroed, the text of the first block starts at byte 6, so it holds 256 - 6 =
  // 250 'a' bytes.
  for (int i = 2; i < 6; ++i) first[static_cast<std::size_t>(i)] = 0;
  scale->putLongBlock(100, first);
  scale->putLongBlock(101, Bytes(256, 'b'));
  Bytes third(256, 'c');
  third[0] = 0xFF;  // a line break at the start of a block is text
  third[1] = 0xFF;
  scale->putLongBlock(102, third);
  // Returns 1 because only message 1 is in use, but numbers 0 and 1 both get a callback.
  ASSERT_EQ(kvscaleUploadMessage(0, Collect), 1);
  ASSERT_EQ(g_got.texts.size(), 2u);
  // 250 + 256 + 2 + 92 = 600, the length in block 100's header, so reading stops 94 bytes into
  // block 102.
  const std::string expected = std::string(250, 'a') + std::string(256, 'b') + "\xFF\xFF" +
                               std::string(92, 'c');
  // The 0xFF pair is expected as raw bytes converted through the code page, not turned into
  // "\r\n".
  EXPECT_EQ(textOf(1), kvs::SystemToUtf8(expected, "CP1256"));
  std::vector<int> blocks;
  // Counts requests whose first byte is 0x7A with the block number little-endian in bytes 1 and 2;
  // the same list is expected under both protocols.
  for (const auto& r : sent())
    if (r.byte(0) == 0x7A) blocks.push_back(r.byte(1) | r.byte(2) << 8);
  EXPECT_EQ(blocks, (std::vector<int>{100, 101, 102}));
}

TEST_P(Messages, ReadFailuresAreFailures) {
  // A chain whose first block is empty.
  scale->putMessage(3, LongReference(40));
  ASSERT_EQ(kvscaleDownLoadMessage(0, 1, "one", 0, nullptr), 0);
  // Block 40 was never stored, so reading message 3's chain fails and the whole upload returns -1.
  EXPECT_EQ(kvscaleUploadMessage(0, Collect), -1);
  // The three texts are for numbers 0, 1 and 2, which were reported before message 3 failed.
  ASSERT_EQ(g_got.texts.size(), 3u);  // what was reported stays reported
  EXPECT_EQ(textOf(1), "one");

  // A bitmap that cannot be read is not an empty store.
  g_got = {};
  // Refuses protocol-1 bitmap reads (first byte 0x78) and protocol-2 ones (byte 1 is 0x2B); the
  // same rule also makes the memory-card upload fail, and neither upload calls back.
  refuseWhen([](const Request& r) { return r.byte(0) == 0x78 || r.byte(1) == 0x2B; });
  EXPECT_EQ(kvscaleUploadMessage(0, Collect), -1);
  EXPECT_EQ(kvscaleUploadMessage_NewSDCard(0, Collect), -1);
  EXPECT_TRUE(g_got.texts.empty());
}

TEST_P(Messages, BreakBeforeTheBitmapEndsTheUploadWithNothing) {
  ASSERT_EQ(kvscaleDownLoadMessage(0, 0, "zero", 0, nullptr), 0);
  kvs::CurrentLink()->SetIsBreak(true);
  sim->clearRequests();
  // With the break flag set before the bitmap is read, the upload returns 0, sends nothing and
  // reports nothing.
  EXPECT_EQ(kvscaleUploadMessage(0, Collect), 0);
  EXPECT_TRUE(sent().empty());
  // A second upload reads normally and returns 1 for message 0, so the first upload left the flag
  // cleared.
  EXPECT_EQ(kvscaleUploadMessage(0, Collect), 1);  // the flag was cleared
  kvs::CurrentLink()->SetIsBreak(true);
  EXPECT_EQ(kvscaleUploadMessage_NewSDCard(0, Collect), 0);
}

TEST_P(Messages, BreakDuringTheMessageReadsEndsTheUpload) {
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(kvscaleDownLoadMessage(0, i, ("m" + std::to_string(i)).c_str(), 0, nullptr), 0);
  // The hook runs when the simulated scale sees each request, so the break is set in the middle of
  // the upload.
  scale->onRequest([](const Request& r) {
    const bool read = r.byte(0) == 0x72 || (r.byte(0) == 0xD2 && r.byte(1) == 0x2C);
    // Protocol-1 reads carry the message number at byte 1, protocol-2 reads at byte 3.
    const int no = r.byte(0) == 0x72 ? r.byte(1) : r.byte(3);
    if (read && no == 2) kvscaleSetTransBreak(0);  // pressed while message 2 travels
  });
  EXPECT_EQ(kvscaleUploadMessage(0, Collect), -1);
  // Only messages 0 and 1 are reported: the break raised during message 2's read ends the upload
  // with -1 before message 2's callback.
  EXPECT_EQ(g_got.texts.size(), 2u);
}

// Under both protocols, clearing sends a protocol-1 sized packet: 259 bytes that are zero except
// the first two, then two checksum bytes.
TEST_P(Messages, ClearGoesOutAsAProtocolOnePacket) {
  ASSERT_EQ(kvscaleDownLoadMessage(0, 1, "x", 0, nullptr), 0);
  sim->clearRequests();
  ASSERT_EQ(kvscaleClearMessage(), 0);
  EXPECT_TRUE(scale->messages().empty());
  const Request r = sent().at(0);
  EXPECT_EQ(r.packet.size(), 261u);
  EXPECT_TRUE(r.checksumOk);
  Bytes expected(259, 0);
  expected[0] = 0x0E;
  expected[1] = 0x08;
  EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + 259), expected);
  refuseWhen([](const Request&) { return true; });
  // When the scale refuses the clear, the call returns -1.
  EXPECT_EQ(kvscaleClearMessage(), -1);
}

// Memory-card messages go out as 256-byte text parts. Here 302 bytes of text need only parts 0 and
// 1, so just two packets are sent, each with the protocol-2 header under both protocols.
TEST_P(Messages, CardMessagesGoInPartsOf256Bytes) {
  std::string text(300, 'k');
  text[0] = 'K';
  ASSERT_EQ(kvscaleDownLoadMessage_NewSDCard(0, 700, (text + "\r\n").c_str(), 0), 0);
  const auto reqs = sent();
  ASSERT_EQ(reqs.size(), 2u);
  for (int p = 0; p < 2; ++p) {
    const Request& r = reqs[static_cast<std::size_t>(p)];
    EXPECT_EQ(r.packet.size(), 265u);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(Bytes(r.packet.begin(), r.packet.begin() + 7),
              (Bytes{0xD2, 0x39, 0x00, 700 % 256, 700 / 256, static_cast<uint8_t>(p), 0x00}));
  }
  // Part 1 carries characters 256 to 299, which are 44 'k's.
  EXPECT_EQ(std::string(reqs[1].packet.begin() + 7, reqs[1].packet.begin() + 7 + 44),
            std::string(44, 'k'));
  // The trailing "\r\n" is not sent: a zero byte follows the last 'k'.
  EXPECT_EQ(reqs[1].byte(7 + 44), 0);

  sim->clearRequests();
  // An empty card text sends nothing and still returns 0.
  ASSERT_EQ(kvscaleDownLoadMessage_NewSDCard(0, 3, "", 0), 0);
  EXPECT_TRUE(sent().empty());
  // The number travels in two bytes, so 70000 cannot be sent; it and -1 are refused with -2 before
  // any packet, and the classic download refuses -1 the same way.
  EXPECT_EQ(kvscaleDownLoadMessage_NewSDCard(0, 70000, "x", 0), -2);
  EXPECT_EQ(kvscaleDownLoadMessage_NewSDCard(0, -1, "x", 0), -2);
  EXPECT_EQ(kvscaleDownLoadMessage(0, -1, "x", 0, nullptr), -2);
  EXPECT_TRUE(sent().empty());
}

// The card upload reports only messages in use, unlike the classic upload, and the index is again
// the number plus one (3 gives 4).
TEST_P(Messages, CardMessagesComeBackTrimmed) {
  const std::string longText = std::string(700, 'L') + "end";
  ASSERT_EQ(kvscaleDownLoadMessage_NewSDCard(0, 3, longText.c_str(), 0), 0);
  // Leading blanks and the trailing 0xFF pair are trimmed when the message is read back, but the
  // inner 0x01 byte is kept.
  scale->putCardMessage(9, " \tspaced out\x01\xFF\xFF");
  sim->clearRequests();
  ASSERT_EQ(kvscaleUploadMessage_NewSDCard(0, Collect), 2);
  ASSERT_EQ(g_got.texts.size(), 2u);
  EXPECT_EQ(g_got.texts[0]["MsgId"], 3);
  EXPECT_EQ(g_got.indexes[0], 4);
  EXPECT_EQ(textOf(0), longText);
  EXPECT_EQ(g_got.texts[1]["MsgId"], 9);
  EXPECT_EQ(textOf(1), "spaced out\x01");
  // Eight bitmap blocks, then four parts per message.
  const auto reqs = sent();
  // 8 bitmap reads plus 4 parts for each of the 2 messages makes 16.
  ASSERT_EQ(reqs.size(), 8u + 8u);
  // reqs[9] is the second read for message 3: byte 5 holds part number 1.
  EXPECT_EQ(Bytes(reqs[9].packet.begin(), reqs[9].packet.begin() + 7),
            (Bytes{0xD2, 0x3A, 0x00, 3, 0, 1, 0}));
}

TEST_P(Messages, NotConnected) {
  // Drops the link set up by the fixture; every call below returns -1 and makes no callback.
  kvscaleDisConnect(0);
  EXPECT_EQ(kvscaleDownLoadMessage(0, 1, "x", 0, nullptr), -1);
  EXPECT_EQ(kvscaleUploadMessage(0, Collect), -1);
  EXPECT_EQ(kvscaleClearMessage(), -1);
  EXPECT_EQ(kvscaleDownLoadMessage_NewSDCard(0, 1, "x", 0), -1);
  EXPECT_EQ(kvscaleUploadMessage_NewSDCard(0, Collect), -1);
  EXPECT_TRUE(g_got.texts.empty());
}

// The same over a serial line: protocol-1 packets in bit-packed frames, protocol-2 packets in
// plain ones.
TEST_P(Messages, RoundTripOverASerialLine) {
  // Drops the fixture's network link so the calls below can only go through the serial simulator,
  // which answers from a fresh TextScale of the same protocol.
  kvscaleDisConnect(0);
  kvsim::Options o;
  o.protocol = protocol();
  o.udp = false;
  o.tcp = false;
  kvsim::ScaleSimulator serial(o);
  kvsim::TextScale memory(protocol());
  serial.setResponder(memory.responder());
  int32_t connected = 0;
  ASSERT_EQ(kvscaleConnect(serial.serialPath().c_str(), 9600, &connected), 0);
  ASSERT_EQ(kvscaleDownLoadMessage(0, 4, "Ripe\r\nmangoes", 0, nullptr), 0);
  EXPECT_EQ(kvsim::blockText(memory.messages().at(4)), "Ripe\r\nmangoes");
  ASSERT_EQ(kvscaleUploadMessage(0, Collect), 1);
  // Five texts, for numbers 0 to 4.
  ASSERT_EQ(g_got.texts.size(), 5u);
  EXPECT_EQ(textOf(4), "Ripe\r\nmangoes");
  ASSERT_EQ(kvscaleDownLoadMessage_NewSDCard(0, 6, std::string(260, 'p').c_str(), 0), 0);
  const auto card = memory.cardMessages();
  ASSERT_EQ(card.count(6), 1u);
  // The stored card message holds the 260 characters followed by a zero byte; only those 261 bytes
  // are compared.
  EXPECT_EQ(std::string(card.at(6).begin(), card.at(6).begin() + 261), std::string(260, 'p') + '\0');
  for (const auto& r : serial.requests()) {
    EXPECT_TRUE(r.checksumOk);
    // Packets starting with 0xD2 are left out of the frame check because card writes use them
    // under protocol 1 as well, as the card test above expects.
    if (!r.isConnect() && r.byte(0) != 0xD2) {
      EXPECT_EQ(r.frameProtocol, protocol());
    }
  }
  kvscaleDisConnect(0);
}

// Names the two runs of each test V1 and V2.
INSTANTIATE_TEST_SUITE_P(Protocols, Messages, ::testing::Values(1, 2),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace
