// The additional-information families against the simulated scale over UDP on a loopback
// address: 1,000 records of each family written and read back through the exports, next to the
// very packets they sent replayed as raw packets (kvscaleDownLoadData / kvscaleUploadData), so
// that the scale does the same work. "us_beyond_round_trips" is the library's own time per
// record; BM_AiRecords3KiB writes and reads 1,000 records of 3 KiB and checks that none is lost.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addinfo_scale.h"
#include "bench_link.h"
#include "kvslabelscale.h"
#include "scale_simulator.h"
#include "uScaleDllExport.h"

namespace {

// Records per family in each timed pass; Report divides by iterations times this, so with
// Iterations(2) each per-record figure is an average over 2,000 records.
constexpr int kRecords = 1000;


// Every family of these runs on a protocol-2 link.
struct Scale : kvsim::BenchLink<kvsim::AddInfoScale> {
  Scale() : BenchLink(2) {}
};

int g_seen = 0;
// Count is the upload callback: it adds one for each text that begins with '{', a JSON object, so
// g_seen counts the records handed over since a reader last set it to zero.
void KVS_STDCALL Count(const char* text, int32_t, int32_t) { g_seen += text[0] == '{'; }

// Builds record i's JSON text in the named family's layout, with LFCode i + 1; e.g. Json(4,
// "other") gives an object whose LFCode is 5.
std::string Json(int i, const char* shape) {
  const std::string n = std::to_string(i + 1);
  const std::string s(shape);
  if (s == "zp")
    return R"({"LFCode":)" + n + R"(,"SupName":"Farm )" + n +
           R"(","SUPADDRESS":"Valley road","SUPTEL":"0790000000","SalesUnit":"kg","SYFS":"fresh"})";
  if (s == "dornak")
    return R"({"LFCode":)" + n + R"(,"RemarkA":"keep cool","RemarkB":"wash","RemarkE":"lot )" + n +
           R"(","RemarkH":"end"})";
  if (s == "zevo")
    return R"({"LFCode":)" + n + R"(,"BatchNo":"B7","Specs":"box 5 kg","Origin":"valley","Processors":"team )" +
           n + "\"}";
  if (s == "other")
    return R"({"LFCode":)" + n + R"(,"StorageConditions":"cool","EdibleCondit":"wash","Origin":"valley"})";
  // Any other shape, here only "trace", falls through to a one-element array instead of an object.
  return R"([{"LFCode":)" + n + R"(,"BathNo":3,"Code":"1234567890123"}])";
}

// One benchmarked family: write stores record i and is true only when the export returns 0, and
// read uploads the whole store. Families 1 and 5 have no read and are left out of BM_AddInfoRead's
// registration.
struct Family {
  const char* name;
  std::function<bool(int)> write;   // record i
  std::function<int()> read;        // the whole store; records handed over
};

// The vector's order is the index that state.range(0) selects. The 200-byte text is static, so the
// ai lambdas use it without a capture, and every ai record carries the same payload under ids 1 to
// 1000.
std::vector<Family> Families() {
  static const std::string text(200, 't');
  return {
      {"ai", [](int i) {
         return kvscaleDownLoadAIAddInfo(0, i + 1, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size())) == 0;
       },
       [] { return kvscaleUploadAIAddInfo(0, Count); }},
      {"ai_plu_other", [](int i) { return kvscaleDownLoadAIPLUOther(0, Json(i, "other").c_str()) == 0; }, nullptr},
      {"zp", [](int i) { return kvscaleDownLoadZPPLUExtInfo(0, Json(i, "zp").c_str(), i) == 0; },
       [] { return kvscaleUpLoadZPPLUExtInfo(0, Count); }},
      {"dornak", [](int i) { return kvscaleDownLoadDORNAKPLUAddinfo(0, Json(i, "dornak").c_str(), i) == 0; },
       [] { return kvscaleUploadDORNAKPLUAddinfo(0, Count); }},
      {"zevo", [](int i) { return kvscaleDownLoad_ZEVOPLUaddInfo(0, i, Json(i, "zevo").c_str()) == 0; },
       [] { return kvscaleUpload_ZEVOPLUaddInfo(0, Count) >= 0 ? g_seen : -1; }},
      {"trace", [](int i) { return kvscaleDownLoadTraceCode(0, Json(i, "trace").c_str(), i, 0) == 0; }, nullptr},
  };
}

// Turns summed nanoseconds into microseconds per record; e.g. 400,000,000 ns of exports over 2
// iterations is 2,000 records at 200 us each. The last counter turns negative if the replay is
// slower.
void Report(benchmark::State& state, double exportNs, double rawNs, long iterations) {
  const double n = static_cast<double>(iterations) * kRecords;
  state.counters["us_per_record"] = exportNs / n / 1000;
  state.counters["us_round_trips_per_record"] = rawNs / n / 1000;
  state.counters["us_beyond_round_trips"] = (exportNs - rawNs) / n / 1000;
}

void BM_AddInfoWrite(benchmark::State& state) {
  const Family family = Families()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(family.name);
  Scale scale;
  if (!scale.ok) return state.SkipWithError("no connect");
  // Stops at the first record the export refuses and reports false for the whole pass.
  const auto write = [&] {
    for (int i = 0; i < kRecords; ++i)
      if (!family.write(i)) return false;
    return true;
  };
  double exportNs = 0, rawNs = 0;
  // On a false return the benchmark ends without setting any counter.
  if (!kvsim::TimeAgainstRawPackets(state, scale, false, write, exportNs, rawNs)) return;
  Report(state, exportNs, rawNs, static_cast<long>(state.iterations()));
}

void BM_AddInfoRead(benchmark::State& state) {
  const Family family = Families()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(family.name);
  Scale scale;
  if (!scale.ok) return state.SkipWithError("no connect");
  // The store is filled outside the timing. A refused write is not checked here, but the read
  // below would then see fewer than kRecords records.
  for (int i = 0; i < kRecords; ++i) family.write(i);
  // Every record must come back, or the figure measures a shorter read.
  const auto read = [&] {
    // Reset on every pass, because Count only adds to the global.
    g_seen = 0;
    family.read();
    return g_seen == kRecords;
  };
  double exportNs = 0, rawNs = 0;
  if (!kvsim::TimeAgainstRawPackets(state, scale, true, read, exportNs, rawNs)) return;
  Report(state, exportNs, rawNs, static_cast<long>(state.iterations()));
}

void BM_AiRecords3KiB(benchmark::State& state) {
  Scale scale;
  if (!scale.ok) return state.SkipWithError("no connect");
  std::string text(3 * 1024, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i)
      if (kvscaleDownLoadAIAddInfo(0, i + 1, reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size())) != 0)
        return state.SkipWithError("write failed");
    g_seen = 0;
    // Both the export's returned count and the number of callbacks seen must equal kRecords.
    if (kvscaleUploadAIAddInfo(0, Count) != kRecords || g_seen != kRecords)
      return state.SkipWithError("a record was lost");
    // The simulator's own store is checked too: each record must hold all 3,072 bytes, which a
    // matching record count alone would not show.
    for (const auto& [id, stored] : scale.memory.aiRecords())
      if (stored.size() != text.size()) return state.SkipWithError("a record was cut");
    scale.sim->clearRequests();
  }
  state.counters["records"] = kRecords;
}

}  // namespace

// Families: 0 ai, 1 ai_plu_other, 2 zp, 3 dornak, 4 zevo, 5 trace.
BENCHMARK(BM_AddInfoWrite)->DenseRange(0, 5)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInfoRead)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiRecords3KiB)->Iterations(1)->Unit(benchmark::kMillisecond);
