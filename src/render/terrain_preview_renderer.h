// The curated terrain preview: one 78 x 40 tile texture per bound image, drawn back to front,
// with placeholder diamonds for cells that have no tile.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "maps/grid_cell.h"
#include "maps/terrain_bindings.h"
#include "maps/terrain_render_plan.h"
#include "render/sdl_handles.h"
#include "scene/camera.h"

namespace dunmarrow {

inline constexpr std::size_t terrain_preview_alias_limit = 16;
inline constexpr int terrain_tile_width = 78;
inline constexpr int terrain_tile_height = 40;

class TerrainPreviewRenderer {
 public:
  TerrainPreviewRenderer(maps::TerrainRenderPlan plan, maps::TerrainBindings bindings);
  TerrainPreviewRenderer(const TerrainPreviewRenderer&) = delete;
  TerrainPreviewRenderer& operator=(const TerrainPreviewRenderer&) = delete;
  ~TerrainPreviewRenderer();

  // Uploads every used tile; a tile that fails marks its alias's cells asset_error in the
  // plan and throws std::runtime_error, keeping the textures made so far.
  void initialize(SDL_Renderer* sdl_renderer);
  // Draws the visible cells and the selection; false at the first failed SDL call.
  bool render(const scene::Camera2D& camera, std::optional<maps::GridCell> selected);
  bool draw_diamond(scene::Point world, const scene::Camera2D& camera, bool selected);
  void shutdown();

  maps::TerrainRenderPlan plan;
  maps::TerrainBindings bindings;
  SDL_Renderer* renderer = nullptr;
  std::map<std::string, SDL_Texture*> alias_textures;
  // By "<archive>#<image index>", so that aliases of one image share a texture.
  std::map<std::string, TextureHandle> textures;
  std::uint64_t texture_uploads = 0;
  std::uint64_t drawn_instances = 0;
};

// Whether a 78 x 40 tile whose top-left corner is at the world point touches the viewport.
bool terrain_rect_visible(scene::Point origin, const scene::Camera2D& camera);

}  // namespace dunmarrow
