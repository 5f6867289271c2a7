/*
 * Simulates a scale's memory behind the simulator's responder. Writing requests for PLU records,
 * second names, hot-key pages, price updates and clears change maps kept under one mutex, and
 * reading requests are answered with reply packets built from those maps. The BCD helpers and the
 * encode/decode pairs give tests their own view of the protocol-1 (64-byte) and protocol-2
 * (124-byte) record layouts. handle holds the lock for the whole dispatch and remembers any block
 * hook, then calls the hook only after releasing the lock.
 */
#include "memory_scale.h"

#include <algorithm>

namespace kvsim {

// ---- record tables ---------------------------------------------------------------------------

int bcdValue(const uint8_t* b, int bytes) {
  // Each byte holds two decimal digits, high nibble first, and bytes are taken most significant
  // first, so {0x12, 0x34} gives 12, then 1234.
  int v = 0;
  for (int i = 0; i < bytes; ++i) v = v * 100 + (b[i] >> 4) * 10 + (b[i] & 0x0F);
  return v;
}

Bytes bcdBytes(long long value, int bytes) {
  // Fills from the last byte backwards, two digits per byte, so bcdBytes(123456, 3) gives {0x12,
  // 0x34, 0x56}. Digits beyond 2 * bytes are dropped, and unused leading bytes stay 0x00.
  Bytes out(static_cast<std::size_t>(bytes), 0);
  for (int i = bytes - 1; i >= 0; --i) {
    const int pair = static_cast<int>(value % 100);
    value /= 100;
    out[static_cast<std::size_t>(i)] = static_cast<uint8_t>((pair / 10) << 4 | (pair % 10));
  }
  return out;
}

namespace {

void put(Bytes& r, std::size_t at, const Bytes& b) {
  // No bounds check: every caller places b inside a record that is already sized for it.
  std::copy(b.begin(), b.end(), r.begin() + static_cast<long>(at));
}

void putText(Bytes& r, std::size_t at, const std::string& s, std::size_t n) {
  // Copies at most n characters and writes no terminator; the record is zero-filled beforehand, so
  // a shorter string ends in zero bytes.
  for (std::size_t i = 0; i < n && i < s.size(); ++i) r[at + i] = static_cast<uint8_t>(s[i]);
}

std::string text(const uint8_t* b, std::size_t n) {
  // Stops at the first zero byte or after n bytes, so a full-width field without a terminator
  // still reads whole.
  std::size_t len = 0;
  while (len < n && b[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(b), len);
}

Bytes codeBytes(const std::string& code) {
  // Each character is read as its offset from '0'. Ten digits fill the five BCD bytes, e.g.
  // "1234567890" becomes {0x12, 0x34, 0x56, 0x78, 0x90}.
  long long v = 0;
  for (char c : code) v = v * 10 + (c - '0');
  return bcdBytes(v, 5);
}

std::string codeText(const uint8_t* b) {
  // The first byte gives the top two digits, times 10^8, and the other four bytes give the lower
  // eight. {0x12,0x34,0x56,0x78,0x90} gives 12 * 100000000 + 34567890 = 1234567890. An all-zero
  // code reads as an empty string.
  const long long v = static_cast<long long>(bcdValue(b, 1)) * 100000000LL + bcdValue(b + 1, 4);
  return v == 0 ? std::string() : std::to_string(v);
}

uint32_t le32(const Bytes& p, std::size_t at) {
  // Little-endian: p[at] is the lowest byte, so 05 00 00 00 reads as 5.
  return static_cast<uint32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | p[at + 3] << 24);
}

}  // namespace

// Protocol 1: name 0..35, LF 36..38, label 39, rebate 40, department 41, barcode 42, price
// 43..46, units 47, shelf life 48..49, messages 50..51, package weight 52..54, package type 55,
// tare 56..58, code 59..63.
Bytes encodePluV1(const SimPlu& p) {
  // Every byte starts at zero, so unset fields, and text shorter than its width, read back as
  // zero.
  Bytes r(64, 0);
  putText(r, 0, p.name, 36);
  put(r, 36, bcdBytes(p.lf, 3));
  r[39] = static_cast<uint8_t>(p.labelId);
  r[40] = static_cast<uint8_t>(p.rebate);
  put(r, 41, bcdBytes(p.dept, 1));
  r[42] = static_cast<uint8_t>(p.barcode);
  put(r, 43, bcdBytes(p.unitPrice, 4));
  r[47] = static_cast<uint8_t>(p.units);
  // Shelf life and message are stored raw, low byte first, unlike the BCD fields around them.
  r[48] = static_cast<uint8_t>(p.shelfRaw & 0xFF);
  r[49] = static_cast<uint8_t>(p.shelfRaw >> 8);
  r[50] = static_cast<uint8_t>(p.message1 & 0xFF);
  r[51] = static_cast<uint8_t>(p.message1 >> 8);
  put(r, 52, bcdBytes(p.packageWeightRaw, 3));
  r[55] = static_cast<uint8_t>(p.packageByte);
  put(r, 56, bcdBytes(p.tareRaw, 3));
  put(r, 59, codeBytes(p.code));
  return r;
}

SimPlu decodePluV1(const uint8_t* r) {
  SimPlu p;
  // Reads the offsets encodePluV1 writes, so decoding an encoded PLU gives it back when every
  // field fits its width, the name holds no zero byte and the code has no leading zeros ("0012"
  // returns as "12").
  p.name = text(r, 36);
  p.lf = bcdValue(r + 36, 3);
  p.labelId = r[39];
  p.rebate = r[40];
  p.dept = bcdValue(r + 41, 1);
  p.barcode = r[42];
  p.unitPrice = bcdValue(r + 43, 4);
  p.units = r[47];
  p.shelfRaw = r[48] | r[49] << 8;
  p.message1 = r[50] | r[51] << 8;
  p.packageWeightRaw = bcdValue(r + 52, 3);
  p.packageByte = r[55];
  p.tareRaw = bcdValue(r + 56, 3);
  p.code = codeText(r + 59);
  return p;
}

// Protocol 2: name 0..71, LF 72..74, code 75..79, barcode 80, price 81..84, units 85,
// department 86, tare 87..89, shelf life 90..91, package type 92, package weight 93..95,
// messages 96..97, label 98, rebate 99, discount price 100..103, information number 104..106,
// VAT 111..113 (little-endian), price change 114.
Bytes encodePluV2(const SimPlu& p) {
  // Bytes 107..110 and 115..123 are never written and stay zero.
  Bytes r(124, 0);
  putText(r, 0, p.name, 36);
  putText(r, 36, p.line2, 36);
  put(r, 72, bcdBytes(p.lf, 3));
  put(r, 75, codeBytes(p.code));
  r[80] = static_cast<uint8_t>(p.barcode);
  put(r, 81, bcdBytes(p.unitPrice, 4));
  r[85] = static_cast<uint8_t>(p.units);
  put(r, 86, bcdBytes(p.dept, 1));
  put(r, 87, bcdBytes(p.tareRaw, 3));
  r[90] = static_cast<uint8_t>(p.shelfRaw & 0xFF);
  r[91] = static_cast<uint8_t>(p.shelfRaw >> 8);
  r[92] = static_cast<uint8_t>(p.packageByte);
  put(r, 93, bcdBytes(p.packageWeightRaw, 3));
  r[96] = static_cast<uint8_t>(p.message1 & 0xFF);
  r[97] = static_cast<uint8_t>(p.message1 >> 8);
  r[98] = static_cast<uint8_t>(p.labelId);
  r[99] = static_cast<uint8_t>(p.rebate);
  put(r, 100, bcdBytes(p.discountPrice, 4));
  put(r, 104, bcdBytes(p.addInfo, 3));
  // The VAT value takes three bytes, low byte first.
  r[111] = static_cast<uint8_t>(p.vatRaw & 0xFF);
  r[112] = static_cast<uint8_t>((p.vatRaw >> 8) & 0xFF);
  r[113] = static_cast<uint8_t>((p.vatRaw >> 16) & 0xFF);
  r[114] = static_cast<uint8_t>(p.changePrice);
  return r;
}

SimPlu decodePluV2(const uint8_t* r) {
  SimPlu p;
  p.name = text(r, 36);
  p.line2 = text(r + 36, 36);
  p.lf = bcdValue(r + 72, 3);
  p.code = codeText(r + 75);
  p.barcode = r[80];
  p.unitPrice = bcdValue(r + 81, 4);
  p.units = r[85];
  p.dept = bcdValue(r + 86, 1);
  p.tareRaw = bcdValue(r + 87, 3);
  p.shelfRaw = r[90] | r[91] << 8;
  p.packageByte = r[92];
  p.packageWeightRaw = bcdValue(r + 93, 3);
  p.message1 = r[96] | r[97] << 8;
  p.labelId = r[98];
  p.rebate = r[99];
  p.discountPrice = bcdValue(r + 100, 4);
  p.addInfo = bcdValue(r + 104, 3);
  p.vatRaw = r[111] | r[112] << 8 | r[113] << 16;
  p.changePrice = r[114];
  return p;
}

// ---- the scale ---------------------------------------------------------------------------------

Responder MemoryScale::responder() {
  // The lambda captures this, so the scale must outlive every call the simulator makes through it.
  return [this](const Request& r) { return handle(r); };
}

std::map<int, Bytes> MemoryScale::plus() const {
  // Returns a copy taken under the lock, so a test can inspect it while the simulator thread keeps
  // changing the map.
  std::lock_guard l(_m);
  return _plus;
}

void MemoryScale::putPlu(int slot, Bytes record) {
  std::lock_guard l(_m);
  _plus[slot] = std::move(record);
}

std::map<int, Bytes> MemoryScale::names2() const {
  std::lock_guard l(_m);
  return _names2;
}

Bytes MemoryScale::hotkeyPage(int block) const {
  std::lock_guard l(_m);
  const auto it = _hotkeys.find(block);
  // An unwritten block reads as 256 zero bytes, the same answer handle gives for it.
  return it == _hotkeys.end() ? Bytes(256, 0) : it->second;
}

void MemoryScale::putHotkeyPage(int block, Bytes data) {
  std::lock_guard l(_m);
  // Padded or cut to exactly 256 bytes, so a read-back is always a full page.
  data.resize(256, 0);
  _hotkeys[block] = std::move(data);
}

std::vector<Bytes> MemoryScale::sales() const {
  std::lock_guard l(_m);
  return _sales;
}

void MemoryScale::addSale(Bytes record) {
  std::lock_guard l(_m);
  // Each sale is held as 128 bytes, because saleBlock packs two sales into each 256-byte payload.
  record.resize(128, 0);
  _sales.push_back(std::move(record));
}

int MemoryScale::saleClears() const {
  std::lock_guard l(_m);
  return _saleClears;
}

void MemoryScale::onSaleBlock(std::function<void(int)> f) {
  std::lock_guard l(_m);
  _onSaleBlock = std::move(f);
}

void MemoryScale::onPluBlock(std::function<void(int)> f) {
  std::lock_guard l(_m);
  _onPluBlock = std::move(f);
}

// A reply packet: the request's head, the payload from byte 3 (protocol 1) or 7 (protocol 2).
Bytes MemoryScale::reply(const Request& r, const Bytes& payload) const {
  // A request whose first byte is 0xD2 gets a 265-byte protocol-2 reply with its payload at byte
  // 7. Any other request gets a 261-byte reply with its payload at byte 3.
  const bool two = r.byte(0) == 0xD2;
  const std::size_t len = two ? 265 : 261;
  const std::size_t at = two ? 7 : 3;
  Bytes p(len, 0);
  for (std::size_t i = 0; i < at; ++i) p[i] = r.byte(i);
  // The payload stops before the last two bytes, which withChecksum fills; in a 261-byte reply a
  // 256-byte payload fills bytes 3..258 exactly.
  for (std::size_t i = 0; i < payload.size() && at + i < len - 2; ++i) p[at + i] = payload[i];
  return withChecksum(std::move(p));
}

// The records of one block; a slot without a PLU reads as 0xFF bytes, so a block past the last
// PLU is an end mark.
Bytes MemoryScale::pluBlock(int block) const {
  // Protocol 2 packs two 124-byte records (248 bytes) and zeroes the last 8 bytes; protocol 1
  // packs four 64-byte records. Block 3 covers slots 12..15 in protocol 1 and slots 6..7 in
  // protocol 2.
  const int per = _protocol == 2 ? 2 : 4;
  const std::size_t len = _protocol == 2 ? 124 : 64;
  Bytes payload(256, 0xFF);
  if (_protocol == 2) std::fill(payload.begin() + 248, payload.end(), 0);
  for (int j = 0; j < per; ++j) {
    const auto it = _plus.find(block * per + j);
    if (it != _plus.end())
      std::copy(it->second.begin(), it->second.end(),
                payload.begin() + static_cast<long>(len * static_cast<std::size_t>(j)));
  }
  return payload;
}

Response MemoryScale::handle(const Request& r) {
  const Bytes& p = r.packet;
  // Connect and disconnect are answered before the lock is taken, and they reach no hook.
  if (r.isConnect()) return Response::packet(connectReply(r, _protocol));
  if (r.isDisconnect()) return Response::ack();
  // The hook and its block are chosen inside the locked section and run after it. This lets a hook
  // call plus() or sales() without deadlocking on the non-recursive mutex.
  std::function<void(int)> hook;
  int hookBlock = 0;
  // Every write, and any request not matched below, is answered with a plain ack.
  Response out = Response::ack();
  {
    std::lock_guard l(_m);
    const uint8_t c0 = r.byte(0);
    const uint8_t c1 = r.byte(1);
    // Cuts count records of len bytes from the packet, starting at at, into slots firstSlot
    // onward.
    auto storePlus = [&](int firstSlot, std::size_t at, std::size_t len, int count) {
      for (int j = 0; j < count; ++j) {
        Bytes rec(p.begin() + static_cast<long>(at + len * static_cast<std::size_t>(j)),
                  p.begin() + static_cast<long>(at + len * static_cast<std::size_t>(j + 1)));
        const std::size_t lfAt = len == 64 ? 36 : 72;
        // The protocol-2 PLU number takes 3 or 5 bytes, as set by setPluCodeBytesV2; protocol 1
        // always checks 3 bytes.
        const std::size_t lfLen = len == 64 ? 3 : static_cast<std::size_t>(_codeBytesV2);
        // A record without a PLU number holds no PLU: the slot is emptied.
        if (std::all_of(rec.begin() + static_cast<long>(lfAt),
                        rec.begin() + static_cast<long>(lfAt + lfLen),
                        [](uint8_t b) { return b == 0; }))
          _plus.erase(firstSlot + j);
        else
          _plus[firstSlot + j] = rec;
      }
    };
    // Each 7-byte item is a 3-byte BCD LF followed by its 4-byte BCD price. The loop takes at most
    // 36 items (252 bytes), and an LF of 0 ends the list early.
    auto updatePrices = [&](std::size_t at) {
      for (std::size_t i = 0; at + 7 * i + 7 <= at + 252; ++i) {
        const uint8_t* item = p.data() + at + 7 * i;
        const int lf = bcdValue(item, 3);
        if (lf == 0) break;
        // Every stored record with that LF gets the price, whatever its slot. The record size
        // picks the protocol-1 or protocol-2 offsets, and only three LF bytes are compared.
        for (auto& [slot, rec] : _plus) {
          const std::size_t lfAt = rec.size() == 64 ? 36 : 72;
          const std::size_t priceAt = rec.size() == 64 ? 43 : 81;
          if (bcdValue(rec.data() + lfAt, 3) == lf)
            std::copy(item + 3, item + 7, rec.begin() + static_cast<long>(priceAt));
        }
      }
    };
    // Block b holds sales 2b and 2b+1 at payload bytes 0 and 128, and a missing sale stays zero.
    // With three sales, block 1 gives sale 2 followed by 128 zero bytes.
    auto saleBlock = [&](uint32_t b) {
      Bytes payload(256, 0);
      for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t i = 2 * b + k;
        if (i < _sales.size())
          std::copy(_sales[i].begin(), _sales[i].end(), payload.begin() + static_cast<long>(128 * k));
      }
      hook = _onSaleBlock;
      hookBlock = static_cast<int>(b);
      return payload;
    };
    // The count goes big-endian into payload bytes 4..7, so 3 sales give 00 00 00 03.
    auto saleCount = [&]() {
      Bytes payload(8, 0);
      const auto n = static_cast<uint32_t>(_sales.size());
      payload[4] = static_cast<uint8_t>(n >> 24);
      payload[5] = static_cast<uint8_t>(n >> 16);
      payload[6] = static_cast<uint8_t>(n >> 8);
      payload[7] = static_cast<uint8_t>(n);
      return payload;
    };

    if (c0 == 0x0B || c0 == 0x01) {
      // Protocol-1 PLU write: the block number is little-endian in bytes 1..2, and four 64-byte
      // records from byte 3 go into slots block*4 onward.
      storePlus((p[1] | p[2] << 8) * 4, 3, 64, 4);
    } else if (c0 == 0xA2) {
      const int block = p[1] | p[2] << 8;
      for (int j = 0; j < 4; ++j)
        _names2[block * 4 + j] = Bytes(p.begin() + 3 + 64 * j, p.begin() + 3 + 64 * (j + 1));
    } else if (c0 == 0xA3) {
      const uint32_t block = le32(p, 1);
      // A missing name reads as 0xFF bytes, as an unused PLU slot does.
      Bytes payload(256, 0xFF);
      for (uint32_t j = 0; j < 4; ++j) {
        const auto it = _names2.find(static_cast<int>(block * 4 + j));
        if (it != _names2.end()) std::copy(it->second.begin(), it->second.end(), payload.begin() + 64 * j);
      }
      out = Response::packet(reply(r, payload));
    } else if (c0 == 0x0E && c1 == 0x03) {
      const int block = p[3] | p[4] << 8;
      // Byte 5 chooses what is read: 0x80 reads a PLU block and also fires the PLU hook, and any
      // other value reads a hot-key page.
      if (p[5] == 0x80) {
        out = Response::packet(reply(r, pluBlock(block)));
        hook = _onPluBlock;
        hookBlock = block;
      } else {
        const auto it = _hotkeys.find(block);
        out = Response::packet(reply(r, it == _hotkeys.end() ? Bytes(256, 0) : it->second));
      }
    } else if (c0 == 0x02) {
      // Protocol-1 hot-key write: the page number is in bytes 1..2, followed by 256 bytes from
      // byte 3.
      _hotkeys[p[1] | p[2] << 8] = Bytes(p.begin() + 3, p.begin() + 259);
    } else if (c0 == 0x0E && c1 == 0x06) {
      updatePrices(3);
    } else if (c0 == 0x0E && c1 == 0x04) {
      _plus.clear();
    } else if (c0 == 0x0E && c1 == 0x80) {
      out = Response::packet(reply(r, saleCount()));
    } else if (c0 == 0x88) {
      out = Response::packet(reply(r, saleBlock(le32(p, 1))));
    } else if (c0 == 0x84) {
      _sales.clear();
      // Counted, so tests can tell a clear happened even when the log was already empty.
      ++_saleClears;
    } else if (c0 == 0xD2 && c1 == 0x02) {
      // Protocol-2 PLU write: a 32-bit little-endian pair number sits at byte 3, and two 124-byte
      // records follow from byte 7, so pair 5 fills slots 10 and 11.
      storePlus(static_cast<int>(le32(p, 3)) * 2, 7, 124, 2);
    } else if (c0 == 0xD2 && c1 == 0x1A) {
      const int block = static_cast<int>(le32(p, 3));
      out = Response::packet(reply(r, pluBlock(block)));
      hook = _onPluBlock;
      hookBlock = block;
    } else if (c0 == 0xD2 && c1 == 0x1B) {
      const auto it = _hotkeys.find(static_cast<int>(le32(p, 3)));
      out = Response::packet(reply(r, it == _hotkeys.end() ? Bytes(256, 0) : it->second));
    } else if (c0 == 0xD2 && c1 == 0x04) {
      // Protocol-2 hot-key write: 256 bytes from byte 7.
      _hotkeys[static_cast<int>(le32(p, 3))] = Bytes(p.begin() + 7, p.begin() + 263);
    } else if (c0 == 0xD2 && c1 == 0x03) {
      updatePrices(7);
    } else if (c0 == 0xD2 && c1 == 0x01) {
      _plus.clear();
    } else if (c0 == 0xD2 && c1 == 0x2D) {
      out = Response::packet(reply(r, saleCount()));
    } else if (c0 == 0xD2 && c1 == 0x27) {
      out = Response::packet(reply(r, saleBlock(le32(p, 3))));
    } else if (c0 == 0xD2 && c1 == 0x31) {
      _sales.clear();
      ++_saleClears;
    }
  }
  // Runs with the lock released, on the simulator's thread, before the reply is returned for
  // sending.
  if (hook) hook(hookBlock);
  return out;
}

}  // namespace kvsim
