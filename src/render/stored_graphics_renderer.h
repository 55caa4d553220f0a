// Draws a map with the game's own stored graphics: one texture per distinct image of a
// stored graphics plan, one back-to-front draw list, and diagnostic diamonds for every
// cell or footprint that has no picture.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "maps/grid_cell.h"
#include "maps/stored_graphics_plan.h"
#include "scene/camera.h"
#include "scene/projection.h"

namespace dunmarrow {

// One entry of the draw list, ordered by (y, x, layer, order).
struct StoredDrawItem {
  double y = 0.0;  // world y of the item's ground point
  double x = 0.0;  // world x of the item's ground point
  // 0 for stored graphics; the sandbox merges its own kinds (1 road, 2 building, 3 walker)
  // against it, so stored graphics come first at an equal ground point.
  std::uint8_t layer = 0;
  // Position in the plan's cells of the footprint's first member cell, or of the cell itself.
  std::uint64_t order = 0;
  bool footprint = false;
  // The footprint's instance, or the uncovered cell's position in the plan's cells.
  std::uint64_t index = 0;
};

// Destroys a renderer texture and lowers the process-wide live count.
struct StoredTextureDeleter {
  void operator()(SDL_Texture* texture) const noexcept;
};
using StoredTexture = std::unique_ptr<SDL_Texture, StoredTextureDeleter>;

class StoredGraphicsRenderer {
 public:
  // Takes the plan over; no SDL work happens here.
  explicit StoredGraphicsRenderer(maps::StoredGraphicsPlan plan);
  StoredGraphicsRenderer(const StoredGraphicsRenderer&) = delete;
  StoredGraphicsRenderer& operator=(const StoredGraphicsRenderer&) = delete;
  StoredGraphicsRenderer(StoredGraphicsRenderer&&) noexcept = default;
  StoredGraphicsRenderer& operator=(StoredGraphicsRenderer&&) noexcept = default;
  ~StoredGraphicsRenderer();

  // Decodes and uploads every decode_pending asset, writes the outcomes into the plan and
  // builds the draw list. Throws std::runtime_error for the read and texture budgets and
  // passes the archive check's failures through; one image's failure is recorded in the
  // plan instead. Runs once per renderer: a second call throws std::logic_error.
  void initialize(SDL_Renderer* sdl_renderer);
  // Zeroes the per-frame counters before a caller draws items one by one.
  void begin_frame();
  // False when an SDL drawing call failed; true also when the item was culled. Throws
  // std::out_of_range for a position outside the draw list.
  bool draw_item(std::uint64_t position, const scene::Camera2D& camera);
  // Every item in list order, then the selection diamond; does not present.
  bool render(const scene::Camera2D& camera, std::optional<maps::GridCell> selected);
  bool draw_selection(const scene::Camera2D& camera, std::optional<maps::GridCell> selected);
  // A diagnostic (pink) or selection (yellow outline) diamond whose top corner is the
  // world point; no visibility test.
  bool draw_diagnostic(scene::Point world, const scene::Camera2D& camera, bool selected);
  // Releases every texture, empties the draw list and forgets the SDL renderer; the plan
  // stays readable. Safe to call more than once.
  void shutdown();

  static std::int64_t live_texture_count();

  maps::StoredGraphicsPlan plan;
  SDL_Renderer* renderer = nullptr;  // not owned
  std::vector<StoredTexture> textures;  // one slot per plan asset; null without a texture
  std::vector<StoredDrawItem> items;    // back-to-front
  std::uint64_t initialize_count = 0;
  std::uint64_t item_draws = 0;
  std::uint64_t texture_draws = 0;
  std::uint64_t diagnostic_draws = 0;

 private:
  bool draw_cell_diamond(const maps::StoredCell& cell, const scene::Camera2D& camera);

  bool initialize_called_ = false;
};

// Frames the camera on the plan's rendered footprints and remaining cells (zoom 0.05..8,
// then 43 pixels lower); leaves it unchanged when there is nothing to frame.
void fit_stored_camera(const maps::StoredGraphicsPlan& plan, scene::Camera2D& camera);

}  // namespace dunmarrow
