// The playable diamond, its projected bitmap, mask comparison and raw layer colours.
#include "maps/map_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "fixtures/map_writer.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::maps {
namespace {

// Builds a declared-size-84 map around a caller-supplied terrain vector, so a test can pass a
// short vector to reach the "incomplete terrain grid" refusal. The objects layer is always a full
// 51984 = 228 * 228 zero words.
ParsedVeyrandMap map_with_terrain(std::vector<std::uint32_t> terrain) {
  ParsedVeyrandMap map;
  map.declared_size = 84;
  map.terrain = {261455, std::move(terrain)};
  map.objects = {469391, std::vector<std::uint32_t>(51984, 0)};
  return map;
}

// One supported size with its expected first playable row and cell count. The count is n * n / 2 +
// n (84: 3528 + 84 = 3612), and the offset is (228 - n) / 2 (84: 72; 226: 1).
struct DiamondCase {
  std::uint32_t size;
  std::uint32_t offset;
  std::size_t area;
};

TEST(MapGeometry, EverySupportedSizeIsItsDiamond) {
  for (const DiamondCase diamond : {DiamondCase{84, 72, 3612}, DiamondCase{112, 58, 6384}, DiamondCase{140, 44, 9940},
                                    DiamondCase{170, 29, 14620}, DiamondCase{226, 1, 25764}}) {
    SCOPED_TRACE(std::to_string(diamond.size));
    const MapGeometry geometry(diamond.size);
    ASSERT_TRUE(geometry.supported);
    EXPECT_EQ(geometry.offset, diamond.offset);
    ASSERT_EQ(geometry.mask.size(), 51984u);
    const auto expected = fixtures::diamond_terrain(diamond.size, 1, 0);
    std::size_t area = 0;
    std::set<std::uint32_t> rows;
    // Scans every storage cell in row-major order, so x + 228 * y indexes the fixture terrain
    // exactly as the geometry's mask is laid out.
    for (std::uint32_t y = 0; y < 228; ++y) {
      for (std::uint32_t x = 0; x < 228; ++x) {
        const bool inside = geometry.contains({x, y});
        ASSERT_EQ(inside, expected[x + 228 * y] == 1) << x << "," << y;
        if (inside) {
          ++area;
          rows.insert(y);
        }
      }
    }
    EXPECT_EQ(area, diamond.area);
    // The diamond spans exactly n rows starting at the offset; for size 84, that is rows 72
    // through 155.
    EXPECT_EQ(*rows.begin(), diamond.offset);
    EXPECT_EQ(*rows.rbegin(), diamond.offset + diamond.size - 1);

    // Every pixel shows a cell inside; only the lower right edge is shown nowhere.
    std::set<std::size_t> shown;
    ASSERT_EQ(geometry.projected.size(), std::size_t{diamond.size} * diamond.size);
    for (std::uint32_t py = 0; py < diamond.size; ++py) {
      for (std::uint32_t px = 0; px < diamond.size; ++px) {
        // The projected bitmap is n by n, and every pixel in it must resolve to a cell that
        // contains() also accepts.
        const auto cell = geometry.at_projected({px, py});
        ASSERT_TRUE(cell.has_value()) << px << "," << py;
        ASSERT_TRUE(geometry.contains(*cell));
        shown.insert(cell->x + 228 * cell->y);
      }
    }
    // For size 84, the 7056 pixels land on 3612 - 42 = 3570 distinct cells, so some cells are
    // shown by more than one pixel.
    EXPECT_EQ(area - shown.size(), diamond.size / 2);
    const GridCell edge{114, diamond.offset + diamond.size - 1};  // bottom corner, x + y = 227 + n/2
    EXPECT_TRUE(geometry.contains(edge));
    EXPECT_FALSE(geometry.projected_origin(edge).has_value());
    // A pixel coordinate equal to n is one past the bitmap on that axis, so at_projected rejects
    // it instead of reading beyond the table.
    EXPECT_FALSE(geometry.at_projected({diamond.size, 0}).has_value());
    EXPECT_FALSE(geometry.at_projected({0, diamond.size}).has_value());
  }
}

// On size 84, the top row 72 and the bottom row 155 each hold only the two cells with x = 113 and
// x = 114.
TEST(MapGeometry, CornersOfTheSmallestMap) {
  const MapGeometry geometry(84);
  for (std::uint32_t x = 0; x < 228; ++x) {
    const bool corner = x == 113 || x == 114;
    EXPECT_EQ(geometry.contains({x, 72}), corner) << x;
    EXPECT_EQ(geometry.contains({x, 155}), corner) << x;
  }
  struct Origin {
    GridCell cell;
    std::optional<BitmapPixel> pixel;
  };
  // The top corner (113,72) starts at pixel (82,0) and its neighbour at (83,1). The bottom cell
  // (113,155) starts at (0,83). (114,155) lies on the unshown lower edge, and (0,0) is outside the
  // diamond.
  for (const Origin origin : {Origin{{113, 72}, BitmapPixel{82, 0}}, Origin{{114, 72}, BitmapPixel{83, 1}},
                              Origin{{113, 155}, BitmapPixel{0, 83}}, Origin{{114, 155}, std::nullopt},
                              Origin{{0, 0}, std::nullopt}}) {
    EXPECT_EQ(geometry.projected_origin(origin.cell), origin.pixel) << origin.cell.x << "," << origin.cell.y;
  }
  // Pixel (0,0) resolves to the westmost cell (72,113). Pixels 82 and 83 of row 0 both resolve to
  // (113,72), so at_projected is not the inverse of projected_origin for (114,72).
  EXPECT_EQ(geometry.at_projected({0, 0}), (GridCell{72, 113}));
  EXPECT_EQ(geometry.at_projected({82, 0}), (GridCell{113, 72}));
  EXPECT_EQ(geometry.at_projected({83, 0}), (GridCell{113, 72}));
}

TEST(MapGeometry, UnsupportedSizesHaveNoArea) {
  // 0, 100, 228 and 85 are all unsupported. The geometry keeps the size, but its offset is 0 and
  // its tables are empty, and every query answers false or empty rather than indexing those
  // tables.
  for (const std::uint32_t size : {0u, 100u, 228u, 85u}) {
    const MapGeometry geometry(size);
    EXPECT_EQ(geometry.size, size);
    EXPECT_FALSE(geometry.supported);
    EXPECT_FALSE(supported_map_size(size));
    EXPECT_EQ(geometry.offset, 0u);
    EXPECT_TRUE(geometry.mask.empty());
    EXPECT_TRUE(geometry.projected.empty());
    EXPECT_FALSE(geometry.contains({114, 114}));
    EXPECT_FALSE(geometry.at_projected({0, 0}).has_value());
    EXPECT_FALSE(geometry.projected_origin({114, 114}).has_value());
  }
  for (const std::uint32_t size : {84u, 112u, 140u, 170u, 226u}) EXPECT_TRUE(supported_map_size(size));
  const MapGeometry supported(226);
  // Even at size 226, any coordinate of 228 or more, including the uint32 maximum, is rejected
  // before the mask is indexed.
  EXPECT_FALSE(supported.contains({228, 5}));
  EXPECT_FALSE(supported.contains({5, 228}));
  EXPECT_FALSE(supported.contains({0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST(CompareMasks, CountsCellsByMaskAndOffmapBit) {
  const MapGeometry geometry(84);
  // Each of the 51984 cells is counted by two tests: whether the geometry contains it, and whether
  // its terrain word carries 0x80000.
  const auto matching = compare_masks(map_with_terrain(fixtures::diamond_terrain(84)), geometry);
  EXPECT_EQ(matching.inside_onmap, 3612u);
  EXPECT_EQ(matching.outside_offmap, 51984u - 3612u);
  EXPECT_EQ(matching.inside_offmap + matching.outside_onmap, 0u);
  EXPECT_TRUE(matching.mismatches.empty());

  // 0x7FFFF lacks 0x80000, so every outside cell counts as outside_onmap. The counters cover all
  // 48372 such cells, but mismatches keeps only the first 16, which are x 0 to 15 of row 0.
  const auto bare = compare_masks(map_with_terrain(std::vector<std::uint32_t>(51984, 0x7FFFF)), geometry);
  EXPECT_EQ(bare.outside_onmap, 51984u - 3612u);
  EXPECT_EQ(bare.inside_onmap, 3612u);
  ASSERT_EQ(bare.mismatches.size(), 16u);
  for (std::uint32_t x = 0; x < 16; ++x) EXPECT_EQ(bare.mismatches[x], (GridCell{x, 0}));

  // Inside cells carrying the bit are mismatches too, found in storage order.
  auto terrain = fixtures::diamond_terrain(84);
  // Sets the bit on the top corner (113,72), the first playable cell in storage order.
  terrain[113 + 228 * 72] |= 0x80000;
  const auto flagged = compare_masks(map_with_terrain(terrain), geometry);
  EXPECT_EQ(flagged.inside_offmap, 1u);
  EXPECT_EQ(flagged.mismatches, (std::vector<GridCell>{{113, 72}}));

  // An unsupported geometry is refused before the terrain is examined. A three-word terrain is
  // refused as incomplete.
  EXPECT_THROW_MSG(compare_masks(map_with_terrain(terrain), MapGeometry(100)), std::invalid_argument,
                   "unsupported map geometry");
  EXPECT_THROW_MSG(compare_masks(map_with_terrain({1, 2, 3}), geometry), std::invalid_argument,
                   "incomplete terrain grid");
}

TEST(RawValueColor, HashesWordsIntoMidRangeChannels) {
  // Equal words always give equal colours, and every expected colour has 0xFF in its top byte.
  EXPECT_EQ(raw_value_color(0), 0xFFECD542u);
  EXPECT_EQ(raw_value_color(0x80), 0xFF6DB156u);
  EXPECT_EQ(raw_value_color(0x80000), 0xFFE94EBBu);

  // make_storage_rgba yields one colour per storage cell in storage order. Objects word 1 is set
  // to 0x80, while terrain word 1 stays 0 and so gets the colour of 0.
  auto map = map_with_terrain(std::vector<std::uint32_t>(51984, 0));
  map.objects.words[1] = 0x80;
  const auto objects = make_storage_rgba(map, RawLayer::ObjectsRaw);
  ASSERT_EQ(objects.size(), 51984u);
  EXPECT_EQ(objects[0], 0xFFECD542u);
  EXPECT_EQ(objects[1], 0xFF6DB156u);
  EXPECT_EQ(make_storage_rgba(map, RawLayer::TerrainRaw)[1], 0xFFECD542u);
  // Dropping one word makes the layer 51983 words long. Unlike compare_masks, this refusal throws
  // runtime_error.
  map.terrain.words.pop_back();
  EXPECT_THROW_MSG(make_storage_rgba(map, RawLayer::TerrainRaw), std::runtime_error,
                   "raw layer does not contain a complete 228x228 grid");
}

}  // namespace
}  // namespace dunmarrow::maps
