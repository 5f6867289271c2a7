// A scale with memory for the small settings tables: it keeps the discount schedule, the weight
// units, the departments and their taxes, the exchange rate, the salespersons, the pack-type keys,
// the custom-barcode groups and the label slots that the requests write, and answers the reading
// requests from them. Its packet code is its own, written from the packet tables.
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "scale_simulator.h"

namespace kvsim {

// One department as the scale keeps it: the 16-byte record and the 5-byte tax row.
struct SimDept {
  Bytes record = Bytes(16, 0);
  Bytes tax = Bytes(5, 0);
};

class TableScale {
 public:
  explicit TableScale(int protocol) : _protocol(protocol) {}
  // The responder: sim.setResponder(scale.responder()). A packet whose checksum is wrong is
  // refused.
  Responder responder();
  Response handle(const Request& r);

  Bytes schedule() const;       // the 256-byte data area of the schedule block
  void putSchedule(Bytes data);
  Bytes weightUnits() const;    // the 256-byte data area of the weight-unit block
  std::vector<SimDept> departments() const;
  void putDepartments(std::vector<SimDept> depts);
  // The department packets as they came: (count, index) of each.
  std::vector<std::pair<int, int>> departmentPackets() const;
  // The tax packets as they came: (index, count) of each.
  std::vector<std::pair<int, int>> taxPackets() const;
  Bytes rateText() const;       // packet bytes 7..14 of the last exchange-rate packet
  Bytes venders() const;        // the 8 records of 26 bytes
  Bytes packKeys() const;       // 30 keys of 5 bytes
  void putPackKeys(Bytes keys);
  // Custom-barcode data by group number, as the last packet of each group carried it.
  std::map<int, Bytes> barGroups() const;
  // Label slots: by (header command, slot index) the header data; by (block command, index)
  // each block's data.
  std::map<std::pair<int, int>, Bytes> labelPackets() const;

 private:
  Bytes reply(const Request& r, std::size_t len, std::size_t headLen,
              const std::vector<std::pair<std::size_t, Bytes>>& parts) const;

  int _protocol;
  mutable std::mutex _m;
  Bytes _schedule = Bytes(256, 0);
  Bytes _weightUnits = Bytes(256, 0);
  std::vector<SimDept> _depts;
  std::vector<std::pair<int, int>> _deptPackets;
  std::vector<std::pair<int, int>> _taxPackets;
  Bytes _rate = Bytes(8, 0);
  Bytes _venders = Bytes(208, 0);
  Bytes _packKeys = Bytes(150, 0);
  std::map<int, Bytes> _barGroups;
  std::map<std::pair<int, int>, Bytes> _labels;
};

}  // namespace kvsim
