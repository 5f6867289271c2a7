// Font family: rendering the font library, the custom fonts and the rare characters on the PC,
// the code list, and sending font files, rare characters and input-method data to the scale.
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ScaleComm.h"
#include "platform/files.h"
#include "platform/font_dialog.h"
#include "kvslabelscale.h"
#include "uCreateFont.h"
#include "uGlobal.h"
#include "uScaleDllExport.h"

using namespace kvs;

namespace {

constexpr std::size_t kBlock = 256;
constexpr int kImFirstBlock = 864;
const std::array<uint8_t, 3> kRareIndexHeadPV2 = {0xD2, 0x12, 0x00};
const std::array<uint8_t, 3> kRareFontHeadPV2 = {0xD2, 0x13, 0x00};

std::optional<std::vector<uint8_t>> ReadWhole(const std::string& path) {
  std::ifstream in(platform::NativePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Block b of a file: 256 bytes, zeros after the end of the file.
std::array<uint8_t, kBlock> BlockOf(const std::vector<uint8_t>& file, std::size_t b) {
  std::array<uint8_t, kBlock> block{};
  const std::size_t from = b * kBlock;
  const std::size_t n = std::min(kBlock, file.size() - from);
  std::memcpy(block.data(), file.data() + from, n);
  return block;
}

std::size_t BlockCount(const std::vector<uint8_t>& file) { return (file.size() + kBlock - 1) / kBlock; }

void Progress(TDataCallBackProc callback, const char* text, int index, int total) {
  if (callback) callback(text, index, total);
}

// A protocol-1 block packet: command byte, block number little-endian, 256 data bytes.
bool SendBlockPV1(TKVScaleComm& link, uint8_t command, uint16_t blockNo,
                  const std::array<uint8_t, kBlock>& data) {
  link.Buffer.fill(0);
  std::memcpy(link.Buffer.data(), data.data(), data.size());
  return link.DownloadDataOld(command, blockNo);
}

// A custom-font block packet: 0x5F, font number, block number little-endian, 256 data bytes and
// the sum of bytes 0..259, low byte first.
bool SendCustomFontBlock(TKVScaleComm& link, uint8_t fontNo, uint16_t blockNo,
                         const std::array<uint8_t, kBlock>& data) {
  std::array<uint8_t, 262> packet{};
  packet[0] = 0x5F;
  packet[1] = fontNo;
  packet[2] = static_cast<uint8_t>(blockNo & 0xFF);
  packet[3] = static_cast<uint8_t>(blockNo >> 8);
  std::memcpy(packet.data() + 4, data.data(), data.size());
  SetPacketChecksum(packet, 0, 259, 260);
  return link.SendDataBuff(packet, spoKALVOR_PV1, static_cast<int>(packet.size()));
}

// Sends one row of a font table. A missing or empty file, and a row that is not sent, pass. A
// block that is not acknowledged, or a break, fails the row.
bool SendFontFile(TKVScaleComm& link, const TFontFileEntry& row, TDataCallBackProc callback,
                  bool protocol2 = false) {
  const auto file = ReadWhole(FontFolder() + row.name);
  if (!file || file->empty() || row.command == 0) return true;
  const std::size_t blocks = BlockCount(*file);
  for (std::size_t b = 0; b < blocks; ++b) {
    Progress(callback, row.name, static_cast<int>(b), static_cast<int>(blocks) - 1);
    if (link.IsBreak()) return false;
    const auto data = BlockOf(*file, b);
    bool sent = false;
    if (protocol2) {
      std::array<uint8_t, 7> head{};
      SetPacketHead(head, row.command == 0x12 ? kRareIndexHeadPV2 : kRareFontHeadPV2,
                    static_cast<uint32_t>(b));
      sent = link.DownloadDataEx(head, data, true);
    } else if (row.command == 0x5F) {
      sent = SendCustomFontBlock(link, static_cast<uint8_t>(row.base & 0xFF),
                                 static_cast<uint16_t>(b), data);
    } else {
      sent = SendBlockPV1(link, row.command,
                          static_cast<uint16_t>((static_cast<std::size_t>(row.base) + b) % 65536), data);
    }
    if (!sent) return false;
  }
  return true;
}

// UTF-16 (host order) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint16_t* text) {
  std::string out;
  if (!text) return out;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// A face name from the host: system code page to the UTF-8 that fontconfig reads.
std::string FaceName(const std::string& text) { return SystemToUtf8(text); }

}  // namespace

extern "C" {

KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleLoadHZCode(KVS_BOOL isFull) {
  return Guarded(KVS_BOOL{0}, [&]() -> KVS_BOOL {
    FontGeneratorLock lock;
    return LoadHzCodeTable(isFull != 0) ? 1 : 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleCreateFontLib(const char* json, TDataCallBackProc callback) {
  return Guarded(int32_t{-1}, [&]() -> int32_t {
    const auto request = ParseHostJson(json);
    if (request.is_discarded() || !request.is_object()) return -1;
    FontGeneratorLock lock;
    const bool ok = BuildFontLibrary(
        FaceName(JsonText(request, "DoubleFontName")), FaceName(JsonText(request, "SingleFontName")),
        static_cast<int>(JsonInt(request, "SingleFntCharSet")),
        static_cast<int>(JsonInt(request, "DoubleFntCharSet")),
        static_cast<int>(JsonInt(request, "DoubleWeight")), JsonBool(request, "isDownDoubleFont"),
        static_cast<int>(JsonInt(request, "SingleWeight")),
        static_cast<int>(JsonInt(request, "FntStart")), static_cast<int>(JsonInt(request, "FntEnd")),
        callback);
    return ok ? 0 : -1;
  });
}

// The platform's font dialog on the caller's thread (none on Linux: there the answer is a
// cancel). Only a confirmed choice reaches the host's value.
KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleGetFontCharset(const char* fontName, int32_t* charset) {
  return Guarded(KVS_BOOL{0}, [&]() -> KVS_BOOL {
    if (!fontName || !charset) return 0;
    const auto chosen = platform::ChooseFontCharset(
        FaceName(fontName), static_cast<uint8_t>(static_cast<uint32_t>(*charset) & 0xFF));
    if (!chosen) return 0;
    *charset = *chosen;
    return 1;
  });
}

KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleCreateCustomFont(const char* fontName,
                                                       TDataCallBackProc callback) {
  return Guarded(KVS_BOOL{0}, [&]() -> KVS_BOOL {
    FontGeneratorLock lock;
    return BuildCustomFonts(FaceName(fontName ? fontName : ""), callback) ? 1 : 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleCreateRarewords(TDataCallBackProc callback) {
  return Guarded(int32_t{-1}, [&]() -> int32_t {
    FontGeneratorLock lock;
    const std::string song = "宋体";
    return BuildFontLibrary(song, song, 134, 134, 4, false, 4, 6, 6, callback) ? 0 : -1;
  });
}

KVS_EXPORT KVS_BOOL KVS_STDCALL kvscaleDownloadCustomFontFile(int32_t /*reserved*/,
                                                             TDataCallBackProc callback) {
  return LinkExportBool([&](TKVScaleComm& link) {
    for (const TFontFileEntry& row : FontFileTable) {
      if (!SendFontFile(link, row, callback)) return false;
    }
    return true;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadRarewords(int32_t /*reserved*/,
                                                        TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const bool protocol2 = link.SCale_Protocol() == spoKALVOR_PV2;
    const TFontFileEntry& index = RareFontTable[protocol2 ? 2 : 0];
    const TFontFileEntry& font = RareFontTable[protocol2 ? 3 : 1];
    // Both files go in turn; the font's result is the answer.
    SendFontFile(link, index, callback, protocol2);
    return SendFontFile(link, font, callback, protocol2) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadIM(int32_t /*reserved*/, const uint16_t* fileName,
                                                 TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const auto file = ReadWhole(Utf16ToUtf8(fileName));
    if (!file) return -2;
    // An empty file has nothing to send.
    const std::size_t blocks = BlockCount(*file);
    for (std::size_t b = 0; b < blocks; ++b) {
      Progress(callback, "", static_cast<int>(b) + 1, static_cast<int>(blocks));
      if (link.IsBreak()) return -1;
      if (!SendBlockPV1(link, 0, static_cast<uint16_t>((kImFirstBlock + b) % 65536),
                        BlockOf(*file, b))) {
        return -1;
      }
    }
    return 0;
  });
}

}  // extern "C"
