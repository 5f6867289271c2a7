// Command heads of the small settings tables (discount schedule, weight units, departments and
// taxes, exchange rate, salesperson passwords, pack-type keys), the custom-barcode groups and
// the label slots.
#pragma once

#include <array>
#include <cstdint>

namespace kvs::heads {

// ---- discount schedule and weight units ----
// The schedule packet carries the value 9 after its head; the read request is complete as it
// stands (table block 0x00FE, mark 0x82).
inline constexpr std::array<uint8_t, 3> DiscountDownloadPV1 = {0x0E, 0x09, 0x00};
inline constexpr std::array<uint8_t, 3> DiscountDownloadPV2 = {0xD2, 0x0C, 0x00};
inline constexpr uint32_t DiscountBlockValue = 9;
inline constexpr std::array<uint8_t, 6> DiscountUploadPV1 = {0x0E, 0x03, 0x00, 0xFE, 0x00, 0x82};
inline constexpr std::array<uint8_t, 7> DiscountUploadPV2 = {0xD2, 0x1C, 0x00, 0xFE,
                                                            0x00, 0x82, 0x00};
inline constexpr std::array<uint8_t, 3> WeightUnitDownloadPV1 = {0x0A, 0xF8, 0x00};
inline constexpr std::array<uint8_t, 7> WeightUnitDownloadPV2 = {0xD2, 0x08, 0x00, 0xF8,
                                                                0x00, 0x00, 0x00};

// ---- departments and taxes ----
inline constexpr uint8_t DepartmentDownloadPV1 = 0x5C;  // then: packet count, packet index
inline constexpr std::array<uint8_t, 3> DepartmentDownloadPV2 = {0xD2, 0x28, 0x00};
inline constexpr std::array<uint8_t, 2> DepartmentUploadPV1 = {0x5D, 0x00};  // then: index
inline constexpr std::array<uint8_t, 3> DepartmentUploadPV2 = {0xD2, 0x29, 0x00};
inline constexpr std::array<uint8_t, 4> TaxDownloadPV1 = {0xD0, 0x00, 0x00, 0x01};
inline constexpr std::array<uint8_t, 3> TaxDownloadPV2 = {0xD2, 0x2E, 0x00};
inline constexpr std::array<uint8_t, 4> TaxUploadPV1 = {0xD0, 0x00, 0x00, 0x02};
inline constexpr std::array<uint8_t, 3> TaxUploadPV2 = {0xD2, 0x2F, 0x00};

// ---- exchange rate (always protocol 2), salespersons and pack-type keys (always protocol 1) --
inline constexpr std::array<uint8_t, 7> ExchangeRate = {0xD2, 0x32, 0x00, 0x01, 0xAA, 0xBB, 0xCC};
inline constexpr uint8_t VenderPassword = 0x0C;  // at address 0
inline constexpr std::array<uint8_t, 4> PackTypeDownload = {0xD0, 0x00, 0x00, 0x04};
inline constexpr std::array<uint8_t, 4> PackTypeUpload = {0xD0, 0x00, 0x00, 0x05};

// ---- custom barcodes: groups 0 and 1 in protocol 1; groups 0 to 2 with the group number as
// the value in protocol 2 ----
inline constexpr std::array<uint8_t, 3> CustomBarGroup0PV1 = {0x5A, 0x00, 0x00};
inline constexpr std::array<uint8_t, 3> CustomBarGroup1PV1 = {0x5B, 0x00, 0x01};
inline constexpr std::array<uint8_t, 3> CustomBarPV2 = {0xD2, 0x0B, 0x00};

// ---- label slots: slots 6 to 13 and slots from 14 on use different command pairs ----
inline constexpr uint8_t LabelHeaderLow = 0x90;
inline constexpr uint8_t LabelBlockLow = 0x91;
inline constexpr uint8_t LabelHeaderHigh = 0x55;
inline constexpr uint8_t LabelBlockHigh = 0x56;

}  // namespace kvs::heads
