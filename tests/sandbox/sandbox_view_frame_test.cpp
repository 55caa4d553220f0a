// The sandbox view's keys, mouse, world drawing, HUD and overlays, driven headless over a
// synthetic data folder.
#include "sandbox/sandbox_view.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "sandbox/depth_order.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"
#include "still_input.h"

namespace dunmarrow {
namespace {

using sandbox_ui::Action;
using simulation::Cell;
using simulation::RulesProfile;
using testing::Rgba;

// Builds a key-down event for the keycode. repeat marks an auto-repeated press.
SDL_Event key_down(SDL_Keycode key, bool repeat = false) {
  SDL_Event event = testing::make_event(SDL_EVENT_KEY_DOWN);
  event.key.key = key;
  event.key.down = true;
  event.key.repeat = repeat;
  return event;
}

// Builds a press or release of the given mouse button at a screen point, with coordinates narrowed
// to SDL's float fields.
SDL_Event mouse_button(bool down, std::uint8_t button, scene::Point at) {
  SDL_Event event = testing::make_event(down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP);
  event.button.button = button;
  event.button.down = down;
  event.button.x = static_cast<float>(at.x);
  event.button.y = static_cast<float>(at.y);
  return event;
}

SDL_Event mouse_motion(scene::Point at) {
  SDL_Event event = testing::make_event(SDL_EVENT_MOUSE_MOTION);
  event.motion.x = static_cast<float>(at.x);
  event.motion.y = static_cast<float>(at.y);
  return event;
}

// Builds a wheel event. A positive amount is an upward turn, and the point is the cursor's
// position.
SDL_Event mouse_wheel(float amount, scene::Point at) {
  SDL_Event event = testing::make_event(SDL_EVENT_MOUSE_WHEEL);
  event.wheel.y = amount;
  event.wheel.mouse_x = static_cast<float>(at.x);
  event.wheel.mouse_y = static_cast<float>(at.y);
  return event;
}

// Each test gets a fresh temporary data folder, a 1000x700 headless SDL window and renderer, a
// key-state array with no key held, and the running flag the view clears to quit.
class SandboxFrameTest : public ::testing::Test {
 protected:
  // Loads the synthetic map, builds and initializes a view that reads the fixture's key array,
  // then swaps in an all-buildable 228x228 world under the given rules.
  std::unique_ptr<SandboxView> started_view(RulesProfile rules) {
    auto session = maps::load_stored_map_session(folder.root, folder.map_path,
                                                 maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable);
    auto view = std::make_unique<SandboxView>(std::move(session), false, rules);
    view->input = testing::still_input(keys.data());
    view->initialize(sdl.window(), sdl.renderer());
    // Every cell buildable, so placements do not hang on the synthetic terrain.
    view->world = std::make_unique<simulation::World>(228, 228, std::vector<std::uint8_t>(228 * 228, 1), rules);
    return view;
  }

  // Repeats the view's isometric projection. The cell is shifted by the geometry offset, x is (dx
  // - dy) * 40 and y is (dx + dy) * 20 + 20, and the camera maps that to the screen. The cell at
  // the offset itself gives the world point (0, 20).
  static scene::Point screen_of(const SandboxView& view, Cell cell) {
    const double o = view.geometry.offset;
    const double dx = cell.x - o;
    const double dy = cell.y - o;
    return view.camera.world_to_screen({(dx - dy) * 40.0, (dx + dy) * 20.0 + 20.0});
  }

  // Returns the centre of the action's button in the view's current layout.
  static scene::Point button_centre(const SandboxView& view, Action action) {
    const sandbox_ui::Rect& r = view.layout.buttons[static_cast<std::size_t>(action)].rect;
    return {r.x + r.width / 2.0, r.y + r.height / 2.0};
  }

  // All events go through the fixture's running flag, so tests can see whether the view asked to
  // stop.
  void send(SandboxView& view, const SDL_Event& event) { view.handle_event(event, running); }

  // A click is a left press and release at the same point.
  void click(SandboxView& view, scene::Point at) {
    send(view, mouse_button(true, SDL_BUTTON_LEFT, at));
    send(view, mouse_button(false, SDL_BUTTON_LEFT, at));
  }

  testing::TempDir temp;
  // Members are initialized in declaration order, so temp exists before the folder is written
  // under its path.
  fixtures::SyntheticDataFolder folder = fixtures::write_synthetic_data_folder(temp.path() / "data", {.declared_size = 226});
  testing::HeadlessSdl sdl{1000, 700};
  std::array<bool, SDL_SCANCODE_COUNT> keys{};
  bool running = true;
};

TEST_F(SandboxFrameTest, ButtonsActOnReleaseOverTheSameButton) {
  auto view = started_view(RulesProfile::ProductionV2);
  ASSERT_FALSE(view->tick_driver.paused);
  send(*view, mouse_button(true, SDL_BUTTON_LEFT, button_centre(*view, Action::Pause)));
  // The release over a different button than the press triggers neither button and clears the
  // pressed button.
  send(*view, mouse_button(false, SDL_BUTTON_LEFT, button_centre(*view, Action::Step)));
  EXPECT_FALSE(view->tick_driver.paused);
  EXPECT_FALSE(view->pressed_button);
  click(*view, button_centre(*view, Action::Pause));
  EXPECT_TRUE(view->tick_driver.paused);
  // A disabled button is pressed too, and its release reports the refusal.
  click(*view, button_centre(*view, Action::House));
  // The House button is unavailable here, and its click sets this status.
  EXPECT_EQ(view->status, "Tool unavailable or building limit reached");
}

TEST_F(SandboxFrameTest, APotteryIsPlacedAtTheReleaseCell) {
  auto view = started_view(RulesProfile::ProductionV2);
  // The digit key selects tool 3, which places a pottery.
  send(*view, key_down(SDLK_3));
  ASSERT_EQ(view->tool, 3);
  const Cell press{100, 100};
  const Cell release{104, 100};
  send(*view, mouse_button(true, SDL_BUTTON_LEFT, screen_of(*view, press)));
  // The placement happens on release and uses the release cell, not the press cell, as one
  // command.
  send(*view, mouse_button(false, SDL_BUTTON_LEFT, screen_of(*view, release)));
  EXPECT_EQ(view->world->object_at(release), simulation::Object::Pottery);
  EXPECT_EQ(view->world->object_at(press), simulation::Object::Empty);
  EXPECT_EQ(view->selected, release);
  EXPECT_EQ(view->world->command_sequence, 1u);
}

TEST_F(SandboxFrameTest, RoadDragCommitsOnReleaseAndRightClickCancels) {
  auto view = started_view(RulesProfile::ProductionV2);
  send(*view, key_down(SDLK_1));
  send(*view, mouse_button(true, SDL_BUTTON_LEFT, screen_of(*view, {100, 100})));
  // Motion during a drag replans the road from the press cell: (100..103, 100) is four cells.
  send(*view, mouse_motion(screen_of(*view, {103, 100})));
  EXPECT_EQ(view->road_plan.cells.size(), 4u);
  // A right press cancels the drag, so the following left release commits nothing.
  send(*view, mouse_button(true, SDL_BUTTON_RIGHT, screen_of(*view, {103, 100})));
  EXPECT_FALSE(view->drag_start);
  send(*view, mouse_button(false, SDL_BUTTON_LEFT, screen_of(*view, {103, 100})));
  EXPECT_EQ(view->world->command_sequence, 0u);

  send(*view, mouse_button(true, SDL_BUTTON_LEFT, screen_of(*view, {100, 100})));
  // The release alone plans and commits the L (100,100), (101,100), (102,100), (102,101): four
  // commands.
  send(*view, mouse_button(false, SDL_BUTTON_LEFT, screen_of(*view, {102, 101})));
  EXPECT_EQ(view->status, "Road placed");
  EXPECT_EQ(view->world->command_sequence, 4u);
  EXPECT_EQ(view->world->object_at({102, 101}), simulation::Object::Road);
}

TEST_F(SandboxFrameTest, HelpBlocksTheMouseAndMostKeys) {
  auto view = started_view(RulesProfile::ProductionV2);
  const double zoom = view->camera.zoom;
  // The ? key opens help and reports how to close it.
  send(*view, key_down(SDLK_QUESTION));
  EXPECT_TRUE(view->help_visible);
  EXPECT_EQ(view->status, "Help opened; press H or ? to close");
  send(*view, mouse_wheel(2.0f, screen_of(*view, {100, 100})));
  send(*view, mouse_motion(screen_of(*view, {100, 100})));
  send(*view, key_down(SDLK_SPACE));
  // While help is shown the wheel does not zoom, motion does not set hover, and Space does not
  // pause.
  EXPECT_DOUBLE_EQ(view->camera.zoom, zoom);
  EXPECT_FALSE(view->hover);
  EXPECT_FALSE(view->tick_driver.paused);
  // With help shown, Escape closes it instead of quitting, so running stays true.
  send(*view, key_down(SDLK_ESCAPE));
  EXPECT_FALSE(view->help_visible);
  EXPECT_EQ(view->status, "Help closed");
  EXPECT_TRUE(running);
}

TEST_F(SandboxFrameTest, KeysActOnceAndCycleSpeedAndZoom) {
  auto view = started_view(RulesProfile::ProductionV2);
  send(*view, key_down(SDLK_SPACE));
  // The auto-repeated Space is ignored, so the first press's pause stands.
  send(*view, key_down(SDLK_SPACE, true));
  EXPECT_TRUE(view->tick_driver.paused);

  std::vector<int> speeds;
  for (const SDL_Keycode key : {SDLK_PLUS, SDLK_PLUS, SDLK_EQUALS, SDLK_MINUS, SDLK_KP_MINUS, SDLK_MINUS}) {
    send(*view, key_down(key));
    speeds.push_back(view->tick_driver.speed);
  }
  // + and = double the speed up to 4, and both minus keys halve it down to 1.
  EXPECT_EQ(speeds, (std::vector<int>{2, 4, 4, 2, 1, 1}));

  view->camera.zoom = 1.0;
  std::vector<double> zooms;
  for (int k = 0; k < 3; ++k) {
    send(*view, key_down(SDLK_Z));
    zooms.push_back(view->camera.zoom);
  }
  // Z cycles the zoom 1, 2, 4 and back to 1.
  EXPECT_EQ(zooms, (std::vector<double>{2.0, 4.0, 1.0}));

  // Under the logistics profile the digit 5 names no tool.
  auto logistics = started_view(RulesProfile::LogisticsV1);
  send(*logistics, key_down(SDLK_5));
  // The test expects tool 4 after 5 and tool 3 after 3.
  EXPECT_EQ(logistics->tool, 4);
  send(*logistics, key_down(SDLK_3));
  EXPECT_EQ(logistics->tool, 3);
}

TEST_F(SandboxFrameTest, ShiftedCharactersActAsTyped) {
  auto view = started_view(RulesProfile::ProductionV2);
  // Shift and / on a US keyboard is ?: it opens help and, with help shown, closes it.
  send(*view, testing::key_event(SDLK_SLASH, SDL_SCANCODE_SLASH, SDL_KMOD_LSHIFT));
  EXPECT_TRUE(view->help_visible);
  EXPECT_EQ(view->status, "Help opened; press H or ? to close");
  send(*view, testing::key_event(SDLK_SLASH, SDL_SCANCODE_SLASH, SDL_KMOD_RSHIFT));
  EXPECT_FALSE(view->help_visible);
  EXPECT_EQ(view->status, "Help closed");
  // A layout with a ? key of its own sends the character's code.
  send(*view, testing::key_event(SDLK_QUESTION, SDL_SCANCODE_MINUS));
  EXPECT_TRUE(view->help_visible);
  send(*view, testing::key_event(SDLK_QUESTION, SDL_SCANCODE_MINUS));
  EXPECT_FALSE(view->help_visible);

  // A plain / is bound to nothing.
  view->status = "before";
  send(*view, testing::key_event(SDLK_SLASH, SDL_SCANCODE_SLASH));
  EXPECT_FALSE(view->help_visible);
  EXPECT_EQ(view->status, "before");

  // Shift and = is +, and Shift and - (an underscore) still slows down.
  send(*view, testing::key_event(SDLK_EQUALS, SDL_SCANCODE_EQUALS, SDL_KMOD_LSHIFT));
  EXPECT_EQ(view->tick_driver.speed, 2);
  send(*view, testing::key_event(SDLK_EQUALS, SDL_SCANCODE_EQUALS, SDL_KMOD_LSHIFT));
  EXPECT_EQ(view->tick_driver.speed, 4);
  // The keypad minus with Num Lock in the modifiers halves the speed from 4 to 2.
  send(*view, testing::key_event(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, SDL_KMOD_NUM));
  EXPECT_EQ(view->tick_driver.speed, 2);
  // Shift held over a digit still picks the tool.
  send(*view, testing::key_event(SDLK_3, SDL_SCANCODE_3, SDL_KMOD_LSHIFT));
  EXPECT_EQ(view->tool, 3);
}

TEST_F(SandboxFrameTest, EscapeClosesGestureThenLeavesOrAsksForTheMenu) {
  auto view = started_view(RulesProfile::ProductionV2);
  send(*view, key_down(SDLK_1));
  send(*view, mouse_button(true, SDL_BUTTON_LEFT, screen_of(*view, {100, 100})));
  // With a drag in progress Escape only ends the drag, and the view keeps running.
  send(*view, key_down(SDLK_ESCAPE));
  EXPECT_FALSE(view->drag_start);
  EXPECT_TRUE(running);
  view->menu_mode = true;
  // In menu mode Escape requests the menu instead of stopping.
  send(*view, key_down(SDLK_ESCAPE));
  EXPECT_TRUE(view->menu_requested);
  EXPECT_TRUE(running);
  view->menu_mode = false;
  // Outside menu mode, with nothing open, Escape clears running.
  send(*view, key_down(SDLK_ESCAPE));
  EXPECT_FALSE(running);
}

TEST_F(SandboxFrameTest, WheelZoomKeepsToTheFitRangeAndPanelScrollAddsFractions) {
  auto view = started_view(RulesProfile::ProductionV2);
  const scene::Point centre = screen_of(*view, {114, 114});
  // Eighty notches each way pin the zoom to its limits 0.05 and 8.0.
  for (int k = 0; k < 80; ++k) send(*view, mouse_wheel(-1.0f, centre));
  EXPECT_DOUBLE_EQ(view->camera.zoom, 0.05);
  for (int k = 0; k < 80; ++k) send(*view, mouse_wheel(1.0f, centre));
  EXPECT_DOUBLE_EQ(view->camera.zoom, 8.0);

  // Nine buildings overflow the panel; quarter steps scroll once four have come in.
  std::vector<Cell> spots = {{20, 20}, {24, 20}, {28, 20}};
  view->world->execute({simulation::CommandType::PlaceClaySource, spots[0]});
  view->world->execute({simulation::CommandType::PlacePottery, spots[1]});
  view->world->execute({simulation::CommandType::PlaceWarehouse, spots[2]});
  const sandbox_ui::Rect& panel = view->layout.panel;
  ASSERT_GT(panel.width, 0);
  // The panel is forced 60 tall so the three buildings' rows overflow it.
  view->layout.panel.height = 60;
  const scene::Point in_panel{panel.x + 20.0, panel.y + 30.0};
  // Fractions of a notch add up. Three quarters scroll nothing, and the fourth completes one notch
  // of 24 pixels downwards.
  for (int k = 0; k < 3; ++k) send(*view, mouse_wheel(-0.25f, in_panel));
  EXPECT_EQ(view->panel_scroll, 0);
  send(*view, mouse_wheel(-0.25f, in_panel));
  EXPECT_EQ(view->panel_scroll, 24);
  // Ten more notches stop at the largest scroll, 86.
  for (int k = 0; k < 10; ++k) send(*view, mouse_wheel(-1.0f, in_panel));
  // Three rows and two inspection lines: 18 x 5 + 56 - 60.
  EXPECT_EQ(view->panel_scroll, 86);

  // What was carried one way is dropped when the wheel turns: one notch back scrolls back.
  std::vector<std::int32_t> scrolls;
  for (const float amount : {1.0f, -0.5f, 1.0f, 0.5f, -1.0f}) {
    send(*view, mouse_wheel(amount, in_panel));
    scrolls.push_back(view->panel_scroll);
  }
  // +1 scrolls back to 62. -0.5 is carried, but the next +1 drops it and scrolls a full notch to
  // 38. +0.5 is carried and then dropped by -1, which returns to 62.
  EXPECT_EQ(scrolls, (std::vector<std::int32_t>{62, 62, 38, 38, 62}));
}

TEST_F(SandboxFrameTest, ScrolledPanelPicksOnlyTheRowsItDraws) {
  auto view = started_view(RulesProfile::ProductionV2);
  view->world->execute({simulation::CommandType::PlaceClaySource, {20, 20}});
  view->world->execute({simulation::CommandType::PlacePottery, {24, 20}});
  view->world->execute({simulation::CommandType::PlaceWarehouse, {28, 20}});
  const sandbox_ui::Rect& panel = view->layout.panel;
  ASSERT_GT(panel.width, 0);
  // Two notches down: the rows' texts start at -2, 16 and 34, and only the third is drawn.
  view->panel_scroll = 48;
  // The click lands in the hidden second row's band, so it selects nothing.
  click(*view, {panel.x + 20.0, panel.y + 18.0});  // on the title, over the hidden second row
  EXPECT_EQ(view->selected, std::nullopt);
  // The third row is the warehouse, the third building placed.
  click(*view, {panel.x + 20.0, panel.y + 36.0});
  EXPECT_EQ(view->selected, (Cell{28, 20}));
}

TEST_F(SandboxFrameTest, MergedOrderAndPainterCountersInBothModes) {
  auto view = started_view(RulesProfile::ProductionV2);
  sdl.use_target(1000, 700);
  // In the merged painter an empty sandbox world still visits every stored item and builds the
  // stored order once.
  ASSERT_TRUE(view->render());
  const std::uint64_t stored = view->stored_renderer.items.size();
  EXPECT_EQ(view->stored_items_visited, stored);
  EXPECT_EQ(view->sandbox_items, 0u);
  EXPECT_EQ(view->stored_before_sandbox_count, 0u);
  EXPECT_EQ(view->stored_order_builds, 1u);

  view->world->execute({simulation::CommandType::PlaceRoad, {100, 100}});
  view->world->execute({simulation::CommandType::PlaceClaySource, {101, 100}});
  ASSERT_TRUE(view->render());
  EXPECT_EQ(view->stored_items_visited, stored);
  // The road, the clay source and its courier standing on the source's cell after it.
  EXPECT_EQ(view->sandbox_items, 3u);
  EXPECT_EQ(view->stored_before_sandbox_count + (stored - view->stored_before_sandbox_count), stored);
  EXPECT_EQ(view->sandbox_before_stored_count, 3u);
  ASSERT_EQ(view->draw_instances.size(), 3u);
  EXPECT_EQ(view->draw_instances[0].kind, 1);
  EXPECT_EQ(view->draw_instances[1].kind, 2);
  EXPECT_EQ(view->draw_instances[1].id, 1u);
  EXPECT_EQ(view->draw_instances[2].kind, 3);
  EXPECT_EQ(view->draw_instances[2].y, view->draw_instances[1].y);

  // F7 switches to the legacy painter, which visits no stored items through the merge and leaves
  // both merge counters at zero.
  send(*view, key_down(SDLK_F7));
  EXPECT_EQ(view->status, "Depth painter: legacy");
  ASSERT_TRUE(view->render());
  EXPECT_EQ(view->stored_items_visited, 0u);
  EXPECT_EQ(view->stored_before_sandbox_count, 0u);
  EXPECT_EQ(view->sandbox_before_stored_count, 0u);
  EXPECT_EQ(view->sandbox_items, 3u);
}

TEST_F(SandboxFrameTest, ARoadIsDrawnOverTheStoredTileOfItsCell) {
  auto view = started_view(RulesProfile::ProductionV2);
  sdl.use_target(1000, 700);
  view->camera.zoom = 2.0;
  // At zoom 2 the camera is centred on cell (114, 114) within the map area, which starts below the
  // top bar.
  view->camera.center_on(view->world_for({114.5, 114.5}));
  view->camera.offset.x += view->layout.world.x;
  view->camera.offset.y += view->layout.world.y;
  view->world->execute({simulation::CommandType::PlaceRoad, {114, 114}});
  // render recomputes the layout but keeps the camera while the map area stays.
  ASSERT_TRUE(view->render());
  const scene::Point centre = screen_of(*view, {114, 114});
  // The pixel 10 right and 3 down from the cell's point must be the road's colour, not the stored
  // tile's.
  const Rgba pixel = sdl.read().at(static_cast<int>(centre.x) + 10, static_cast<int>(centre.y) + 3);
  EXPECT_EQ(pixel, (Rgba{225, 174, 65, 166}));
}

TEST_F(SandboxFrameTest, AnInvalidDragIsAllRedWithoutAHoverDiamond) {
  auto view = started_view(RulesProfile::ProductionV2);
  sdl.use_target(1000, 700);
  view->camera.zoom = 2.0;
  view->camera.center_on(view->world_for({114.5, 114.5}));
  view->camera.offset.y += view->layout.world.y;
  // The warehouse on (116, 114) makes the drag from 114 to 117 invalid. The hover is set on the
  // drag's end cell.
  view->world->execute({simulation::CommandType::PlaceWarehouse, {116, 114}});
  view->tool = 1;
  view->drag_start = Cell{114, 114};
  view->road_plan = sandbox_ui::plan_road(*view->world, {114, 114}, {117, 114});
  ASSERT_FALSE(view->road_plan.valid);
  view->hover = Cell{117, 114};
  ASSERT_TRUE(view->render());
  const testing::Readback pixels = sdl.read();
  // Every sampled path cell, including the hovered end cell, shows the same refusal colour. The
  // cell under the warehouse is not sampled.
  for (const int x : {114, 115, 117}) {
    const scene::Point c = screen_of(*view, {x, 114});
    EXPECT_EQ(pixels.at(static_cast<int>(c.x) + 10, static_cast<int>(c.y) + 3), (Rgba{245, 60, 65, 166})) << x;
  }
}

TEST_F(SandboxFrameTest, APlaceholderBlockStaysVisibleAtATinyZoom) {
  auto view = started_view(RulesProfile::ProductionV2);
  sdl.use_target(1000, 700);
  // At zoom 0.05 a cell spans only a few pixels, yet the pottery's block still covers the point 5
  // above the cell's centre.
  view->camera.zoom = 0.05;
  view->camera.center_on(view->world_for({114.5, 114.5}));
  view->camera.offset.y += view->layout.world.y;
  view->world->execute({simulation::CommandType::PlacePottery, {114, 114}});
  ASSERT_TRUE(view->render());
  const scene::Point c = screen_of(*view, {114, 114});
  // The block is 5 pixels wide and stands 7.5 pixels up from the diamond's centre.
  EXPECT_EQ(sdl.read().at(static_cast<int>(c.x), static_cast<int>(c.y) - 5), (Rgba{220, 95, 245, 255}));
}

// A courier sorts with the farther cell of its step, so the road it walks onto is not painted
// over its marker; standing on a cell it sorts with that cell, after the cell's building.
TEST_F(SandboxFrameTest, ACourierBetweenTwoRoadCellsStaysVisible) {
  auto view = started_view(RulesProfile::ProductionV2);
  sdl.use_target(1000, 700);
  view->camera.zoom = 2.0;
  view->camera.center_on(view->world_for({102.5, 100.0}));
  view->camera.offset.y += view->layout.world.y;
  // Roads run from (100, 100) to (105, 100). The clay source at (100, 101) supplies couriers[0].
  for (int x = 100; x <= 105; ++x) view->world->execute({simulation::CommandType::PlaceRoad, {x, 100}});
  view->world->execute({simulation::CommandType::PlaceClaySource, {100, 101}});
  constexpr Rgba body{100, 240, 255, 255};
  struct Case {
    Cell from;
    Cell to;
  };
  // Both directions along the same edge are tried, so the courier stands halfway between the two
  // road cells either way.
  for (const Case c : {Case{{102, 100}, {103, 100}}, Case{{103, 100}, {102, 100}}}) {
    SCOPED_TRACE(c.from.x);
    simulation::CourierState& courier = view->world->couriers[0];
    courier.enabled = true;
    courier.role = simulation::CourierRole::Clay;
    courier.phase = simulation::CourierPhase::Delivering;
    courier.path = {c.from, c.to};
    courier.path_vertex = 0;
    courier.edge_progress = 5;
    courier.route_pending = false;
    courier.cargo = 0;
    // Courier id 1 is couriers[0]. Five units of edge progress put it at the edge's midpoint, x =
    // 102.5.
    ASSERT_EQ(view->world->courier_position(1), (simulation::Position{102.5, 100.0}));
    ASSERT_TRUE(view->render());
    ASSERT_EQ(view->couriers_drawn, 1);
    // Marker 20 pixels wide, shifted 5 to the left for courier 1.
    const scene::Point centre = view->camera.world_to_screen(view->world_for({102.5, 100.0}));
    const testing::Readback pixels = sdl.read();
    // Three samples down the marker's column must all be body colour, so neither road cell paints
    // over it.
    for (const int dy : {-8, 0, 8}) {
      EXPECT_EQ(pixels.at(static_cast<int>(centre.x) - 5, static_cast<int>(centre.y) + dy), body) << dy;
    }
  }
}

TEST_F(SandboxFrameTest, RenderIntoATargetAtScaleTwoDrawsHelpAndReturnsTrue) {
  auto view = started_view(RulesProfile::ProductionV2);
  // A 2000x1400 target is twice the 1000x700 window, so the layout picks scale 2.
  sdl.use_target(2000, 1400);
  view->help_visible = true;
  ASSERT_TRUE(view->render());
  EXPECT_EQ(view->layout.scale, 2);
  const testing::Readback pixels = sdl.read();
  // The help panel starts 24 pixels into the map area at scale 2.
  const sandbox_ui::Rect area = view->layout.world;
  EXPECT_EQ(pixels.at(area.x + 30, area.y + 30), (Rgba{12, 19, 30, 248}));
  // 20 pixels in lies before the help panel's 24-pixel inset and 30 pixels in lies on it, which
  // bounds where the panel begins.
  EXPECT_NE(pixels.at(area.x + 20, area.y + 20), (Rgba{12, 19, 30, 248}));
}

TEST_F(SandboxFrameTest, ProfileSettersWaitForInitialize) {
  auto session = maps::load_stored_map_session(folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                               maps::StoredGraphicsProfile::Slot8RuntimeTable);
  SandboxView view(std::move(session), false, RulesProfile::LogisticsV1);
  // Before initialize the setter only records the path and loads no profile.
  view.set_walker_visuals(temp.path() / "walkers.json");
  EXPECT_EQ(view.walker_visuals_path, temp.path() / "walkers.json");
  EXPECT_FALSE(view.walker_profile);
  // initialize loads the recorded walker visuals and refuses them under LogisticsV1.
  EXPECT_THROW_MSG(view.initialize(sdl.window(), sdl.renderer()), std::runtime_error,
                   "walker visuals require a production sandbox profile");
  // shutdown is called on the view whose initialize threw.
  view.shutdown();
  // A failed load keeps what was there and leaves the counters alone.
  auto production = started_view(RulesProfile::ProductionV2);
  production->road_sprite_draws = 7;
  // A missing road file throws, the road profile stays empty and the draw counter keeps its 7.
  EXPECT_ANY_THROW(production->set_road_visuals(temp.path() / "missing.json"));
  EXPECT_FALSE(production->road_profile);
  EXPECT_EQ(production->road_sprite_draws, 7u);
  // With no walker profile the display stats report schema 0 and no decoded assets.
  const SandboxView::WalkerDisplayStats stats = production->walker_display_stats();
  EXPECT_EQ(stats.schema_version, 0);
  EXPECT_TRUE(stats.decoded_frame_assets.empty());
  EXPECT_FALSE(production->road_display_stats().configured);
}

// A save may carry counters at their largest values. Where the view ticks or executes, the
// exhausted counter stops the clock with its message and leaves the world as it was before
// that tick or command; the sandbox can still be saved, loaded and left.
TEST_F(SandboxFrameTest, AnExhaustedCounterPausesWithItsMessageAndKeepsTheWorld) {
  constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  const std::filesystem::path save_file = temp.path() / "saves" / "full.json";
  // Like started_view, but it also configures saving to saves/full.json before initialize, and it
  // gives the view's own buildable mask the all-buildable grid too.
  const auto full_view = [&](RulesProfile rules) {
    auto session = maps::load_stored_map_session(folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable);
    auto view = std::make_unique<SandboxView>(std::move(session), false, rules);
    view->input = testing::still_input(keys.data());
    view->configure_save(folder.root, folder.map_path, save_file, std::nullopt);
    view->initialize(sdl.window(), sdl.renderer());
    view->buildable_mask.assign(228 * 228, 1);
    view->world = std::make_unique<simulation::World>(228, 228, view->buildable_mask, rules);
    return view;
  };
  struct Case {
    const char* name;
    RulesProfile rules;
    std::function<void(SandboxView&)> prepare;  // the world before the failing step
    std::function<void(SandboxView&)> fail;
    std::string message;
    // ticks_before is replayed on a copy to build the expected snapshot.
    int ticks_before = 0;  // whole ticks that still fit before the counter is full
  };
  // The two clock cases fail inside update, the step key fails in a single tick, and the two
  // command cases fail on execute after a click or a drag.
  const std::vector<Case> cases = {
      {"running clock", RulesProfile::LogisticsV1, [](SandboxView& view) { view.world->ticks = largest - 1; },
       // Four ticks fall due: the first still fits, the second cannot be counted.
       [](SandboxView& view) { view.update(0.2); }, "sandbox tick counter exhausted", 1},
      {"clay total", RulesProfile::ProductionV2,
       [](SandboxView& view) {
         ASSERT_TRUE(view.world->execute({simulation::CommandType::PlaceClaySource, {100, 100}}).accepted);
         // The source's progress is set to 99 and the clay total to its maximum, so the next
         // extraction cannot be counted.
         view.world->clay_extracted_total = largest;
         for (simulation::BuildingState& building : view.world->buildings) {
           if (building.kind == simulation::Object::ClaySource) building.progress = 99;
         }
       },
       [](SandboxView& view) { view.update(0.06); }, "Clay total exhausted"},
      {"single step key", RulesProfile::ProductionV2,
       [](SandboxView& view) {
         view.tick_driver.paused = true;
         view.world->ticks = largest;
       },
       [this](SandboxView& view) { send(view, key_down(SDLK_PERIOD)); }, "sandbox tick counter exhausted"},
      {"placement on release", RulesProfile::ProductionV2,
       [](SandboxView& view) { view.world->command_sequence = largest; },
       [this](SandboxView& view) {
         send(view, key_down(SDLK_3));
         click(view, screen_of(view, {100, 100}));
       },
       "sandbox command counter exhausted"},
      {"road drag", RulesProfile::ProductionV2, [](SandboxView& view) { view.world->command_sequence = largest; },
       [this](SandboxView& view) {
         send(view, key_down(SDLK_1));
         send(view, mouse_button(true, SDL_BUTTON_LEFT, screen_of(view, {100, 100})));
         send(view, mouse_motion(screen_of(view, {103, 100})));
         // With the command counter full, the drag plan itself is invalid with the counter's
         // message, and rendering that plan still succeeds.
         EXPECT_FALSE(view.road_plan.valid);
         EXPECT_EQ(view.road_plan.message, "sandbox command counter exhausted");
         sdl.use_target(1000, 700);
         EXPECT_TRUE(view.render());
         send(view, mouse_button(false, SDL_BUTTON_LEFT, screen_of(view, {103, 100})));
       },
       "sandbox command counter exhausted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = full_view(c.rules);
    // The save at tick 0 happens before the counters are raised, so F9 later has a world to return
    // to.
    send(*view, key_down(SDLK_F5));
    ASSERT_EQ(view->status, "Saved tick 0");
    c.prepare(*view);
    // Only the running-clock and clay-total cases leave the clock running. Command failures and
    // the paused step key are not resumed below.
    const bool running_clock = !view->tick_driver.paused && c.message.rfind("sandbox command", 0) != 0;
    // The expected world: the ticks that fit, and nothing of the failing step.
    simulation::World fitting = *view->world;
    for (int k = 0; k < c.ticks_before; ++k) fitting.tick();
    const simulation::WorldSnapshot expected = fitting.snapshot();
    // The failure is handled inside the view, and nothing escapes to the caller.
    ASSERT_NO_THROW(c.fail(*view));
    EXPECT_EQ(view->world->snapshot(), expected);
    EXPECT_TRUE(view->tick_driver.paused);
    // Pausing also clears the accumulated time, so no due ticks are left to replay.
    EXPECT_EQ(view->tick_driver.accumulator, 0.0);
    EXPECT_EQ(view->status, c.message);
    if (running_clock) {
      // Running again meets the same counter and stops again.
      send(*view, key_down(SDLK_SPACE));
      ASSERT_NO_THROW(view->update(0.06));
      EXPECT_TRUE(view->tick_driver.paused);
    }

    // The keys still answer: a save is attempted and reported, the earlier save loads.
    const std::uint64_t requests = view->save_load_requests;
    // A save is attempted even with full counters, and its status starts with "Save" whether or
    // not it succeeded.
    ASSERT_NO_THROW(send(*view, key_down(SDLK_F5)));
    EXPECT_EQ(view->save_load_requests, requests + 1);
    EXPECT_EQ(view->status.rfind("Save", 0), 0u) << view->status;
    send(*view, key_down(SDLK_F9));
    EXPECT_EQ(view->status, "Loaded tick 0 (paused)");
    EXPECT_EQ(view->world->ticks, 0u);
    // Escape in the previous case cleared running, so it is reset before checking that Escape
    // still quits.
    running = true;
    send(*view, key_down(SDLK_ESCAPE));
    EXPECT_FALSE(running);
  }
}

// The headless checks drive the view through these; a full counter stays their failure.
TEST_F(SandboxFrameTest, TickOnceAndExecuteStillThrowAtAFullCounter) {
  auto view = started_view(RulesProfile::ProductionV2);
  view->world->ticks = std::numeric_limits<std::uint64_t>::max();
  // Unlike update and the event handler, these entry points let the overflow_error out with the
  // counter's message.
  EXPECT_THROW_MSG(view->tick_once(), std::overflow_error, "sandbox tick counter exhausted");
  view->world->command_sequence = std::numeric_limits<std::uint64_t>::max();
  EXPECT_THROW_MSG(view->execute({simulation::CommandType::PlaceRoad, {100, 100}}), std::overflow_error,
                   "sandbox command counter exhausted");
}

// What the layout update throws goes to the host unchanged, and the view it leaves behind
// still shuts down cleanly.
TEST_F(SandboxFrameTest, FailuresPassToTheHostAndLeaveAViewThatShutsDown) {
  struct Case {
    const char* name;
    std::function<void(SandboxView&)> fail;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      // A window that SDL no longer knows makes every layout update fail.
      {"layout on resize",
       [](SandboxView& view) {
         view.window = nullptr;
         bool running = true;
         // A local flag stands in for the fixture's running, since this lambda does not capture
         // the fixture.
         view.handle_event(testing::make_event(SDL_EVENT_WINDOW_RESIZED), running);
       },
       "cannot read the window size: "},
      {"layout in render",
       [](SandboxView& view) {
         view.window = nullptr;
         (void)view.render();
       },
       "cannot read the window size: "},
  };
  sdl.use_target(1000, 700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = started_view(RulesProfile::ProductionV2);
    std::string message;
    try {
      c.fail(*view);
    } catch (const std::exception& error) {
      message = error.what();
    }
    // Only the prefix is compared, since the rest of the message is whatever SDL reports.
    EXPECT_EQ(message.substr(0, c.message_start.size()), c.message_start);
    view->shutdown();
    // A second shutdown is accepted after the first. Afterwards the world is released, the
    // renderer is null and no stored textures are alive.
    view->shutdown();
    EXPECT_FALSE(view->world);
    EXPECT_EQ(view->renderer, nullptr);
    EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), 0);
  }
}

}  // namespace
}  // namespace dunmarrow
