// The asset browser: every catalogued SG3 image as a page of thumbnails, with kind filters, a
// detail view and a least-recently-used texture cache bounded in entries and bytes.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_catalog.h"
#include "assets/rgba_image.h"
#include "assets/sg3_image_loader.h"
#include "render/sdl_handles.h"

namespace dunmarrow {

inline constexpr std::uint64_t asset_cache_entry_limit = 64;
inline constexpr std::uint64_t asset_cache_byte_limit = 64ull * 1024 * 1024;
inline constexpr std::uint64_t asset_browser_pixel_limit = 0x400000;
inline constexpr std::uint64_t asset_page_size = 20;

class AssetBrowser {
 public:
  struct CacheEntry {
    TextureHandle texture;  // null when the decode or upload failed
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint64_t bytes = 0;
    std::uint64_t last_use = 0;
    std::string error;
  };

  // A texture evicted during the frame being drawn, with the bytes its entry counted.
  struct SpareTexture {
    TextureHandle texture;
    std::uint64_t bytes = 0;
  };

  // How a cache miss turns a record into a texture; tests replace it to count and evict
  // without real images. Both throw on failure. The upload may take a texture out of the
  // spares (evicted during the frame) instead of making a new one; when none of them has the
  // image's size, spares are released before the upload is called.
  struct TextureFactory {
    std::function<assets::RgbaImage(const assets::Sg3ImageRequest&)> decode;
    std::function<TextureHandle(SDL_Renderer*, const assets::RgbaImage&,
                                std::vector<SpareTexture>&)>
        upload;
  };
  // assets::load_sg3_image and a static texture with blending and nearest scaling, in a
  // format the renderer takes without converting, holding the decoded RGBA bit for bit.
  static TextureFactory default_texture_factory();

  AssetBrowser(assets::AssetCatalog catalog, bool ignore_alpha,
               std::optional<assets::Sg3ImageKind> kind,
               TextureFactory factory = default_texture_factory());
  AssetBrowser(const AssetBrowser&) = delete;
  AssetBrowser& operator=(const AssetBrowser&) = delete;
  ~AssetBrowser();

  void initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer);
  void handle_event(const SDL_Event& event, bool& running);
  bool render();
  void shutdown();

  void rebuild_visible();
  void update_title();
  void enter_detail();
  // The record's entry, decoded and uploaded on a miss; a failure is an entry with an error.
  CacheEntry& cached(std::uint64_t record_index);
  void evict_for(std::uint64_t incoming_bytes);
  bool draw_texture(const CacheEntry& entry, const SDL_FRect& area);
  bool render_grid();
  bool render_detail();

  assets::AssetCatalog catalog;
  bool ignore_alpha = false;
  std::optional<assets::Sg3ImageKind> kind_filter;
  bool all_candidates = false;
  std::vector<std::uint64_t> visible;
  std::uint64_t position = 0;
  bool detail = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unordered_map<std::uint64_t, CacheEntry> cache;
  std::uint64_t use_clock = 0;
  std::uint64_t cache_bytes = 0;
  std::uint64_t peak_cache_entries = 0;
  std::uint64_t peak_cache_bytes = 0;
  std::uint64_t decode_attempts = 0;
  std::uint64_t decode_failures = 0;
  std::uint64_t cache_misses = 0;
  TextureFactory texture_factory;
  // The page of the selection, which the frame being drawn shows (or returns to from the
  // detail view): never evicted, so that a page above the limits is decoded once while shown.
  std::vector<std::uint64_t> frame_records;
  bool drawing = false;
  // The bytes of the frame's page as its records give them, which the cache may hold while
  // the page is shown.
  std::uint64_t frame_bytes = 0;
  // Textures evicted during the frame being drawn, oldest first, for its later uploads to
  // reuse.
  std::vector<SpareTexture> spare_textures;

 private:
  std::string detail_line() const;
  // When no spare has the image's size, a texture will be made for it: releases the oldest
  // spares, at least its bytes and enough that the textures held with it stay within the
  // limits or the frame's page, whichever is larger.
  void release_spares_unfit_for(const assets::RgbaImage& image);
  // Removes the least recently used entry that the frame being drawn does not show; false
  // when there is none.
  bool evict_oldest();
};

}  // namespace dunmarrow
