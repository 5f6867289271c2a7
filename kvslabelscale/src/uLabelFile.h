// Label-format files: the layout of a printed label (size, printed fields, bitmap) as the PC
// designs it, in four file layouts told apart by their first two bytes, turned into the scale's
// label header packet, bitmap blocks and settings block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvs {

inline constexpr std::size_t kLabelHeaderLen = 968;
inline constexpr std::size_t kLabelShortHeaderLen = 296;
inline constexpr std::size_t kLabelSettingsLen = 1024;
// The working buffer of a label bitmap: larger labels are refused.
inline constexpr std::size_t kLabelBitmapMax = 1048576;

using LabelHeader = std::array<uint8_t, kLabelHeaderLen>;
using LabelSettings = std::array<uint8_t, kLabelSettingsLen>;

struct TLabelFile {
  LabelHeader header{};  // the label header, labelNo in byte 0
  std::vector<uint8_t> bitmap;
  LabelSettings settings{};  // the file's settings block, or the default one
  int width = 0;             // dots
  int height = 0;            // dots, rows of the bitmap
};

// Reads a label-format file for the slot labelNo:
//   "DL", "BL": magic, a word W, the 968-byte header at 4, an 8-byte block, the bitmap at 980;
//   "AL": magic, the header at 2, an 8-byte block, the bitmap at 978;
//   anything else: a 296-byte short header at 0 (18 field records), the bitmap at 296.
// A trailing 1,024-byte settings block is taken when the file ends exactly after it.
// W of "DL" and "BL" files moves the bitmap as stored files expect: 0 reads it from the start
// of the file, 2 from its end, any other value from 980.
// Returns 0; -2 for a file that is missing, cannot be read, is shorter than its layout says, has
// a negative size, or is a "BL"/"AL" file of the other header layout (first word above 30);
// -1 for a bitmap larger than the working buffer.
int ReadLabelFile(const std::string& path, int labelNo, TLabelFile& out);

// The scale's 256-byte label header packet built from the header and its field table.
std::array<uint8_t, 256> BuildLabelHeaderPacket(const LabelHeader& header, int labelNo);

// The settings block sent when the file has none.
LabelSettings FillDefaultLabelBlock();

// Bitmap blocks of 256 bytes for a label of `height` rows: 72-byte rows in mode 1, else 56.
int LabelBitmapBlocks(int height, int mode);

}  // namespace kvs
