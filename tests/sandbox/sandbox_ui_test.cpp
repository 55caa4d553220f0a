// HUD layout and hit tests, road drag planning and commit, and road connection masks.
#include "sandbox/sandbox_ui.h"

#include <gtest/gtest.h>

#include <vector>

#include "simulation/world.h"

namespace dunmarrow::sandbox_ui {
namespace {

using simulation::Cell;
using simulation::CommandType;
using simulation::Object;
using simulation::RulesProfile;
using simulation::World;

// Builds a world whose buildable mask is 1 for every cell, 228 by 228 under ProductionV2 unless
// told otherwise. The cell count is multiplied in std::size_t, so wide grids do not overflow int
// before the vector is sized.
World open_world(RulesProfile rules = RulesProfile::ProductionV2, int width = 228, int height = 228) {
  return World(width, height,
               std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 1), rules);
}

// One row of the scale table: the output size in pixels, the window size, and the scale
// make_layout must pick for them.
struct ScaleCase {
  const char* name;
  std::int32_t output_width, output_height, window_width, window_height;
  std::int32_t scale;
};

// The scale is the smaller of output/window on the two axes, rounded half away from zero and never
// below 1. For example, 1500/1000 = 1.5 gives 2 while 1490/1000 = 1.49 gives 1, and 3000x1000 over
// 1000x1000 takes the y ratio of 1. A window size of 0 or -5 is treated as 1, so 3/1 gives 3, and
// ratios under 1 (100/1000, or an empty output) still give 1.
TEST(MakeLayout, ScaleFollowsTheSmallerRatioRoundedHalfAway) {
  const ScaleCase cases[] = {
      {"retina", 2560, 1440, 1280, 720, 2},
      {"equal", 1280, 720, 1280, 720, 1},
      {"half rounds up", 1500, 1500, 1000, 1000, 2},
      {"below half rounds down", 1490, 1490, 1000, 1000, 1},
      {"smaller ratio wins", 3000, 1000, 1000, 1000, 1},
      {"zero and negative window count as 1", 3, 3, 0, -5, 3},
      {"output smaller than window", 100, 100, 1000, 1000, 1},
      {"empty output", 0, 0, 640, 480, 1},
  };
  for (const ScaleCase& c : cases) {
    const Layout layout =
        make_layout(c.output_width, c.output_height, c.window_width, c.window_height, true);
    // The case name is streamed into the failure message, so a failing row names itself.
    EXPECT_EQ(layout.scale, c.scale) << c.name;
  }
}

TEST(MakeLayout, BarsPanelAndButtonsAtScaleOne) {
  // At scale 1 on 1200x800 the bars are 52 (top), 72 (toolbar) and 24 (status) tall. The toolbar
  // starts at 800 - 24 - 72 = 704. The panel is 304 wide on the right, between the top bar and the
  // toolbar (704 - 52 = 652 tall), and the map area takes what is left.
  const Layout layout = make_layout(1200, 800, 1200, 800, true);
  EXPECT_EQ(layout.top_bar, (Rect{0, 0, 1200, 52}));
  EXPECT_EQ(layout.status_bar, (Rect{0, 776, 1200, 24}));
  EXPECT_EQ(layout.toolbar, (Rect{0, 704, 1200, 72}));
  EXPECT_TRUE(layout.panel_visible);
  EXPECT_EQ(layout.panel, (Rect{896, 52, 304, 652}));
  EXPECT_EQ(layout.world, (Rect{0, 52, 896, 652}));
  // The info button is 88x32, 8 pixels down and ending 8 pixels from the right edge (1104 + 88 =
  // 1192).
  EXPECT_EQ(layout.info_button, (Rect{1104, 8, 88, 32}));
  // (1200 - 8) / 7 = 170 per button in the first row, (1200 - 8) / 8 = 149 in the second.
  EXPECT_EQ(layout.buttons[0].rect, (Rect{4, 708, 166, 28}));
  // The seventh first-row button starts 6 * 170 pixels after the first, and each button is 4
  // narrower than its 170-pixel slot.
  EXPECT_EQ(layout.buttons[6].rect, (Rect{4 + 6 * 170, 708, 166, 28}));
  // The second row starts 4 below the first row's bottom (708 + 28 + 4 = 740), and each button is
  // 149 - 4 = 145 wide.
  EXPECT_EQ(layout.buttons[7].rect, (Rect{4, 740, 145, 28}));
  EXPECT_EQ(layout.buttons[14].rect, (Rect{4 + 7 * 149, 740, 145, 28}));
  // Button 15 is the info toggle in the top bar, not a toolbar slot.
  EXPECT_EQ(layout.buttons[15].rect, layout.info_button);
  // Button 16 sits left of the info button: 1014 + 84 = 1098, leaving 6 pixels before 1104.
  EXPECT_EQ(layout.buttons[16].rect, (Rect{1014, 8, 84, 32}));
  // The buttons array holds action_count entries in Action order, so an index cast to Action is
  // the button's id.
  for (std::size_t i = 0; i < action_count; ++i) {
    EXPECT_EQ(layout.buttons[i].id, static_cast<Action>(i));
  }
}

TEST(MakeLayout, ScaleTwoDoublesEveryMeasure) {
  // At scale 2 every bar, margin and button size doubles: 104 + 144 + 48 for the bars, 608 for the
  // panel, and 8 and 16 for the toolbar margins.
  const Layout layout = make_layout(2560, 1440, 1280, 720, true);
  EXPECT_EQ(layout.top_bar.height, 104);
  EXPECT_EQ(layout.status_bar, (Rect{0, 1392, 2560, 48}));
  EXPECT_EQ(layout.toolbar, (Rect{0, 1248, 2560, 144}));
  EXPECT_EQ(layout.panel.width, 608);
  // With the margin doubled, each slot is (2560 - 16) / 7 = 363 wide and the button is 8 narrower.
  EXPECT_EQ(layout.buttons[0].rect, (Rect{8, 1256, (2560 - 16) / 7 - 8, 56}));
}

// One row of the panel table: a square output and window size, whether info is on, and the
// expected visibility and panel width.
struct PanelCase {
  const char* name;
  std::int32_t width, height;
  bool info;
  bool visible;
  std::int32_t panel_width;
};

TEST(MakeLayout, PanelThresholds) {
  // The panel shows only when the output is at least 680 wide and 440 tall and info is switched
  // on. At the narrowest width it is 226 wide instead of 304.
  const PanelCase cases[] = {
      {"too narrow", 679, 800, true, false, 0},
      {"narrowest", 680, 440, true, true, 226},
      {"too low", 1200, 439, true, false, 0},
      {"wide", 1200, 800, true, true, 304},
      {"switched off", 1200, 800, false, false, 0},
  };
  for (const PanelCase& c : cases) {
    const Layout layout = make_layout(c.width, c.height, c.width, c.height, c.info);
    EXPECT_EQ(layout.panel_visible, c.visible) << c.name;
    EXPECT_EQ(layout.panel.width, c.panel_width) << c.name;
    // A hidden panel has width 0 at the right edge, so the map area then spans the whole width.
    EXPECT_EQ(layout.panel.x, c.width - c.panel_width) << c.name;
    EXPECT_EQ(layout.world.width, c.width - c.panel_width) << c.name;
  }
}

TEST(MakeLayout, OutputShorterThanTheTopBarLeavesOnlyTheTopBar) {
  // A 40-pixel output is shorter than the 52-pixel top bar. The top bar is clipped to 40 and every
  // other region gets no height.
  const Layout layout = make_layout(800, 40, 800, 40, true);
  EXPECT_EQ(layout.top_bar, (Rect{0, 0, 800, 40}));
  EXPECT_EQ(layout.status_bar.height, 0);
  EXPECT_EQ(layout.toolbar.height, 0);
  // The product is zero when either side is zero, so the check does not pin which side collapses.
  EXPECT_EQ(layout.panel.width * layout.panel.height, 0);
  EXPECT_EQ(layout.world.height, 0);
  // A rectangle with zero height contains no point, even on its top edge.
  EXPECT_FALSE(layout.world.contains(10, 40));
}

TEST(MakeLayout, AbsurdScaleDoesNotOverflow) {
  // A 2e9 scale over a 1-pixel window must not wrap the scaled measures to negative widths.
  const Layout layout = make_layout(2'000'000'000, 2'000'000'000, 1, 1, true);
  EXPECT_EQ(layout.scale, 2'000'000'000);
  EXPECT_GE(layout.info_button.width, 0);
}

TEST(Layout, HitTests) {
  const Layout layout = make_layout(1200, 800, 1200, 800, true);
  EXPECT_EQ(layout.button_at(4, 708), Action::Select);
  // Rectangles are half-open: 169.9 and 735.9 lie inside the first button (4 to 170, 708 to 736),
  // and x = 170 falls in the 4-pixel gap.
  EXPECT_EQ(layout.button_at(169.9, 735.9), Action::Select);
  EXPECT_EQ(layout.button_at(170, 708), std::nullopt);  // the gap between two buttons
  // The info button spans 1104 to 1192 and the debug button 1014 to 1098 in the top bar.
  EXPECT_EQ(layout.button_at(1110, 20), Action::ToggleInfo);
  EXPECT_EQ(layout.button_at(1020, 20), Action::ToggleDebug);
  EXPECT_EQ(layout.button_at(400, 300), std::nullopt);
  EXPECT_TRUE(layout.ui_at(400, 10));    // top bar
  EXPECT_TRUE(layout.ui_at(400, 750));   // toolbar
  EXPECT_TRUE(layout.ui_at(400, 790));   // status bar
  EXPECT_TRUE(layout.ui_at(1000, 300));  // panel
  EXPECT_FALSE(layout.ui_at(400, 300));  // map area
  // x = 1200 is the output's right edge, which is outside every half-open region.
  EXPECT_FALSE(layout.ui_at(1200, 300));
  // A zero-width rectangle contains nothing, even at its own x.
  EXPECT_FALSE((Rect{5, 5, 0, 10}).contains(5, 6));
}

// Five building rows and three inspection lines in a panel 120 pixels tall (at scale 1). Each
// notch scrolls 24 pixels; a line whose highlight would reach the title's band (rows 14 to 22)
// or whose text would pass the bottom edge is left out.
TEST(PanelLines, ScrolledLinesKeepOffTheTitleAndInsideTheBottomEdge) {
  // scroll is in scale-1 pixels. rows and lines are the indices expected to pass
  // panel_line_visible.
  struct Case {
    std::int64_t scroll;  // at scale 1
    std::vector<std::int64_t> rows;
    std::vector<std::int64_t> lines;
  };
  // Row i's text starts at 46 + 18i - scroll and shows only from 24 up to 109. For example, at
  // scroll 24 the rows sit at 22, 40, 58, 76 and 94, so rows 1 to 4 show.
  const Case cases[] = {
      {0, {0, 1, 2, 3}, {}},    // unscrolled: rows at 46 to 100, the fifth past the bottom
      {24, {1, 2, 3, 4}, {}},   // the first row at 22 would highlight into the title
      {48, {2, 3, 4}, {0}},     // the second row at 16 would overprint it
      {72, {3, 4}, {0, 1, 2}},  // the third row at 10 too
      {96, {}, {0, 1, 2}},      // the last row at 22
  };
  // Each case runs again at scale 2 with the scroll and panel height doubled. The same indices
  // must come out, so row and line positions scale linearly.
  for (const std::int64_t s : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scale " << s << " scroll " << c.scroll);
      std::vector<std::int64_t> rows;
      std::vector<std::int64_t> lines;
      for (std::int64_t i = 0; i < 5; ++i) {
        // The row's top for the scrolled panel is checked against the scaled panel height and
        // scale.
        if (panel_line_visible(panel_row_top(i, c.scroll * s, s), 120 * s, s)) rows.push_back(i);
      }
      for (std::int64_t k = 0; k < 3; ++k) {
        // Inspection lines are placed after all five rows, so they move with the same scroll.
        if (panel_line_visible(panel_inspection_top(5, k, c.scroll * s, s), 120 * s, s)) lines.push_back(k);
      }
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(lines, c.lines);
    }
  }
  // The edges: text from 24 (highlight from 22) on, and ending before the panel does.
  EXPECT_FALSE(panel_line_visible(23, 120, 1));
  EXPECT_TRUE(panel_line_visible(24, 120, 1));
  EXPECT_TRUE(panel_line_visible(109, 120, 1));
  // A text top of 110 in a 120-pixel panel is the first one refused at the bottom.
  EXPECT_FALSE(panel_line_visible(110, 120, 1));
  // At scale 2 the top threshold doubles to 48.
  EXPECT_FALSE(panel_line_visible(47, 240, 2));
  EXPECT_TRUE(panel_line_visible(48, 240, 2));
}

TEST(PlanRoad, LShapeFirstAlongXThenY) {
  const World world = open_world();
  // The path walks x from 10 to 13 on row 10, then y from 10 down to 8 on column 13. Both ends are
  // included.
  const RoadPlan plan = plan_road(world, Cell{10, 10}, Cell{13, 8});
  const std::vector<Cell> expected = {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {13, 9}, {13, 8}};
  EXPECT_EQ(plan.cells, expected);
  EXPECT_TRUE(plan.valid);
  EXPECT_EQ(plan.message, "Road ready");

  // Equal ends give a one-cell path that is still valid.
  const RoadPlan single = plan_road(world, Cell{4, 4}, Cell{4, 4});
  EXPECT_EQ(single.cells, (std::vector<Cell>{{4, 4}}));
  EXPECT_TRUE(single.valid);
}

TEST(PlanRoad, LengthLimit) {
  const World world = open_world();
  // The cell count is |dx| + |dy| + 1: 200 + 55 + 1 = 256, which is exactly the limit and is
  // accepted.
  const RoadPlan longest = plan_road(world, Cell{0, 0}, Cell{200, 55});
  EXPECT_EQ(longest.cells.size(), 256u);
  EXPECT_TRUE(longest.valid);
  EXPECT_EQ(longest.cells.back(), (Cell{200, 55}));

  // 200 + 56 + 1 = 257 exceeds the limit. An over-long drag keeps no cells at all.
  const RoadPlan too_long = plan_road(world, Cell{0, 0}, Cell{200, 56});
  EXPECT_TRUE(too_long.cells.empty());
  EXPECT_FALSE(too_long.valid);
  EXPECT_EQ(too_long.message, "Road drag exceeds 256 cells");

  // The distance is taken in 64 bits, so opposite extremes do not wrap to a short drag.
  const RoadPlan extreme = plan_road(world, Cell{INT32_MIN, INT32_MIN}, Cell{INT32_MAX, INT32_MAX});
  // From INT32_MIN to INT32_MAX on both axes, the distance stays huge instead of wrapping, so the
  // drag is refused.
  EXPECT_TRUE(extreme.cells.empty());
  EXPECT_EQ(extreme.message, "Road drag exceeds 256 cells");
}

TEST(PlanRoad, FirstRefusalIsTheMessageAndExistingRoadsStay) {
  World world = open_world();
  // Column 12 of row 10 is made unbuildable. The path also crosses an existing road at (11, 10)
  // and a clay source at (13, 9).
  world.buildable_mask[world.index(Cell{12, 10})] = 0;
  ASSERT_TRUE(world.execute({CommandType::PlaceRoad, Cell{11, 10}}).accepted);
  ASSERT_TRUE(world.execute({CommandType::PlaceClaySource, Cell{13, 9}}).accepted);

  const RoadPlan plan = plan_road(world, Cell{10, 10}, Cell{13, 8});
  // An invalid plan still keeps all six cells of the L. The existing road at (11, 10) is not a
  // refusal, and the unbuildable (12, 10) comes before the occupied (13, 9), so its message wins.
  EXPECT_EQ(plan.cells.size(), 6u);
  EXPECT_FALSE(plan.valid);
  EXPECT_EQ(plan.message, "Not sandbox-buildable");

  // On the 228-wide grid, cells 228 and 229 are off the edge.
  const RoadPlan outside = plan_road(world, Cell{226, 0}, Cell{229, 0});
  EXPECT_FALSE(outside.valid);
  EXPECT_EQ(outside.message, "Outside sandbox grid");
}

TEST(RoadPlan, MoveLeavesTheSourceEmpty) {
  const World world = open_world();
  RoadPlan plan = plan_road(world, Cell{1, 1}, Cell{3, 1});
  RoadPlan moved;
  moved = std::move(plan);
  // After the move assignment the target holds the plan, and the test pins that the source's
  // vector and string are empty.
  EXPECT_EQ(moved.cells.size(), 3u);
  EXPECT_TRUE(moved.valid);
  EXPECT_EQ(moved.message, "Road ready");
  EXPECT_TRUE(plan.cells.empty());
  EXPECT_TRUE(plan.message.empty());
}

TEST(CommitRoad, PlacesEveryNewCellAtOnce) {
  World world = open_world();
  ASSERT_TRUE(world.execute({CommandType::PlaceRoad, Cell{11, 10}}).accepted);
  // Counters are read after the first road, so the later comparisons count only the commit's own
  // commands.
  const std::uint64_t sequence = world.command_sequence;
  const std::uint64_t revision = world.road_revision;

  const RoadPlan plan = plan_road(world, Cell{10, 10}, Cell{13, 8});
  std::string message;
  // commit_road reports through the out-parameter and returns whether the road was placed.
  EXPECT_TRUE(commit_road(world, plan, message));
  EXPECT_EQ(message, "Road placed");
  for (const Cell& cell : plan.cells) EXPECT_EQ(world.object_at(cell), Object::Road);
  // Five new cells; the existing road issues no command.
  EXPECT_EQ(world.command_sequence, sequence + 5);
  // Each new road cell adds one command and one road revision. The pre-existing cell adds neither.
  EXPECT_EQ(world.road_revision, revision + 5);

  // A path made only of roads commits and changes nothing.
  const RoadPlan again = plan_road(world, Cell{10, 10}, Cell{13, 10});
  // Committing a plan of cells that are already roads succeeds with the same message and executes
  // nothing.
  EXPECT_TRUE(commit_road(world, again, message));
  EXPECT_EQ(message, "Road placed");
  EXPECT_EQ(world.command_sequence, sequence + 5);
}

TEST(CommitRoad, RefusalLeavesTheWorldUntouched) {
  World world = open_world();
  const RoadPlan plan = plan_road(world, Cell{10, 10}, Cell{13, 8});
  ASSERT_TRUE(plan.valid);
  // The world changes between planning and release: one cell of the path is now taken.
  ASSERT_TRUE(world.execute({CommandType::PlacePottery, Cell{13, 9}}).accepted);
  const std::string before = world.canonical_state();
  const std::uint64_t sequence = world.command_sequence;

  std::string message;
  // commit_road checks the plan against the current world. The later occupant at (13, 9) refuses
  // the whole path.
  EXPECT_FALSE(commit_road(world, plan, message));
  EXPECT_EQ(message, "Cell already occupied");
  // No cell is placed before the refusal, not even (10, 10) to (12, 10), which lie ahead of the
  // taken cell.
  EXPECT_EQ(world.canonical_state(), before);
  EXPECT_EQ(world.command_sequence, sequence);
  for (const Cell& cell : plan.cells) EXPECT_NE(world.object_at(cell), Object::Road);
}

TEST(CommitRoad, EmptyOrForeignPlans) {
  World world = open_world();
  std::string message;
  const RoadPlan none;
  // A default RoadPlan has no cells and is not valid.
  EXPECT_FALSE(commit_road(world, none, message));
  EXPECT_EQ(message, "Invalid road drag");

  const RoadPlan too_long = plan_road(world, Cell{0, 0}, Cell{0, 300});
  // A plan refused for length passes its own message through.
  EXPECT_FALSE(commit_road(world, too_long, message));
  EXPECT_EQ(message, "Road drag exceeds 256 cells");

  // A path that is not the L between its ends is refused rather than replaced.
  RoadPlan crooked;
  // The L from (1, 1) to (2, 2) goes along x first, through (2, 1). This path goes through (1, 2),
  // so it is refused even though its valid flag is set.
  crooked.cells = {{1, 1}, {1, 2}, {2, 2}};
  crooked.valid = true;
  EXPECT_FALSE(commit_road(world, crooked, message));
  EXPECT_EQ(message, "Invalid road drag");
  // None of the three refusals executed a command.
  EXPECT_EQ(world.command_sequence, 0u);
}

TEST(Topology, MasksOfRoadsAndPreviews) {
  World world = open_world();
  ASSERT_TRUE(world.execute({CommandType::PlaceRoad, Cell{5, 5}}).accepted);
  // The mask bits are 1 north, 2 east, 4 south and 8 west. A lone road has none, and a cell
  // without a road gets 0 as well.
  EXPECT_EQ(topology_for_road(world, Cell{5, 5}), 0);  // isolated
  EXPECT_EQ(topology_for_road(world, Cell{6, 5}), 0);  // not a road

  ASSERT_TRUE(world.execute({CommandType::PlaceRoad, Cell{5, 4}}).accepted);
  ASSERT_TRUE(world.execute({CommandType::PlaceClaySource, Cell{4, 5}}).accepted);
  // A building next to a road also sets its bit: the clay source at (4, 5) is west of (5, 5).
  EXPECT_EQ(topology_for_road(world, Cell{5, 5}), 1 + 8);  // road north, building west
  // (5, 4) sees only the road south of it.
  EXPECT_EQ(topology_for_road(world, Cell{5, 4}), 4);

  const std::vector<Cell> preview = {{6, 5}, {7, 5}, {7, 6}};
  // In preview masks both roads and preview cells connect. (5, 5) gains east (6, 5) on top of
  // north and west.
  EXPECT_EQ(topology_for_preview(world, preview, Cell{5, 5}), 1 + 2 + 8);
  // (6, 5) sees preview (7, 5) to the east and road (5, 5) to the west.
  EXPECT_EQ(topology_for_preview(world, preview, Cell{6, 5}), 2 + 8);
  EXPECT_EQ(topology_for_preview(world, preview, Cell{7, 5}), 4 + 8);
  // (7, 6) connects only north to (7, 5). A cell that is neither road nor preview gets 0.
  EXPECT_EQ(topology_for_preview(world, preview, Cell{7, 6}), 1);
  EXPECT_EQ(topology_for_preview(world, preview, Cell{9, 9}), 0);

  // Neighbours outside the grid connect to nothing.
  ASSERT_TRUE(world.execute({CommandType::PlaceRoad, Cell{0, 0}}).accepted);
  // At (0, 0) the north and west neighbours are off the grid, and east and south are empty.
  EXPECT_EQ(topology_for_road(world, Cell{0, 0}), 0);
}

}  // namespace
}  // namespace dunmarrow::sandbox_ui
