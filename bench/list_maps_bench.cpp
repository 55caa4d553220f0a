// Wall time and peak memory of the map listing mode, the built program run over data
// folders of 100, 1000 and 5000 synthetic maps. Goal: 5000 maps within 2 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "fixtures/map_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;
namespace fs = std::filesystem;

// One folder per size, written once: copies of one whole map, a hundred to a folder.
const fs::path& data_folder(std::size_t maps) {
  static std::map<std::size_t, std::unique_ptr<testing::TempDir>> folders;
  std::unique_ptr<testing::TempDir>& folder = folders[maps];
  if (!folder) {
    folder = std::make_unique<testing::TempDir>();
    fixtures::MapPartDescription part;
    part.declared_size = 226;
    part.terrain = fixtures::diamond_terrain(226, 0x12);
    const fixtures::Bytes bytes = fixtures::write_standalone_map(part);
    for (std::size_t index = 0; index < maps; ++index) {
      fixtures::write_map_file(folder->path() / ("Region" + std::to_string(index / 100)) /
                                   ("Map" + std::to_string(index) + ".map"),
                               bytes);
    }
  }
  return folder->path();
}

void BM_ListMaps(benchmark::State& state) {
  const std::size_t maps = static_cast<std::size_t>(state.range(0));
  const fs::path& folder = data_folder(maps);
  std::uint64_t peak = 0;
  for (auto _ : state) {
    const testing::ProgramRun run =
        testing::run_program(DUNMARROW_PROGRAM, {"--data", folder.string(), "--list-maps", "--report-json"});
    if (run.status != 0) {
      state.SkipWithError(("the listing failed: " + run.err).c_str());
      break;
    }
    benchmark::DoNotOptimize(run.out.data());
    peak = std::max(peak, run.peak_memory_bytes);
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["maps"] = static_cast<double>(maps);
}
BENCHMARK(BM_ListMaps)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
