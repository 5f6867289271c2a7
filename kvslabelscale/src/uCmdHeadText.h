// Command heads of the weight, firmware, message, advertisement-line and nutrition families
// (kept beside uCmdHeadDef.h so that each family's block stands on its own).
#pragma once

#include <array>
#include <cstdint>

namespace kvs::heads {

// ---- weight ----
// The current weight; the value 0x0FFF follows the head.
inline constexpr std::array<uint8_t, 7> WeightPV2 = {0xD2, 0x30, 0x00, 0xFF, 0x0F, 0x00, 0x00};
inline constexpr std::array<uint8_t, 5> WeightPV1 = {0x0E, 0x03, 0x00, 0xFF, 0x0F};

// ---- firmware (always protocol 1) ----
inline constexpr uint8_t Upgrade = 0x0F;          // with index 0: prepare; with a block: image
inline constexpr uint8_t UpgradeCheckSum = 0x01;  // byte 1 of the checksum request
inline constexpr std::array<uint8_t, 3> UpgradeLimit = {0x0E, 0x10, 0x00};
inline constexpr uint8_t UpgradeLimitTail = 0x10;  // after the guard value
// The fixed value that the scale checks before it lifts its upgrade limit.
inline constexpr uint16_t UpgradeLimitGuard = 0xA55A;
inline constexpr std::array<uint8_t, 6> FirmwareVersion = {0x0E, 0x03, 0x00, 0xFF, 0x0F, 0x00};

// ---- messages ----
inline constexpr uint8_t MessageDownloadPV1 = 0x62;
inline constexpr std::array<uint8_t, 3> MessageDownloadPV2 = {0xD2, 0x05, 0x00};
inline constexpr uint8_t MessageBitmapPV1 = 0x78;
inline constexpr std::array<uint8_t, 3> MessageBitmapPV2 = {0xD2, 0x2B, 0x00};
inline constexpr uint8_t MessageUploadPV1 = 0x72;
inline constexpr std::array<uint8_t, 3> MessageUploadPV2 = {0xD2, 0x2C, 0x00};
inline constexpr uint8_t LongMessageUpload = 0x7A;
inline constexpr uint8_t MessageClearPV1 = 0x0E;  // with index 8: 0E 08 00
inline constexpr uint16_t MessageClearIndexPV1 = 0x0008;
inline constexpr std::array<uint8_t, 3> CardMessageDownload = {0xD2, 0x39, 0x00};
inline constexpr std::array<uint8_t, 3> CardMessageUpload = {0xD2, 0x3A, 0x00};

// ---- advertisement lines (table blocks beside the hot-key pages) ----
inline constexpr uint16_t AdHeadBlock = 0x03F6;
inline constexpr uint16_t AdTailBlock = 0x03F7;
inline constexpr uint8_t AdDownloadPV1 = 0x02;
inline constexpr std::array<uint8_t, 3> AdDownloadPV2 = {0xD2, 0x07, 0x00};
inline constexpr std::array<uint8_t, 3> AdUploadPV1 = {0x0E, 0x03, 0x00};
inline constexpr std::array<uint8_t, 3> AdUploadPV2 = {0xD2, 0x1D, 0x00};

// ---- nutrition ----
inline constexpr std::array<uint8_t, 3> NutrientNamesPV1 = {0x59, 0x00, 0x00};
inline constexpr std::array<uint8_t, 7> NutrientNamesPV2 = {0xD2, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 3> PluNutritionPV1 = {0x81, 0x00, 0x00};
inline constexpr std::array<uint8_t, 7> PluNutritionPV2 = {0xD2, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 3> PluNutritionClearPV1 = {0x80, 0x00, 0x00};
inline constexpr std::array<uint8_t, 7> PluNutritionClearPV2 = {0xD2, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace kvs::heads
