// Tests of the curated terrain preview: tile uploads, asset errors and drawing.
#include "render/terrain_preview_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/sg3_writer.h"
#include "maps/terrain_projection.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSdl;
using testing::Rgba;

// Exact colours expected for a placeholder's fill, for its outline and slash, and for the
// selection outline.
constexpr Rgba placeholder_fill{117, 33, 133, 255};
constexpr Rgba placeholder_line{255, 105, 193, 255};
constexpr Rgba selection_line{255, 236, 55, 255};

// An archive of flat 78 x 40 tiles (records 0 and 1) and one 80 x 40 plain image (record 2).
fs::path write_tiles(const fs::path& folder) {
  // Records 0 and 1 are flat 78 x 40 terrain tiles; record 2 is an 80 x 40 red plain image, used
  // where a wrong-size tile is wanted.
  fixtures::Sg3ArchiveSpec spec;
  spec.groups.resize(1);
  spec.groups[0].name = "Tiles.bmp";
  spec.images.push_back(fixtures::flat_terrain_tile());
  spec.images.push_back(fixtures::flat_terrain_tile());
  const std::vector<std::uint16_t> wide(80 * 40, fixtures::rgb555(31, 0, 0));
  spec.images.push_back(fixtures::plain_entry(80, 40, wide));
  // The archive sits under DATA in the given folder; callers pass the returned full path as
  // resolved_archive.
  const fs::path archive = folder / "DATA" / "Tiles.sg3";
  fixtures::write_sg3_archive(archive, spec);
  return archive;
}

maps::TerrainPreviewAsset asset(const fs::path& archive, std::uint32_t index) {
  maps::TerrainPreviewAsset result;
  // The display name is fixed to DATA/Tiles.sg3 whatever path is resolved, so texture keys and
  // error texts read DATA/Tiles.sg3#index.
  result.archive = "DATA/Tiles.sg3";
  result.image_index = index;
  result.resolved_archive = archive;
  return result;
}

struct PlannedCell {
  std::uint32_t x;
  std::uint32_t y;
  std::string alias;  // empty: unmapped
};

maps::TerrainRenderPlan plan_of(const std::vector<PlannedCell>& cells, std::uint32_t offset = 0) {
  maps::TerrainRenderPlan plan;
  plan.offset = offset;
  // Every slot starts ExcludedByPreviewMask and only the planned cells are overwritten, at y * 228
  // + x.
  plan.statuses.assign(maps::stored_grid_cells, maps::PreviewStatus::ExcludedByPreviewMask);
  for (const PlannedCell& cell : cells) {
    maps::TerrainInstance instance;
    instance.cell = {cell.x, cell.y};
    instance.world = maps::terrain_world(instance.cell, offset);
    instance.image_origin = maps::terrain_image_origin(instance.world);
    instance.asset_alias = cell.alias;
    // An empty alias makes an Unmapped cell with no binding; otherwise a CuratedPreview cell bound
    // to binding_ plus its alias.
    instance.binding = cell.alias.empty() ? "" : "binding_" + cell.alias;
    instance.preview_status =
        cell.alias.empty() ? maps::PreviewStatus::Unmapped : maps::PreviewStatus::CuratedPreview;
    plan.statuses[cell.y * 228 + cell.x] = instance.preview_status;
    plan.instances.push_back(instance);
  }
  return plan;
}

// A camera that shows world point (0, 0) at screen (100, 20) at zoom 1.
scene::Camera2D camera_at(int width = 200, int height = 120) {
  scene::Camera2D camera;
  camera.offset = {100.0, 20.0};
  camera.viewport_width = width;
  camera.viewport_height = height;
  return camera;
}

TEST(TerrainPreviewRendererTest, RefusesMoreThanSixteenAliasesBeforeLoading) {
  std::vector<PlannedCell> cells;
  maps::TerrainBindings bindings;
  for (std::uint32_t k = 0; k < 17; ++k) {
    const std::string alias = "tile_" + std::to_string(k);
    // Seventeen distinct aliases, one over the limit of sixteen, each used by one cell on row 0.
    cells.push_back({k, 0, alias});
    // Archives that do not exist: a load would fail with another message.
    bindings.assets[alias] = asset("/nonexistent/Tiles.sg3", k);
  }
  HeadlessSdl sdl;
  TerrainPreviewRenderer renderer(plan_of(cells), std::move(bindings));
  // The alias count is checked before any archive is opened, so the message is the limit one and
  // nothing is uploaded.
  EXPECT_THROW_MSG(renderer.initialize(sdl.renderer()), std::runtime_error,
                   "terrain preview exceeds 16 used asset aliases");
  EXPECT_EQ(renderer.texture_uploads, 0u);
  EXPECT_EQ(renderer.plan.asset_error, 0u);
  // Slot 5 is cell (5, 0); the failed initialize leaves its status unchanged.
  EXPECT_EQ(renderer.plan.statuses[5], maps::PreviewStatus::CuratedPreview);
}

TEST(TerrainPreviewRendererTest, AliasesOfOneImageShareATexture) {
  testing::TempDir dir;
  const fs::path archive = write_tiles(dir.path());
  maps::TerrainBindings bindings;
  bindings.assets["grass"] = asset(archive, 0);
  // grass and meadow name the same archive image; unused is bound but no cell uses it.
  bindings.assets["meadow"] = asset(archive, 0);
  bindings.assets["unused"] = asset(archive, 1);
  HeadlessSdl sdl;
  TerrainPreviewRenderer renderer(plan_of({{1, 1, "grass"}, {2, 1, "meadow"}, {3, 1, ""}}),
                                  std::move(bindings));
  renderer.initialize(sdl.renderer());
  // One upload for image 0, keyed archive#index; only the two aliases that cells use get an entry,
  // both pointing at that texture.
  EXPECT_EQ(renderer.texture_uploads, 1u);
  ASSERT_EQ(renderer.textures.size(), 1u);
  EXPECT_EQ(renderer.textures.begin()->first, "DATA/Tiles.sg3#0");
  ASSERT_EQ(renderer.alias_textures.size(), 2u);
  EXPECT_EQ(renderer.alias_textures["grass"], renderer.alias_textures["meadow"]);
  // shutdown empties both maps; the second call on an empty renderer must not fail.
  renderer.shutdown();
  EXPECT_TRUE(renderer.textures.empty());
  EXPECT_TRUE(renderer.alias_textures.empty());
  renderer.shutdown();
}

TEST(TerrainPreviewRendererTest, ATileOfAnotherSizeMarksItsCellsAndThrows) {
  testing::TempDir dir;
  const fs::path archive = write_tiles(dir.path());
  maps::TerrainBindings bindings;
  // The a_, b_ and c_ prefixes give the aliases' name order, and the checks below expect them
  // loaded in that order.
  bindings.assets["a_grass"] = asset(archive, 0);
  bindings.assets["b_wide"] = asset(archive, 2);
  bindings.assets["c_later"] = asset(archive, 1);
  HeadlessSdl sdl;
  TerrainPreviewRenderer renderer(
      plan_of({{1, 1, "a_grass"}, {2, 1, "b_wide"}, {3, 1, "b_wide"}, {4, 1, "c_later"}}),
      std::move(bindings));
  // The 80 x 40 image is refused as a tile, and the throw names it by archive and index.
  EXPECT_THROW_MSG(renderer.initialize(sdl.renderer()), std::runtime_error,
                   "terrain asset_error DATA/Tiles.sg3#2: decoded tile is not 78x40 RGBA");
  // Both cells using b_wide, (2, 1) and (3, 1), are counted and marked AssetError in the slot list
  // and in their instances, while a_grass's cell keeps CuratedPreview.
  EXPECT_EQ(renderer.plan.asset_error, 2u);
  EXPECT_EQ(renderer.plan.statuses[228 + 1], maps::PreviewStatus::CuratedPreview);
  EXPECT_EQ(renderer.plan.statuses[228 + 2], maps::PreviewStatus::AssetError);
  EXPECT_EQ(renderer.plan.statuses[228 + 3], maps::PreviewStatus::AssetError);
  EXPECT_EQ(renderer.plan.instances[2].preview_status, maps::PreviewStatus::AssetError);
  // The aliases after the failed one are not loaded; the earlier texture stays owned.
  EXPECT_EQ(renderer.plan.statuses[228 + 4], maps::PreviewStatus::CuratedPreview);
  EXPECT_EQ(renderer.texture_uploads, 1u);
  EXPECT_EQ(renderer.textures.count("DATA/Tiles.sg3#0"), 1u);
  EXPECT_EQ(renderer.alias_textures.count("c_later"), 0u);
}

TEST(TerrainPreviewRendererTest, AMissingArchiveIsAnAssetError) {
  maps::TerrainBindings bindings;
  bindings.assets["grass"] = asset("/nonexistent/Tiles.sg3", 4);
  HeadlessSdl sdl;
  TerrainPreviewRenderer renderer(plan_of({{1, 1, "grass"}}), std::move(bindings));
  try {
    renderer.initialize(sdl.renderer());
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    // rfind from position 0 tests that the message starts with this prefix; the rest of the text
    // is not checked.
    EXPECT_EQ(std::string(error.what()).rfind("terrain asset_error DATA/Tiles.sg3#4: ", 0), 0u)
        << error.what();
  }
  EXPECT_EQ(renderer.plan.statuses[228 + 1], maps::PreviewStatus::AssetError);
}

TEST(TerrainPreviewRendererTest, DrawsPlaceholdersWithASlashAndCullsOffscreenTiles) {
  HeadlessSdl sdl;
  // Cell (0, 0) sits at screen (100, 20); cell (0, 2) is 80 to the left: its tile spans
  // x 19..97 and is visible; with the camera moved so that the tile ends at x 0 it is not.
  TerrainPreviewRenderer renderer(plan_of({{0, 0, ""}, {0, 3, ""}}), {});
  renderer.initialize(sdl.renderer());
  EXPECT_EQ(renderer.texture_uploads, 0u);
  sdl.use_target(200, 120);
  sdl.clear();
  scene::Camera2D camera = camera_at();
  ASSERT_TRUE(renderer.render(camera, std::nullopt));
  // Both placeholders are on screen at the first camera position.
  EXPECT_EQ(renderer.drawn_instances, 2u);
  const testing::Readback pixels = sdl.read();
  // Inside the diamond of (0, 0), away from the outline and the slash.
  EXPECT_EQ(pixels.at(100, 28), placeholder_fill);
  EXPECT_EQ(pixels.at(120, 36), placeholder_fill);
  // The slash crosses the diamond's middle at its centre (100, 40).
  EXPECT_EQ(pixels.at(100, 40), placeholder_line);
  // The top corner lies on the outline; outside the diamond stays clear.
  EXPECT_EQ(pixels.at(100, 20), placeholder_line);
  EXPECT_EQ(pixels.at(70, 25), (Rgba{0, 0, 0, 255}));

  // Cell (0, 3): image origin x = -120 - 39 = -159; offset 81 puts its right edge at 0.
  camera.offset.x = 81.0;
  ASSERT_TRUE(renderer.render(camera, std::nullopt));
  // Moving the camera leaves only cell (0, 0) drawn.
  EXPECT_EQ(renderer.drawn_instances, 1u);
  // The tile rect from (-159, 60) is 78 wide; at offset 81 its right edge lands exactly on screen
  // x 0 and counts as off screen, while offset 81.5 leaves half a pixel showing.
  EXPECT_FALSE(terrain_rect_visible({-159.0, 60.0}, camera));
  camera.offset.x = 81.5;
  EXPECT_TRUE(terrain_rect_visible({-159.0, 60.0}, camera));
}

TEST(TerrainPreviewRendererTest, DrawsTilesAndTheSelectionLast) {
  testing::TempDir dir;
  const fs::path archive = write_tiles(dir.path());
  maps::TerrainBindings bindings;
  bindings.assets["grass"] = asset(archive, 0);
  HeadlessSdl sdl;
  TerrainPreviewRenderer renderer(plan_of({{0, 0, "grass"}, {1, 0, ""}}), std::move(bindings));
  renderer.initialize(sdl.renderer());
  sdl.use_target(200, 120);
  sdl.clear();
  // Cell (0, 0) is selected, so its outline is drawn over its tile.
  ASSERT_TRUE(renderer.render(camera_at(), maps::GridCell{0, 0}));
  const testing::Readback pixels = sdl.read();
  // The flat tile reads back as the colour expected for 0x1111, checked at the tile's centre (100,
  // 40).
  const auto tile = fixtures::expected_pixel(0x1111);
  EXPECT_EQ(pixels.at(100, 40), (Rgba{tile[0], tile[1], tile[2], tile[3]}));
  // The yellow outline of the selected cell lies over its tile.
  EXPECT_EQ(pixels.at(100, 20), selection_line);
  EXPECT_EQ(pixels.at(120, 30), selection_line);
  // The neighbour (1, 0) is a placeholder.
  EXPECT_EQ(pixels.at(140, 48), placeholder_fill);
}

}  // namespace
}  // namespace dunmarrow
