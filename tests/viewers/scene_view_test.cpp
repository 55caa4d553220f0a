// Tests of the scene view: picking and clearing a tile with the title, keys, the wheel,
// panning through an injected key state and the centre kept across output size changes.
#include "viewers/scene_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fixtures/scene_folder.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fx = dunmarrow::fixtures;

// Each test gets a fresh temporary folder holding a scene folder and a 4 by 4 manifest, plus a
// headless 320 by 200 SDL output. The tests below hard-code pixel values that depend on those two
// sizes.
class SceneViewTest : public ::testing::Test {
 protected:
  // The files are written before any test body runs, so every `load_scene` call finds the game
  // folder and `scene.json` in place.
  SceneViewTest() {
    fx::write_scene_folder(temp_.path() / "game");
    fx::write_text(temp_.path() / "scene.json", fx::scene_manifest(4, 4).dump());
  }


  // Declared before `sdl_`, so the temporary folder is built first and destroyed last.
  testing::TempDir temp_;
  testing::HeadlessSdl sdl_{320, 200};
};

// Only the keycode and the repeat flag are set here. The scancode and modifiers keep whatever
// `make_event` gives, unlike `testing::key_event`.
SDL_Event key(SDL_Keycode code, bool repeat = false) {
  SDL_Event event = testing::make_event(SDL_EVENT_KEY_DOWN);
  event.key.key = code;
  event.key.repeat = repeat;
  return event;
}

// Coordinates are window positions of a left-button press. No window id is set; the render-scale
// test adds one itself.
SDL_Event click(float x, float y) {
  SDL_Event event = testing::make_event(SDL_EVENT_MOUSE_BUTTON_DOWN);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  return event;
}

TEST_F(SceneViewTest, AClickPicksATileAndAMissClearsIt) {
  SceneView view(scene::load_scene(temp_.path() / "game", temp_.path() / "scene.json"));
  view.initialize(sdl_.window(), sdl_.renderer());
  // The grid centre, project(2, 2) = (0, 80), sits mid-window: offset (160, 20).
  EXPECT_EQ(view.camera.offset.x, 160);
  EXPECT_EQ(view.camera.offset.y, 20);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(sdl_.window())), "Dunmarrow \u2014 scene");

  bool running = true;
  view.handle_event(click(120, 80), running);  // the top corner of cell (1, 2)
  ASSERT_TRUE(view.selected.has_value());
  EXPECT_EQ(view.selected->x, 1);
  EXPECT_EQ(view.selected->y, 2);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(sdl_.window())), "Dunmarrow \u2014 scene \u2014 tile (1, 2)");
  EXPECT_TRUE(view.render());

  // The point (2, 2) lies in the window's corner, outside the 4 by 4 diamond, so the press clears
  // the selection and the title loses its tile suffix.
  view.handle_event(click(2, 2), running);
  EXPECT_FALSE(view.selected.has_value());
  EXPECT_EQ(std::string(SDL_GetWindowTitle(sdl_.window())), "Dunmarrow \u2014 scene");
  EXPECT_TRUE(running);
  // Calling `shutdown` a second time must also be harmless.
  view.shutdown();
  view.shutdown();
}

TEST_F(SceneViewTest, KeysWorkAsTypedWhateverModifiersAreHeld) {
  SceneView view(scene::load_scene(temp_.path() / "game", temp_.path() / "scene.json"));
  view.initialize(sdl_.window(), sdl_.renderer());
  bool running = true;
  view.handle_event(testing::key_event(SDLK_G, SDL_SCANCODE_G, SDL_KMOD_CAPS), running);
  EXPECT_TRUE(view.show_grid);
  // The camera is moved off-centre first, so the R key has something to reset despite Shift and
  // Num Lock being held.
  view.camera.offset.x += 50;
  view.handle_event(testing::key_event(SDLK_R, SDL_SCANCODE_R, SDL_KMOD_LSHIFT | SDL_KMOD_NUM), running);
  EXPECT_EQ(view.camera.offset.x, 160);
  EXPECT_TRUE(running);
  view.handle_event(testing::key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_KMOD_NUM), running);
  EXPECT_FALSE(running);
  view.shutdown();
}

TEST_F(SceneViewTest, KeysToggleTheGridResetTheCameraAndEscapeEndsTheProgram) {
  SceneView view(scene::load_scene(temp_.path() / "game", temp_.path() / "scene.json"));
  view.initialize(sdl_.window(), sdl_.renderer());
  bool running = true;
  view.handle_event(key(SDLK_G), running);
  EXPECT_TRUE(view.show_grid);
  // A repeated G does not toggle the grid back off. In contrast, a repeated Escape below still
  // ends the program.
  view.handle_event(key(SDLK_G, true), running);
  EXPECT_TRUE(view.show_grid);

  SDL_Event wheel = testing::make_event(SDL_EVENT_MOUSE_WHEEL);
  // Fifty wheel steps at 1.15 each would exceed the limit, so zoom stops at its 4.0 maximum.
  // Likewise, -80 steps bottom out at 0.5.
  wheel.wheel.y = 50;
  wheel.wheel.mouse_x = 40;
  wheel.wheel.mouse_y = 30;
  view.handle_event(wheel, running);
  EXPECT_EQ(view.camera.zoom, 4.0);
  wheel.wheel.y = -80;
  view.handle_event(wheel, running);
  EXPECT_EQ(view.camera.zoom, 0.5);
  // R restores zoom 1.0 and re-centres the grid, giving the same offset (160, 20) as after
  // `initialize`.
  view.handle_event(key(SDLK_R), running);
  EXPECT_EQ(view.camera.zoom, 1.0);
  EXPECT_EQ(view.camera.offset.x, 160);
  EXPECT_EQ(view.camera.offset.y, 20);

  EXPECT_TRUE(running);
  view.handle_event(key(SDLK_ESCAPE, true), running);
  EXPECT_FALSE(running);
  // A quit event and a window-close request each end the program, tried separately with `running`
  // reset between them.
  for (const SDL_EventType type : {SDL_EVENT_QUIT, SDL_EVENT_WINDOW_CLOSE_REQUESTED}) {
    running = true;
    view.handle_event(testing::make_event(type), running);
    EXPECT_FALSE(running);
  }
}

TEST_F(SceneViewTest, PansThroughTheKeyStateByAtMostFiftyMillisecondsOfTravel) {
  SceneView view(scene::load_scene(temp_.path() / "game", temp_.path() / "scene.json"));
  std::set<SDL_Scancode> held;
  // The lambda reads `held` by reference, so reassigning the set between updates changes which
  // keys the view sees as down.
  view.key_down = [&](SDL_Scancode code) { return held.contains(code); };
  view.initialize(sdl_.window(), sdl_.renderer());

  held = {SDL_SCANCODE_A, SDL_SCANCODE_UP};
  // 0.05 s at 360 px/s is 18 px. A raises offset.x from 160 to 178, and Up raises offset.y from 20
  // to 38.
  view.update(0.2);  // limited to 0.05 s x 360
  EXPECT_EQ(view.camera.offset.x, 178);
  EXPECT_EQ(view.camera.offset.y, 38);
  // A and D cancel each other, leaving x at 178. S alone moves y down by 0.01 × 360 = 3.6.
  held = {SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_S};
  view.update(0.01);
  EXPECT_EQ(view.camera.offset.x, 178);
  EXPECT_DOUBLE_EQ(view.camera.offset.y, 38 - 3.6);
  held = {SDL_SCANCODE_RIGHT};
  // A negative step moves nothing, even with Right held.
  view.update(-1.0);
  EXPECT_EQ(view.camera.offset.x, 178);
}

TEST_F(SceneViewTest, KeepsTheCentreWhenTheOutputSizeChanges) {
  SceneView view(scene::load_scene(temp_.path() / "game", temp_.path() / "scene.json"));
  view.initialize(sdl_.window(), sdl_.renderer());
  view.camera.zoom = 2.0;
  view.camera.offset = {37, -12};
  // (160, 100) is the centre of the 320 by 200 output. The world point under it is recorded with a
  // non-default zoom and offset.
  const scene::Point before = view.camera.screen_to_world({160, 100});
  sdl_.use_target(500, 301);
  // `render` takes the new 500 by 301 size into the camera and keeps the old centre at the new
  // centre (250, 150.5).
  ASSERT_TRUE(view.render());
  EXPECT_EQ(view.camera.viewport_width, 500);
  EXPECT_EQ(view.camera.viewport_height, 301);
  const scene::Point after = view.camera.screen_to_world({250, 150.5});
  EXPECT_DOUBLE_EQ(after.x, before.x);
  EXPECT_DOUBLE_EQ(after.y, before.y);

  // The pixel-size event follows the output at once, before the next frame.
  sdl_.use_target(120, 80);
  bool running = true;
  // No frame is drawn here; the event alone must resize the viewport and keep the centre.
  view.handle_event(testing::make_event(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED), running);
  EXPECT_EQ(view.camera.viewport_width, 120);
  EXPECT_EQ(view.camera.viewport_height, 80);
  const scene::Point event_centre = view.camera.screen_to_world({60, 40});
  EXPECT_DOUBLE_EQ(event_centre.x, before.x);
  EXPECT_DOUBLE_EQ(event_centre.y, before.y);
  EXPECT_TRUE(running);
}

// A render scale of 2 stands in for a high-density display: window points are twice
// the render points that the camera works in.
TEST_F(SceneViewTest, ClicksAndTheWheelWorkInRenderCoordinates) {
  SceneView view(scene::load_scene(temp_.path() / "game", temp_.path() / "scene.json"));
  view.initialize(sdl_.window(), sdl_.renderer());
  // From here on, window coordinates are twice the render coordinates.
  ASSERT_TRUE(SDL_SetRenderScale(sdl_.renderer(), 2.0f, 2.0f));
  const SDL_WindowID window_id = SDL_GetWindowID(sdl_.window());
  bool running = true;

  SDL_Event pick = click(240, 160);  // render (120, 80), the top corner of cell (1, 2)
  // The event carries this window's id, as real SDL events do.
  pick.button.windowID = window_id;
  view.handle_event(pick, running);
  ASSERT_TRUE(view.selected.has_value());
  EXPECT_EQ(view.selected->x, 1);
  EXPECT_EQ(view.selected->y, 2);

  const scene::Point under = view.camera.screen_to_world({120, 80});
  SDL_Event wheel = testing::make_event(SDL_EVENT_MOUSE_WHEEL);
  wheel.wheel.windowID = window_id;
  wheel.wheel.y = 2;
  wheel.wheel.mouse_x = 240;
  wheel.wheel.mouse_y = 160;
  view.handle_event(wheel, running);
  // Two wheel steps give zoom 1.15 × 1.15 = 1.3225. The world point under the cursor, at render
  // (120, 80), stays fixed to within 1e-9.
  EXPECT_DOUBLE_EQ(view.camera.zoom, 1.15 * 1.15);
  const scene::Point kept = view.camera.screen_to_world({120, 80});
  EXPECT_NEAR(kept.x, under.x, 1e-9);
  EXPECT_NEAR(kept.y, under.y, 1e-9);
}

// `shutdown` must cope with a view that was never initialized, even twice, and leave `renderer`
// null.
TEST_F(SceneViewTest, ShutsDownWithoutInitialize) {
  SceneView view(scene::load_scene(temp_.path() / "game", temp_.path() / "scene.json"));
  view.shutdown();
  view.shutdown();
  EXPECT_EQ(view.renderer, nullptr);
}

}  // namespace
}  // namespace dunmarrow
