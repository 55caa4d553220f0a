// Tests for loading a stored map session from a data folder and for the sandbox's
// buildable mask.
#include "maps/stored_map_session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixtures/map_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/veyrand_container.h"
#include "stored_inputs.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::maps {
namespace {

using fixtures::SyntheticCell;

// Gives the status the loader should give each fixture cell kind before any decode runs. The five
// kinds that reach a decodable record all wait as DecodePending, and each refused kind has its own
// status. The switch returns for every enumerator, so the return after it is reached only for a
// value outside the enum.
StoredStatus expected_status(SyntheticCell kind) {
  switch (kind) {
    case SyntheticCell::OffMap: return StoredStatus::Excluded;
    case SyntheticCell::Tile:
    case SyntheticCell::TallTile:
    case SyntheticCell::Slot8Tile:
    case SyntheticCell::TwoByTwo:
    case SyntheticCell::FourByFour: return StoredStatus::DecodePending;
    // A LoneTwoByTwo cell is expected to be refused as a conflicting footprint, not placed like
    // the paired TwoByTwo cells.
    case SyntheticCell::LoneTwoByTwo: return StoredStatus::ConflictingFootprint;
    case SyntheticCell::HighBit: return StoredStatus::UnsupportedHighBit;
    case SyntheticCell::UnregisteredSlot: return StoredStatus::UnregisteredSlot;
    case SyntheticCell::IndexOutOfRange: return StoredStatus::IndexOutOfRange;
    case SyntheticCell::EmptyRecord: return StoredStatus::EmptyRecord;
    case SyntheticCell::SourceUnavailable: return StoredStatus::SourceUnavailable;
    case SyntheticCell::Mirrored: return StoredStatus::MirrorUnverified;
    // The catalog finds a 158-wide record with a single tile's bytes inconsistent, so it is
    // no decode candidate, and too wide for any footprint.
    case SyntheticCell::WideInconsistent: return StoredStatus::UnsupportedFootprintSize;
  }
  // Reached only for a value that is not one of the SyntheticCell enumerators.
  return StoredStatus::Excluded;
}

// What the stored-graphics renderer writes back after decoding: every pending asset
// rendered, except those the test lets fail; cells and footprints take their asset's status.
void write_back_decodes(StoredGraphicsPlan& plan, const std::vector<std::uint64_t>& failed) {
  // Assets are walked by position, so entries in `failed` are positions in plan.assets. Only
  // DecodePending assets change. Assets already refused keep their status and are never marked as
  // attempted.
  for (std::uint64_t index = 0; index < plan.assets.size(); ++index) {
    StoredAsset& asset = plan.assets[index];
    if (asset.status != StoredStatus::DecodePending) {
      continue;
    }
    // A linear search, since the failed lists the tests pass hold at most one index.
    const bool fails = std::find(failed.begin(), failed.end(), index) != failed.end();
    // The attempt is recorded for both outcomes, and the success flag mirrors the outcome.
    asset.decode_attempted = true;
    asset.decode_success = !fails;
    asset.status = fails ? StoredStatus::DecodeFailed : StoredStatus::Rendered;
    if (fails) {
      // Only failed assets get error text; rendered assets keep their existing decode_error.
      asset.decode_error = "synthetic decode failure";
    }
  }
  // Runs after every asset is settled, so cells read final asset statuses. Only pending cells that
  // point at an asset change. The flat statuses array, indexed by storage_index, is updated in
  // step so readers of plan.statuses and of the cells agree.
  for (StoredCell& cell : plan.cells) {
    if (cell.render_status == StoredStatus::DecodePending && cell.asset_index) {
      cell.render_status = plan.assets[*cell.asset_index].status;
      plan.statuses[cell.storage_index] = cell.render_status;
    }
  }
  // Footprints copy their asset's status with no pending check, so a footprint on a refused asset
  // takes the refused status too.
  for (PlacedFootprint& footprint : plan.footprints) {
    footprint.status = plan.assets[footprint.asset_index].status;
  }
}

// Each test gets a fresh temporary directory with a synthetic data folder written under "game".
// temp is declared before folder and so is constructed first, which lets folder's initializer use
// temp.path().
class StoredMapSessionTest : public ::testing::Test {
 protected:
  dunmarrow::testing::TempDir temp;
  fixtures::SyntheticDataFolder folder = fixtures::write_synthetic_data_folder(temp.path() / "game");
};

TEST_F(StoredMapSessionTest, LoadsAndPlansTheSyntheticMap) {
  const StoredMapSession session =
      load_stored_map_session(folder.root, folder.map_path, FootprintPolicy::EdgeByte4x4,
                              StoredGraphicsProfile::Slot8RuntimeTable);
  EXPECT_EQ(session.map.declared_size, 84u);
  EXPECT_EQ(session.map.part_index, 0u);
  const StoredGraphicsPlan& plan = session.plan;
  EXPECT_EQ(plan.root, std::filesystem::canonical(folder.root).string());
  EXPECT_EQ(plan.profile, StoredGraphicsProfile::Slot8RuntimeTable);
  // The 84-size map yields 3612 planned cells out of the 228 by 228 storage grid the loops below
  // walk.
  EXPECT_EQ(plan.cells.size(), 3612u);
  EXPECT_EQ(plan.mask_comparison.inside_offmap, 1u);
  EXPECT_EQ(plan.mask_comparison.outside_onmap, 0u);
  // Checks all 51984 storage cells, excluded ones included. ASSERT stops at the first mismatch,
  // and the streamed coordinates name the cell. The index is row-major: y * 228 + x.
  for (std::uint32_t y = 0; y < 228; ++y) {
    for (std::uint32_t x = 0; x < 228; ++x) {
      ASSERT_EQ(plan.statuses[y * 228 + x], expected_status(folder.at(x, y)))
          << "cell " << x << "," << y;
    }
  }
  // Maps footprint size to count: 3612 − 20 − 8 = 3584 footprints of size 1, plus one of size 2
  // and one of size 4.
  EXPECT_EQ(plan.footprint_histogram(),
            (std::map<std::uint32_t, std::uint64_t>{{1, 3612 - 20 - 8}, {2, 1}, {4, 1}}));
  EXPECT_EQ(plan.marker_deviations, 0u);
  // The elevation archive has the system group: local 0 is its physical record 201.
  const StoredCell& tall = *plan.at(GridCell{118, 105});
  EXPECT_EQ(tall.system_record_skip, 200u);
  EXPECT_EQ(tall.physical_record, 201u);
  // Compared for exact equality, so the loader must produce this 60-unit offset from the cell's
  // world y without rounding.
  EXPECT_EQ(tall.image_origin.y, tall.world.y - 60.0);
  EXPECT_EQ(plan.assets[*tall.asset_index].record.archive, "DATA/China_Elevation.sg3");
  // This cell resolves only under the Slot8RuntimeTable profile; the base load below reports
  // UnregisteredSlot for the same cell.
  const StoredCell& wall = *plan.at(GridCell{120, 118});
  EXPECT_EQ(plan.assets[*wall.asset_index].record.archive,
            "DATA/China_Mon_Earthen_Greatwall_1.sg3");
  // Three variants, the two squares, the elevation and slot-8 tiles, and the refused
  // records that were found: empty, unavailable, mirrored and inconsistent.
  EXPECT_EQ(plan.assets.size(), 3u + 2u + 2u + 4u);

  // A second load with footprints disabled and the plain RuntimeTable profile shows which cells
  // depend on those two options.
  const StoredMapSession base =
      load_stored_map_session(folder.root, folder.map_path, FootprintPolicy::Disabled,
                              StoredGraphicsProfile::RuntimeTable);
  EXPECT_EQ(base.plan.at(GridCell{120, 118})->render_status, StoredStatus::UnregisteredSlot);
  EXPECT_EQ(base.plan.at(GridCell{105, 105})->render_status,
            StoredStatus::MultiTilePlacementUnverified);
  EXPECT_EQ(base.plan.at(GridCell{106, 122})->render_status, StoredStatus::UnsupportedLayout);
}

TEST_F(StoredMapSessionTest, BuildableMaskFollowsTheDecodedPlan) {
  StoredMapSession session =
      load_stored_map_session(folder.root, folder.map_path, FootprintPolicy::EdgeByte4x4,
                              StoredGraphicsProfile::Slot8RuntimeTable);
  // The geometry comes from the declared size of 84, but the mask always covers the full 228 × 228
  // = 51984 storage grid.
  const MapGeometry geometry(session.map.declared_size);
  StoredGraphicsPlan& plan = session.plan;
  // Before any decode nothing is buildable.
  EXPECT_EQ(make_sandbox_buildable_mask(plan, geometry), std::vector<std::uint8_t>(51984, 0));

  // Fails the asset behind cell (113,113). The expectation below also drops every Tile cell with
  // the same variant, because those cells resolve to that same asset.
  const std::uint64_t failed_asset = *plan.at(GridCell{113, 113})->asset_index;
  const std::uint32_t failed_variant = folder.variants[113 * 228 + 113];
  write_back_decodes(plan, {failed_asset});
  const std::vector<std::uint8_t> mask = make_sandbox_buildable_mask(plan, geometry);
  ASSERT_EQ(mask.size(), 51984u);
  std::uint64_t buildable = 0;
  for (std::uint32_t y = 0; y < 228; ++y) {
    for (std::uint32_t x = 0; x < 228; ++x) {
      const std::size_t index = y * 228 + x;
      const SyntheticCell kind = folder.at(x, y);
      // Only single-cell kinds can be buildable. Two-by-two and four-by-four cells, refused kinds
      // and off-map cells never are, and neither are Tile cells whose variant's asset failed.
      const bool single = (kind == SyntheticCell::Tile && folder.variants[index] != failed_variant) ||
                          kind == SyntheticCell::TallTile || kind == SyntheticCell::Slot8Tile;
      // Open land is a terrain word of exactly 0x80 with no object bits. A word such as 0x81, or
      // any object, makes the cell unbuildable, as the case table further down shows.
      const bool open_land = folder.terrain[index] == 0x80 && folder.objects[index] == 0;
      ASSERT_EQ(mask[index], single && open_land ? 1 : 0) << "cell " << x << "," << y;
      buildable += mask[index];
    }
  }
  // A lower bound, so the per-cell check above cannot pass by having almost every cell expected to
  // be 0.
  EXPECT_GT(buildable, 2000u);
  EXPECT_EQ(plan.at(GridCell{113, 113})->render_status, StoredStatus::DecodeFailed);

  // A geometry of 112 does not match the plan's 84 and is refused. Size 100 is refused too, but
  // its message is not checked.
  EXPECT_THROW_MSG(make_sandbox_buildable_mask(plan, MapGeometry(112)), std::invalid_argument,
                   "sandbox map geometry mismatch");
  EXPECT_THROW(make_sandbox_buildable_mask(plan, MapGeometry(100)), std::invalid_argument);
}

// With all_buildable every cell must be either Tile or OffMap, which is asserted per cell. With no
// decode failures, every Tile cell must then be buildable.
TEST(AllBuildableSyntheticMapTest, EveryPlayableCellIsBuildableOnceDecoded) {
  dunmarrow::testing::TempDir temp;
  fixtures::SyntheticDataOptions options;
  options.all_buildable = true;
  const fixtures::SyntheticDataFolder folder =
      fixtures::write_synthetic_data_folder(temp.path() / "game", options);
  StoredMapSession session =
      load_stored_map_session(folder.root, folder.map_path, FootprintPolicy::EdgeByte4x4,
                              StoredGraphicsProfile::Slot8RuntimeTable);
  const MapGeometry geometry(session.map.declared_size);
  write_back_decodes(session.plan, {});
  const std::vector<std::uint8_t> mask = make_sandbox_buildable_mask(session.plan, geometry);
  std::uint64_t playable = 0;
  for (std::uint32_t y = 0; y < 228; ++y) {
    for (std::uint32_t x = 0; x < 228; ++x) {
      const bool tile = folder.at(x, y) == SyntheticCell::Tile;
      ASSERT_TRUE(tile || folder.at(x, y) == SyntheticCell::OffMap) << x << "," << y;
      ASSERT_EQ(mask[y * 228 + x], tile ? 1 : 0) << "cell " << x << "," << y;
      playable += tile ? 1 : 0;
    }
  }
  // The 84 diamond holds rows of 11 cells, the widest demo layout.
  EXPECT_GT(playable, 3000u);
}

// A container holding two copies of one 84-size part is refused as not standalone. A standalone
// part declaring size 100 is refused as unsupported geometry.
TEST_F(StoredMapSessionTest, RefusesMultipartMapsAndUnsupportedGeometry) {
  dunmarrow::fixtures::MapPartDescription part;
  part.declared_size = 84;
  const dunmarrow::fixtures::Bytes content = dunmarrow::fixtures::write_map_part(part);
  dunmarrow::fixtures::MapContainerDescription multipart;
  multipart.parts = {dunmarrow::fixtures::split_into_blocks(content),
                     dunmarrow::fixtures::split_into_blocks(content)};
  dunmarrow::fixtures::write_map_file(folder.root / "Maps/Two.map",
                                 dunmarrow::fixtures::write_map_container(multipart));
  EXPECT_THROW_MSG(load_stored_map_session(folder.root, "Maps/Two.map",
                                           FootprintPolicy::EdgeByte4x4,
                                           StoredGraphicsProfile::Slot8RuntimeTable),
                   std::runtime_error, "map browser requires standalone map");

  part.declared_size = 100;
  dunmarrow::fixtures::write_map_file(folder.root / "Maps/Odd.map",
                                 dunmarrow::fixtures::write_standalone_map(part));
  EXPECT_THROW_MSG(load_stored_map_session(folder.root, "Maps/Odd.map",
                                           FootprintPolicy::EdgeByte4x4,
                                           StoredGraphicsProfile::Slot8RuntimeTable),
                   std::runtime_error, "unsupported map geometry");

  // A missing archive surfaces from the registrations.
  std::filesystem::remove(folder.root / "DATA/China_Elevation.sg3");
  // The message names the archive by its path relative to the data folder.
  EXPECT_THROW_MSG(load_stored_map_session(folder.root, folder.map_path,
                                           FootprintPolicy::EdgeByte4x4,
                                           StoredGraphicsProfile::Slot8RuntimeTable),
                   std::runtime_error,
                   "stored graphics required archive is missing or escapes data directory: "
                   "DATA/China_Elevation.sg3");
}

// Each case builds a hand map with one graphics id at (113,113), a single tile record and the
// RuntimeTable profile. Only terrain exactly 0x80, no objects and a rendered decode make the cell
// buildable. A set off-map bit blocks it even on top of 0x80.
TEST(SandboxBuildableMaskTest, AcceptsOnlyRenderedSingleCellsOnOpenLand) {
  struct Case {
    std::string name;
    std::uint32_t terrain;
    std::uint32_t objects;
    bool rendered;
    std::uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"open land", 0x80, 0, true, 1},   {"another terrain bit", 0x81, 0, true, 0},
      {"no terrain bit", 0, 0, true, 0}, {"an object", 0x80, 2, true, 0},
      {"off-map bit", 0x80 | 0x80000, 0, true, 0}, {"decode failed", 0x80, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::HandMap map;
    map.set(113, 113, testing::graphics_id(3, 0));
    map.set_terrain(113, 113, c.terrain, c.objects);
    const testing::HandRegistrations hand({testing::tile_record(0)});
    StoredGraphicsPlan plan = make_stored_graphics_plan(
        map.map, map.candidates, map.geometry, hand.registrations, FootprintPolicy::EdgeByte4x4,
        StoredGraphicsProfile::RuntimeTable);
    // Asset 0 is the only asset here, so failing it fails the one placed cell.
    write_back_decodes(plan, c.rendered ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{0});
    const std::vector<std::uint8_t> mask = make_sandbox_buildable_mask(plan, map.geometry);
    EXPECT_EQ(mask[113 * 228 + 113], c.expected);
    // The count of 1s must equal the expected value, so no other cell in the whole mask is marked
    // buildable.
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), c.expected);
  }
}

TEST(SandboxBuildableMaskTest, RefusesBrokenCellsAndFootprints) {
  testing::HandMap map;
  map.set(113, 113, testing::graphics_id(3, 0));
  const testing::HandRegistrations hand({testing::tile_record(0)});
  const StoredGraphicsPlan plan = make_stored_graphics_plan(
      map.map, map.candidates, map.geometry, hand.registrations, FootprintPolicy::EdgeByte4x4,
      StoredGraphicsProfile::RuntimeTable);
  // A cell without a footprint is checked as well.
  StoredGraphicsPlan wrong_index = plan;
  StoredCell& unplaced = wrong_index.cells.front();
  ASSERT_FALSE(unplaced.footprint_index.has_value());
  // Moving the storage index one step away from the cell's grid position must be refused, even
  // though the cell has no footprint to cross-check.
  unplaced.storage_index += 1;
  EXPECT_THROW_MSG(make_sandbox_buildable_mask(wrong_index, map.geometry), std::invalid_argument,
                   "invalid stored cell for sandbox placement");
  StoredGraphicsPlan beyond = plan;
  // 51984 is one past the last index of the 228 × 228 grid.
  beyond.cells.front().storage_index = 51984;
  EXPECT_THROW(make_sandbox_buildable_mask(beyond, map.geometry), std::invalid_argument);
  StoredGraphicsPlan dangling = plan;
  dangling.footprints.clear();
  EXPECT_THROW_MSG(make_sandbox_buildable_mask(dangling, map.geometry), std::invalid_argument,
                   "invalid stored footprint for sandbox placement");
  // Fixes the profile name that identifies these buildable-mask rules.
  EXPECT_EQ(sandbox_buildable_profile, "sandbox_buildable_v1");
}

}  // namespace
}  // namespace dunmarrow::maps
