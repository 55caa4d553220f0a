// Opening a full-size map and reading its part, beside raw zlib inflation, and a catalog scan.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

#include "fixtures/map_writer.h"
#include "maps/map_catalog.h"
#include "maps/veyrand_container.h"
#include "maps/veyrand_map.h"
#include "support/temp_dir.h"

namespace {
using namespace dunmarrow;

// Layers with a few hundred distinct words in runs, roughly as compressible as game maps.
fixtures::MapPartDescription full_size_map() {
  // A fixed seed makes every call build the same map, so the single file and the 200 copies share
  // their content and runs can be compared.
  std::mt19937 random(42);
  fixtures::MapPartDescription description;
  description.declared_size = 226;
  description.terrain = fixtures::diamond_terrain(226);
  description.objects.resize(fixtures::map_grid_cells);
  description.graphics_ids.resize(fixtures::map_grid_cells);
  description.candidate_bytes.resize(fixtures::map_grid_cells);
  description.auxiliary_bytes.resize(fixtures::map_grid_cells);
  std::uint32_t run_word = 0;
  for (std::size_t cell = 0; cell < fixtures::map_grid_cells; ++cell) {
    // On average one cell in six starts a new run word below 400, so runs average six cells. For
    // example, a word of 300 gives graphics id 0x1000 + 300 = 0x112C and candidate byte 300 mod
    // 256 = 44.
    if (random() % 6 == 0) run_word = random() % 400;
    description.terrain[cell] |= run_word;
    // Objects appear only under run words divisible by 7, with values 0 to 63; every other cell is
    // 0.
    description.objects[cell] = run_word % 7 == 0 ? random() % 64 : 0;
    description.graphics_ids[cell] = 0x1000 + run_word;
    description.candidate_bytes[cell] = static_cast<std::uint8_t>(run_word);
    description.auxiliary_bytes[cell] = static_cast<std::uint8_t>(random() % 4);
  }
  return description;
}

// path is declared after folder, so its initializer reads a folder that already exists.
struct FullMapFile {
  testing::TempDir folder;
  std::filesystem::path path = folder.path() / "full.map";
  FullMapFile() { fixtures::write_map_file(path, fixtures::write_standalone_map(full_size_map())); }
};

// Written on first use and reused by the three single-map benchmarks.
const FullMapFile& full_map_file() {
  static const FullMapFile file;
  return file;
}

void BM_OpenAndReadMapPart(benchmark::State& state) {
  const auto& file = full_map_file();
  for (auto _ : state) {
    const auto container = maps::VeyrandContainer::open(file.path);
    benchmark::DoNotOptimize(container.read_part(0));
  }
  // Bytes processed counts the fixture's fixed part size per iteration, not the file size, so the
  // figure compares directly with the raw inflation floor.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fixtures::map_part_with_auxiliary_bytes);
}
BENCHMARK(BM_OpenAndReadMapPart)->Unit(benchmark::kMillisecond);

void BM_OpenAndReadVeyrandMap(benchmark::State& state) {
  const auto& file = full_map_file();
  for (auto _ : state) {
    const auto container = maps::VeyrandContainer::open(file.path);
    benchmark::DoNotOptimize(maps::read_veyrand_map(container, 0));
  }
}
BENCHMARK(BM_OpenAndReadVeyrandMap)->Unit(benchmark::kMillisecond);

// The floor: the same blocks inflated straight into one buffer, the file already in memory.
void BM_RawInflateFloor(benchmark::State& state) {
  // Parsing happens outside the loop. Only the inflation of part 0's blocks into one buffer, at
  // their logical offsets, is timed.
  const auto container = maps::VeyrandContainer::open(full_map_file().path);
  const auto& part = container.parts[0];
  std::vector<std::uint8_t> output(part.uncompressed_size);
  for (auto _ : state) {
    for (const auto& block : part.blocks) {
      // uncompress takes the room available in length and writes back the number of bytes it
      // produced.
      uLongf length = block.uncompressed_length;
      if (uncompress(output.data() + block.logical_offset, &length, container.bytes.data() + block.payload_offset,
                     block.compressed_length) != Z_OK) {
        state.SkipWithError("inflate failed");
        return;
      }
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fixtures::map_part_with_auxiliary_bytes);
}
BENCHMARK(BM_RawInflateFloor)->Unit(benchmark::kMillisecond);

void BM_CatalogScan200Maps(benchmark::State& state) {
  // The 200 copies are written before the loop, so they are untimed, but they are written again
  // each time the library calls this function.
  testing::TempDir folder;
  const auto bytes = fixtures::write_standalone_map(full_size_map());
  for (int index = 0; index < 200; ++index) {
    // index mod 10 spreads the maps over ten region folders of 20 maps each.
    fixtures::write_map_file(folder.path() / ("region" + std::to_string(index % 10)) / ("map" + std::to_string(index) + ".map"),
                        bytes);
  }
  for (auto _ : state) {
    const auto catalog = maps::discover_standalone_maps(folder.path());
    // A scan that misses any map is reported as an error instead of a figure.
    if (catalog.entries.size() != 200) state.SkipWithError("catalog lost maps");
    benchmark::DoNotOptimize(catalog);
  }
}
BENCHMARK(BM_CatalogScan200Maps)->Unit(benchmark::kMillisecond);

}  // namespace
