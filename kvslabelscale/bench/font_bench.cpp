// The font generator on the fonts installed here, writing into a temporary folder.
//
// - FontCodeTable: the double-byte font of a 7,000-code list (24 × 24, rows), index 9 alone.
// - FontLibraryTable: the ten files of the font-library table in one call (GB2312 fonts of
//   8,178 glyphs each included, the code table left empty).
// - FontCustom: the 17 custom font files of one face.
#include <benchmark/benchmark.h>
#include <string>

#include "font_folder.h"
#include "kvslabelscale.h"

namespace {

std::string Request(int start, int end) {
  return R"({"SingleFontName":"Noto Sans","DoubleFontName":"Noto Sans CJK SC",)"
         R"("SingleFntCharSet":134,"DoubleFntCharSet":134,"SingleWeight":4,"DoubleWeight":4,)"
         R"("isDownDoubleFont":false,"FntStart":)" +
         std::to_string(start) + R"(,"FntEnd":)" + std::to_string(end) + "}";
}

void FontCodeTable(benchmark::State& state) {
  kvsim::FontFolder folder;
  std::string list;
  for (int i = 0; i < 7000; ++i) {  // GB2312 level-1 and level-2 hanzi from B0A1 on
    list += static_cast<char>(0xB0 + i / 94);
    list += static_cast<char>(0xA1 + i % 94);
  }
  folder.Write("Hzword.dat", list);
  kvscaleLoadHZCode(0);
  const std::string request = Request(9, 9);
  for (auto _ : state) benchmark::DoNotOptimize(kvscaleCreateFontLib(request.c_str(), nullptr));
  state.counters["glyphs"] = 7000;
}
BENCHMARK(FontCodeTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void FontLibraryTable(benchmark::State& state) {
  kvsim::FontFolder folder;
  const std::string request = Request(0, 9);
  for (auto _ : state) benchmark::DoNotOptimize(kvscaleCreateFontLib(request.c_str(), nullptr));
}
BENCHMARK(FontLibraryTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void FontCustom(benchmark::State& state) {
  kvsim::FontFolder folder;
  for (auto _ : state) benchmark::DoNotOptimize(kvscaleCreateCustomFont("Noto Sans", nullptr));
}
BENCHMARK(FontCustom)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
