// The map debug view: views, masks and layers, cameras, drawing, the heads-up bar, the
// window title and the inspection lines of a selected cell.
#include "viewers/map_debug_view.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "maps/map_debug_raster.h"
#include "maps/terrain_projection.h"
#include "maps/terrain_render_plan.h"
#include "platform/terminal_text.h"
#include "viewers/keyboard_state.h"

namespace dunmarrow {
namespace {

// Shows one parsed map in one of five view modes: the storage raw, semantic storage and projected
// reference views upload a raster texture and place it with grid_camera, while the curated terrain
// and stored graphics previews are drawn by their renderers through camera. Both cameras share one
// viewport size, set by initialize and kept by resize_camera. The constructor checks that the
// chosen view is drawable, and initialize must run before events or rendering because it records
// the renderer, sizes the cameras and makes the first texture. A selection is held as a storage
// cell and converted per view, and the title, the heads-up lines and the stdout inspection lines
// all read it from the same per-cell interpretations.
constexpr double textured_min_zoom = 0.05;
constexpr double textured_max_zoom = 8.0;
// Screen pixels per second of held pan keys; with frames capped at 0.05 s one update moves at most
// 20 px.
constexpr double pan_speed = 400.0;

// Fixed width in upper case: 255 becomes "0x000000FF".
std::string hex32(std::uint32_t value) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << std::setw(8) << std::setfill('0') << value;
  return out.str();
}

std::string decimal(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string flag(bool value) { return value ? "1" : "0"; }

// Row-major over the stored grid: cell (3, 2) gives 2 * stored_grid_width + 3, the index used for
// interpretations and for the plans' per-cell statuses.
std::size_t storage_index(maps::GridCell cell) {
  return static_cast<std::size_t>(cell.y) * maps::stored_grid_width + cell.x;
}

// Linear scan returning the first instance on the cell, or nullptr when none is there.
const maps::TerrainInstance* instance_at(const maps::TerrainRenderPlan& plan, maps::GridCell cell) {
  for (const maps::TerrainInstance& instance : plan.instances) {
    if (instance.cell == cell) return &instance;
  }
  return nullptr;
}

}  // namespace

// Interpretations are computed once here from the map; key_down starts as the live keyboard query.
MapDebugView::MapDebugView(maps::ParsedVeyrandMap map_in, maps::RawLayer layer_in,
                           maps::MapViewMode view_in, std::optional<maps::TerrainBindings> bindings,
                           std::optional<maps::StoredGraphicsPlan> plan)
    : map(std::move(map_in)),
      layer(layer_in),
      view(view_in),
      geometry(map.declared_size),
      interpretations(maps::interpret_map(map)),
      key_down(keyboard_key_down) {
  // Projected and texture views need supported geometry, so construction fails with
  // invalid_argument instead of yielding a view that cannot be drawn.
  if ((view == maps::MapViewMode::ProjectedReference ||
       view == maps::MapViewMode::CuratedTerrainPreview ||
       view == maps::MapViewMode::StoredGraphicsPreview) &&
      !geometry.supported) {
    throw std::invalid_argument("projected/texture view requires supported map geometry");
  }
  // Each optional input builds its renderer only when given; the plan and bindings are moved into
  // it.
  if (bindings) {
    maps::TerrainRenderPlan terrain_plan = maps::make_terrain_render_plan(map, geometry, *bindings);
    terrain_renderer =
        std::make_unique<TerrainPreviewRenderer>(std::move(terrain_plan), std::move(*bindings));
  }
  if (plan) {
    stored_renderer = std::make_unique<StoredGraphicsRenderer>(std::move(*plan));
  }
  // Checked after both renderers are built, since a texture view is only drawable when its
  // renderer exists.
  if (view == maps::MapViewMode::StoredGraphicsPreview && !stored_renderer) {
    throw std::invalid_argument("stored graphics view requires --graphics-profile");
  }
  if (view == maps::MapViewMode::CuratedTerrainPreview && !terrain_renderer) {
    throw std::invalid_argument("textured view requires --terrain-bindings");
  }
}

MapDebugView::~MapDebugView() { shutdown(); }

void MapDebugView::initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer) {
  window = sdl_window;
  renderer = sdl_renderer;
  int width = 0;
  int height = 0;
  // Both cameras take the same output size; resize_camera relies on this when it compares only
  // grid_camera's.
  if (!SDL_GetCurrentRenderOutputSize(renderer, &width, &height)) {
    throw std::runtime_error(SDL_GetError());
  }
  grid_camera.viewport_width = width;
  grid_camera.viewport_height = height;
  camera.viewport_width = width;
  camera.viewport_height = height;
  if (terrain_renderer) {
    terrain_renderer->initialize(renderer);
    print_terrain_summary();
  }
  if (stored_renderer) {
    stored_renderer->initialize(renderer);
    print_stored_summary();
  }
  // The projected view is a square of geometry.size units; the others use the stored grid's
  // dimensions.
  const bool projected = view == maps::MapViewMode::ProjectedReference;
  grid_camera.grid_width = projected ? geometry.size : maps::stored_grid_width;
  grid_camera.grid_height = projected ? geometry.size : maps::stored_grid_height;
  // reset_camera reads the viewport and grid size, so it must follow their assignment.
  reset_camera();
  // Texture views have no raster to upload, so they only set the title; upload_pixels sets it for
  // the others.
  if (is_texture_view()) {
    update_title();
  } else {
    upload_pixels();
  }
}

void MapDebugView::print_terrain_summary() const {
  const maps::TerrainRenderPlan& plan = terrain_renderer->plan;
  std::cout << "Curated terrain preview: candidate=" << plan.candidate << " bound=" << plan.bound
            << " unmapped=" << plan.unmapped
            << " excluded_by_preview_mask=" << plan.excluded_by_preview_mask
            << " asset_error=" << plan.asset_error
            << " loaded_assets=" << terrain_renderer->textures.size() << '\n';
  for (const auto& [id, count] : plan.binding_uses) {
    std::cout << "  binding " << platform::terminal_text(id) << "=" << count << '\n';
  }
  std::cout.flush();
}

void MapDebugView::print_stored_summary() const {
  const maps::StoredGraphicsPlan& plan = stored_renderer->plan;
  std::cout << "Stored graphics preview: profile=" << maps::stored_graphics_profile_name(plan.profile)
            << " candidate=" << plan.cells.size() << " excluded=" << plan.excluded
            << " mask_mismatches="
            << plan.mask_comparison.inside_offmap + plan.mask_comparison.outside_onmap
            << " distinct_referenced_assets=" << plan.assets.size()
            << " decoded_assets=" << plan.decoded_assets
            << " texture_uploads=" << plan.texture_uploads
            << " covered_cells=" << plan.covered_cells()
            << " one_by_one_instances=" << plan.footprint_count(1)
            << " two_by_two_instances=" << plan.footprint_count(2)
            << " four_by_four_instances=" << plan.footprint_count(4)
            << " distinct_textures=" << plan.texture_uploads
            << " multi_tile_preview=" << (plan.multi_tile_preview ? "1" : "0")
            << " footprint_policy=" << maps::footprint_policy_name(plan.footprint_policy)
            << " marker_deviations=" << plan.marker_deviations
            << " unknown_bit_cells=" << plan.unknown_bit_cells
            << " logical_texture_bytes=" << plan.logical_texture_bytes << '\n';
  for (const auto& [name, count] : plan.status_counts()) {
    std::cout << "  status " << name << "=" << count << '\n';
  }
  std::cout.flush();
}

// Also run by the destructor; clearing window makes later update_title calls do nothing.
void MapDebugView::shutdown() {
  if (terrain_renderer) terrain_renderer->shutdown();
  if (stored_renderer) stored_renderer->shutdown();
  texture.reset();
  window = nullptr;
  renderer = nullptr;
}

const maps::StoredGraphicsPlan* MapDebugView::stored_plan() const {
  return stored_renderer ? &stored_renderer->plan : nullptr;
}

std::uint64_t MapDebugView::stored_texture_draws() const {
  return stored_renderer ? stored_renderer->texture_draws : 0;
}

std::uint64_t MapDebugView::stored_diagnostic_draws() const {
  return stored_renderer ? stored_renderer->diagnostic_draws : 0;
}

bool MapDebugView::is_texture_view() const {
  return view == maps::MapViewMode::CuratedTerrainPreview ||
         view == maps::MapViewMode::StoredGraphicsPreview;
}

bool MapDebugView::view_allowed(maps::MapViewMode candidate) const {
  switch (candidate) {
    // Raw and semantic storage views are always allowed; the others need geometry or a renderer.
    case maps::MapViewMode::ProjectedReference: return geometry.supported;
    case maps::MapViewMode::StoredGraphicsPreview: return stored_renderer != nullptr;
    case maps::MapViewMode::CuratedTerrainPreview: return terrain_renderer != nullptr;
    case maps::MapViewMode::StorageRaw:
    case maps::MapViewMode::SemanticStorage: return true;
  }
  return false;
}

void MapDebugView::set_layer(maps::RawLayer next) {
  if (next == layer) return;
  layer = next;
  // Only StorageRaw re-rasterizes for a layer change; other views just refresh the title.
  if (view == maps::MapViewMode::StorageRaw) {
    upload_pixels();
  } else {
    update_title();
  }
}

void MapDebugView::set_view(maps::MapViewMode next) {
  // A refused or unchanged view is ignored, leaving the camera untouched.
  if (!view_allowed(next) || next == view) return;
  view = next;
  const bool projected = view == maps::MapViewMode::ProjectedReference;
  grid_camera.grid_width = projected ? geometry.size : maps::stored_grid_width;
  grid_camera.grid_height = projected ? geometry.size : maps::stored_grid_height;
  reset_camera();
  // Keeps the selection on screen after the switch: texture views centre on the cell's world
  // position, the projected view on the middle of its projected pixel, and storage views on the
  // middle of the cell; a cell with no projected origin leaves the reset camera as it is.
  if (selected) {
    if (is_texture_view()) {
      camera.center_on(maps::terrain_world(*selected, geometry.offset));
    } else if (projected) {
      if (const auto origin = geometry.projected_origin(*selected)) {
        grid_camera.center_on({origin->x + 0.5, origin->y + 0.5});
      }
    } else {
      grid_camera.center_on({selected->x + 0.5, selected->y + 0.5});
    }
  }
  upload_pixels();
}

void MapDebugView::set_mask(maps::MaskMode next) {
  // Masks apply only to rasters; Candidate and Compare need supported geometry, so they are
  // refused without it.
  if (is_texture_view()) return;
  if ((next == maps::MaskMode::Candidate || next == maps::MaskMode::Compare) && !geometry.supported) {
    return;
  }
  if (next == mask) return;
  mask = next;
  upload_pixels();
}

maps::MapViewMode MapDebugView::next_view() const {
  // Cycles StorageRaw, SemanticStorage, ProjectedReference when geometry is supported, then the
  // curated preview if bound, else the stored preview, then back to StorageRaw; when both
  // renderers exist, this cycle leads from ProjectedReference to the curated preview only.
  switch (view) {
    case maps::MapViewMode::StorageRaw: return maps::MapViewMode::SemanticStorage;
    case maps::MapViewMode::SemanticStorage:
      return geometry.supported ? maps::MapViewMode::ProjectedReference : maps::MapViewMode::StorageRaw;
    case maps::MapViewMode::ProjectedReference:
      if (terrain_renderer) return maps::MapViewMode::CuratedTerrainPreview;
      if (stored_renderer) return maps::MapViewMode::StoredGraphicsPreview;
      return maps::MapViewMode::StorageRaw;
    case maps::MapViewMode::CuratedTerrainPreview:
    case maps::MapViewMode::StoredGraphicsPreview: return maps::MapViewMode::StorageRaw;
  }
  return maps::MapViewMode::StorageRaw;
}

maps::MaskMode MapDebugView::next_mask() const {
  // Supported geometry cycles Full, Candidate, OffmapBit, Compare; otherwise only Full and
  // OffmapBit alternate.
  if (geometry.supported) {
    switch (mask) {
      case maps::MaskMode::Full: return maps::MaskMode::Candidate;
      case maps::MaskMode::Candidate: return maps::MaskMode::OffmapBit;
      case maps::MaskMode::OffmapBit: return maps::MaskMode::Compare;
      case maps::MaskMode::Compare: return maps::MaskMode::Full;
    }
    return maps::MaskMode::Full;
  }
  return mask == maps::MaskMode::Full ? maps::MaskMode::OffmapBit : maps::MaskMode::Full;
}

void MapDebugView::reset_camera() {
  const int vw = grid_camera.viewport_width;
  const int vh = grid_camera.viewport_height;
  // Reserves 40 px of width and 110 px of height with at least 1 px left: 1280x720 gives 1240x610.
  const double usable_width = static_cast<double>(std::max(vw, 41) - 40);
  const double usable_height = static_cast<double>(std::max(vh, 111) - 110);
  switch (view) {
    case maps::MapViewMode::StorageRaw:
    case maps::MapViewMode::SemanticStorage:
      grid_camera.zoom = 1.0;
      grid_camera.center_on({grid_camera.grid_width / 2.0, grid_camera.grid_height / 2.0});
      return;
    case maps::MapViewMode::ProjectedReference: {
      const double size = geometry.size;
      // The raster is drawn at 3 px per unit times zoom, so this fits the square to the shorter
      // usable side: size 200 in 1240x610 gives 610 / 600 ≈ 1.017 before clamping.
      grid_camera.zoom = std::clamp(std::min(usable_width, usable_height) / (3.0 * size),
                                    maps::storage_min_zoom, maps::storage_max_zoom);
      grid_camera.center_on({size / 2.0, size / 2.0});
      // The same 43 px y shift the curated fit applies, set against the larger height reserved
      // above.
      grid_camera.origin.y += 43.0;
      return;
    }
    case maps::MapViewMode::CuratedTerrainPreview: {
      // An empty instance list would give an infinite box, so the camera is left as it was.
      if (!terrain_renderer || terrain_renderer->plan.instances.empty()) return;
      // Bounds every instance's image, from its origin to origin plus one tile's size.
      double min_x = std::numeric_limits<double>::infinity();
      double min_y = min_x;
      double max_x = -min_x;
      double max_y = -min_x;
      for (const maps::TerrainInstance& instance : terrain_renderer->plan.instances) {
        min_x = std::min(min_x, instance.image_origin.x);
        min_y = std::min(min_y, instance.image_origin.y);
        max_x = std::max(max_x, instance.image_origin.x + terrain_tile_width);
        max_y = std::max(max_y, instance.image_origin.y + terrain_tile_height);
      }
      // Fits the box to the usable area: a 4000x2000 box in 1240x610 gives min(0.31, 0.305) =
      // 0.305, kept within 0.05 to 8.
      camera.zoom = std::clamp(std::min(usable_width / (max_x - min_x), usable_height / (max_y - min_y)),
                               textured_min_zoom, textured_max_zoom);
      camera.center_on({(min_x + max_x) / 2.0, (min_y + max_y) / 2.0});
      camera.offset.y += 43.0;
      return;
    }
    case maps::MapViewMode::StoredGraphicsPreview:
      if (stored_renderer) fit_stored_camera(stored_renderer->plan, camera);
      return;
  }
}

void MapDebugView::upload_pixels() {
  if (is_texture_view()) {
    update_title();
    return;
  }
  // Non-texture views rebuild the whole raster from the current view, layer and mask on every
  // call.
  const maps::DebugRaster raster =
      maps::make_map_debug_pixels(map, interpretations, geometry, view, layer, mask);
  // One 32-bit pixel per word, which is why the upload below uses a pitch of width * 4.
  const std::uint64_t expected_words = static_cast<std::uint64_t>(raster.width) * raster.height;
  if (raster.width == 0 || raster.height == 0 || raster.pixels.size() != expected_words) {
    throw std::logic_error("map debug raster does not match its size");
  }
  // The texture is only recreated when missing or when the raster size changes; otherwise it is
  // overwritten in place.
  if (!texture || texture_width != raster.width || texture_height != raster.height) {
    texture.reset();
    texture.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                    static_cast<int>(raster.width), static_cast<int>(raster.height)));
    if (!texture || !SDL_SetTextureScaleMode(texture.get(), SDL_SCALEMODE_NEAREST) ||
        !SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE)) {
      // A half-made texture must not be taken for one of the recorded size later.
      const std::string error = SDL_GetError();
      texture.reset();
      throw std::runtime_error("map debug texture creation failed: " + error);
    }
    texture_width = raster.width;
    texture_height = raster.height;
  }
  const SDL_Rect area{0, 0, static_cast<int>(raster.width), static_cast<int>(raster.height)};
  if (!SDL_UpdateTexture(texture.get(), &area, raster.pixels.data(),
                         static_cast<int>(raster.width) * 4)) {
    // A failed upload drops the texture, so the next call creates a new one instead of showing
    // stale pixels.
    const std::string error = SDL_GetError();
    texture.reset();
    throw std::runtime_error("map debug texture upload failed: " + error);
  }
  update_title();
}

std::string MapDebugView::title_text() const {
  std::string title;
  if (view == maps::MapViewMode::CuratedTerrainPreview) {
    title = "Curated terrain preview";
  } else if (view == maps::MapViewMode::StoredGraphicsPreview) {
    title = "Stored graphics preview";
  } else {
    title = "Dunmarrow map debug";
  }
  title += " | ";
  title += maps::view_name(view);
  title += " | mask=";
  title += maps::mask_name(mask);
  // The title states which evidence its categories rest on.
  title += view == maps::MapViewMode::StoredGraphicsPreview ? " | saved IDs, diagnostic placement"
                                                           : " | reference-derived categories";
  if (selected) {
    const maps::GridCell cell = *selected;
    const maps::TerrainCellInterpretation& i = interpretations[storage_index(cell)];
    title += " | storage(" + std::to_string(cell.x) + "," + std::to_string(cell.y) + ")";
    title += " T=" + hex32(i.terrain) + " O=" + hex32(i.objects) + " ";
    title += maps::category_name(i.category);
    if (view == maps::MapViewMode::CuratedTerrainPreview && terrain_renderer) {
      title += " ";
      title += maps::preview_status_name(terrain_renderer->plan.statuses[storage_index(cell)]);
    }
    if (view == maps::MapViewMode::StoredGraphicsPreview && stored_renderer) {
      // A cell the stored plan does not hold is reported as outside its candidate mask.
      if (const maps::StoredCell* stored = stored_renderer->plan.at(cell)) {
        title += " ID=" + hex32(stored->stored_id) + " ";
        title += maps::stored_status_name(stored->render_status);
      } else {
        title += " outside_candidate_mask";
      }
    }
  }
  return title;
}

void MapDebugView::update_title() {
  if (window == nullptr) return;
  SDL_SetWindowTitle(window, title_text().c_str());
}

// Runs each frame and on pixel size events; after a size change each camera is re-centred on the
// point that was at the old viewport's centre.
void MapDebugView::resize_camera() {
  int width = 0;
  int height = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &width, &height)) {
    throw std::runtime_error(SDL_GetError());
  }
  // Both cameras always get the same size, so comparing grid_camera's covers camera too.
  if (width == grid_camera.viewport_width && height == grid_camera.viewport_height) return;
  const maps::GridPoint grid_centre = grid_camera.screen_to_grid(
      {grid_camera.viewport_width / 2.0, grid_camera.viewport_height / 2.0});
  grid_camera.viewport_width = width;
  grid_camera.viewport_height = height;
  grid_camera.center_on(grid_centre);
  const scene::Point world_centre =
      camera.screen_to_world({camera.viewport_width / 2.0, camera.viewport_height / 2.0});
  camera.viewport_width = width;
  camera.viewport_height = height;
  camera.center_on(world_centre);
}

void MapDebugView::zoom_textured(scene::Point screen, double factor) {
  // Rejects NaN, infinite, zero and negative factors; the negated comparison also catches NaN.
  if (!std::isfinite(factor) || !(factor > 0.0)) return;
  const scene::Point world = camera.screen_to_world(screen);
  camera.zoom = std::clamp(camera.zoom * factor, textured_min_zoom, textured_max_zoom);
  // Keeps the world point under the cursor fixed: world x 100 at screen x 300 zoomed from 1 to
  // 1.15 gives offset 300 - 115 = 185.
  camera.offset = {screen.x - world.x * camera.zoom, screen.y - world.y * camera.zoom};
}

std::optional<maps::GridCell> MapDebugView::storage_from_display(
    std::optional<maps::DisplayCell> cell) const {
  if (!cell) return std::nullopt;
  // Storage views show storage cells one to one; only the projected view maps a bitmap pixel back,
  // and at_projected may find no cell.
  if (view != maps::MapViewMode::ProjectedReference) return maps::GridCell{cell->x, cell->y};
  return geometry.at_projected(maps::BitmapPixel{cell->x, cell->y});
}

void MapDebugView::select_at(scene::Point screen) {
  if (is_texture_view()) {
    selected = maps::pick_terrain_cell(camera.screen_to_world(screen), geometry);
  } else {
    // A click off the raster gives no display cell, so the selection is cleared.
    const std::optional<maps::GridCell> raster_cell = grid_camera.pick({screen.x, screen.y});
    std::optional<maps::DisplayCell> display;
    if (raster_cell) display = maps::DisplayCell{raster_cell->x, raster_cell->y};
    selected = storage_from_display(display);
  }
  update_title();
  // The title is refreshed before printing, and show_selected prints nothing when the selection
  // was cleared.
  show_selected();
}

void MapDebugView::handle_event(const SDL_Event& event, bool& running) {
  if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
    running = false;
    return;
  }
  // Escape here ends the program; the map browser intercepts it first to close the view instead.
  if (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE) {
    running = false;
    return;
  }
  if (event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
    resize_camera();
    return;
  }
  if (event.type == SDL_EVENT_KEY_DOWN) {
    // Key repeats are ignored, so holding V or M steps once.
    if (event.key.repeat) return;
    switch (event.key.key) {
      case SDLK_1: set_layer(maps::RawLayer::TerrainRaw); return;
      case SDLK_2: set_layer(maps::RawLayer::ObjectsRaw); return;
      case SDLK_TAB:
        set_layer(layer == maps::RawLayer::ObjectsRaw ? maps::RawLayer::TerrainRaw
                                                      : maps::RawLayer::ObjectsRaw);
        return;
      case SDLK_V: set_view(next_view()); return;
      case SDLK_M:
        if (!is_texture_view()) set_mask(next_mask());
        return;
      case SDLK_R: reset_camera(); return;
      case SDLK_RETURN:
        // The centre is taken from grid_camera's viewport, which matches camera's.
        select_at({grid_camera.viewport_width / 2.0, grid_camera.viewport_height / 2.0});
        return;
      default: return;
    }
  }
  if (event.type == SDL_EVENT_MOUSE_WHEEL) {
    float x = 0;
    float y = 0;
    if (!SDL_RenderCoordinatesFromWindow(renderer, event.wheel.mouse_x, event.wheel.mouse_y, &x, &y)) {
      return;
    }
    // Each wheel notch scales zoom by 1.15: +1 gives 1.15, -1 about 0.87, and fractional wheel
    // steps fall in between.
    const double factor = std::pow(1.15, static_cast<double>(event.wheel.y));
    if (is_texture_view()) {
      zoom_textured({x, y}, factor);
    } else {
      grid_camera.zoom_at({x, y}, factor);
    }
    return;
  }
  if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN && event.button.button == SDL_BUTTON_LEFT) {
    float x = 0;
    float y = 0;
    if (!SDL_RenderCoordinatesFromWindow(renderer, event.button.x, event.button.y, &x, &y)) return;
    select_at({x, y});
  }
}

void MapDebugView::update(double frame_time) {
  // A 16 ms frame moves 6.4 px; a long stall is capped at 0.05 s, and a zero or negative time
  // gives no movement.
  const double step = frame_time > 0.0 ? std::min(frame_time, 0.05) * pan_speed : 0.0;
  double dx = 0.0;
  double dy = 0.0;
  // Opposite keys held together cancel out.
  if (key_down(SDL_SCANCODE_A) || key_down(SDL_SCANCODE_LEFT)) dx += step;
  if (key_down(SDL_SCANCODE_D) || key_down(SDL_SCANCODE_RIGHT)) dx -= step;
  if (key_down(SDL_SCANCODE_W) || key_down(SDL_SCANCODE_UP)) dy += step;
  if (key_down(SDL_SCANCODE_S) || key_down(SDL_SCANCODE_DOWN)) dy -= step;
  // Only the active view's camera moves; the other keeps its position.
  if (is_texture_view()) {
    camera.offset.x += dx;
    camera.offset.y += dy;
  } else {
    grid_camera.origin.x += dx;
    grid_camera.origin.y += dy;
  }
}

bool MapDebugView::render() {
  resize_camera();
  if (!SDL_SetRenderDrawColor(renderer, 22, 26, 32, 255) || !SDL_RenderClear(renderer)) return false;
  if (!is_texture_view()) {
    // Three screen pixels per raster unit at zoom 1.
    const double scale = 3.0 * grid_camera.zoom;
    if (texture) {
      const maps::GridPoint corner = grid_camera.grid_to_screen({0.0, 0.0});
      const SDL_FRect destination{static_cast<float>(corner.x), static_cast<float>(corner.y),
                                  static_cast<float>(texture_width * scale),
                                  static_cast<float>(texture_height * scale)};
      if (!SDL_RenderTexture(renderer, texture.get(), nullptr, &destination)) return false;
    }
    if (selected) {
      std::optional<maps::GridPoint> corner;
      const bool projected = view == maps::MapViewMode::ProjectedReference;
      if (projected) {
        if (const auto origin = geometry.projected_origin(*selected)) {
          corner = grid_camera.grid_to_screen({static_cast<double>(origin->x),
                                               static_cast<double>(origin->y)});
        }
      } else {
        corner = grid_camera.grid_to_screen({static_cast<double>(selected->x),
                                             static_cast<double>(selected->y)});
      }
      if (corner) {
        // A projected cell is outlined two units wide and one tall; storage cells are square.
        const SDL_FRect outline{static_cast<float>(corner->x), static_cast<float>(corner->y),
                                static_cast<float>(projected ? 2.0 * scale : scale),
                                static_cast<float>(scale)};
        if (!SDL_SetRenderDrawColor(renderer, 255, 245, 90, 255) ||
            !SDL_RenderRect(renderer, &outline)) {
          return false;
        }
      }
    }
  } else if (view == maps::MapViewMode::CuratedTerrainPreview) {
    if (!terrain_renderer->render(camera, selected)) return false;
  } else {
    if (!stored_renderer->render(camera, selected)) return false;
    // Printed once per view, after the first stored frame succeeds.
    if (!viewport_reported) {
      std::cout << "Stored graphics viewport: texture_draws=" << stored_renderer->texture_draws
                << " diagnostic_draws=" << stored_renderer->diagnostic_draws << '\n'
                << std::flush;
      viewport_reported = true;
    }
  }
  if (!render_hud(grid_camera.viewport_width, grid_camera.viewport_height)) return false;
  return SDL_RenderPresent(renderer);
}

bool MapDebugView::render_hud(int viewport_width, int viewport_height) {
  // Below 200 px of height the bar shrinks to 42 px; otherwise it is 103 px for texture views and
  // 86 px for the others.
  const float bar_height = viewport_height < 200 ? 42.0f : (is_texture_view() ? 103.0f : 86.0f);
  const SDL_FRect bar{0.0f, 0.0f, static_cast<float>(viewport_width), bar_height};
  if (!SDL_SetRenderDrawColor(renderer, 12, 17, 23, 255) || !SDL_RenderFillRect(renderer, &bar)) {
    return false;
  }
  if (!SDL_SetRenderDrawColor(renderer, 235, 240, 245, 255)) return false;
  for (const HudLine& line : hud_lines()) {
    if (!SDL_RenderDebugText(renderer, 8.0f, line.y, line.text.c_str())) return false;
  }
  return true;
}

std::vector<MapDebugView::HudLine> MapDebugView::hud_lines() const {
  const bool stored_view = view == maps::MapViewMode::StoredGraphicsPreview;
  const bool curated_view = view == maps::MapViewMode::CuratedTerrainPreview;
  std::vector<HudLine> lines;
  std::string first = "MAP ";
  first += maps::view_name(view);
  first += " | MASK ";
  first += maps::mask_name(mask);
  first += " | RAW ";
  first += layer == maps::RawLayer::ObjectsRaw ? "objects_raw" : "terrain_raw";
  first += stored_view ? " | SAVED IDS / DIAGNOSTIC | V VIEW M MASK 1/2 RAW LAYER"
                       : " | REFERENCE-DERIVED | V VIEW M MASK 1/2 RAW LAYER";
  lines.push_back({5, first});
  if (stored_view) {
    lines.push_back({21, "STORED GRAPHICS PREVIEW: SAVED IDS, DIAGNOSTIC PLACEMENT; PURPLE = UNRESOLVED"});
  } else if (curated_view) {
    lines.push_back({21, "CURATED TERRAIN PREVIEW: ORIGINAL SG3 TILE FOR EXACT RAW PAIRS; PURPLE "
                         "DIAMOND = UNMAPPED"});
  } else {
    lines.push_back({21, "SEMANTIC: WATER BLUE, VEGETATION GREEN, ROCK GRAY, ROAD TAN, FERTILE "
                         "LIME, OTHER PURPLE, UNKNOWN MAGENTA"});
  }
  if (is_texture_view()) {
    lines.push_back({37, "PREVIEW PLACEMENT IS DIAGNOSTIC | WASD PAN WHEEL ZOOM R RESET"});
  } else {
    lines.push_back({37, "COMPARE: INSIDE+ON GREEN, INSIDE+OFF PINK, OUTSIDE+OFF BLUE, OUTSIDE+ON "
                         "ORANGE | WASD PAN WHEEL ZOOM"});
  }
  // Without a selection only the three legend lines are shown.
  if (!selected) return lines;

  const maps::GridCell cell = *selected;
  const std::size_t index = storage_index(cell);
  const maps::TerrainCellInterpretation& i = interpretations[index];
  std::string candidate = "?";
  // Membership is unknown without supported geometry, shown as "?".
  if (geometry.supported) candidate = geometry.contains(cell) ? "Y" : "N";
  std::string cell_line = "CELL (" + std::to_string(cell.x) + "," + std::to_string(cell.y) +
                          ") T=" + hex32(i.terrain) + " O=" + hex32(i.objects) + " ";
  cell_line += maps::category_name(i.category);
  cell_line += " RULE=";
  cell_line += i.rule;
  cell_line += " CAND=" + candidate + " OFF=" + ((i.terrain & maps::terrain_offmap_bit) ? "Y" : "N");
  if (curated_view && terrain_renderer) {
    cell_line += " STATUS=";
    cell_line += maps::preview_status_name(terrain_renderer->plan.statuses[index]);
  } else if (stored_view && stored_renderer) {
    cell_line += " STATUS=";
    cell_line += maps::stored_status_name(stored_renderer->plan.statuses[index]);
  }
  lines.push_back({53, cell_line});
  lines.push_back({69, "FLAGS T=" + hex32(i.recognized_terrain_flags) +
                           " O=" + hex32(i.recognized_object_flags) +
                           " UNKNOWN T=" + hex32(i.unknown_terrain_bits) +
                           " O=" + hex32(i.unknown_object_bits) +
                           " T@" + std::to_string(map.terrain_cell_offset(cell.x, cell.y)) +
                           " O@" + std::to_string(map.object_cell_offset(cell.x, cell.y)) +
                           " PARTIAL=" + (i.partial ? "Y" : "N")});
  if (curated_view && terrain_renderer) {
    const maps::TerrainInstance* instance = instance_at(terrain_renderer->plan, cell);
    // The binding line appears only for curated instances whose asset alias is found in the
    // bindings.
    if (instance != nullptr && instance->preview_status == maps::PreviewStatus::CuratedPreview) {
      const auto asset = terrain_renderer->bindings.assets.find(instance->asset_alias);
      if (asset != terrain_renderer->bindings.assets.end()) {
        lines.push_back({85, "BINDING " + instance->binding + " ASSET=" + asset->second.archive +
                                 "#" + std::to_string(asset->second.image_index)});
      }
    }
  } else if (stored_view && stored_renderer) {
    if (const maps::StoredCell* stored = stored_renderer->plan.at(cell)) {
      std::string stored_line = "SAVED ID=" + hex32(stored->stored_id) +
                                " SLOT=" + std::to_string(stored->slot) +
                                " LOCAL=" + std::to_string(stored->local_index) + " PHYSICAL=" +
                                (stored->physical_record ? std::to_string(*stored->physical_record) : "?") +
                                " STATUS=";
      stored_line += maps::stored_status_name(stored->render_status);
      lines.push_back({85, stored_line});
    }
  }
  return lines;
}

std::string MapDebugView::inspection_text() const {
  // Nothing is printed when no cell is selected.
  if (!selected) return {};
  const maps::GridCell cell = *selected;
  const std::size_t index = storage_index(cell);
  const maps::TerrainCellInterpretation& i = interpretations[index];
  std::ostringstream out;
  out << "storage_cell=(" << cell.x << "," << cell.y << ") terrain=" << i.terrain << " ("
      << hex32(i.terrain) << ") objects=" << i.objects << " (" << hex32(i.objects)
      << ") recognized_terrain_flags=" << hex32(i.recognized_terrain_flags)
      << " unknown_terrain_bits=" << hex32(i.unknown_terrain_bits)
      << " recognized_object_flags=" << hex32(i.recognized_object_flags)
      << " unknown_object_bits=" << hex32(i.unknown_object_bits)
      << " category=" << maps::category_name(i.category) << " rule=" << i.rule
      << " partial=" << flag(i.partial) << " evidence=reference-derived candidate="
      << (geometry.supported ? (geometry.contains(cell) ? "yes" : "no") : "unknown")
      << " offmap_bit=" << ((i.terrain & maps::terrain_offmap_bit) ? "yes" : "no")
      << " terrain_offset=" << map.terrain_cell_offset(cell.x, cell.y)
      << " objects_offset=" << map.object_cell_offset(cell.x, cell.y) << '\n';

  // A second line follows only for the two texture views with their renderer present.
  if (view == maps::MapViewMode::CuratedTerrainPreview && terrain_renderer) {
    const maps::PreviewStatus status = terrain_renderer->plan.statuses[index];
    out << "preview_status=" << maps::preview_status_name(status);
    if (status == maps::PreviewStatus::CuratedPreview) {
      const maps::TerrainInstance* instance = instance_at(terrain_renderer->plan, cell);
      if (instance != nullptr) {
        const auto asset = terrain_renderer->bindings.assets.find(instance->asset_alias);
        if (asset != terrain_renderer->bindings.assets.end()) {
          out << " binding=" << platform::terminal_text(instance->binding)
              << " asset_alias=" << platform::terminal_text(instance->asset_alias)
              << " archive=" << platform::terminal_text(asset->second.archive)
              << " image_index=" << asset->second.image_index;
        }
      }
    }
    out << '\n';
  } else if (view == maps::MapViewMode::StoredGraphicsPreview && stored_renderer) {
    const maps::StoredGraphicsPlan& plan = stored_renderer->plan;
    const maps::StoredCell* c = plan.at(cell);
    // A cell outside the stored plan gets a single status line and nothing more.
    if (c == nullptr) {
      out << "stored_graphics_status=excluded\n";
      return out.str();
    }
    out << "stored_graphics_profile=" << maps::stored_graphics_profile_name(plan.profile)
        << " stored_id=" << hex32(c->stored_id) << " (" << c->stored_id << ")"
        << " logical_offset=" << c->logical_offset
        << " candidate_byte=" << static_cast<unsigned>(c->candidate_byte)
        << " candidate_byte_hex=" << hex32(c->candidate_byte) << " slot=" << c->slot
        << " local_index=" << c->local_index << " system_record_skip=" << c->system_record_skip
        << " physical_record="
        << (c->physical_record ? std::to_string(*c->physical_record) : std::string("unresolved"))
        << " lookup_status=" << maps::graphics_id_status_name(c->lookup_status)
        << " record_present=" << flag(c->record_present)
        << " source_ranges_valid=" << flag(c->source_ranges_valid)
        << " footprint_supported=" << flag(c->footprint_supported)
        << " render_status=" << maps::stored_status_name(c->render_status);
    if (c->subtile) {
      out << " subtile_profile="
          << (plan.footprint_policy == maps::FootprintPolicy::EdgeByte4x4
                  ? "reference-edge-byte-4x4-preview"
                  : "reference-edge-byte-2x2-preview")
          << " part_x=" << static_cast<unsigned>(c->subtile->part_x)
          << " part_y=" << static_cast<unsigned>(c->subtile->part_y)
          << " draw_marker_candidate=" << flag(c->subtile->draw_marker_candidate)
          << " unknown_bits=" << hex32(c->subtile->unknown_bits);
      if (c->metadata_origin) {
        out << " metadata_origin=(" << c->metadata_origin->x << "," << c->metadata_origin->y << ")";
      }
    }
    const maps::PlacedFootprint* footprint = nullptr;
    // Indexes are checked against their vectors; one out of range is treated as absent.
    if (c->footprint_index && *c->footprint_index < plan.footprints.size()) {
      footprint = &plan.footprints[*c->footprint_index];
    }
    if (c->asset_index && *c->asset_index < plan.assets.size()) {
      const maps::StoredAsset& a = plan.assets[*c->asset_index];
      const assets::AssetRecord& r = a.record;
      out << " archive=" << platform::terminal_text(r.archive.string()) << " type=" << r.type << " size=" << r.width
          << "x" << r.height;
      if (c->footprint_supported) {
        // Anchor x is half the image width and y is the height less 40 px per footprint side: a
        // 120x100 image on a 2-wide footprint gives (60, 20); with no footprint the side is 1.
        const std::int64_t side = footprint != nullptr ? footprint->width : 1;
        out << " preview_anchor=(" << decimal(r.width / 2.0) << ","
            << (static_cast<std::int64_t>(r.height) - 40 * side) << ")";
      } else {
        out << " preview_anchor=unverified";
      }
      out << " omega_overlay=";
      // The overlay is only judged for type 30 records whose data length is at least the
      // uncompressed length; it is "yes" when the data is longer.
      if (r.type != 30 || r.data_length < r.uncompressed_length) {
        out << "unverified";
      } else {
        out << (r.data_length > r.uncompressed_length ? "yes" : "no");
      }
      out << " color_bounds=" << assets::asset_range_status_name(r.color_bounds)
          << " alpha_bounds=" << assets::asset_range_status_name(r.alpha_bounds)
          << " decode_attempted=" << flag(a.decode_attempted)
          << " decode_success=" << flag(a.decode_success);
      if (!a.decode_error.empty()) out << " decode_error=" << platform::terminal_text(a.decode_error);
    }
    if (footprint != nullptr) {
      out << " footprint_instance=" << footprint->instance << " footprint_origin=("
          << footprint->origin.x << "," << footprint->origin.y << ") footprint_size="
          << footprint->width << "x" << footprint->height
          << " placement_rule=" << footprint->placement_rule << " draw_cell_candidate=";
      if (footprint->draw_cell_candidate) {
        out << "(" << footprint->draw_cell_candidate->x << "," << footprint->draw_cell_candidate->y
            << ")";
      } else {
        out << "none";
      }
      out << " image_origin=(" << decimal(footprint->image_origin.x) << ","
          << decimal(footprint->image_origin.y) << ")";
    }
    out << '\n';
  }
  return out.str();
}

void MapDebugView::show_selected() {
  // A cleared selection prints nothing.
  if (!selected) return;
  // Piped output is block-buffered: without the flush a click's lines would wait for later ones.
  std::cout << inspection_text() << std::flush;
}

}  // namespace dunmarrow
