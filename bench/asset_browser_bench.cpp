// Asset browser pages of 2048 x 2048 images (16 MiB each as RGBA, so that a page of twenty
// is five times the cache's byte limit): a page of new images, the same images decoded
// alone for comparison, and a page drawn again once it is cached.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/asset_catalog.h"
#include "assets/sg3_image_loader.h"
#include "fixtures/sg3_writer.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"
#include "viewers/asset_browser.h"

namespace {

using namespace dunmarrow;

// Two pages of records over one 8 MiB plain payload, so that the folder stays small.
struct LargeImages {
  dunmarrow::testing::TempDir dir;
  assets::AssetCatalog catalog;

  LargeImages() {
    fixtures::Sg3ArchiveSpec spec;
    spec.groups.resize(1);
    spec.groups[0].name = "Large.bmp";
    std::vector<std::uint16_t> pixels(2048 * 2048);
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint16_t>(k & 0x7FFF);
    spec.images.push_back(fixtures::plain_entry(2048, 2048, pixels));
    for (std::uint64_t k = 1; k < 2 * asset_page_size; ++k) {
      fixtures::Sg3Entry copy = fixtures::plain_entry(2048, 2048, pixels);
      copy.place_payload = false;
      copy.record.offset = 0;
      copy.record.data_length = 2048 * 2048 * 2;
      copy.color.clear();
      spec.images.push_back(copy);
    }
    fixtures::write_sg3_archive(dir.path() / "DATA" / "Large.sg3", spec);
    catalog = assets::scan_asset_catalog(dir.path());
  }
};

// Every iteration turns to the other page and draws it: twenty decodes and uploads, while
// the page it left is evicted.
void BM_AssetBrowserPageOfNewLargeImages(benchmark::State& state) {
  LargeImages images;
  dunmarrow::testing::HeadlessSdl sdl(1100, 700);
  sdl.use_target(1100, 700);
  AssetBrowser browser(std::move(images.catalog), false, std::nullopt);
  browser.initialize(sdl.window(), sdl.renderer());
  if (browser.visible.size() != 2 * asset_page_size) {
    state.SkipWithError("the synthetic records are not all visible");
    return;
  }
  bool running = true;
  if (!browser.render()) state.SkipWithError(SDL_GetError());
  const std::uint64_t misses_before = browser.cache_misses;
  bool down = true;
  for (auto _ : state) {
    browser.handle_event(down ? dunmarrow::testing::key_event(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)
                              : dunmarrow::testing::key_event(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP),
                         running);
    down = !down;
    if (!browser.render()) state.SkipWithError(SDL_GetError());
  }
  state.counters["decodes_per_page"] =
      static_cast<double>(browser.cache_misses - misses_before) / static_cast<double>(state.iterations());
  state.counters["peak_cache_MiB"] = static_cast<double>(browser.peak_cache_bytes) / (1024.0 * 1024.0);
  state.counters["failures"] = static_cast<double>(browser.decode_failures);
  browser.shutdown();
}
BENCHMARK(BM_AssetBrowserPageOfNewLargeImages)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The twenty images of one page decoded alone, as the browser requests them.
void BM_DecodeLargeImagesOfAPage(benchmark::State& state) {
  LargeImages images;
  for (auto _ : state) {
    for (std::uint64_t k = 0; k < asset_page_size; ++k) {
      const assets::AssetRecord& record = images.catalog.records.at(k);
      assets::Sg3ImageRequest request;
      request.archive = images.catalog.root / record.archive;
      request.image_index = record.index;
      assets::RgbaImage image = assets::load_sg3_image(request);
      benchmark::DoNotOptimize(image.pixels.data());
    }
  }
}
BENCHMARK(BM_DecodeLargeImagesOfAPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same page drawn again: it stays cached above the limits while shown, so no frame decodes.
void BM_AssetBrowserCachedPageOfLargeImages(benchmark::State& state) {
  LargeImages images;
  dunmarrow::testing::HeadlessSdl sdl(1100, 700);
  sdl.use_target(1100, 700);
  AssetBrowser browser(std::move(images.catalog), false, std::nullopt);
  browser.initialize(sdl.window(), sdl.renderer());
  if (!browser.render()) state.SkipWithError(SDL_GetError());
  const std::uint64_t misses_before = browser.cache_misses;
  for (auto _ : state) {
    if (!browser.render()) state.SkipWithError(SDL_GetError());
  }
  state.counters["decodes_per_frame"] =
      static_cast<double>(browser.cache_misses - misses_before) / static_cast<double>(state.iterations());
  browser.shutdown();
}
BENCHMARK(BM_AssetBrowserCachedPageOfLargeImages)->Unit(benchmark::kMillisecond);

}  // namespace
