// A scale with memory for the simulator: it keeps the PLU table, the second names, the hot-key
// pages and the sale log that the requests write, and answers the reading requests from them.
// Its record code is its own, written from the record tables (the default layout, 6-digit PLU
// codes), never the library's.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scale_simulator.h"

namespace kvsim {

// One PLU as the simulator writes and reads a record (no layout switch, 6-digit codes).
struct SimPlu {
  std::string name;   // protocol 1: bytes 0..35; protocol 2: bytes 0..35 (line 1)
  std::string line2;  // protocol 2: bytes 36..71
  int lf = 0;
  std::string code;  // digits, up to 10
  int barcode = 0;   // the whole byte (bit 7 the lock)
  int unitPrice = 0;
  int units = 0;  // quantity unit * 16 + weight unit
  int dept = 0;
  int tareRaw = 0;
  int shelfRaw = 0;  // the two bytes as stored, little-endian
  int packageByte = 0;
  int packageWeightRaw = 0;
  int message1 = 0;  // the two message bytes as stored, little-endian
  int labelId = 0;
  int rebate = 0;
  // protocol 2 only
  int discountPrice = 0;
  int addInfo = 0;
  int vatRaw = 0;
  int changePrice = 0;
  bool operator==(const SimPlu&) const = default;
};

Bytes encodePluV1(const SimPlu& p);  // 64 bytes
SimPlu decodePluV1(const uint8_t* rec);
Bytes encodePluV2(const SimPlu& p);  // 124 bytes
SimPlu decodePluV2(const uint8_t* rec);

int bcdValue(const uint8_t* b, int bytes);
Bytes bcdBytes(long long value, int bytes);

class MemoryScale {
 public:
  explicit MemoryScale(int protocol) : _protocol(protocol) {}
  // Bytes of the PLU number in a protocol-2 record: 3, or 5 for a scale set to ten-digit codes
  // (a record whose number bytes are all zero holds no PLU).
  void setPluCodeBytesV2(int n) { _codeBytesV2 = n; }
  // The responder: sim.setResponder(scale.responder()).
  Responder responder();
  Response handle(const Request& r);

  // PLU records by slot (protocol 1: block * 4 + j; protocol 2: pair * 2 + j).
  std::map<int, Bytes> plus() const;
  void putPlu(int slot, Bytes record);
  std::map<int, Bytes> names2() const;
  Bytes hotkeyPage(int block) const;
  void putHotkeyPage(int block, Bytes data);
  std::vector<Bytes> sales() const;
  void addSale(Bytes record);
  int saleClears() const;

  // Called (on the simulator's thread) after a sale block or a PLU block was read, before the
  // reply goes out.
  void onSaleBlock(std::function<void(int block)> f);
  void onPluBlock(std::function<void(int block)> f);

 private:
  Bytes reply(const Request& r, const Bytes& payload) const;
  Bytes pluBlock(int block) const;

  int _protocol;
  int _codeBytesV2 = 3;
  mutable std::mutex _m;
  std::map<int, Bytes> _plus;
  std::map<int, Bytes> _names2;
  std::map<int, Bytes> _hotkeys;
  std::vector<Bytes> _sales;
  int _saleClears = 0;
  std::function<void(int)> _onSaleBlock;
  std::function<void(int)> _onPluBlock;
};

}  // namespace kvsim
