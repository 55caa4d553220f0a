// Tests of the scene renderer: shared and skipped textures, the texture budget, the drawing
// order read back from a target, culling and the grid and selection outlines.
#include "render/scene_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/scene_folder.h"
#include "fixtures/sg3_writer.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
namespace fx = dunmarrow::fixtures;
using nlohmann::json;
using testing::Rgba;

// Builds the colour a target is expected to read back for an RGB555 value, through the fixture's
// own expected_pixel, so the expected side and the drawn side use the same expansion.
Rgba colour_of(std::uint16_t rgb555) {
  const auto pixel = fx::expected_pixel(rgb555);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// Builds one manifest object entry from its id, the asset alias it uses and its x and y position.
json object(const std::string& id, const std::string& asset, double x, double y) {
  return {{"id", id}, {"asset", asset}, {"x", x}, {"y", y}};
}

// Each test gets a fresh temporary folder with the scene fixture written under game, plus a
// headless SDL renderer. temp_ is declared before root_, so it already exists when the constructor
// builds root_ from its path; reordering these fields would break that.
class SceneRendererTest : public ::testing::Test {
 protected:
  SceneRendererTest() : root_(temp_.path() / "game") { fx::write_scene_folder(root_); }

  // The manifest is written beside the game folder, not inside it, and loaded against root_. Each
  // call overwrites the same scene.json.
  scene::Scene load(const json& document) const {
    const fs::path manifest = temp_.path() / "scene.json";
    fx::write_text(manifest, document.dump());
    return scene::load_scene(root_, manifest);
  }

  testing::TempDir temp_;
  fs::path root_;
  testing::HeadlessSdl sdl_;
};

TEST_F(SceneRendererTest, SharesOneTexturePerImageAndNeverLoadsUnusedAliases) {
  json document = fx::scene_manifest(2, 1);
  // The path with "./" names the same archive and image as grass. Its texture must therefore be
  // shared under the single key DATA/Scene.sg3#0.
  document["assets"]["same"] = fx::scene_asset("DATA/./Scene.sg3", fx::GrassTile, 39, 0);
  // "broken" and "spare" are declared but used by no cell or object, so they are never loaded.
  // That is why the unloadable image does not make initialize throw.
  document["assets"]["broken"] = fx::scene_asset(fx::scene_archive, fx::Unloadable, 0, 0);
  document["assets"]["spare"] = fx::scene_asset(fx::scene_archive, fx::SandTile, 39, 0);
  document["terrain"]["overrides"] = {{{"x", 1}, {"y", 0}, {"asset", "same"}}};
  SceneRenderer renderer(load(document));
  renderer.initialize(sdl_.renderer());
  ASSERT_EQ(renderer.textures.size(), 1u);
  // Texture keys are the archive path and the image index joined by '#'.
  EXPECT_EQ(renderer.textures.begin()->first, "DATA/Scene.sg3#0");
  ASSERT_EQ(renderer.alias_textures.size(), 2u);
  // Both aliases point at the one owned texture rather than at copies.
  EXPECT_EQ(renderer.alias_textures.at("grass"), renderer.textures.begin()->second.get());
  EXPECT_EQ(renderer.alias_textures.at("same"), renderer.textures.begin()->second.get());

  sdl_.use_target(200, 100);
  scene::Camera2D camera;
  camera.viewport_width = 200;
  camera.viewport_height = 100;
  // With offset (100, 10), cell (0, 0) covers x 61..138 and y 10..49, and cell (1, 0) covers x
  // 101..178 and y 30..69; the two pixels below fall inside one cell each.
  camera.offset = {100, 10};
  EXPECT_TRUE(renderer.render(camera, false, std::nullopt));
  EXPECT_EQ(renderer.drawn_instances, 2u);
  const auto frame = sdl_.read();
  EXPECT_EQ(frame.at(100, 30), colour_of(fx::grass_colour));  // cell (0, 0) through "grass"
  EXPECT_EQ(frame.at(140, 50), colour_of(fx::grass_colour));  // cell (1, 0) through "same"
  // (5, 5) is outside both tiles and keeps the frame's clear colour.
  EXPECT_EQ(frame.at(5, 5), (Rgba{25, 31, 38, 255}));

  // An alias that was declared but never loaded throws the same way as an unknown alias.
  EXPECT_THROW(renderer.draw_asset("spare", {0, 0}, camera), std::out_of_range);
  EXPECT_THROW(renderer.draw_asset("nothing", {0, 0}, camera), std::out_of_range);
  renderer.shutdown();
  EXPECT_TRUE(renderer.textures.empty());
  EXPECT_TRUE(renderer.alias_textures.empty());
  // A second shutdown on an emptied renderer must be harmless.
  renderer.shutdown();
}

TEST_F(SceneRendererTest, ReportsAUsedImageThatFailsToLoadUnderItsKey) {
  json document = fx::scene_manifest(1, 1);
  // After "grass" in alias order, so one texture exists when it fails.
  document["assets"]["unloadable"] = fx::scene_asset(fx::scene_archive, fx::Unloadable, 0, 0);
  document["objects"] = {object("u", "unloadable", 0, 0)};
  SceneRenderer renderer(load(document));
  // The message names the failing image by its texture key and carries the decoder's reason.
  EXPECT_THROW_MSG(renderer.initialize(sdl_.renderer()), std::runtime_error,
                   "scene asset DATA/Scene.sg3#4: selected image data range exceeds the actual .555 file size");
  // The texture made before the failure stays owned until shutdown.
  EXPECT_EQ(renderer.textures.size(), 1u);
  renderer.shutdown();
  EXPECT_TRUE(renderer.textures.empty());
}

// Nine distinct 2048 x 1024 images of 8 MiB each beside the 12,480-byte terrain tile.
TEST_F(SceneRendererTest, TextureBudgetCountsEveryUsedImageUpTo64MiB) {
  fx::Sg3ArchiveSpec spec;
  spec.groups.push_back({.name = "Large.bmp", .comment = "large"});
  // 2048 x 1024 pixels at four bytes each is 8 MiB, under the 16 MiB single-image limit. The tile
  // counts the same way: 78 x 40 x 4 = 12,480 bytes.
  const std::vector<std::uint16_t> pixels(2048 * 1024, fx::rgb555(3, 6, 9));
  for (int i = 0; i < 9; ++i) spec.images.push_back(fx::plain_entry(2048, 1024, pixels));
  fx::write_sg3_archive(root_ / "DATA/Large.sg3", spec);

  // Aliases load in ascending order. Before "grass", eight images fill exactly 64 MiB and
  // the ninth fails; after it, the tile counts first and the eighth image fails.
  struct Case {
    std::string prefix;
    std::string last_loaded;
    std::string first_refused;
  };
  // "big0".."big8" sort before "grass": eight of them fill exactly 64 MiB, which is allowed, and
  // big8 is refused. "large0".."large8" sort after "grass": the tile plus seven images is 56 MiB
  // plus 12,480 bytes, so large7 would pass 64 MiB.
  for (const Case& test : {Case{"big", "big7", "big8"}, Case{"large", "large6", "large7"}}) {
    SCOPED_TRACE(test.prefix);
    json document = fx::scene_manifest(1, 1);
    for (int i = 0; i < 9; ++i) {
      const std::string alias = test.prefix + std::to_string(i);
      document["assets"][alias] = fx::scene_asset("DATA/Large.sg3", static_cast<std::uint32_t>(i), 0, 0);
      document["objects"].push_back(object(alias, alias, 0, 0));
    }
    SceneRenderer renderer(load(document));
    EXPECT_THROW_MSG(renderer.initialize(sdl_.renderer()), std::runtime_error,
                     "scene texture budget exceeded (64 MiB total, 16 MiB each)");
    // Eight textures either way: eight big images, or the tile and seven large ones. Textures made
    // before the refusal stay loaded.
    EXPECT_EQ(renderer.textures.size(), 8u);
    EXPECT_TRUE(renderer.alias_textures.contains(test.last_loaded));
    EXPECT_FALSE(renderer.alias_textures.contains(test.first_refused));
  }
}

TEST_F(SceneRendererTest, RefusesAnImageWhoseSizeChangedSinceTheSceneWasRead) {
  const std::vector<std::uint16_t> pixels(7 * 6, fx::marker_colour);
  fx::Sg3ArchiveSpec spec;
  spec.groups.push_back({.name = "Swap.bmp", .comment = "swap"});
  // The first 36 of the 42 pixels make the 6 x 6 picture, so one vector also serves the later 7 x
  // 6 one.
  spec.images.push_back(fx::plain_entry(6, 6, std::span(pixels).first(36)));
  fx::write_sg3_archive(root_ / "DATA/Swap.sg3", spec);
  json document = fx::scene_manifest(1, 1);
  document["assets"]["swap"] = fx::scene_asset("DATA/Swap.sg3", 0, 0, 0);
  document["objects"] = {object("s", "swap", 0, 0)};
  SceneRenderer renderer(load(document));

  // The archive is rewritten after load_scene but before initialize. The renderer decodes the
  // image again and finds a width that differs from the one the scene recorded.
  spec.images[0] = fx::plain_entry(7, 6, pixels);
  fx::write_sg3_archive(root_ / "DATA/Swap.sg3", spec);
  EXPECT_THROW_MSG(renderer.initialize(sdl_.renderer()), std::runtime_error,
                   "scene asset DATA/Swap.sg3#0: decoded image dimensions changed or are invalid");
}

// Tiles whose overlay paints their whole 78 x 40 rectangle, so that neighbours overlap and
// the one drawn later shows.
TEST_F(SceneRendererTest, DrawsTerrainBackToFrontByDiagonalsWithOverrides) {
  // One distinct colour per cell, at index y * 3 + x, so each visible pixel identifies the cell
  // drawn last over it.
  const std::array<std::uint16_t, 6> colours = {fx::rgb555(31, 0, 0),  fx::rgb555(0, 31, 0),  fx::rgb555(0, 0, 31),
                                                fx::rgb555(31, 31, 0), fx::rgb555(0, 31, 31), fx::rgb555(31, 0, 31)};
  fx::Sg3ArchiveSpec spec;
  spec.groups.push_back({.name = "Order.bmp", .comment = "order"});
  const fx::IsometricShape shape{78, 40, 1, 40};
  for (const std::uint16_t colour : colours) {
    const std::vector<std::uint16_t> pixels(78 * 40, colour);
    spec.images.push_back(fx::isometric_entry(shape, pixels, pixels, 1));
  }
  fx::write_sg3_archive(root_ / "DATA/Order.sg3", spec);

  json document = fx::scene_manifest(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // The index runs row by row; cell (2, 1), for example, uses image 5.
      const int index = y * 3 + x;
      const std::string alias = "cell" + std::to_string(index);
      document["assets"][alias] = fx::scene_asset("DATA/Order.sg3", static_cast<std::uint32_t>(index), 39, 0);
      document["terrain"]["overrides"].push_back({{"x", x}, {"y", y}, {"asset", alias}});
    }
  }
  SceneRenderer renderer(load(document));
  renderer.initialize(sdl_.renderer());
  sdl_.use_target(200, 100);
  scene::Camera2D camera;
  camera.viewport_width = 200;
  camera.viewport_height = 100;
  // Offset (80, 0) keeps all six rectangles on the 200 x 100 target. Cell (0, 1) starts at x 1 and
  // cell (2, 0) ends at x 198.
  camera.offset = {80, 0};
  ASSERT_TRUE(renderer.render(camera, false, std::nullopt));
  EXPECT_EQ(renderer.drawn_instances, 6u);
  const auto frame = sdl_.read();

  // The painter's result of the order (0,0), (1,0), (0,1), (2,0), (1,1), (2,1).
  const std::array<std::array<int, 2>, 6> order = {{{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {2, 1}}};
  int mismatches = 0;
  for (int py = 0; py < 100; ++py) {
    for (int px = 0; px < 200; ++px) {
      Rgba expected{25, 31, 38, 255};
      for (const auto& [x, y] : order) {
        // The rectangle for anchor (39, 0) moves 40 px right per x, 40 px left per y and 20 px
        // down per x + y. Cell (2, 1), for example, spans x 81..158 and y 60..99.
        const int left = 80 + (x - y) * 40 - 39;
        const int top = (x + y) * 20;
        // Later entries overwrite earlier ones, just as the later draw covers the earlier one.
        if (px >= left && px < left + 78 && py >= top && py < top + 40) expected = colour_of(colours[y * 3 + x]);
      }
      // Every mismatch is counted, but only the first five are reported, to keep output short.
      if (frame.at(px, py) != expected && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << frame.at(px, py) << ", expected " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(SceneRendererTest, DrawsObjectsAfterTerrainThenGridAndSelection) {
  json document = fx::scene_manifest(1, 1);
  document["assets"]["marker"] = fx::scene_asset(fx::scene_archive, fx::Marker, 3, 6);
  // An anchor far to the right puts "left" wholly left of the viewport.
  document["assets"]["far"] = fx::scene_asset(fx::scene_archive, fx::Marker, 500, 0);
  // "m" stands at the middle of cell (0, 0), while "left" shares the tile's position but is
  // shifted by its far anchor.
  document["objects"] = {object("m", "marker", 0.5, 0.5), object("left", "far", 0, 0)};
  SceneRenderer renderer(load(document));
  renderer.initialize(sdl_.renderer());
  sdl_.use_target(100, 60);
  scene::Camera2D camera;
  camera.viewport_width = 100;
  camera.viewport_height = 60;
  camera.offset = {50, 10};

  ASSERT_TRUE(renderer.render(camera, false, std::nullopt));
  // The tile and "m"; "left" is skipped before any drawing and not counted.
  EXPECT_EQ(renderer.drawn_instances, 2u);
  auto frame = sdl_.read();
  EXPECT_EQ(frame.at(50, 26), colour_of(fx::marker_colour));  // "m" over the tile at world (0, 20)
  EXPECT_EQ(frame.at(30, 30), colour_of(fx::grass_colour));
  // This pixel is the tile's top corner, where the grid line will fall.
  EXPECT_EQ(frame.at(50, 10), colour_of(fx::grass_colour));  // the tile's top corner, no grid yet

  // Alpha 90 in the readback shows that the line pixel replaced the tile's colour rather than
  // being blended over it.
  ASSERT_TRUE(renderer.render(camera, true, std::nullopt));
  frame = sdl_.read();
  // The grid line replaces the pixel: lines use the renderer's default blend mode.
  EXPECT_EQ(frame.at(50, 10), (Rgba{210, 220, 220, 90}));
  // The selection outline of cell (0, 0) is drawn after the grid and covers it at the shared
  // corner. It is opaque and only an outline, so the marker inside stays visible.
  ASSERT_TRUE(renderer.render(camera, true, scene::Cell{0, 0}));
  frame = sdl_.read();
  EXPECT_EQ(frame.at(50, 10), (Rgba{255, 234, 80, 255}));
  EXPECT_EQ(frame.at(50, 26), colour_of(fx::marker_colour));
}

TEST_F(SceneRendererTest, PresentsItsFrame) {
  SceneRenderer renderer(load(fx::scene_manifest(1, 1)));
  renderer.initialize(sdl_.renderer());
  scene::Camera2D camera;
  camera.viewport_width = 320;
  camera.viewport_height = 200;
  // Centring on the projected middle of cell (0, 0) puts the tile under the window's centre (160,
  // 100).
  camera.center_on(scene::project({0.5, 0.5}));
  // No target: the window's surface shows the frame only once it is presented.
  sdl_.clear({200, 0, 0, 255});
  ASSERT_TRUE(renderer.render(camera, false, std::nullopt));
  // The red fill would remain at (0, 0) if render had not cleared and presented the frame.
  EXPECT_EQ(sdl_.window_pixel(0, 0), (Rgba{25, 31, 38, 255}));
  EXPECT_EQ(sdl_.window_pixel(160, 100), colour_of(fx::grass_colour));
}

}  // namespace
}  // namespace dunmarrow
