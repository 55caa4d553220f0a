// The sandbox view's texts, walker inspector and menu label read back from a target: each
// text is compared with SDL's debug font drawn on its own at the place it should land.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "sandbox/overlay_geometry.h"
#include "sandbox/sandbox_view.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"
#include "still_input.h"

namespace dunmarrow {
namespace {

using simulation::RulesProfile;
using testing::Readback;
using testing::Rgba;

SDL_Event key_down(SDL_Keycode key) {
  SDL_Event event = testing::make_event(SDL_EVENT_KEY_DOWN);
  event.key.key = key;
  event.key.down = true;
  return event;
}

constexpr Rgba sprite_colour{10, 200, 30, 255};
constexpr Rgba outline_colour{20, 210, 245, 255};
constexpr Rgba foot_colour{245, 225, 40, 255};
constexpr Rgba dark_panel{22, 26, 34, 255};
constexpr Rgba light_panel{232, 232, 220, 255};
constexpr Rgba dark_text{245, 245, 245, 255};

// A clay role with three frames of one 6 x 10 picture (foot at 3, 9.5) walking pos_x;
// the other directions and roles have nothing.
assets::WalkerVisualProfile inspector_profile() {
  assets::WalkerVisualProfile profile;
  profile.schema_version = 2;
  assets::RgbaImage picture;
  picture.width = 6;
  picture.height = 10;
  for (int k = 0; k < 60; ++k) {
    picture.pixels.insert(picture.pixels.end(), {sprite_colour.r, sprite_colour.g, sprite_colour.b, sprite_colour.a});
  }
  profile.images.push_back(picture);
  assets::WalkerRoleVisual clay;
  clay.ticks_per_frame = 4;
  clay.evidence = "clay carriers";
  for (std::uint32_t k = 0; k < 3; ++k) {
    clay.frames.push_back({"walk", "DATA/Walkers.sg3", 17 + k, 3.0, 9.5, 0});
  }
  clay.clips[0] = {0, 1, 2};
  profile.roles[0] = clay;
  return profile;
}

class SandboxOverlayTest : public ::testing::Test {
 protected:
  std::unique_ptr<SandboxView> started_view(RulesProfile rules) {
    auto session = maps::load_stored_map_session(folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable);
    auto view = std::make_unique<SandboxView>(std::move(session), false, rules);
    view->input = testing::still_input(keys.data());
    view->initialize(sdl.window(), sdl.renderer());
    return view;
  }

  // Loads the hand-made profile as set_walker_visuals would, without files.
  void give_walker_profile(SandboxView& view) {
    view.walker_profile = inspector_profile();
    view.walker_sprites = std::make_unique<WalkerSpriteSet>();
    view.walker_sprites->initialize(sdl.renderer(), *view.walker_profile);
  }

  void send(SandboxView& view, SDL_Event event) {
    bool running = true;
    view.handle_event(event, running);
  }

  // The text in SDL's debug font at scale s with its top-left corner at (x, y) in output
  // pixels, on a target of the given size filled with the background.
  Readback reference_text(int width, int height, Rgba background, Rgba colour, float x, float y, int s,
                          const std::string& text) {
    sdl.use_target(width, height);
    sdl.clear(background);
    SDL_SetRenderScale(sdl.renderer(), static_cast<float>(s), static_cast<float>(s));
    SDL_SetRenderDrawColor(sdl.renderer(), colour.r, colour.g, colour.b, colour.a);
    SDL_RenderDebugText(sdl.renderer(), x / static_cast<float>(s), y / static_cast<float>(s), text.c_str());
    SDL_SetRenderScale(sdl.renderer(), 1.0f, 1.0f);
    return sdl.read();
  }

  // Pixels that differ inside the band [x, x + width) x [y, y + height).
  static int differences(const Readback& a, const Readback& b, int x, int y, int width, int height) {
    int count = 0;
    for (int row = y; row < y + height; ++row) {
      for (int column = x; column < x + width; ++column) {
        if (!(a.at(column, row) == b.at(column, row))) ++count;
      }
    }
    return count;
  }

  static int count_colour(const Readback& pixels, Rgba colour, int x, int y, int width, int height) {
    int count = 0;
    for (int row = y; row < y + height; ++row) {
      for (int column = x; column < x + width; ++column) {
        if (pixels.at(column, row) == colour) ++count;
      }
    }
    return count;
  }

  testing::TempDir temp;
  fixtures::SyntheticDataFolder folder =
      fixtures::write_synthetic_data_folder(temp.path() / "data", {.declared_size = 226});
  testing::HeadlessSdl sdl{1000, 700};
  std::array<bool, SDL_SCANCODE_COUNT> keys{};
};

TEST_F(SandboxOverlayTest, DrawTextCutsToWholeGlyphsAtTheLayoutScale) {
  auto view = started_view(RulesProfile::ProductionV2);
  struct Case {
    int target_width;  // twice the window gives scale 2
    int max_width;
    std::string shown;
  };
  const std::array<Case, 3> cases = {{{1000, 40, "Ro..."}, {1000, 20, "Ro"}, {2000, 80, "Ro..."}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_width);
    const int target_height = c.target_width * 7 / 10;
    sdl.use_target(c.target_width, target_height);
    view->update_layout(false);
    const int s = view->layout.scale;
    sdl.clear();
    SDL_SetRenderDrawColor(sdl.renderer(), 200, 100, 50, 255);
    ASSERT_TRUE(view->draw_text(10 * s, 20 * s, "Roadside inn", c.max_width));
    float scale_x = 0.0f;
    float scale_y = 0.0f;
    SDL_GetRenderScale(sdl.renderer(), &scale_x, &scale_y);
    EXPECT_EQ(scale_x, 1.0f);
    EXPECT_EQ(scale_y, 1.0f);
    const Readback drawn = sdl.read();
    const Readback expected = reference_text(c.target_width, target_height, {0, 0, 0, 255}, {200, 100, 50, 255},
                                             10.0f * s, 20.0f * s, s, c.shown);
    // The whole line, so nothing may show past the fitted characters either.
    EXPECT_EQ(differences(drawn, expected, 0, 20 * s, 200 * s, 8 * s), 0);
    EXPECT_GT(count_colour(drawn, {200, 100, 50, 255}, 10 * s, 20 * s, c.max_width, 8 * s), 0);
  }
}

// Scrolled, the building list keeps off its title: the title's band reads back as it does
// unscrolled, a highlighted first row passing under it included, while the first line below
// it is still drawn.
TEST_F(SandboxOverlayTest, ScrolledBuildingListLeavesTheTitleAlone) {
  constexpr Rgba title_text{240, 244, 250, 255};
  constexpr Rgba row_text{235, 240, 250, 255};
  constexpr Rgba inspection_text{205, 225, 238, 255};
  struct Case {
    int notches;
    int top;  // of the first line drawn, at scale 1
    Rgba colour;
  };
  // Rows at 46 + 18 i and inspection lines from 106, less 24 a notch.
  const std::array<Case, 3> cases = {{{1, 40, row_text}, {2, 34, row_text}, {3, 34, inspection_text}}};
  for (const int s : {1, 2}) {
    SCOPED_TRACE(s);
    auto view = started_view(RulesProfile::ProductionV2);
    view->world = std::make_unique<simulation::World>(228, 228, std::vector<std::uint8_t>(228 * 228, 1),
                                                      RulesProfile::ProductionV2);
    view->world->execute({simulation::CommandType::PlaceClaySource, {20, 20}});
    view->world->execute({simulation::CommandType::PlacePottery, {24, 20}});
    view->world->execute({simulation::CommandType::PlaceWarehouse, {28, 20}});
    view->selected = simulation::Cell{20, 20};
    sdl.use_target(1000 * s, 700 * s);
    ASSERT_TRUE(view->render());
    ASSERT_EQ(view->layout.scale, s);
    const Readback unscrolled = sdl.read();
    const sandbox_ui::Rect panel = view->layout.panel;
    // The title's line ends 22 pixels into the panel.
    const int band = 22 * s;
    ASSERT_GT(count_colour(unscrolled, title_text, panel.x, panel.y, panel.width, band), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.notches);
      view->panel_scroll = 24 * s * c.notches;
      ASSERT_TRUE(view->render());
      const Readback scrolled = sdl.read();
      EXPECT_EQ(differences(unscrolled, scrolled, panel.x, panel.y, panel.width, band), 0);
      EXPECT_GT(count_colour(scrolled, c.colour, panel.x, panel.y + c.top * s, panel.width, 8 * s), 0);
    }
  }
}

TEST_F(SandboxOverlayTest, InspectorNeedsAWalkerProfile) {
  auto view = started_view(RulesProfile::ProductionV2);
  sdl.use_target(1000, 700);
  send(*view, key_down(SDLK_F3));
  EXPECT_FALSE(view->walker_inspector_open);
  view->walker_inspector_open = true;  // even when forced open
  ASSERT_TRUE(view->render());
  const InspectorGeometry g = inspector_geometry({view->layout.world.x, view->layout.world.y,
                                                  view->layout.world.width, view->layout.world.height},
                                                 1);
  const Readback pixels = sdl.read();
  EXPECT_NE(pixels.at(static_cast<int>(g.x) + 2, static_cast<int>(g.y) + 2), dark_panel);
}

TEST_F(SandboxOverlayTest, InspectorShowsTheFrameItsNumbersAndTheSpriteAtEitherZoom) {
  for (const int s : {1, 2}) {
    SCOPED_TRACE(s);
    auto view = started_view(RulesProfile::ProductionV2);
    give_walker_profile(*view);
    const int width = 1000 * s;
    const int height = 700 * s;
    sdl.use_target(width, height);
    send(*view, key_down(SDLK_F3));
    EXPECT_EQ(view->status, "Walker clip inspection ON");
    // Seven steps forward on a clip of three lands on its second frame.
    for (int k = 0; k < 7; ++k) send(*view, key_down(SDLK_E));
    ASSERT_TRUE(view->render());
    ASSERT_EQ(view->layout.scale, s);
    const sandbox_ui::Rect area = view->layout.world;
    const InspectorGeometry g = inspector_geometry({area.x, area.y, area.width, area.height}, s);
    const Readback zoomed = sdl.read();
    const int px = static_cast<int>(g.x);
    const int py = static_cast<int>(g.y);
    EXPECT_EQ(zoomed.at(px + 2, py + 2), dark_panel);

    const int fx = static_cast<int>(g.foot_x);
    const int fy = static_cast<int>(g.foot_y);
    // At 4 x s the picture spans 24s x 40s with its foot 12s from the left and 38s down.
    const int z = 4 * s;
    EXPECT_EQ(zoomed.at(fx - 10 * s, fy - 30 * s), sprite_colour);
    EXPECT_EQ(zoomed.at(fx - 12 * s, fy - 20 * s), outline_colour);
    EXPECT_EQ(zoomed.at(fx + 12 * s - 1, fy - 20 * s), outline_colour);
    EXPECT_EQ(zoomed.at(fx - 2 * s, static_cast<int>(fy - 9.5 * z)), outline_colour);
    EXPECT_EQ(zoomed.at(fx + 4 * s, fy), foot_colour);

    const std::array<std::pair<int, std::string>, 5> lines = {{{0, "WALKER clay | F3 close"},
                                                                {1, "pos_x  right/down  4x"},
                                                                {3, "Physical #18  step 2/3"},
                                                                {4, "Size 6x10  foot 3,9.5"},
                                                                {6, "tick/frame 4 | clay carriers"}}};
    for (const auto& [line, text] : lines) {
      SCOPED_TRACE(text);
      const int y = static_cast<int>(g.line_y(line, s));
      const Readback expected =
          reference_text(width, height, dark_panel, dark_text, g.text_x, static_cast<float>(y), s, text);
      EXPECT_EQ(differences(zoomed, expected, static_cast<int>(g.text_x), y, g.text_width, 8 * s), 0);
    }

    // X: the picture at 1 x s around the same foot point; B: the light panel.
    sdl.use_target(width, height);
    send(*view, key_down(SDLK_X));
    send(*view, key_down(SDLK_B));
    ASSERT_TRUE(view->render());
    const Readback plain = sdl.read();
    EXPECT_EQ(plain.at(px + 2, py + 2), light_panel);
    EXPECT_EQ(plain.at(fx - 10 * s, fy - 30 * s), light_panel);
    EXPECT_EQ(plain.at(fx - 3 * s, fy - 5 * s), outline_colour);
    EXPECT_EQ(plain.at(fx - 2 * s, fy - 5 * s), sprite_colour);
    EXPECT_EQ(plain.at(fx + 4 * s, fy), foot_colour);
    view->shutdown();
  }
}

TEST_F(SandboxOverlayTest, InspectorNamesUnconfiguredRolesAndUnmappedDirections) {
  auto view = started_view(RulesProfile::ProductionV2);
  give_walker_profile(*view);
  send(*view, key_down(SDLK_F3));
  struct Case {
    SDL_Keycode key;  // pressed before the frame
    std::string header;
    std::string line_three;
  };
  const std::array<Case, 2> cases = {{{SDLK_Q, "neg_x  left/up  4x", "UNMAPPED - no image selected"},
                                      // 33 characters do not fit the 255 pixels of a line.
                                      {SDLK_V, "neg_x  left/up  4x", "UNCONFIGURED - no original s..."}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_three);
    sdl.use_target(1000, 700);
    send(*view, key_down(c.key));
    ASSERT_TRUE(view->render());
    const sandbox_ui::Rect area = view->layout.world;
    const InspectorGeometry g = inspector_geometry({area.x, area.y, area.width, area.height}, 1);
    const Readback drawn = sdl.read();
    for (const auto& [line, text] : std::array<std::pair<int, std::string>, 2>{{{1, c.header}, {3, c.line_three}}}) {
      const int y = static_cast<int>(g.line_y(line, 1));
      const Readback expected = reference_text(1000, 700, dark_panel, dark_text, g.text_x, static_cast<float>(y), 1, text);
      EXPECT_EQ(differences(drawn, expected, static_cast<int>(g.text_x), y, g.text_width, 8), 0) << text;
    }
    // Nothing below line three: no numbers and no sprite.
    const int below = static_cast<int>(g.line_y(4, 1));
    EXPECT_EQ(count_colour(drawn, dark_panel, static_cast<int>(g.x), below, static_cast<int>(g.width),
                           static_cast<int>(g.y + g.height) - below),
              static_cast<int>(g.width) * (static_cast<int>(g.y + g.height) - below));
  }
}

SDL_Event left_button(bool down, double x, double y) {
  SDL_Event event = testing::make_event(down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = down;
  event.button.x = static_cast<float>(x);
  event.button.y = static_cast<float>(y);
  return event;
}

// In menu mode the info button and "[ MENU ]" each keep a part of the top bar of their own:
// both are drawn whole, and a click anywhere on either does what it names.
TEST_F(SandboxOverlayTest, MenuModeKeepsTheInfoButtonAndTheMenuApart) {
  constexpr Rgba button_face{38, 58, 77, 255};
  constexpr Rgba label{245, 247, 250, 255};
  constexpr Rgba top_bar{14, 22, 34, 255};
  constexpr Rgba menu_text{230, 236, 244, 255};
  auto view = started_view(RulesProfile::ProductionV2);
  view->menu_mode = true;
  view->update_layout(true);
  const sandbox_ui::Layout& layout = view->layout;
  const sandbox_ui::Rect menu = layout.menu_button;
  EXPECT_EQ(menu, (sandbox_ui::Rect{912, 0, 88, 52}));
  EXPECT_EQ(layout.buttons[15].rect, (sandbox_ui::Rect{816, 8, 88, 32}));
  EXPECT_EQ(layout.buttons[16].rect, (sandbox_ui::Rect{726, 8, 84, 32}));

  // Clicks at both ends of the info button switch the panel; one on the menu asks for it.
  for (const double x : {816.5, 903.5}) {
    const bool shown = view->layout.panel_visible;
    send(*view, left_button(true, x, 20));
    send(*view, left_button(false, x, 20));
    EXPECT_NE(view->layout.panel_visible, shown) << x;
    EXPECT_FALSE(view->menu_requested);
  }
  send(*view, left_button(true, 999, 50));
  send(*view, left_button(false, 912, 2));
  EXPECT_TRUE(view->menu_requested);
  EXPECT_TRUE(view->layout.panel_visible);

  for (const int s : {1, 2}) {
    SCOPED_TRACE(s);
    sdl.use_target(1000 * s, 700 * s);
    ASSERT_TRUE(view->render());
    const Readback drawn = sdl.read();
    const sandbox_ui::Rect info = view->layout.buttons[15].rect;
    const sandbox_ui::Rect area = view->layout.menu_button;
    ASSERT_EQ(view->layout.scale, s);
    ASSERT_LE(info.x + info.width, area.x);
    const float label_x = static_cast<float>(info.x + 5 * s);
    const float label_y = static_cast<float>(info.y + 10 * s);
    const Readback info_alone =
        reference_text(1000 * s, 700 * s, button_face, label, label_x, label_y, s, "Hide info");
    EXPECT_EQ(differences(drawn, info_alone, info.x + 5 * s, info.y + 10 * s, 72 * s, 8 * s), 0);
    EXPECT_GT(count_colour(drawn, label, info.x + 5 * s, info.y + 10 * s, 72 * s, 8 * s), 0);
    const float menu_x = static_cast<float>(area.x + 6 * s);
    const Readback menu_alone = reference_text(1000 * s, 700 * s, top_bar, menu_text, menu_x, 18.0f * s, s, "[ MENU ]");
    EXPECT_EQ(differences(drawn, menu_alone, area.x + 6 * s, 18 * s, 64 * s, 8 * s), 0);
    EXPECT_GT(count_colour(drawn, menu_text, area.x + 6 * s, 18 * s, 64 * s, 8 * s), 0);
  }
}

}  // namespace
}  // namespace dunmarrow
