// Tests for the multi-cell footprint passes under each footprint policy.
#include "maps/footprints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "maps/terrain_projection.h"
#include "stored_inputs.h"

namespace dunmarrow::maps {
namespace {

using testing::four_by_four_record;
using testing::graphics_id;
using testing::HandMap;
using testing::HandRegistrations;
using testing::tile_record;
using testing::two_by_two_record;

// Terrain record 0 is a single tile, 1 a 2 x 2 image and 2 a 4 x 4 image.
constexpr std::uint32_t single_id = graphics_id(3, 0);
constexpr std::uint32_t two_id = graphics_id(3, 1);
constexpr std::uint32_t four_id = graphics_id(3, 2);

// Packs a candidate byte: part_x goes in the low three bits, part_y in the next three, and 0x40 is
// the marker. So part_byte(1, 1, true) gives 0x01 | 0x08 | 0x40 = 0x49, the far-cell byte used in
// the edge-byte cases.
std::uint8_t part_byte(std::uint32_t part_x, std::uint32_t part_y, bool marker = false) {
  return static_cast<std::uint8_t>(part_x | (part_y << 3) | (marker ? 0x40 : 0));
}

// Every pending cell is drawn by exactly one footprint that lists it.
void expect_consistent(const StoredGraphicsPlan& plan) {
  // Besides the one-footprint rule, this checks four more things. The per-storage status table
  // must agree with each cell's render_status. Cells that are not pending must carry no footprint
  // index. Each pending cell must copy its footprint's image origin. And covered_cells() must
  // equal the number of pending cells counted here.
  std::uint64_t pending = 0;
  for (std::uint64_t position = 0; position < plan.cells.size(); ++position) {
    const StoredCell& cell = plan.cells[position];
    EXPECT_EQ(plan.statuses[cell.storage_index], cell.render_status);
    if (cell.render_status != StoredStatus::DecodePending) {
      EXPECT_FALSE(cell.footprint_index.has_value());
      continue;
    }
    ++pending;
    ASSERT_TRUE(cell.footprint_index.has_value());
    const PlacedFootprint& footprint = plan.footprints.at(*cell.footprint_index);
    // Counting rather than finding also catches a footprint that lists the same cell twice.
    EXPECT_EQ(std::count(footprint.cells.begin(), footprint.cells.end(), position), 1);
    EXPECT_EQ(cell.image_origin.x, footprint.image_origin.x);
    EXPECT_EQ(cell.image_origin.y, footprint.image_origin.y);
  }
  EXPECT_EQ(plan.covered_cells(), pending);
}

// Wraps a HandMap in which every cell of the 228 x 228 storage grid starts as the single-tile
// graphic. Tests only overwrite the cells of the squares they build, and everything else forms
// one-cell footprints.
struct FootprintMap {
  HandMap map;
  explicit FootprintMap(std::uint32_t size = 84) : map(size) {
    // The fill spans 228 by 228 whatever size is passed, so cells outside the playable area of a
    // smaller map still hold the single-tile id.
    for (std::uint32_t y = 0; y < 228; ++y) {
      for (std::uint32_t x = 0; x < 228; ++x) {
        map.set(x, y, single_id);
      }
    }
  }
  // Registers record 0 as a tile, record 1 as a 2 x 2 image and record 2 with the arguments that
  // make it the 4 x 4 image, then runs the planner. Every plan built here passes through
  // expect_consistent before a test reads it.
  StoredGraphicsPlan plan(FootprintPolicy policy) const {
    const HandRegistrations hand(
        {tile_record(0), two_by_two_record(1), tile_record(2, 318, 170, 51200, 4)});
    StoredGraphicsPlan result = make_stored_graphics_plan(
        map.map, map.candidates, map.geometry, hand.registrations, policy,
        StoredGraphicsProfile::RuntimeTable);
    expect_consistent(result);
    return result;
  }
  // A 2 x 2 graphic with the parts its candidate bytes name.
  void square(std::uint32_t x, std::uint32_t y, std::uint32_t side, std::uint32_t id,
              bool left_marker = true) {
    for (std::uint32_t r = 0; r < side; ++r) {
      for (std::uint32_t c = 0; c < side; ++c) {
        map.set(x + c, y + r, id, part_byte(c, r, left_marker && c == 0 && r == side - 1));
      }
    }
  }
};

// Assumes the cell is in the plan, since the result of plan.at is dereferenced directly.
StoredStatus status_at(const StoredGraphicsPlan& plan, std::uint32_t x, std::uint32_t y) {
  return plan.at(GridCell{x, y})->render_status;
}

TEST(FootprintsTest, DecodesCandidateBytes) {
  // Decoding 0xDA: bits 0-2 give part_x 2, bits 3-5 give part_y 3, bit 6 is the marker, and bit 7
  // is kept as unknown_bits 0x80.
  const MapSubtileMetadata metadata = decode_map_subtile_byte(0xDA);  // 1 1 011 010
  EXPECT_EQ(metadata.raw, 0xDA);
  EXPECT_EQ(metadata.part_x, 2);
  EXPECT_EQ(metadata.part_y, 3);
  EXPECT_TRUE(metadata.draw_marker_candidate);
  EXPECT_EQ(metadata.unknown_bits, 0x80);
  // The origin subtracts the parts from the cell: (10 - 2, 20 - 3) = (8, 17). An x of 1 or a y of
  // 2 would go below zero, and x 228 lies outside the 228-wide grid, so those three calls give no
  // origin.
  const auto origin = map_subtile_origin(GridCell{10, 20}, metadata);
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->x, 8u);
  EXPECT_EQ(origin->y, 17u);
  EXPECT_FALSE(map_subtile_origin(GridCell{1, 20}, metadata).has_value());
  EXPECT_FALSE(map_subtile_origin(GridCell{10, 2}, metadata).has_value());
  EXPECT_FALSE(map_subtile_origin(GridCell{228, 20}, metadata).has_value());
}

TEST(FootprintsTest, DisabledPolicyLeavesLargeImagesUnplaced) {
  // Under Disabled the 2 x 2 square stays unplaced: the cell and its asset both keep
  // MultiTilePlacementUnverified, and no subtile byte is decoded.
  FootprintMap map;
  map.square(110, 110, 2, two_id);
  const StoredGraphicsPlan plan = map.plan(FootprintPolicy::Disabled);
  EXPECT_EQ(status_at(plan, 110, 110), StoredStatus::MultiTilePlacementUnverified);
  EXPECT_EQ(plan.footprint_count(2), 0u);
  EXPECT_EQ(plan.assets[*plan.at(GridCell{110, 110})->asset_index].status,
            StoredStatus::MultiTilePlacementUnverified);
  EXPECT_FALSE(plan.at(GridCell{110, 110})->subtile.has_value());
}

TEST(FootprintsTest, EdgeBytePlacesASquareAndChecksItsDrawMarker) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;  // origin, +(1,0), +(0,1), +(1,1)
    std::uint64_t deviations;
    std::optional<GridCell> draw_cell;
  };
  // The marker belongs on the bottom-left cell. Every case still yields one placed footprint; only
  // the deviation count and the draw-cell candidate change. A marker elsewhere is taken as the
  // draw cell but counted as a deviation, while zero or two markers give no candidate.
  const std::vector<Case> cases = {
      {"marker on the far cell", {0x00, 0x01, 0x08, 0x49}, 1, GridCell{111, 111}},
      {"marker on the left corner", {0x00, 0x01, 0x48, 0x09}, 0, GridCell{110, 111}},
      {"no marker", {0x00, 0x01, 0x08, 0x09}, 1, std::nullopt},
      {"two markers", {0x40, 0x01, 0x48, 0x09}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FootprintMap map;
    map.map.set(110, 110, two_id, c.bytes[0]);
    map.map.set(111, 110, two_id, c.bytes[1]);
    map.map.set(110, 111, two_id, c.bytes[2]);
    map.map.set(111, 111, two_id, c.bytes[3]);
    const StoredGraphicsPlan plan = map.plan(FootprintPolicy::EdgeByte);
    EXPECT_EQ(plan.marker_deviations, c.deviations);
    ASSERT_EQ(plan.footprint_count(2), 1u);
    // Multi-cell footprints come before the single-cell ones.
    const PlacedFootprint& footprint = plan.footprints.front();
    EXPECT_EQ(footprint.placement_rule, "edge_byte_origin_preview");
    EXPECT_EQ(footprint.origin.x, 110u);
    EXPECT_EQ(footprint.origin.y, 110u);
    EXPECT_EQ(footprint.status, StoredStatus::DecodePending);
    EXPECT_EQ(footprint.draw_cell_candidate.has_value(), c.draw_cell.has_value());
    if (c.draw_cell) {
      EXPECT_EQ(footprint.draw_cell_candidate->x, c.draw_cell->x);
      EXPECT_EQ(footprint.draw_cell_candidate->y, c.draw_cell->y);
    }
    // Members in drawing order: origin, +(0,1), +(1,0), +(1,1).
    std::vector<std::uint64_t> expected_cells = {
        *plan.cell_index[110 * 228 + 110], *plan.cell_index[111 * 228 + 110],
        *plan.cell_index[110 * 228 + 111], *plan.cell_index[111 * 228 + 111]};
    EXPECT_EQ(footprint.cells, expected_cells);
    const scene::Point world = terrain_world(GridCell{110, 110}, 72);
    // The image origin sits at the same offset from the origin cell's terrain position in every
    // case, so the marker never moves the image.
    EXPECT_EQ(footprint.image_origin.x, world.x - 79.0);
    EXPECT_EQ(footprint.image_origin.y, world.y);
    EXPECT_EQ(plan.assets[footprint.asset_index].status, StoredStatus::DecodePending);
    // Non-origin members keep their decoded byte and point back at the origin through
    // metadata_origin.
    const StoredCell& far = *plan.at(GridCell{111, 111});
    EXPECT_TRUE(far.footprint_supported);
    EXPECT_EQ(far.metadata_origin->x, 110u);
    EXPECT_EQ(far.subtile->raw, c.bytes[3]);
  }
}

TEST(FootprintsTest, EdgeByteRefusesSquaresThatDoNotClose) {
  struct Case {
    std::string name;
    std::uint32_t map_size;
    std::vector<std::pair<GridCell, std::uint8_t>> members;
    std::vector<GridCell> other_graphics;  // cells given the single tile's id 0 instead
    std::uint32_t id;
    FootprintPolicy policy;
    StoredStatus expected;
  };
  // Each case writes the listed member bytes over the single-tile fill, then puts single_id back
  // on the other_graphics cells. The paired later/earlier cases pin that when a square meets both
  // an off-map cell and a foreign graphic, the status comes from whichever of those cells is
  // reached later.
  const std::vector<Case> cases = {
      {"fourth cell holds another graphic", 84,
       {{{110, 110}, 0x00}, {{111, 110}, 0x01}, {{110, 111}, 0x48}},
       {{111, 111}}, two_id, FootprintPolicy::EdgeByte, StoredStatus::ConflictingFootprint},
      {"fourth cell lies off the map", 84,
       {{{115, 73}, 0x00}, {{115, 74}, 0x48}, {{116, 74}, 0x09}},
       {}, two_id, FootprintPolicy::EdgeByte, StoredStatus::AnchorUnresolved},
      {"later conflict outweighs earlier off-map cell", 84,
       {{{115, 73}, 0x00}, {{115, 74}, 0x48}}, {{116, 74}}, two_id,
       FootprintPolicy::EdgeByte, StoredStatus::ConflictingFootprint},
      {"later off-map cell outweighs earlier conflict", 84,
       {{{100, 142}, 0x00}, {{101, 143}, 0x09}}, {{101, 142}}, two_id,
       FootprintPolicy::EdgeByte, StoredStatus::AnchorUnresolved},
      {"right column beyond the eastmost playable column", 84,
       {{{155, 113}, 0x00}, {{155, 114}, 0x48}}, {}, two_id, FootprintPolicy::EdgeByte,
       StoredStatus::AnchorUnresolved},
      {"4x4 past the storage grid's east edge", 226,
       {{{226, 113}, 0x00}, {{226, 114}, 0x08}}, {}, four_id, FootprintPolicy::EdgeByte4x4,
       StoredStatus::AnchorUnresolved},
      {"4x4 past the storage grid's south edge", 226,
       {{{113, 226}, 0x00}}, {}, four_id, FootprintPolicy::EdgeByte4x4,
       StoredStatus::AnchorUnresolved},
      {"part beyond a 2x2", 84, {{{110, 110}, 0x03}}, {}, two_id, FootprintPolicy::EdgeByte,
       StoredStatus::SubtilePositionInvalid},
      {"origin left of the grid", 226, {{{1, 113}, 0x03}}, {}, four_id,
       FootprintPolicy::EdgeByte4x4, StoredStatus::SubtilePositionInvalid},
      {"4x4 image under plain edge-byte", 84, {{{110, 110}, 0x00}}, {}, four_id,
       FootprintPolicy::EdgeByte, StoredStatus::UnsupportedFootprintSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FootprintMap map(c.map_size);
    for (const auto& [cell, byte] : c.members) {
      map.map.set(cell.x, cell.y, c.id, byte);
    }
    for (const GridCell& cell : c.other_graphics) {
      map.map.set(cell.x, cell.y, single_id);
    }
    const StoredGraphicsPlan plan = map.plan(c.policy);
    // Refusal applies to every listed member, not only the origin, and none of them stays attached
    // to a footprint.
    for (const auto& [cell, byte] : c.members) {
      EXPECT_EQ(status_at(plan, cell.x, cell.y), c.expected);
      EXPECT_FALSE(plan.at(cell)->footprint_index.has_value());
    }
    // Summing both counts lets one check cover the 2 x 2 and 4 x 4 policies.
    EXPECT_EQ(plan.footprint_count(2) + plan.footprint_count(4), 0u);
    // In the 226-sized map, byte 0x03 at x 1 asks for an origin at x 1 - 3, below zero, so no
    // metadata origin is stored. The 84-sized part case is not checked here.
    if (c.expected == StoredStatus::SubtilePositionInvalid && c.map_size == 226) {
      EXPECT_FALSE(plan.at(c.members.front().first)->metadata_origin.has_value());
    }
  }
}

TEST(FootprintsTest, EdgeByteRefusesBothOfTwoOverlappingSquares) {
  FootprintMap map;
  map.square(110, 110, 2, two_id);
  // A second graphic whose square would take the first one's far cell.
  const std::uint32_t other_id = graphics_id(3, 3);
  // Bytes 0x01, 0x08 and 0x09 name parts (1,0), (0,1) and (1,1), so this graphic's origin is (111,
  // 111), the first square's far cell. Neither square wins, and the cells checked below all report
  // ConflictingFootprint.
  map.map.set(112, 111, other_id, 0x01);
  map.map.set(111, 112, other_id, 0x08);
  map.map.set(112, 112, other_id, 0x09);
  // The plan is built here rather than through FootprintMap::plan because record 3 must be
  // registered as a second 2 x 2 image. This plan also skips expect_consistent.
  const HandRegistrations hand({tile_record(0), two_by_two_record(1), tile_record(2),
                                two_by_two_record(3)});
  const StoredGraphicsPlan plan =
      make_stored_graphics_plan(map.map.map, map.map.candidates, map.map.geometry,
                                hand.registrations, FootprintPolicy::EdgeByte,
                                StoredGraphicsProfile::RuntimeTable);
  for (const GridCell cell : {GridCell{110, 110}, GridCell{111, 111}, GridCell{112, 112}}) {
    EXPECT_EQ(status_at(plan, cell.x, cell.y), StoredStatus::ConflictingFootprint);
  }
  EXPECT_EQ(plan.footprint_count(2), 0u);
}

TEST(FootprintsTest, EdgeByteCountsUnknownBitsAndTestsImageShapes) {
  FootprintMap map;
  // 0x83 sets unknown bit 0x80 and part_x 3. The cell is counted in unknown_bit_cells and, since
  // column 3 lies past a 2 x 2's columns, becomes SubtilePositionInvalid.
  map.map.set(110, 110, two_id, 0x83);
  const StoredGraphicsPlan plan = map.plan(FootprintPolicy::EdgeByte);
  EXPECT_EQ(plan.unknown_bit_cells, 1u);
  EXPECT_EQ(status_at(plan, 110, 110), StoredStatus::SubtilePositionInvalid);

  HandMap mirrored;
  mirrored.set(110, 110, graphics_id(3, 0));
  mirrored.set(113, 113, graphics_id(3, 1));
  // Both records are 2 x 2 shapes, one given a mirror offset and one a height of 79. Each is
  // refused by shape under both EdgeByte and Isolated: the mirror as MirrorUnverified and the
  // short image as UnsupportedFootprintSize.
  assets::AssetRecord mirror = two_by_two_record(0);
  mirror.mirror_offset = 8;
  assets::AssetRecord short_image = two_by_two_record(1);
  short_image.height = 79;
  const HandRegistrations hand({mirror, short_image});
  for (FootprintPolicy policy : {FootprintPolicy::EdgeByte, FootprintPolicy::Isolated}) {
    const StoredGraphicsPlan refused = make_stored_graphics_plan(
        mirrored.map, mirrored.candidates, mirrored.geometry, hand.registrations, policy,
        StoredGraphicsProfile::RuntimeTable);
    EXPECT_EQ(status_at(refused, 110, 110), StoredStatus::MirrorUnverified);
    EXPECT_EQ(status_at(refused, 113, 113), StoredStatus::UnsupportedFootprintSize);
  }
}

TEST(FootprintsTest, EdgeByte4x4PlacesSixteenCells) {
  FootprintMap map;
  map.square(105, 105, 4, four_id);
  map.square(110, 110, 2, two_id);
  // The 4 x 4 square spans 105..108 and the 2 x 2 spans 110..111, so they do not touch and both
  // are placed under EdgeByte4x4.
  const StoredGraphicsPlan plan = map.plan(FootprintPolicy::EdgeByte4x4);
  ASSERT_EQ(plan.footprint_count(4), 1u);
  EXPECT_EQ(plan.footprint_count(2), 1u);
  EXPECT_EQ(plan.marker_deviations, 0u);
  // Groups are placed in key order: origin x first.
  const PlacedFootprint& four = plan.footprints[0];
  EXPECT_EQ(four.placement_rule, "edge_byte_4x4_origin_preview");
  EXPECT_EQ(four.cells.size(), 16u);
  EXPECT_EQ(four.width, 4u);
  EXPECT_EQ(four.height, 4u);
  const scene::Point world = terrain_world(GridCell{105, 105}, 72);
  EXPECT_EQ(four.image_origin.x, world.x - 159.0);
  EXPECT_EQ(four.image_origin.y, world.y - 10.0);  // 170 high: 10 above the square
  EXPECT_EQ(plan.footprints[1].placement_rule, "edge_byte_origin_preview");
  // The 16 + 4 = 20 cells absorbed into the two footprints drop out of the single-cell count,
  // leaving 3612 - 20 one-cell footprints.
  EXPECT_EQ(plan.footprint_histogram(),
            (std::map<std::uint32_t, std::uint64_t>{{1, 3612 - 20}, {2, 1}, {4, 1}}));
}

TEST(FootprintsTest, IsolatedPlacesOnlyLoneCompleteSquares) {
  FootprintMap map;
  // As the expectations below show, a lone square is placed and squares touching another cell of
  // the same id become AmbiguousFootprint. Three cells that cannot fill a square become
  // IncompleteFootprint. A square beside an off-map cell of the same id gives AnchorUnresolved in
  // both checked cells.
  map.square(100, 100, 2, two_id);  // placed
  map.square(110, 100, 2, two_id);  // 2 x 4 block
  map.square(110, 102, 2, two_id);
  map.square(100, 110, 2, two_id);  // two touching squares
  map.square(102, 110, 2, two_id);
  map.map.set(120, 110, two_id);  // an L of three
  map.map.set(121, 110, two_id);
  map.map.set(120, 111, two_id);
  map.square(115, 74, 2, two_id);  // beside an off-map cell of the same id
  map.map.set(117, 74, two_id);
  const StoredGraphicsPlan plan = map.plan(FootprintPolicy::Isolated);

  ASSERT_EQ(plan.footprint_count(2), 1u);
  const PlacedFootprint& placed = plan.footprints.front();
  EXPECT_EQ(placed.placement_rule, "isolated_complete_2x2_preview");
  // Isolated placement does not use the marker bit that square() sets, so no draw-cell candidate
  // is recorded.
  EXPECT_FALSE(placed.draw_cell_candidate.has_value());
  // Unlike the edge-byte order, the cells here follow row order: (100,100), (101,100), (100,101),
  // (101,101).
  const std::vector<std::uint64_t> queue_order = {
      *plan.cell_index[100 * 228 + 100], *plan.cell_index[100 * 228 + 101],
      *plan.cell_index[101 * 228 + 100], *plan.cell_index[101 * 228 + 101]};
  EXPECT_EQ(placed.cells, queue_order);
  const scene::Point world = terrain_world(GridCell{100, 100}, 72);
  EXPECT_EQ(placed.image_origin.x, world.x - 79.0);
  EXPECT_EQ(placed.image_origin.y, world.y);
  EXPECT_EQ(status_at(plan, 111, 103), StoredStatus::AmbiguousFootprint);
  EXPECT_EQ(status_at(plan, 100, 110), StoredStatus::AmbiguousFootprint);
  EXPECT_EQ(status_at(plan, 103, 111), StoredStatus::AmbiguousFootprint);
  EXPECT_EQ(status_at(plan, 120, 111), StoredStatus::IncompleteFootprint);
  EXPECT_EQ(status_at(plan, 115, 74), StoredStatus::AnchorUnresolved);
  EXPECT_EQ(status_at(plan, 116, 75), StoredStatus::AnchorUnresolved);
  EXPECT_EQ(plan.marker_deviations, 0u);
}

}  // namespace
}  // namespace dunmarrow::maps
