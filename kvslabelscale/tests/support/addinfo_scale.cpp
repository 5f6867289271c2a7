/*
 * Implements AddInfoScale, a simulated scale that keeps the additional-information families in
 * maps and answers reads from them, plus two helpers that lay text fields out in a record and read
 * them back. handle sorts each request by its first one or two bytes: writes store bytes in _ai,
 * _zp, _dornak or _zevo, clears empty a map, and reads build a reply packet from the stored bytes,
 * or from 0xFF fill where nothing is stored. Every map and counter is guarded by _m, and the
 * accessors return copies taken under that lock. On each read, handle bumps _reads and calls the
 * onRead hook only after the lock is released, so the hook can call back into the scale without
 * blocking on _m.
 */
#include "addinfo_scale.h"

#include <algorithm>

namespace kvsim {

namespace {

// Reads three bytes little-endian as a 24-bit id, e.g. 0x05 0x00 0x01 gives 0x010005; p must hold
// byte at + 2.
uint32_t le24(const Bytes& p, std::size_t at) {
  return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
         static_cast<uint32_t>(p[at + 2]) << 16;
}

// Copies n bytes from at and zero-fills where p ends, so a short packet still gives a full-size
// area.
Bytes slice(const Bytes& p, std::size_t at, std::size_t n) {
  Bytes out(n, 0);
  for (std::size_t i = 0; i < n && at + i < p.size(); ++i) out[i] = p[at + i];
  return out;
}

}  // namespace

// Each field starts where the previous one ends, from byte 3 up to byte 238 of the area.
const std::vector<RecordField> kZpFields = {
    {"SupName", 3, 30}, {"SUPADDRESS", 33, 40}, {"SUPTEL", 73, 15},
    {"CDNAME", 88, 40}, {"PL", 128, 30},        {"CCFS", 158, 30},
    {"WJYNAME", 188, 10}, {"SalesUnit", 198, 10}, {"SYFS", 208, 30},
};

// The fields run from byte 10 to byte 257 with no gap; with base 7 the last one ends at byte 250
// of a 251-byte stored record.
const std::vector<RecordField> kZevoFields = {
    {"BatchNo", 10, 2},         {"Specs", 12, 20},         {"Storageconditions", 32, 20},
    {"Processingplace", 52, 20}, {"Processors", 72, 64},   {"ProcessingID", 136, 32},
    {"Origin", 168, 30},        {"Reserve1", 198, 30},     {"Reserve2", 228, 30},
};

std::map<std::string, Bytes> recordTexts(const Bytes& record, const std::vector<RecordField>& fields,
                                         std::size_t base) {
  std::map<std::string, Bytes> out;
  for (const RecordField& f : fields) {
    Bytes text;
    for (std::size_t i = 0; i < f.width; ++i) {
      // base must not exceed any field's at, since the offset is unsigned; a field filling its
      // whole width has no zero and yields width bytes, and a field starting with zero still gets
      // an empty entry.
      const std::size_t at = f.at - base + i;
      if (at >= record.size() || record[at] == 0) break;
      text.push_back(record[at]);
    }
    out[f.key] = text;
  }
  return out;
}

Bytes buildRecord(std::size_t size, uint8_t fill, std::size_t codeAt, const Bytes& code,
                  const std::map<std::string, std::string>& texts,
                  const std::vector<RecordField>& fields, std::size_t base) {
  // Fields missing from texts are zeroed, not left at fill, and longer texts are cut at the width;
  // size must cover codeAt - base + code.size() and every field's end minus base, as operator[] is
  // unchecked.
  Bytes r(size, fill);
  for (std::size_t i = 0; i < code.size(); ++i) r[codeAt - base + i] = code[i];
  for (const RecordField& f : fields) {
    const auto it = texts.find(f.key);
    const std::string text = it == texts.end() ? std::string() : it->second;
    for (std::size_t i = 0; i < f.width; ++i)
      r[f.at - base + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  }
  return r;
}

Responder AddInfoScale::responder() {
  // The lambda keeps this, so the scale must outlive any simulator holding the responder.
  return [this](const Request& r) { return handle(r); };
}

// Protocol-1 shape: 261 bytes, three command bytes, then up to 256 area bytes at 3..258, the rest
// zero.
Bytes AddInfoScale::packetV1(uint8_t c0, uint8_t c1, uint8_t c2, const Bytes& area) const {
  Bytes p(261, 0);
  p[0] = c0;
  p[1] = c1;
  p[2] = c2;
  std::copy_n(area.begin(), std::min<std::size_t>(area.size(), 256), p.begin() + 3);
  return p;
}

// Protocol-2 shape: 265 bytes, up to seven head bytes, then up to 256 bytes from byte 7.
Bytes AddInfoScale::packetV2(const Bytes& head, const Bytes& fromByte7) const {
  Bytes p(265, 0);
  std::copy_n(head.begin(), std::min<std::size_t>(head.size(), 7), p.begin());
  std::copy_n(fromByte7.begin(), std::min<std::size_t>(fromByte7.size(), 256), p.begin() + 7);
  return p;
}

Response AddInfoScale::handle(const Request& r) {
  if (r.isConnect()) return Response::packet(connectReply(r, _protocol));
  if (r.isDisconnect()) return Response::ack();
  const Bytes& p = r.packet;
  // hook and read are set under the lock and used after it.
  std::function<void(int)> hook;
  int read = 0;
  Response out = Response::ack();
  {
    std::lock_guard l(_m);
    const uint8_t c0 = r.byte(0), c1 = r.byte(1);
    const int block = r.byte(1) | r.byte(2) << 8;
    if (c0 == 0xD4 && c1 == 0x09) {  // AI record chunk: id 3..5, chunk 6, data 7..262
      const uint32_t id = le24(p, 3);
      Bytes& rec = _ai[id];
      const std::size_t chunk = r.byte(6);
      if (chunk <= 1) rec.clear();
      // Chunk 0 or 1 restarts the record; chunk n cuts or zero-pads it to (n - 1) * 256 bytes and
      // appends its data, so chunk 3 lands at bytes 512..767; trailing zeros are then stripped,
      // and the next chunk's resize pads them back.
      rec.resize(std::max<std::size_t>(chunk, 1) * 256 - 256);
      const Bytes data = slice(p, 7, 256);
      rec.insert(rec.end(), data.begin(), data.end());
      while (!rec.empty() && rec.back() == 0) rec.pop_back();
    } else if (c0 == 0xD4 && c1 == 0x0A) {  // AI read: id 3..5, chunk byte 6
      const uint32_t id = le24(p, 3);
      const uint8_t c = r.byte(6);
      // Chunk byte 0, 1 or 0xFF reads the first 252-byte piece, and c reads piece c - 1: c = 3
      // gives text bytes 504..755, placed at reply bytes 4..255.
      const std::size_t index = (c == 0xFF || c <= 1) ? 0 : c - 1u;
      Bytes reply(256, 0);  // from packet byte 7
      // Reply bytes 0..3 name what to read next: the same id with chunk index + 2 while text
      // remains, else the next larger stored id with chunk 0xFF, else id 0xFFFFFF.
      uint32_t nextId = 0xFFFFFF;
      uint8_t nextChunk = 0xFF;
      const auto it = _ai.find(id);
      const auto after = _ai.upper_bound(id);
      if (after != _ai.end()) nextId = after->first;
      if (it != _ai.end()) {
        const Bytes& text = it->second;
        const Bytes chunk = slice(text, index * 252, 252);
        std::copy(chunk.begin(), chunk.end(), reply.begin() + 4);
        // With 600 bytes of text, index 0 gives 252 < 600, so chunk 2 comes next; index 1 gives
        // 504 < 600, chunk 3; index 2 gives 756, so the read moves to the next id.
        if ((index + 1) * 252 < text.size()) {
          nextId = id;
          nextChunk = static_cast<uint8_t>(index + 2);
        }
      }
      reply[0] = static_cast<uint8_t>(nextId & 0xFF);
      reply[1] = static_cast<uint8_t>(nextId >> 8);
      reply[2] = static_cast<uint8_t>(nextId >> 16);
      reply[3] = nextChunk;
      out = Response::packet(packetV2({0xD4, 0x0A, 0x00}, reply));
      read = ++_reads;
      hook = _onRead;
    } else if (c0 == 0xD4 && c1 == 0x0B) {  // clear (byte 3 = 1) or delete ids from byte 7
      // Byte 3 equal to 1 empties all records and counts a clear; otherwise ids are taken three
      // bytes at a time from byte 7 until a zero id or the 85th one (7 + 85 * 3 = 262).
      if (r.byte(3) == 1) {
        _ai.clear();
        ++_aiClears;
      } else {
        for (std::size_t at = 7; at + 3 <= 262; at += 3) {
          const uint32_t id = le24(p, at);
          if (id == 0) break;
          _ai.erase(id);
        }
      }
    } else if (c0 == 0xB4) {  // ZP write
      // The block number comes from bytes 1..2, little-endian.
      _zp[block] = slice(p, 3, 256);
    } else if (c0 == 0xB5) {  // ZP read
      const auto it = _zp.find(block);
      // A block never written reads back as 256 bytes of 0xFF.
      out = Response::packet(packetV1(0xB5, r.byte(1), r.byte(2), it != _zp.end() ? it->second : Bytes(256, 0xFF)));
      read = ++_reads;
      hook = _onRead;
    } else if (c0 == 0xB6) {
      _zp.clear();
    } else if (c0 == 0xB7) {  // DORNAK write
      _dornak[block] = slice(p, 3, 256);
    } else if (c0 == 0xB8) {
      const auto it = _dornak.find(block);
      out = Response::packet(packetV1(0xB8, r.byte(1), r.byte(2), it != _dornak.end() ? it->second : Bytes(256, 0xFF)));
      read = ++_reads;
      hook = _onRead;
    } else if (c0 == 0xB9) {
      _dornak.clear();
    } else if (c0 == 0xD2 && c1 == 0x3B) {  // ZEVO write: slot 5..6, record 7..257
      const int slot = r.byte(5) | r.byte(6) << 8;
      _zevo[slot] = slice(p, 7, 251);
      // The slot count only grows here, to one past the highest slot written.
      _zevoSlots = std::max(_zevoSlots, slot + 1);
    } else if (c0 == 0xD2 && c1 == 0x3C) {  // ZEVO read: block 3..4
      const int b = r.byte(3) | r.byte(4) << 8;
      const auto it = _zevo.find(b);
      // A stored record is returned only below _zevoSlots, so setZevoSlots can hide stored records
      // behind 0xFF fill.
      out = Response::packet(packetV2({0xD2, 0x3C, 0x00, r.byte(3), r.byte(4), 0, 0},
                                      it != _zevo.end() && b < _zevoSlots ? it->second : Bytes(251, 0xFF)));
      read = ++_reads;
      hook = _onRead;
    } else if (c0 == 0xD2 && c1 == 0x37) {
      // Both replies carry whatever the test set, zero-filled from byte 7 when nothing was set.
      out = Response::packet(packetV2({0xD2, 0x37, 0x00}, _deviceReply));
    } else if (c0 == 0xD2 && c1 == 0x3D) {
      out = Response::packet(packetV2({0xD2, 0x3D, 0x00}, _printerInfo));
    }
  }
  // read is nonzero only for read requests, so writes never call the hook; it runs with the read's
  // running number, after the lock is released.
  if (hook && read) hook(read);
  return out;
}

std::map<uint32_t, Bytes> AddInfoScale::aiRecords() const {
  // Each accessor returns a copy taken under the lock, so the caller can use it while the
  // simulator thread keeps writing.
  std::lock_guard l(_m);
  return _ai;
}
void AddInfoScale::putAiRecord(uint32_t id, Bytes text) {
  std::lock_guard l(_m);
  _ai[id] = std::move(text);
}
int AddInfoScale::aiClears() const {
  std::lock_guard l(_m);
  return _aiClears;
}
std::map<int, Bytes> AddInfoScale::zpBlocks() const {
  std::lock_guard l(_m);
  return _zp;
}
std::map<int, Bytes> AddInfoScale::dornakBlocks() const {
  std::lock_guard l(_m);
  return _dornak;
}
std::map<int, Bytes> AddInfoScale::zevoRecords() const {
  std::lock_guard l(_m);
  return _zevo;
}
void AddInfoScale::putZevoRecord(int slot, Bytes record) {
  std::lock_guard l(_m);
  _zevo[slot] = std::move(record);
}
void AddInfoScale::putZpBlock(int block, Bytes area) {
  std::lock_guard l(_m);
  _zp[block] = std::move(area);
}
// Replaces the count outright; a later ZEVO write to a higher slot raises it again.
void AddInfoScale::setZevoSlots(int n) {
  std::lock_guard l(_m);
  _zevoSlots = n;
}
void AddInfoScale::setDeviceReply(Bytes fromByte7) {
  std::lock_guard l(_m);
  _deviceReply = std::move(fromByte7);
}
void AddInfoScale::setPrinterInfo(Bytes data) {
  std::lock_guard l(_m);
  _printerInfo = std::move(data);
}
void AddInfoScale::onRead(std::function<void(int)> f) {
  std::lock_guard l(_m);
  _onRead = std::move(f);
}

}  // namespace kvsim
