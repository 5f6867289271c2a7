// Command heads of the PLU, hot-key and sale-record families (kept beside uCmdHeadDef.h so
// that each family's block stands on its own).
#pragma once

#include <array>
#include <cstdint>

namespace kvs::heads {

// ---- PLU records ----
inline constexpr uint8_t PluDownloadFirstPV1 = 0x0B;  // block 0
inline constexpr uint8_t PluDownloadPV1 = 0x01;       // later blocks
inline constexpr uint8_t PluName2DownloadPV1 = 0xA2;
inline constexpr uint8_t PluName2UploadPV1 = 0xA3;
inline constexpr std::array<uint8_t, 3> PluDownloadPV2 = {0xD2, 0x02, 0x00};
inline constexpr std::array<uint8_t, 3> TableUploadPV1 = {0x0E, 0x03, 0x00};  // PLUs and tables
inline constexpr uint8_t PluBlockMark = 0x80;  // after the block number: a PLU block, not a table
inline constexpr std::array<uint8_t, 3> PluUploadPV2 = {0xD2, 0x1A, 0x00};
inline constexpr std::array<uint8_t, 3> PriceUpdatePV1 = {0x0E, 0x06, 0x00};
inline constexpr std::array<uint8_t, 7> PriceUpdatePV2 = {0xD2, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 7> PluClearPV1 = {0x0E, 0x04, 0x00, 0x04, 0x04, 0x04, 0x04};
inline constexpr std::array<uint8_t, 7> PluClearPV2 = {0xD2, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};

// ---- hot keys ----
inline constexpr uint8_t HotkeyDownloadPV1 = 0x02;
inline constexpr std::array<uint8_t, 3> HotkeyDownloadPV2 = {0xD2, 0x04, 0x00};
inline constexpr uint8_t HotkeyUploadPV1 = 0x0E;  // with index 3: 0E 03 00, block, 00
inline constexpr uint16_t HotkeyUploadIndexPV1 = 3;
inline constexpr std::array<uint8_t, 3> HotkeyUploadPV2 = {0xD2, 0x1B, 0x00};

// ---- sale records ----
inline constexpr std::array<uint8_t, 3> SaleCountPV1 = {0x0E, 0x80, 0x00};
inline constexpr std::array<uint8_t, 3> SaleCountPV2 = {0xD2, 0x2D, 0x00};
inline constexpr uint8_t SaleBlockPV1 = 0x88;
inline constexpr std::array<uint8_t, 3> SaleBlockPV2 = {0xD2, 0x27, 0x00};
inline constexpr uint8_t SaleClearPV1 = 0x84;
inline constexpr std::array<uint8_t, 3> SaleClearPV2 = {0xD2, 0x31, 0x00};

}  // namespace kvs::heads
