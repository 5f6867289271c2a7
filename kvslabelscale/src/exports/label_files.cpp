// Label-format files downloaded into a label slot of the scale: the header packet, then the
// bitmap and the settings block in blocks of 256 bytes, all as protocol-1 packets.
#include <algorithm>
#include <cstring>
#include <string>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadTables.h"
#include "uLabelFile.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

constexpr int kSettingsBlocks = static_cast<int>(kLabelSettingsLen / 256);

int SendLabelFile(TKVScaleComm& link, const std::string& path, int labelNo, int mode) {
  // The whole file is read and checked before the first packet: a bad file leaves the slot as
  // it was.
  TLabelFile file;
  if (const int r = ReadLabelFile(path, labelNo, file); r != 0) return r;
  const bool high = labelNo >= 14;
  const uint8_t headerCmd = high ? heads::LabelHeaderHigh : heads::LabelHeaderLow;
  const uint8_t blockCmd = high ? heads::LabelBlockHigh : heads::LabelBlockLow;
  const auto slot = static_cast<uint16_t>(high ? labelNo - 14 : labelNo - 6);
  const int n = LabelBitmapBlocks(file.height, mode);

  const auto header = BuildLabelHeaderPacket(file.header, labelNo);
  link.Buffer.fill(0);
  std::memcpy(link.Buffer.data(), header.data(), header.size());
  if (!link.DownloadDataOld(headerCmd, slot)) return -1;

  // The 16-bit index carries the slot in its low byte and the block number in its high byte.
  for (int b = 0; b < n + kSettingsBlocks; ++b) {
    link.Buffer.fill(0);
    if (b < n) {
      const std::size_t from = static_cast<std::size_t>(b) * 256;
      if (from < file.bitmap.size())
        std::memcpy(link.Buffer.data(), file.bitmap.data() + from,
                    std::min<std::size_t>(256, file.bitmap.size() - from));
    } else {
      std::memcpy(link.Buffer.data(), file.settings.data() + 256 * static_cast<std::size_t>(b - n), 256);
    }
    const auto index = static_cast<uint16_t>(slot + static_cast<unsigned>(b) * 256);
    if (!link.DownloadDataOld(blockCmd, index)) return -1;
  }
  return 0;
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownloadLabelFile(int32_t /*reserved*/,
                                                        const char* labelPath, int32_t labelNo,
                                                        int32_t mode) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    if (!labelPath) return -2;
    return SendLabelFile(link, labelPath, labelNo, mode);
  });
}

}  // extern "C"
