// Decode throughput of exported PNG previews, whose cost is the bitwise CRC-32 of every chunk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "assets/exported_png.h"
#include "fixtures/png_writer.h"

namespace {

using namespace dunmarrow;

void BM_DecodeExportedPng(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint8_t> pixels(std::size_t{side} * side * 4);
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    pixels[k] = static_cast<std::uint8_t>((k * 2654435761u) >> 13);
  }
  // Chunks of 64 KiB, as exporters commonly cut their IDAT data.
  const auto png = fixtures::exported_png(side, side, pixels, {.block_size = 65535, .idat_size = 65536});
  for (auto _ : state) {
    benchmark::DoNotOptimize(assets::decode_exported_png(png));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(png.size()) * state.iterations());
}
BENCHMARK(BM_DecodeExportedPng)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
