// Sale records as the scale logs them (128 bytes, two to a block) and their JSON texts. The
// record layout follows the settings CompanyID and LfcodeLen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "uConfig.h"

namespace kvs {

// A date and time as the scale logs it; all zero stands for "none", and an invalid combination
// of parts reads as the zero date-time (30 December 1899, midnight).
struct SaleDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool none = true;
};

struct TSaleRecord {
  int32_t UserID = 0;
  std::string PluName;  // system code page
  int64_t LFCode = 0;  // up to ten digits
  double UnitPrice = 0;
  int32_t WeightUnit = 0;
  double TotalPrice = 0;
  double Weight = 0;
  SaleDateTime SaleTime;
  int32_t Rebate = 0;
  SaleDateTime OnlineTime;
  int32_t Quantity = 0;
  int32_t Clerk = 0;
  uint8_t Further = 0;
  double PackWeight = 0;
  double ErrorWeight = 0;
  int32_t SerialNum = 0;
  double GstRounding = 0;
  int32_t DeptId = 0;
  double SGSTMoney = 0;
  double CGSTMoney = 0;
};

inline constexpr std::size_t kSaleRecordLen = 128;

TSaleRecord ParseSaleRecords(const uint8_t* rec, const TConfig& cfg);
TSaleRecord ParseSaleRecordsLf10(const uint8_t* rec, const TConfig& cfg);
TSaleRecord ParseSaleRecordsSG(const uint8_t* rec, const TConfig& cfg);
// `count` records (1 or 2) of a 256-byte block, read with the layout the settings choose.
std::vector<TSaleRecord> ParseSaleBlock(const uint8_t* block, int count, const TConfig& cfg);
// The one record at `slot` (0 or 1) of a block.
TSaleRecord ParseSaleSlot(const uint8_t* block, int slot, const TConfig& cfg);

// "YYYYMMDDHHMMSS"; the zero date-time for an invalid one.
std::string SaleTimeText(const SaleDateTime& t);
std::string SaleToJson(const TSaleRecord& rec, const TConfig& cfg);

}  // namespace kvs
