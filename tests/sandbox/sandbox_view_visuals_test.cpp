// The sandbox view's curated profiles loaded from files: the setters, what a failed load
// keeps, the counters a load zeroes, and the display statistics.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fixtures/sg3_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "sandbox/sandbox_view.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"
#include "still_input.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using simulation::RulesProfile;

// Builds count RGB555 pixels whose channels come from seed plus the index, so pictures with
// different seeds differ; for seed 1 the first pixel is rgb555(1, 3, 31), and k % 31 keeps the
// third channel between 31 and 1.
std::vector<std::uint16_t> pixels_of(std::size_t count, unsigned seed) {
  std::vector<std::uint16_t> pixels;
  for (std::size_t k = 0; k < count; ++k) pixels.push_back(fixtures::rgb555(seed + k, seed * 3 + k, 31 - k % 31));
  return pixels;
}

// Record 0 of each archive is the dummy record; the pictures follow from index 1.
void write_profile_archives(const fs::path& root) {
  // Index 1 holds a six-pixel sprite and index 2 a four-pixel sprite, matching the 3 by 2 and 2 by
  // 2 sizes passed; the walker profile refers to both.
  fixtures::Sg3ArchiveSpec walkers;
  walkers.groups.emplace_back().name = "Walkers.bmp";
  walkers.images.push_back(fixtures::plain_entry(1, 1, pixels_of(1, 0)));
  walkers.images.push_back(fixtures::sprite_entry(3, 2, pixels_of(6, 1)));
  walkers.images.push_back(fixtures::sprite_entry(2, 2, pixels_of(4, 9)));
  fixtures::write_sg3_archive(root / "DATA" / "Walkers.sg3", walkers);

  // Both road pictures share one 58 by 30 tile shape but use seeds 2 and 7, so masks 0 and 5
  // decode to two distinct assets.
  const fixtures::IsometricShape tile{58, 30, 1, 30};
  fixtures::Sg3ArchiveSpec roads;
  roads.groups.emplace_back().name = "Roads.bmp";
  roads.images.push_back(fixtures::plain_entry(1, 1, pixels_of(1, 0)));
  roads.images.push_back(fixtures::isometric_entry(tile, pixels_of(58 * 30, 2)));
  roads.images.push_back(fixtures::isometric_entry(tile, pixels_of(58 * 30, 7)));
  fixtures::write_sg3_archive(root / "DATA" / "Roads.sg3", roads);
}

// Every frame points into the walkers archive with the same foot anchor; only the alias and the
// picture index change.
json walker_frame(const std::string& alias, std::uint32_t index) {
  return {{"alias", alias}, {"archive", "DATA/Walkers.sg3"}, {"image_index", index}, {"foot_anchor", {1, 2}}};
}

// The clay role only; walk_c shows the picture of walk_a again.
json walker_profile() {
  // Only the pos_x and neg_y clips are given, which gives the expected configured directions
  // {true, false, false, true}; since walk_c reuses index 1, the three aliases name two unique
  // assets.
  json clay = {{"ticks_per_frame", 2},
               {"evidence", "clay carriers"},
               {"frames", {walker_frame("walk_a", 1), walker_frame("walk_b", 2), walker_frame("walk_c", 1)}},
               {"clips", {{"pos_x", {"walk_a", "walk_b", "walk_c"}}, {"neg_y", {"walk_b"}}}},
               {"idle", "walk_a"}};
  // The schema version 2 written here is what walker_display_stats later reports as
  // schema_version.
  return {{"schema_version", 2}, {"mode", "curated_walker_preview"}, {"roles", {{"clay", clay}}}};
}

json road_entry(std::uint32_t index) {
  // The ground anchor (29, 15) is half of the 58 by 30 tile.
  return {{"archive", "DATA/Roads.sg3"}, {"image_index", index}, {"ground_anchor", {29, 15}}, {"evidence", "town"}};
}

// Masks 0 (a lone road) and 5 (north and south).
json road_profile() {
  // Tile keys are hex mask strings, so "0x5" is mask 5, the north-south piece.
  return {{"schema_version", 1}, {"mode", "curated_road_preview"}, {"tiles", {{"0x0", road_entry(1)}, {"0x5", road_entry(2)}}}};
}

class SandboxVisualsTest : public ::testing::Test {
 protected:
  // The archives go into folder.root in the constructor body, after every member, including
  // folder, has been initialized.
  SandboxVisualsTest() { write_profile_archives(folder.root); }

  // Input is set before initialize, and still_input keeps the pointer outside the window with no
  // keys held, so user input cannot change what a render draws.
  std::unique_ptr<SandboxView> started_view(RulesProfile rules) {
    auto session = maps::load_stored_map_session(folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable);
    auto view = std::make_unique<SandboxView>(std::move(session), false, rules);
    view->input = testing::still_input();
    view->configure_save(folder.root, folder.map_path, {}, std::nullopt);
    view->initialize(sdl.window(), sdl.renderer());
    return view;
  }

  // Writes in binary mode so the text reaches the file unchanged; the returned path is what the
  // visual setters take.
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = temp.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  testing::TempDir temp;
  // temp must be declared before folder, since members are initialized in declaration order and
  // this initializer uses temp.path().
  fixtures::SyntheticDataFolder folder =
      fixtures::write_synthetic_data_folder(temp.path() / "data", {.declared_size = 226, .all_buildable = true});
  // The 1000 by 700 size matches the render target used later by use_target.
  testing::HeadlessSdl sdl{1000, 700};
};

// With no set_*_visuals call, every statistic keeps its default: version 0, zero counts, and all
// role and mask flags false.
TEST_F(SandboxVisualsTest, WithoutProfilesTheStatisticsAreEmpty) {
  auto view = started_view(RulesProfile::IndustryV5);
  const SandboxView::WalkerDisplayStats walkers = view->walker_display_stats();
  EXPECT_EQ(walkers.schema_version, 0);
  EXPECT_EQ(walkers.unique_assets, 0u);
  EXPECT_EQ(walkers.texture_uploads, 0u);
  EXPECT_TRUE(walkers.decoded_frame_assets.empty());
  for (const auto& role : walkers.roles) EXPECT_FALSE(role.configured);
  const SandboxView::BuildingDisplayStats buildings = view->building_display_stats();
  EXPECT_FALSE(buildings.configured);
  EXPECT_EQ(buildings.configured_roles, (std::array<bool, 4>{}));
  const SandboxView::RoadDisplayStats roads = view->road_display_stats();
  EXPECT_FALSE(roads.configured);
  EXPECT_EQ(roads.unique_assets, 0u);
  EXPECT_EQ(roads.configured_masks, (std::array<bool, 16>{}));
}

TEST_F(SandboxVisualsTest, ARoadProfileLoadsUnderLogisticsZeroesItsCountersAndSurvivesAFailedLoad) {
  auto view = started_view(RulesProfile::LogisticsV1);
  // Under the logistics rules a building profile is rejected, even an empty one, while the road
  // profile below is accepted.
  EXPECT_THROW_MSG(view->set_building_visuals(write("buildings.json", "{}")), std::runtime_error,
                   "Pottery visuals require a production sandbox profile");
  // These values are set to nonzero or true, and road visuals are switched off, so the test can
  // see a successful load zero them and switch road visuals back on.
  view->road_sprite_draws = 7;
  view->road_masks_seen[3] = true;
  view->road_visuals_enabled = false;
  const fs::path good = write("roads.json", road_profile().dump());
  view->set_road_visuals(good);
  EXPECT_EQ(view->status, "Curated road preview active");
  EXPECT_TRUE(view->road_visuals_enabled);
  EXPECT_EQ(view->road_sprite_draws, 0u);
  EXPECT_FALSE(view->road_masks_seen[3]);
  // The raw pointer is kept so the failed load below can be checked for leaving the same sprite
  // set in place.
  const RoadSpriteSet* sprites = view->road_sprites.get();
  ASSERT_NE(sprites, nullptr);

  // A broken file leaves the loaded profile, its sprites and its path in place.
  view->status.clear();
  // The JSON is cut off before its closing brace, so parsing fails and the load throws.
  EXPECT_ANY_THROW(view->set_road_visuals(write("broken.json", "{\"schema_version\": 1")));
  EXPECT_EQ(view->road_sprites.get(), sprites);
  EXPECT_EQ(view->road_visuals_path, good);
  EXPECT_EQ(view->status, "");
  ASSERT_TRUE(view->road_profile);

  // A lone road and a north-south run of three: masks 0, 4, 5 and 1.
  view->world->execute({simulation::CommandType::PlaceRoad, {100, 100}});
  for (int y = 110; y <= 112; ++y) view->world->execute({simulation::CommandType::PlaceRoad, {100, y}});
  sdl.use_target(1000, 700);
  ASSERT_TRUE(view->render());
  const SandboxView::RoadDisplayStats roads = view->road_display_stats();
  EXPECT_TRUE(roads.configured);
  EXPECT_TRUE(roads.configured_masks[0]);
  EXPECT_TRUE(roads.configured_masks[5]);
  EXPECT_EQ(roads.unique_assets, 2u);
  // Two uploads, one for each distinct road asset.
  EXPECT_EQ(roads.texture_uploads, 2u);
  EXPECT_EQ(roads.draws, 2u);
  EXPECT_EQ(roads.fallback_draws, 2u);
  EXPECT_TRUE(roads.masks_seen[0] && roads.masks_seen[1] && roads.masks_seen[4] && roads.masks_seen[5]);

  // An empty path drops the profile but keeps the counters.
  view->set_road_visuals({});
  EXPECT_FALSE(view->road_profile);
  EXPECT_EQ(view->road_sprites, nullptr);
  EXPECT_EQ(view->road_sprite_draws, 2u);
}

TEST_F(SandboxVisualsTest, AWalkerProfileLoadedTwiceStartsAfreshAndListsEachPictureOnce) {
  auto view = started_view(RulesProfile::ProductionV2);
  const fs::path path = write("walkers.json", walker_profile().dump());
  view->set_walker_visuals(path);
  EXPECT_EQ(view->status, "Curated walker previews active");
  // The first sprite set is remembered; loading the same path again must build a new one.
  const WalkerSpriteSet* first = view->walker_sprites.get();
  // This state is dirtied so the second load can be checked for resetting the stats, the fallbacks
  // and the inspector position, and for switching walker visuals back on.
  view->walker_role_stats[0].draws = 4;
  view->walker_unmapped_fallbacks = 3;
  view->inspector_role = 2;
  view->inspector_direction = 1;
  view->inspector_frame = 9;
  view->walker_visuals_enabled = false;

  view->set_walker_visuals(path);
  EXPECT_NE(view->walker_sprites.get(), first);
  EXPECT_TRUE(view->walker_visuals_enabled);
  EXPECT_EQ(view->walker_role_stats[0].draws, 0u);
  EXPECT_EQ(view->walker_unmapped_fallbacks, 0u);
  EXPECT_EQ(view->inspector_role, 0u);
  EXPECT_EQ(view->inspector_direction, 0u);
  EXPECT_EQ(view->inspector_frame, 0u);

  const SandboxView::WalkerDisplayStats stats = view->walker_display_stats();
  EXPECT_EQ(stats.schema_version, 2);
  // Role 0 is clay, the only role the profile configures.
  EXPECT_TRUE(stats.roles[0].configured);
  EXPECT_FALSE(stats.roles[1].configured);
  EXPECT_EQ(stats.configured_directions, (std::array<bool, 4>{true, false, false, true}));
  EXPECT_EQ(stats.unique_assets, 2u);
  EXPECT_EQ(stats.texture_uploads, 2u);
  // Index 1 appears once even though walk_a and walk_c both use it.
  const std::vector<assets::AssetId> expected = {{"DATA/Walkers.sg3", 1}, {"DATA/Walkers.sg3", 2}};
  EXPECT_EQ(stats.decoded_frame_assets, expected);

  // Closing by an empty path also closes the inspector.
  view->walker_inspector_open = true;
  view->set_walker_visuals({});
  EXPECT_FALSE(view->walker_inspector_open);
  EXPECT_TRUE(view->walker_visuals_path.empty());
}

}  // namespace
}  // namespace dunmarrow
