// Discount schedule and weight units: two small tables of the scale's system settings, one
// packet each. The schedule says which discount applies from which ten-minute slot of the day;
// the weight units are the names the scale prints and shows.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ScaleComm.h"
#include "kvslabelscale.h"
#include "uCmdHeadTables.h"
#include "uConfig.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"
#include "uTableJson.h"

using namespace kvs;

namespace {

constexpr std::size_t kScheduleEntries = 50;
constexpr std::size_t kScheduleAt = 156;  // data byte of the first entry
constexpr std::size_t kWeightUnits = 25;

std::size_t DataOffset(TSCale_Protocol p) { return p == spoKALVOR_PV2 ? 7 : 3; }

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadDisCountSchedule(int32_t /*reserved*/,
                                                               const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    std::vector<nlohmann::ordered_json> entries;
    if (!ReadHostObjects(json, kScheduleEntries, entries)) return -2;
    const TSCale_Protocol protocol = link.SCale_Protocol();
    TData packet{};
    if (protocol == spoKALVOR_PV2)
      SetPacketHead(packet, heads::DiscountDownloadPV2, heads::DiscountBlockValue);
    else
      SetPacketHead(packet, heads::DiscountDownloadPV1, heads::DiscountBlockValue);
    const std::size_t at = DataOffset(protocol) + kScheduleAt;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      // Slots and discounts wrap to a byte: the scale keeps no more.
      const uint64_t slot = static_cast<uint64_t>(JsonInt(entries[k], "Hour")) * 6 +
                            static_cast<uint64_t>(JsonInt(entries[k], "Minute") / 10);
      packet[at + 2 * k] = static_cast<uint8_t>(slot);
      packet[at + 2 * k + 1] = static_cast<uint8_t>(JsonInt(entries[k], "Discount"));
    }
    if (protocol == spoKALVOR_PV2)
      SetPacketChecksum(packet, 0, 262, 263);
    else
      SetPacketChecksum(packet, 0, 258, 259);
    return link.SendDataBuff(packet, protocol, 0) ? 0 : -1;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadDisCountSchedule(int32_t /*reserved*/,
                                                             TDataCallBackProc callback) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const TSCale_Protocol protocol = link.SCale_Protocol();
    TData request{};
    if (protocol == spoKALVOR_PV2)
      std::memcpy(request.data(), heads::DiscountUploadPV2.data(), heads::DiscountUploadPV2.size());
    else
      std::memcpy(request.data(), heads::DiscountUploadPV1.data(), heads::DiscountUploadPV1.size());
    if (!link.UploadDataBuff(request, 6, true, protocol)) return -1;
    std::array<uint8_t, 256> data{};
    std::memcpy(data.data(), link.Buffer.data(), data.size());
    nlohmann::ordered_json schedule = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < kScheduleEntries; ++k) {
      const int slot = data[kScheduleAt + 2 * k];
      schedule.push_back({{"Hour", slot / 6},
                          {"Minute", (slot % 6) * 10},
                          {"Discount", data[kScheduleAt + 2 * k + 1]}});
    }
    if (callback) {
      // The text ends in two NUL characters, and the count says so.
      std::string text = HostJson(schedule, GetConfig()->CodePage());
      text.append(2, '\0');
      callback(text.c_str(), 0, static_cast<int32_t>(text.size()));
    }
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadWeightUnit(int32_t /*reserved*/, const char* json) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    nlohmann::ordered_json units;
    if (!ReadHostObject(json, units)) return -2;
    const std::string& codePage = GetConfig()->CodePage();
    std::array<uint8_t, 256> data{};
    for (std::size_t i = 0; i < kWeightUnits; ++i) {
      const std::string key = "WeightUnit" + std::to_string(i);
      const std::size_t width = i < 9 ? 14 : 8;
      const std::size_t at = i < 9 ? 14 * i : 128 + 8 * (i - 9);
      const std::string name = JsonField(units, key.c_str(), width, codePage);
      std::memcpy(data.data() + at, name.data(), name.size());
    }
    // The scale reads the length of the last name from here, in characters and uncut.
    const auto last = units.find("WeightUnit24");
    if (last != units.end() && last->is_string())
      data[126] = static_cast<uint8_t>(Utf16Length(last->get_ref<const std::string&>()));
    if (link.SCale_Protocol() == spoKALVOR_PV2)
      return link.DownloadDataEx(heads::WeightUnitDownloadPV2, data, true) ? 0 : -1;
    return link.DownloadDataEx(heads::WeightUnitDownloadPV1, data, true) ? 0 : -1;
  });
}

}  // extern "C"
