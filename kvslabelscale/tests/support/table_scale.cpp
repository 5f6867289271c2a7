/*
 * Answers the settings-table requests of both protocols from one in-memory copy of the scale's
 * tables. handle matches a request's leading bytes, stores the payload of each write, and builds
 * each read reply from what earlier writes or the put methods left. Protocol-2 packets are 265
 * bytes with data from byte 7; protocol-1 packets are 261 bytes with data from byte 3. handle runs
 * on the simulator's thread while tests call the accessors, so every member that touches the
 * tables takes _m, and the accessors return copies.
 */
#include "table_scale.h"

#include <algorithm>

namespace kvsim {

namespace {

// Zero-fills past the end of p, so a short packet still yields an n-byte slice.
Bytes Slice(const Bytes& p, std::size_t from, std::size_t n) {
  Bytes out(n, 0);
  for (std::size_t i = 0; i < n && from + i < p.size(); ++i) out[i] = p[from + i];
  return out;
}

// An empty vector counts as zero.
bool IsZero(const Bytes& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; });
}

// Request::byte returns 0 past the packet's end, so a packet shorter than head still matches when
// head's remaining bytes are zero.
bool Starts(const Request& r, std::initializer_list<uint8_t> head) {
  std::size_t i = 0;
  for (const uint8_t b : head)
    if (r.byte(i++) != b) return false;
  return true;
}

}  // namespace

// The lambda keeps this, so the TableScale must outlive the simulator's use of the responder.
Responder TableScale::responder() {
  return [this](const Request& r) { return handle(r); };
}

// Copies the request's first headLen bytes so the reply echoes its command and index. It then
// writes each part at its offset, clipped to stop before the last two bytes that withChecksum
// fills; a 256-byte part at 7 of a 265-byte reply ends exactly at 263.
Bytes TableScale::reply(const Request& r, std::size_t len, std::size_t headLen,
                        const std::vector<std::pair<std::size_t, Bytes>>& parts) const {
  Bytes p(len, 0);
  for (std::size_t i = 0; i < headLen; ++i) p[i] = r.byte(i);
  for (const auto& [at, bytes] : parts)
    for (std::size_t i = 0; i < bytes.size() && at + i < len - 2; ++i) p[at + i] = bytes[i];
  return withChecksum(std::move(p));
}

Response TableScale::handle(const Request& r) {
  // Connects and disconnects are answered before the checksum test and without the lock.
  if (r.isConnect()) return Response::packet(connectReply(r, _protocol));
  if (r.isDisconnect()) return Response::ack();
  if (!r.checksumOk) return Response::refuse();
  const Bytes& p = r.packet;
  std::lock_guard l(_m);
  // Write payloads start at byte 7 in 265-byte packets and at byte 3 otherwise.
  const bool two = r.packet.size() == 265;

  // ---- discount schedule and weight units ----
  if (Starts(r, {0xD2, 0x0C, 0x00, 0x09, 0, 0, 0}) || Starts(r, {0x0E, 0x09, 0x00, 0x09, 0, 0, 0})) {
    _schedule = Slice(p, two ? 7 : 3, 256);
    return Response::ack();
  }
  if (Starts(r, {0xD2, 0x1C, 0x00, 0xFE, 0x00, 0x82}))
    return Response::packet(reply(r, 265, 7, {{7, _schedule}}));
  if (Starts(r, {0x0E, 0x03, 0x00, 0xFE, 0x00, 0x82}))
    return Response::packet(reply(r, 261, 3, {{3, _schedule}}));
  if (Starts(r, {0xD2, 0x08, 0x00, 0xF8, 0, 0, 0}) || Starts(r, {0x0A, 0xF8, 0x00})) {
    _weightUnits = Slice(p, two ? 7 : 3, 256);
    return Response::ack();
  }

  // ---- departments and taxes ----
  const bool deptWrite2 = Starts(r, {0xD2, 0x28, 0x00});
  if (deptWrite2 || r.byte(0) == 0x5C) {
    const int count = deptWrite2 ? r.byte(3) : r.byte(1);
    const int index = deptWrite2 ? r.byte(4) : r.byte(2);
    const std::size_t at = deptWrite2 ? 7 : 3;
    _deptPackets.emplace_back(count, index);
    // A packet of index 0 starts a fresh list. Each of its 15 records of 16 bytes lands at
    // index*15+j, so index 2, record 4 goes to position 34.
    if (index == 0) _depts.clear();
    for (std::size_t j = 0; j < 15; ++j) {
      Bytes rec = Slice(p, at + 16 * j, 16);
      // All-zero records are skipped, so trailing empty records do not lengthen the list, and a
      // gap before a later record is filled by a zero SimDept.
      if (IsZero(rec)) continue;
      const std::size_t pos = static_cast<std::size_t>(index) * 15 + j;
      if (_depts.size() <= pos) _depts.resize(pos + 1);
      _depts[pos].record = rec;
    }
    return Response::ack();
  }
  const bool taxWrite2 = Starts(r, {0xD2, 0x2E, 0x00});
  if (taxWrite2 || Starts(r, {0xD0, 0x00, 0x00, 0x01})) {
    const int index = taxWrite2 ? r.byte(3) : r.byte(4);
    const int count = taxWrite2 ? r.byte(4) : r.byte(5);
    const std::size_t at = taxWrite2 ? 7 : 6;
    _taxPackets.emplace_back(index, count);
    // Tax rows attach only to departments already stored; rows past _depts.size() are dropped, so
    // departments must be written before their taxes.
    for (std::size_t k = 0; k < 50; ++k) {
      const std::size_t pos = static_cast<std::size_t>(index) * 50 + k;
      if (pos < _depts.size()) _depts[pos].tax = Slice(p, at + 5 * k, 5);
    }
    return Response::ack();
  }
  const int deptCount = static_cast<int>(_depts.size());
  // Packets needed for a full read, rounded up: 31 departments give 3 department packets and,
  // below, 1 tax packet.
  const auto deptPacketCount = static_cast<uint8_t>((deptCount + 14) / 15);
  auto deptRecords = [&](int index) {
    Bytes out;
    for (int j = 0; j < 15; ++j) {
      const int pos = index * 15 + j;
      // Positions past the stored list read as zero records, so the last packet is padded.
      const Bytes rec = pos < deptCount ? _depts[static_cast<std::size_t>(pos)].record : Bytes(16, 0);
      out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
  };
  auto taxRows = [&](int index) {
    Bytes out;
    for (int k = 0; k < 50; ++k) {
      const int pos = index * 50 + k;
      const Bytes row = pos < deptCount ? _depts[static_cast<std::size_t>(pos)].tax : Bytes(5, 0);
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  };
  const auto taxPacketCount = static_cast<uint8_t>((deptCount + 49) / 50);
  // Protocol 2: request byte 4 selects the packet of records; reply bytes 3..5 carry 0, the packet
  // count and the department count, with records from 7.
  if (Starts(r, {0xD2, 0x29, 0x00}))
    return Response::packet(reply(r, 265, 3, {{3, {0, deptPacketCount, static_cast<uint8_t>(deptCount)}},
                                              {7, deptRecords(r.byte(4))}}));
  // Protocol 1: the index is at byte 2; the packet and department counts go to 4 and 5, with
  // records from 6.
  if (Starts(r, {0x5D, 0x00}))
    return Response::packet(reply(r, 261, 3, {{4, {deptPacketCount, static_cast<uint8_t>(deptCount)}},
                                              {6, deptRecords(r.byte(2))}}));
  // Protocol 2: packet count at 4, row count at 7, rows after it.
  if (Starts(r, {0xD2, 0x2F, 0x00}))
    return Response::packet(reply(r, 265, 4, {{4, {taxPacketCount}},
                                              {7, {static_cast<uint8_t>(deptCount)}},
                                              {8, taxRows(r.byte(3))}}));
  // Protocol 1: the 5-byte head echoes the index at byte 4; the counts go to 5 and 6, with rows
  // from 7.
  if (Starts(r, {0xD0, 0x00, 0x00, 0x02}))
    return Response::packet(reply(r, 261, 5, {{5, {taxPacketCount, static_cast<uint8_t>(deptCount)}},
                                              {7, taxRows(r.byte(4))}}));

  // ---- exchange rate, salespersons, pack-type keys ----
  if (Starts(r, {0xD2, 0x32, 0x00, 0x01, 0xAA, 0xBB, 0xCC})) {
    // Only bytes 7..14 are kept; the matched head bytes are not stored.
    _rate = Slice(p, 7, 8);
    return Response::ack();
  }
  if (Starts(r, {0x0C, 0x00, 0x00})) {
    // 208 bytes: 8 salesperson records of 26.
    _venders = Slice(p, 3, 208);
    return Response::ack();
  }
  if (Starts(r, {0xD0, 0x00, 0x00, 0x04})) {
    // 30 keys of 5 bytes from byte 4, returned by the D0 00 00 05 read below.
    _packKeys = Slice(p, 4, 150);
    return Response::ack();
  }
  if (Starts(r, {0xD0, 0x00, 0x00, 0x05}))
    return Response::packet(reply(r, 261, 4, {{4, _packKeys}}));

  // ---- custom barcodes ----
  if (Starts(r, {0xD2, 0x0B, 0x00})) {
    // The group number is little-endian in bytes 3..4; a later packet of the same group replaces
    // the earlier data.
    _barGroups[r.byte(3) | r.byte(4) << 8] = Slice(p, 7, 256);
    return Response::ack();
  }
  if (Starts(r, {0x5A, 0x00, 0x00}) || Starts(r, {0x5B, 0x00, 0x01})) {
    // Protocol 1 has two groups: 0x5A gives group 0 and 0x5B gives group 1.
    _barGroups[r.byte(0) - 0x5A] = Slice(p, 3, 256);
    return Response::ack();
  }

  // ---- label slots ----
  const uint8_t c = r.byte(0);
  if (c == 0x90 || c == 0x91 || c == 0x55 || c == 0x56) {
    // Keyed by command and the little-endian index in bytes 1..2, so each command keeps its own
    // slots.
    _labels[{c, r.byte(1) | r.byte(2) << 8}] = Slice(p, 3, 256);
    return Response::ack();
  }
  // Any other request is acknowledged and nothing is stored.
  return Response::ack();
}

Bytes TableScale::schedule() const {
  // Copying under _m gives a test a whole table even while handle runs.
  std::lock_guard l(_m);
  return _schedule;
}

// Preloads what the schedule reads return; reply clips it to the packet.
void TableScale::putSchedule(Bytes data) {
  std::lock_guard l(_m);
  _schedule = std::move(data);
}

Bytes TableScale::weightUnits() const {
  std::lock_guard l(_m);
  return _weightUnits;
}

std::vector<SimDept> TableScale::departments() const {
  std::lock_guard l(_m);
  return _depts;
}

// Replaces the list that deptCount and the read replies are built from.
void TableScale::putDepartments(std::vector<SimDept> depts) {
  std::lock_guard l(_m);
  _depts = std::move(depts);
}

std::vector<std::pair<int, int>> TableScale::departmentPackets() const {
  std::lock_guard l(_m);
  return _deptPackets;
}

std::vector<std::pair<int, int>> TableScale::taxPackets() const {
  std::lock_guard l(_m);
  return _taxPackets;
}

Bytes TableScale::rateText() const {
  std::lock_guard l(_m);
  return _rate;
}

Bytes TableScale::venders() const {
  std::lock_guard l(_m);
  return _venders;
}

Bytes TableScale::packKeys() const {
  std::lock_guard l(_m);
  return _packKeys;
}

void TableScale::putPackKeys(Bytes keys) {
  std::lock_guard l(_m);
  _packKeys = std::move(keys);
}

std::map<int, Bytes> TableScale::barGroups() const {
  std::lock_guard l(_m);
  return _barGroups;
}

std::map<std::pair<int, int>, Bytes> TableScale::labelPackets() const {
  std::lock_guard l(_m);
  return _labels;
}

}  // namespace kvsim
