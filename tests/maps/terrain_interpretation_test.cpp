// Tests of the terrain rule chain, its masks and the category, view and mask names.
#include "maps/map_view_modes.h"
#include "maps/terrain_interpretation.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expect_throw_msg.h"

namespace dunmarrow::maps {
namespace {

// One expected reading of a terrain and object word pair: the deciding category and rule name, and
// whether unrecognised or extra bits make it partial.
struct RuleCase {
  std::uint32_t terrain;
  std::uint32_t objects;
  TerrainCategory category;
  const char* rule;
  bool partial;
};

// One row per rule, with rows where unrecognised or extra bits make the reading partial.
const RuleCase rule_cases[] = {
    {0x80000, 0, TerrainCategory::OffMap, "offmap_bit", false},
    {0x80000 | 0x10, 0, TerrainCategory::OffMap, "offmap_bit", true},
    {0x80000 | 0x1, 0x2, TerrainCategory::OffMap, "offmap_bit", false},
    {0x80000, 0x2, TerrainCategory::OffMap, "offmap_bit", true},
    {0x100, 0, TerrainCategory::Flood, "flood_without_water", false},
    {0x100, 0x1, TerrainCategory::Flood, "flood_without_water", true},
    {0x1, 0, TerrainCategory::Vegetation, "tree_bit", false},
    {0x11, 0, TerrainCategory::Vegetation, "tree_bit", true},
    {0x1, 0x2, TerrainCategory::Bamboo, "tree_object_bamboo_bit", false},
    {0x1, 0x3, TerrainCategory::Bamboo, "tree_object_bamboo_bit", true},
    {0x2, 0, TerrainCategory::RockOrOre, "rock_or_ore_bits", false},
    {0x2 | 0x100000, 0, TerrainCategory::RockOrOre, "rock_or_ore_bits", true},
    {0x2, 0x2, TerrainCategory::RockOrOre, "rock_or_ore_bits", true},
    {0x1000, 0, TerrainCategory::RockOrOre, "ruins_before_buildings", true},
    {0x100000 | 0x8, 0, TerrainCategory::RockOrOre, "ruins_before_buildings", true},
    {0x10000000, 0, TerrainCategory::Monument, "monument_or_canal_bit", true},
    {0x8, 0, TerrainCategory::Structure, "building_bit", true},
    {0x4, 0, TerrainCategory::Water, "water_without_road_or_with_flood", false},
    {0x104, 0, TerrainCategory::Water, "water_without_road_or_with_flood", false},
    {0x4 | 0x4000000, 0, TerrainCategory::Water, "water_without_road_or_with_flood", true},
    {0x4, 0x8, TerrainCategory::Water, "water_without_road_or_with_flood", true},
    {0x20000, 0, TerrainCategory::RockOrOre, "quarry_bit_without_depth", true},
    {0x200, 0, TerrainCategory::ElevationHint, "elevation_bit_without_height", true},
    {0x20, 0, TerrainCategory::OtherMarked, "garden_bit", true},
    {0x44, 0, TerrainCategory::Road, "road_bit", false},
    {0x40 | 0x400, 0, TerrainCategory::Road, "road_bit", true},
    {0x40, 0x2, TerrainCategory::Road, "road_bit", true},
    {0x800, 0, TerrainCategory::OtherMarked, "irrigation_bit", true},
    {0x4000, 0, TerrainCategory::OtherMarked, "wall_bit", true},
    {0x10000, 0, TerrainCategory::OtherMarked, "beach_bit", true},
    {0x40000, 0, TerrainCategory::OtherMarked, "marsh_bit", true},
    {0x2000000, 0, TerrainCategory::OtherMarked, "pinnacle_bit", true},
    {0x80000000, 0, TerrainCategory::OtherMarked, "sand_bit", true},
    {0x80, 0, TerrainCategory::FertileHint, "fertility_bit_without_value", true},
    {0, 0, TerrainCategory::EmptyByReference, "no_terrain_flags", false},
    {0, 5, TerrainCategory::EmptyByReference, "no_terrain_flags", true},
    {0x200000, 0, TerrainCategory::Unclassified, "unclassified_combination", true},
    {0x10, 0, TerrainCategory::Unclassified, "unclassified_combination", true},
};

// Rows check rule order. 0x80000|0x1 with objects 0x2 stays off-map instead of bamboo. 0x104 reads
// as water, not flood. 0x100000|0x8 hits the ruins rule before the building bit.
TEST(TerrainInterpretation, FirstMatchingRuleDecides) {
  for (const RuleCase& c : rule_cases) {
    // Prints the words in hex, so a failing row can be found by its bits.
    SCOPED_TRACE(::testing::Message() << std::hex << "terrain 0x" << c.terrain << " objects 0x"
                                      << c.objects);
    const TerrainCellInterpretation result = interpret_terrain(c.terrain, c.objects);
    EXPECT_EQ(result.category, c.category);
    EXPECT_EQ(result.rule, c.rule);
    EXPECT_EQ(result.partial, c.partial);
    EXPECT_EQ(result.terrain, c.terrain);
    EXPECT_EQ(result.objects, c.objects);
  }
}

TEST(TerrainInterpretation, SplitsRecognisedAndUnrecognisedBits) {
  // With every bit set, the recognised and unknown masks are disjoint and together cover all 32
  // bits. 0x963F5BEF | 0x69C0A410 = 0xFFFFFFFF, and for objects 0x2 | 0xFFFFFFFD.
  const TerrainCellInterpretation all = interpret_terrain(0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(all.recognized_terrain_flags, 0x963F5BEFu);
  EXPECT_EQ(all.unknown_terrain_bits, 0x69C0A410u);
  EXPECT_EQ(all.recognized_object_flags, 0x2u);
  EXPECT_EQ(all.unknown_object_bits, 0xFFFFFFFDu);

  // The bamboo object bit counts only under a tree.
  const TerrainCellInterpretation no_tree = interpret_terrain(0x4, 0x3);
  EXPECT_EQ(no_tree.recognized_object_flags, 0u);
  EXPECT_EQ(no_tree.unknown_object_bits, 0x3u);

  // The bamboo bit still counts under an off-map tree, even though the off-map rule decides the
  // category.
  const TerrainCellInterpretation offmap_tree = interpret_terrain(0x80001, 0x2);
  EXPECT_EQ(offmap_tree.recognized_object_flags, 0x2u);
  EXPECT_EQ(offmap_tree.unknown_object_bits, 0u);
}

TEST(TerrainInterpretation, NamesAndColours) {
  EXPECT_EQ(category_name(TerrainCategory::OffMap), "off_map");
  EXPECT_EQ(category_name(TerrainCategory::FertileHint), "fertile_hint");
  EXPECT_EQ(category_name(TerrainCategory::EmptyByReference), "empty_by_reference");
  EXPECT_EQ(category_name(TerrainCategory::Unclassified), "unknown");
  // An out-of-range category gets the same name, and below the same colour, as Unclassified.
  EXPECT_EQ(category_name(static_cast<TerrainCategory>(99)), "unknown");

  // Colours are 32-bit values whose top byte is 0xFF in every case checked.
  EXPECT_EQ(semantic_color(TerrainCategory::OffMap), 0xFF372D30u);
  EXPECT_EQ(semantic_color(TerrainCategory::Water), 0xFFB05C24u);
  EXPECT_EQ(semantic_color(TerrainCategory::EmptyByReference), 0xFF8DBCCBu);
  EXPECT_EQ(semantic_color(TerrainCategory::Unclassified), 0xFFC800FFu);
  EXPECT_EQ(semantic_color(static_cast<TerrainCategory>(14)), 0xFFC800FFu);

  EXPECT_EQ(view_name(MapViewMode::StorageRaw), "storage_raw");
  EXPECT_EQ(view_name(MapViewMode::SemanticStorage), "semantic_storage");
  EXPECT_EQ(view_name(MapViewMode::ProjectedReference), "projected_reference");
  EXPECT_EQ(view_name(MapViewMode::CuratedTerrainPreview), "curated_terrain_preview");
  EXPECT_EQ(view_name(MapViewMode::StoredGraphicsPreview), "stored_graphics_preview");
  // 5 is past the five view modes, and 4 is past the four mask modes; both fall back to "unknown".
  EXPECT_EQ(view_name(static_cast<MapViewMode>(5)), "unknown");
  EXPECT_EQ(mask_name(MaskMode::Full), "full");
  EXPECT_EQ(mask_name(MaskMode::Candidate), "candidate");
  EXPECT_EQ(mask_name(MaskMode::OffmapBit), "offmap_bit");
  EXPECT_EQ(mask_name(MaskMode::Compare), "compare");
  EXPECT_EQ(mask_name(static_cast<MaskMode>(4)), "unknown");
}

TEST(TerrainInterpretation, InterpretsAWholeMapInStorageOrder) {
  // interpret_map returns one reading per storage cell in row-major order, index x + 228 * y.
  // Checking (3,5) as well as (5,3) shows the grid is not read transposed.
  ParsedVeyrandMap map;
  map.terrain.words.assign(stored_grid_cells, 0);
  map.objects.words.assign(stored_grid_cells, 0);
  map.terrain.words[5 + 228 * 3] = 0x80;
  map.objects.words[5 + 228 * 3] = 0x7;
  map.terrain.words[227 + 228 * 227] = 0x1;
  const std::vector<TerrainCellInterpretation> cells = interpret_map(map);
  ASSERT_EQ(cells.size(), stored_grid_cells);
  EXPECT_EQ(cells[5 + 228 * 3].category, TerrainCategory::FertileHint);
  EXPECT_EQ(cells[5 + 228 * 3].objects, 0x7u);
  EXPECT_EQ(cells[3 + 228 * 5].category, TerrainCategory::EmptyByReference);
  EXPECT_EQ(cells.back().category, TerrainCategory::Vegetation);

  // Shortening just the object grid makes the map incomplete, and interpret_map refuses it.
  map.objects.words.resize(10);
  EXPECT_THROW_MSG(interpret_map(map), std::invalid_argument,
                   "map interpretation requires complete raw grids");
}

}  // namespace
}  // namespace dunmarrow::maps
