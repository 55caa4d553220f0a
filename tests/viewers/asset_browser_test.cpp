// Tests of the asset browser: filters, paging, keys, the detail line and the bounded cache.
#include "viewers/asset_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "fixtures/sg3_writer.h"
#include "support/headless_sdl.h"
#include "support/live_textures.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

using testing::CoutCapture;
using testing::HeadlessSdl;
using testing::key_event;
using testing::make_event;

// Builds a consistent, decodable record in DATA/Things.sg3 with that index; the isometric kind
// gets type 30 and every other kind gets type 0.
assets::AssetRecord record(std::uint32_t index, std::int16_t width = 4, std::int16_t height = 3,
                           assets::Sg3ImageKind kind = assets::Sg3ImageKind::Plain) {
  assets::AssetRecord r;
  r.archive = "DATA/Things.sg3";
  r.index = index;
  r.type = kind == assets::Sg3ImageKind::Isometric ? 30 : 0;
  r.kind = kind;
  r.width = width;
  r.height = height;
  r.data_length = 10;
  r.metadata_consistent = true;
  r.color_in_bounds = true;
  r.decodable = true;
  return r;
}

// A catalog rooted at /data that holds the records in the given order.
assets::AssetCatalog catalog_of(std::vector<assets::AssetRecord> records) {
  assets::AssetCatalog catalog;
  catalog.root = "/data";
  catalog.records = std::move(records);
  return catalog;
}

// Decodes to the record's own size without pixels, fails for the images listed, and uploads
// a 1 x 1 texture, so that byte counts are real while nothing is decoded.
struct FakeImages {
  // Decoded size by image index; an index not listed here decodes as 4 x 3.
  std::map<std::uint32_t, std::pair<std::uint16_t, std::uint16_t>> sizes;
  // Image indexes whose decode throws, with the message to throw.
  std::map<std::uint32_t, std::string> failures;
  // Image widths, not indexes, whose upload throws, because the upload sees only the decoded
  // image.
  std::set<std::uint32_t> failed_uploads;
  // Counts every decode call, failed or not.
  std::uint64_t decodes = 0;

  AssetBrowser::TextureFactory factory() {
    AssetBrowser::TextureFactory result;
    // Captures this, so the FakeImages must outlive any browser that uses the factory.
    result.decode = [this](const assets::Sg3ImageRequest& request) {
      ++decodes;
      if (const auto failure = failures.find(request.image_index); failure != failures.end()) {
        throw std::runtime_error(failure->second);
      }
      assets::RgbaImage image;
      const auto size = sizes.find(request.image_index);
      image.width = size == sizes.end() ? 4 : size->second.first;
      image.height = size == sizes.end() ? 3 : size->second.second;
      image.pixels.assign(4, 0);  // the upload below looks at none of them
      return image;
    };
    result.upload = [this](SDL_Renderer* renderer, const assets::RgbaImage& image,
                           std::vector<AssetBrowser::SpareTexture>&) {
      if (failed_uploads.count(image.width) != 0) throw std::runtime_error("SDL texture failed: fake");
      // Every upload makes a 1 x 1 texture whatever the image size; the byte counts checked below
      // (48 for a 4 x 3 image) follow the image, not this texture.
      return TextureHandle(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                             SDL_TEXTUREACCESS_STATIC, 1, 1));
    };
    return result;
  }
};

// count records with indexes 0 to count - 1, all of one size.
std::vector<assets::AssetRecord> records(std::uint32_t count, std::int16_t width = 4,
                                         std::int16_t height = 3) {
  std::vector<assets::AssetRecord> result;
  for (std::uint32_t k = 0; k < count; ++k) result.push_back(record(k, width, height));
  return result;
}

// A plain key press; repeat marks it as an auto-repeat, which the tests below expect the browser
// to ignore.
SDL_Event key(SDL_Keycode keycode, bool repeat = false) {
  SDL_Event event = make_event(SDL_EVENT_KEY_DOWN);
  event.key.key = keycode;
  event.key.down = true;
  event.key.repeat = repeat;
  return event;
}

TEST(AssetBrowserTest, EvictsTheLeastRecentlyUsedEntryAtSixtyFourEntries) {
  HeadlessSdl sdl;
  FakeImages fake;
  AssetBrowser browser(catalog_of(records(70)), false, std::nullopt, fake.factory());
  browser.initialize(sdl.window(), sdl.renderer());
  // Looks up records 0 to 63, which fills the cache by count.
  for (std::uint64_t k = 0; k < 64; ++k) browser.cached(k);
  EXPECT_EQ(browser.cache.size(), 64u);
  browser.cached(0);  // now the most recent; record 1 is the oldest
  // A miss on a full cache: record 1, now the least recently used, is evicted.
  browser.cached(64);
  EXPECT_EQ(browser.cache.size(), 64u);
  EXPECT_EQ(browser.cache.count(0), 1u);
  EXPECT_EQ(browser.cache.count(1), 0u);
  // A 4 x 3 RGBA image is 4 * 3 * 4 = 48 bytes, so 64 entries hold 3072.
  EXPECT_EQ(browser.cache_bytes, 64u * 48u);
  EXPECT_EQ(browser.peak_cache_entries, 64u);
  // Records 0 to 64 are 65 misses; the repeated lookup of record 0 was a hit and decoded nothing.
  EXPECT_EQ(browser.cache_misses, 65u);
  EXPECT_EQ(browser.decode_attempts, 65u);
  EXPECT_EQ(fake.decodes, 65u);
  browser.shutdown();
  // Shutdown empties the cache but keeps the counters; the second call checks that shutting down
  // twice is accepted.
  EXPECT_TRUE(browser.cache.empty());
  EXPECT_EQ(browser.cache_bytes, 0u);
  EXPECT_EQ(browser.cache_misses, 65u);
  browser.shutdown();
}

TEST(AssetBrowserTest, EvictsBySixtyFourMebibytes) {
  HeadlessSdl sdl;
  FakeImages fake;
  // 2048 x 2048 is 16 MiB as RGBA: four fill the cache, the fifth pushes the oldest out.
  AssetBrowser browser(catalog_of(records(6, 2048, 2048)), false, std::nullopt, fake.factory());
  for (std::uint32_t k = 0; k < 6; ++k) fake.sizes[k] = {2048, 2048};
  browser.initialize(sdl.window(), sdl.renderer());
  for (std::uint64_t k = 0; k < 4; ++k) browser.cached(k);
  // 2048 * 2048 * 4 bytes is 16 MiB, so four entries reach the limit exactly.
  EXPECT_EQ(browser.cache_bytes, asset_cache_byte_limit);
  EXPECT_EQ(browser.cache.size(), 4u);
  browser.cached(4);
  EXPECT_EQ(browser.cache.size(), 4u);
  EXPECT_EQ(browser.cache.count(0), 0u);
  EXPECT_EQ(browser.cache_bytes, asset_cache_byte_limit);
  EXPECT_EQ(browser.peak_cache_bytes, asset_cache_byte_limit);
  // A failed entry costs no bytes and evicts nothing.
  fake.failures[5] = "broken";
  // The failed entry is added without evicting anything, which leaves five entries.
  browser.cached(5);
  EXPECT_EQ(browser.cache.size(), 5u);
  EXPECT_EQ(browser.cache_bytes, asset_cache_byte_limit);
}

TEST(AssetBrowserTest, APageAboveTheLimitsIsDecodedOnceWhileShownAndShrinksAfterwards) {
  HeadlessSdl sdl;
  FakeImages fake;
  // Two pages of twenty 16 MiB images (each page five times the byte limit), then five small.
  std::vector<assets::AssetRecord> list = records(45);
  for (std::uint32_t k = 0; k < 40; ++k) {
    list[k].width = 2048;
    list[k].height = 2048;
    fake.sizes[k] = {2048, 2048};
  }
  AssetBrowser browser(catalog_of(list), false, std::nullopt, fake.factory());
  browser.initialize(sdl.window(), sdl.renderer());
  sdl.use_target(640, 400);
  bool running = true;
  const auto keys_of_cache = [&browser] {
    std::set<std::uint64_t> keys;
    for (const auto& [index, entry] : browser.cache) keys.insert(index);
    return keys;
  };
  const auto range = [](std::uint64_t first, std::uint64_t end) {
    std::set<std::uint64_t> keys;
    for (std::uint64_t k = first; k < end; ++k) keys.insert(k);
    return keys;
  };

  // The selection moves inside the first page, so the three frames decode its twenty images once
  // in all.
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(browser.render());
    browser.handle_event(key(SDLK_RIGHT), running);  // the selection moves, the page stays
  }
  EXPECT_EQ(fake.decodes, 20u);
  EXPECT_EQ(browser.cache_misses, 20u);
  EXPECT_EQ(keys_of_cache(), range(0, 20));
  // Twenty entries of a quarter of the limit each is five times the limit, held while their page
  // is shown.
  EXPECT_EQ(browser.cache_bytes, 20u * asset_cache_byte_limit / 4);

  browser.handle_event(key(SDLK_PAGEDOWN), running);
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(browser.render());
  // The second page decodes its own twenty and the first page's entries all leave the cache.
  EXPECT_EQ(fake.decodes, 40u);
  EXPECT_EQ(keys_of_cache(), range(20, 40));

  // A page within the limits: what the last page left beyond them goes.
  browser.handle_event(key(SDLK_PAGEDOWN), running);
  ASSERT_TRUE(browser.render());
  EXPECT_EQ(fake.decodes, 45u);
  EXPECT_LE(browser.cache_bytes, asset_cache_byte_limit);
  const std::set<std::uint64_t> kept = keys_of_cache();
  // Visible positions 40 to 44 are the five small records of the third page, and they must all
  // stay cached.
  EXPECT_TRUE(std::includes(kept.begin(), kept.end(), browser.visible.begin() + 40,
                            browser.visible.end()));
  EXPECT_EQ(browser.peak_cache_entries, 20u);
  EXPECT_TRUE(browser.spare_textures.empty());

  // Back on the page, the three images still cached are kept for it while the others are
  // decoded; its detail view, and back, decode nothing again.
  browser.handle_event(key(SDLK_PAGEUP), running);
  ASSERT_TRUE(browser.render());
  // 62 = 45 + 17: of the page's twenty images, the three still cached are not decoded again.
  EXPECT_EQ(fake.decodes, 62u);
  CoutCapture out;
  // Return opens the detail view, which prints its line; the capture keeps that line out of the
  // test output.
  browser.handle_event(key(SDLK_RETURN), running);
  ASSERT_TRUE(browser.render());
  browser.handle_event(key(SDLK_ESCAPE), running);
  ASSERT_TRUE(browser.render());
  EXPECT_EQ(fake.decodes, 62u);
  EXPECT_EQ(keys_of_cache(), range(20, 40));

  // A view with no records decodes nothing, and the cache still shrinks within its limits.
  browser.handle_event(key(SDLK_2), running);
  // Key 2 keeps only sprite records, and every record here is plain, so nothing is visible.
  ASSERT_TRUE(browser.visible.empty());
  ASSERT_TRUE(browser.render());
  EXPECT_EQ(fake.decodes, 62u);
  EXPECT_LE(browser.cache_bytes, asset_cache_byte_limit);
  EXPECT_LE(browser.cache.size(), asset_cache_entry_limit);
  EXPECT_TRUE(browser.spare_textures.empty());
  browser.shutdown();
}

TEST(AssetBrowserTest, APageChangeBetweenImageSizesHoldsAtMostWhatTheCacheMayHoldAndOneTexture) {
  struct Case {
    std::uint32_t pages_before;  // of the first size, drawn one after the other
    std::int16_t from_width, from_height, to_width, to_height;
  };
  // Pages above the byte limit, one above it then one far below it, and a cache full by
  // count of small images.
  const std::vector<Case> cases = {{1, 1024, 2048, 2048, 2048},
                                   {1, 2048, 2048, 4096, 1024},
                                   {1, 2048, 2048, 64, 64},
                                   {4, 4, 3, 8, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from_width) + "x" + std::to_string(c.from_height) + " to " +
                 std::to_string(c.to_width) + "x" + std::to_string(c.to_height));
    testing::LiveTextures live;  // outlives the renderer, which destroys what is left
    HeadlessSdl sdl;
    FakeImages fake;
    std::vector<assets::AssetRecord> list;
    // The records from first_of_last_page on fill exactly one page, the one drawn last.
    const std::uint32_t first_of_last_page = c.pages_before * asset_page_size;
    for (std::uint32_t k = 0; k < first_of_last_page + asset_page_size; ++k) {
      const bool last = k >= first_of_last_page;
      list.push_back(
          record(k, last ? c.to_width : c.from_width, last ? c.to_height : c.from_height));
      fake.sizes[k] = {list.back().width, list.back().height};
    }
    AssetBrowser::TextureFactory factory = fake.factory();
    // Wraps the fake upload so LiveTextures counts each texture at its image's RGBA size, from its
    // creation until SDL destroys it.
    factory.upload = [&live, upload = factory.upload](SDL_Renderer* renderer,
                                                      const assets::RgbaImage& image,
                                                      std::vector<AssetBrowser::SpareTexture>& spares) {
      TextureHandle texture = upload(renderer, image, spares);
      live.track(texture.get(), std::uint64_t{image.width} * image.height * 4);
      return texture;
    };
    AssetBrowser browser(catalog_of(list), false, std::nullopt, factory);
    browser.initialize(sdl.window(), sdl.renderer());
    sdl.use_target(640, 400);
    bool running = true;
    for (std::uint32_t page = 0; page < c.pages_before; ++page) {
      ASSERT_TRUE(browser.render());
      browser.handle_event(key(SDLK_PAGEDOWN), running);
    }
    // The page left is held until the new page's images make room: measured from the first
    // texture made for the new page on.
    live.reset_peaks();
    ASSERT_TRUE(browser.render());
    // Each page decodes its twenty images once, so the decodes equal the number of records.
    EXPECT_EQ(fake.decodes, first_of_last_page + asset_page_size);

    // Casting through uint16_t matches how FakeImages stores sizes; 4096 x 1024 gives 4096 * 1024
    // * 4 = 16 MiB.
    const std::uint64_t texture_bytes = std::uint64_t{static_cast<std::uint16_t>(c.to_width)} *
                                        static_cast<std::uint16_t>(c.to_height) * 4;
    // The bound is the larger of the entry limit and one page, plus one texture being made; for
    // 2048 x 2048 the byte bound is max(64 MiB, 20 * 16 MiB) + 16 MiB = 336 MiB.
    EXPECT_LE(live.peak_count(), std::max(asset_cache_entry_limit, asset_page_size) + 1);
    EXPECT_LE(live.peak_bytes(),
              std::max(asset_cache_byte_limit, asset_page_size * texture_bytes) + texture_bytes);
    // After the frame the live textures match the cache entries in number, so no spare or dropped
    // texture is still alive.
    EXPECT_EQ(live.count(), browser.cache.size());
    browser.shutdown();
    EXPECT_EQ(live.count(), 0u);
  }
}

// A 4 x 4 picture whose channels all differ, opaque but for its last row of edge alphas.
assets::RgbaImage patterned(std::uint32_t seed) {
  assets::RgbaImage image;
  image.width = 4;
  image.height = 4;
  for (std::uint32_t p = 0; p < 16; ++p) {
    const std::uint8_t alphas[4] = {0, 1, 128, 254};
    // Channels change by 17, 13 and 7 per pixel, so neighbouring pixels differ: with seed 0, pixel
    // 1 is (17, 237, 8, 255). Pixels 12 to 15 take the alphas 0, 1, 128 and 254.
    image.pixels.push_back(static_cast<std::uint8_t>(17 * p + seed));
    image.pixels.push_back(static_cast<std::uint8_t>(250 - 13 * p - seed));
    image.pixels.push_back(static_cast<std::uint8_t>(7 * p + 3 * seed + 1));
    image.pixels.push_back(p < 12 ? 255 : alphas[p - 12]);
  }
  return image;
}

// A texture's own bytes as RGBA: copied 1:1 without blending into a fresh target.
std::vector<std::uint8_t> texture_bytes(HeadlessSdl& sdl, SDL_Texture* texture) {
  // The target is resized to the texture so the copy is 1:1; blending is off only for the copy,
  // because blending would change pixels whose alpha is below 255.
  sdl.use_target(texture->w, texture->h);
  EXPECT_TRUE(SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE));
  EXPECT_TRUE(SDL_RenderTexture(sdl.renderer(), texture, nullptr, nullptr));
  EXPECT_TRUE(SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND));
  std::vector<std::uint8_t> bytes;
  for (const testing::Rgba& pixel : sdl.read().pixels) {
    bytes.insert(bytes.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
  }
  return bytes;
}

TEST(AssetBrowserTest, ThumbnailsShowTheDecodedPixelsBitForBitAlsoInReusedTextures) {
  HeadlessSdl sdl;
  // The real factory does the upload; only decoding is replaced, by the patterned pictures.
  AssetBrowser::TextureFactory factory = AssetBrowser::default_texture_factory();
  factory.decode = [](const assets::Sg3ImageRequest& request) { return patterned(request.image_index); };
  AssetBrowser browser(catalog_of(records(84, 4, 4)), false, std::nullopt, factory);
  browser.initialize(sdl.window(), sdl.renderer());
  // Sixty-four entries fill the cache by count, so each miss of the first page evicts one.
  std::set<SDL_Texture*> earlier;
  // Records 20 to 83 fill the cache's 64 entries, so each of the first page's twenty misses evicts
  // one, and the loop below expects it to reuse an evicted texture.
  for (std::uint64_t k = 20; k < 84; ++k) earlier.insert(browser.cached(k).texture.get());
  sdl.use_target(640, 400);
  ASSERT_TRUE(browser.render());

  // The first tile's image area is (26, 54, 99.6, 31): 7.75 pixels a picture pixel from x 60.3.
  const testing::Readback page = sdl.read();
  const assets::RgbaImage first = patterned(0);
  // Only the twelve opaque pixels are compared on screen, because the drawn page blends the last
  // row. Pixel 5 (column 1, row 1) is read at x = int(60.3 + 7.75 * 1.5) = 71 and y = int(54 +
  // 11.625) = 65.
  for (int p = 0; p < 12; ++p) {
    const std::uint8_t* expected = &first.pixels[static_cast<std::size_t>(p) * 4];
    EXPECT_EQ(page.at(static_cast<int>(60.3 + 7.75 * (p % 4 + 0.5)),
                      static_cast<int>(54 + 7.75 * (p / 4 + 0.5))),
              (testing::Rgba{expected[0], expected[1], expected[2], expected[3]}))
        << "picture pixel " << p;
  }
  for (std::uint64_t k = 0; k < 20; ++k) {
    SDL_Texture* texture = browser.cache.at(k).texture.get();
    ASSERT_NE(texture, nullptr) << browser.cache.at(k).error;
    EXPECT_EQ(earlier.count(texture), 1u) << "record " << k << " got a new texture";
    EXPECT_EQ(texture_bytes(sdl, texture), patterned(static_cast<std::uint32_t>(k)).pixels)
        << "record " << k;
  }
  browser.shutdown();
}

TEST(AssetBrowserTest, CountsAFailedRecordOncePerRecordAndMissesPerLookup) {
  HeadlessSdl sdl;
  FakeImages fake;
  fake.failures[0] = "selected image index 0 is outside the SG3 image table";
  AssetBrowser browser(catalog_of(records(70)), false, std::nullopt, fake.factory());
  browser.initialize(sdl.window(), sdl.renderer());

  const AssetBrowser::CacheEntry& failed = browser.cached(0);
  EXPECT_FALSE(failed.texture);
  EXPECT_EQ(failed.bytes, 0u);
  EXPECT_EQ(failed.error, "selected image index 0 is outside the SG3 image table");
  EXPECT_TRUE(browser.catalog.records[0].decode_attempted);
  EXPECT_FALSE(browser.catalog.records[0].decode_succeeded);
  EXPECT_EQ(browser.catalog.records[0].decode_error, failed.error);
  EXPECT_EQ(browser.decode_attempts, 1u);
  EXPECT_EQ(browser.decode_failures, 1u);
  EXPECT_EQ(browser.cache_misses, 1u);

  browser.cached(0);  // cached failure: nothing counted, nothing decoded
  EXPECT_EQ(browser.cache_misses, 1u);
  EXPECT_EQ(fake.decodes, 1u);

  // Records 1 to 64 fill the cache and push record 0 out as the least recently used.
  for (std::uint64_t k = 1; k <= 64; ++k) browser.cached(k);
  ASSERT_EQ(browser.cache.count(0), 0u);
  browser.cached(0);  // evicted, decoded again: a miss, but no new attempt or failure
  EXPECT_EQ(browser.cache_misses, 66u);
  // Records 0 to 64 are each attempted once, which gives 65 attempts, although record 0 was
  // decoded twice.
  EXPECT_EQ(browser.decode_attempts, 65u);
  EXPECT_EQ(browser.decode_failures, 1u);
  EXPECT_EQ(fake.decodes, 66u);
}

TEST(AssetBrowserTest, RecordsEveryKindOfFailureInItsEntry) {
  HeadlessSdl sdl;
  FakeImages fake;
  std::vector<assets::AssetRecord> list = records(4);
  list[0].metadata_consistent = false;
  list[1].width = 2049;
  list[1].height = 2048;
  fake.sizes[2] = {4096, 1025};  // decodes larger than its record claims
  fake.sizes[3] = {7, 3};
  fake.failed_uploads.insert(7);
  AssetBrowser browser(catalog_of(list), false, std::nullopt, fake.factory());
  browser.all_candidates = true;
  browser.initialize(sdl.window(), sdl.renderer());
  EXPECT_EQ(browser.cached(0).error, "color decoder does not support this record's metadata");
  EXPECT_EQ(browser.cached(1).error, "image exceeds browser texture limit (16 MiB)");
  EXPECT_EQ(browser.cached(2).error, "decoded image exceeds browser texture limit");
  EXPECT_EQ(browser.cached(3).error, "SDL texture failed: fake");
  EXPECT_EQ(browser.decode_failures, 4u);
  // Only records 2 and 3 reach decode. Record 0 fails on its metadata and record 1 on its declared
  // size, 2049 * 2048 * 4 bytes, just over 16 MiB. Record 2 decodes to 4096 * 1025 * 4 bytes, and
  // record 3's width of 7 makes its upload fail.
  EXPECT_EQ(fake.decodes, 2u);
  EXPECT_EQ(browser.cache_bytes, 0u);
}

TEST(AssetBrowserTest, FiltersRecordsByKindAndDecodability) {
  std::vector<assets::AssetRecord> list;
  list.push_back(record(0));
  list.push_back(record(1, 4, 3, assets::Sg3ImageKind::Sprite));
  list.push_back(record(2, 4, 3, assets::Sg3ImageKind::Isometric));
  list.push_back(record(3, 0, 3));  // empty
  list.push_back(record(4));
  list.back().data_length = 0;
  list.push_back(record(5));
  list.back().decodable = false;
  list.push_back(record(6));
  list.back().alpha_length = 8;
  list.back().alpha_bounds = assets::AssetRangeStatus::OutOfBounds;
  list.push_back(record(7));
  list.back().color_in_bounds = false;
  list.push_back(record(8, 4, 3, assets::Sg3ImageKind::Sprite));
  list.back().alpha_length = 8;
  list.back().alpha_bounds = assets::AssetRangeStatus::InBounds;

  FakeImages fake;
  AssetBrowser browser(catalog_of(list), false, std::nullopt, fake.factory());
  // The default view leaves out the empty record 3, record 4 without data, the undecodable record
  // 5, and records 6 and 7, whose alpha or colour is out of bounds.
  EXPECT_EQ(browser.visible, (std::vector<std::uint64_t>{0, 1, 2, 8}));
  bool running = true;
  browser.handle_event(key(SDLK_2), running);
  EXPECT_EQ(browser.visible, (std::vector<std::uint64_t>{1, 8}));
  // Key 4 switches to all candidates; both sprites already pass the checks, so the sprite view is
  // unchanged.
  browser.handle_event(key(SDLK_4), running);
  EXPECT_EQ(browser.visible, (std::vector<std::uint64_t>{1, 8}));
  // With all candidates, key 1 also shows plain records 5, 6 and 7 that fail checks, but not the
  // empty record 3 or record 4 without data.
  browser.handle_event(key(SDLK_1), running);
  EXPECT_EQ(browser.visible, (std::vector<std::uint64_t>{0, 5, 6, 7}));
  // Key 4 again switches back, which leaves the one plain record that passes.
  browser.handle_event(key(SDLK_4), running);
  EXPECT_EQ(browser.visible, (std::vector<std::uint64_t>{0}));
  // Key 0 drops the kind filter and brings back the default view.
  browser.handle_event(key(SDLK_0), running);
  EXPECT_EQ(browser.visible, (std::vector<std::uint64_t>{0, 1, 2, 8}));

  AssetBrowser ignoring(catalog_of(list), true, assets::Sg3ImageKind::Plain, fake.factory());
  // Built with true and the plain kind, the browser shows records 5 and 6 but keeps record 7,
  // whose colour is out of bounds, hidden.
  EXPECT_EQ(ignoring.visible, (std::vector<std::uint64_t>{0, 5, 6}));
  EXPECT_TRUE(running);
}

TEST(AssetBrowserTest, PagesAndMovesThroughTheVisibleRecords) {
  HeadlessSdl sdl;
  FakeImages fake;
  AssetBrowser browser(catalog_of(records(41)), false, std::nullopt, fake.factory());
  browser.initialize(sdl.window(), sdl.renderer());
  sdl.use_target(640, 400);
  bool running = true;

  ASSERT_TRUE(browser.render());
  // A page is twenty records, as the positions below also show.
  EXPECT_EQ(browser.cache_misses, 20u);  // the first page only

  struct Step {
    SDL_Keycode key;
    std::uint64_t position;
  };
  // Up and down move by five, one grid row (20 to 15); left and right move by one, even across a
  // page boundary (20 to 19). A, W, S and D act as the arrows, and a move past the first record
  // stays put.
  const std::vector<Step> steps = {
      {SDLK_PAGEDOWN, 20}, {SDLK_PAGEDOWN, 40}, {SDLK_PAGEDOWN, 40}, {SDLK_PAGEUP, 20},
      {SDLK_A, 19},        {SDLK_RIGHT, 20},    {SDLK_UP, 15},       {SDLK_S, 20},
      {SDLK_PAGEUP, 0},    {SDLK_LEFT, 0},      {SDLK_W, 0},         {SDLK_D, 1},
  };
  for (const Step& step : steps) {
    browser.handle_event(key(step.key), running);
    EXPECT_EQ(browser.position, step.position) << SDL_GetKeyName(step.key);
  }
  // From 38, down would reach 43, past the last record 40, and stops on 40 instead.
  browser.position = 38;
  browser.handle_event(key(SDLK_DOWN), running);
  EXPECT_EQ(browser.position, 40u);
  browser.handle_event(key(SDLK_RIGHT), running);
  EXPECT_EQ(browser.position, 40u);
  ASSERT_TRUE(browser.render());
  // Only rendered pages decode, and nothing was drawn between the two renders, so only record 40
  // is added.
  EXPECT_EQ(browser.cache_misses, 21u);  // the third page holds one record
  browser.position = 3;
  // From 3, up would go below 0 and stops on the first record.
  browser.handle_event(key(SDLK_UP), running);
  EXPECT_EQ(browser.position, 0u);
  // Auto-repeats are ignored.
  browser.handle_event(key(SDLK_RIGHT, true), running);
  EXPECT_EQ(browser.position, 0u);
  EXPECT_TRUE(running);
  browser.shutdown();
}

TEST(AssetBrowserTest, KeysWorkAsTypedWhateverModifiersAreHeld) {
  HeadlessSdl sdl;
  FakeImages fake;
  AssetBrowser browser(catalog_of(records(41)), false, std::nullopt, fake.factory());
  browser.initialize(sdl.window(), sdl.renderer());
  bool running = true;
  struct Step {
    SDL_Event event;
    std::uint64_t position;
    bool detail;
  };
  const SDL_Keymod num = SDL_KMOD_NUM;
  // Each position follows from the one before: D moves 0 to 1, S a row to 6, Page Down a page to
  // 26, Left back to 25; keypad Enter opens the detail view as Return does.
  const std::vector<Step> steps = {
      {key_event(SDLK_D, SDL_SCANCODE_D, SDL_KMOD_CAPS), 1, false},
      {key_event(SDLK_S, SDL_SCANCODE_S, SDL_KMOD_LSHIFT), 6, false},
      {key_event(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, num), 26, false},
      {key_event(SDLK_LEFT, SDL_SCANCODE_LEFT, SDL_KMOD_LSHIFT | num), 25, false},
      {key_event(SDLK_SLASH, SDL_SCANCODE_SLASH, SDL_KMOD_LSHIFT), 25, false},  // '?' is no key here
      {key_event(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, num), 25, true},
      {key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_KMOD_CAPS), 25, false},
      {key_event(SDLK_4, SDL_SCANCODE_4, num), 0, false},
  };
  CoutCapture out;
  for (const Step& step : steps) {
    browser.handle_event(step.event, running);
    EXPECT_EQ(browser.position, step.position) << SDL_GetKeyName(step.event.key.key);
    EXPECT_EQ(browser.detail, step.detail) << SDL_GetKeyName(step.event.key.key);
  }
  // Key 4 switched to all candidates and reset the selection to the first record.
  EXPECT_TRUE(browser.all_candidates);
  EXPECT_TRUE(running);
}

TEST(AssetBrowserTest, DetailViewPrintsTheAssetLineAndEscapeLeavesIt) {
  HeadlessSdl sdl;
  std::vector<assets::AssetRecord> list = records(2);
  list[1].group_id = 3;
  list[1].type = 256;
  list[1].kind = assets::Sg3ImageKind::Sprite;
  list[1].alpha_length = 12;
  list[1].alpha_bounds = assets::AssetRangeStatus::InBounds;
  list[1].alpha_policy = assets::AlphaPolicy::InternalV214Type256Contiguous;
  list[1].effective_alpha_offset = 4096;
  list[1].mirror_offset = 7;
  FakeImages fake;
  AssetBrowser browser(catalog_of(list), false, std::nullopt, fake.factory());
  browser.initialize(sdl.window(), sdl.renderer());
  EXPECT_STREQ(SDL_GetWindowTitle(sdl.window()),
               "Dunmarrow Assets \xE2\x80\x94 Things.sg3 #0 \xE2\x80\x94 Type 0 \xE2\x80\x94 4x3");
  bool running = true;
  // D moves the selection to record 1 before Return opens its detail view.
  browser.handle_event(key(SDLK_D), running);
  {
    CoutCapture out;
    browser.handle_event(key(SDLK_RETURN), running);
    EXPECT_EQ(out.text(),
              "Asset DATA/Things.sg3#1 kind=sprite type=256 dimensions=4x3 group=3 alpha=yes "
              "alpha_policy=internal_v214_type256_contiguous effective_alpha_offset=4096 "
              "mirror_offset=7\n");
  }
  EXPECT_TRUE(browser.detail);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl.window()),
               "Dunmarrow Assets \xE2\x80\x94 Things.sg3 #1 \xE2\x80\x94 Type 256 \xE2\x80\x94 4x3"
               " \xE2\x80\x94 group 3 \xE2\x80\x94 alpha yes \xE2\x80\x94 policy "
               "internal_v214_type256_contiguous \xE2\x80\x94 effective alpha 4096"
               " \xE2\x80\x94 mirror 7");
  sdl.use_target(320, 200);
  EXPECT_TRUE(browser.render());
  // Movement does nothing in the detail view; an auto-repeated Escape neither.
  browser.handle_event(key(SDLK_A), running);
  browser.handle_event(key(SDLK_ESCAPE, true), running);
  EXPECT_EQ(browser.position, 1u);
  EXPECT_TRUE(browser.detail);
  browser.handle_event(key(SDLK_ESCAPE), running);
  EXPECT_FALSE(browser.detail);
  EXPECT_TRUE(running);
  browser.handle_event(key(SDLK_ESCAPE), running);
  EXPECT_FALSE(running);

  // A browser built with true reports the same record's alpha policy as ignored_diagnostic and its
  // effective alpha offset as none.
  AssetBrowser ignoring(catalog_of(list), true, std::nullopt, fake.factory());
  ignoring.position = 1;
  // PipeLikeCapture receives only flushed bytes, so this check needs enter_detail to flush
  // standard output after its line.
  testing::PipeLikeCapture out;
  ignoring.enter_detail();
  EXPECT_EQ(out.delivered(),
            "Asset DATA/Things.sg3#1 kind=sprite type=256 dimensions=4x3 group=3 alpha=yes "
            "alpha_policy=ignored_diagnostic effective_alpha_offset=none mirror_offset=7\n");
}

TEST(AssetBrowserTest, AnEmptyViewIgnoresMovementAndReturn) {
  HeadlessSdl sdl;
  std::vector<assets::AssetRecord> list = records(1);
  list[0].decodable = false;
  FakeImages fake;
  AssetBrowser browser(catalog_of(list), false, std::nullopt, fake.factory());
  browser.initialize(sdl.window(), sdl.renderer());
  // The only record is undecodable, so the default view is empty and the title names no record.
  ASSERT_TRUE(browser.visible.empty());
  EXPECT_STREQ(SDL_GetWindowTitle(sdl.window()), "Dunmarrow Assets");
  bool running = true;
  CoutCapture out;
  browser.handle_event(key(SDLK_RETURN), running);
  browser.handle_event(key(SDLK_DOWN), running);
  EXPECT_FALSE(browser.detail);
  EXPECT_EQ(browser.position, 0u);
  sdl.use_target(320, 200);
  EXPECT_TRUE(browser.render());
  // Neither Return nor the render printed anything.
  EXPECT_EQ(out.text(), "");
  SDL_Event quit = make_event(SDL_EVENT_QUIT);
  browser.handle_event(quit, running);
  EXPECT_FALSE(running);
}

TEST(AssetBrowserTest, DecodesAndDrawsARealImage) {
  testing::TempDir dir;
  fixtures::Sg3ArchiveSpec spec;
  spec.groups.resize(1);
  spec.groups[0].name = "Things.bmp";
  const std::vector<std::uint16_t> red(8 * 8, fixtures::rgb555(31, 0, 0));
  spec.images.push_back(fixtures::plain_entry(8, 8, red));
  // An archive with one 8 x 8 plain image, all pure red in 15-bit colour, placed under DATA where
  // the catalog scan finds it.
  fixtures::write_sg3_archive(dir.path() / "DATA" / "Things.sg3", spec);
  assets::AssetCatalog catalog = assets::scan_asset_catalog(dir.path());
  ASSERT_EQ(catalog.records.size(), 1u);

  HeadlessSdl sdl;
  AssetBrowser browser(std::move(catalog), false, std::nullopt);
  browser.initialize(sdl.window(), sdl.renderer());
  ASSERT_EQ(browser.visible.size(), 1u);
  sdl.use_target(640, 400);
  ASSERT_TRUE(browser.render());
  const AssetBrowser::CacheEntry& entry = browser.cache.at(0);
  ASSERT_TRUE(entry.texture) << entry.error;
  // 8 * 8 pixels at 4 bytes each is 256 bytes.
  EXPECT_EQ(entry.bytes, 8u * 8u * 4u);
  EXPECT_TRUE(browser.catalog.records[0].decode_succeeded);
  // The tile is (18, 46, 115.6, 69); the 8 x 8 image is fitted into (26, 54, 99.6, 31) at
  // 31 x 31 pixels from x 60.3.
  const auto expected = fixtures::expected_pixel(fixtures::rgb555(31, 0, 0));
  const testing::Readback pixels = sdl.read();
  // (75, 69) lies inside the fitted image, which runs from x 60.3 to 91.3 and from y 54 to 85.
  EXPECT_EQ(pixels.at(75, 69),
            (testing::Rgba{expected[0], expected[1], expected[2], expected[3]}));
  browser.shutdown();
}

}  // namespace
}  // namespace dunmarrow
