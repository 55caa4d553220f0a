// The interactive sandbox screen: one object owning the world, its clock, the camera, the
// map's stored graphics, the curated sprite sets, the HUD and gesture state, the save set-up
// and the counters its host reads.
//
// sandbox_view.cpp holds the life cycle, layout and camera, actions, saving and loading,
// the demo and inspection, and the pointer helpers the layout update needs (render_point,
// pick, refresh_hover); sandbox_view_input.cpp the events, sandbox_view_draw.cpp the map
// area, sandbox_view_hud.cpp the frame and HUD, sandbox_view_overlays.cpp the walker
// inspector and help, and sandbox_view_visuals.cpp the curated profiles and their counts.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/asset_id.h"
#include "assets/building_visual_profile.h"
#include "assets/road_visual_profile.h"
#include "assets/walker_visual_profile.h"
#include "maps/map_geometry.h"
#include "maps/stored_map_session.h"
#include "persistence/save_document.h"
#include "render/sprite_sets.h"
#include "render/stored_graphics_renderer.h"
#include "sandbox/sandbox_ui.h"
#include "scene/camera.h"
#include "scene/projection.h"
#include "simulation/command.h"
#include "simulation/tick_driver.h"
#include "simulation/types.h"
#include "simulation/world.h"

namespace dunmarrow {

class SandboxView {
 public:
  // A colour of the map area's own drawing.
  struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
  };

  // One sandbox item of the world drawing, ordered by (y, x, kind, id).
  struct DrawInstance {
    double y = 0.0;
    double x = 0.0;
    std::uint8_t kind = 0;  // 1 road, 2 building, 3 walker
    std::uint64_t id = 0;
    simulation::Cell cell;
    simulation::Object object = simulation::Object::Empty;
    simulation::CourierId courier = 1;
    simulation::Position position;
    bool ghost = false;
  };

  // Directions are pos_x, neg_x, pos_y, neg_y, as the clips of a walker role.
  struct WalkerRoleDisplayStats {
    bool configured = false;
    std::array<bool, 4> directions_configured{};
    std::array<bool, 4> directions_drawn{};
    std::uint64_t draws = 0;
    std::uint64_t fallback_unmapped = 0;
    std::uint64_t fallback_invalid_edge = 0;
  };

  struct WalkerDisplayStats {
    std::int32_t schema_version = 0;
    std::array<WalkerRoleDisplayStats, assets::walker_role_count> roles{};
    std::array<bool, 4> configured_directions{};
    std::array<bool, 4> moving_directions_drawn{};
    std::uint64_t unique_assets = 0;
    std::uint64_t texture_uploads = 0;
    std::vector<assets::AssetId> decoded_frame_assets;
    std::uint64_t unmapped_fallbacks = 0;
    std::uint64_t invalid_edge_fallbacks = 0;
  };

  struct BuildingDisplayStats {
    bool configured = false;
    std::uint64_t decoded_unique_assets = 0;
    std::uint64_t texture_uploads = 0;
    std::array<bool, assets::building_role_count> configured_roles{};
    std::array<std::uint64_t, assets::building_role_count> draws_by_role{};
    std::array<std::uint64_t, assets::building_role_count> placeholder_fallbacks_by_role{};
  };

  struct RoadDisplayStats {
    bool configured = false;
    std::array<bool, assets::road_mask_count> configured_masks{};
    std::array<bool, assets::road_mask_count> masks_seen{};
    std::uint64_t unique_assets = 0;
    std::uint64_t texture_uploads = 0;
    std::uint64_t draws = 0;
    std::uint64_t fallback_draws = 0;
  };

  // Where the view reads the pointer and the held keys, with SDL's own signatures. Tests
  // replace them: SDL's dummy driver keeps the mouse at (0, 0) and its keyboard state
  // cannot be set from outside.
  struct InputSource {
    std::function<SDL_MouseButtonFlags(float*, float*)> mouse_state = SDL_GetMouseState;
    std::function<const bool*(int*)> keyboard_state = SDL_GetKeyboardState;
  };

  // Takes the session's plan into the stored renderer; throws std::invalid_argument
  // "sandbox requires supported map geometry" for an unsupported declared size.
  SandboxView(maps::StoredMapSession session, bool demo, simulation::RulesProfile rules);
  SandboxView(const SandboxView&) = delete;
  SandboxView& operator=(const SandboxView&) = delete;
  SandboxView(SandboxView&&) = delete;
  SandboxView& operator=(SandboxView&&) = delete;
  ~SandboxView();

  // Before `initialize` only (std::logic_error afterwards): the document, if any, is what
  // `initialize` restores.
  void configure_save(std::filesystem::path data_root, std::filesystem::path map_path,
                      std::filesystem::path save_path,
                      std::optional<persistence::SaveDocument> document);
  void set_walker_visuals(const std::filesystem::path& path);
  void set_building_visuals(const std::filesystem::path& path);
  void set_road_visuals(const std::filesystem::path& path);

  // Uploads the stored graphics, loads the profiles, makes the buildable mask and the world
  // (or restores the configured save) and places the demo; failures are exceptions.
  void initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer);
  void handle_event(const SDL_Event& event, bool& running);
  void update(double frame_seconds);
  bool render();
  void shutdown();

  // One world tick whatever the clock says, also while paused.
  void tick_once();
  void save_now();
  void load_now();

  WalkerDisplayStats walker_display_stats() const;
  BuildingDisplayStats building_display_stats() const;
  RoadDisplayStats road_display_stats() const;

  // The isometric world point where a courier at the position is drawn.
  scene::Point world_for(simulation::Position position) const;
  void update_layout(bool keep_view);
  void reset_camera();
  void resize_camera();
  void cancel_gesture();

  void refresh_hover();
  std::optional<scene::Point> render_point(float x, float y) const;
  std::optional<simulation::Cell> pick(scene::Point point) const;
  simulation::CommandResult preview(simulation::Cell cell) const;
  simulation::CommandResult execute(simulation::Command command);

  void set_tool(std::int32_t digit);
  bool action_enabled(sandbox_ui::Action action) const;
  void perform_action(sandbox_ui::Action action);

  void place_demo();

  std::vector<simulation::BuildingId> placed_buildings() const;
  std::vector<std::string> inspection_lines() const;
  std::optional<simulation::BuildingId> selected_building() const;

  bool draw_world(const scene::Camera2D& world_camera);
  bool draw_diamond(scene::Point top, Rgb colour, bool filled);
  bool draw_hud();
  bool draw_text(double x, double y, const std::string& text, std::int32_t max_width);
  bool draw_walker_diagnostic();
  bool draw_help_overlay();

  maps::MapGeometry geometry;
  StoredGraphicsRenderer stored_renderer;
  std::unique_ptr<simulation::World> world;
  simulation::TickDriver tick_driver;
  scene::Camera2D camera;
  SDL_Window* window = nullptr;      // not owned
  SDL_Renderer* renderer = nullptr;  // not owned
  std::optional<simulation::Cell> hover;
  std::optional<simulation::Cell> selected;
  std::optional<simulation::Cell> demo_origin;
  sandbox_ui::Layout layout;
  sandbox_ui::RoadPlan road_plan;
  std::optional<simulation::Cell> drag_start;
  std::optional<sandbox_ui::Action> pressed_button;
  std::optional<simulation::BuildingId> pressed_panel_building;
  bool ui_pressed = false;
  bool world_pressed = false;
  bool info_panel = true;
  bool debug_overlay = false;
  bool help_visible = false;
  std::int32_t panel_scroll = 0;
  std::optional<scene::Point> mouse;
  std::string status;
  bool demo = false;
  std::int32_t tool = 4;
  simulation::RulesProfile rules = simulation::RulesProfile::LogisticsV1;
  std::int32_t couriers_drawn = 0;
  std::filesystem::path data_root;
  std::filesystem::path map_path;
  std::filesystem::path save_path;
  std::filesystem::path walker_visuals_path;
  std::optional<assets::WalkerVisualProfile> walker_profile;
  std::unique_ptr<WalkerSpriteSet> walker_sprites;
  bool walker_visuals_enabled = true;
  bool walker_inspector_open = false;
  bool inspector_zoom = true;
  bool inspector_background = false;
  std::uint64_t inspector_role = 0;
  std::uint64_t inspector_direction = 0;
  std::uint64_t inspector_frame = 0;
  std::array<WalkerRoleDisplayStats, assets::walker_role_count> walker_role_stats{};
  std::uint64_t walker_unmapped_fallbacks = 0;
  std::uint64_t walker_invalid_edge_fallbacks = 0;
  std::filesystem::path building_visuals_path;
  std::optional<assets::BuildingVisualProfile> building_profile;
  std::unique_ptr<BuildingSprite> building_sprite;
  bool building_visuals_enabled = true;
  std::array<std::uint64_t, assets::building_role_count> building_draws_by_role{};
  std::array<std::uint64_t, assets::building_role_count> building_placeholder_fallbacks_by_role{};
  std::filesystem::path road_visuals_path;
  std::optional<assets::RoadVisualProfile> road_profile;
  std::unique_ptr<RoadSpriteSet> road_sprites;
  bool road_visuals_enabled = true;
  std::array<bool, assets::road_mask_count> road_masks_seen{};
  std::uint64_t road_sprite_draws = 0;
  std::uint64_t road_fallback_draws = 0;
  bool depth_painter_unified = true;
  std::uint64_t stored_items_visited = 0;
  std::uint64_t sandbox_items = 0;
  std::uint64_t stored_before_sandbox_count = 0;
  std::uint64_t sandbox_before_stored_count = 0;
  std::uint64_t stored_order_builds = 0;
  std::optional<persistence::SaveDocument> pending_save;
  std::vector<std::uint8_t> buildable_mask;
  std::uint64_t save_load_requests = 0;
  std::uint64_t saves_written = 0;
  std::uint64_t saved_ticks = 0;
  std::uint64_t saved_command_sequence = 0;
  bool menu_mode = false;
  bool menu_requested = false;
  bool menu_button_pressed = false;
  std::vector<DrawInstance> draw_instances;

  // The pointer and keyboard seam (see InputSource).
  InputSource input;
  // Trackpads scroll the info panel by fractions of a step; they add up here.
  double panel_scroll_remainder = 0.0;

  // The parts of the world drawing, public so that benchmarks can time them alone.
  void build_draw_instances();

 private:
  std::optional<simulation::BuildingId> panel_row_at(scene::Point point) const;
  bool in_menu_hit_area(scene::Point point) const;
  bool gesture_in_progress() const;
  void request_exit(bool& running);
  void handle_key(const SDL_KeyboardEvent& event, bool& running);
  void handle_inspector_key(SDL_Keycode key);
  void handle_wheel(const SDL_MouseWheelEvent& wheel);
  void handle_left_press(float x, float y);
  void handle_left_release(float x, float y);
  sandbox_ui::RoadPlan plan_drag(simulation::Cell start, simulation::Cell end) const;
  void stop_at_exhausted_counter(const std::overflow_error& error);
  std::filesystem::path map_reference() const;
  scene::Point depth_point(simulation::Cell cell) const;
  scene::Point cell_top(simulation::Cell cell) const;
  bool ghost_shown(simulation::Cell cell) const;
  bool draw_cell_overlays();
  bool draw_instance(const DrawInstance& item);
  bool draw_road(const DrawInstance& item);
  bool draw_building(const DrawInstance& item);
  bool draw_placeholder(const DrawInstance& item);
  bool draw_walker(const DrawInstance& item);
  bool draw_courier_marker(simulation::Position position, Rgb body, Rgb cargo_colour, std::int32_t cargo,
                           double shift);
  std::string top_line() const;
  std::string status_line() const;
  bool draw_info_panel();
  bool draw_debug_lines();
};

}  // namespace dunmarrow
