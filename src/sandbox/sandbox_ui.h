// The sandbox screen's HUD geometry and actions, and the planning and commit of a road drag.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "simulation/types.h"
#include "simulation/world.h"

namespace dunmarrow::sandbox_ui {

// Render-output pixels; half-open, so an empty rectangle contains nothing.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool contains(double px, double py) const;
  bool operator==(const Rect&) const = default;
};

// The value is also the button id and the button's index in the layout.
enum class Action : std::int32_t {
  Select = 0,
  Road = 1,
  Source = 2,
  Pottery = 3,
  Store = 4,
  RemoveRoad = 5,
  House = 6,
  Pause = 7,
  Step = 8,
  Speed1 = 9,
  Speed2 = 10,
  Speed4 = 11,
  ResetCamera = 12,
  Save = 13,
  Load = 14,
  ToggleInfo = 15,
  ToggleDebug = 16,
};

inline constexpr std::size_t action_count = 17;

struct Button {
  Action id = Action::Select;
  Rect rect;
};

struct Layout {
  Rect world;
  Rect top_bar;
  Rect toolbar;
  Rect status_bar;
  Rect panel;
  Rect info_button;
  // The "[ MENU ]" area at the right end of the top bar; empty outside menu mode.
  Rect menu_button;
  std::array<Button, action_count> buttons{};
  bool panel_visible = true;
  std::int32_t scale = 1;

  // The first button in id order under the point, enabled or not.
  std::optional<Action> button_at(double px, double py) const;
  // True over the bars and the panel; the map area is not part of the HUD.
  bool ui_at(double px, double py) const;
};

// The HUD for a render output of output_width x output_height pixels shown in a window of
// window_width x window_height; the integer UI scale follows the ratio of the two. In menu
// mode the info and debug buttons move left to leave the menu area its own room.
Layout make_layout(std::int32_t output_width, std::int32_t output_height, std::int32_t window_width,
                   std::int32_t window_height, bool info_panel, bool menu_mode = false);

// The info panel: the "BUILDINGS" title at the top, then a row per building and the
// inspection lines, which scroll beneath the title. Tops are the render pixels from the
// panel's top to a line's text once `scroll` is taken off; offsets are at UI scale 1.
inline constexpr std::int64_t panel_title_top = 14;
inline constexpr std::int64_t panel_first_row_top = 46;
inline constexpr std::int64_t panel_row_height = 18;
std::int64_t panel_row_top(std::int64_t row, std::int64_t scroll, std::int64_t scale);
std::int64_t panel_inspection_top(std::int64_t rows, std::int64_t line, std::int64_t scroll, std::int64_t scale);
// Lines are skipped, not clipped: one is drawn only when it lies wholly below the title's
// band, a selected row's highlight 2 pixels above its text included, and its text wholly
// inside the panel's bottom edge.
bool panel_line_visible(std::int64_t top, std::int64_t panel_height, std::int64_t scale);

// A road drag's path; moved, never copied, since it is re-planned on every pointer move.
struct RoadPlan {
  std::vector<simulation::Cell> cells;
  bool valid = false;
  std::string message;

  RoadPlan() = default;
  RoadPlan(const RoadPlan&) = delete;
  RoadPlan& operator=(const RoadPlan&) = delete;
  RoadPlan(RoadPlan&& other) noexcept;
  RoadPlan& operator=(RoadPlan&& other) noexcept;
};

// The most cells a drag may cover; a longer one is refused before the world is asked.
inline constexpr std::int64_t max_road_cells = 256;

// An L-shaped path from start to end, first along x, then along y, with every cell that is
// not yet a road checked for a place-road command. The world is not changed.
RoadPlan plan_road(const simulation::World& world, simulation::Cell start, simulation::Cell end);

// Places the plan's roads all at once or not at all: the commands run on a copy of the
// world that replaces it only when every one was accepted. The outcome goes to `message`.
bool commit_road(simulation::World& world, const RoadPlan& plan, std::string& message);

// Connection masks of a road picture: north (y - 1) 1, east (x + 1) 2, south (y + 1) 4,
// west (x - 1) 8. A neighbour connects when it holds a road or a building.
std::uint8_t topology_for_road(const simulation::World& world, simulation::Cell cell);
// The same once the preview cells are roads too.
std::uint8_t topology_for_preview(const simulation::World& world,
                                  std::span<const simulation::Cell> preview, simulation::Cell cell);

}  // namespace dunmarrow::sandbox_ui
