// Asset browser pages of large images (2048 x 2048 is 16 MiB as RGBA, so that a page of
// twenty is five times the cache's byte limit): a page of new images, the same images decoded
// alone for comparison, a page drawn again once it is cached, and page changes between pages
// of differing image sizes, where no texture of the page left can be reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "assets/asset_catalog.h"
#include "assets/sg3_image_loader.h"
#include "fixtures/sg3_writer.h"
#include "support/headless_sdl.h"
#include "support/live_textures.h"
#include "support/temp_dir.h"
#include "viewers/asset_browser.h"

namespace {

using namespace dunmarrow;

// Two pages of records, each over one plain payload of its page's size, so that the folder
// stays small.
struct LargeImages {
  dunmarrow::testing::TempDir dir;
  assets::AssetCatalog catalog;

  LargeImages(std::int16_t first_width = 2048, std::int16_t first_height = 2048,
              std::int16_t second_width = 2048, std::int16_t second_height = 2048) {
    fixtures::Sg3ArchiveSpec spec;
    spec.groups.resize(1);
    spec.groups[0].name = "Large.bmp";
    std::uint32_t offset = 0;
    for (const auto& [width, height] : {std::pair{first_width, first_height},
                                       std::pair{second_width, second_height}}) {
      std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height);
      for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint16_t>(k & 0x7FFF);
      spec.images.push_back(fixtures::plain_entry(width, height, pixels));
      const std::uint32_t length = static_cast<std::uint32_t>(pixels.size() * 2);
      for (std::uint64_t k = 1; k < asset_page_size; ++k) {
        fixtures::Sg3Entry copy = fixtures::plain_entry(width, height, pixels);
        copy.place_payload = false;
        copy.record.offset = offset;
        copy.record.data_length = length;
        copy.color.clear();
        spec.images.push_back(copy);
      }
      offset += length;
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

// The twenty images of a page decoded alone, as the browser requests them.
void decode_page(benchmark::State& state, const assets::AssetCatalog& catalog, std::uint64_t first) {
  for (auto _ : state) {
    for (std::uint64_t k = first; k < first + asset_page_size; ++k) {
      const assets::AssetRecord& record = catalog.records.at(k);
      assets::Sg3ImageRequest request;
      request.archive = catalog.root / record.archive;
      request.image_index = record.index;
      assets::RgbaImage image = assets::load_sg3_image(request);
      benchmark::DoNotOptimize(image.pixels.data());
    }
  }
}

void BM_DecodeLargeImagesOfAPage(benchmark::State& state) {
  LargeImages images;
  decode_page(state, images.catalog, 0);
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

// Pages of differing image sizes: the first page's size, then the second's.
void size_pairs(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"from_w", "from_h", "to_w", "to_h"});
  benchmark->Args({1024, 2048, 2048, 2048});
  benchmark->Args({2048, 2048, 4096, 1024});
}

LargeImages images_of(const benchmark::State& state) {
  const auto size = [&state](int at) { return static_cast<std::int16_t>(state.range(at)); };
  return LargeImages(size(0), size(1), size(2), size(3));
}

// Every iteration draws the first page (not timed), then turns to the second and draws it:
// twenty decodes and uploads, none of which can take a texture of the page it left. The
// textures held are counted whenever one is made; faults are the fresh memory pages touched.
void BM_AssetBrowserPageChangeBetweenSizes(benchmark::State& state) {
  LargeImages images = images_of(state);
  dunmarrow::testing::LiveTextures live;
  dunmarrow::testing::HeadlessSdl sdl(1100, 700);
  sdl.use_target(1100, 700);
  AssetBrowser::TextureFactory factory = AssetBrowser::default_texture_factory();
  factory.upload = [&live, upload = factory.upload](SDL_Renderer* renderer,
                                                    const assets::RgbaImage& image,
                                                    std::vector<AssetBrowser::SpareTexture>& spares) {
    TextureHandle texture = upload(renderer, image, spares);
    live.track(texture.get(), image.pixels.size());
    return texture;
  };
  AssetBrowser browser(std::move(images.catalog), false, std::nullopt, factory);
  browser.initialize(sdl.window(), sdl.renderer());
  if (browser.visible.size() != 2 * asset_page_size) {
    state.SkipWithError("the synthetic records are not all visible");
    return;
  }
  const SDL_Event page_up = dunmarrow::testing::key_event(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP);
  const SDL_Event page_down = dunmarrow::testing::key_event(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
  const auto minor_faults = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_minflt);
  };
  bool running = true;
  std::uint64_t misses = 0;
  std::uint64_t faults = 0;
  std::uint64_t peak_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    browser.handle_event(page_up, running);
    if (!browser.render()) state.SkipWithError(SDL_GetError());
    live.reset_peaks();
    const std::uint64_t misses_before = browser.cache_misses;
    const std::uint64_t faults_before = minor_faults();
    state.ResumeTiming();
    browser.handle_event(page_down, running);
    if (!browser.render()) state.SkipWithError(SDL_GetError());
    state.PauseTiming();
    faults += minor_faults() - faults_before;
    misses += browser.cache_misses - misses_before;
    peak_bytes = std::max(peak_bytes, live.peak_bytes());
    state.ResumeTiming();
  }
  const double pages = static_cast<double>(state.iterations());
  state.counters["decodes_per_page"] = static_cast<double>(misses) / pages;
  state.counters["faults_per_page"] = static_cast<double>(faults) / pages;
  state.counters["peak_held_MiB"] = static_cast<double>(peak_bytes) / (1024.0 * 1024.0);
  state.counters["failures"] = static_cast<double>(browser.decode_failures);
  browser.shutdown();
}
BENCHMARK(BM_AssetBrowserPageChangeBetweenSizes)
    ->Apply(size_pairs)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The second page's images decoded alone, the comparison for the page change above.
void BM_DecodeSecondPageOfSizes(benchmark::State& state) {
  LargeImages images = images_of(state);
  decode_page(state, images.catalog, asset_page_size);
}
BENCHMARK(BM_DecodeSecondPageOfSizes)
    ->Apply(size_pairs)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
