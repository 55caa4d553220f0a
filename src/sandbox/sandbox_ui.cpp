// HUD layout and hit tests, and the road drag's plan, commit and connection masks.
#include "sandbox/sandbox_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace dunmarrow::sandbox_ui {

namespace {

// Layout arithmetic runs in 64 bits so that an absurd output-to-window ratio cannot
// overflow; every realistic value fits the 32-bit fields unchanged.
std::int32_t narrow(std::int64_t value) {
  // Out-of-range values are clamped to the int32 range instead of wrapping. Example: 3000000000
  // becomes 2147483647.
  constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, low, high));
}

Rect rect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  // Each field is narrowed on its own.
  return Rect{narrow(x), narrow(y), narrow(width), narrow(height)};
}

std::int32_t ui_scale(std::int32_t output_width, std::int32_t output_height,
                      std::int32_t window_width, std::int32_t window_height) {
  // A window dimension of 0 or less is treated as 1 so the ratio stays finite.
  const double sx = static_cast<double>(output_width) / std::max(window_width, 1);
  const double sy = static_cast<double>(output_height) / std::max(window_height, 1);
  // Uses the smaller axis ratio. Example: 2560x1440 output in a 1280x720 window gives 2, and
  // 1920x1080 in 1280x720 gives 1.5, which rounds to 2.
  const double rounded = std::round(std::min(sx, sy));  // halves away from zero
  // Written as a negated test so NaN also falls back to scale 1, as does a ratio that rounds to 0,
  // such as 0.4.
  if (!(rounded >= 1.0)) return 1;
  // The double is capped before the cast, since converting a value above the int64 range would be
  // undefined.
  return narrow(static_cast<std::int64_t>(std::min(rounded, 2147483647.0)));
}

bool is_preview(std::span<const simulation::Cell> preview, simulation::Cell cell) {
  // A linear scan, bounded by the 256-cell plan limit.
  return std::find(preview.begin(), preview.end(), cell) != preview.end();
}

}  // namespace

bool Rect::contains(double px, double py) const {
  const double left = x;
  const double top = y;
  return left <= px && px < left + width && top <= py && py < top + height;
}

// buttons is stored in id order, so overlapping rectangles resolve to the lower id.
std::optional<Action> Layout::button_at(double px, double py) const {
  for (const Button& button : buttons) {
    if (button.rect.contains(px, py)) return button.id;
  }
  return std::nullopt;
}

bool Layout::ui_at(double px, double py) const {
  return top_bar.contains(px, py) || toolbar.contains(px, py) || status_bar.contains(px, py) ||
         panel.contains(px, py);
}

Layout make_layout(std::int32_t output_width, std::int32_t output_height, std::int32_t window_width,
                   std::int32_t window_height, bool info_panel, bool menu_mode) {
  Layout layout;
  const std::int64_t s = ui_scale(output_width, output_height, window_width, window_height);
  layout.scale = static_cast<std::int32_t>(s);
  const std::int64_t W = output_width;
  const std::int64_t H = output_height;

  // Height is handed out in order: top bar, then status bar, then toolbar, each capped by what is
  // left. Example at scale 1: H=720 gives 52, 24, 72 and 572 rest; H=100 gives 52, 24, 24 and 0
  // rest.
  const std::int64_t top = std::min(52 * s, H);
  const std::int64_t bottom = std::min(24 * s, std::max<std::int64_t>(0, H - top));
  const std::int64_t tools = std::min(72 * s, std::max<std::int64_t>(0, H - top - bottom));
  const std::int64_t rest = std::max<std::int64_t>(0, H - top - bottom - tools);

  layout.top_bar = rect(0, 0, W, top);
  layout.status_bar = rect(0, H - bottom, W, bottom);
  layout.toolbar = rect(0, H - bottom - tools, W, tools);

  std::int64_t panel_width = 0;
  // The panel needs info_panel, W >= 680s and H >= 440s. Its width is min(W/3, 304s): at scale 1,
  // W=1280 gives 304 and W=800 gives 266.
  if (info_panel && W >= 680 * s) {
    layout.panel_visible = H >= 440 * s;
    if (layout.panel_visible) {
      // The third is taken as an unsigned division, as the width is never negative here.
      panel_width = std::min(static_cast<std::int64_t>(static_cast<std::uint64_t>(W) / 3), 304 * s);
    }
  } else {
    layout.panel_visible = false;
  }
  // The panel and the map area share the rest height below the top bar; the map area takes
  // whatever width the panel leaves.
  layout.panel = rect(W - panel_width, top, panel_width, rest);
  layout.world = rect(0, top, std::max<std::int64_t>(0, W - panel_width), rest);
  // The menu area is as wide as the right-hand room the info button had; both top-bar
  // buttons shift left by it, keeping their own widths and the gap between them.
  const std::int64_t menu_room = menu_mode ? 88 * s : 0;
  if (menu_mode) layout.menu_button = rect(std::max<std::int64_t>(0, W - menu_room), 0, std::min(menu_room, W), top);
  // The info button is 88s wide and starts 96s from the right edge, leaving an 8s margin before
  // the menu room.
  layout.info_button = rect(std::max<std::int64_t>(0, W - 96 * s - menu_room), 8 * s, 88 * s, 32 * s);

  const std::int64_t toolbar_y = layout.toolbar.y;
  const std::int64_t inner = std::max<std::int64_t>(0, W - 8 * s);
  // First row, ids 0 to 6 (Select to House). Example W=1280, s=1: inner 1272, step 181, each
  // button 177 wide at x = 4 + 181i.
  const std::int64_t first_step = inner / 7;
  for (std::int64_t i = 0; i < 7; ++i) {
    Button& button = layout.buttons[static_cast<std::size_t>(i)];
    button.id = static_cast<Action>(i);
    button.rect = rect(4 * s + i * first_step, toolbar_y + 4 * s,
                       std::max<std::int64_t>(0, first_step - 4 * s), 28 * s);
  }
  // Second row, ids 7 to 14 (Pause to Load), split into 8 steps and set 36s below the toolbar top.
  const std::int64_t second_step = inner / 8;
  for (std::int64_t j = 0; j < 8; ++j) {
    Button& button = layout.buttons[static_cast<std::size_t>(7 + j)];
    button.id = static_cast<Action>(7 + j);
    button.rect = rect(4 * s + j * second_step, toolbar_y + 36 * s,
                       std::max<std::int64_t>(0, second_step - 4 * s), 28 * s);
  }
  layout.buttons[15] = Button{Action::ToggleInfo, layout.info_button};
  // Debug ends at W - 102s, 6s left of the info button's start.
  layout.buttons[16] =
      Button{Action::ToggleDebug, rect(std::max<std::int64_t>(0, W - 186 * s - menu_room), 8 * s, 84 * s, 32 * s)};
  return layout;
}

std::int64_t panel_row_top(std::int64_t row, std::int64_t scroll, std::int64_t scale) {
  // Example: row 2, scroll 0, scale 2 gives (46 + 36) * 2 = 164.
  return (panel_first_row_top + panel_row_height * row) * scale - scroll;
}

std::int64_t panel_inspection_top(std::int64_t rows, std::int64_t line, std::int64_t scroll, std::int64_t scale) {
  return (panel_row_height * rows + 52 + 17 * line) * scale - scroll;
}

bool panel_line_visible(std::int64_t top, std::int64_t panel_height, std::int64_t scale) {
  // The title is one line of the 8-pixel debug font.
  const std::int64_t title_bottom = (panel_title_top + 8) * scale;
  // Example at scale 1: the title bottom is 22, so a top of 24 passes (24 - 2 >= 22) and a top of
  // 23 is skipped.
  return top - 2 * scale >= title_bottom && top + 10 * scale < panel_height;
}

// The moved-from plan is left with no cells and marked invalid, and commit_road refuses an empty
// plan.
RoadPlan::RoadPlan(RoadPlan&& other) noexcept
    : cells(std::exchange(other.cells, {})),
      valid(std::exchange(other.valid, false)),
      message(std::exchange(other.message, {})) {}

RoadPlan& RoadPlan::operator=(RoadPlan&& other) noexcept {
  // Guards self-move, which would otherwise empty the plan.
  if (this != &other) {
    cells = std::exchange(other.cells, {});
    valid = std::exchange(other.valid, false);
    message = std::exchange(other.message, {});
  }
  return *this;
}

RoadPlan plan_road(const simulation::World& world, simulation::Cell start, simulation::Cell end) {
  RoadPlan plan;
  // Computed in 64 bits so extreme coordinates cannot overflow. A distance of 256 or more is
  // refused, so a plan holds at most 256 cells (distance + 1).
  const std::int64_t distance =
      std::llabs(static_cast<std::int64_t>(end.x) - start.x) +
      std::llabs(static_cast<std::int64_t>(end.y) - start.y);
  if (distance >= max_road_cells) {
    plan.message = "Road drag exceeds 256 cells";
    return plan;
  }
  plan.cells.reserve(static_cast<std::size_t>(distance) + 1);
  simulation::Cell cell = start;
  plan.cells.push_back(cell);
  // Example: (0,0) to (3,2) gives (0,0), (1,0), (2,0), (3,0), (3,1), (3,2), six cells.
  while (cell.x != end.x) {
    cell.x += cell.x < end.x ? 1 : -1;
    plan.cells.push_back(cell);
  }
  while (cell.y != end.y) {
    cell.y += cell.y < end.y ? 1 : -1;
    plan.cells.push_back(cell);
  }

  plan.valid = true;
  for (const simulation::Cell& step : plan.cells) {
    // Cells that already hold a road need no command.
    if (world.object_at(step) == simulation::Object::Road) continue;
    const simulation::CommandResult result =
        world.validate(simulation::Command{simulation::CommandType::PlaceRoad, step});
    // Each cell is validated against the unchanged world, not against the roads planned before it.
    // Only the first refusal's message is kept.
    if (!result.accepted && plan.valid) {
      plan.valid = false;
      plan.message = result.message;
    }
  }
  if (plan.valid) plan.message = "Road ready";
  return plan;
}

bool commit_road(simulation::World& world, const RoadPlan& plan, std::string& message) {
  // Also catches a plan whose cells were emptied by a move or never filled.
  if (plan.cells.empty() || plan.cells.size() > static_cast<std::size_t>(max_road_cells)) {
    message = plan.message.empty() ? "Invalid road drag" : plan.message;
    return false;
  }
  // Re-planning checks the cells against the world as it is now, which may have changed since the
  // plan was drawn.
  RoadPlan fresh = plan_road(world, plan.cells.front(), plan.cells.back());
  if (!fresh.valid || fresh.cells != plan.cells) {
    // A path that is not the L between its ends cannot be committed, even if the L could.
    message = fresh.valid ? "Invalid road drag" : fresh.message;
    return false;
  }
  // Commands run on the copy, so a refusal partway leaves the caller's world untouched.
  simulation::World copy = world;
  for (const simulation::Cell& cell : plan.cells) {
    if (copy.object_at(cell) == simulation::Object::Road) continue;
    const simulation::CommandResult result =
        copy.execute(simulation::Command{simulation::CommandType::PlaceRoad, cell});
    if (!result.accepted) {
      message = result.message;
      return false;
    }
  }
  world = std::move(copy);
  message = "Road placed";
  return true;
}

std::uint8_t topology_for_preview(const simulation::World& world,
                                  std::span<const simulation::Cell> preview, simulation::Cell cell) {
  // A cell that is neither a road nor a preview cell gets mask 0. Example: a road at (5,5) with a
  // road at (5,4) and a preview at (6,5) gives 1 | 2 = 3.
  if (world.object_at(cell) != simulation::Object::Road && !is_preview(preview, cell)) return 0;
  struct Neighbour {
    std::int32_t dx;
    std::int32_t dy;
    std::uint8_t bit;
  };
  constexpr Neighbour neighbours[] = {{0, -1, 1}, {1, 0, 2}, {0, 1, 4}, {-1, 0, 8}};
  std::uint8_t mask = 0;
  for (const Neighbour& n : neighbours) {
    // Cells outside the 32-bit range lie outside every grid.
    const std::int64_t nx = static_cast<std::int64_t>(cell.x) + n.dx;
    const std::int64_t ny = static_cast<std::int64_t>(cell.y) + n.dy;
    if (nx < std::numeric_limits<std::int32_t>::min() || nx > std::numeric_limits<std::int32_t>::max() ||
        ny < std::numeric_limits<std::int32_t>::min() || ny > std::numeric_limits<std::int32_t>::max()) {
      continue;
    }
    const simulation::Cell next{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
    // Any non-empty object counts, so roads also connect into buildings.
    if (world.object_at(next) != simulation::Object::Empty || is_preview(preview, next)) {
      mask = static_cast<std::uint8_t>(mask | n.bit);
    }
  }
  return mask;
}

std::uint8_t topology_for_road(const simulation::World& world, simulation::Cell cell) {
  // The same mask with an empty preview.
  return topology_for_preview(world, {}, cell);
}

}  // namespace dunmarrow::sandbox_ui
