// One frame of the sandbox screen: the map area, the heads-up display, the walker inspector
// and the help overlay, all text in SDL's debug font at the layout's UI scale.
#include <SDL3/SDL.h>

#include <algorithm>
#include <string>

#include "render/sprite_sets.h"
#include "render/stored_graphics_renderer.h"
#include "sandbox/overlay_geometry.h"
#include "sandbox/sandbox_tools.h"
#include "sandbox/sandbox_view.h"

namespace dunmarrow {

namespace {

// One draw colour as 8-bit red, green, blue and alpha, passed field by field to
// SDL_SetRenderDrawColor.
struct Rgba {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t a;
};

// This is the fixed palette of the screen. panel_colour is the only entry with alpha below 255.
constexpr Rgba clear_colour{22, 26, 32, 255};
constexpr Rgba top_bar_colour{14, 22, 34, 255};
constexpr Rgba toolbar_colour{16, 24, 36, 255};
constexpr Rgba status_bar_colour{13, 21, 31, 255};
constexpr Rgba panel_colour{19, 29, 43, 250};
constexpr Rgba line_colour{230, 236, 244, 255};
constexpr Rgba button_colour{38, 58, 77, 255};
constexpr Rgba active_button_colour{38, 100, 125, 255};
constexpr Rgba disabled_button_colour{43, 47, 55, 255};
constexpr Rgba label_colour{245, 247, 250, 255};
constexpr Rgba disabled_label_colour{135, 140, 145, 255};
constexpr Rgba panel_title_colour{240, 244, 250, 255};
constexpr Rgba building_row_colour{235, 240, 250, 255};
constexpr Rgba selected_row_colour{34, 92, 113, 255};
constexpr Rgba inspection_colour{205, 225, 238, 255};
constexpr Rgba debug_colour{255, 230, 150, 255};

// Returns SDL's success flag, so callers can chain calls with && and stop at the first one that
// fails.
bool set_colour(SDL_Renderer* renderer, Rgba colour) {
  return SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
}

// Empty rectangles are skipped, not drawn as lines.
bool fill(SDL_Renderer* renderer, const sandbox_ui::Rect& rect, Rgba colour) {
  // A zero-size rectangle counts as success, so a collapsed layout region does not abort the
  // frame.
  if (rect.width < 1 || rect.height < 1) return true;
  if (!set_colour(renderer, colour)) return false;
  // Layout rectangles are whole pixels, but SDL's fill takes floats.
  const SDL_FRect area{static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                       static_cast<float>(rect.height)};
  return SDL_RenderFillRect(renderer, &area);
}

}  // namespace

// Draws one line in SDL's debug font, enlarged by the layout scale. The render scale is set to s,
// so the point is divided by s to land at (x, y) in output pixels: at scale 2, x = 16 is passed as
// 8, which the scale maps back to 16. The text is first cut to max_width by fit_text. An empty
// result draws nothing and still returns true.
bool SandboxView::draw_text(double x, double y, const std::string& text, std::int32_t max_width) {
  // A layout scale below 1 is raised to 1, so the divisions below never divide by zero or flip
  // sign.
  const std::int32_t s = std::max(layout.scale, 1);
  const std::string shown = fit_text(text, max_width, s);
  if (shown.empty()) return true;
  const float scale = static_cast<float>(s);
  if (!SDL_SetRenderScale(renderer, scale, scale)) return false;
  const bool drawn =
      SDL_RenderDebugText(renderer, static_cast<float>(x / s), static_cast<float>(y / s), shown.c_str());
  // The scale is reset whether or not the text was drawn, so a failed draw does not leave later
  // fills scaled.
  const bool reset = SDL_SetRenderScale(renderer, 1.0f, 1.0f);
  return drawn && reset;
}

// Draws one frame in a fixed order. It recomputes the layout, resets the render state and clears,
// then draws the map clipped to layout.world, then the HUD, walker inspector and help overlay
// unclipped. It presents only when rendering to the window. Any failing SDL call makes it return
// false.
bool SandboxView::render() {
  update_layout(true);
  // Viewport, clip and scale are reset before clearing because earlier drawing may have left them
  // changed, and the clear must cover the whole output.
  if (!SDL_SetRenderViewport(renderer, nullptr) || !SDL_SetRenderClipRect(renderer, nullptr) ||
      !SDL_SetRenderScale(renderer, 1.0f, 1.0f) || !set_colour(renderer, clear_colour) ||
      !SDL_RenderClear(renderer)) {
    return false;
  }

  const sandbox_ui::Rect area = layout.world;
  // A collapsed map area skips world drawing entirely, but the overlays below are still drawn.
  if (area.width >= 1 && area.height >= 1) {
    const SDL_Rect clip{area.x, area.y, area.width, area.height};
    if (!SDL_SetRenderClipRect(renderer, &clip)) return false;
    // Measured from the output's origin, so culling covers the whole map area.
    scene::Camera2D world_camera = camera;
    // For example, an area at x = 200 with width 600 gives a camera viewport 800 wide. The camera
    // then covers output pixels 0 to 800, while the clip keeps drawing inside 200 to 800.
    world_camera.viewport_width = area.x + area.width;
    world_camera.viewport_height = area.y + area.height;
    // With depth_painter_unified set, this separate stored-graphics pass is skipped and only
    // draw_world runs. On failure the clip is cleared first, so the renderer is not left clipped.
    if (!depth_painter_unified && !stored_renderer.render(world_camera, std::nullopt)) {
      SDL_SetRenderClipRect(renderer, nullptr);
      return false;
    }
    const bool drawn = draw_world(world_camera);
    // The clip is cleared even when draw_world failed, and only then are both results checked.
    const bool unclipped = SDL_SetRenderClipRect(renderer, nullptr);
    if (!drawn || !unclipped) return false;
  }

  // The overlays are drawn in this order, so help lies over the inspector, which lies over the
  // HUD. The && chain stops at the first failure.
  const bool overlays = draw_hud() && draw_walker_diagnostic() && draw_help_overlay();
  // Clip, viewport and scale are reset whether or not the overlays succeeded, so a failure leaves
  // no changed render state behind.
  if (!SDL_SetRenderClipRect(renderer, nullptr) || !SDL_SetRenderViewport(renderer, nullptr)) return false;
  const bool scaled = SDL_SetRenderScale(renderer, 1.0f, 1.0f);
  if (!overlays || !scaled) return false;

  // A host drawing into a texture presents (or reads back) that texture itself.
  if (SDL_GetRenderTarget(renderer) != nullptr) return true;
  return SDL_RenderPresent(renderer);
}

// Builds the top-bar text from the rules profile name, the tick count, the paused state or speed,
// and then either production totals (for production rules) or a single goods total. For example, a
// paused world at tick 120 reads "<profile> | Tick 120 PAUSED | ...".
std::string SandboxView::top_line() const {
  const simulation::World& w = *world;
  std::string line = simulation::rules_profile_name(rules);
  line += " | Tick " + std::to_string(w.ticks);
  // When running at speed 2, this appends " RUNNING 2x".
  line += tick_driver.paused ? std::string(" PAUSED ") : " RUNNING " + std::to_string(tick_driver.speed) + "x";
  if (sandbox_ui::production_rules(rules)) {
    line += " | Clay " + std::to_string(w.clay_extracted_total) + " Pottery " +
            std::to_string(w.pottery_completed_total) + " Store " +
            std::to_string(w.building(3).pottery_stock);
  } else {
    line += " | Goods " + std::to_string(w.total_produced);
  }
  return line;
}

// Picks one message in priority order: the road plan's message during a drag whose plan is
// invalid, then a default hint when status is empty, then the last status. When a walker profile
// is loaded, it appends the ON/OFF flag and, for each walker role, its name with ":yes" or ":no"
// depending on whether that role has a configured visual.
std::string SandboxView::status_line() const {
  std::string line;
  // The invalid plan's message wins over status, so a refused road drag is explained while the
  // button is still held.
  if (drag_start && !road_plan.valid) {
    line = road_plan.message;
  } else if (status.empty()) {
    line = "Dunmarrow sandbox | Select a tool, then click the map";
  } else {
    line = status;
  }
  if (walker_profile) {
    line += walker_visuals_enabled ? " | Walkers ON " : " | Walkers OFF ";
    for (std::size_t r = 0; r < assets::walker_role_count; ++r) {
      if (r > 0) line += ' ';
      line += assets::walker_role_name(static_cast<assets::WalkerVisualRole>(r));
      line += walker_profile->roles[r] ? ":yes" : ":no";
    }
  }
  return line;
}

// Fills the four HUD regions, then writes the top and status lines, each toolbar button with its
// label, the menu marker in menu mode, and then the building panel and the debug lines when they
// are enabled. The draw colour is set again before text, since fill changes it.
bool SandboxView::draw_hud() {
  const std::int32_t s = layout.scale;
  if (!fill(renderer, layout.top_bar, top_bar_colour) || !fill(renderer, layout.toolbar, toolbar_colour) ||
      !fill(renderer, layout.status_bar, status_bar_colour) || !fill(renderer, layout.panel, panel_colour)) {
    return false;
  }

  // In menu mode the top-bar buttons sit further left, and the line ends as far before them.
  const std::int32_t top_line_width = layout.top_bar.width - 200 * s - (menu_mode ? 88 * s : 0);
  if (!set_colour(renderer, line_colour) || !draw_text(8 * s, 18 * s, top_line(), top_line_width)) {
    return false;
  }
  if (!draw_text(8 * s, layout.status_bar.y + 7 * s, status_line(), layout.status_bar.width - 16 * s)) {
    return false;
  }

  // These are the toggle states that button_label uses to choose its wording. They are taken once
  // for all buttons.
  const sandbox_ui::LabelState labels{tick_driver.paused, layout.panel_visible, debug_overlay};
  for (const sandbox_ui::Button& button : layout.buttons) {
    const bool enabled = action_enabled(button.id);
    const bool active = sandbox_ui::tool_button_active(rules, tool, button.id);
    // Disabled takes precedence over active, so a tool button that is both active and disabled
    // still shows grey.
    if (!fill(renderer, button.rect, !enabled ? disabled_button_colour : active ? active_button_colour : button_colour)) {
      return false;
    }
    if (!set_colour(renderer, enabled ? label_colour : disabled_label_colour) ||
        !draw_text(button.rect.x + 5 * s, button.rect.y + 10 * s,
                   sandbox_ui::button_label(*world, rules, button.id, labels), button.rect.width - 8 * s)) {
      return false;
    }
  }
  if (menu_mode) {
    if (!set_colour(renderer, line_colour) ||
        !draw_text(layout.menu_button.x + 6 * s, 18 * s, "[ MENU ]", layout.menu_button.width - 8 * s)) {
      return false;
    }
  }

  // The debug lines are written over the map area that render has already drawn.
  if (layout.panel_visible && !draw_info_panel()) return false;
  if (debug_overlay && !draw_debug_lines()) return false;
  return true;
}

// Lists placed buildings as "id kind (x,y)" rows under a BUILDINGS title, highlights the selected
// building's row, and then writes inspection_lines below the last row. Positions come from
// panel_row_top and panel_inspection_top with panel_scroll applied. Lines for which
// panel_line_visible is false are skipped rather than drawn.
bool SandboxView::draw_info_panel() {
  const std::int32_t s = layout.scale;
  const sandbox_ui::Rect& panel = layout.panel;
  const std::int32_t text_width = panel.width - 20 * s;
  const double text_x = panel.x + 10 * s;
  const double title_y = static_cast<double>(panel.y + sandbox_ui::panel_title_top * s);
  if (!set_colour(renderer, panel_title_colour) || !draw_text(text_x, title_y, "BUILDINGS", text_width)) {
    return false;
  }
  const std::vector<simulation::BuildingId> buildings = placed_buildings();
  const std::optional<simulation::BuildingId> chosen = selected_building();
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    // These are 64-bit values, so the scroll offset plus a long list is computed without 32-bit
    // overflow before the visibility test.
    const std::int64_t top = sandbox_ui::panel_row_top(static_cast<std::int64_t>(i), panel_scroll, s);
    if (!sandbox_ui::panel_line_visible(top, panel.height, s)) continue;
    const std::int64_t y = std::int64_t{panel.y} + top;
    const simulation::BuildingState& building = world->building(buildings[i]);
    const std::string text = std::to_string(static_cast<unsigned>(buildings[i])) + " " +
                             sandbox_ui::object_name(building.kind) + " (" + std::to_string(building.cell.x) +
                             "," + std::to_string(building.cell.y) + ")";
    // chosen is optional, and comparing an empty optional with a BuildingId yields false, so no
    // row is highlighted when nothing is selected.
    if (chosen == buildings[i]) {
      // The highlight starts 2 scaled pixels above the text, is 16 scaled pixels tall, and is
      // inset 4 scaled pixels on each side.
      const sandbox_ui::Rect highlight{panel.x + 4 * s, static_cast<std::int32_t>(y - 2 * s), panel.width - 8 * s,
                                       16 * s};
      if (!fill(renderer, highlight, selected_row_colour)) return false;
    }
    if (!set_colour(renderer, building_row_colour) || !draw_text(text_x, static_cast<double>(y), text, text_width)) {
      return false;
    }
  }
  const std::vector<std::string> lines = inspection_lines();
  const std::int64_t n = static_cast<std::int64_t>(buildings.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Inspection lines are placed after all n building rows, so they scroll together with the
    // list.
    const std::int64_t top = sandbox_ui::panel_inspection_top(n, static_cast<std::int64_t>(k), panel_scroll, s);
    if (!sandbox_ui::panel_line_visible(top, panel.height, s)) continue;
    const std::int64_t y = std::int64_t{panel.y} + top;
    if (!set_colour(renderer, inspection_colour) || !draw_text(text_x, static_cast<double>(y), lines[k], text_width)) {
      return false;
    }
  }
  return true;
}

// Writes three yellow lines at the top of the map area. The first has the road revision, the
// command sequence and whether the world's balance checks pass. The second has the road visual
// state, the configured mask count out of 16, distinct assets and fallback draws. The third has
// the active depth painter with counts of stored and sandbox items.
bool SandboxView::draw_debug_lines() {
  const std::int32_t s = layout.scale;
  const simulation::World& w = *world;
  // Production profiles also require navigation_valid, while other profiles check only the goods
  // balance.
  const bool balanced = sandbox_ui::production_rules(rules)
                            ? w.production_balance_valid() && w.navigation_valid()
                            : w.goods_balance_valid();
  const RoadDisplayStats roads = road_display_stats();
  const std::string first = "Road revision " + std::to_string(w.road_revision) + " | Commands " +
                            std::to_string(w.command_sequence) + " | Balance " + (balanced ? "OK" : "ERROR");
  const std::string second = std::string("Road visuals ") + (road_visuals_enabled && road_profile ? "ON" : "OFF") +
                             " | masks " + std::to_string(road_profile ? road_profile->configured_count() : 0) +
                             "/16 | assets " + std::to_string(roads.unique_assets) + " | fallbacks " +
                             std::to_string(roads.fallback_draws);
  const std::string third = std::string("Depth painter: ") + (depth_painter_unified ? "unified" : "legacy") +
                            " | stored " + std::to_string(stored_items_visited) + " | sandbox " +
                            std::to_string(sandbox_items);
  const std::int32_t width = layout.world.width - 16 * s;
  // The lines are 14 scaled pixels apart, starting 8 scaled pixels below the top of the map area.
  return set_colour(renderer, debug_colour) && draw_text(8 * s, layout.world.y + 8 * s, first, width) &&
         draw_text(8 * s, layout.world.y + 22 * s, second, width) &&
         draw_text(8 * s, layout.world.y + 36 * s, third, width);
}

}  // namespace dunmarrow
