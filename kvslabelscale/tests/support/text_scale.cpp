/*
 * Acts as a scale's text memory: classic messages, memory-card messages, advertisement lines and
 * nutrition data. handle dispatches on the first one or two bytes, stores each write's payload
 * under the number the request names, and answers each read from those stores. Entries never
 * written read as zeros, or 0xFF for long blocks. Commands starting 0xD0, 0xD2 or 0xD4 use the
 * 7-byte protocol-2 head, and others put data at byte 3. A hook set by onRequest sees every
 * request first, and all stores sit behind _m because handle runs on the simulator's thread.
 */
#include "text_scale.h"

#include <algorithm>

namespace kvsim {

namespace {

// Little-endian: bytes 01 00 00 00 read as 1.
uint32_t le32(const Bytes& p, std::size_t at) {
  return static_cast<uint32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | p[at + 3] << 24);
}

int le16(const Bytes& p, std::size_t at) { return p[at] | p[at + 1] << 8; }

// Zero-pads past the end of p.
Bytes slice(const Bytes& p, std::size_t at, std::size_t n) {
  Bytes out(n, 0);
  for (std::size_t i = 0; i < n && at + i < p.size(); ++i) out[i] = p[at + i];
  return out;
}

// Commands with these first bytes carry the 7-byte protocol-2 head.
bool twoHead(uint8_t b) { return b == 0xD0 || b == 0xD2 || b == 0xD4; }

}  // namespace

// Reads 64 bytes. The first three are BCD, two digits each, so 12 34 56 becomes 123456; byte 3 is
// kept raw and a 12-byte title starts at 4. Twelve little-endian 16-bit percentages follow from 16
// and twelve values from 40.
SimNutrition decodeNutrition(const uint8_t* rec) {
  SimNutrition n;
  auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
  n.lf = bcd(rec[0]) * 10000 + bcd(rec[1]) * 100 + bcd(rec[2]);
  n.byte3 = rec[3];
  n.title.assign(rec + 4, rec + 16);
  for (int k = 0; k < 12; ++k) {
    n.percent.push_back(rec[16 + 2 * k] | rec[17 + 2 * k] << 8);
    n.value.push_back(rec[40 + 2 * k] | rec[41 + 2 * k] << 8);
  }
  return n;
}

// Reads from byte 7 up to byte 247 and stops at a pair of zero bytes. A 0xFF 0xFF pair becomes CR
// LF with both bytes consumed, so 'A' FF FF 'B' 00 00 gives "A\r\nB"; a lone zero byte is kept as
// a character.
std::string blockText(const Bytes& block) {
  std::string out;
  for (std::size_t i = 7; i + 1 < block.size() && i < 248; ++i) {
    if (block[i] == 0 && block[i + 1] == 0) break;
    if (block[i] == 0xFF && block[i + 1] == 0xFF) {
      out += "\r\n";
      ++i;
      continue;
    }
    out += static_cast<char>(block[i]);
  }
  return out;
}

Responder TextScale::responder() {
  return [this](const Request& r) { return handle(r); };
}

// The hook runs on the simulator's thread before the answer is chosen, connects included.
void TextScale::onRequest(std::function<void(const Request&)> f) {
  std::lock_guard l(_m);
  _hook = std::move(f);
}

std::map<int, Bytes> TextScale::messages() const {
  std::lock_guard l(_m);
  return _messages;
}

void TextScale::putMessage(int no, Bytes record) {
  std::lock_guard l(_m);
  // Records are padded or cut to 256 bytes, the payload a reply can carry.
  record.resize(256, 0);
  _messages[no] = std::move(record);
}

void TextScale::putLongBlock(int block, Bytes data) {
  std::lock_guard l(_m);
  data.resize(256, 0);
  _longBlocks[block] = std::move(data);
}

int TextScale::messageClears() const {
  std::lock_guard l(_m);
  return _messageClears;
}

std::map<int, Bytes> TextScale::cardMessages() const {
  std::lock_guard l(_m);
  return _card;
}

void TextScale::putCardMessage(int no, const std::string& text) {
  std::lock_guard l(_m);
  Bytes b(1024, 0);
  // Text past 1024 bytes is dropped, and the rest of the 1024 stays zero.
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 1024), b.begin());
  _card[no] = std::move(b);
}

Bytes TextScale::adBlock(int block) const {
  std::lock_guard l(_m);
  const auto it = _tables.find(block);
  return it == _tables.end() ? Bytes(256, 0) : it->second;
}

Bytes TextScale::nutrientNames() const {
  std::lock_guard l(_m);
  return _names;
}

std::vector<Bytes> TextScale::nutritionPackets() const {
  std::lock_guard l(_m);
  return _nutrition;
}

int TextScale::nutritionClears() const {
  std::lock_guard l(_m);
  return _nutritionClears;
}

// A reply as long as the request, the request's head kept, the payload from byte 7 for
// protocol-2 commands and from byte 3 for the others.
Bytes TextScale::reply(const Request& r, const Bytes& payload) const {
  // The reply is 265 bytes for a request of at least 265 and 261 otherwise; the payload is clipped
  // before the two checksum bytes.
  const std::size_t len = r.packet.size() >= 265 ? 265 : 261;
  const std::size_t at = twoHead(r.byte(0)) ? 7 : 3;
  Bytes p(len, 0);
  for (std::size_t i = 0; i < at; ++i) p[i] = r.byte(i);
  for (std::size_t i = 0; i < payload.size() && at + i < len - 2; ++i) p[at + i] = payload[i];
  return withChecksum(std::move(p));
}

// Bit n (most significant bit of each byte first) for every message in either store.
Bytes TextScale::bitmapBlock(int k) const {
  Bytes out(256, 0);
  auto mark = [&](int no) {
    // Block k covers messages k*2048 to k*2048+2047, one bit each over 256 bytes: message 2050 in
    // block 1 is bit 2, so byte 0 gets 0x20. The caller holds _m.
    const int bit = no - k * 2048;
    if (bit >= 0 && bit < 2048) out[static_cast<std::size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  };
  // Messages in both the classic and the card store are marked.
  for (const auto& [no, rec] : _messages) mark(no);
  for (const auto& [no, rec] : _card) mark(no);
  return out;
}

Response TextScale::handle(const Request& r) {
  std::function<void(const Request&)> hook;
  {
    std::lock_guard l(_m);
    // The hook is copied under the lock and called outside it, so it can call the accessors, which
    // take the same non-recursive mutex, without deadlock.
    hook = _hook;
  }
  if (hook) hook(r);
  if (r.isConnect()) return Response::packet(connectReply(r, _protocol));
  if (r.isDisconnect()) return Response::ack();
  const Bytes& p = r.packet;
  const uint8_t c0 = r.byte(0);
  const uint8_t c1 = r.byte(1);
  std::lock_guard l(_m);
  // ---- classic messages ----
  if (c0 == 0x62) {
    // The message number is little-endian at bytes 1..2 and the record starts at 3; the D2 05 form
    // has a 32-bit number at 3 and the record at 7.
    _messages[le16(p, 1)] = slice(p, 3, 256);
  } else if (c0 == 0xD2 && c1 == 0x05) {
    _messages[static_cast<int>(le32(p, 3))] = slice(p, 7, 256);
  } else if (c0 == 0x78) {
    return Response::packet(reply(r, bitmapBlock(le16(p, 1))));
  } else if (c0 == 0xD2 && c1 == 0x2B) {
    return Response::packet(reply(r, bitmapBlock(static_cast<int>(le32(p, 3)))));
  } else if (c0 == 0x72 || (c0 == 0xD2 && c1 == 0x2C)) {
    const int no = c0 == 0x72 ? le16(p, 1) : static_cast<int>(le32(p, 3));
    const auto it = _messages.find(no);
    return Response::packet(reply(r, it == _messages.end() ? Bytes(256, 0) : it->second));
  } else if (c0 == 0x7A) {
    const auto it = _longBlocks.find(le16(p, 1));
    // Long blocks come only from putLongBlock; an unknown block reads as 0xFF bytes, unlike the
    // zero default of the other reads.
    return Response::packet(reply(r, it == _longBlocks.end() ? Bytes(256, 0xFF) : it->second));
  } else if (c0 == 0x0E && c1 == 0x08) {
    // Clears only the classic messages; card messages stay, and so stay marked in the bitmap.
    _messages.clear();
    ++_messageClears;
    // ---- memory-card messages ----
  } else if (c0 == 0xD2 && c1 == 0x39) {
    const int no = le16(p, 3);
    const int part = le16(p, 5);
    // Part 0 starts a zeroed 1024-byte text, so tail bytes of an earlier longer message do not
    // survive. Parts 0..3 fill 256 bytes each, with part 2 at 512..767; a higher part copies
    // nothing but still creates the entry.
    if (part == 0) _card[no] = Bytes(1024, 0);
    Bytes& text = _card[no];
    text.resize(1024, 0);
    if (part < 4) std::copy_n(p.begin() + 7, 256, text.begin() + 256 * part);
  } else if (c0 == 0xD2 && c1 == 0x3A) {
    const int part = le16(p, 5);
    const auto it = _card.find(le16(p, 3));
    // A missing message or a part above 3 reads as zeros.
    const Bytes text = it == _card.end() || part > 3 ? Bytes(256, 0)
                                                     : slice(it->second, 256 * static_cast<std::size_t>(part), 256);
    return Response::packet(reply(r, text));
    // ---- advertisement lines ----
  } else if (c0 == 0x02) {
    _tables[le16(p, 1)] = slice(p, 3, 256);
  } else if (c0 == 0xD2 && c1 == 0x07) {
    _tables[static_cast<int>(le32(p, 3))] = slice(p, 7, 256);
  } else if ((c0 == 0x0E && c1 == 0x03) || (c0 == 0xD2 && c1 == 0x1D)) {
    // The 0E 03 read takes its 16-bit block number from byte 3, not byte 1 as the 0x02 write does.
    const int block = c0 == 0x0E ? le16(p, 3) : static_cast<int>(le32(p, 3));
    const auto it = _tables.find(block);
    return Response::packet(reply(r, it == _tables.end() ? Bytes(256, 0) : it->second));
    // ---- nutrition ----
  } else if (c0 == 0x59 || (c0 == 0xD2 && c1 == 0x18)) {
    _names = slice(p, c0 == 0x59 ? 3 : 7, 256);
  } else if (c0 == 0x81 || (c0 == 0xD2 && c1 == 0x19)) {
    // Nutrition packets accumulate in arrival order until a clear request.
    _nutrition.push_back(slice(p, c0 == 0x81 ? 3 : 7, 256));
  } else if (c0 == 0x80 || (c0 == 0xD2 && c1 == 0x17)) {
    _nutrition.clear();
    ++_nutritionClears;
  }
  // Writes and unrecognised commands fall through to an acknowledgement.
  return Response::ack();
}

}  // namespace kvsim
