// Catalog scan time of a data folder of 50 synthetic archives.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assets/asset_catalog.h"
#include "fixtures/sg3_writer.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;

constexpr int archive_count = 50;
constexpr int records_per_archive = 200;

// 50 archives of 200 small sprites each, spread over a few folders, some sharing a group
// bitmap, so the scan measures index reading and the .555 size cache.
bool fill(const testing::TempDir& made) {
    const std::vector<std::uint16_t> pixels(16 * 16, fixtures::rgb555(9, 20, 3));
    for (int a = 0; a < archive_count; ++a) {
      fixtures::Sg3ArchiveSpec spec;
      spec.groups = {{"Own.bmp", "own"}, {"Shared.bmp", "shared"}};
      for (int r = 0; r < records_per_archive; ++r) {
        fixtures::Sg3Entry entry = fixtures::sprite_entry(16, 16, pixels);
        spec.images.push_back(r % 2 == 0 ? entry : fixtures::in_group(entry, 1));
      }
    fixtures::write_sg3_archive(made.path() / ("DATA" + std::to_string(a % 5)) / ("pack" + std::to_string(a) + ".sg3"),
                                spec);
  }
  return true;
}

const testing::TempDir& data_folder() {
  static const testing::TempDir dir;
  static const bool filled = fill(dir);
  (void)filled;
  return dir;
}

void scan_fifty_archives(benchmark::State& state) {
  const auto& dir = data_folder();
  for (auto _ : state) {
    const assets::AssetCatalog catalog = assets::scan_asset_catalog(dir.path());
    if (catalog.records.size() != static_cast<std::size_t>(archive_count * records_per_archive)) {
      state.SkipWithError("unexpected record count");
    }
    benchmark::DoNotOptimize(catalog);
  }
  state.counters["archives"] = archive_count;
}
BENCHMARK(scan_fifty_archives)->Unit(benchmark::kMillisecond);

}  // namespace
