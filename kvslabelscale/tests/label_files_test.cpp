// Label-format files of the four layouts, made here from the layout tables, downloaded into label
// slots of a simulated scale: the header packet built from the field table, the bitmap and the
// settings block in 256-byte blocks; and the files that must be refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "table_fixture.h"
#include "transport_check.h"

using kvsim::Bytes;
using kvsim::Part;
using kvsim::Request;

namespace {

class LabelFiles : public kvsim::TableFixture, public ::testing::WithParamInterface<int> {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

void Put16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// One 16-byte field record: in-use flag, X, Y, and the single bytes at 6, 8, 10, 12 and 14.
struct FieldRec {
  int k;
  bool used;
  int x, y;
  uint8_t b6, b8, b10, b12, b14;
};

// The label header (968 bytes, or the 296-byte short header with 18 field records): width,
// height, field records at 6 + 16k, and the byte that goes to packet byte 5.
Bytes Header(std::size_t len, int width, int height, const std::vector<FieldRec>& fields,
             uint8_t last) {
  Bytes h(len, 0);
  Put16(h, 2, width);
  Put16(h, 4, height);
  for (const auto& f : fields) {
    const std::size_t r = 6 + 16 * static_cast<std::size_t>(f.k);
    h[r] = f.used ? 1 : 0;
    Put16(h, r + 2, f.x);
    Put16(h, r + 4, f.y);
    h[r + 6] = f.b6;
    h[r + 8] = f.b8;
    h[r + 10] = f.b10;
    h[r + 12] = f.b12;
    h[r + 14] = f.b14;
  }
  h[len == 968 ? 966 : 294] = last;
  return h;
}

Bytes Bitmap(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
  return b;
}

Bytes SettingsBlock() {
  Bytes s(1024);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(0xFF - (i & 0x7F));
  return s;
}

// A whole file: magic (and the word W for "DL"/"BL"), header, 8-byte block, bitmap, settings.
Bytes File(const std::string& magic, int W, const Bytes& header, const Bytes& bitmap,
           const Bytes& settings = {}) {
  Bytes f(magic.begin(), magic.end());
  if (magic == "DL" || magic == "BL") {
    f.push_back(static_cast<uint8_t>(W & 0xFF));
    f.push_back(static_cast<uint8_t>(W >> 8));
  }
  f.insert(f.end(), header.begin(), header.end());
  if (!magic.empty()) f.insert(f.end(), 8, 0x5A);
  f.insert(f.end(), bitmap.begin(), bitmap.end());
  f.insert(f.end(), settings.begin(), settings.end());
  return f;
}

const std::vector<FieldRec> kFields = {
    {1, true, 100, 20, 0, 0, 0, 0, 2},     // byte +7 = 2: X moves by width / 3
    {2, true, 300, 40, 0, 9, 2, 0, 2},     // 0 * 16 + 2 = 2: X moves by (0 + 3) * 16 dots
    {3, true, 10, 60, 5, 7, 1, 0x12, 9},   // byte +7 from record byte 8
    {4, false, 50, 70, 1, 0, 3, 0, 4},     // +7 = 1 * 16 + 4, X as stored
    {28, false, 7, 8, 0, 3, 0, 0, 0},      // unused but written
    {29, false, 9, 9, 0, 4, 0, 0, 0},      // unused: left zero
};

// The expected packet field k, written from the header packet table.
Bytes PacketField(bool used, int x, int y, uint8_t b5, uint8_t b6, uint8_t b7) {
  return {static_cast<uint8_t>(used ? 1 : 0), static_cast<uint8_t>(x & 0xFF),
          static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y & 0xFF),
          static_cast<uint8_t>(y >> 8), b5, b6, b7};
}

}  // namespace

TEST_P(LabelFiles, DlFileGoesToItsSlotAsHeaderBitmapAndSettings) {
  Connect(GetParam());
  const int width = 576, height = 240;  // 72 bytes a row
  const Bytes bitmap = Bitmap(72 * 240);
  const Bytes settings = SettingsBlock();
  const std::string path = Write("label.dl", File("DL", 980, Header(968, width, height, kFields, 0x33), bitmap, settings));
  ASSERT_EQ(kvscaleDownloadLabelFile(0, path.c_str(), 6, 1), 0);

  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u + 72u);  // header, 68 bitmap blocks, 4 settings blocks
  for (const auto& r : sent) {
    ASSERT_EQ(r.packet.size(), 261u);  // protocol 1 whatever the link
    EXPECT_TRUE(r.checksumOk);
  }
  EXPECT_EQ(Part(sent[0].packet, 0, 3), (Bytes{0x90, 0x00, 0x00}));
  const Bytes h = Part(sent[0].packet, 3, 256);
  EXPECT_EQ(Part(h, 0, 8), (Bytes{6, 0x40, 0x02, 240, 0, 0x33, 0, 0}));
  // Field 0 carries the fixed words of "DL" files: 233 in its bytes 6..7, 110 in 8..9.
  EXPECT_EQ(Part(h, 8, 8), PacketField(false, 0, 0, 0, 0, 110));
  EXPECT_EQ(Part(h, 16, 8), PacketField(true, 100 + 576 / 3, 20, 0, 0, 2));
  EXPECT_EQ(Part(h, 24, 8), PacketField(true, 300 + 3 * 16, 40, 2, 0, 2));
  EXPECT_EQ(Part(h, 32, 8), PacketField(true, 10, 60, 1, 0x12, 7));
  EXPECT_EQ(Part(h, 40, 8), PacketField(false, 50, 70, 3, 0, 0x14));
  EXPECT_EQ(Part(h, 8 + 8 * 28, 8), PacketField(false, 7, 8, 0, 0, 3));
  EXPECT_EQ(Part(h, 8 + 8 * 29, 16), Bytes(16, 0));

  for (int b = 0; b < 72; ++b) {
    const Bytes& p = sent[1 + static_cast<std::size_t>(b)].packet;
    EXPECT_EQ(Part(p, 0, 3), (Bytes{0x91, 0x00, static_cast<uint8_t>(b)})) << b;
    const Bytes want = b < 68 ? Part(bitmap, 256 * static_cast<std::size_t>(b),
                                     std::min<std::size_t>(256, bitmap.size() - 256 * static_cast<std::size_t>(b)))
                              : Part(settings, 256 * static_cast<std::size_t>(b - 68), 256);
    EXPECT_EQ(Part(p, 3, want.size()), want) << b;
  }
  // The last bitmap block runs past the bitmap: zeros.
  EXPECT_EQ(Part(sent[68].packet, 3 + 128, 128), Bytes(128, 0));
}

TEST_P(LabelFiles, EveryLayoutGivesItsHeaderAndTheDefaultSettingsWhenItHasNone) {
  Connect(GetParam());
  const Bytes bitmap = Bitmap(40 * 100);  // 320 dots wide, 100 rows
  struct Case {
    const char* name;
    Bytes file;
    int labelNo;
    uint8_t headerCmd, blockCmd, slot, byte0;
    uint8_t field0Last;  // byte +7 of field 0
  };
  std::vector<FieldRec> shortFields = kFields;
  shortFields.resize(3);
  shortFields.push_back({17, true, 1, 2, 0, 5, 0, 0, 0});
  const std::vector<Case> cases = {
      {"BL", File("BL", 1, Header(968, 320, 100, kFields, 1), bitmap), 15, 0x55, 0x56, 1, 1, 110},
      {"AL", File("AL", 0, Header(968, 320, 100, kFields, 1), bitmap), 13, 0x90, 0x91, 7, 13, 0},
      {"short", File("", 0, Header(296, 320, 100, shortFields, 1), bitmap), 14, 0x55, 0x56, 0, 0, 0},
  };
  for (const auto& c : cases) {
    _sim->clearRequests();
    const std::string path = Write(std::string("label.") + c.name, c.file);
    ASSERT_EQ(kvscaleDownloadLabelFile(0, path.c_str(), c.labelNo, 0), 0) << c.name;
    const auto sent = Sent();
    const std::size_t n = (100 * 56 + 255) / 256;  // 56-byte rows
    ASSERT_EQ(sent.size(), 1 + n + 4) << c.name;
    EXPECT_EQ(Part(sent[0].packet, 0, 3), (Bytes{c.headerCmd, c.slot, 0})) << c.name;
    const Bytes h = Part(sent[0].packet, 3, 256);
    EXPECT_EQ(Part(h, 0, 6), (Bytes{c.byte0, 0x40, 0x01, 100, 0, 1})) << c.name;
    EXPECT_EQ(h[15], c.field0Last) << c.name;
    EXPECT_EQ(Part(h, 16, 8), PacketField(true, 100 + 320 / 3, 20, 0, 0, 2)) << c.name;
    if (std::string(c.name) == "short") {
      EXPECT_EQ(Part(h, 8 + 8 * 17, 8), PacketField(true, 1, 2, 0, 0, 5));
      EXPECT_EQ(Part(h, 8 + 8 * 18, 8 * 12), Bytes(96, 0));  // fields 18..29 are empty
    } else {
      EXPECT_EQ(Part(h, 8 + 8 * 28, 8), PacketField(false, 7, 8, 0, 0, 3)) << c.name;
    }
    for (std::size_t b = 0; b < n + 4; ++b)
      EXPECT_EQ(Part(sent[1 + b].packet, 0, 3), (Bytes{c.blockCmd, c.slot, static_cast<uint8_t>(b)}));
    EXPECT_EQ(Part(sent[1].packet, 3, 256), Part(bitmap, 0, 256)) << c.name;
    // The default settings block.
    EXPECT_EQ(Part(sent[1 + n].packet, 3, 8), (Bytes{0xA1, 0xB2, 0, 0, 1, 1, 0, 0})) << c.name;
    EXPECT_EQ(Part(sent[2 + n].packet, 3, 12),
              (Bytes{0xFE, 0xFE, 0x00, 0x01, 'A', 'B', 'C', 0xFE, 0xFE, 0x01, 0x00, 0x00}));
    EXPECT_EQ(Part(sent[3 + n].packet, 3, 256), Bytes(256, 0));
  }
}

TEST_P(LabelFiles, TheWordOfDlFilesMovesTheBitmapAsStoredFilesExpect) {
  Connect(GetParam());
  const Bytes bitmap = Bitmap(8 * 10);  // 64 dots, 10 rows
  const Bytes file = File("DL", 0, Header(968, 64, 10, {}, 0), bitmap);
  // W = 0: the bitmap is read from the start of the file.
  ASSERT_EQ(kvscaleDownloadLabelFile(0, Write("w0.dl", file).c_str(), 6, 0), 0);
  EXPECT_EQ(Part(Sent().at(1).packet, 3, 80), Part(file, 0, 80));
  // W = 2: from the end of the file, where no bitmap is.
  _sim->clearRequests();
  Bytes atEnd = file;
  atEnd[2] = 2;
  EXPECT_EQ(kvscaleDownloadLabelFile(0, Write("w2.dl", atEnd).c_str(), 6, 0), -2);
  EXPECT_TRUE(Sent().empty());
}

TEST_P(LabelFiles, DlFileGoesTheSameOnEveryTransport) {
  const std::string path =
      Write("small.dl", File("DL", 980, Header(968, 64, 32, kFields, 0x33), Bitmap(8 * 32), SettingsBlock()));
  kvsim::ExpectSameOnEveryTransport(GetParam(), kvsim::FreshScale<kvsim::TableScale>(GetParam()),
                                    [&] { return std::to_string(kvscaleDownloadLabelFile(0, path.c_str(), 6, 1)); });
}

TEST_P(LabelFiles, FilesThatCannotBeReadWholeAreRefusedBeforeAnythingIsSent) {
  EXPECT_EQ(kvscaleDownloadLabelFile(0, "/nonexistent/label.dl", 6, 1), -1);  // no link first
  Connect(GetParam());
  const Bytes bitmap = Bitmap(72 * 240);
  const Bytes good = File("DL", 980, Header(968, 576, 240, kFields, 0), bitmap);
  Bytes truncatedBitmap(good.begin(), good.end() - 1);
  Bytes truncatedHeader(good.begin(), good.begin() + 500);
  Bytes otherLayout = File("BL", 980, Header(968, 576, 240, kFields, 0), bitmap);
  otherLayout[4] = 31;  // a header word above 30: the other header layout
  Bytes negative = File("AL", 0, Header(968, 576, -5, kFields, 0), {});
  const std::string folder = TempPath("folder");
  std::filesystem::create_directory(folder);
  struct Case {
    const char* name;
    std::string path;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"missing", TempPath("missing.dl"), -2},
      {"a folder", folder, -2},
      {"empty path", "", -2},
      {"truncated bitmap", Write("t1.dl", truncatedBitmap), -2},
      {"truncated header", Write("t2.dl", truncatedHeader), -2},
      {"one byte", Write("t3.dl", Bytes{'D'}), -2},
      {"other header layout", Write("t4.bl", otherLayout), -2},
      {"negative height", Write("t5.al", negative), -2},
      // 1024 bytes a row, 1025 rows: past the 1 MiB working buffer.
      {"oversized bitmap", Write("big.al", File("AL", 0, Header(968, 8192, 1025, {}, 0), {})), -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvscaleDownloadLabelFile(0, c.path.c_str(), 6, 1), c.result) << c.name;
  EXPECT_EQ(kvscaleDownloadLabelFile(0, nullptr, 6, 1), -2);
  EXPECT_TRUE(Sent().empty());
}

TEST_P(LabelFiles, APacketNotAcknowledgedOrABreakEndsTheTransfer) {
  Connect(GetParam());
  const std::string path = Write("label.dl", File("DL", 980, Header(968, 576, 240, kFields, 0), Bitmap(72 * 240)));
  _sim->setResponder([this](const Request& r) {
    if (r.byte(0) == 0x91 && r.byte(2) == 3) return kvsim::Response::refuse();
    return _scale->handle(r);
  });
  EXPECT_EQ(kvscaleDownloadLabelFile(0, path.c_str(), 6, 1), -1);
  for (const auto& r : Sent()) EXPECT_LE(r.byte(2), 3) << "a block after the refused one";

  Connect(GetParam());
  BreakAt(10);
  EXPECT_EQ(kvscaleDownloadLabelFile(0, path.c_str(), 6, 1), -1);
  _sim->waitForRequests(11, std::chrono::seconds(2));
  EXPECT_EQ(Sent().size(), 11u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, LabelFiles, ::testing::Values(1, 2),
                         [](const auto& info) { return "Protocol" + std::to_string(info.param); });
