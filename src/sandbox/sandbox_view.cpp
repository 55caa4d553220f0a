// The sandbox view's life cycle, layout and camera, actions, saving and loading, demo
// placement and inspection, and the pointer operations the layout update needs.
#include "sandbox/sandbox_view.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "maps/terrain_projection.h"
#include "maps/veyrand_map.h"
#include "persistence/save_reader.h"
#include "persistence/save_target.h"
#include "persistence/save_writer.h"
#include "platform/atomic_replace.h"
#include "sandbox/demo_layout.h"
#include "sandbox/inspection.h"
#include "sandbox/sandbox_tools.h"

namespace dunmarrow {

using sandbox_ui::Action;
using simulation::RulesProfile;

namespace {

const char* window_title(RulesProfile rules) {
  switch (rules) {
    // Any profile not listed, logistics included, gets the logistics title.
    case RulesProfile::ProductionV2: return "Dunmarrow | Production Sandbox - prototype rules";
    case RulesProfile::HouseholdV3: return "Dunmarrow | Household Sandbox - prototype rules";
    case RulesProfile::SettlementV4: return "Dunmarrow | Settlement Sandbox - prototype rules";
    case RulesProfile::IndustryV5: return "Dunmarrow | Industry Sandbox - prototype rules";
    default: return "Dunmarrow | Logistics Sandbox - prototype rules";
  }
}

// How far right of the demo origin the camera centres: the middle of the main row.
std::int32_t demo_centre_step(RulesProfile rules) {
  // reset_camera adds this step to the demo origin's x before centring the camera.
  switch (rules) {
    case RulesProfile::ProductionV2: return 3;
    case RulesProfile::HouseholdV3: return 5;
    case RulesProfile::SettlementV4:
    case RulesProfile::IndustryV5: return 6;
    default: return 2;
  }
}

// Adds SDL's last error text to the message thrown by update_layout.
std::string sdl_failure(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

}  // namespace

// The tool starts on the profile's Select number. The geometry check throws before initialize can
// be called, so no view runs on unsupported geometry.
SandboxView::SandboxView(maps::StoredMapSession session, bool demo_layout,
                         simulation::RulesProfile rules_profile)
    : geometry(session.map.declared_size),
      stored_renderer(std::move(session.plan)),
      demo(demo_layout),
      tool(sandbox_ui::select_tool(rules_profile)),
      rules(rules_profile) {
  if (!geometry.supported) throw std::invalid_argument("sandbox requires supported map geometry");
}

SandboxView::~SandboxView() { shutdown(); }

// Must run before initialize. It throws once a renderer is set or a world exists, because only
// initialize consumes pending_save.
void SandboxView::configure_save(std::filesystem::path data_folder, std::filesystem::path map,
                                 std::filesystem::path save,
                                 std::optional<persistence::SaveDocument> document) {
  // Only initialize restores a document; one configured later would silently be ignored.
  if (renderer != nullptr || world) {
    throw std::logic_error("sandbox save must be configured before initialize");
  }
  data_root = std::move(data_folder);
  map_path = std::move(map);
  save_path = std::move(save);
  pending_save = std::move(document);
}

// Order matters: update_layout reads the window and renderer stored first; the buildable mask
// needs the stored renderer's plan; the world is built after the mask; reset_camera runs before
// place_demo, which centres the camera again once demo_origin exists.
void SandboxView::initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer) {
  window = sdl_window;
  renderer = sdl_renderer;
  update_layout(false);
  stored_renderer.initialize(renderer);
  // Copies, since a setter may clear its path.
  if (const auto path = walker_visuals_path; !path.empty()) set_walker_visuals(path);
  if (const auto path = building_visuals_path; !path.empty()) set_building_visuals(path);
  if (const auto path = road_visuals_path; !path.empty()) set_road_visuals(path);
  buildable_mask = maps::make_sandbox_buildable_mask(stored_renderer.plan, geometry);

  if (pending_save) {
    world = std::make_unique<simulation::World>(
        persistence::restore_save(*pending_save, data_root, buildable_mask));
    // A loaded world starts paused with no leftover tick time.
    tick_driver.paused = true;
    tick_driver.accumulator = 0.0;
    status = "Loaded tick " + std::to_string(world->ticks) + " (paused)";
    if (pending_save->migrated) status += "; save schema 1 migrated in memory";
    pending_save.reset();
  } else {
    world = std::make_unique<simulation::World>(static_cast<int>(maps::stored_grid_width),
                                                static_cast<int>(maps::stored_grid_height),
                                                buildable_mask, rules);
  }
  reset_camera();
  if (demo) {
    place_demo();
  } else {
    // Only a non-demo start records the unchanged baseline of ticks and command sequence; after
    // place_demo they stay as they were.
    saved_ticks = world->ticks;
    saved_command_sequence = world->command_sequence;
  }
  SDL_SetWindowTitle(window, window_title(rules));
}

// Panning runs at 400 pixels per second with the frame capped at 0.05 s. Example: a 16 ms frame
// moves 6.4 pixels, and a 1 s stall moves only 20. Keys are ignored while a road drag is active.
void SandboxView::update(double frame_seconds) {
  // Not finite or negative frame times pan nothing; the tick driver ignores them too.
  const double step = frame_seconds >= 0.0 ? 400.0 * std::min(frame_seconds, 0.05) : 0.0;
  if (!drag_start) {
    int count = 0;
    const bool* keys = input.keyboard_state ? input.keyboard_state(&count) : nullptr;
    const auto held = [&](SDL_Scancode code) {
      // The scancode is bounded by the count the keyboard state reported.
      return keys != nullptr && static_cast<int>(code) < count && keys[code];
    };
    if (held(SDL_SCANCODE_A) || held(SDL_SCANCODE_LEFT)) camera.offset.x += step;
    if (held(SDL_SCANCODE_D) || held(SDL_SCANCODE_RIGHT)) camera.offset.x -= step;
    if (held(SDL_SCANCODE_W) || held(SDL_SCANCODE_UP)) camera.offset.y += step;
    if (held(SDL_SCANCODE_S) || held(SDL_SCANCODE_DOWN)) camera.offset.y -= step;
    refresh_hover();
  }
  if (!world) return;
  try {
    // Ticks run during a drag as well; a full counter surfaces here as overflow_error.
    tick_driver.update(frame_seconds, *world);
  } catch (const std::overflow_error& error) {
    stop_at_exhausted_counter(error);
  }
}

// A world whose counter is full keeps its state from before the failed tick or command;
// the clock stops and the message shows instead of the program ending, and the save, load
// and leave keys keep working.
void SandboxView::stop_at_exhausted_counter(const std::overflow_error& error) {
  // Clearing the accumulator drops any tick time still owed.
  tick_driver.paused = true;
  tick_driver.accumulator = 0.0;
  status = error.what();
}

void SandboxView::shutdown() {
  // The gesture is cancelled first so no drag or road plan outlives the world. The window and
  // renderer are only forgotten, not destroyed.
  cancel_gesture();
  walker_inspector_open = false;
  walker_sprites.reset();
  walker_profile.reset();
  building_sprite.reset();
  building_profile.reset();
  road_sprites.reset();
  road_profile.reset();
  stored_renderer.shutdown();
  world.reset();
  window = nullptr;
  renderer = nullptr;
}

void SandboxView::tick_once() {
  // Throws before initialize and after shutdown.
  if (!world) throw std::logic_error("sandbox view is not initialized");
  world->tick();
}

scene::Point SandboxView::world_for(simulation::Position position) const {
  const double offset = geometry.offset;
  const double x = position.x - offset;
  const double y = position.y - offset;
  // Isometric projection: (x - y) * 40 across and (x + y) * 20 + 20 down. Example: a position one
  // step right of the offset gives (40, 40).
  return scene::Point{(x - y) * 40.0, (x + y) * 20.0 + 20.0};
}

void SandboxView::update_layout(bool keep_view) {
  int output_width = 0;
  int output_height = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &output_width, &output_height)) {
    throw std::runtime_error(sdl_failure("cannot read the render output size"));
  }
  int window_width = 0;
  int window_height = 0;
  if (!SDL_GetWindowSize(window, &window_width, &window_height)) {
    throw std::runtime_error(sdl_failure("cannot read the window size"));
  }
  sandbox_ui::Layout next = sandbox_ui::make_layout(output_width, output_height, window_width,
                                                    window_height, info_panel, menu_mode);
  // Without keep_view the camera viewport and panel scroll are fully reset, and the camera offset
  // is left as it is.
  if (!keep_view) {
    layout = next;
    camera.viewport_width = layout.world.width;
    camera.viewport_height = layout.world.height;
    panel_scroll = 0;
    panel_scroll_remainder = 0.0;
    refresh_hover();
  } else {
    // The map area keeps its camera; the bars still follow, as menu mode moves their buttons.
    if (next.world == layout.world) {
      // Only the bars changed, so the camera and scroll stay. This path returns early without
      // re-reading the mouse.
      layout = next;
      return;
    }
    const sandbox_ui::Rect& old_area = layout.world;
    scene::Point centre{};
    // The map point at the old area's centre is kept at the new area's centre, then shifted by the
    // area's origin.
    if (old_area.width >= 1 && old_area.height >= 1) {
      centre = camera.screen_to_world(scene::Point{old_area.x + old_area.width * 0.5,
                                                   old_area.y + old_area.height * 0.5});
    }
    layout = next;
    camera.viewport_width = layout.world.width;
    camera.viewport_height = layout.world.height;
    if (layout.world.width >= 1 && layout.world.height >= 1) {
      camera.center_on(centre);
      camera.offset.x += layout.world.x;
      camera.offset.y += layout.world.y;
    }
    panel_scroll = 0;
    panel_scroll_remainder = 0.0;
  }
  float x = 0.0F;
  float y = 0.0F;
  // The layout changed, so the pointer is converted again and the hover recomputed.
  if (input.mouse_state) {
    input.mouse_state(&x, &y);
    mouse = render_point(x, y);
  } else {
    mouse.reset();
  }
  refresh_hover();
}

void SandboxView::reset_camera() {
  // Fits the whole map, then shifts the camera by the map area's origin.
  fit_stored_camera(stored_renderer.plan, camera);
  camera.offset.x += layout.world.x;
  camera.offset.y += layout.world.y;
  if (demo_origin) {
    const std::int64_t x = static_cast<std::int64_t>(demo_origin->x) + demo_centre_step(rules);
    const std::int64_t y = demo_origin->y;
    // Skipped when the centre cell would have a negative coordinate.
    if (x >= 0 && y >= 0) {
      const scene::Point top = maps::terrain_world(
          maps::GridCell{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)},
          geometry.offset);
      camera.zoom = std::clamp(camera.zoom, 1.0, 4.0);
      camera.center_on(scene::Point{top.x, top.y + 20.0});
      // Drops the view by the area's top plus min(75, height / 5). Example: height 500 adds 75,
      // height 300 adds 60.
      camera.offset.y += layout.world.y + std::min(75, layout.world.height / 5);
    }
  }
  refresh_hover();
}

void SandboxView::resize_camera() { update_layout(true); }

void SandboxView::cancel_gesture() {
  pressed_button.reset();
  pressed_panel_building.reset();
  ui_pressed = false;
  world_pressed = false;
  drag_start.reset();
  // Replaces the plan with an empty, invalid one so an interrupted drag cannot be committed.
  road_plan = sandbox_ui::RoadPlan{};
  menu_button_pressed = false;
}

void SandboxView::refresh_hover() {
  hover = mouse ? pick(*mouse) : std::nullopt;
  // A drag in progress is planned again to the newly hovered cell.
  if (hover && drag_start && world) road_plan = plan_drag(*drag_start, *hover);
}

std::optional<scene::Point> SandboxView::render_point(float x, float y) const {
  // Written as negated tests so NaN is refused too.
  if (!(x >= 0.0F) || !(y >= 0.0F)) return std::nullopt;
  int width = 0;
  int height = 0;
  if (window == nullptr || !SDL_GetWindowSize(window, &width, &height)) return std::nullopt;
  if (x >= static_cast<float>(width) || y >= static_cast<float>(height)) return std::nullopt;
  float render_x = 0.0F;
  float render_y = 0.0F;
  // Window coordinates become render-output coordinates, the space the layout uses.
  if (renderer == nullptr || !SDL_RenderCoordinatesFromWindow(renderer, x, y, &render_x, &render_y)) {
    return std::nullopt;
  }
  return scene::Point{render_x, render_y};
}

std::optional<simulation::Cell> SandboxView::pick(scene::Point point) const {
  // The HUD and panel never pick a map cell.
  if (!layout.world.contains(point.x, point.y)) return std::nullopt;
  const std::optional<maps::GridCell> cell =
      maps::pick_terrain_cell(camera.screen_to_world(point), geometry);
  if (!cell) return std::nullopt;
  return simulation::Cell{static_cast<std::int32_t>(cell->x), static_cast<std::int32_t>(cell->y)};
}

void SandboxView::set_tool(std::int32_t digit) {
  // Any gesture is cancelled even when the digit names no tool.
  cancel_gesture();
  const std::optional<Action> action = sandbox_ui::action_for_digit(rules, digit);
  // A digit of an unavailable tool does nothing, unlike a click on its button.
  if (action && action_enabled(*action)) perform_action(*action);
}

bool SandboxView::action_enabled(Action action) const {
  // Every action is disabled before initialize.
  if (!world) return false;
  return sandbox_ui::action_enabled(*world, rules, action, !save_path.empty());
}

void SandboxView::perform_action(Action action) {
  // Save and Load cancel the gesture before the enabled check, so even a refused request ends a
  // drag.
  const bool saving = action == Action::Save || action == Action::Load;
  if (saving) cancel_gesture();
  if (!action_enabled(action)) {
    status = saving && save_path.empty() ? "No sandbox save path configured"
                                         : "Tool unavailable or building limit reached";
    return;
  }
  switch (action) {
    case Action::Select:
    case Action::Road:
    case Action::Source:
    case Action::Pottery:
    case Action::Store:
    case Action::RemoveRoad:
    case Action::House:
      cancel_gesture();
      tool = sandbox_ui::tool_for_action(rules, action);
      status = sandbox_ui::tool_name(rules, tool);
      break;
    case Action::Pause: tick_driver.toggle_pause(); break;
    case Action::Step:
      try {
        // Stepping can exhaust a counter just like a timed tick.
        tick_driver.step_once(*world);
      } catch (const std::overflow_error& error) {
        stop_at_exhausted_counter(error);
      }
      break;
    case Action::Speed1: tick_driver.set_speed(1); break;
    case Action::Speed2: tick_driver.set_speed(2); break;
    case Action::Speed4: tick_driver.set_speed(4); break;
    case Action::ResetCamera:
      cancel_gesture();
      reset_camera();
      break;
    case Action::Save:
    case Action::Load:
      cancel_gesture();
      // Counted before the attempt, so failed saves and loads are counted too.
      ++save_load_requests;
      // Every standard exception: restore refuses with invalid_argument and out_of_range too.
      try {
        if (action == Action::Save) {
          save_now();
        } else {
          load_now();
        }
      } catch (const std::exception& error) {
        status = std::string(action == Action::Save ? "Save failed: " : "Load failed: ") + error.what();
      }
      break;
    case Action::ToggleInfo:
      cancel_gesture();
      info_panel = !info_panel;
      // The toggle changes the panel width, so the layout is rebuilt while keeping the map centre.
      update_layout(true);
      break;
    case Action::ToggleDebug: debug_overlay = !debug_overlay; break;
  }
  // The tool, layout or world may have changed, so the hovered cell and any drag plan are
  // refreshed.
  refresh_hover();
}

void SandboxView::save_now() {
  if (save_path.empty()) throw std::runtime_error("No sandbox save path configured");
  if (!world) throw std::logic_error("sandbox view is not initialized");
  const persistence::SaveDocument document =
      persistence::make_document(data_root, map_reference(), buildable_mask, *world);
  persistence::write_save(save_path, document, data_root, buildable_mask,
                          platform::AtomicWriteFault::none);
  // The saved baseline moves only after write_save returns, so a failed write leaves it unchanged.
  saved_ticks = world->ticks;
  saved_command_sequence = world->command_sequence;
  ++saves_written;
  status = "Saved tick " + std::to_string(world->ticks);
}

void SandboxView::load_now() {
  if (save_path.empty()) throw std::runtime_error("No sandbox save path configured");
  if (!world) throw std::logic_error("sandbox view is not initialized");
  // The target is checked before the file is read.
  persistence::validate_save_target(save_path, data_root);
  persistence::SaveDocument document = persistence::read_save(save_path);
  // "./Maps/x.map" and "Maps/x.map" are one map, as is the folder-relative form saves are
  // written with; the fingerprints below prove it is the same file.
  const std::filesystem::path saved_map = document.relative_path.lexically_normal();
  // A map that no longer resolves fails the load with its own reason.
  const bool same_map = saved_map == map_path.lexically_normal() ||
                        saved_map == persistence::canonical_map_reference(data_root, map_path);
  // A save of another map or another rules profile is refused before any world is built.
  if (!same_map || document.snapshot.rules != rules) {
    throw std::runtime_error("Save map or rules differ from current sandbox");
  }
  // The restored world is built before the current one is replaced, so a failed restore leaves the
  // current world in place.
  auto restored = std::make_unique<simulation::World>(
      persistence::restore_save(document, data_root, buildable_mask));
  world = std::move(restored);
  saved_ticks = world->ticks;
  saved_command_sequence = world->command_sequence;
  cancel_gesture();
  // The selection is kept only if a building still owns that cell in the loaded world.
  if (selected && !world->building_owner_at(*selected)) selected.reset();
  tick_driver.paused = true;
  tick_driver.accumulator = 0.0;
  // Forgetting the demo origin makes a later Reset fit the whole map.
  demo_origin.reset();
  status = "Loaded tick " + std::to_string(world->ticks) + " (paused)";
  if (document.migrated) {
    status += rules == RulesProfile::ProductionV2 ? "; save schema 1 migrated to rules 2 in memory"
                                                  : "; save schema 1 migrated in memory";
  }
}

std::filesystem::path SandboxView::map_reference() const {
  return persistence::saved_map_reference(data_root, map_path);
}

void SandboxView::place_demo() {
  if (!world) throw std::logic_error("sandbox view is not initialized");
  // The origin is stored before reset_camera so the camera centres on the demo row.
  demo_origin = sandbox_ui::place_demo_layout(*world, rules);
  reset_camera();
  status = sandbox_ui::demo_status(rules);
}

std::vector<simulation::BuildingId> SandboxView::placed_buildings() const {
  // Before initialize these queries return empty results instead of throwing.
  if (!world) return {};
  return sandbox_ui::placed_buildings(*world);
}

std::optional<simulation::BuildingId> SandboxView::selected_building() const {
  if (!world) return std::nullopt;
  return sandbox_ui::building_at(*world, selected);
}

std::vector<std::string> SandboxView::inspection_lines() const {
  if (!world) return {};
  const sandbox_ui::BuildingVisuals visuals{building_visuals_enabled,
                                            building_profile ? &*building_profile : nullptr};
  return sandbox_ui::inspection_lines(*world, rules, selected, visuals);
}

}  // namespace dunmarrow
