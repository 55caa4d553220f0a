// Tests of decoding, uploading, ordering and drawing stored graphics plans, headless.
#include "render/stored_graphics_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/sg3_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "maps/terrain_projection.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using maps::GridCell;
using maps::StoredStatus;
using testing::Rgba;

// Relative archive path inside the data folder: PictureFolder writes the archive there and
// PlanBuilder::asset puts the same string in each record, so the renderer resolves it against
// plan.root.
constexpr const char* pictures_archive = "Data/Pictures.sg3";
// Bytes in one MiB, used for the 16 MiB read and texture limits and the 64 MiB running total in
// the budget cases.
constexpr std::uint64_t mib = 1024 * 1024;

// Colours are 15-bit RGB values with 5 bits per channel, so 31 is a channel's full value;
// expected() turns them into the bytes read back from the render target.
constexpr std::uint16_t red = fixtures::rgb555(31, 0, 0);
constexpr std::uint16_t green = fixtures::rgb555(0, 31, 0);
constexpr std::uint16_t blue = fixtures::rgb555(0, 0, 31);

// Size and single colour of one archive image; width and height are int16 like the record fields
// they fill.
struct Picture {
  std::int16_t width;
  std::int16_t height;
  std::uint16_t colour;
};

// Archive images 0 to 3, all in one colour each.
const std::vector<Picture> pictures = {{20, 10, red}, {20, 10, green}, {4, 2, blue}, {3, 1, green}};

// A data folder with one archive of plain single-colour pictures.
struct PictureFolder {
  testing::TempDir dir;
  fs::path root;

  // Writes one group and one plain entry per picture in vector order, so archive image k is
  // pictures[k] and any index from 4 up is outside the image table.
  PictureFolder() {
    fixtures::Sg3ArchiveSpec spec;
    spec.groups.resize(1);
    spec.groups[0].name = "Pictures.bmp";
    for (const Picture& picture : pictures) {
      // The sizes are widened to size_t before multiplying, giving width * height pixels of one
      // colour, for example 200 for the 20 x 10 pictures.
      const std::vector<std::uint16_t> pixels(std::size_t(picture.width) * std::size_t(picture.height),
                                              picture.colour);
      spec.images.push_back(fixtures::plain_entry(picture.width, picture.height, pixels));
    }
    fixtures::write_sg3_archive(dir.path() / pictures_archive, spec);
    // The archive is written first; root is then the canonical form of the temporary directory,
    // and every builder copies it into plan.root.
    root = fs::canonical(dir.path());
  }
};

// Turns a 15-bit colour into the four bytes fixtures::expected_pixel gives for it, as an Rgba to
// compare with readback pixels.
Rgba expected(std::uint16_t colour) {
  const auto bytes = fixtures::expected_pixel(colour);
  return Rgba{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// Builds plans by hand over the picture folder; the geometry offset is 0.
struct PlanBuilder {
  maps::StoredGraphicsPlan plan;

  // Every grid slot starts Excluded; cell() overwrites only the slots it places, so checks on
  // other slots see Excluded.
  explicit PlanBuilder(const fs::path& root) {
    plan.root = root.string();
    plan.statuses.assign(maps::stored_cell_count, StoredStatus::Excluded);
  }

  // An asset of an archive image, with the record's size taken from the picture unless given.
  std::uint64_t asset(std::uint32_t index, StoredStatus status = StoredStatus::DecodePending,
                      std::optional<std::int16_t> width = {}, std::optional<std::int16_t> height = {},
                      std::string archive = pictures_archive) {
    maps::StoredAsset asset;
    asset.record.archive = archive;
    asset.record.index = index;
    // Indices past the picture table fall back to a 1 x 1 size so that a record can point at a
    // missing image, as the index 9 case does.
    const Picture picture = index < pictures.size() ? pictures[index] : Picture{1, 1, 0};
    asset.record.width = width.value_or(picture.width);
    asset.record.height = height.value_or(picture.height);
    // The payload length comes from the real picture at 2 bytes per pixel, not from the overridden
    // size: asset(1, ..., 5, 5) keeps 20 * 10 * 2 = 400 bytes while claiming 5 x 5.
    asset.record.data_length = std::uint32_t(picture.width) * std::uint32_t(picture.height) * 2;
    asset.status = status;
    plan.assets.push_back(asset);
    // Returns the asset's position in plan.assets, which is also the index renderer.textures uses
    // for it.
    return plan.assets.size() - 1;
  }

  std::uint64_t cell(GridCell at, std::optional<std::uint64_t> asset = {},
                     std::optional<std::uint64_t> footprint = {}) {
    maps::StoredCell cell;
    cell.cell = at;
    // Row-major slot in a 228-wide grid: cell (8, 5) lands at 5 * 228 + 8 = 1148, the slot checked
    // in the first test.
    cell.storage_index = std::uint64_t{at.y} * 228 + at.x;
    cell.asset_index = asset;
    cell.footprint_index = footprint;
    // A cell with an asset waits for that asset's decode; one without is an uncovered slot, which
    // the drawing tests show as a diagnostic diamond.
    cell.render_status = asset ? StoredStatus::DecodePending : StoredStatus::UnregisteredSlot;
    // World position uses the plan's current offset, so a test that changes plan.offset must do it
    // before adding cells, as the ordering test does.
    cell.world = maps::terrain_world(at, plan.offset);
    plan.statuses[cell.storage_index] = cell.render_status;
    plan.cells.push_back(cell);
    return plan.cells.size() - 1;
  }

  // A side x side footprint whose member cells are added in row order.
  std::uint64_t footprint(std::uint64_t asset, GridCell origin, std::uint32_t side,
                          scene::Point image_origin) {
    maps::PlacedFootprint footprint;
    // The instance is the index the footprint will have once pushed; member cells are created
    // before the push, so their footprint_index already points at it.
    footprint.instance = plan.footprints.size();
    footprint.asset_index = asset;
    footprint.origin = origin;
    footprint.width = side;
    footprint.height = side;
    footprint.image_origin = image_origin;
    for (std::uint32_t dy = 0; dy < side; ++dy) {
      for (std::uint32_t dx = 0; dx < side; ++dx) {
        // Members go row by row: a side-2 footprint at (10, 20) adds (10, 20), (11, 20), (10, 21),
        // (11, 21), each with the footprint's asset.
        footprint.cells.push_back(cell({origin.x + dx, origin.y + dy}, asset, footprint.instance));
      }
    }
    plan.footprints.push_back(footprint);
    return footprint.instance;
  }
};

// Camera with the given offset, viewport and zoom; in the drawing test offset (100, 20) is where
// world (0, 0) appears on screen.
scene::Camera2D camera_at(double x, double y, int width, int height, double zoom = 1.0) {
  scene::Camera2D camera;
  camera.zoom = zoom;
  camera.offset = {x, y};
  camera.viewport_width = width;
  camera.viewport_height = height;
  return camera;
}

// Compares with a tolerance of 1 per channel, so 111, 112 and 113 all match 112.
bool near(Rgba pixel, Rgba want) {
  const auto close = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
  return close(pixel.r, want.r) && close(pixel.g, want.g) && close(pixel.b, want.b) &&
         close(pixel.a, want.a);
}

TEST(StoredGraphicsRendererTest, RecordsEachDecodeInThePlanAndGoesOnAfterAFailure) {
  PictureFolder folder;
  testing::HeadlessSdl sdl;
  // The live texture count is shared by all renderers, so each test compares it against the value
  // taken before its own renderer exists.
  const std::int64_t live_before = StoredGraphicsRenderer::live_texture_count();

  PlanBuilder builder(folder.root);
  const auto good = builder.asset(0);
  // Metadata claims 5 x 5 for a 20 x 10 image, so the decoded size disagrees with the record.
  const auto wrong_size = builder.asset(1, StoredStatus::DecodePending, 5, 5);
  // Index 9 is past the four archive images.
  const auto missing_image = builder.asset(9);
  // Negative and zero sizes fail the same dimension check as a mismatch, as the shared message
  // below shows.
  const auto negative = builder.asset(2, StoredStatus::DecodePending, -4, 2);
  const auto zero = builder.asset(2, StoredStatus::DecodePending, 4, 0);
  // A good asset listed after the failures, showing that decoding goes on past a failed asset.
  const auto later = builder.asset(2);
  // An asset not in DecodePending is never decoded and keeps its status.
  const auto left_alone = builder.asset(3, StoredStatus::MirrorUnverified);
  builder.footprint(good, {1, 1}, 1, {});
  builder.footprint(wrong_size, {2, 2}, 2, {});
  const auto missing_cell = builder.cell({5, 5}, missing_image);
  builder.cell({6, 5}, negative);
  builder.cell({7, 5}, zero);
  const auto later_cell = builder.cell({8, 5}, later);
  const auto alone_cell = builder.cell({9, 5}, left_alone);
  // cell() marks any cell with an asset DecodePending, so this cell's status is set by hand to
  // match its asset.
  builder.plan.cells[alone_cell].render_status = StoredStatus::MirrorUnverified;

  StoredGraphicsRenderer renderer(std::move(builder.plan));
  // Per-asset decode failures are recorded in the plan rather than thrown, so initialize returns
  // normally here.
  ASSERT_NO_THROW(renderer.initialize(sdl.renderer()));
  const maps::StoredGraphicsPlan& plan = renderer.plan;

  struct Outcome {
    std::uint64_t asset;
    StoredStatus status;
    bool attempted;
    bool success;
    std::string error;
  };
  const std::string dimensions = "stored graphics decoded dimensions differ from metadata";
  const std::vector<Outcome> outcomes = {
      {good, StoredStatus::Rendered, true, true, ""},
      {wrong_size, StoredStatus::DecodeFailed, true, false, dimensions},
      {missing_image, StoredStatus::DecodeFailed, true, false,
       "selected image index 9 is outside the SG3 image table"},
      {negative, StoredStatus::DecodeFailed, true, false, dimensions},
      {zero, StoredStatus::DecodeFailed, true, false, dimensions},
      {later, StoredStatus::Rendered, true, true, ""},
      {left_alone, StoredStatus::MirrorUnverified, false, false, ""},
  };
  for (const Outcome& row : outcomes) {
    SCOPED_TRACE(row.asset);
    const maps::StoredAsset& asset = plan.assets[row.asset];
    EXPECT_EQ(asset.status, row.status);
    EXPECT_EQ(asset.decode_attempted, row.attempted);
    EXPECT_EQ(asset.decode_success, row.success);
    EXPECT_EQ(asset.decode_error, row.error);
    // textures is indexed like plan.assets and holds a texture only for assets that ended
    // Rendered.
    EXPECT_EQ(renderer.textures[row.asset] != nullptr, row.status == StoredStatus::Rendered);
  }
  // Only the two successful decodes are counted, although every pending asset has decode_attempted
  // set.
  EXPECT_EQ(plan.decoded_assets, 2u);
  EXPECT_EQ(plan.texture_uploads, 2u);
  // Four bytes per RGBA pixel: the 20 x 10 picture gives 800 and the 4 x 2 one gives 32, 832 in
  // all.
  EXPECT_EQ(plan.logical_texture_bytes, 20u * 10 * 4 + 4 * 2 * 4);
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before + 2);

  // Cells and footprints take their asset's status; the per-cell list follows.
  EXPECT_EQ(plan.footprints[0].status, StoredStatus::Rendered);
  EXPECT_EQ(plan.footprints[1].status, StoredStatus::DecodeFailed);
  for (const std::uint64_t member : plan.footprints[1].cells) {
    EXPECT_EQ(plan.cells[member].render_status, StoredStatus::DecodeFailed);
  }
  EXPECT_EQ(plan.cells[missing_cell].render_status, StoredStatus::DecodeFailed);
  EXPECT_EQ(plan.statuses[5 * 228 + 5], StoredStatus::DecodeFailed);
  EXPECT_EQ(plan.cells[later_cell].render_status, StoredStatus::Rendered);
  EXPECT_EQ(plan.statuses[5 * 228 + 8], StoredStatus::Rendered);
  EXPECT_EQ(plan.cells[alone_cell].render_status, StoredStatus::MirrorUnverified);
  // The map holds the ten placed cells: the 1 x 1 footprint member and the later cell rendered,
  // the four 2 x 2 members and three single cells failed, one mirror unverified; no excluded slot
  // appears.
  EXPECT_EQ(plan.status_counts(),
            (std::map<std::string, std::uint64_t>{{"decode_failed", 7}, {"rendered", 2},
                                                  {"mirror_unverified", 1}}));
  EXPECT_EQ(renderer.initialize_count, 1u);

  // shutdown destroys the textures, empties the draw list and drops the SDL renderer pointer; the
  // second call changes nothing, and the plan's counters survive both.
  renderer.shutdown();
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before);
  EXPECT_TRUE(renderer.items.empty());
  EXPECT_EQ(renderer.renderer, nullptr);
  renderer.shutdown();
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before);
  EXPECT_EQ(renderer.plan.texture_uploads, 2u);
}

TEST(StoredGraphicsRendererTest, AFailedUploadKeepsTheDecodeCounted) {
  PictureFolder folder;
  // No HeadlessSdl here, because the renderer is given no SDL renderer at all.
  const std::int64_t live_before = StoredGraphicsRenderer::live_texture_count();
  PlanBuilder builder(folder.root);
  builder.cell({1, 1}, builder.asset(0));
  StoredGraphicsRenderer renderer(std::move(builder.plan));
  // No SDL renderer: the decode succeeds and the texture creation fails.
  renderer.initialize(nullptr);
  const maps::StoredAsset& asset = renderer.plan.assets[0];
  // A failed upload leaves the asset DecodeFailed with decode_success still true and an error
  // text, while decoded_assets counts it and the upload counters stay at zero.
  EXPECT_EQ(asset.status, StoredStatus::DecodeFailed);
  EXPECT_TRUE(asset.decode_success);
  EXPECT_FALSE(asset.decode_error.empty());
  EXPECT_EQ(renderer.plan.decoded_assets, 1u);
  EXPECT_EQ(renderer.plan.texture_uploads, 0u);
  EXPECT_EQ(renderer.plan.logical_texture_bytes, 0u);
  EXPECT_EQ(renderer.textures[0], nullptr);
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before);
}

TEST(StoredGraphicsRendererTest, BudgetsAreCheckedFromTheMetadata) {
  PictureFolder folder;
  testing::HeadlessSdl sdl;
  const std::string texture_message = "stored graphics logical RGBA texture budget exceeded";
  const std::string read_message = "stored graphics selected payload exceeds 16 MiB read budget";
  // Each row sets the record's size and lengths and the plan's bytes already used before one asset
  // is initialized.
  struct BudgetCase {
    const char* name;
    std::int16_t width;
    std::int16_t height;
    std::uint32_t data_length;
    std::uint32_t alpha_length;
    std::uint64_t bytes_so_far;
    std::string message;  // empty: initialize passes
  };
  // Texture size is width * height * 4: 2048 * 2048 * 4 is exactly 16 MiB and passes, one more row
  // fails, and 32767 * 129 * 4 = 16907772 is over too. The 3 x 1 picture needs 12 bytes, so a
  // total starting at 64 MiB - 12 ends exactly at 64 MiB and passes, while 64 MiB - 8 ends 4 bytes
  // over. Colour and alpha payloads may each reach 16 MiB.
  const std::vector<BudgetCase> cases = {
      {"2048 x 2048 is exactly 16 MiB", 2048, 2048, 8, 0, 0, ""},
      {"2048 x 2049", 2048, 2049, 8, 0, 0, texture_message},
      {"wide and short", 32767, 129, 8, 0, 0, texture_message},
      {"total reached exactly", 3, 1, 8, 0, 64 * mib - 12, ""},
      {"total crossed", 3, 1, 8, 0, 64 * mib - 8, texture_message},
      {"colour at 16 MiB", 3, 1, 16 * mib, 16 * mib, 0, ""},
      {"colour over 16 MiB", 3, 1, 16 * mib + 1, 0, 0, read_message},
      {"alpha over 16 MiB", 3, 1, 8, 16 * mib + 1, 0, read_message},
  };
  for (const BudgetCase& row : cases) {
    SCOPED_TRACE(row.name);
    PlanBuilder builder(folder.root);
    // Archive image 3 is the 3 x 1 picture; budgets are judged from the record's numbers, so the
    // overridden size and lengths need not match it.
    const auto asset = builder.asset(3, StoredStatus::DecodePending, row.width, row.height);
    builder.plan.assets[asset].record.data_length = row.data_length;
    builder.plan.assets[asset].record.alpha_length = row.alpha_length;
    // Starts the plan's running texture total at the row's value, as if earlier assets had already
    // been uploaded.
    builder.plan.logical_texture_bytes = row.bytes_so_far;
    builder.cell({1, 1}, asset);
    StoredGraphicsRenderer renderer(std::move(builder.plan));
    if (row.message.empty()) {
      EXPECT_NO_THROW(renderer.initialize(sdl.renderer()));
      EXPECT_TRUE(renderer.plan.assets[0].decode_attempted);
    } else {
      EXPECT_THROW_MSG(renderer.initialize(sdl.renderer()), std::runtime_error, row.message);
      // Nothing was read for the refused asset.
      EXPECT_FALSE(renderer.plan.assets[0].decode_attempted);
      // initialize threw, so it is not counted as a completed pass.
      EXPECT_EQ(renderer.initialize_count, 0u);
    }
  }
}

TEST(StoredGraphicsRendererTest, AFailedInitializeKeepsItsTexturesUntilShutdown) {
  PictureFolder folder;
  testing::HeadlessSdl sdl;
  const std::int64_t live_before = StoredGraphicsRenderer::live_texture_count();
  PlanBuilder builder(folder.root);
  builder.cell({1, 1}, builder.asset(0));
  // Same image index in an archive that does not exist, placed after the good asset so that its
  // failure comes after the first upload.
  builder.cell({2, 1}, builder.asset(0, StoredStatus::DecodePending, {}, {}, "Data/Missing.sg3"));
  {
    StoredGraphicsRenderer renderer(std::move(builder.plan));
    // A missing required archive throws instead of being recorded per asset.
    EXPECT_THROW_MSG(renderer.initialize(sdl.renderer()), std::runtime_error,
                     "stored graphics required archive is missing or escapes data directory: "
                     "Data/Missing.sg3");
    // The texture uploaded before the throw is still owned, its asset stays Rendered, and no draw
    // items were built.
    EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before + 1);
    EXPECT_EQ(renderer.plan.assets[0].status, StoredStatus::Rendered);
    EXPECT_EQ(renderer.initialize_count, 0u);
    EXPECT_TRUE(renderer.items.empty());
    renderer.shutdown();
    EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before);

    // After a failed pass and a shutdown this renderer still refuses another initialize, so it
    // gets one pass only.
    EXPECT_THROW_MSG(renderer.initialize(sdl.renderer()), std::logic_error,
                     "stored graphics renderer is already initialized");
  }
  // Destruction alone releases the textures too.
  PlanBuilder again(folder.root);
  again.cell({1, 1}, again.asset(0));
  {
    StoredGraphicsRenderer renderer(std::move(again.plan));
    renderer.initialize(sdl.renderer());
    EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before + 1);
    // A second initialize on a ready renderer throws logic_error and leaves its texture alone.
    EXPECT_THROW(renderer.initialize(sdl.renderer()), std::logic_error);
    EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before + 1);
    // The textures move with the renderer, and the moved-to one refuses a new pass too.
    StoredGraphicsRenderer moved = std::move(renderer);
    // Moving transfers the texture without uploading or freeing one: the count stays one above the
    // start.
    EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before + 1);
    EXPECT_NE(moved.textures.at(0), nullptr);
    EXPECT_THROW(moved.initialize(sdl.renderer()), std::logic_error);
  }
  // Leaving the scope destroys both the moved-from and the moved-to renderer, and the count
  // returns exactly to its start value.
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before);
}

TEST(StoredGraphicsRendererTest, OrdersItemsBackToFrontAtTheirFarCornerGroundPoints) {
  PictureFolder folder;
  testing::HeadlessSdl sdl;
  PlanBuilder builder(folder.root);
  // Offset 7 is set before any cell so that every world and ground point uses it.
  builder.plan.offset = 7;
  const auto shared = builder.asset(0);
  const auto square = builder.footprint(shared, {10, 20}, 2, {});  // member cells 0..3
  builder.cell({5, 5});  // cell 4, at the ground point of the next footprint
  const auto same_spot = builder.footprint(shared, {5, 5}, 1, {});  // member cell 5
  builder.cell({30, 30});                                           // cell 6
  builder.cell({2, 3});                                             // cell 7
  StoredGraphicsRenderer renderer(std::move(builder.plan));
  renderer.initialize(sdl.renderer());

  // Five items: the two footprints and the uncovered cells 4, 6 and 7; member cells get no item of
  // their own.
  ASSERT_EQ(renderer.items.size(), 5u);
  // A footprint item stands at the ground point of its far corner cell, (11, 21) for the 2 x 2
  // square at (10, 20).
  const scene::Point far_corner = maps::terrain_ground({11, 21}, 7);
  struct Expected {
    bool footprint;
    std::uint64_t index;
    // For uncovered cells order is the cell index; for footprints here it is the index of the
    // first member cell, 0 for the square and 5 for same_spot.
    std::uint64_t order;
    scene::Point ground;
  };
  // Back to front by ground y, then x; at one ground point by order, although the
  // footprint items are listed first.
  const std::vector<Expected> order = {
      {false, 7, 7, maps::terrain_ground({2, 3}, 7)},
      {false, 4, 4, maps::terrain_ground({5, 5}, 7)},
      {true, same_spot, 5, maps::terrain_ground({5, 5}, 7)},
      {true, square, 0, far_corner},
      {false, 6, 6, maps::terrain_ground({30, 30}, 7)},
  };
  for (std::size_t k = 0; k < order.size(); ++k) {
    SCOPED_TRACE(k);
    const StoredDrawItem& item = renderer.items[k];
    EXPECT_EQ(item.footprint, order[k].footprint);
    EXPECT_EQ(item.index, order[k].index);
    EXPECT_EQ(item.order, order[k].order);
    EXPECT_EQ(item.layer, 0u);
    EXPECT_DOUBLE_EQ(item.x, order[k].ground.x);
    EXPECT_DOUBLE_EQ(item.y, order[k].ground.y);
  }
  // Both footprints share the asset's one texture.
  EXPECT_EQ(renderer.plan.texture_uploads, 1u);
  EXPECT_EQ(renderer.textures.size(), 1u);
  // items has five entries, so index 5 is out of range and draw_item throws std::out_of_range.
  EXPECT_THROW(renderer.draw_item(5, camera_at(0, 0, 100, 100)), std::out_of_range);
}

TEST(StoredGraphicsRendererTest, DrawsTexturesAndDiagnosticDiamondsInListOrder) {
  PictureFolder folder;
  testing::HeadlessSdl sdl;
  PlanBuilder builder(folder.root);
  const auto red_asset = builder.asset(0);
  const auto green_asset = builder.asset(1);
  // UnsupportedLayout is not DecodePending, so this asset is never decoded and its footprints draw
  // diamonds.
  const auto failed = builder.asset(2, StoredStatus::UnsupportedLayout);
  // Cell (1, 0) stands in front of cell (0, 0), so green overwrites red where they overlap.
  builder.footprint(green_asset, {1, 0}, 1, {10, 5});
  builder.footprint(red_asset, {0, 0}, 1, {0, 0});
  builder.footprint(failed, {0, 2}, 1, {});               // diamond at screen (20, 60)
  builder.cell({3, 0});                                   // uncovered, partly on screen
  builder.cell({10, 0});                                  // uncovered, off screen
  builder.footprint(red_asset, {20, 20}, 1, {1000, 1000});  // culled texture
  builder.footprint(failed, {0, 10}, 1, {});              // diamonds all off screen
  StoredGraphicsRenderer renderer(std::move(builder.plan));
  renderer.initialize(sdl.renderer());
  ASSERT_EQ(renderer.plan.footprints[2].status, StoredStatus::UnsupportedLayout);

  sdl.use_target(240, 160);
  sdl.clear();
  // World (0, 0) appears at screen (100, 20): the red 20 x 10 image covers x 100..119, y 20..29,
  // and the green one from image origin (10, 5) covers x 110..129, y 25..34.
  const scene::Camera2D camera = camera_at(100, 20, 240, 160);
  ASSERT_TRUE(renderer.render(camera, std::nullopt));
  // Seven items: the culled red footprint and the off-screen cell (10, 0) are not counted, leaving
  // five; the two textures and the diamonds of the failed footprint at (0, 2) and of cell (3, 0)
  // were drawn, while the off-screen failed footprint drew none.
  EXPECT_EQ(renderer.item_draws, 5u);
  EXPECT_EQ(renderer.texture_draws, 2u);
  EXPECT_EQ(renderer.diagnostic_draws, 2u);

  const testing::Readback pixels = sdl.read();
  // Red alone at (105, 22), green over red in the overlap at (115, 27), green alone at (125, 32);
  // (90, 40) lies outside every drawing and stays the cleared black.
  EXPECT_EQ(pixels.at(105, 22), expected(red));
  EXPECT_EQ(pixels.at(115, 27), expected(green));
  EXPECT_EQ(pixels.at(125, 32), expected(green));
  EXPECT_EQ(pixels.at(90, 40), (Rgba{0, 0, 0, 255}));
  // The failed footprint's diamond: the fill inside, the pink outline at its right corner.
  EXPECT_TRUE(near(pixels.at(20, 80), Rgba{112, 31, 128, 255})) << pixels.at(20, 80);
  // Counts exact outline pixels in a box around the failed diamond at screen (20, 60); more than
  // 40 must match.
  int pink = 0;
  for (int y = 58; y < 102; ++y) {
    for (int x = 0; x < 62; ++x) pink += pixels.at(x, y) == Rgba{255, 100, 190, 255} ? 1 : 0;
  }
  EXPECT_GT(pink, 40);

  // The selection outline comes after every item.
  sdl.clear();
  // Rendering again with cell (0, 0) selected.
  ASSERT_TRUE(renderer.render(camera, GridCell{0, 0}));
  const testing::Readback selected = sdl.read();
  // Counts selection-yellow pixels in the 10 x 10 box at the red image's top-left corner; any
  // count above zero passes.
  int yellow_on_red = 0;
  for (int y = 20; y < 30; ++y) {
    for (int x = 100; x < 110; ++x) {
      yellow_on_red += selected.at(x, y) == Rgba{255, 236, 55, 255} ? 1 : 0;
    }
  }
  EXPECT_GT(yellow_on_red, 0);
  EXPECT_EQ(selected.at(100, 28), expected(red));  // inside the outline: no fill

  // Item by item: a culled texture changes no counter, an off-screen failed footprint counts.
  renderer.begin_frame();
  EXPECT_EQ(renderer.item_draws, 0u);
  for (std::uint64_t k = 0; k < renderer.items.size(); ++k) {
    const StoredDrawItem& item = renderer.items[k];
    // Only footprint items 3, the red texture far off screen at image origin (1000, 1000), and 4,
    // the failed footprint whose diamonds are off screen, are drawn here.
    if (!item.footprint || (item.index != 3 && item.index != 4)) continue;
    const std::uint64_t before = renderer.item_draws;
    // draw_item returns true for both, whether or not anything reached the screen.
    ASSERT_TRUE(renderer.draw_item(k, camera));
    EXPECT_EQ(renderer.item_draws, before + (item.index == 4 ? 1 : 0)) << item.index;
  }
  EXPECT_EQ(renderer.texture_draws, 0u);
  EXPECT_EQ(renderer.diagnostic_draws, 0u);
}

TEST(StoredGraphicsRendererTest, ARenderedAssetWithoutTextureDrawsItsDiamonds) {
  PictureFolder folder;
  testing::HeadlessSdl sdl;
  PlanBuilder builder(folder.root);
  // The asset starts as Rendered, so initialize neither decodes nor uploads it, and it has no
  // texture.
  builder.footprint(builder.asset(0, StoredStatus::Rendered), {0, 0}, 2, {});
  StoredGraphicsRenderer renderer(std::move(builder.plan));
  renderer.initialize(sdl.renderer());
  EXPECT_EQ(renderer.plan.texture_uploads, 0u);
  sdl.use_target(200, 200);
  ASSERT_TRUE(renderer.render(camera_at(100, 20, 200, 200), std::nullopt));
  EXPECT_EQ(renderer.item_draws, 1u);
  EXPECT_EQ(renderer.texture_draws, 0u);
  // One footprint item, drawn as one diamond per member cell of the 2 x 2 footprint.
  EXPECT_EQ(renderer.diagnostic_draws, 4u);
}

TEST(StoredGraphicsRendererTest, RendersTheSyntheticMap) {
  testing::TempDir dir;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(dir.path());
  // Loads the generated data folder as a map session with the given footprint policy and graphics
  // profile; its plan is what the renderer takes.
  maps::StoredMapSession session =
      maps::load_stored_map_session(data.root, data.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                    maps::StoredGraphicsProfile::Slot8RuntimeTable);
  std::uint64_t pending = 0;
  for (const maps::StoredAsset& asset : session.plan.assets) {
    pending += asset.status == StoredStatus::DecodePending ? 1 : 0;
  }
  // The map must have pending assets, or the counts below would pass with zero.
  ASSERT_GT(pending, 0u);
  testing::HeadlessSdl sdl;
  const std::int64_t live_before = StoredGraphicsRenderer::live_texture_count();
  StoredGraphicsRenderer renderer(std::move(session.plan));
  renderer.initialize(sdl.renderer());
  for (const maps::StoredAsset& asset : renderer.plan.assets) {
    EXPECT_EQ(asset.decode_error, "") << asset.record.archive << " " << asset.record.index;
  }
  // Each pending asset decodes and uploads exactly once, and no asset keeps an error.
  EXPECT_EQ(renderer.plan.decoded_assets, pending);
  EXPECT_EQ(renderer.plan.texture_uploads, pending);
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before + std::int64_t(pending));
  std::size_t uncovered = 0;
  for (const maps::StoredCell& cell : renderer.plan.cells) {
    uncovered += cell.footprint_index ? 0 : 1;
  }
  // One item per footprint plus one per cell outside any footprint.
  EXPECT_EQ(renderer.items.size(), renderer.plan.footprints.size() + uncovered);
  for (const maps::PlacedFootprint& footprint : renderer.plan.footprints) {
    EXPECT_EQ(footprint.status, renderer.plan.assets[footprint.asset_index].status);
  }

  sdl.use_target(320, 200);
  scene::Camera2D camera;
  camera.viewport_width = 320;
  camera.viewport_height = 200;
  // After framing, the test expects every item counted as drawn and at least one texture drawn.
  fit_stored_camera(renderer.plan, camera);
  ASSERT_TRUE(renderer.render(camera, std::nullopt));
  EXPECT_EQ(renderer.item_draws, renderer.items.size());
  EXPECT_GT(renderer.texture_draws, 0u);
  renderer.shutdown();
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), live_before);
}

TEST(FitStoredCameraTest, FramesRenderedFootprintsAndTheOtherCells) {
  PictureFolder folder;
  PlanBuilder builder(folder.root);
  // The asset is marked Rendered by hand; fit_stored_camera reads the plan's statuses and needs no
  // SDL renderer or decode.
  const auto rendered = builder.asset(0, StoredStatus::Rendered);
  // A rendered 20 x 10 image from (100, 0) and the diamond of an uncovered cell at (0, 0).
  builder.footprint(rendered, {3, 0}, 1, {100, 0});
  builder.plan.footprints[0].status = StoredStatus::Rendered;
  builder.plan.cells[0].render_status = StoredStatus::Rendered;
  // Uncovered cell (0, 0), whose diamond spans x -40..40 and y 0..40.
  builder.cell({0, 0});

  scene::Camera2D camera;
  camera.viewport_width = 200;
  camera.viewport_height = 150;
  fit_stored_camera(builder.plan, camera);
  // Box (-40, 0) to (120, 40): usable 160 x 40 pixels gives zoom 1.
  EXPECT_DOUBLE_EQ(camera.zoom, 1.0);
  // The box centre x is 40, so offset x = 200 / 2 - 40 * zoom = 60; y uses centre 20 on the
  // 150-high viewport plus a fixed 43.
  EXPECT_DOUBLE_EQ(camera.offset.x, 100.0 - 40.0);
  EXPECT_DOUBLE_EQ(camera.offset.y, 75.0 - 20.0 + 43.0);

  // A footprint that did not render is framed by its member cells' diamonds.
  builder.plan.footprints[0].status = StoredStatus::DecodeFailed;
  builder.plan.cells[0].render_status = StoredStatus::DecodeFailed;
  fit_stored_camera(builder.plan, camera);
  // Box (-40, 0) to (160, 100): min(160 / 200, 40 / 100).
  EXPECT_DOUBLE_EQ(camera.zoom, 0.4);

  // A 1 x 1 viewport has one usable pixel each way; 8000 world units clamp to 0.05.
  PlanBuilder wide(folder.root);
  wide.cell({0, 0});
  wide.cell({100, 0});  // diamond from x 3960 to 4040, y 2000 to 2040
  wide.cell({0, 100});  // diamond from x -4040 to -3960
  scene::Camera2D tiny;
  fit_stored_camera(wide.plan, tiny);
  // The box is too wide for any zoom above the minimum, so zoom stops at 0.05; offset y uses the
  // box centre y 1020.
  EXPECT_DOUBLE_EQ(tiny.zoom, 0.05);
  EXPECT_DOUBLE_EQ(tiny.offset.y, 0.5 - 1020.0 * 0.05 + 43.0);

  // A small box on a large viewport clamps to 8.
  PlanBuilder small(folder.root);
  small.cell({0, 0});
  scene::Camera2D large;
  large.viewport_width = 4000;
  large.viewport_height = 4000;
  fit_stored_camera(small.plan, large);
  // An 80 x 40 diamond in a 4000-pixel viewport would take a far larger zoom; it stops at 8.
  EXPECT_DOUBLE_EQ(large.zoom, 8.0);

  // Nothing to frame: the camera stays as it was.
  PlanBuilder empty(folder.root);
  scene::Camera2D untouched = camera_at(3, 4, 50, 60, 2.0);
  // With no cells or footprints there is nothing to frame, and all three camera values stay as
  // set.
  fit_stored_camera(empty.plan, untouched);
  EXPECT_EQ(untouched.zoom, 2.0);
  EXPECT_EQ(untouched.offset.x, 3.0);
  EXPECT_EQ(untouched.offset.y, 4.0);
}

}  // namespace
}  // namespace dunmarrow
