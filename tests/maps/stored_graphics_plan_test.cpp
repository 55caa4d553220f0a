// Tests for the stored graphics plan: lookup statuses, classification, assets, order,
// queries and the refusals of its construction.
#include "maps/stored_graphics_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "maps/terrain_projection.h"
#include "stored_inputs.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::maps {
namespace {

using testing::graphics_id;
using testing::HandMap;
using testing::HandRegistrations;
using testing::tile_record;
using testing::two_by_two_record;

// Builds from the HandMap's three inputs and defaults to the Disabled policy with the RuntimeTable
// profile, which most cases want.
StoredGraphicsPlan plan_of(const HandMap& map, const HandRegistrations& hand,
                           FootprintPolicy policy = FootprintPolicy::Disabled,
                           StoredGraphicsProfile profile = StoredGraphicsProfile::RuntimeTable) {
  return make_stored_graphics_plan(map.map, map.candidates, map.geometry, hand.registrations,
                                   policy, profile);
}

// Each case changes one field of a 78x40, 3200-byte, type-30 tile. That tile is referenced at
// (113,113) as slot 3, local 0, which plain_layout maps to physical record 1, the record passed
// in.
TEST(StoredGraphicsPlanTest, ClassifiesARecordedCellBySingleCellRuleAndPolicy) {
  struct Case {
    std::string name;
    std::function<void(assets::AssetRecord&)> change;
    FootprintPolicy policy;
    StoredStatus expected;
  };
  const auto keep = [](assets::AssetRecord&) {};
  // Size flag 0 or 1 passes. Width 77, height 39 or length 3199 give UnsupportedLayout, while
  // width 158, length 3201 or flag 2 give MultiTilePlacementUnverified. An undecodable 79-wide
  // tile is UnsupportedFootprintSize under Isolated or EdgeByte, but UnsupportedLayout when
  // Disabled.
  const std::vector<Case> cases = {
      {"tile with size flag 1", keep, FootprintPolicy::Disabled, StoredStatus::DecodePending},
      {"tile with size flag 0", [](auto& r) { r.size_flag = 0; }, FootprintPolicy::Disabled,
       StoredStatus::DecodePending},
      {"height 39", [](auto& r) { r.height = 39; }, FootprintPolicy::Disabled,
       StoredStatus::UnsupportedLayout},
      {"width 77", [](auto& r) { r.width = 77; }, FootprintPolicy::Disabled,
       StoredStatus::UnsupportedLayout},
      {"uncompressed 3199", [](auto& r) { r.uncompressed_length = 3199; },
       FootprintPolicy::Disabled, StoredStatus::UnsupportedLayout},
      {"width 158", [](auto& r) { r.width = 158; }, FootprintPolicy::Disabled,
       StoredStatus::MultiTilePlacementUnverified},
      {"uncompressed 3201", [](auto& r) { r.uncompressed_length = 3201; },
       FootprintPolicy::Disabled, StoredStatus::MultiTilePlacementUnverified},
      {"size flag 2", [](auto& r) { r.size_flag = 2; }, FootprintPolicy::Disabled,
       StoredStatus::MultiTilePlacementUnverified},
      {"mirror offset", [](auto& r) { r.mirror_offset = 4; }, FootprintPolicy::Disabled,
       StoredStatus::MirrorUnverified},
      {"not type 30", [](auto& r) { r.type = 0; }, FootprintPolicy::Disabled,
       StoredStatus::UnsupportedLayout},
      {"undecodable 79 wide, isolated", [](auto& r) { r.decodable = false; r.width = 79; },
       FootprintPolicy::Isolated, StoredStatus::UnsupportedFootprintSize},
      {"undecodable 79 wide, edge-byte", [](auto& r) { r.decodable = false; r.width = 79; },
       FootprintPolicy::EdgeByte, StoredStatus::UnsupportedFootprintSize},
      {"undecodable 79 wide, disabled", [](auto& r) { r.decodable = false; r.width = 79; },
       FootprintPolicy::Disabled, StoredStatus::UnsupportedLayout},
      {"undecodable 78 wide, isolated", [](auto& r) { r.decodable = false; },
       FootprintPolicy::Isolated, StoredStatus::UnsupportedLayout},
      {"zero width", [](auto& r) { r.width = 0; }, FootprintPolicy::Disabled,
       StoredStatus::EmptyRecord},
      {"no colour bytes", [](auto& r) { r.data_length = 0; }, FootprintPolicy::Disabled,
       StoredStatus::EmptyRecord},
      {"colour out of bounds",
       [](auto& r) { r.color_bounds = assets::AssetRangeStatus::OutOfBounds; },
       FootprintPolicy::Disabled, StoredStatus::SourceUnavailable},
      {"alpha unverified", [](auto& r) { r.alpha_bounds = assets::AssetRangeStatus::Unverified; },
       FootprintPolicy::Disabled, StoredStatus::SourceUnavailable},
  };
  // The cell status, statuses[y * 228 + x] and the shared asset entry must agree. The record and
  // asset index stay set even on failure, but a footprint exists only for DecodePending.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    assets::AssetRecord record = tile_record(0);
    c.change(record);
    HandMap map;
    map.set(113, 113, graphics_id(3, 0));
    const StoredGraphicsPlan plan = plan_of(map, HandRegistrations({record}), c.policy);
    const StoredCell* cell = plan.at(GridCell{113, 113});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->render_status, c.expected);
    EXPECT_EQ(plan.statuses[113 * 228 + 113], c.expected);
    ASSERT_TRUE(cell->asset_index.has_value());
    EXPECT_EQ(plan.assets[*cell->asset_index].status, c.expected);
    EXPECT_TRUE(cell->record_present);
    EXPECT_EQ(cell->footprint_supported, c.expected == StoredStatus::DecodePending);
    EXPECT_EQ(cell->footprint_index.has_value(), c.expected == StoredStatus::DecodePending);
  }
}

TEST(StoredGraphicsPlanTest, GivesEveryLookupFailureItsStatus) {
  struct Case {
    std::string name;
    std::uint32_t id;
    StoredGraphicsProfile profile;
    StoredStatus expected;
    std::uint32_t slot;
    std::uint32_t local;
  };
  // The terrain archive holds 3 records (prepended, given, appended), so local_record_count is 2
  // and local 2 is out of range. Slot 8 is registered only in the Slot8 case, as a missing
  // archive.
  const std::vector<Case> cases = {
      {"high bit", 0x80000000u | graphics_id(3, 0), StoredGraphicsProfile::RuntimeTable,
       StoredStatus::UnsupportedHighBit, 0, 0},
      {"unregistered slot", graphics_id(5, 0), StoredGraphicsProfile::RuntimeTable,
       StoredStatus::UnregisteredSlot, 5, 0},
      {"slot 8 under the base profile", graphics_id(8, 1), StoredGraphicsProfile::RuntimeTable,
       StoredStatus::UnregisteredSlot, 8, 1},
      {"slot 8 with its archive missing", graphics_id(8, 1),
       StoredGraphicsProfile::Slot8RuntimeTable, StoredStatus::ArchiveMissing, 8, 1},
      {"local index past the used records", graphics_id(3, 2),
       StoredGraphicsProfile::RuntimeTable, StoredStatus::IndexOutOfRange, 3, 2},
      {"elevation slot", graphics_id(16, 0), StoredGraphicsProfile::RuntimeTable,
       StoredStatus::DecodePending, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandMap map;
    map.set(113, 113, c.id);
    // Elevation's local 0 is a 78x100 tile, which is why the elevation case reaches DecodePending.
    HandRegistrations hand({tile_record(0)}, {tile_record(0, 78, 100)});
    if (c.profile == StoredGraphicsProfile::Slot8RuntimeTable) {
      StoredArchiveRegistration missing;
      missing.slot = 8;
      missing.archive_path = std::string(slot8_archive_path);
      missing.archive_missing = true;
      hand.registrations[8] = missing;
    }
    const StoredGraphicsPlan plan = plan_of(map, hand, FootprintPolicy::Disabled, c.profile);
    const StoredCell* cell = plan.at(GridCell{113, 113});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->render_status, c.expected);
    EXPECT_EQ(cell->slot, c.slot);
    EXPECT_EQ(cell->local_index, c.local);
    EXPECT_EQ(cell->stored_id, c.id);
    // The offset grows by 4 per storage index. For (113,113) the index is 25877, so the offset is
    // 1535 + 103508 = 105043.
    EXPECT_EQ(cell->logical_offset, 1535u + 4u * (113u * 228u + 113u));
    if (c.expected != StoredStatus::DecodePending) {
      EXPECT_FALSE(cell->asset_index.has_value());
      EXPECT_FALSE(cell->record_present);
      // With no record, the origin falls back to 39 left of the world point with no vertical
      // shift.
      EXPECT_EQ(cell->image_origin.x, cell->world.x - 39.0);
      EXPECT_EQ(cell->image_origin.y, cell->world.y);
    } else {
      // A 100-pixel-high tile rises 60 above its cell.
      EXPECT_EQ(cell->image_origin.x, cell->world.x - 39.0);
      EXPECT_EQ(cell->image_origin.y, cell->world.y - 60.0);
    }
  }
}

TEST(StoredGraphicsPlanTest, PlacesAndOrdersPlayableCellsAndExcludesTheRest) {
  HandMap map;  // declared size 84: offset 72, 84 * 84 / 2 + 84 playable cells
  // Every cell, inside or outside the diamond, references the same id, so exclusion must come from
  // the geometry alone.
  for (std::uint32_t y = 0; y < 228; ++y) {
    for (std::uint32_t x = 0; x < 228; ++x) {
      map.set(x, y, graphics_id(3, 0));
    }
  }
  // Adding 0x80000 to the centre cell's terrain does not exclude it. It stays placed, but is
  // counted inside_offmap and flagged offmap_bit.
  map.set_terrain(113, 113, 0x80 | 0x80000, 0);
  const StoredGraphicsPlan plan = plan_of(map, HandRegistrations({tile_record(0)}));
  EXPECT_EQ(plan.cells.size(), 3612u);
  EXPECT_EQ(plan.excluded, 51984u - 3612u);
  EXPECT_EQ(plan.offset, 72u);
  EXPECT_EQ(plan.assets.size(), 1u);
  EXPECT_EQ(plan.footprints.size(), 3612u);
  EXPECT_EQ(plan.covered_cells(), 3612u);
  EXPECT_EQ(plan.footprint_count(1), 3612u);
  EXPECT_EQ(plan.footprint_count(2), 0u);
  EXPECT_EQ(plan.footprint_histogram(), (std::map<std::uint32_t, std::uint64_t>{{1, 3612}}));
  EXPECT_EQ(plan.status_counts(), (std::map<std::string, std::uint64_t>{{"decode_pending", 3612}}));
  EXPECT_EQ(plan.mask_comparison.inside_offmap, 1u);
  EXPECT_TRUE(plan.at(GridCell{113, 113})->offmap_bit);

  // at() returns null for excluded cells and for any coordinate of 228 or more, rather than
  // indexing past the 228x228 grid.
  EXPECT_EQ(plan.at(GridCell{0, 0}), nullptr);
  EXPECT_EQ(plan.statuses[0], StoredStatus::Excluded);
  EXPECT_EQ(plan.at(GridCell{228, 113}), nullptr);
  EXPECT_EQ(plan.at(GridCell{113, 228}), nullptr);

  // By x + y, and within a row of the isometric view by x - y: the map's top row starts
  // at its westmost cell.
  EXPECT_EQ(plan.cells.front().cell.x, 72u);
  EXPECT_EQ(plan.cells.front().cell.y, 113u);
  for (std::size_t position = 1; position < plan.cells.size(); ++position) {
    const GridCell a = plan.cells[position - 1].cell;
    const GridCell b = plan.cells[position].cell;
    const std::int64_t sum_a = std::int64_t{a.x} + a.y, sum_b = std::int64_t{b.x} + b.y;
    ASSERT_TRUE(sum_a < sum_b || (sum_a == sum_b && std::int64_t{a.x} - a.y <
                                                        std::int64_t{b.x} - b.y));
    // cell_index is the inverse of cells: storage index to position.
    ASSERT_EQ(*plan.cell_index[plan.cells[position].storage_index], position);
  }
  // footprint.cells holds position 0 in plan.cells, not the first cell's storage index 25836. A
  // 40-high tile gets no vertical shift.
  const StoredCell& first = plan.cells.front();
  const PlacedFootprint& footprint = plan.footprints[*first.footprint_index];
  EXPECT_EQ(footprint.instance, *first.footprint_index);
  EXPECT_EQ(footprint.placement_rule, "single_cell_geometry");
  EXPECT_EQ(footprint.cells, std::vector<std::uint64_t>{0});
  EXPECT_EQ(footprint.width, 1u);
  EXPECT_EQ(footprint.image_origin.x, first.world.x - 39.0);
  EXPECT_EQ(footprint.image_origin.y, first.world.y);
  EXPECT_EQ(first.world.x, terrain_world(GridCell{72, 113}, 72).x);
}

// The catalog holds 2049 records, so the only limit tested is the count of distinct references.
TEST(StoredGraphicsPlanTest, SharesAssetsAndRefusesThe2049thDistinctRecord) {
  std::vector<assets::AssetRecord> records;
  for (std::uint32_t index = 0; index < 2049; ++index) {
    records.push_back(tile_record(index));
  }
  const HandRegistrations hand(records);
  // Playable cells get locals 0 through distinct - 1 cyclically in row-major order. The 3612 cells
  // exceed 2048, so every local is referenced.
  const auto map_with = [](std::uint32_t distinct) {
    HandMap map;
    std::uint32_t next = 0;
    for (std::uint32_t y = 0; y < 228; ++y) {
      for (std::uint32_t x = 0; x < 228; ++x) {
        if (map.geometry.contains(GridCell{x, y})) {
          map.set(x, y, graphics_id(3, next % distinct));
          ++next;
        }
      }
    }
    return map;
  };
  const StoredGraphicsPlan plan = plan_of(map_with(2048), hand);
  EXPECT_EQ(plan.assets.size(), 2048u);
  // Assets come in the order in which the row-by-row scan first meets them.
  EXPECT_EQ(plan.assets[0].record.index, 1u);
  EXPECT_EQ(plan.assets[2047].record.index, 2048u);
  // (113,72) and (114,72) are the first two playable cells scanned, taking locals 0 and 1 and
  // therefore consecutive asset indices.
  EXPECT_EQ(plan.at(GridCell{113, 72})->asset_index, plan.at(GridCell{114, 72})->asset_index.value() - 1);
  EXPECT_THROW_MSG(plan_of(map_with(2049), hand), std::runtime_error,
                   "stored graphics exceeds 2048 distinct referenced assets");
}

TEST(StoredGraphicsPlanTest, RefusesUnverifiedRegistrationsAndIncompleteInputs) {
  // Every id in this map is 0, so each refusal below comes from checking the inputs themselves,
  // not from any cell using them.
  const HandMap map;
  {
    HandRegistrations hand({tile_record(0)});
    // A slot-8 registration is refused under the base profile but accepted under
    // Slot8RuntimeTable.
    hand.add(8, slot8_archive_path, {tile_record(0)});
    EXPECT_THROW_MSG(plan_of(map, hand), std::invalid_argument,
                     "unverified stored graphics registration");
    EXPECT_NO_THROW(plan_of(map, hand, FootprintPolicy::Disabled,
                            StoredGraphicsProfile::Slot8RuntimeTable));
  }
  {
    HandRegistrations hand({tile_record(0)});
    // Copying the slot-16 registration under key 3 is refused.
    hand.registrations[3] = hand.registrations[16];
    EXPECT_THROW(plan_of(map, hand), std::invalid_argument);
  }
  {
    HandRegistrations hand({tile_record(0)});
    hand.registrations.erase(16);
    EXPECT_THROW_MSG(plan_of(map, hand), std::invalid_argument,
                     "stored graphics require verified Terrain/Elevation registrations");
  }
  {
    HandRegistrations hand({tile_record(0)});
    // A terrain registration without a layout is refused, just like one whose catalog root differs
    // from elevation's.
    hand.registrations[3].layout.reset();
    EXPECT_THROW(plan_of(map, hand), std::invalid_argument);
  }
  {
    HandRegistrations hand({tile_record(0)});
    hand.registrations[16].catalog->root = "/elsewhere";
    EXPECT_THROW_MSG(plan_of(map, hand), std::invalid_argument,
                     "stored graphics catalogs have different roots");
  }
  {
    const HandMap unsupported(100);
    const ArchiveRegistrations none;
    EXPECT_THROW_MSG(make_stored_graphics_plan(unsupported.map, unsupported.candidates,
                                               unsupported.geometry, none,
                                               FootprintPolicy::Disabled,
                                               StoredGraphicsProfile::RuntimeTable),
                     std::invalid_argument, "stored graphics require complete supported map grids");
    HandMap short_layer;
    // A candidate byte layer one entry short is refused, just as an unsupported size-100 map is.
    short_layer.candidates.bytes.pop_back();
    EXPECT_THROW(plan_of(short_layer, HandRegistrations({tile_record(0)})), std::invalid_argument);
  }
}

TEST(StoredGraphicsPlanTest, DirectFormsBuildUnderTheBaseProfile) {
  HandMap map;
  map.set(113, 113, graphics_id(3, 0));
  const HandRegistrations hand({two_by_two_record(0)});
  const StoredArchiveRegistration& terrain = hand.registrations.at(3);
  const StoredArchiveRegistration& elevation = hand.registrations.at(16);
  // The direct form takes catalogs and layouts instead of registrations. true selects Isolated,
  // and the profile is always RuntimeTable, with the root taken from the catalogs.
  const StoredGraphicsPlan isolated =
      make_stored_graphics_plan(map.map, map.candidates, map.geometry, *terrain.catalog,
                                *terrain.layout, *elevation.catalog, *elevation.layout, true);
  EXPECT_EQ(isolated.footprint_policy, FootprintPolicy::Isolated);
  EXPECT_EQ(isolated.profile, StoredGraphicsProfile::RuntimeTable);
  EXPECT_EQ(isolated.root, "/data");
  // Under Isolated, a lone 2x2 tile in a single cell is IncompleteFootprint. Disabled leaves it
  // MultiTilePlacementUnverified with no preview.
  EXPECT_EQ(isolated.at(GridCell{113, 113})->render_status, StoredStatus::IncompleteFootprint);
  const StoredGraphicsPlan disabled =
      make_stored_graphics_plan(map.map, map.candidates, map.geometry, *terrain.catalog,
                                *terrain.layout, *elevation.catalog, *elevation.layout, false);
  EXPECT_FALSE(disabled.multi_tile_preview);
  EXPECT_EQ(disabled.at(GridCell{113, 113})->render_status,
            StoredStatus::MultiTilePlacementUnverified);

  assets::AssetCatalog other = *elevation.catalog;
  other.root = "/elsewhere";
  // Here differing roots get the generic verification message, not the "different roots" one.
  // Passing the elevation layout as terrain is refused too.
  EXPECT_THROW_MSG(make_stored_graphics_plan(map.map, map.candidates, map.geometry,
                                             *terrain.catalog, *terrain.layout, other,
                                             *elevation.layout, FootprintPolicy::Disabled),
                   std::invalid_argument,
                   "stored graphics require verified Terrain/Elevation registrations");
  EXPECT_THROW(make_stored_graphics_plan(map.map, map.candidates, map.geometry, *terrain.catalog,
                                         *elevation.layout, *elevation.catalog, *elevation.layout,
                                         FootprintPolicy::Disabled),
               std::invalid_argument);
}

TEST(StoredGraphicsPlanTest, CoveredCellsFollowTheRenderersWriteBack) {
  HandMap map;
  map.set(113, 113, graphics_id(3, 0));
  map.set(114, 113, graphics_id(3, 1));
  // Both cells start DecodePending and count as covered.
  StoredGraphicsPlan plan = plan_of(map, HandRegistrations({tile_record(0), tile_record(1)}));
  EXPECT_EQ(plan.covered_cells(), 2u);
  for (StoredCell& cell : plan.cells) {
    if (cell.cell.x == 114 && cell.cell.y == 113) {
      cell.render_status = StoredStatus::DecodeFailed;
      plan.footprints[*cell.footprint_index].status = StoredStatus::DecodeFailed;
    } else if (cell.footprint_index) {
      cell.render_status = StoredStatus::Rendered;
      plan.footprints[*cell.footprint_index].status = StoredStatus::Rendered;
    }
  }
  // covered_cells reads the statuses written back into the plan: Rendered counts and DecodeFailed
  // does not, so this gives 1.
  EXPECT_EQ(plan.covered_cells(), 1u);
}

TEST(StoredGraphicsPlanTest, NamesAndImageGeometry) {
  EXPECT_EQ(stored_status_name(StoredStatus::MultiTilePlacementUnverified),
            "multi_tile_placement_unverified");
  EXPECT_EQ(stored_status_name(StoredStatus::ConflictingFootprint), "conflicting_footprint");
  // Out-of-range enum values map to fallback names instead of failing.
  EXPECT_EQ(stored_status_name(static_cast<StoredStatus>(20)), "invalid_status");
  EXPECT_EQ(footprint_policy_name(FootprintPolicy::EdgeByte4x4), "edge-byte-4x4");
  EXPECT_EQ(footprint_policy_name(FootprintPolicy::EdgeByte), "edge-byte");
  EXPECT_EQ(footprint_policy_name(static_cast<FootprintPolicy>(4)), "invalid");

  const scene::Point world{100.0, 200.0};
  // A single tile rises by height - 40: 200 - 60 = 140. For a 2x2, x = 100 - 158 / 2 = 21 with no
  // rise at height 80. A side-4 square of height 170 rises 10, and side 3 is refused.
  EXPECT_EQ(stored_image_origin(world, 78, 100).y, 140.0);
  EXPECT_EQ(stored_two_by_two_image_origin(world, 158, 80).x, 21.0);
  EXPECT_EQ(stored_two_by_two_image_origin(world, 158, 80).y, 200.0);
  EXPECT_EQ(stored_square_image_origin(world, 318, 170, 4).y, 190.0);
  EXPECT_THROW_MSG(stored_square_image_origin(world, 78, 40, 3), std::invalid_argument,
                   "unsupported stored graphics footprint side");

  // Screen = origin + 2 * world on a 100x50 viewport. A rectangle only touching an edge is hidden:
  // (-5,0) with width 0 spans screen x 0 to 0, and (45,0) starts at 100.
  scene::Camera2D camera{2.0, {10.0, 10.0}, 100, 50};
  EXPECT_TRUE(stored_rect_visible({0.0, 0.0}, 10, 10, camera));
  EXPECT_FALSE(stored_rect_visible({-5.0, 0.0}, 0, 10, camera));  // right edge exactly 0
  EXPECT_TRUE(stored_rect_visible({-5.0, 0.0}, 1, 10, camera));
  EXPECT_FALSE(stored_rect_visible({45.0, 0.0}, 10, 10, camera));  // left edge exactly 100
  EXPECT_FALSE(stored_rect_visible({0.0, 20.0}, 10, 10, camera));  // top edge exactly 50
}

}  // namespace
}  // namespace dunmarrow::maps
