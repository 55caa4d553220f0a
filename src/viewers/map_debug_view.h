// The map debug view: one parsed map part as raw, semantic and projected rasters, and as
// curated terrain tiles or stored graphics drawn isometrically, with cell inspection.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maps/grid_cell.h"
#include "maps/map_geometry.h"
#include "maps/map_view_modes.h"
#include "maps/storage_grid_camera.h"
#include "maps/stored_graphics_plan.h"
#include "maps/terrain_bindings.h"
#include "maps/terrain_interpretation.h"
#include "maps/veyrand_map.h"
#include "render/sdl_handles.h"
#include "render/stored_graphics_renderer.h"
#include "render/terrain_preview_renderer.h"
#include "scene/camera.h"

namespace dunmarrow {

class MapDebugView {
 public:
  // Whether a key is held; SDL's keyboard state unless a test puts its own.
  using KeyState = std::function<bool(SDL_Scancode)>;

  // One text line of the heads-up bar, drawn at x = 8.
  struct HudLine {
    float y = 0;
    std::string text;
  };

  // Throws std::invalid_argument for a view that the map or the given inputs cannot show.
  MapDebugView(maps::ParsedVeyrandMap map, maps::RawLayer layer, maps::MapViewMode view,
               std::optional<maps::TerrainBindings> bindings,
               std::optional<maps::StoredGraphicsPlan> plan);
  MapDebugView(const MapDebugView&) = delete;
  MapDebugView& operator=(const MapDebugView&) = delete;
  ~MapDebugView();

  // Initialises the preview renderers and prints their summaries, fits the camera and
  // uploads the raster; throws on failure.
  void initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer);
  // Can throw when a raster upload fails.
  void handle_event(const SDL_Event& event, bool& running);
  void update(double frame_time);
  // Draws and presents one frame; false when an SDL drawing call failed. Can throw when
  // the output size cannot be read.
  bool render();
  void shutdown();

  const maps::StoredGraphicsPlan* stored_plan() const;
  std::uint64_t stored_texture_draws() const;
  std::uint64_t stored_diagnostic_draws() const;
  bool is_texture_view() const;
  void set_layer(maps::RawLayer next);
  void set_view(maps::MapViewMode next);
  void set_mask(maps::MaskMode next);
  void reset_camera();
  void upload_pixels();
  void update_title();
  void resize_camera();
  void zoom_textured(scene::Point screen, double factor);
  std::optional<maps::GridCell> storage_from_display(std::optional<maps::DisplayCell> cell) const;
  // Prints the selected cell's inspection lines to standard output.
  void show_selected();

  // Selects the cell under a render-output point, or clears the selection on a miss.
  void select_at(scene::Point screen);
  std::string title_text() const;
  std::vector<HudLine> hud_lines() const;
  // The lines show_selected prints, names read from files spelled for the terminal.
  std::string inspection_text() const;

  maps::ParsedVeyrandMap map;
  maps::RawLayer layer = maps::RawLayer::TerrainRaw;
  maps::MapViewMode view = maps::MapViewMode::StorageRaw;
  maps::MaskMode mask = maps::MaskMode::Full;
  maps::MapGeometry geometry;
  std::vector<maps::TerrainCellInterpretation> interpretations;
  std::uint32_t texture_width = maps::stored_grid_width;
  std::uint32_t texture_height = maps::stored_grid_height;
  maps::StorageGridCamera grid_camera;
  scene::Camera2D camera;
  std::unique_ptr<TerrainPreviewRenderer> terrain_renderer;
  std::unique_ptr<StoredGraphicsRenderer> stored_renderer;
  std::optional<maps::GridCell> selected;
  bool viewport_reported = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  TextureHandle texture;
  KeyState key_down;

 private:
  maps::MapViewMode next_view() const;
  maps::MaskMode next_mask() const;
  bool view_allowed(maps::MapViewMode candidate) const;
  void print_terrain_summary() const;
  void print_stored_summary() const;
  bool render_hud(int viewport_width, int viewport_height);
};

}  // namespace dunmarrow
