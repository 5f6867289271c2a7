// Departments and their taxes: the table of departments (number, name, what the label prints)
// written and read back in packets of 15, and the two tax rates of each department in packets
// of 50 rows.
#include <algorithm>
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

// 59, not 60: the fourth packet carries at most 14 departments.
constexpr std::size_t kMaxDepartments = 59;
// 15 records of 16 bytes make 240 bytes of a packet's data.
constexpr std::size_t kPerPacket = 15;
// Record layout: a flag byte, the department number, then the name zero-padded to 14 bytes.
constexpr std::size_t kRecordLen = 16;
constexpr std::size_t kNameLen = 14;
// 50 rows of 5 bytes give 250 bytes, within the 256-byte block of a tax packet.
constexpr std::size_t kTaxRowsPerPacket = 50;
constexpr std::size_t kTaxRowLen = 5;

// One department as read back from the scale, before it is turned into JSON.
struct DeptRow {
  bool IsPrintDeptId = false;
  bool IsPrintDeptName = false;
  int DeptId = 0;
  std::string DeptName;  // system code page
  double CGST = 0;
  double SGST = 0;
};

std::array<uint8_t, kRecordLen> DepartmentRecord(const nlohmann::ordered_json& dept,
                                                 const std::string& codePage) {
  std::array<uint8_t, kRecordLen> rec{};
  // Printing the number sets 0x10 and printing the name sets 0x01. The number itself is truncated
  // to one byte.
  rec[0] = static_cast<uint8_t>((JsonBool(dept, "IsPrintDeptId") ? 0x10 : 0) |
                                (JsonBool(dept, "IsPrintDeptName") ? 0x01 : 0));
  rec[1] = static_cast<uint8_t>(JsonInt(dept, "DeptId"));
  const std::string name = JsonField(dept, "DeptName", kNameLen, codePage);
  // The name is at most 14 bytes, and the rest of the record stays zero.
  std::memcpy(rec.data() + 2, name.data(), name.size());
  return rec;
}

// A rate in hundredths of a percent as four BCD digits, most significant pair first.
void PutRate(uint8_t* at, double rate) {
  // Example: 18.5 becomes 1850, stored as 0x18 then 0x50.
  const Bcd8 bcd = IntToBcd(TruncEx(rate * 100), 4);
  at[0] = bcd[0];
  at[1] = bcd[1];
}

bool SendDepartmentPacket(TKVScaleComm& link, std::size_t count, std::size_t index,
                          const std::array<uint8_t, kPerPacket * kRecordLen>& records) {
  TData packet{};
  // Protocol 2 puts the packet count at 3, this packet's index at 4 and the records from 7;
  // protocol 1 uses offsets 1, 2 and 3. The checksum is made here, so SendDataBuff sends the
  // packet as built.
  if (link.SCale_Protocol() == spoKALVOR_PV2) {
    std::memcpy(packet.data(), heads::DepartmentDownloadPV2.data(), 3);
    packet[3] = static_cast<uint8_t>(count);
    packet[4] = static_cast<uint8_t>(index);
    std::memcpy(packet.data() + 7, records.data(), records.size());
    SetPacketChecksum(packet, 0, 262, 263);
  } else {
    packet[0] = heads::DepartmentDownloadPV1;
    packet[1] = static_cast<uint8_t>(count);
    packet[2] = static_cast<uint8_t>(index);
    std::memcpy(packet.data() + 3, records.data(), records.size());
    SetPacketChecksum(packet, 0, 258, 259);
  }
  return link.SendDataBuff(packet, link.SCale_Protocol(), 0);
}

bool SendDepartmentTaxPacket(TKVScaleComm& link, std::size_t count, std::size_t index,
                             const std::array<uint8_t, 256>& rows) {
  // Tax packets put the index before the count, the reverse of department packets. DownloadDataEx
  // adds the checksum after the 256-byte rows.
  if (link.SCale_Protocol() == spoKALVOR_PV2) {
    std::array<uint8_t, 7> head{};
    std::memcpy(head.data(), heads::TaxDownloadPV2.data(), 3);
    head[3] = static_cast<uint8_t>(index);
    head[4] = static_cast<uint8_t>(count);
    return link.DownloadDataEx(head, rows, true);
  }
  std::array<uint8_t, 6> head{};
  std::memcpy(head.data(), heads::TaxDownloadPV1.data(), 4);
  head[4] = static_cast<uint8_t>(index);
  head[5] = static_cast<uint8_t>(count);
  return link.DownloadDataEx(head, rows, true);
}

// The reply of a read request, addressed by packet offset whichever primitive delivered it:
// protocol 2 hands over the whole packet, protocol 1 its bytes from 3 on.
class Reply {
 public:
  // Protocol-1 replies arrive through UploadDataBuff or UploadDataBuffEx, which leave packet byte
  // 3 at Buffer[0]; hence the base of 3.
  Reply(const TKVScaleComm& link, bool wholePacket) : _link(link), _base(wholePacket ? 0 : 3) {}
  uint8_t operator[](std::size_t offset) const {
    // Offsets that fall inside the dropped header read as 0.
    return offset < _base ? 0 : _link.Buffer[offset - _base];
  }
  // at has no such guard, so offset must not be below the base.
  const uint8_t* at(std::size_t offset) const { return _link.Buffer.data() + (offset - _base); }

 private:
  const TKVScaleComm& _link;
  std::size_t _base;
};

bool RequestDepartments(TKVScaleComm& link, std::size_t index) {
  link.Buffer.fill(0);
  TData request{};
  if (link.SCale_Protocol() == spoKALVOR_PV2) {
    std::memcpy(request.data(), heads::DepartmentUploadPV2.data(), 3);
    // Protocol 2 puts the packet index at byte 4 and sets its own checksum. Protocol 1 sends a
    // 3-byte request whose checksum UploadDataBuff adds.
    request[4] = static_cast<uint8_t>(index);
    SetPacketChecksum(request, 0, 262, 263);
    return link.UploadDataBuffAllData(request, kPacketLenPV2, spoKALVOR_PV2);
  }
  std::memcpy(request.data(), heads::DepartmentUploadPV1.data(), 2);
  request[2] = static_cast<uint8_t>(index);
  return link.UploadDataBuff(request, 3, true, spoKALVOR_PV1);
}

void ParseDepartmentPacket(const uint8_t* records, int count, std::vector<DeptRow>& list) {
  for (int j = 0; j < count; ++j) {
    const uint8_t* rec = records + kRecordLen * static_cast<std::size_t>(j);
    DeptRow row;
    // The flags are read as nibbles: a high nibble of 1 means print the number, a low nibble of 1
    // means print the name, matching 0x10 and 0x01.
    row.IsPrintDeptId = (rec[0] >> 4) == 1;
    row.IsPrintDeptName = (rec[0] & 0x0F) == 1;
    row.DeptId = rec[1];
    const auto* name = reinterpret_cast<const char*>(rec + 2);
    // The name stops at its first zero byte or after 14 bytes.
    row.DeptName.assign(name, strnlen(name, kNameLen));
    list.push_back(std::move(row));
  }
}

bool RequestTaxes(TKVScaleComm& link, std::size_t index, std::size_t known) {
  link.Buffer.fill(0);
  if (link.SCale_Protocol() == spoKALVOR_PV2) {
    TData request{};
    std::memcpy(request.data(), heads::TaxUploadPV2.data(), 3);
    // The first request passes 1 as the known packet count; later ones pass the count from the
    // first reply.
    request[3] = static_cast<uint8_t>(index);
    request[4] = static_cast<uint8_t>(known);
    SetPacketChecksum(request, 0, 262, 263);
    return link.UploadDataBuffAllData(request, kPacketLenPV2, spoKALVOR_PV2);
  }
  std::array<uint8_t, 5> head{};
  std::memcpy(head.data(), heads::TaxUploadPV1.data(), 4);
  head[4] = static_cast<uint8_t>(index);
  // Protocol 1 sends a 5-byte head followed by 256 zero bytes, with the checksum added.
  const std::array<uint8_t, 256> none{};
  return link.UploadDataBuffEx(head, none, true, spoKALVOR_PV1);
}

// Rows match departments by their position in the list, not by the number in the row.
void ParseDepartmentTaxPacket(const uint8_t* rows, int count, std::size_t first,
                              std::vector<DeptRow>& list) {
  for (int k = 0; k < count; ++k) {
    const std::size_t pos = first + static_cast<std::size_t>(k);
    // Rows beyond the departments already read are dropped.
    if (pos >= list.size()) break;
    const uint8_t* row = rows + kTaxRowLen * static_cast<std::size_t>(k);
    // Byte 0 of a row, the department number, is ignored. Example: 0x18 0x50 gives 1850, that is
    // 18.5.
    list[pos].CGST = static_cast<double>(BcdToInt(row + 1, 4)) / 100;
    list[pos].SGST = static_cast<double>(BcdToInt(row + 3, 4)) / 100;
  }
}

// Protocol 2 tax replies: packet count at 4, row count at 7, rows after it; protocol 1: packet
// count at 5, row count at 6, rows from 7.
void ReadDepartmentTaxes(TKVScaleComm& link, std::vector<DeptRow>& list) {
  const bool pv2 = link.SCale_Protocol() == spoKALVOR_PV2;
  const Reply reply(link, pv2);
  // packets starts at 1 so that the first request is made; its reply sets the real count, and the
  // loop limit follows it.
  std::size_t packets = 1;
  int remaining = 0;
  for (std::size_t i = 0; i < packets; ++i) {
    // A failed request stops reading and keeps the rates already filled in.
    if (!RequestTaxes(link, i, packets)) return;
    if (i == 0) {
      // Both counts are single bytes. A packet count of zero leaves all rates at 0.
      packets = reply[pv2 ? 4 : 5];
      remaining = reply[pv2 ? 7 : 6];
      if (packets == 0) return;
    }
    // remaining drops by 50 per packet, so 59 rows are read as 50 and then 9.
    const int m = std::min(remaining, static_cast<int>(kTaxRowsPerPacket));
    remaining -= static_cast<int>(kTaxRowsPerPacket);
    // Rows start at packet offset 8 in protocol 2 and at 7 in protocol 1. Packet i fills
    // departments from 50·i onward.
    ParseDepartmentTaxPacket(reply.at(pv2 ? 8 : 7), m, kTaxRowsPerPacket * i, list);
  }
}

std::string DeptListToJson(const std::vector<DeptRow>& list, const std::string& codePage) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const DeptRow& row : list) {
    nlohmann::ordered_json item;
    item["DeptId"] = row.DeptId;
    // Names are converted from the code page to UTF-8 before the list becomes the host's JSON.
    item["DeptName"] = HostToUtf8(row.DeptName, codePage);
    item["IsPrintDeptId"] = row.IsPrintDeptId;
    item["IsPrintDeptName"] = row.IsPrintDeptName;
    item["CGST"] = row.CGST;
    item["SGST"] = row.SGST;
    out.push_back(std::move(item));
  }
  return HostJson(out, codePage);
}

}  // namespace

extern "C" {

KVS_EXPORT int32_t KVS_STDCALL kvscaleDownLoadDepartment(int32_t /*reserved*/, const char* json,
                                                         KVS_BOOL withTax) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    std::vector<nlohmann::ordered_json> depts;
    // At most 59 departments are accepted.
    if (!ReadHostObjects(json, kMaxDepartments, depts)) return -2;
    const std::string& codePage = GetConfig()->CodePage();
    const std::size_t n = depts.size();
    // Example: 59 departments make 4 packets, the last with 14. An empty list sends no packet, and
    // the call returns 0.
    const std::size_t count = (n + kPerPacket - 1) / kPerPacket;
    bool anyRate = false;
    for (std::size_t p = 0; p < count; ++p) {
      std::array<uint8_t, kPerPacket * kRecordLen> records{};
      for (std::size_t j = 0; j < kPerPacket && p * kPerPacket + j < n; ++j) {
        const auto& dept = depts[p * kPerPacket + j];
        const auto rec = DepartmentRecord(dept, codePage);
        std::memcpy(records.data() + kRecordLen * j, rec.data(), rec.size());
        // The tax packets are sent only if some department has a non-zero rate.
        if (JsonDouble(dept, "CGST") != 0 || JsonDouble(dept, "SGST") != 0) anyRate = true;
      }
      if (!SendDepartmentPacket(link, count, p, records)) return -1;
    }
    if (!withTax || !anyRate) return 0;
    // Example: 59 departments make 2 tax packets, of 50 and 9 rows.
    const std::size_t taxPackets = (n + kTaxRowsPerPacket - 1) / kTaxRowsPerPacket;
    for (std::size_t p = 0; p < taxPackets; ++p) {
      std::array<uint8_t, 256> rows{};
      for (std::size_t k = 0; k < kTaxRowsPerPacket && p * kTaxRowsPerPacket + k < n; ++k) {
        const auto& dept = depts[p * kTaxRowsPerPacket + k];
        uint8_t* row = rows.data() + kTaxRowLen * k;
        // The department number goes as two BCD digits in the row's first byte.
        row[0] = IntToBcd(JsonInt(dept, "DeptId"), 2)[0];
        PutRate(row + 1, JsonDouble(dept, "CGST"));
        PutRate(row + 3, JsonDouble(dept, "SGST"));
      }
      if (!SendDepartmentTaxPacket(link, taxPackets, p, rows)) return -1;
    }
    return 0;
  });
}

KVS_EXPORT int32_t KVS_STDCALL kvscaleUpLoadDepartment(int32_t /*reserved*/,
                                                       TDataCallBackProc callback,
                                                       KVS_BOOL withTax) {
  return LinkExport([&](TKVScaleComm& link) -> int32_t {
    const bool pv2 = link.SCale_Protocol() == spoKALVOR_PV2;
    const Reply reply(link, pv2);
    std::vector<DeptRow> list;
    // Stays -1 when a request fails, but the taxes and the callback still get whatever was read.
    int32_t result = -1;
    int reported = 0;
    std::size_t packets = 1;
    int remaining = 0;
    bool failed = false;
    for (std::size_t i = 0; i < packets; ++i) {
      if (!RequestDepartments(link, i)) {
        failed = true;
        break;
      }
      if (i == 0) {
        // The first reply gives the packet count at offset 4 and the department count at 5, one
        // byte each.
        packets = reply[4];
        remaining = reply[5];
        reported = remaining;
        // An empty table ends here without calling the callback: -1 in protocol 2, 0 in protocol
        // 1.
        if (packets == 0) return pv2 ? -1 : 0;
      }
      const int m = std::min(remaining, static_cast<int>(kPerPacket));
      remaining -= static_cast<int>(kPerPacket);
      // Records start at packet offset 7 in protocol 2 and at 6 in protocol 1.
      ParseDepartmentPacket(reply.at(pv2 ? 7 : 6), m, list);
    }
    if (!failed) result = reported;
    // Taxes are read after the departments because their rows are matched to the list by position.
    if (withTax) ReadDepartmentTaxes(link, list);
    if (callback) {
      const std::string text = DeptListToJson(list, GetConfig()->CodePage());
      // The callback gets the department count the scale reported, which may differ from the
      // number of entries in the list.
      callback(text.c_str(), 1, reported);
    }
    return result;
  });
}

}  // extern "C"
