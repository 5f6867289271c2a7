// Font files, rare characters and input-method data sent to a simulated scale: the packets are
// read back with the simulator's own decoding and compared with the files they came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font_folder.h"
#include "kvslabelscale.h"
#include "scale_simulator.h"
#include "transport_check.h"

namespace fs = std::filesystem;
using kvsim::Bytes;
using kvsim::Request;
using kvsim::Response;

namespace {

using kvsim::g_progress;

Bytes Pattern(std::size_t n, uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// Block b of a file as the scale must receive it: 256 bytes, zeros after the end.
Bytes BlockOf(const Bytes& file, std::size_t b) {
  Bytes out(256, 0);
  for (std::size_t i = 0; i < 256 && b * 256 + i < file.size(); ++i) out[i] = file[b * 256 + i];
  return out;
}

Bytes Slice(const Request& r, std::size_t from, std::size_t n) {
  return Bytes(r.packet.begin() + static_cast<long>(from), r.packet.begin() + static_cast<long>(from + n));
}

class FontDownload : public ::testing::Test {
 protected:
  void TearDown() override { kvscaleDisConnect(0); }
  void Connect(int protocol, kvsim::Responder responder = nullptr) {
    kvsim::Options o;
    o.protocol = protocol;
    o.serial = false;
    _sim = std::make_unique<kvsim::ScaleSimulator>(o);
    if (responder) {
      _sim->setResponder([this, responder](const Request& r) {
        return r.isConnect() || r.isDisconnect() ? _sim->defaultResponse(r) : responder(r);
      });
    }
    int32_t connected = 0;
    ASSERT_EQ(kvscaleConnect(_sim->host().c_str(), 0, &connected), 0);
    _sim->clearRequests();
  }
  void File(const std::string& name, const Bytes& bytes) const { _fonts.Write(name, bytes); }
  std::vector<Request> Sent() const {
    std::vector<Request> out;
    for (const auto& r : _sim->requests())
      if (!r.isConnect() && !r.isDisconnect()) out.push_back(r);
    return out;
  }
  // A path (ASCII here) as the zero-terminated UTF-16 text the host passes.
  static std::vector<uint16_t> Utf16(const fs::path& p) {
    const std::string s = p.string();
    std::vector<uint16_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
  }
  // The host's stop button, pressed while the second block of a transfer travels.
  static kvsim::Responder BreakAtSecondBlock() {
    auto count = std::make_shared<int>(0);
    return [count](const Request&) {
      if (++*count == 2) kvscaleSetTransBreak(0);
      return Response::ack();
    };
  }
  kvsim::FontFolder _fonts;
  const fs::path& _dir = _fonts.path();
  std::unique_ptr<kvsim::ScaleSimulator> _sim;
};

TEST_F(FontDownload, FontFilesGoInTableOrderEachWithItsPacket) {
  const Bytes basic = Pattern(1000, 1);   // row 0: protocol-1 blocks from 256, command 03
  const Bytes custom = Pattern(600, 50);  // row 5: custom-font packets, font 1
  const Bytes small = Pattern(300, 90);   // row 26: protocol-1 blocks from 0, command 95
  File("8x16.fnt", basic);
  File("16x24.fnt", custom);
  File("8H16.fnt", small);
  File("24x72.fnt", Pattern(500, 3));  // a row that is never sent
  File("32x24.fnt", {});               // an empty file passes unsent
  Connect(1);
  ASSERT_EQ(kvscaleDownloadCustomFontFile(0, kvsim::RecordProgress), 1);

  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u + 3u + 2u);
  for (std::size_t b = 0; b < 4; ++b) {
    const Request& r = sent[b];
    ASSERT_EQ(r.packet.size(), 261u);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(r.byte(0), 0x03);
    EXPECT_EQ(r.byte(1) | r.byte(2) << 8, 256 + static_cast<int>(b));
    EXPECT_EQ(Slice(r, 3, 256), BlockOf(basic, b));
  }
  for (std::size_t b = 0; b < 3; ++b) {
    const Request& r = sent[4 + b];
    ASSERT_EQ(r.packet.size(), 262u);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(r.byte(0), 0x5F);
    EXPECT_EQ(r.byte(1), 0x01);
    EXPECT_EQ(r.byte(2) | r.byte(3) << 8, static_cast<int>(b));
    EXPECT_EQ(Slice(r, 4, 256), BlockOf(custom, b));
  }
  // The third block carries 88 bytes of the file and 168 zeros.
  EXPECT_EQ(Slice(sent[6], 4 + 88, 168), Bytes(168, 0));
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_EQ(sent[7 + b].byte(0), 0x95);
    EXPECT_EQ(sent[7 + b].byte(1), b);
    EXPECT_EQ(Slice(sent[7 + b], 3, 256), BlockOf(small, b));
  }
  ASSERT_EQ(g_progress.size(), 9u);
  EXPECT_EQ(g_progress[0].text, "8x16.fnt");
  EXPECT_EQ(g_progress[3].index, 3);
  EXPECT_EQ(g_progress[3].total, 3);
  EXPECT_EQ(g_progress[6].text, "16x24.fnt");
  EXPECT_EQ(g_progress[6].total, 2);
}

// The custom-font blocks (262-byte packets, bit-packed in a serial frame), the rare characters
// and the input-method data reach the scale the same over every transport.
TEST_F(FontDownload, DownloadsGoTheSameOnEveryTransport) {
  File("16x24.fnt", Pattern(600, 50));
  File("OTHERHZ.Hex", Pattern(12, 7));
  File("OTHERHZ.FNT", Pattern(300, 11));
  File("im.dat", Pattern(257, 21));
  const std::vector<uint16_t> im = Utf16(_dir / "im.dat");
  kvsim::ExpectSameOnEveryTransport(1, [] { return kvsim::Responder(); }, [&] {
    return std::to_string(kvscaleDownloadCustomFontFile(0, nullptr)) + " " +
           std::to_string(kvscaleDownLoadRarewords(0, nullptr)) + " " +
           std::to_string(kvscaleDownLoadIM(0, im.data(), nullptr));
  });
}

TEST_F(FontDownload, RefusedBlockStopsAtThatRow) {
  File("16x24.fnt", Pattern(600, 5));
  File("8H16.fnt", Pattern(300, 9));
  Connect(1, [](const Request& r) { return r.byte(0) == 0x5F ? Response::refuse() : Response::ack(); });
  EXPECT_EQ(kvscaleDownloadCustomFontFile(0, nullptr), 0);
  for (const auto& r : Sent()) EXPECT_NE(r.byte(0), 0x95);
}

TEST_F(FontDownload, RareCharactersTravelAsTheProtocolAsks) {
  const Bytes index = Pattern(12, 7);
  const Bytes font = Pattern(301 * 256 + 10, 11);
  File("OTHERHZ.Hex", index);
  File("OTHERHZ.FNT", font);

  Connect(2);
  ASSERT_EQ(kvscaleDownLoadRarewords(0, nullptr), 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u + 302u);
  EXPECT_EQ(Slice(sent[0], 0, 7), (Bytes{0xD2, 0x12, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(sent[0], 7, 256), BlockOf(index, 0));
  const Request& block300 = sent[1 + 300];
  ASSERT_EQ(block300.packet.size(), 265u);
  EXPECT_TRUE(block300.checksumOk);
  EXPECT_EQ(Slice(block300, 0, 7), (Bytes{0xD2, 0x13, 0x00, 0x2C, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Slice(block300, 7, 256), BlockOf(font, 300));
  kvscaleDisConnect(0);

  Connect(1);
  ASSERT_EQ(kvscaleDownLoadRarewords(0, nullptr), 0);
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u + 302u);
  EXPECT_EQ(sent[0].byte(0), 0x92);
  EXPECT_EQ(sent[1].byte(0), 0x93);
  EXPECT_EQ(sent[1 + 300].byte(1) | sent[1 + 300].byte(2) << 8, 300);
  EXPECT_EQ(Slice(sent[1 + 300], 3, 256), BlockOf(font, 300));

  // A refused index still lets the font go; the font's result is the answer.
  kvscaleDisConnect(0);
  Connect(1, [](const Request& r) { return r.byte(0) == 0x92 ? Response::refuse() : Response::ack(); });
  EXPECT_EQ(kvscaleDownLoadRarewords(0, nullptr), 0);
  EXPECT_GT(Sent().size(), 300u);
}

TEST_F(FontDownload, InputMethodData) {
  EXPECT_EQ(kvscaleDownLoadIM(0, Utf16(_dir / "im.dat").data(), nullptr), -1);  // not connected

  const Bytes im = Pattern(257, 21);
  File("im.dat", im);
  File("empty.dat", {});
  Connect(1);
  ASSERT_EQ(kvscaleDownLoadIM(0, Utf16(_dir / "im.dat").data(), kvsim::RecordProgress), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_EQ(sent[b].byte(0), 0x00);
    EXPECT_EQ(sent[b].byte(1) | sent[b].byte(2) << 8, 864 + static_cast<int>(b));
    EXPECT_EQ(Slice(sent[b], 3, 256), BlockOf(im, b));
  }
  ASSERT_EQ(g_progress.size(), 2u);
  EXPECT_EQ(g_progress[0].text, "");
  EXPECT_EQ(g_progress[0].index, 1);
  EXPECT_EQ(g_progress[1].index, 2);
  EXPECT_EQ(g_progress[1].total, 2);

  _sim->clearRequests();
  EXPECT_EQ(kvscaleDownLoadIM(0, Utf16(_dir / "empty.dat").data(), nullptr), 0);
  EXPECT_EQ(kvscaleDownLoadIM(0, Utf16(_dir / "missing.dat").data(), nullptr), -2);
  EXPECT_EQ(kvscaleDownLoadIM(0, nullptr, nullptr), -2);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(FontDownload, BreakStopsEachDownload) {
  File("16x24.fnt", Pattern(256 * 5, 3));
  File("8H16.fnt", Pattern(300, 9));
  File("OTHERHZ.FNT", Pattern(256 * 5, 4));
  File("im.dat", Pattern(256 * 5, 5));
  struct Case {
    const char* name;
    int protocol;
    std::function<int()> run;
  };
  const std::vector<uint16_t> im = Utf16(_dir / "im.dat");
  const Case cases[] = {
      {"custom fonts", 1, [] { return kvscaleDownloadCustomFontFile(0, nullptr) ? 0 : -1; }},
      {"rare characters", 2, [] { return kvscaleDownLoadRarewords(0, nullptr); }},
      {"input method", 1, [&] { return kvscaleDownLoadIM(0, im.data(), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.protocol, BreakAtSecondBlock());
    EXPECT_EQ(c.run(), -1);
    // Nothing goes after the block during which the break came (the simulator records a
    // request once its script has run, so wait for the second one to be written down).
    _sim->waitForRequests(2, std::chrono::seconds(2));
    EXPECT_EQ(Sent().size(), 2u);
    kvscaleDisConnect(0);
  }
}

}  // namespace
