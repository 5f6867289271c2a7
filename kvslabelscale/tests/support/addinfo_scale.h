// A scale with memory for the additional-information families: AI records, the ZP extension
// blocks, the DORNAK remark blocks and the ZEVO records that the requests write, answered back
// from memory; device requests answered with what the test sets. Its packet code is its own,
// written from the packet tables, never the library's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scale_simulator.h"

namespace kvsim {

// One text field of a record as the packet tables lay it out.
struct RecordField {
  const char* key;    // its JSON key
  std::size_t at;     // first byte
  std::size_t width;  // bytes
};
// The ZP extension record, in the 256-byte data area (code at 0..2, 0xFF from 238).
extern const std::vector<RecordField> kZpFields;
// The ZEVO record, in packet bytes (code at 7..9, the record ends at 257).
extern const std::vector<RecordField> kZevoFields;
// The text of each field, up to its first zero byte; `base` is the byte of `record` that the
// table's offsets count from (0 for a packet or a data area, 7 for a stored ZEVO record).
std::map<std::string, Bytes> recordTexts(const Bytes& record, const std::vector<RecordField>& fields,
                                         std::size_t base = 0);
// A record of `size` bytes filled with `fill`, the three code bytes at `codeAt`, and each text of
// `texts` at its field, zero-padded to its width.
Bytes buildRecord(std::size_t size, uint8_t fill, std::size_t codeAt, const Bytes& code,
                  const std::map<std::string, std::string>& texts,
                  const std::vector<RecordField>& fields, std::size_t base = 0);

class AddInfoScale {
 public:
  explicit AddInfoScale(int protocol) : _protocol(protocol) {}
  Responder responder();
  Response handle(const Request& r);

  // AI records by id, as written (the last chunk's zero padding dropped).
  std::map<uint32_t, Bytes> aiRecords() const;
  void putAiRecord(uint32_t id, Bytes text);
  int aiClears() const;
  // Raw 256-byte data areas by block (ZP, DORNAK) and 251-byte ZEVO records by slot.
  std::map<int, Bytes> zpBlocks() const;
  std::map<int, Bytes> dornakBlocks() const;
  std::map<int, Bytes> zevoRecords() const;
  void putZevoRecord(int slot, Bytes record);
  void putZpBlock(int block, Bytes area);
  // ZEVO slots below this read as records (end-marked when empty); beyond it, end marks.
  void setZevoSlots(int n);
  // What the device and printer-information requests get back (bytes from packet byte 7).
  void setDeviceReply(Bytes fromByte7);
  void setPrinterInfo(Bytes data);
  // Called on the simulator's thread before the reply to each request of a read goes out.
  void onRead(std::function<void(int n)> f);

 private:
  Bytes packetV1(uint8_t c0, uint8_t c1, uint8_t c2, const Bytes& area) const;
  Bytes packetV2(const Bytes& head, const Bytes& fromByte7) const;

  int _protocol;
  mutable std::mutex _m;
  std::map<uint32_t, Bytes> _ai;
  int _aiClears = 0;
  std::map<int, Bytes> _zp;
  std::map<int, Bytes> _dornak;
  std::map<int, Bytes> _zevo;
  int _zevoSlots = 0;
  Bytes _deviceReply;
  Bytes _printerInfo;
  std::function<void(int)> _onRead;
  int _reads = 0;
};

}  // namespace kvsim
