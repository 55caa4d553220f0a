// The asset browser's filters, cache, keys and the grid and detail pages.
#include "viewers/asset_browser.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/terminal_text.h"
#include "render/rgba_texture.h"

namespace dunmarrow {
namespace {

const std::string separator = " \xE2\x80\x94 ";  // a space, an em dash and a space

// Cuts byte-wise and ends with three dots so the result is exactly maximum bytes: "abcdefghij"
// with maximum 8 becomes "abcde...".
std::string short_text(const std::string& text, std::size_t maximum) {
  if (text.size() <= maximum) return text;
  std::string shortened = text;
  shortened.resize(maximum - 3);
  shortened.append(3, '.');
  return shortened;
}

std::string policy_text(const assets::AssetRecord& record, bool ignore_alpha) {
  // With alpha ignored the record's own policy was not applied to the decode, so the view reports
  // that instead.
  if (ignore_alpha) return "ignored_diagnostic";
  return std::string(assets::alpha_policy_name(record.alpha_policy));
}

std::string effective_alpha_text(const assets::AssetRecord& record, bool ignore_alpha) {
  // Alpha that is ignored or absent has no offset to show.
  if (ignore_alpha || !record.effective_alpha_offset) return "none";
  return std::to_string(*record.effective_alpha_offset);
}

std::string size_text(const assets::AssetRecord& record) {
  return std::to_string(record.width) + "x" + std::to_string(record.height);
}

// A zero or negative side counts as no pixels rather than wrapping to a huge unsigned product;
// both sides are widened before multiplying, so 65535 by 65535 cannot overflow.
std::uint64_t pixel_count(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// Always opaque; returns SDL's success flag so callers can chain it with the draw call.
bool set_colour(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b) {
  return SDL_SetRenderDrawColor(renderer, r, g, b, 255);
}

// A texture format the renderer lists as its own, so that SDL converts nothing on upload:
// RGBA bytes where it takes them, else BGRA bytes (the software renderer takes only those),
// else RGBA bytes converted by SDL (through a fresh buffer: twenty times the cost of a copy).
SDL_PixelFormat native_rgba_format(SDL_Renderer* renderer) {
  // The renderer's list is terminated by SDL_PIXELFORMAT_UNKNOWN; a missing property yields null
  // and the loop does not run.
  const auto* formats = static_cast<const SDL_PixelFormat*>(SDL_GetPointerProperty(
      SDL_GetRendererProperties(renderer), SDL_PROP_RENDERER_TEXTURE_FORMATS_POINTER, nullptr));
  bool bgra = false;
  for (; formats != nullptr && *formats != SDL_PIXELFORMAT_UNKNOWN; ++formats) {
    // RGBA wins at once, whatever its place in the list; BGRA is only remembered in case RGBA
    // never appears.
    if (*formats == SDL_PIXELFORMAT_RGBA32) return SDL_PIXELFORMAT_RGBA32;
    if (*formats == SDL_PIXELFORMAT_BGRA32) bgra = true;
  }
  return bgra ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_RGBA32;
}

// Uploads the picture converted by SDL into the texture's format band by band through one
// small reused buffer: SDL's own conversion of a whole upload goes through a fresh buffer of
// the texture's size, and each band is still in the processor's cache when it is copied.
bool upload_converted(SDL_Texture* texture, const assets::RgbaImage& picture,
                      std::vector<std::uint8_t>& band) {
  // Four bytes per RGBA pixel, widened first so wide images cannot overflow an int.
  const std::uint64_t pitch = std::uint64_t{picture.width} * 4;
  // Every band below reads pitch times rows bytes from the picture, so a short pixel buffer is
  // refused before any read.
  if (picture.pixels.size() != pitch * picture.height) {
    SDL_SetError("picture pixel bytes differ from its size");
    return false;
  }
  // About 64 KiB of rows per band, but never fewer than one row: a 256-pixel-wide image has a
  // 1024-byte pitch and gets 64 rows, while an 80000-byte pitch gets one.
  const std::uint64_t rows =
      std::max<std::uint64_t>(1, (64 * 1024) / std::max<std::uint64_t>(pitch, 1));
  // The buffer persists between calls and only grows, so later uploads of the same width allocate
  // nothing.
  band.resize(rows * pitch);
  for (std::uint64_t top = 0; top < picture.height; top += rows) {
    // The last band may be shorter: 100 rows in bands of 64 give 64 rows, then 36.
    const int count = static_cast<int>(std::min<std::uint64_t>(rows, picture.height - top));
    const SDL_Rect area{0, static_cast<int>(top), picture.width, count};
    if (!SDL_ConvertPixels(picture.width, count, SDL_PIXELFORMAT_RGBA32,
                           picture.pixels.data() + top * pitch, static_cast<int>(pitch),
                           texture->format, band.data(), static_cast<int>(pitch)) ||
        !SDL_UpdateTexture(texture, &area, band.data(), static_cast<int>(pitch))) {
      return false;
    }
  }
  // Blending lets transparent pixels show the tile behind, and nearest scaling keeps pixel art
  // sharp when thumbnails are enlarged.
  return SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) &&
         SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
}

}  // namespace

AssetBrowser::TextureFactory AssetBrowser::default_texture_factory() {
  TextureFactory factory;
  factory.decode = [](const assets::Sg3ImageRequest& request) { return assets::load_sg3_image(request); };
  // Shared so that every copy of the factory's std::function uses one buffer, which lives as long
  // as any copy.
  auto band = std::make_shared<std::vector<std::uint8_t>>();
  factory.upload = [band](SDL_Renderer* renderer, const assets::RgbaImage& image,
                          std::vector<SpareTexture>& spares) {
    const SDL_PixelFormat format = native_rgba_format(renderer);
    TextureHandle texture;
    // A texture of this size and format is overwritten whole, so its old pixels never show.
    const auto same = std::find_if(spares.begin(), spares.end(), [&](const SpareTexture& spare) {
      // A spare matches only on format and both sides, so the static texture is overwritten whole
      // by the upload below.
      const SDL_Texture& old = *spare.texture;
      return old.format == format && old.w == image.width && old.h == image.height;
    });
    if (same != spares.end()) {
      // The handle is moved out and the spare erased, so the texture can be neither reused twice
      // nor released later by the spare cleanup.
      texture = std::move(same->texture);
      spares.erase(same);
    } else {
      texture.reset(SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, image.width,
                                      image.height));
    }
    // A failed creation leaves a null handle, which counts as a failed upload; BGRA goes through
    // the banded conversion, while RGBA is uploaded directly.
    const bool uploaded = texture && (format == SDL_PIXELFORMAT_BGRA32
                                          ? upload_converted(texture.get(), image, *band)
                                          : upload_rgba_texture(texture.get(), image));
    if (!uploaded) {
      // Thrown rather than returned empty: cached catches it and stores the message as the
      // record's decode error.
      throw std::runtime_error(std::string("SDL texture failed: ") + SDL_GetError());
    }
    return texture;
  };
  return factory;
}

AssetBrowser::AssetBrowser(assets::AssetCatalog catalog_in, bool ignore_alpha_in,
                           std::optional<assets::Sg3ImageKind> kind, TextureFactory factory)
    : catalog(std::move(catalog_in)),
      ignore_alpha(ignore_alpha_in),
      kind_filter(kind),
      texture_factory(std::move(factory)) {
  // The window is still null here, so the title update inside rebuild_visible does nothing until
  // initialize.
  cache.max_load_factor(1.0f);
  rebuild_visible();
}

// Releases the cached textures before the members declared after the cache are destroyed.
AssetBrowser::~AssetBrowser() { cache.clear(); }

void AssetBrowser::initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer) {
  window = sdl_window;
  renderer = sdl_renderer;
  // The first point at which a title can be set, since every earlier update found no window.
  update_title();
}

void AssetBrowser::shutdown() {
  // Clears the frame state so no page is protected from eviction, then releases every spare and
  // cached texture while the renderer they were made on still exists.
  drawing = false;
  frame_records.clear();
  spare_textures.clear();
  cache.clear();
  // Kept equal to the bytes of the now-empty cache, so later eviction does not see phantom usage.
  cache_bytes = 0;
  window = nullptr;
  renderer = nullptr;
}

void AssetBrowser::rebuild_visible() {
  visible.clear();
  for (std::uint64_t index = 0; index < catalog.records.size(); ++index) {
    const assets::AssetRecord& record = catalog.records[index];
    // Records with no area or no colour data are never shown, whatever the filters say.
    if (record.width < 1 || record.height < 1 || record.data_length == 0) continue;
    if (kind_filter && record.kind != *kind_filter) continue;
    // The "all candidates" toggle drops only the quality checks; the size and kind filters above
    // still apply.
    if (!all_candidates) {
      if (!record.metadata_consistent || !record.color_in_bounds) continue;
      // Alpha problems matter only when alpha is in use; a record with no alpha data passes
      // regardless of its alpha bounds.
      if (!ignore_alpha &&
          (!record.decodable ||
           (record.alpha_length != 0 && record.alpha_bounds != assets::AssetRangeStatus::InBounds))) {
        continue;
      }
    }
    visible.push_back(index);
  }
  // The old position may lie past the end of the new list, so the view returns to its first record
  // and leaves the detail view.
  position = 0;
  detail = false;
  update_title();
}

void AssetBrowser::update_title() {
  if (window == nullptr) return;
  std::string title = "Dunmarrow Assets";
  if (!visible.empty()) {
    // Safe to index: position stays below visible.size() whenever the list is non-empty.
    const assets::AssetRecord& r = catalog.records[visible[position]];
    title += separator + r.archive.filename().string() + " #" + std::to_string(r.index) +
             separator + "Type " + std::to_string(r.type) + separator + size_text(r);
    // The detail view's title adds the alpha and mirror fields that the grid omits.
    if (detail) {
      title += separator + "group " + std::to_string(r.group_id) + separator + "alpha " +
               (r.alpha_length != 0 ? "yes" : "no") + separator + "policy " +
               policy_text(r, ignore_alpha) + separator + "effective alpha " +
               effective_alpha_text(r, ignore_alpha) + separator + "mirror " +
               std::to_string(r.mirror_offset);
    }
  }
  SDL_SetWindowTitle(window, title.c_str());
}

std::string AssetBrowser::detail_line() const {
  const assets::AssetRecord& r = catalog.records[visible[position]];
  // Uses the full archive path, unlike the title's file name, so the printed line identifies the
  // file unambiguously.
  return "Asset " + r.archive.string() + "#" + std::to_string(r.index) +
         " kind=" + std::string(assets::sg3_image_kind_name(r.kind)) +
         " type=" + std::to_string(r.type) + " dimensions=" + size_text(r) +
         " group=" + std::to_string(r.group_id) + " alpha=" + (r.alpha_length != 0 ? "yes" : "no") +
         " alpha_policy=" + policy_text(r, ignore_alpha) +
         " effective_alpha_offset=" + effective_alpha_text(r, ignore_alpha) +
         " mirror_offset=" + std::to_string(r.mirror_offset);
}

void AssetBrowser::enter_detail() {
  // Detail is never set on an empty view, so the detail code always has a record at position.
  if (visible.empty()) return;
  detail = true;
  // Flushed so that piped output shows the line when the user opens the record.
  std::cout << platform::terminal_text(detail_line()) << '\n' << std::flush;
  update_title();
}

void AssetBrowser::handle_event(const SDL_Event& event, bool& running) {
  if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
    running = false;
    return;
  }
  // Key repeats are ignored, so holding an arrow moves the selection one step, not continuously.
  if (event.type != SDL_EVENT_KEY_DOWN || event.key.repeat) return;
  const SDL_Keycode key = event.key.key;
  switch (key) {
    case SDLK_ESCAPE:
      // Escape first steps back from the detail view; only from the grid does it quit.
      if (detail) {
        detail = false;
        update_title();
      } else {
        running = false;
      }
      return;
    // Each filter key rebuilds the list, which also resets the selection to the first record and
    // leaves the detail view.
    case SDLK_0:
      kind_filter.reset();
      rebuild_visible();
      return;
    case SDLK_1:
      kind_filter = assets::Sg3ImageKind::Plain;
      rebuild_visible();
      return;
    case SDLK_2:
      kind_filter = assets::Sg3ImageKind::Sprite;
      rebuild_visible();
      return;
    case SDLK_3:
      kind_filter = assets::Sg3ImageKind::Isometric;
      rebuild_visible();
      return;
    case SDLK_4:
      all_candidates = !all_candidates;
      rebuild_visible();
      return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      enter_detail();
      return;
    default:
      break;
  }
  // Movement is ignored in the detail view, so the record shown stays the one printed on entry.
  if (visible.empty() || detail) return;
  const std::uint64_t last = visible.size() - 1;
  const std::uint64_t before = position;
  switch (key) {
    case SDLK_A:
    case SDLK_LEFT:
      // Left and right stop at the ends rather than wrapping.
      if (position > 0) --position;
      break;
    case SDLK_D:
    case SDLK_RIGHT:
      if (position + 1 < visible.size()) ++position;
      break;
    case SDLK_W:
    case SDLK_UP:
      // Up and down move by one grid row of five tiles, clamped at the ends: with 19 records,
      // moving down from position 17 lands on 18.
      position = position < 5 ? 0 : position - 5;
      break;
    case SDLK_S:
    case SDLK_DOWN:
      position = std::min(position + 5, last);
      break;
    case SDLK_PAGEUP:
      // A page is twenty records, the same count render_grid lays out.
      position = position < asset_page_size ? 0 : position - asset_page_size;
      break;
    case SDLK_PAGEDOWN:
      position = std::min(position + asset_page_size, last);
      break;
    default:
      // Other keys return early and leave the title untouched.
      return;
  }
  // The title is rewritten only when the selection actually moved.
  if (position != before) update_title();
}

AssetBrowser::CacheEntry& AssetBrowser::cached(std::uint64_t record_index) {
  if (const auto found = cache.find(record_index); found != cache.end()) {
    // A hit refreshes the entry's recency and nothing more; a failed entry is returned as well, so
    // its error is shown without a second decode.
    found->second.last_use = ++use_clock;
    return found->second;
  }
  ++cache_misses;
  CacheEntry entry;
  entry.last_use = ++use_clock;
  assets::AssetRecord& record = catalog.records.at(record_index);
  // Attempts and failures count records, not decodes: a record evicted and decoded again adds to
  // neither.
  const bool attempted_before = record.decode_attempted;
  if (!attempted_before) ++decode_attempts;
  record.decode_attempted = true;
  try {
    if (!record.metadata_consistent) {
      throw std::runtime_error("color decoder does not support this record's metadata");
    }
    // Checked from the catalogued size before decoding, so an oversized record costs no decode;
    // 0x400000 pixels at four bytes each is 16 MiB.
    if (pixel_count(record.width, record.height) > asset_browser_pixel_limit) {
      throw std::runtime_error("image exceeds browser texture limit (16 MiB)");
    }
    assets::Sg3ImageRequest request;
    request.archive = catalog.root / record.archive;
    request.image_index = record.index;
    request.ignore_alpha = ignore_alpha;
    const assets::RgbaImage image = texture_factory.decode(request);
    const std::uint64_t pixels = pixel_count(image.width, image.height);
    // Checked again on the decoded size, which may differ from the catalogued one.
    if (pixels > asset_browser_pixel_limit) {
      throw std::runtime_error("decoded image exceeds browser texture limit");
    }
    // Room is made before the upload, so the evicted textures can become spares for it during a
    // frame.
    evict_for(pixels * 4);
    release_spares_unfit_for(image);
    entry.texture = texture_factory.upload(renderer, image, spare_textures);
    entry.width = image.width;
    entry.height = image.height;
    // Counted from the decoded size, not the catalogued one.
    entry.bytes = pixels * 4;
    record.decode_succeeded = true;
  } catch (const std::exception& error) {
    // Each failure becomes a cached entry with no texture and no bytes; the record is not retried
    // until that entry is evicted.
    entry.texture.reset();
    entry.width = 0;
    entry.height = 0;
    entry.bytes = 0;
    entry.error = error.what();
    record.decode_error = entry.error;
    record.decode_succeeded = false;
    if (!attempted_before) ++decode_failures;
  }
  // Runs after both paths, so a failed entry also frees a slot against the entry limit; after a
  // success it finds room already made.
  evict_for(entry.bytes);
  cache_bytes += entry.bytes;
  // A miss, so the key is absent and this inserts. References to map elements survive rehashing,
  // so the returned one stays valid until this entry is erased.
  CacheEntry& inserted = cache.insert_or_assign(record_index, std::move(entry)).first->second;
  peak_cache_entries = std::max<std::uint64_t>(peak_cache_entries, cache.size());
  peak_cache_bytes = std::max(peak_cache_bytes, cache_bytes);
  return inserted;
}

void AssetBrowser::evict_for(std::uint64_t incoming_bytes) {
  // The byte budget left for the cache once the newcomer is counted; an image at or above the
  // limit leaves zero room.
  const std::uint64_t room =
      incoming_bytes >= asset_cache_byte_limit ? 0 : asset_cache_byte_limit - incoming_bytes;
  // The entry count uses >= so that a slot remains for the entry about to be inserted; for
  // example, 62 MiB held with 4 MiB incoming evicts until at most 60 MiB remain.
  while (!cache.empty() && (cache.size() >= asset_cache_entry_limit || cache_bytes > room)) {
    // Stops when only the page being drawn remains, so the cache can exceed its limits while that
    // page is shown.
    if (!evict_oldest()) return;
  }
}

void AssetBrowser::release_spares_unfit_for(const assets::RgbaImage& image) {
  const auto fits = [&](const SpareTexture& spare) {
    return spare.texture->w == image.width && spare.texture->h == image.height;
  };
  // A spare of the right size will be reused by the upload, so none is released.
  if (std::any_of(spare_textures.begin(), spare_textures.end(), fits)) return;
  std::uint64_t held = cache_bytes;
  for (const SpareTexture& spare : spare_textures) held += spare.bytes;
  const std::uint64_t incoming = pixel_count(image.width, image.height) * 4;
  // The cache limit is raised to the page's bytes while a page larger than the limit is shown.
  const std::uint64_t allowed = std::max(asset_cache_byte_limit, frame_bytes);
  // No more than needed: the allocator hands the memory just released back for the new
  // texture, where releasing every spare at once returns pages to the system that each new
  // texture then faults in afresh, at many times the cost of its decode.
  std::uint64_t released = 0;
  auto kept = spare_textures.begin();
  // Releases the oldest spares until at least the incoming bytes are freed and the total fits;
  // with 4 MiB spares, 1 MiB incoming, 70 MiB held and 64 allowed, two spares go, leaving 62 MiB
  // held.
  while (kept != spare_textures.end() && (released < incoming || held + incoming > allowed)) {
    released += kept->bytes;
    held -= kept->bytes;
    (kept++)->texture.reset();
  }
  // The textures were released in the loop; this drops their now-empty slots.
  spare_textures.erase(spare_textures.begin(), kept);
}

bool AssetBrowser::evict_oldest() {
  auto oldest = cache.end();
  // A linear scan, since the map keeps no recency order; entries on the frame's page are skipped.
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (std::find(frame_records.begin(), frame_records.end(), it->first) != frame_records.end()) {
      continue;
    }
    if (oldest == cache.end() || it->second.last_use < oldest->second.last_use) oldest = it;
  }
  // Only what the frame shows is left: the cache stays above its limits while the page is
  // shown, and shrinks back within them after a frame of another page.
  if (oldest == cache.end()) return false;
  // The bytes leave the cache's count even when the texture is kept as a spare, since spares are
  // counted separately.
  cache_bytes -= oldest->second.bytes;
  // Only during a frame are evicted textures kept for reuse; otherwise they are destroyed with the
  // entry.
  if (drawing && oldest->second.texture) {
    spare_textures.push_back(SpareTexture{std::move(oldest->second.texture), oldest->second.bytes});
  }
  cache.erase(oldest);
  return true;
}

bool AssetBrowser::draw_texture(const CacheEntry& entry, const SDL_FRect& area) {
  // No texture to draw counts as success; callers draw the failure text themselves.
  if (!entry.texture || entry.width == 0 || entry.height == 0) return true;
  const float width = entry.width;
  const float height = entry.height;
  // The smaller scale fits both sides while keeping the aspect ratio; the image is then centred,
  // so a 100 by 50 image in a 200-pixel square is drawn at 200 by 100, 50 pixels down.
  const float scale = std::min(area.w / width, area.h / height);
  const SDL_FRect destination{area.x + (area.w - width * scale) / 2,
                              area.y + (area.h - height * scale) / 2, width * scale,
                              height * scale};
  return SDL_RenderTexture(renderer, entry.texture.get(), nullptr, &destination);
}

bool AssetBrowser::render() {
  // The page of the selection, in the detail view too, so that leaving it decodes nothing.
  frame_records.clear();
  if (!visible.empty()) {
    // The page holding the selection: position 47 gives records 40 to 59, clipped to the list's
    // end.
    const std::uint64_t first = position / asset_page_size * asset_page_size;
    const std::uint64_t end = std::min<std::uint64_t>(first + asset_page_size, visible.size());
    for (std::uint64_t at = first; at < end; ++at) frame_records.push_back(visible[at]);
  }
  frame_bytes = 0;
  for (const std::uint64_t index : frame_records) {
    const assets::AssetRecord& record = catalog.records[index];
    const std::uint64_t pixels = pixel_count(record.width, record.height);
    // Records over the pixel limit will fail without a texture, so they add nothing to the page's
    // budget.
    if (pixels <= asset_browser_pixel_limit) frame_bytes += pixels * 4;
  }
  // The flag spans only the drawing, so evictions during it keep their textures as spares for the
  // page's later uploads.
  drawing = true;
  const bool drawn = detail ? render_detail() : render_grid();
  drawing = false;
  // Eviction on a miss alone would keep what a page beyond the limits left for as long as
  // the frames decode nothing (an empty view, a page already cached).
  while (cache.size() > asset_cache_entry_limit || cache_bytes > asset_cache_byte_limit) {
    if (!evict_oldest()) break;
  }
  frame_records.clear();
  // Spares last only one frame; whatever the frame's uploads did not reuse is destroyed here.
  spare_textures.clear();
  return drawn;
}

bool AssetBrowser::render_grid() {
  int w = 0;
  int h = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &w, &h)) return false;
  if (!set_colour(renderer, 22, 29, 43) || !SDL_RenderClear(renderer)) return false;
  if (!set_colour(renderer, 230, 236, 247)) return false;
  const std::string header = "Assets " + std::to_string(visible.size()) +
                             " | 0 all, 1 plain, 2 sprite, 3 iso, 4 " +
                             (all_candidates ? "ready" : "all candidates") +
                             " | arrows/WASD, PgUp/PgDn, Enter, Esc";
  if (!SDL_RenderDebugText(renderer, 16, 12, header.c_str())) return false;
  if (visible.empty()) {
    if (!SDL_RenderDebugText(renderer, 16, 48, "No images match this view")) return false;
    return SDL_RenderPresent(renderer);
  }
  const std::uint64_t page = position / asset_page_size;
  // Five columns by four rows, which matches the page size of twenty, inside 16-pixel side margins
  // and the header and footer bands.
  const float cell_width = static_cast<float>(w - 32) / 5.0f;
  const float cell_height = static_cast<float>(h - 100) / 4.0f;
  for (std::uint64_t k = 0; k < asset_page_size; ++k) {
    const std::uint64_t at = page * asset_page_size + k;
    if (at >= visible.size()) break;
    const float column = static_cast<float>(k % 5);
    const float row = static_cast<float>(k / 5);
    // Each tile is inset from its cell, leaving a gap between neighbours.
    const SDL_FRect tile{16 + column * cell_width + 2, 44 + row * cell_height + 2, cell_width - 6,
                         cell_height - 6};
    const bool selected = at == position;
    if (!(selected ? set_colour(renderer, 51, 76, 110) : set_colour(renderer, 32, 43, 61)) ||
        !SDL_RenderFillRect(renderer, &tile)) {
      return false;
    }
    if (!(selected ? set_colour(renderer, 130, 180, 240) : set_colour(renderer, 65, 79, 103)) ||
        !SDL_RenderRect(renderer, &tile)) {
      return false;
    }
    const std::uint64_t record_index = visible[at];
    // The decode happens here, during drawing, so a page is decoded only once it is shown.
    const CacheEntry& entry = cached(record_index);
    if (entry.texture) {
      // Room is left under the image for the label.
      if (!draw_texture(entry, SDL_FRect{tile.x + 8, tile.y + 8, tile.w - 16, tile.h - 38})) {
        return false;
      }
    } else if (!set_colour(renderer, 230, 110, 105) ||
               !SDL_RenderDebugText(renderer, tile.x + 10, tile.y + 18, "DECODE FAILED")) {
      return false;
    }
    const assets::AssetRecord& r = catalog.records[record_index];
    std::string label = "#";
    label += std::to_string(r.index) + " T" + std::to_string(r.type) + " " + size_text(r);
    // Kept short enough for the label to fit a tile at small window sizes.
    label = short_text(label, 24);
    if (!set_colour(renderer, 230, 236, 247) ||
        !SDL_RenderDebugText(renderer, tile.x + 8, tile.y + tile.h - 20, label.c_str())) {
      return false;
    }
  }
  // Ceiling division: 41 records make three pages.
  const std::uint64_t pages = (visible.size() + asset_page_size - 1) / asset_page_size;
  const std::string footer = "Page " + std::to_string(page + 1) + "/" + std::to_string(pages) +
                             " | decode attempts " + std::to_string(decode_attempts) +
                             " | failures " + std::to_string(decode_failures) + " | cache " +
                             std::to_string(cache.size()) + "/64";
  if (!set_colour(renderer, 230, 236, 247) ||
      !SDL_RenderDebugText(renderer, 16, static_cast<float>(h - 29), footer.c_str())) {
    return false;
  }
  return SDL_RenderPresent(renderer);
}

bool AssetBrowser::render_detail() {
  // The list can empty while in the detail view (a filter key resets detail, but this guards any
  // other path), so it falls back to the grid.
  if (visible.empty()) {
    detail = false;
    return render_grid();
  }
  int w = 0;
  int h = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &w, &h)) return false;
  if (!set_colour(renderer, 22, 29, 43) || !SDL_RenderClear(renderer)) return false;
  if (!set_colour(renderer, 230, 236, 247)) return false;
  const std::uint64_t record_index = visible[position];
  const assets::AssetRecord& r = catalog.records[record_index];
  const std::string first = short_text(
      r.archive.string() + " #" + std::to_string(r.index) + " | " +
          std::string(assets::sg3_image_kind_name(r.kind)) + " T" + std::to_string(r.type) +
          " | " + size_text(r),
      115);
  const std::string second = "Group " + std::to_string(r.group_id) + " | alpha " +
                             (r.alpha_length != 0 ? "yes" : "no") + " | policy " +
                             policy_text(r, ignore_alpha) + " | offset " +
                             effective_alpha_text(r, ignore_alpha) + " | mirror offset " +
                             std::to_string(r.mirror_offset) + " | Esc grid";
  if (!SDL_RenderDebugText(renderer, 16, 12, first.c_str()) ||
      !SDL_RenderDebugText(renderer, 16, 31, second.c_str())) {
    return false;
  }
  // Fetched after the text is drawn, so a slow decode still leaves the record's fields on screen.
  const CacheEntry& entry = cached(record_index);
  if (entry.texture) {
    if (!draw_texture(entry, SDL_FRect{30, 66, static_cast<float>(w - 60),
                                       static_cast<float>(h - 95)})) {
      return false;
    }
  } else {
    // The error text is shortened so a long message stays on one line.
    const std::string failure = short_text("Decode failed: " + entry.error, 110);
    if (!set_colour(renderer, 230, 110, 105) ||
        !SDL_RenderDebugText(renderer, 30, 94, failure.c_str())) {
      return false;
    }
  }
  return SDL_RenderPresent(renderer);
}

}  // namespace dunmarrow
