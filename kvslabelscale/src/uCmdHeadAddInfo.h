// Command heads of the additional-information families (AI texts and trace codes, ZP extension
// records, DORNAK remarks, ZEVO records), the trace-code and stall records, and the device
// information and credentials.
#pragma once

#include <array>
#include <cstdint>

namespace kvs::heads {

// ---- AI additional information (protocol 2) ----
inline constexpr std::array<uint8_t, 3> AiRecordWrite = {0xD4, 0x09, 0x00};
inline constexpr std::array<uint8_t, 3> AiRecordRead = {0xD4, 0x0A, 0x00};
inline constexpr std::array<uint8_t, 3> AiClearOrDelete = {0xD4, 0x0B, 0x00};
inline constexpr std::array<uint8_t, 3> AiPluOther = {0xD4, 0x02, 0x00};
inline constexpr std::array<uint8_t, 3> AiPluTraceCode = {0xD4, 0x03, 0x00};

// ---- ZP PLU extension records (protocol 1) ----
inline constexpr uint8_t ZpWrite = 0xB4;  // 180
inline constexpr uint8_t ZpRead = 0xB5;   // 181
inline constexpr uint8_t ZpClear = 0xB6;  // 182

// ---- DORNAK PLU remarks (protocol 1) ----
inline constexpr uint8_t DornakWrite = 0xB7;  // 183
inline constexpr uint8_t DornakRead = 0xB8;   // 184
inline constexpr uint8_t DornakClear = 0xB9;  // 185

// ---- ZEVO PLU records (protocol 2) ----
inline constexpr std::array<uint8_t, 3> ZevoWrite = {0xD2, 0x3B, 0x00};
inline constexpr std::array<uint8_t, 3> ZevoRead = {0xD2, 0x3C, 0x00};

// ---- trace codes and stall records (protocol 2) ----
inline constexpr std::array<uint8_t, 3> TraceCodes = {0xD2, 0x33, 0x00};

// ---- device text, printer information (protocol 2), credentials (protocol 1) ----
inline constexpr std::array<uint8_t, 7> DeviceText = {0xD2, 0x37, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 4> PrinterInfo = {0xD2, 0x3D, 0x00, 0x00};
inline constexpr std::array<uint8_t, 3> DeviceCredentials = {0x0C, 0x00, 0x00};

}  // namespace kvs::heads
