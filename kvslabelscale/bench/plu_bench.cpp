// PLU transfer of 10,000 PLUs to and from the simulated scale over UDP on a loopback address.
//
// - PluDownload / PluUpload: the export calls for the whole table, next to the same exchanges
//   sent as raw packets (kvscaleDownLoadData / kvscaleUploadData with the very packets the
//   library sent, so the scale does the same work). "us_per_record" is the export's time per
//   PLU; "us_beyond_round_trips" the difference, i.e. the library's own time per PLU.
// - PluCodec*: the record work alone (JSON to packets, blocks to JSON texts), no link at all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_link.h"
#include "kvslabelscale.h"
#include "memory_scale.h"
#include "uConfig.h"
#include "uPluRecord.h"
#include "uScaleDllExport.h"

namespace {

constexpr int kPlus = 10000;
using Clock = std::chrono::steady_clock;

// The host's texts: groups of four PLUs, Arabic and Latin names, in the system code page.
std::vector<std::string> HostBlocks() {
  const std::string arabic = "\xD8\xAA\xD9\x81\xD8\xA7\xD8\xAD \xD8\xA3\xD8\xAD\xD9\x85\xD8\xB1";
  std::vector<std::string> out;
  for (int b = 0; b < kPlus / 4; ++b) {
    nlohmann::json a = nlohmann::json::array();
    for (int j = 0; j < 4; ++j) {
      const int n = b * 4 + j + 1;
      a.push_back({{"PluName", (n % 2 ? arabic : std::string("GREEN APPLES")) + " " + std::to_string(n)},
                   {"LFCode", n},
                   {"Code", std::to_string(2000000 + n)},
                   {"UnitPrice", 1000 + n},
                   {"WeightUnit", 4},
                   {"Deptment", n % 20},
                   {"Tare", 0.015},
                   {"ShlefTime", 5},
                   {"PackageWeight", 0.5},
                   {"Message1", 3},
                   {"LabelId", 1}});
    }
    out.push_back(kvs::Utf8ToSystem(a.dump()));
  }
  return out;
}


using Scale = kvsim::BenchLink<kvsim::MemoryScale>;
constexpr auto Ns = kvsim::Nanoseconds;

void Report(benchmark::State& state, double exportNs, double rawNs, long iterations) {
  const double n = static_cast<double>(iterations) * kPlus;
  state.counters["us_per_record"] = exportNs / n / 1000;
  state.counters["us_round_trips_per_record"] = rawNs / n / 1000;
  state.counters["us_beyond_round_trips"] = (exportNs - rawNs) / n / 1000;
}

void BM_PluDownload(benchmark::State& state) {
  Scale scale(static_cast<int>(state.range(0)));
  if (!scale.ok) return state.SkipWithError("no connect");
  const auto blocks = HostBlocks();
  const auto download = [&] {
    for (std::size_t b = 0; b < blocks.size(); ++b)
      if (kvscaleDownLoadPLU(0, blocks[b].c_str(), static_cast<int32_t>(b)) != 0) return false;
    return true;
  };
  double exportNs = 0, rawNs = 0;
  if (!kvsim::TimeAgainstRawPackets(state, scale, false, download, exportNs, rawNs)) return;
  Report(state, exportNs, rawNs, static_cast<long>(state.iterations()));
}

int g_seen = 0;
void KVS_STDCALL Count(const char* text, int32_t, int32_t) { g_seen += text[0] == '{'; }

void BM_PluUpload(benchmark::State& state) {
  Scale scale(static_cast<int>(state.range(0)));
  if (!scale.ok) return state.SkipWithError("no connect");
  const auto blocks = HostBlocks();
  for (std::size_t b = 0; b < blocks.size(); ++b)
    kvscaleDownLoadPLU(0, blocks[b].c_str(), static_cast<int32_t>(b));
  // Every PLU must come back, or the figure measures a shorter read.
  const auto upload = [] {
    g_seen = 0;
    kvscaleUploadPluData(0, Count);
    return g_seen == kPlus;
  };
  double exportNs = 0, rawNs = 0;
  if (!kvsim::TimeAgainstRawPackets(state, scale, true, upload, exportNs, rawNs)) return;
  Report(state, exportNs, rawNs, static_cast<long>(state.iterations()));
}

void BM_PluCodecToPackets(benchmark::State& state) {
  kvs::UnloadLibrary();
  const auto cfg = kvs::GetConfig();
  const auto blocks = HostBlocks();
  double ns = 0;
  long iterations = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const auto items = kvs::ParseHostJson(blocks[b].c_str(), cfg->CodePage());
      std::array<kvs::TPluRecord, 4> recs;
      for (std::size_t i = 0; i < 4; ++i) kvs::PluFromJson(items[i], *cfg, recs[i]);
      benchmark::DoNotOptimize(kvs::BuildPluPacketPV1(static_cast<int>(b), recs, 0, *cfg));
    }
    ns += Ns(Clock::now() - t0);
    ++iterations;
  }
  state.counters["us_per_record"] = ns / (static_cast<double>(iterations) * kPlus) / 1000;
}

void BM_PluCodecToJson(benchmark::State& state) {
  kvs::UnloadLibrary();
  const auto cfg = kvs::GetConfig();
  const auto blocks = HostBlocks();
  std::vector<std::array<uint8_t, 256>> raw;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const auto items = kvs::ParseHostJson(blocks[b].c_str(), cfg->CodePage());
    std::array<kvs::TPluRecord, 4> recs;
    for (std::size_t i = 0; i < 4; ++i) kvs::PluFromJson(items[i], *cfg, recs[i]);
    const auto p = kvs::BuildPluPacketPV1(static_cast<int>(b), recs, 0, *cfg);
    std::array<uint8_t, 256> block{};
    std::memcpy(block.data(), p.data() + 3, 256);
    raw.push_back(block);
  }
  const kvs::NameValueList none;
  double ns = 0;
  long iterations = 0;
  for (auto _ : state) {
    g_seen = 0;
    const auto t0 = Clock::now();
    for (std::size_t b = 0; b < raw.size(); ++b)
      kvs::ParsePluBlockPV1(raw[b].data(), static_cast<int>(b), Count, none, none, *cfg);
    ns += Ns(Clock::now() - t0);
    ++iterations;
  }
  state.counters["us_per_record"] = ns / (static_cast<double>(iterations) * kPlus) / 1000;
}

}  // namespace

BENCHMARK(BM_PluDownload)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluUpload)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluCodecToPackets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluCodecToJson)->Unit(benchmark::kMillisecond);
