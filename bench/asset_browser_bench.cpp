// One asset browser grid page whose twenty thumbnails are all new 2048 x 2048 decodes: with
// four such images filling the 64 MiB cache, every lookup of the page misses and evicts.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/asset_catalog.h"
#include "fixtures/sg3_writer.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"
#include "viewers/asset_browser.h"

namespace {

using namespace dunmarrow;

void BM_AssetBrowserPageOfLargeDecodes(benchmark::State& state) {
  dunmarrow::testing::TempDir dir;
  // Twenty records over one 8 MiB plain payload, so that the folder stays small.
  fixtures::Sg3ArchiveSpec spec;
  spec.groups.resize(1);
  spec.groups[0].name = "Large.bmp";
  std::vector<std::uint16_t> pixels(2048 * 2048);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint16_t>(k & 0x7FFF);
  spec.images.push_back(fixtures::plain_entry(2048, 2048, pixels));
  for (int k = 1; k < 20; ++k) {
    fixtures::Sg3Entry copy = fixtures::plain_entry(2048, 2048, pixels);
    copy.place_payload = false;
    copy.record.offset = 0;
    copy.record.data_length = 2048 * 2048 * 2;
    copy.color.clear();
    spec.images.push_back(copy);
  }
  fixtures::write_sg3_archive(dir.path() / "DATA" / "Large.sg3", spec);
  assets::AssetCatalog catalog = assets::scan_asset_catalog(dir.path());

  dunmarrow::testing::HeadlessSdl sdl(1100, 700);
  sdl.use_target(1100, 700);
  AssetBrowser browser(std::move(catalog), false, std::nullopt);
  browser.initialize(sdl.window(), sdl.renderer());
  if (browser.visible.size() != 20) state.SkipWithError("the synthetic records are not all visible");
  for (auto _ : state) {
    if (!browser.render()) state.SkipWithError(SDL_GetError());
  }
  state.counters["decodes_per_page"] =
      static_cast<double>(browser.cache_misses) / static_cast<double>(state.iterations() + 0.0);
  state.counters["peak_cache_MiB"] = static_cast<double>(browser.peak_cache_bytes) / (1024.0 * 1024.0);
  state.counters["failures"] = static_cast<double>(browser.decode_failures);
  browser.shutdown();
}
BENCHMARK(BM_AssetBrowserPageOfLargeDecodes)->Unit(benchmark::kMillisecond);

}  // namespace
