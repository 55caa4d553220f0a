// The sandbox view's life cycle, layout and camera, actions, save and load keys and demo,
// driven headless over a synthetic data folder.
#include "sandbox/sandbox_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "maps/terrain_projection.h"
#include "persistence/save_reader.h"
#include "sandbox/demo_layout.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

using sandbox_ui::Action;
using simulation::Cell;
using simulation::CommandType;
using simulation::RulesProfile;

// Fixture for the view tests: a temporary directory holding a synthetic data folder, a headless
// 1000 x 700 SDL window, and a pointer position and key array that the view reads through replaced
// input callbacks. Members initialise in declaration order, so temp must stay above folder and
// save_file, whose initialisers call temp.path().
class SandboxViewTest : public ::testing::Test {
 protected:
  // Builds a view without initializing it, so a test can still call configure_save (which throws
  // once initialize has run) or skip it entirely.
  std::unique_ptr<SandboxView> make_view(RulesProfile rules, bool demo = false) {
    auto session = maps::load_stored_map_session(folder.root, folder.map_path,
                                                 maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable);
    auto view = std::make_unique<SandboxView>(std::move(session), demo, rules);
    // The lambdas capture this, so a view must not outlive its fixture. The mouse always reports
    // no buttons held; only the position moves, through the pointer field.
    view->input.mouse_state = [this](float* x, float* y) {
      *x = pointer.x;
      *y = pointer.y;
      return SDL_MouseButtonFlags{0};
    };
    // Reports every scancode, so a test drives held keys by setting keys[...] before calling
    // update.
    view->input.keyboard_state = [this](int* count) {
      *count = SDL_SCANCODE_COUNT;
      return keys.data();
    };
    return view;
  }

  // Configures the save before initialize, the only order accepted. A document given here is
  // restored, paused, by initialize (see PendingSaveIsRestoredPausedByInitialize).
  std::unique_ptr<SandboxView> started_view(RulesProfile rules, bool demo = false,
                                            std::optional<persistence::SaveDocument> document = {}) {
    auto view = make_view(rules, demo);
    view->configure_save(folder.root, folder.map_path, save_file, std::move(document));
    view->initialize(sdl.window(), sdl.renderer());
    return view;
  }

  // A free buildable cell of the view's world, found from the top-left.
  static Cell free_cell(const SandboxView& view, int skip = 0) {
    for (int y = 0; y < view.world->height; ++y) {
      for (int x = 0; x < view.world->width; ++x) {
        // skip is decremented only for buildable cells because && short-circuits, so skip = 3
        // returns the fourth buildable cell in row-major order.
        if (view.world->buildable(Cell{x, y}) && skip-- == 0) return Cell{x, y};
      }
    }
    // The failure is non-fatal; the default Cell is returned so the calling test carries on and
    // reports its own mismatches.
    ADD_FAILURE() << "no buildable cell";
    return {};
  }

  testing::TempDir temp;
  fixtures::SyntheticDataFolder folder =
      fixtures::write_synthetic_data_folder(temp.path() / "data", {.declared_size = 226});
  // Outside the data folder on purpose: a target inside it is refused, as
  // RefusedLoadsLeaveTheViewAsItWas shows.
  std::filesystem::path save_file = temp.path() / "saves" / "sandbox.json";
  testing::HeadlessSdl sdl{1000, 700};
  // Starts off the window's top-left, so the view has no mouse position until a test moves the
  // pointer.
  scene::Point pointer{-1.0, -1.0};
  std::array<bool, SDL_SCANCODE_COUNT> keys{};
};

// A session whose map declares size 100 makes the constructor throw invalid_argument before
// anything else is built.
TEST_F(SandboxViewTest, UnsupportedGeometryIsRefused) {
  maps::StoredMapSession session;
  session.map.declared_size = 100;
  EXPECT_THROW_MSG(SandboxView(std::move(session), false, RulesProfile::ProductionV2),
                   std::invalid_argument, "sandbox requires supported map geometry");
}

TEST_F(SandboxViewTest, InitializeMakesTheWorldAndRecordsItAsSaved) {
  auto view = started_view(RulesProfile::ProductionV2);
  ASSERT_TRUE(view->world);
  EXPECT_EQ(view->world->width, 228);
  EXPECT_EQ(view->world->height, 228);
  EXPECT_EQ(view->world->rules, RulesProfile::ProductionV2);
  EXPECT_EQ(view->buildable_mask.size(), 228u * 228u);
  EXPECT_EQ(view->world->buildable_mask, view->buildable_mask);
  // Tool 5 is Select under ProductionV2; under LogisticsV1 the same starting tool is 4 (checked at
  // the end and in ToolsAndActions).
  EXPECT_EQ(view->tool, 5);
  // With the info panel shown the map area is 696 wide below a 52-pixel top bar; hiding the panel
  // widens it to the full 1000.
  EXPECT_EQ(view->layout.world, (sandbox_ui::Rect{0, 52, 696, 552}));
  EXPECT_EQ(view->camera.viewport_width, 696);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl.window()), "Dunmarrow | Production Sandbox - prototype rules");
  EXPECT_EQ(view->saved_ticks, 0u);
  EXPECT_EQ(view->saved_command_sequence, 0u);
  // Once initialize has run, save settings can no longer change.
  EXPECT_THROW_MSG(view->configure_save(folder.root, folder.map_path, save_file, std::nullopt),
                   std::logic_error, "sandbox save must be configured before initialize");

  // shutdown releases the world, drops the renderer and frees every stored-graphics texture, so
  // the live count returns to zero.
  view->shutdown();
  EXPECT_FALSE(view->world);
  EXPECT_EQ(view->renderer, nullptr);
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), 0);

  // A second view on the same window sets a title that depends on its rules profile.
  auto logistics = started_view(RulesProfile::LogisticsV1);
  EXPECT_EQ(logistics->tool, 4);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl.window()), "Dunmarrow | Logistics Sandbox - prototype rules");
}

TEST_F(SandboxViewTest, WorldForAndTickOnce) {
  auto view = started_view(RulesProfile::HouseholdV3);
  const double o = view->geometry.offset;
  // A position at the geometry offset maps to world (0, 20); one cell further along x lands at
  // (40, 40), i.e. 40 right and 20 down.
  const scene::Point centre = view->world_for(simulation::Position{o, o});
  EXPECT_DOUBLE_EQ(centre.x, 0.0);
  EXPECT_DOUBLE_EQ(centre.y, 20.0);
  const scene::Point next = view->world_for(simulation::Position{o + 1.0, o});
  EXPECT_DOUBLE_EQ(next.x, 40.0);
  EXPECT_DOUBLE_EQ(next.y, 40.0);

  // Paused, even a whole second of update adds no ticks, while tick_once and Step each add exactly
  // one.
  view->perform_action(Action::Pause);
  ASSERT_TRUE(view->tick_driver.paused);
  view->update(1.0);
  EXPECT_EQ(view->world->ticks, 0u);
  view->tick_once();
  EXPECT_EQ(view->world->ticks, 1u);
  view->perform_action(Action::Step);
  EXPECT_EQ(view->world->ticks, 2u);
  // Pause again unpauses; a 0.05-second frame then yields exactly one tick, taking the count from
  // 2 to 3.
  view->perform_action(Action::Pause);
  view->update(0.05);
  EXPECT_EQ(view->world->ticks, 3u);
}

TEST_F(SandboxViewTest, KeyPanningIsBoundedAndStopsDuringARoadDrag) {
  auto view = started_view(RulesProfile::ProductionV2);
  const scene::Point start = view->camera.offset;
  // A raises offset.x and UP raises offset.y here; both move by the same 20 pixels.
  keys[SDL_SCANCODE_A] = true;
  keys[SDL_SCANCODE_UP] = true;
  view->update(1.0);  // a long frame still pans 400 x 0.05 pixels
  EXPECT_DOUBLE_EQ(view->camera.offset.x, start.x + 20.0);
  EXPECT_DOUBLE_EQ(view->camera.offset.y, start.y + 20.0);
  keys[SDL_SCANCODE_D] = true;  // A and D cancel out
  // With A and D cancelling, only UP pans: 400 x 0.01 = 4, so y goes from +20 to +24.
  view->update(0.01);
  EXPECT_DOUBLE_EQ(view->camera.offset.x, start.x + 20.0);
  EXPECT_DOUBLE_EQ(view->camera.offset.y, start.y + 24.0);
  // A negative frame time pans nothing.
  view->update(-1.0);
  EXPECT_DOUBLE_EQ(view->camera.offset.y, start.y + 24.0);

  // Any drag start, here a road drag in progress, freezes key panning even for a normal 0.05
  // frame.
  view->drag_start = Cell{5, 5};
  view->update(0.05);
  EXPECT_DOUBLE_EQ(view->camera.offset.y, start.y + 24.0);
}

TEST_F(SandboxViewTest, LayoutUpdateKeepsTheCentreAndReadsThePointer) {
  auto view = started_view(RulesProfile::ProductionV2);
  const sandbox_ui::Rect before = view->layout.world;
  const scene::Point centre = view->camera.screen_to_world(
      scene::Point{before.x + before.width * 0.5, before.y + before.height * 0.5});

  // Switching the panel off widens the map area; its centre shows the same world point.
  view->perform_action(Action::ToggleInfo);
  const sandbox_ui::Rect after = view->layout.world;
  // Hiding the panel hands its 304 pixels to the map area, 696 + 304 = 1000.
  ASSERT_EQ(after.width, 1000);
  const scene::Point now = view->camera.screen_to_world(
      scene::Point{after.x + after.width * 0.5, after.y + after.height * 0.5});
  EXPECT_NEAR(now.x, centre.x, 1e-9);
  EXPECT_NEAR(now.y, centre.y, 1e-9);
  EXPECT_EQ(view->camera.viewport_width, 1000);

  // An unchanged map area leaves camera, pointer and hover alone.
  view->camera.offset = scene::Point{12.0, 34.0};
  pointer = {500.0, 300.0};
  // The map area is unchanged, so the update returns before reading the pointer: mouse stays empty
  // though the pointer sits at (500, 300).
  view->update_layout(true);
  EXPECT_EQ(view->camera.offset.x, 12.0);
  EXPECT_EQ(view->camera.offset.y, 34.0);
  EXPECT_FALSE(view->mouse);

  // Resetting the camera and toggling the panel back changes the map area, so this time the
  // pointer is read and hover is recomputed with pick.
  view->reset_camera();
  view->perform_action(Action::ToggleInfo);
  ASSERT_TRUE(view->mouse);
  EXPECT_EQ(view->mouse->x, 500.0);
  EXPECT_EQ(view->mouse->y, 300.0);
  EXPECT_EQ(view->hover, view->pick(*view->mouse));
  EXPECT_TRUE(view->hover);

  pointer = {1000.0, 10.0};  // at the window's right edge: outside
  view->perform_action(Action::ToggleInfo);
  EXPECT_FALSE(view->mouse);
  EXPECT_FALSE(view->hover);
}

TEST_F(SandboxViewTest, ToolsAndActions) {
  // The tool numbers differ between profiles: under ProductionV2, 3 is Pottery and 5 is Select;
  // under LogisticsV1, 3 is Warehouse and 4 is Select.
  auto view = started_view(RulesProfile::ProductionV2);
  view->perform_action(Action::Road);
  EXPECT_EQ(view->tool, 1);
  EXPECT_EQ(view->status, "Road");
  view->set_tool(3);
  EXPECT_EQ(view->tool, 3);
  EXPECT_EQ(view->status, "Pottery");
  // The tool is unavailable under ProductionV2, so set_tool neither changes the tool nor writes a
  // status.
  view->set_tool(7);  // no households under this profile: nothing, not even a message
  EXPECT_EQ(view->tool, 3);
  EXPECT_EQ(view->status, "Pottery");
  view->perform_action(Action::House);
  EXPECT_EQ(view->status, "Tool unavailable or building limit reached");
  view->perform_action(Action::Speed4);
  EXPECT_EQ(view->tick_driver.speed, 4);
  view->perform_action(Action::ToggleDebug);
  EXPECT_TRUE(view->debug_overlay);

  view->drag_start = Cell{1, 1};
  // Select also cancels any road drag that is under way.
  view->perform_action(Action::Select);
  EXPECT_FALSE(view->drag_start);
  EXPECT_EQ(view->tool, 5);

  auto logistics = started_view(RulesProfile::LogisticsV1);
  logistics->set_tool(3);
  EXPECT_EQ(logistics->tool, 3);
  EXPECT_EQ(logistics->status, "Warehouse");
  logistics->set_tool(4);
  EXPECT_EQ(logistics->tool, 4);
  EXPECT_EQ(logistics->status, "Select");
}

TEST_F(SandboxViewTest, SaveAndLoadRoundTrip) {
  auto view = started_view(RulesProfile::HouseholdV3);
  const Cell house = free_cell(*view);
  const Cell road = free_cell(*view, 3);
  // Placed through the world directly, so this is command 1, which is what the saved command
  // sequence records below.
  ASSERT_TRUE(view->world->execute({CommandType::PlaceHousehold, house}).accepted);
  for (int i = 0; i < 5; ++i) view->tick_once();

  view->perform_action(Action::Save);
  EXPECT_EQ(view->status, "Saved tick 5");
  view->perform_action(Action::Save);  // twice: the same tick twice
  EXPECT_EQ(view->status, "Saved tick 5");
  // saves_written counts files actually written; save_load_requests counts every Save or Load
  // attempt, refused ones included.
  EXPECT_EQ(view->saves_written, 2u);
  EXPECT_EQ(view->save_load_requests, 2u);
  EXPECT_EQ(view->saved_ticks, 5u);
  EXPECT_EQ(view->saved_command_sequence, 1u);
  // Saving leaves the clock running; only a load pauses it.
  EXPECT_FALSE(view->tick_driver.paused);
  EXPECT_EQ(persistence::read_save(save_file).snapshot, view->world->snapshot());

  // The road and the extra tick make the live world differ from the save, so the load has
  // something to undo.
  const simulation::WorldSnapshot saved = view->world->snapshot();
  ASSERT_TRUE(view->world->execute({CommandType::PlaceRoad, road}).accepted);
  view->tick_once();
  view->selected = house;
  view->demo_origin = Cell{3, 3};
  view->drag_start = Cell{1, 1};
  // The load restores the snapshot, pauses, clears the tick accumulator and marks the loaded state
  // as saved. It keeps the selection only if something stands there, and always drops the demo
  // origin and any drag.
  view->perform_action(Action::Load);
  EXPECT_EQ(view->status, "Loaded tick 5 (paused)");
  EXPECT_EQ(view->world->snapshot(), saved);
  EXPECT_TRUE(view->tick_driver.paused);
  EXPECT_EQ(view->tick_driver.accumulator, 0.0);
  EXPECT_EQ(view->saved_ticks, view->world->ticks);
  EXPECT_EQ(view->saved_command_sequence, view->world->command_sequence);
  EXPECT_EQ(view->saves_written, 2u);
  EXPECT_EQ(view->save_load_requests, 3u);
  EXPECT_EQ(view->selected, house);  // a building stands there in the loaded world
  EXPECT_FALSE(view->demo_origin);
  EXPECT_FALSE(view->drag_start);

  view->selected = road;  // a road in the discarded world, nothing in the loaded one
  view->perform_action(Action::Load);
  EXPECT_FALSE(view->selected);
}

// Any spelling of a map inside the data folder that the sandbox opened can be saved: a
// plain relative path as written (a link inside the folder too), any other relative to the
// canonical folder; either loads back into the view.
TEST_F(SandboxViewTest, AMapPathInAnySpellingSavesRelativeToTheDataFolder) {
  const std::filesystem::path map = folder.map_path;
  const std::filesystem::path link = map.parent_path() / "Inner.map";
  // The link target is only a filename, so it resolves in the same directory, inside the data
  // folder.
  std::filesystem::create_symlink(map.filename(), folder.root / link);
  const auto start = [&](const std::filesystem::path& spelling) {
    auto view = make_view(RulesProfile::HouseholdV3);
    view->configure_save(folder.root, spelling, save_file, std::nullopt);
    view->initialize(sdl.window(), sdl.renderer());
    return view;
  };
  // Each pair is a spelling given to configure_save and the relative path the save must record:
  // three spellings normalise to the plain map path, while the link is kept as written.
  const std::vector<std::pair<std::filesystem::path, std::filesystem::path>> cases = {
      {map.parent_path() / ".." / map, map},
      {folder.root / map, map},
      {std::filesystem::path(".") / map, map},
      {link, link},
  };
  for (const auto& [spelling, saved] : cases) {
    SCOPED_TRACE(spelling.string());
    auto view = start(spelling);
    // Tick, save at tick 1, tick again; the load must bring the world back to tick 1.
    view->tick_once();
    view->perform_action(Action::Save);
    EXPECT_EQ(view->status, "Saved tick 1");
    EXPECT_EQ(persistence::read_save(save_file).relative_path, saved);
    view->tick_once();
    view->perform_action(Action::Load);
    EXPECT_EQ(view->status, "Loaded tick 1 (paused)");
    // The view keeps the spelling it was configured with, even after a load.
    EXPECT_EQ(view->map_path, spelling);
  }

  // A save naming the linked file is of the same map.
  start(map)->perform_action(Action::Save);
  auto linked = start(link);
  linked->perform_action(Action::Load);
  EXPECT_EQ(linked->status, "Loaded tick 0 (paused)");

  // A map gone since start-up fails the load with the reason, not as another map.
  auto absolute = start(folder.root / map);
  // The file is removed after start-up, so the check happens at load time, and the reason names
  // the absolute path.
  std::filesystem::remove(folder.root / map);
  absolute->perform_action(Action::Load);
  std::string reason = "Load failed: map file is missing or escapes data directory: ";
  reason += (folder.root / map).string();
  EXPECT_EQ(absolute->status, reason);
}

TEST_F(SandboxViewTest, RefusedLoadsLeaveTheViewAsItWas) {
  {
    auto household = started_view(RulesProfile::HouseholdV3);
    household->perform_action(Action::Save);
    ASSERT_EQ(household->status, "Saved tick 0");
  }
  // A refused load must keep the same World object, not just an equal one, with an unchanged
  // snapshot and the clock still running, while still counting one request.
  const auto expect_refused = [&](SandboxView& view, const std::string& message) {
    const simulation::World* before = view.world.get();
    const simulation::WorldSnapshot snapshot = view.world->snapshot();
    const std::uint64_t requests = view.save_load_requests;
    view.perform_action(Action::Load);
    EXPECT_EQ(view.status, "Load failed: " + message);
    EXPECT_EQ(view.world.get(), before);
    EXPECT_EQ(view.world->snapshot(), snapshot);
    EXPECT_FALSE(view.tick_driver.paused);
    EXPECT_EQ(view.save_load_requests, requests + 1);
  };

  // Same map, different rules profile.
  auto settlement = started_view(RulesProfile::SettlementV4);
  expect_refused(*settlement, "Save map or rules differ from current sandbox");

  // Another map that exists; a missing one fails the load with its own reason.
  std::filesystem::copy_file(folder.root / folder.map_path, folder.root / "Maps" / "Other.map");
  auto other_map = make_view(RulesProfile::HouseholdV3);
  other_map->configure_save(folder.root, "Maps/Other.map", save_file, std::nullopt);
  other_map->initialize(sdl.window(), sdl.renderer());
  expect_refused(*other_map, "Save map or rules differ from current sandbox");
  // Each view is released before the next one is built on the same window.
  other_map.reset();

  // The same map spelled another way is the same map.
  auto spelled = make_view(RulesProfile::HouseholdV3);
  spelled->configure_save(folder.root, std::filesystem::path(".") / folder.map_path, save_file,
                          std::nullopt);
  spelled->initialize(sdl.window(), sdl.renderer());
  spelled->perform_action(Action::Load);
  EXPECT_EQ(spelled->status, "Loaded tick 0 (paused)");
  spelled.reset();

  auto broken = started_view(RulesProfile::HouseholdV3);
  // A truncated JSON document; only the "Load failed: " prefix is checked, because the rest of the
  // message comes from the save reader.
  std::ofstream(save_file, std::ios::binary | std::ios::trunc) << "{\"format\": 1";
  const simulation::World* before = broken->world.get();
  broken->perform_action(Action::Load);
  // rfind with position 0 returns 0 exactly when the status starts with the prefix.
  EXPECT_EQ(broken->status.rfind("Load failed: ", 0), 0u) << broken->status;
  EXPECT_EQ(broken->world.get(), before);

  // A save inside the data folder is refused by the target check.
  auto inside = make_view(RulesProfile::HouseholdV3);
  inside->configure_save(folder.root, folder.map_path, folder.root / "save.json", std::nullopt);
  inside->initialize(sdl.window(), sdl.renderer());
  inside->perform_action(Action::Save);
  EXPECT_EQ(inside->status, "Save failed: save target is inside original data directory");
  EXPECT_EQ(inside->saves_written, 0u);
  // The refused save still counts as a request, but nothing is written.
  EXPECT_EQ(inside->save_load_requests, 1u);
}

TEST_F(SandboxViewTest, NoSavePathIsReportedWithoutAnAttempt) {
  // No configure_save, so the view has no save path.
  auto view = make_view(RulesProfile::ProductionV2);
  view->initialize(sdl.window(), sdl.renderer());
  view->perform_action(Action::Save);
  EXPECT_EQ(view->status, "No sandbox save path configured");
  view->perform_action(Action::Load);
  EXPECT_EQ(view->status, "No sandbox save path configured");
  // Unlike a refused load, the missing path is reported before any attempt, so no request is
  // counted.
  EXPECT_EQ(view->save_load_requests, 0u);
  // The direct calls throw runtime_error with the same text the actions show.
  EXPECT_THROW_MSG(view->save_now(), std::runtime_error, "No sandbox save path configured");
  EXPECT_THROW_MSG(view->load_now(), std::runtime_error, "No sandbox save path configured");

  // F5 and F9 reach the same actions; key repeats are ignored.
  SDL_Event key = testing::make_event(SDL_EVENT_KEY_DOWN);
  key.key.key = SDLK_F5;
  bool running = true;
  view->status.clear();
  // A repeated key event is ignored, so the status stays empty.
  key.key.repeat = true;
  view->handle_event(key, running);
  EXPECT_EQ(view->status, "");
  key.key.repeat = false;
  view->handle_event(key, running);
  EXPECT_EQ(view->status, "No sandbox save path configured");
  // The save key never ends the run loop.
  EXPECT_TRUE(running);
}

TEST_F(SandboxViewTest, PendingSaveIsRestoredPausedByInitialize) {
  {
    auto first = started_view(RulesProfile::ProductionV2);
    for (int i = 0; i < 3; ++i) first->tick_once();
    first->save_now();
  }
  // The document read back becomes the pending save; initialize restores it paused, clears
  // pending_save and marks tick 3 as saved.
  auto view = started_view(RulesProfile::ProductionV2, false, persistence::read_save(save_file));
  EXPECT_EQ(view->world->ticks, 3u);
  EXPECT_TRUE(view->tick_driver.paused);
  EXPECT_EQ(view->status, "Loaded tick 3 (paused)");
  EXPECT_FALSE(view->pending_save);
  EXPECT_EQ(view->saved_ticks, 3u);
}

TEST_F(SandboxViewTest, DemoIsPlacedAndCentredAndLeftUnsaved) {
  auto view = started_view(RulesProfile::ProductionV2, true);
  ASSERT_TRUE(view->demo_origin);
  const Cell origin = *view->demo_origin;
  // The first fitting row of the buildable cells, found on a fresh world.
  const simulation::World fresh(228, 228, view->buildable_mask, RulesProfile::ProductionV2);
  EXPECT_EQ(sandbox_ui::find_demo_origin(fresh, RulesProfile::ProductionV2), origin);
  EXPECT_EQ(view->world->object_at(origin), simulation::Object::ClaySource);
  EXPECT_EQ(view->world->object_at(Cell{origin.x + 6, origin.y}), simulation::Object::Warehouse);
  // The demo goes in as seven ordinary commands, yet the saved markers stay at zero, so the demo
  // counts as unsaved work.
  EXPECT_EQ(view->world->command_sequence, 7u);
  EXPECT_EQ(view->status, "Production demo placed through normal commands");
  EXPECT_EQ(view->saved_ticks, 0u);
  EXPECT_EQ(view->saved_command_sequence, 0u);

  // The middle of the main row sits at the map area's centre, moved down a little.
  const sandbox_ui::Rect area = view->layout.world;
  const scene::Point top = maps::terrain_world(
      maps::GridCell{static_cast<std::uint32_t>(origin.x + 3), static_cast<std::uint32_t>(origin.y)},
      view->geometry.offset);
  const scene::Point shown = view->camera.world_to_screen(scene::Point{top.x, top.y + 20.0});
  EXPECT_NEAR(shown.x, area.width * 0.5, 1e-9);
  // The downward shift is min(75, area.height / 5) with integer division; for a 552-high area that
  // is min(75, 110) = 75.
  EXPECT_NEAR(shown.y, area.height * 0.5 + area.y + std::min(75, area.height / 5), 1e-9);
  EXPECT_GE(view->camera.zoom, 1.0);

  // After a load the camera reset no longer centres on the demo.
  view->perform_action(Action::Save);
  view->perform_action(Action::Load);
  // The load clears the demo origin, so the reset below fits the whole stored map instead.
  EXPECT_FALSE(view->demo_origin);
  view->perform_action(Action::ResetCamera);
  scene::Camera2D fitted;
  fitted.viewport_width = area.width;
  fitted.viewport_height = area.height;
  // The reference camera fits the plan to the area's size alone; the view's reset also shifts it
  // down by the area's top, hence the added area.y.
  fit_stored_camera(view->stored_renderer.plan, fitted);
  EXPECT_DOUBLE_EQ(view->camera.zoom, fitted.zoom);
  EXPECT_DOUBLE_EQ(view->camera.offset.y, fitted.offset.y + area.y);
}

TEST_F(SandboxViewTest, InspectionFollowsTheSelection) {
  auto view = started_view(RulesProfile::ProductionV2);
  // With nothing selected, a prompt and the count of placed buildings are shown.
  EXPECT_EQ(view->inspection_lines(),
            (std::vector<std::string>{"Select a building or list entry", "Placed: 0"}));
  const Cell cell = free_cell(*view);
  ASSERT_TRUE(view->world->execute({CommandType::PlaceClaySource, cell}).accepted);
  view->selected = cell;
  // The first building placed gets id 1; its inspection lines start with its name and id, then its
  // cell.
  EXPECT_EQ(view->selected_building(), simulation::BuildingId{1});
  EXPECT_EQ(view->placed_buildings(), (std::vector<simulation::BuildingId>{1}));
  const std::vector<std::string> lines = view->inspection_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Clay source #1");
  EXPECT_EQ(lines[1], "Cell " + std::to_string(cell.x) + ", " + std::to_string(cell.y));
}

}  // namespace
}  // namespace dunmarrow
