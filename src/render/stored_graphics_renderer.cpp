// Decoding, uploading and drawing a stored graphics plan, and framing a camera on it.
#include "render/stored_graphics_renderer.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "assets/sg3_image_loader.h"
#include "maps/graphics_registration.h"
#include "maps/terrain_projection.h"
#include "render/rgba_texture.h"
#include "render/tile_diamond.h"

namespace dunmarrow {
namespace {

// The per-asset payload read budget is 16 MiB (16,777,216 bytes), and a single texture has the
// same budget. For example, a 2048 x 2048 RGBA image needs exactly 16,777,216 bytes and still
// passes. The 64 MiB total caps the sum over every texture the plan has uploaded.
constexpr std::uint64_t read_budget = 16ull * 1024 * 1024;
constexpr std::uint64_t texture_budget = 16ull * 1024 * 1024;
constexpr std::uint64_t total_texture_budget = 64ull * 1024 * 1024;

// Shared by every renderer in the process. Textures are added by make_counted and removed by
// StoredTextureDeleter, so live_texture_count returns to its earlier value once every
// StoredTexture is gone.
std::atomic<std::int64_t> live_textures{0};

// Failures of one asset's decode or upload; caught per asset, never leaves initialize.
class AssetFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error is thrown as AssetFailure and is caught by initialize's per-asset catch, which records
// SDL's text as that asset's decode error.
[[noreturn]] void fail_with_sdl_error() { throw AssetFailure(SDL_GetError()); }

// Renderer textures are counted from creation, so that a texture whose upload fails is
// counted while it lives like every other.
StoredTexture make_counted(SDL_Texture* texture) {
  // The count rises before the handle exists. A failed upload then resets a counted handle, and
  // the deleter's decrement balances this increment.
  live_textures.fetch_add(1);
  return StoredTexture(texture);
}

bool is_rendered(maps::StoredStatus status) { return status == maps::StoredStatus::Rendered; }

}  // namespace

// The decrement happens only when a unique_ptr holds a texture, which is always one made through
// make_counted, so the count stays in step.
void StoredTextureDeleter::operator()(SDL_Texture* texture) const noexcept {
  SDL_DestroyTexture(texture);
  live_textures.fetch_sub(1);
}

StoredGraphicsRenderer::StoredGraphicsRenderer(maps::StoredGraphicsPlan plan_in)
    : plan(std::move(plan_in)) {}

StoredGraphicsRenderer::~StoredGraphicsRenderer() { shutdown(); }

std::int64_t StoredGraphicsRenderer::live_texture_count() { return live_textures.load(); }

// Budget overruns, archive validation failures and the footprint check throw out of initialize.
// Failures inside the per-asset try only mark that asset DecodeFailed and let the loop continue.
void StoredGraphicsRenderer::initialize(SDL_Renderer* sdl_renderer) {
  // A second pass would replace live textures and decode nothing new.
  if (initialize_called_) {
    throw std::logic_error("stored graphics renderer is already initialized");
  }
  // The flag is set before any work, so a call that throws part way still blocks any later call.
  // Shutdown leaves the flag set, so a renderer cannot be initialized again.
  initialize_called_ = true;
  renderer = sdl_renderer;
  textures.clear();
  // The vector has one null slot per asset, so textures[i] belongs to plan.assets[i]. Assets that
  // are not DecodePending keep a null slot.
  textures.resize(plan.assets.size());
  std::map<std::filesystem::path, std::filesystem::path> canonical_archives;

  for (std::size_t position = 0; position < plan.assets.size(); ++position) {
    maps::StoredAsset& asset = plan.assets[position];
    if (asset.status != maps::StoredStatus::DecodePending) {
      continue;
    }
    const assets::AssetRecord& record = asset.record;
    // This throw is outside the try, so an oversized payload aborts the whole initialize instead
    // of failing one asset.
    if (record.data_length > read_budget || record.alpha_length > read_budget) {
      throw std::runtime_error("stored graphics selected payload exceeds 16 MiB read budget");
    }
    // Signed 16-bit metadata: a size that is not positive fails this asset below.
    const bool positive_size = record.width > 0 && record.height > 0;
    // A 120 x 80 image needs 120 * 80 * 4 = 38,400 bytes. A zero or negative width or height gives
    // 0 here, and the try below then records the failure.
    const std::uint64_t bytes =
        positive_size ? std::uint64_t(record.width) * std::uint64_t(record.height) * 4 : 0;
    // The used amount is clamped to the total so the subtraction below cannot wrap. For example,
    // with 60 MiB already used, 4 MiB remain: a 1024 x 1024 image (exactly 4 MiB) fits, but 1024 x
    // 1025 throws.
    const std::uint64_t used = std::min(plan.logical_texture_bytes, total_texture_budget);
    if (bytes > texture_budget || bytes > total_texture_budget - used) {
      throw std::runtime_error("stored graphics logical RGBA texture budget exceeded");
    }
    // Each distinct archive is validated once and its result is reused by later assets from the
    // same archive. Validation failures are outside the try and leave initialize.
    auto cached = canonical_archives.find(record.archive);
    if (cached == canonical_archives.end()) {
      cached = canonical_archives
                   .emplace(record.archive,
                            maps::validate_stored_archive_sources(plan.root, record.archive))
                   .first;
    }

    StoredTexture& slot = textures[position];
    try {
      // The asset is marked as attempted before the size check, so an asset rejected for its
      // metadata still counts as attempted.
      asset.decode_attempted = true;
      if (!positive_size) {
        throw AssetFailure("stored graphics decoded dimensions differ from metadata");
      }
      const assets::RgbaImage image =
          assets::load_sg3_image(assets::Sg3ImageRequest{cached->second, record.index, false, {}});
      if (image.width != record.width || image.height != record.height ||
          image.pixels.size() != bytes) {
        throw AssetFailure("stored graphics decoded dimensions differ from metadata");
      }
      // This is set once decoding matches the metadata, before any SDL work. An asset whose
      // texture creation or upload then fails keeps decode_success and its decoded_assets count,
      // but ends DecodeFailed.
      asset.decode_success = true;
      ++plan.decoded_assets;
      SDL_Texture* texture = create_rgba_texture(renderer, image);
      if (texture == nullptr) {
        fail_with_sdl_error();
      }
      // The slot owns the texture before the upload, so if the upload fails, the catch's reset
      // destroys it.
      slot = make_counted(texture);
      if (!upload_rgba_texture(slot.get(), image)) {
        fail_with_sdl_error();
      }
      asset.status = maps::StoredStatus::Rendered;
      ++plan.texture_uploads;
      // Only successful uploads add to the running total that the budget check above reads for
      // later assets.
      plan.logical_texture_bytes += bytes;
    } catch (const std::exception& error) {
      // Resetting releases any texture created for this asset, which leaves the slot null so
      // draw_item falls back to diamonds.
      slot.reset();
      asset.status = maps::StoredStatus::DecodeFailed;
      asset.decode_error = error.what();
    }
  }

  for (maps::StoredCell& cell : plan.cells) {
    // Only pending cells with an asset take that asset's outcome. The plan's statuses entry at the
    // cell's storage index is kept equal to it, and cells without an asset stay pending.
    if (cell.render_status == maps::StoredStatus::DecodePending && cell.asset_index) {
      cell.render_status = plan.assets.at(*cell.asset_index).status;
      plan.statuses.at(cell.storage_index) = cell.render_status;
    }
  }
  for (maps::PlacedFootprint& footprint : plan.footprints) {
    footprint.status = plan.assets.at(footprint.asset_index).status;
  }

  items.clear();
  items.reserve(plan.footprints.size() + plan.cells.size());
  // Footprints are appended before uncovered cells. The stable sort keeps that order for items
  // whose keys are all equal.
  for (const maps::PlacedFootprint& footprint : plan.footprints) {
    if (footprint.cells.empty()) {
      throw std::logic_error("stored footprint has no member cells");
    }
    // A footprint stands where its front-most cell does.
    const maps::GridCell far_corner{footprint.origin.x + footprint.width - 1,
                                    footprint.origin.y + footprint.height - 1};
    const scene::Point ground = maps::terrain_ground(far_corner, plan.offset);
    items.push_back(StoredDrawItem{ground.y, ground.x, 0, footprint.cells.front(), true,
                                   footprint.instance});
  }
  for (std::size_t position = 0; position < plan.cells.size(); ++position) {
    const maps::StoredCell& cell = plan.cells[position];
    // A cell covered by a footprint is drawn through its footprint's item, so it gets no item of
    // its own.
    if (cell.footprint_index) {
      continue;
    }
    const scene::Point ground = maps::terrain_ground(cell.cell, plan.offset);
    items.push_back(StoredDrawItem{ground.y, ground.x, 0, position, false, position});
  }
  // Sorting by ground y first draws nearer (lower) items later, so they overlap the ones behind
  // them. Ties fall to x, then layer, then order.
  std::stable_sort(items.begin(), items.end(), [](const StoredDrawItem& a, const StoredDrawItem& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.x != b.x) return a.x < b.x;
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.order < b.order;
  });
  // The counter is reached only when initialize completes without throwing.
  ++initialize_count;
}

void StoredGraphicsRenderer::begin_frame() {
  item_draws = 0;
  texture_draws = 0;
  diagnostic_draws = 0;
}

bool StoredGraphicsRenderer::draw_cell_diamond(const maps::StoredCell& cell,
                                               const scene::Camera2D& camera) {
  // The culling box matches tile_diamond: 80 wide centred on the world point and 40 tall below it.
  if (!maps::stored_rect_visible({cell.world.x - 40.0, cell.world.y}, 80, 40, camera)) {
    return true;
  }
  if (!draw_diagnostic(cell.world, camera, false)) {
    return false;
  }
  // The counter counts only diamonds that passed the visibility test.
  ++diagnostic_draws;
  return true;
}

bool StoredGraphicsRenderer::draw_item(std::uint64_t position, const scene::Camera2D& camera) {
  if (position >= items.size()) {
    throw std::out_of_range("stored draw item position is outside the draw list");
  }
  const StoredDrawItem& item = items[position];
  if (!item.footprint) {
    const maps::StoredCell& cell = plan.cells.at(item.index);
    if (!maps::stored_rect_visible({cell.world.x - 40.0, cell.world.y}, 80, 40, camera)) {
      return true;
    }
    if (!draw_diagnostic(cell.world, camera, false)) {
      return false;
    }
    ++diagnostic_draws;
    ++item_draws;
    return true;
  }

  const maps::PlacedFootprint& footprint = plan.footprints.at(item.index);
  // The slot is null, or missing, when the asset was not uploaded; such a footprint takes the
  // diamond path below.
  SDL_Texture* texture =
      footprint.asset_index < textures.size() ? textures[footprint.asset_index].get() : nullptr;
  if (is_rendered(footprint.status) && texture != nullptr) {
    const assets::AssetRecord& record = plan.assets.at(footprint.asset_index).record;
    const auto width = static_cast<std::uint32_t>(record.width);
    const auto height = static_cast<std::uint32_t>(record.height);
    if (!maps::stored_rect_visible(footprint.image_origin, width, height, camera)) {
      return true;
    }
    const scene::Point screen = camera.world_to_screen(footprint.image_origin);
    // The picture is scaled by zoom from its top-left. For example, a 120 x 80 image at zoom 0.5
    // covers 60 x 40 screen pixels.
    const SDL_FRect destination{static_cast<float>(screen.x), static_cast<float>(screen.y),
                                static_cast<float>(camera.zoom * width),
                                static_cast<float>(camera.zoom * height)};
    if (!SDL_RenderTexture(renderer, texture, nullptr, &destination)) {
      return false;
    }
    ++texture_draws;
    ++item_draws;
    return true;
  }
  // Without a picture the footprint shows every member cell, and counts as drawn even
  // when none of them is on screen.
  for (const std::uint64_t member : footprint.cells) {
    if (!draw_cell_diamond(plan.cells.at(member), camera)) {
      return false;
    }
  }
  ++item_draws;
  return true;
}

bool StoredGraphicsRenderer::render(const scene::Camera2D& camera,
                                    std::optional<maps::GridCell> selected) {
  begin_frame();
  // Drawing stops at the first failed item, so neither the later items nor the selection are drawn
  // in that frame.
  for (std::uint64_t position = 0; position < items.size(); ++position) {
    if (!draw_item(position, camera)) {
      return false;
    }
  }
  return draw_selection(camera, selected);
}

bool StoredGraphicsRenderer::draw_selection(const scene::Camera2D& camera,
                                            std::optional<maps::GridCell> selected) {
  if (!selected) {
    return true;
  }
  // The selection is drawn after every item, so its outline lies on top of the map.
  return draw_diagnostic(maps::terrain_world(*selected, plan.offset), camera, true);
}

bool StoredGraphicsRenderer::draw_diagnostic(scene::Point world, const scene::Camera2D& camera,
                                             bool selected) {
  const scene::Point s = camera.world_to_screen(world);
  const TileDiamond corners = tile_diamond(s, camera.zoom);
  // A selected diamond skips the fill and gets only a yellow outline; a diagnostic diamond gets a
  // purple fill and a pink outline.
  if (!selected && !fill_diamond(renderer, corners, {0.44f, 0.12f, 0.50f, 1.0f})) return false;
  const bool colour_set = selected ? SDL_SetRenderDrawColor(renderer, 255, 236, 55, 255)
                                   : SDL_SetRenderDrawColor(renderer, 255, 100, 190, 255);
  return colour_set && outline_diamond(renderer, corners);
}

void StoredGraphicsRenderer::shutdown() {
  // The plan and the per-frame counters are left as they are.
  textures.clear();
  items.clear();
  renderer = nullptr;
}

void fit_stored_camera(const maps::StoredGraphicsPlan& plan, scene::Camera2D& camera) {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  bool any = false;
  const auto add = [&](double x0, double y0, double x1, double y1) {
    min_x = std::min(min_x, x0);
    min_y = std::min(min_y, y0);
    max_x = std::max(max_x, x1);
    max_y = std::max(max_y, y1);
    any = true;
  };
  for (const maps::PlacedFootprint& footprint : plan.footprints) {
    // Unrendered footprints do not add their picture's bounds; only the cell loop below can frame
    // their area.
    if (!is_rendered(footprint.status) || footprint.asset_index >= plan.assets.size()) {
      continue;
    }
    const assets::AssetRecord& record = plan.assets[footprint.asset_index].record;
    add(footprint.image_origin.x, footprint.image_origin.y,
        footprint.image_origin.x + record.width, footprint.image_origin.y + record.height);
  }
  for (const maps::StoredCell& cell : plan.cells) {
    // Cells under a footprint are skipped when their own status is Rendered. Every other cell adds
    // its 80 x 40 diamond box.
    if (cell.footprint_index && is_rendered(cell.render_status)) {
      continue;
    }
    add(cell.world.x - 40.0, cell.world.y, cell.world.x + 40.0, cell.world.y + 40.0);
  }
  if (!any) {
    return;
  }
  // The max keeps at least 1 pixel of usable size. For example, a 1280 x 720 viewport gives 1240 x
  // 610; bounds of 2480 x 610 then give min(0.5, 1.0) = 0.5, well inside the 0.05..8 clamp.
  const double usable_width = std::max(camera.viewport_width, 41) - 40.0;
  const double usable_height = std::max(camera.viewport_height, 111) - 110.0;
  camera.zoom = std::clamp(
      std::min(usable_width / (max_x - min_x), usable_height / (max_y - min_y)), 0.05, 8.0);
  camera.center_on({(min_x + max_x) * 0.5, (min_y + max_y) * 0.5});
  // This is applied after center_on, so centering does not undo the shift.
  camera.offset.y += 43.0;
}

}  // namespace dunmarrow
