// The small settings tables, custom barcodes and a 1 MiB label sent to the simulated scale over
// UDP on a loopback address.
//
// - TableTransfer/<case>: one export call, next to the same exchanges sent as raw packets
//   (kvscaleDownLoadData / kvscaleUploadData with the very packets the library sent, so the
//   scale does the same work). "us_beyond_round_trips_per_record" is the library's own time per
//   record of the table (entries, departments, keys ...).
// - LabelFile1MiB: a label whose bitmap fills the 1 MiB working buffer; "library_percent" is
//   the share of the export's time that is not the round trips.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_link.h"
#include "kvslabelscale.h"
#include "table_scale.h"
#include "uLabelFile.h"
#include "uScaleDllExport.h"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

using TableLink = kvsim::BenchLink<kvsim::TableScale>;
constexpr auto Ns = kvsim::Nanoseconds;

void KVS_STDCALL Ignore(const char*, int32_t, int32_t) {}


// Tables of the sizes the scale holds.
std::string Schedule() {
  json a = json::array();
  for (int k = 0; k < 50; ++k) a.push_back({{"Hour", k / 6 + 6}, {"Minute", (k % 6) * 10}, {"Discount", k}});
  return a.dump();
}
std::string WeightUnits() {
  json o = json::object();
  for (int i = 0; i < 25; ++i) o["WeightUnit" + std::to_string(i)] = "UNIT" + std::to_string(i);
  return o.dump();
}
std::string Departments() {
  json a = json::array();
  for (int i = 0; i < 59; ++i)
    a.push_back({{"DeptId", i + 1}, {"DeptName", "DEPARTMENT " + std::to_string(i + 1)},
                 {"IsPrintDeptId", true}, {"IsPrintDeptName", i % 2 == 0},
                 {"CGST", 2.5 + i % 4}, {"SGST", 9}});
  return a.dump();
}
std::string Venders() {
  json a = json::array();
  for (int i = 0; i < 8; ++i) a.push_back({{"Vender", "SELLER " + std::to_string(i)}, {"Password", "123456"}});
  return a.dump();
}
std::string PackKeys() {
  json a = json::array();
  for (int i = 0; i < 30; ++i) a.push_back({{"KeyValue", i * 37}});
  return a.dump();
}
std::string CustomBars() {
  json a = json::array();
  for (int i = 0; i < 18; ++i) a.push_back({{"BarFormat", "22LLLLLLWWWWWC"}, {"BarKind", 13}});
  return a.dump();
}

struct Case {
  const char* name;
  int protocol;
  int records;
  bool upload;
  std::function<int32_t()> call;
  std::function<void()> setup;
};

const std::vector<Case>& Cases() {
  static const std::string schedule = Schedule(), units = WeightUnits(), depts = Departments(),
                           venders = Venders(), keys = PackKeys(), bars = CustomBars();
  static const std::vector<Case> cases = {
      {"schedule_down_pv2", 2, 50, false, [] { return kvscaleDownLoadDisCountSchedule(0, schedule.c_str()); }, {}},
      {"schedule_up_pv2", 2, 50, true, [] { return kvscaleUpLoadDisCountSchedule(0, Ignore); },
       [] { kvscaleDownLoadDisCountSchedule(0, schedule.c_str()); }},
      {"weight_units_pv1", 1, 25, false, [] { return kvscaleDownLoadWeightUnit(0, units.c_str()); }, {}},
      {"departments_down_pv2", 2, 59, false, [] { return kvscaleDownLoadDepartment(0, depts.c_str(), 1); }, {}},
      {"departments_up_pv2", 2, 59, true, [] { return kvscaleUpLoadDepartment(0, Ignore, 1) == 59 ? 0 : -1; },
       [] { kvscaleDownLoadDepartment(0, depts.c_str(), 1); }},
      {"departments_up_pv1", 1, 59, true, [] { return kvscaleUpLoadDepartment(0, Ignore, 1) == 59 ? 0 : -1; },
       [] { kvscaleDownLoadDepartment(0, depts.c_str(), 1); }},
      {"exchange_rate_pv2", 2, 1, false, [] { return kvscaleDownloadExchangeRate(0, 1234.567); }, {}},
      {"salespersons_pv1", 1, 8, false, [] { return kvscaleDownLoadVenderPassWord(0, venders.c_str()); }, {}},
      {"pack_keys_down_pv1", 1, 30, false, [] { return kvscaleDownLoadPackTypeFunSet(0, keys.c_str()); }, {}},
      {"pack_keys_up_pv1", 1, 30, true, [] { return kvscaleUpLoadPackTypeFunSet(0, Ignore); },
       [] { kvscaleDownLoadPackTypeFunSet(0, keys.c_str()); }},
      {"custom_bars_pv2", 2, 18, false, [] { return kvscaleDownLoadCustomBar(0, bars.c_str()); }, {}},
  };
  return cases;
}

void BM_TableTransfer(benchmark::State& state) {
  const Case& c = Cases()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(c.name);
  TableLink link(c.protocol);
  if (!link.ok) return state.SkipWithError("no connect");
  if (c.setup) c.setup();
  constexpr int kCalls = 200;
  const auto calls200 = [&] {
    for (int i = 0; i < kCalls; ++i)
      if (c.call() != 0) return false;
    return true;
  };
  double exportNs = 0, rawNs = 0;
  if (!kvsim::TimeAgainstRawPackets(state, link, c.upload, calls200, exportNs, rawNs)) return;
  const long calls = static_cast<long>(state.iterations()) * kCalls;
  const double n = static_cast<double>(calls);
  state.counters["us_per_call"] = exportNs / n / 1000;
  state.counters["us_round_trips_per_call"] = rawNs / n / 1000;
  state.counters["us_beyond_round_trips_per_call"] = (exportNs - rawNs) / n / 1000;
  state.counters["us_beyond_round_trips_per_record"] = (exportNs - rawNs) / n / c.records / 1000;
}

// An "AL" label file: 576 dots (72 bytes) by 14,563 rows, 1,048,536 bytes of bitmap; mode 1
// sends it in 4,096 blocks.
std::string LabelFile() {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kvs_bench_label_" + std::to_string(::getpid()) + ".al")).string();
  std::vector<uint8_t> f(978 + 72 * 14563, 0);
  f[0] = 'A';
  f[1] = 'L';
  f[2 + 2] = 576 & 0xFF;
  f[2 + 3] = 576 >> 8;
  f[2 + 4] = 14563 & 0xFF;
  f[2 + 5] = 14563 >> 8;
  for (std::size_t i = 978; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 31);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()),
                                              static_cast<std::streamsize>(f.size()));
  return path;
}

void BM_LabelFile1MiB(benchmark::State& state) {
  TableLink link(1);
  if (!link.ok) return state.SkipWithError("no connect");
  const std::string path = LabelFile();
  if (kvscaleDownloadLabelFile(0, path.c_str(), 6, 1) != 0) return state.SkipWithError("export failed");
  const auto packets = link.Sent();
  double exportNs = 0, rawNs = 0, fileNs = 0;
  for (auto _ : state) {
    // The library's own work, alone: the file read, checked and cut into packet data.
    const auto f0 = Clock::now();
    kvs::TLabelFile file;
    if (kvs::ReadLabelFile(path, 6, file) != 0) return state.SkipWithError("file refused");
    benchmark::DoNotOptimize(kvs::BuildLabelHeaderPacket(file.header, 6));
    std::array<uint8_t, 256> block{};
    for (std::size_t from = 0; from < file.bitmap.size(); from += 256) {
      std::memcpy(block.data(), file.bitmap.data() + from, std::min<std::size_t>(256, file.bitmap.size() - from));
      benchmark::DoNotOptimize(block);
    }
    fileNs += Ns(Clock::now() - f0);
    const auto t0 = Clock::now();
    if (kvscaleDownloadLabelFile(0, path.c_str(), 6, 1) != 0) return state.SkipWithError("export failed");
    const auto t1 = Clock::now();
    for (const auto& p : packets)
      if (kvscaleDownLoadData(0, p.data(), static_cast<int32_t>(p.size())) != 0)
        return state.SkipWithError("raw exchange failed");
    const auto t2 = Clock::now();
    link.sim->clearRequests();
    exportNs += Ns(t1 - t0);
    rawNs += Ns(t2 - t1);
  }
  std::filesystem::remove(path);
  state.counters["packets"] = static_cast<double>(packets.size());
  state.counters["ms_export"] = exportNs / static_cast<double>(state.iterations()) / 1e6;
  state.counters["ms_round_trips"] = rawNs / static_cast<double>(state.iterations()) / 1e6;
  state.counters["ms_file_and_blocks"] = fileNs / static_cast<double>(state.iterations()) / 1e6;
  // Beyond the round trips (noisy on a loaded machine: the two runs differ by little), and the
  // library's own file work against the whole export.
  state.counters["library_percent"] = 100 * (exportNs - rawNs) / exportNs;
  state.counters["file_work_percent"] = 100 * fileNs / exportNs;
}

}  // namespace

BENCHMARK(BM_TableTransfer)->DenseRange(0, 10)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFile1MiB)->Iterations(10)->Unit(benchmark::kMillisecond);
