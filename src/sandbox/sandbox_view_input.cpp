// Keys, mouse and window events of the sandbox screen, and the picking they rest on.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "maps/terrain_projection.h"
#include "sandbox/sandbox_tools.h"
#include "sandbox/sandbox_view.h"

namespace dunmarrow {

namespace {

using sandbox_ui::Action;

// The fitted camera may start anywhere in this range, so the wheel keeps to it rather than
// to the camera's own, narrower clamp.
constexpr double min_wheel_zoom = 0.05;
constexpr double max_wheel_zoom = 8.0;

// Returns the highest digit key that selects a tool under each rules profile, or 4 for profiles
// not listed. handle_key also caps the digit at 7.
std::int32_t highest_tool_digit(simulation::RulesProfile rules) {
  switch (rules) {
    case simulation::RulesProfile::ProductionV2:
      return 6;
    case simulation::RulesProfile::HouseholdV3:
    case simulation::RulesProfile::SettlementV4:
    case simulation::RulesProfile::IndustryV5:
      return 7;
    default:
      return 4;
  }
}

// SDL reports the key code without Shift: on a US keyboard ? arrives as / with Shift held.
// A character is matched as typed, from the key code itself where a layout sends it, from
// Shift and /, or from the key's scancode with the modifiers under the current layout.
bool typed(const SDL_KeyboardEvent& key, SDL_Keycode character) {
  if (key.key == character) return true;
  if (character == SDLK_QUESTION && key.key == SDLK_SLASH && (key.mod & SDL_KMOD_SHIFT) != 0) return true;
  // The scancode route matches characters that a layout produces with other modifiers. A key with
  // an unknown scancode is never matched this way.
  return key.scancode != SDL_SCANCODE_UNKNOWN &&
         SDL_GetKeyFromScancode(key.scancode, key.mod, false) == character;
}

// Only keys 1 to 9 count, so 0 and keypad digits return nothing. SDL's digit key codes are
// consecutive ASCII values, so SDLK_3 - SDLK_0 gives 3.
std::optional<std::int32_t> digit_of(SDL_Keycode key) {
  if (key >= SDLK_1 && key <= SDLK_9) return static_cast<std::int32_t>(key - SDLK_0);
  return std::nullopt;
}

}  // namespace

// Predicts what clicking the cell with the current tool would give. The sequence is one past the
// current command counter and the tick is the current one. The select tool gets only a message, an
// existing road under tool 1 is reported accepted, and any other case goes to the world's own
// validation of the tool's command.
simulation::CommandResult SandboxView::preview(simulation::Cell cell) const {
  simulation::CommandResult result;
  result.sequence = world->command_sequence + 1;
  result.tick = world->ticks;
  if (tool == sandbox_ui::select_tool(rules)) {
    result.message = "Select tool";
    return result;
  }
  // Under tool 1, an existing road is reported as accepted here without calling validate.
  if (tool == 1 && world->object_at(cell) == simulation::Object::Road) {
    result.accepted = true;
    result.message = "Existing road";
    return result;
  }
  try {
    return world->validate({sandbox_ui::command_type(rules, tool), cell});
  } catch (const std::overflow_error& error) {
    // A full command counter refuses every command; the preview shows it as a refusal.
    result.message = error.what();
    return result;
  }
}

// Validations throw once the command counter is full; the plan then carries that refusal.
sandbox_ui::RoadPlan SandboxView::plan_drag(simulation::Cell start, simulation::Cell end) const {
  try {
    return sandbox_ui::plan_road(*world, start, end);
  } catch (const std::overflow_error& error) {
    sandbox_ui::RoadPlan refused;
    refused.message = error.what();
    return refused;
  }
}

// Runs one command, shows its message in the status bar, and moves the selection to the command's
// cell whether or not the command was accepted.
simulation::CommandResult SandboxView::execute(simulation::Command command) {
  const simulation::CommandResult result = world->execute(command);
  status = result.message;
  selected = command.cell;
  return result;
}

// Maps a point to the building row under it by subtracting the panel top and the first-row offset,
// adding the scroll, and dividing by the scaled row height. At scale 1 with no scroll, a click at
// panel.y + first-row offset + 2 row heights + 1 gives row 2.
std::optional<simulation::BuildingId> SandboxView::panel_row_at(scene::Point point) const {
  if (!layout.panel.contains(point.x, point.y)) return std::nullopt;
  const std::int64_t s = layout.scale;
  const std::int64_t dividend =
      static_cast<std::int64_t>(std::trunc(point.y)) - layout.panel.y -
      sandbox_ui::panel_first_row_top * s + panel_scroll;
  // Points above the first row give a negative dividend and are rejected before dividing. Integer
  // division rounds toward zero, so a dividend of -5 would otherwise land in row 0.
  if (dividend < 0) return std::nullopt;
  const std::vector<simulation::BuildingId> buildings = placed_buildings();
  const std::int64_t row = dividend / (sandbox_ui::panel_row_height * s);
  if (row >= static_cast<std::int64_t>(buildings.size())) return std::nullopt;
  // A row that is not drawn, under the title or past the bottom edge, cannot be picked.
  if (!sandbox_ui::panel_line_visible(sandbox_ui::panel_row_top(row, panel_scroll, s), layout.panel.height, s)) {
    return std::nullopt;
  }
  return buildings[static_cast<std::size_t>(row)];
}

bool SandboxView::in_menu_hit_area(scene::Point point) const {
  return layout.menu_button.contains(point.x, point.y);
}

// True while any press is still waiting for its release. Escape cancels such a gesture before it
// would exit.
bool SandboxView::gesture_in_progress() const {
  return world_pressed || drag_start || pressed_button || ui_pressed || menu_button_pressed;
}

// In menu mode, exiting asks to return to the menu through menu_requested and leaves running
// untouched. Otherwise it ends the loop.
void SandboxView::request_exit(bool& running) {
  if (menu_mode) {
    menu_requested = true;
  } else {
    running = false;
  }
}

// Dispatches one SDL event. Quit, resize and focus loss cancel any half-done press first, so a
// later release is not matched to a press made under a different window state. Key repeats are
// ignored, so holding a key toggles or steps only once. While help is shown, wheel, motion and
// button events are all ignored.
void SandboxView::handle_event(const SDL_Event& event, bool& running) {
  switch (event.type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      cancel_gesture();
      request_exit(running);
      return;
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      cancel_gesture();
      update_layout(true);
      return;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      cancel_gesture();
      // After focus loss the pointer position is unknown, so it is cleared and hover is recomputed
      // without it.
      mouse.reset();
      refresh_hover();
      return;
    case SDL_EVENT_KEY_DOWN:
      if (!event.key.repeat) handle_key(event.key, running);
      return;
    case SDL_EVENT_MOUSE_WHEEL:
      if (!help_visible) handle_wheel(event.wheel);
      return;
    case SDL_EVENT_MOUSE_MOTION:
      if (!help_visible) {
        mouse = render_point(event.motion.x, event.motion.y);
        refresh_hover();
      }
      return;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
      if (help_visible) return;
      if (event.button.button == SDL_BUTTON_LEFT) {
        handle_left_press(event.button.x, event.button.y);
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        // A right click aborts the current press or road drag.
        cancel_gesture();
      }
      return;
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (!help_visible && event.button.button == SDL_BUTTON_LEFT) {
        handle_left_release(event.button.x, event.button.y);
      }
      return;
    default:
      return;
  }
}

// The order of checks matters. Escape comes first: it closes help, otherwise cancels a gesture,
// otherwise exits. Then comes the help toggle, and nothing further runs while help is open. After
// that come +, the tool digits, the fixed keys, and finally any other key goes to the walker
// inspector.
void SandboxView::handle_key(const SDL_KeyboardEvent& event, bool& running) {
  const SDL_Keycode key = event.key;
  if (key == SDLK_ESCAPE) {
    if (help_visible) {
      help_visible = false;
      status = "Help closed";
    } else if (gesture_in_progress()) {
      cancel_gesture();
    } else {
      request_exit(running);
    }
    return;
  }
  if (key == SDLK_H || typed(event, SDLK_QUESTION)) {
    cancel_gesture();
    status = help_visible ? "Help closed" : "Help opened; press H or ? to close";
    help_visible = !help_visible;
    return;
  }
  if (help_visible) return;

  // Before the digits: some layouts type + with Shift and a digit.
  if (typed(event, SDLK_PLUS)) {
    // + speeds up by one notch: speed 1 goes to 2, and any other speed goes to 4.
    perform_action(tick_driver.speed == 1 ? Action::Speed2 : Action::Speed4);
    return;
  }
  if (const std::optional<std::int32_t> digit = digit_of(key)) {
    // Digits above 7, or above what the rules profile allows, are consumed without changing the
    // tool.
    if (*digit <= 7 && *digit <= highest_tool_digit(rules)) set_tool(*digit);
    return;
  }
  switch (key) {
    case SDLK_TAB:
      perform_action(Action::ToggleInfo);
      return;
    case SDLK_SPACE:
      perform_action(Action::Pause);
      return;
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      perform_action(tick_driver.speed == 1 ? Action::Speed2 : Action::Speed4);
      return;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      // Minus slows down: speed 4 goes to 2, and any other speed goes to 1.
      perform_action(tick_driver.speed == 4 ? Action::Speed2 : Action::Speed1);
      return;
    case SDLK_PERIOD:
      perform_action(Action::Step);
      return;
    case SDLK_R:
      perform_action(Action::ResetCamera);
      return;
    case SDLK_Z: {
      // Z cycles fixed zoom levels around the centre of the map area: below 1.5 goes to 2, below 3
      // goes to 4, and anything else goes back to 1. zoom_at takes a factor, so the target is
      // divided by the current zoom; from zoom 2.0, a target of 4.0 gives a factor of 2.
      const double target = camera.zoom < 1.5 ? 2.0 : (camera.zoom < 3.0 ? 4.0 : 1.0);
      const sandbox_ui::Rect& area = layout.world;
      camera.zoom_at({static_cast<double>(area.x + area.width / 2),
                      static_cast<double>(area.y + area.height / 2)},
                     target / camera.zoom);
      refresh_hover();
      return;
    }
    case SDLK_F1:
      perform_action(Action::ToggleDebug);
      return;
    case SDLK_F2:
      if (walker_profile) {
        status = walker_visuals_enabled ? "Walker visuals OFF" : "Walker visuals ON";
        walker_visuals_enabled = !walker_visuals_enabled;
      }
      return;
    case SDLK_F3:
      if (walker_profile) {
        status = walker_inspector_open ? "Walker clip inspection OFF" : "Walker clip inspection ON";
        walker_inspector_open = !walker_inspector_open;
      }
      return;
    case SDLK_F4:
      if (building_profile) {
        status = building_visuals_enabled ? "Building visuals OFF" : "Building visuals ON";
        building_visuals_enabled = !building_visuals_enabled;
      } else {
        status = "No building visuals loaded";
      }
      return;
    case SDLK_F5:
      perform_action(Action::Save);
      return;
    case SDLK_F6:
      if (road_profile) {
        status = road_visuals_enabled ? "Road visuals OFF" : "Road visuals ON";
        road_visuals_enabled = !road_visuals_enabled;
      } else {
        status = "No road visuals loaded";
      }
      return;
    case SDLK_F7:
      // F7 flips which depth painter render uses, and the status shows the new mode.
      status = depth_painter_unified ? "Depth painter: legacy" : "Depth painter: unified";
      depth_painter_unified = !depth_painter_unified;
      return;
    case SDLK_F9:
      perform_action(Action::Load);
      return;
    default:
      handle_inspector_key(key);
      return;
  }
}

// Acts only while the inspector is open and a walker profile is loaded. Stepping forward just
// increments inspector_frame, because the draw code wraps it by clip length, so only stepping back
// needs the clip size here. Changing direction or role restarts at frame 0.
void SandboxView::handle_inspector_key(SDL_Keycode key) {
  if (!walker_inspector_open || !walker_profile) return;
  switch (key) {
    case SDLK_LEFTBRACKET:
    case SDLK_C: {
      if (inspector_role >= walker_profile->roles.size()) return;
      const auto& visual = walker_profile->roles[inspector_role];
      if (!visual || inspector_direction >= visual->clips.size()) return;
      // n is the clip length for the current role and direction. For example, with n = 5, frame 0
      // becomes 4, and frame 12 becomes 12 % 5 = 2, then (2 + 4) % 5 = 1.
      const std::uint64_t n = visual->clips[inspector_direction].size();
      // The same as (frame + n - 1) mod n, without wrapping at the top of the range.
      if (n > 0) inspector_frame = (inspector_frame % n + n - 1) % n;
      return;
    }
    case SDLK_RIGHTBRACKET:
    case SDLK_E:
      ++inspector_frame;
      return;
    case SDLK_BACKSLASH:
    case SDLK_Q:
      // Cycles through four directions, the same count the draw code wraps inspector_direction by.
      inspector_direction = (inspector_direction + 1) % 4;
      inspector_frame = 0;
      return;
    case SDLK_V:
      inspector_role = (inspector_role + 1) % 3;
      inspector_frame = 0;
      return;
    case SDLK_X:
      inspector_zoom = !inspector_zoom;
      return;
    case SDLK_B:
      inspector_background = !inspector_background;
      return;
    default:
      return;
  }
}

// Over the panel, the wheel scrolls the building list. Over the map, when no road drag is in
// progress, it zooms about the pointer. Elsewhere it only updates the pointer position.
void SandboxView::handle_wheel(const SDL_MouseWheelEvent& wheel) {
  const std::optional<scene::Point> point = render_point(wheel.mouse_x, wheel.mouse_y);
  if (!point) return;
  mouse = point;
  if (layout.panel.contains(point->x, point->y)) {
    // Trackpads send fractions of a step; they add up until a whole step is reached. A turn
    // the other way drops what was carried, so that one notch back always scrolls back.
    const double amount = static_cast<double>(wheel.y);
    if ((amount < 0.0 && panel_scroll_remainder > 0.0) || (amount > 0.0 && panel_scroll_remainder < 0.0)) {
      panel_scroll_remainder = 0.0;
    }
    panel_scroll_remainder += amount;
    // For example, two trackpad events of 0.6 each first carry 0.6, then reach 1.2, which gives
    // one step and keeps 0.2.
    const double steps = std::trunc(panel_scroll_remainder);
    panel_scroll_remainder -= steps;
    const std::int64_t s = layout.scale;
    const std::int64_t k = static_cast<std::int64_t>(placed_buildings().size()) +
                           static_cast<std::int64_t>(inspection_lines().size());
    // The scroll limit in pixels is the content height s * (18 * k + 56) for k rows and lines,
    // minus the panel height, and never below 0. At scale 1 with 10 entries and a panel 150 tall,
    // the limit is 236 - 150 = 86.
    const std::int64_t limit = std::max<std::int64_t>(0, s * (18 * k + 56) - layout.panel.height);
    // Each whole step moves 24 scaled pixels. Wheel up (positive y) lowers panel_scroll toward the
    // top, and the result is kept between 0 and limit.
    const std::int64_t v = panel_scroll - s * static_cast<std::int64_t>(steps) * 24;
    panel_scroll = static_cast<std::int32_t>(v < 0 ? 0 : std::min(v, limit));
  } else if (layout.world.contains(point->x, point->y) && !drag_start) {
    // Each notch multiplies the zoom by 1.15. A factor that is infinite or zero, as an extreme
    // wheel value can produce, is ignored.
    const double factor = std::pow(1.15, static_cast<double>(wheel.y));
    if (std::isfinite(factor) && factor > 0.0) {
      // The world point under the pointer is taken before zooming, and the offset is then solved
      // so that the same point stays under the pointer.
      const scene::Point under = camera.screen_to_world(*point);
      camera.zoom = std::clamp(camera.zoom * factor, min_wheel_zoom, max_wheel_zoom);
      camera.offset = {point->x - under.x * camera.zoom, point->y - under.y * camera.zoom};
    }
  }
  refresh_hover();
}

// Decides which gesture a press starts, in this priority: the menu button (menu mode only), a
// toolbar button, any other UI area (remembering the panel row under it), and then a map cell.
// Actions run on release, not here. With tool 1, a press on a cell also starts a road drag with a
// one-cell plan.
void SandboxView::handle_left_press(float x, float y) {
  mouse = render_point(x, y);
  if (menu_mode && mouse && in_menu_hit_area(*mouse)) {
    menu_button_pressed = true;
    return;
  }
  refresh_hover();
  if (!mouse) return;
  if (const std::optional<Action> button = layout.button_at(mouse->x, mouse->y)) {
    pressed_button = button;
    return;
  }
  if (layout.ui_at(mouse->x, mouse->y)) {
    ui_pressed = true;
    pressed_panel_building = panel_row_at(*mouse);
    return;
  }
  const std::optional<simulation::Cell> cell = pick(*mouse);
  if (!cell) return;
  world_pressed = true;
  if (tool == 1) {
    drag_start = cell;
    road_plan = plan_drag(*cell, *cell);
  }
}

// Completes the gesture started by the press. Menu and toolbar buttons fire only when released
// over the same target they were pressed on, and a panel row selects its building only when the
// release lands on the same row. A map press applies to the cell under the release: a road drag
// plans and commits the road from drag_start, the select tool only selects, and other tools
// execute their command. Releasing off the map applies nothing.
void SandboxView::handle_left_release(float x, float y) {
  mouse = render_point(x, y);
  if (menu_button_pressed) {
    cancel_gesture();
    if (mouse && in_menu_hit_area(*mouse)) menu_requested = true;
    return;
  }
  refresh_hover();
  if (pressed_button) {
    if (!mouse) {
      cancel_gesture();
      return;
    }
    const Action pressed = *pressed_button;
    const std::optional<Action> released = layout.button_at(mouse->x, mouse->y);
    // The pressed state is cleared before perform_action runs, so the press is finished whatever
    // the action does.
    cancel_gesture();
    if (released == pressed) perform_action(pressed);
    return;
  }
  if (ui_pressed) {
    if (pressed_panel_building && mouse && panel_row_at(*mouse) == pressed_panel_building) {
      selected = world->building(*pressed_panel_building).cell;
    }
    cancel_gesture();
    return;
  }
  if (world_pressed) {
    const std::optional<simulation::Cell> cell = mouse ? pick(*mouse) : std::nullopt;
    if (cell) {
      try {
        if (drag_start && tool == 1) {
          const sandbox_ui::RoadPlan plan = sandbox_ui::plan_road(*world, *drag_start, *cell);
          std::string message;
          sandbox_ui::commit_road(*world, plan, message);
          status = std::move(message);
          selected = cell;
        } else if (tool == sandbox_ui::select_tool(rules)) {
          selected = cell;
        } else {
          execute({sandbox_ui::command_type(rules, tool), *cell});
        }
      } catch (const std::overflow_error& error) {
        stop_at_exhausted_counter(error);
      }
    }
    cancel_gesture();
    refresh_hover();
  }
}

}  // namespace dunmarrow
