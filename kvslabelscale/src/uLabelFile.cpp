/*
 * Reads a label-format file into a TLabelFile, builds the scale's 256-byte label header packet
 * from its header, and supplies the default settings block and the bitmap block count.
 * ReadLabelFile picks the layout from the first two bytes. It either copies the 968-byte header or
 * widens a short header into the same slots. It then reads width/8 × height bitmap bytes and takes
 * a trailing settings block only when the file ends exactly after it. BuildLabelHeaderPacket later
 * walks the header's 30 field records of 16 bytes, starting at byte 6.
 */
#include "uLabelFile.h"

#include <cstring>

#include "platform/files.h"
#include "uGlobal.h"

namespace kvs {

namespace {

// Little-endian; the cast to int16_t makes 0xFFFF read as -1, which is how a negative width or
// height reaches the check after the header is filled.
int ReadI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
unsigned ReadU16(const uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }
void WriteU16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

constexpr std::size_t kFieldCount = 30;
constexpr std::size_t kShortFieldCount = 18;
constexpr std::size_t kFieldRecordLen = 16;

}  // namespace

int ReadLabelFile(const std::string& path, int labelNo, TLabelFile& out) {
  // Reset first so nothing from an earlier call survives; on a failure return, the parts read so
  // far stay in `out`.
  out = {};
  if (path.empty()) return -2;
  platform::File file;
  if (!file.OpenRead(path)) return -2;
  const uint64_t size = file.Size();

  uint8_t magic[2] = {};
  if (!file.ReadAt(0, magic, 2)) return -2;
  const bool dl = magic[0] == 'D' && magic[1] == 'L';
  const bool bl = magic[0] == 'B' && magic[1] == 'L';
  const bool al = magic[0] == 'A' && magic[1] == 'L';

  uint64_t bitmapAt = 0;
  if (dl || bl || al) {
    // "DL" and "BL" carry the word W after the magic, so their header starts at 4; "AL" has no W.
    const uint64_t headerAt = al ? 2 : 4;
    // Header and the 8-byte block that follows it (read by the format, used by nothing).
    if (size < headerAt + kLabelHeaderLen + 8) return -2;
    if (!file.ReadAt(headerAt, out.header.data(), kLabelHeaderLen)) return -2;
    // The other header layout of "BL" and "AL" files begins with a word above 30; the scale
    // could not be given a header from it.
    if ((bl || al) && ReadU16(out.header.data()) > 30) return -2;
    bitmapAt = headerAt + kLabelHeaderLen + 8;
    if (!al) {
      uint8_t w[2] = {};
      if (!file.ReadAt(2, w, 2)) return -2;
      const unsigned W = ReadU16(w);
      if (W == 0) bitmapAt = 0;
      if (W == 2) bitmapAt = size;
    }
  } else {
    std::array<uint8_t, kLabelShortHeaderLen> shortHeader{};
    if (size < kLabelShortHeaderLen) return -2;
    if (!file.ReadAt(0, shortHeader.data(), shortHeader.size())) return -2;
    // Width, height and the 18 field records; records 18..29 stay empty.
    std::memcpy(out.header.data() + 2, shortHeader.data() + 2,
                4 + kShortFieldCount * kFieldRecordLen);
    // Byte 294 of the short header goes to header byte 966, the slot BuildLabelHeaderPacket sends
    // as packet byte 5.
    out.header[966] = shortHeader[294];
    bitmapAt = kLabelShortHeaderLen;
  }

  // Only the low byte of labelNo is kept.
  out.header[0] = static_cast<uint8_t>(labelNo);
  if (dl || bl) {
    WriteU16(out.header.data() + 12, 233);
    WriteU16(out.header.data() + 14, 110);
  }
  out.width = ReadI16(out.header.data() + 2);
  out.height = ReadI16(out.header.data() + 4);
  if (out.width < 0 || out.height < 0) return -2;

  // width/8 rounds down: width 100 and height 50 give 12 × 50 = 600 bytes.
  const uint64_t bitmapLen = static_cast<uint64_t>(out.width / 8) * static_cast<uint64_t>(out.height);
  if (bitmapLen > kLabelBitmapMax) return -1;
  if (bitmapAt + bitmapLen > size) return -2;
  out.bitmap.resize(bitmapLen);
  if (bitmapLen > 0 && !file.ReadAt(bitmapAt, out.bitmap.data(), bitmapLen)) return -2;

  const uint64_t after = bitmapAt + bitmapLen;
  // A tail of any other length, longer or shorter, gets the default block instead.
  if (after + kLabelSettingsLen == size) {
    if (!file.ReadAt(after, out.settings.data(), kLabelSettingsLen)) return -2;
  } else {
    out.settings = FillDefaultLabelBlock();
  }
  return 0;
}

std::array<uint8_t, 256> BuildLabelHeaderPacket(const LabelHeader& header, int labelNo) {
  std::array<uint8_t, 256> p{};
  // Slots from 14 on are sent 14 lower (15 becomes 1); lower slots go unchanged.
  p[0] = static_cast<uint8_t>(labelNo >= 14 ? labelNo - 14 : labelNo);
  p[1] = header[2];
  p[2] = header[3];
  p[3] = header[4];
  p[4] = header[5];
  p[5] = header[966];
  // Record k sits at header byte 6 + 16k and lands at packet byte 8 + 8k, so the 30 entries fill
  // bytes 8..247.
  for (std::size_t k = 0; k < kFieldCount; ++k) {
    const uint8_t* rec = header.data() + 6 + kFieldRecordLen * k;
    const bool inUse = rec[0] != 0;
    // An unused record 29 leaves its entry all zero; every other unused record is still written,
    // with byte 0 set to 0.
    if (k == 29 && !inUse) continue;
    uint8_t* f = p.data() + 8 + 8 * k;
    uint8_t last = rec[8];
    if (k == 1) last = rec[14];
    // rec[6] becomes the high nibble: rec[6] = 1 and rec[14] = 2 give 18. For these two fields,
    // `last` equals 2 only when rec[6] is 0.
    if (k == 2 || k == 4) last = static_cast<uint8_t>(rec[6] * 16 + rec[14]);
    unsigned x = ReadU16(rec + 2);
    // Alignment 2 of these fields: the scale takes X at the far edge, one extent further on.
    if ((k == 1 || k == 2 || k == 4) && last == 2)
      x = static_cast<uint16_t>(x + static_cast<unsigned>(LabelFieldExtent(header, static_cast<int>(k))));
    f[0] = inUse ? 1 : 0;
    WriteU16(f + 1, x);
    f[3] = rec[4];
    f[4] = rec[5];
    f[5] = rec[10];
    f[6] = rec[12];
    f[7] = last;
  }
  return p;
}

LabelSettings FillDefaultLabelBlock() {
  LabelSettings b{};
  b[0] = 0xA1;
  b[1] = 0xB2;
  b[4] = 0x01;
  b[5] = 0x01;
  b[256] = 0xFE;
  b[257] = 0xFE;
  b[258] = 0x00;
  b[259] = 0x01;
  b[260] = 'A';
  b[261] = 'B';
  b[262] = 'C';
  b[263] = 0xFE;
  b[264] = 0xFE;
  b[265] = 0x01;
  b[266] = 0x00;
  return b;
}

int LabelBitmapBlocks(int height, int mode) {
  // Rows times bytes per row, divided by 256 and rounded up: height 100 in mode 1 gives 7200/256 →
  // 29 blocks; in any other mode, 5600/256 → 22.
  return static_cast<int>(CeilDiv(static_cast<int64_t>(height) * (mode == 1 ? 72 : 56), 256));
}

}  // namespace kvs
