// Time to load a stored map session from a full-size synthetic map of about 2000 distinct
// images, split into container reading, archive registration and planning.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "fixtures/synthetic_data_folder.h"
#include "maps/map_catalog.h"
#include "maps/stored_map_session.h"
#include "maps/veyrand_container.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;

// Only the data folder is shared; each benchmark redoes whichever stage it times.
struct Inputs {
  testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;

  Inputs() {
    fixtures::SyntheticDataOptions options;
    options.declared_size = 226;
    options.tile_variants = 2000;
    folder = fixtures::write_synthetic_data_folder(dir.path() / "game", options);
  }
};

// Made on first call, so the synthetic folder is written once per run.
const Inputs& inputs() {
  static const Inputs made;
  return made;
}

// The two results of reading the map container, which the registration and planning benchmarks
// compute once before their loops.
struct ReadMap {
  maps::ParsedVeyrandMap map;
  maps::MapGraphicCandidates candidates;
};

// Opens the container at the resolved map path and reads both the map and its graphic candidates
// from that one open container, passing 0 to each.
ReadMap read_map(const fixtures::SyntheticDataFolder& folder) {
  const auto container =
      maps::VeyrandContainer::open(maps::resolve_map_path(folder.root, folder.map_path));
  return {maps::read_veyrand_map(container, 0), maps::read_map_graphic_candidates(container, 0)};
}

// The whole load, container to plan, runs in each iteration; DoNotOptimize on the cell data keeps
// the result from being discarded.
void BM_LoadStoredMapSession(benchmark::State& state) {
  const auto& folder = inputs().folder;
  for (auto _ : state) {
    auto session = maps::load_stored_map_session(folder.root, folder.map_path,
                                                 maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable);
    benchmark::DoNotOptimize(session.plan.cells.data());
  }
}
BENCHMARK(BM_LoadStoredMapSession)->Unit(benchmark::kMillisecond);

void BM_ContainerReading(benchmark::State& state) {
  const auto& folder = inputs().folder;
  for (auto _ : state) {
    ReadMap read = read_map(folder);
    benchmark::DoNotOptimize(read.candidates.words.data());
  }
}
BENCHMARK(BM_ContainerReading)->Unit(benchmark::kMillisecond);

// Reading and geometry happen once before the loop, so only the registration lookup is timed.
void BM_ArchiveRegistration(benchmark::State& state) {
  const auto& folder = inputs().folder;
  const ReadMap read = read_map(folder);
  const maps::MapGeometry geometry(read.map.declared_size);
  for (auto _ : state) {
    auto registrations = maps::load_stored_archive_registrations(
        folder.root, read.candidates, geometry, maps::StoredGraphicsProfile::Slot8RuntimeTable);
    benchmark::DoNotOptimize(registrations.size());
  }
}
BENCHMARK(BM_ArchiveRegistration)->Unit(benchmark::kMillisecond);

// Items are the 51984 storage cells planned per iteration.
void BM_Planning(benchmark::State& state) {
  // Reading and registration are done once outside the loop, leaving only
  // make_stored_graphics_plan timed.
  const auto& folder = inputs().folder;
  const ReadMap read = read_map(folder);
  const maps::MapGeometry geometry(read.map.declared_size);
  const auto registrations = maps::load_stored_archive_registrations(
      folder.root, read.candidates, geometry, maps::StoredGraphicsProfile::Slot8RuntimeTable);
  for (auto _ : state) {
    auto plan = maps::make_stored_graphics_plan(read.map, read.candidates, geometry, registrations,
                                                maps::FootprintPolicy::EdgeByte4x4,
                                                maps::StoredGraphicsProfile::Slot8RuntimeTable);
    benchmark::DoNotOptimize(plan.assets.size());
  }
  // Throughput is a fixed 51984 cells per iteration, which is 228 times 228; the count is not read
  // from the plan.
  state.SetItemsProcessed(state.iterations() * 51984);
  // The asset count comes from one more plan built after the loop, outside the timed iterations.
  state.counters["assets"] = static_cast<double>(
      maps::make_stored_graphics_plan(read.map, read.candidates, geometry, registrations,
                                      maps::FootprintPolicy::EdgeByte4x4,
                                      maps::StoredGraphicsProfile::Slot8RuntimeTable)
          .assets.size());
}
BENCHMARK(BM_Planning)->Unit(benchmark::kMillisecond);

}  // namespace
