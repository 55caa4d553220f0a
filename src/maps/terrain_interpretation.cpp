// Terrain interpretation: the first-match rule chain and the category tables.
#include "maps/terrain_interpretation.h"

#include <stdexcept>

namespace dunmarrow::maps {

namespace {

// The rule chain's result before it is copied into a full interpretation; partial marks a reading
// that leaves some bits unexplained.
struct Decision {
  TerrainCategory category;
  std::string_view rule;
  bool partial;
};

// Red sits in the low byte and alpha is always 0xFF, so color_word(48, 45, 55) gives 0xFF372D30.
constexpr std::uint32_t color_word(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red | (green << 8) | (blue << 16) | (0xFFu << 24);
}

// Rock and water readings are also partial when they meet recognised bits that
// belong to another reading: bits 20 and 21 for rock, bit 26 for water.
constexpr std::uint32_t rock_partial_mask = unrecognized_terrain_mask | 0x00300000u;
constexpr std::uint32_t water_partial_mask = unrecognized_terrain_mask | 0x04000000u;

// Tests run top to bottom and the first match wins, so order decides overlaps. Terrain 0x100 alone
// reads as flood; 0x104 fails that test and later matches the water rule; 0x44 skips water and
// lands on the road rule.
Decision decide(std::uint32_t t, std::uint32_t o, std::uint32_t unknown_terrain,
                std::uint32_t unknown_objects) {
  const bool unexplained = unknown_terrain != 0 || unknown_objects != 0;
  // The off-map bit outranks every other bit. This rule and the next few are partial only when
  // unknown bits are present.
  if ((t & 0x80000u) != 0) return {TerrainCategory::OffMap, "offmap_bit", unexplained};
  if ((t & 0x104u) == 0x100u) return {TerrainCategory::Flood, "flood_without_water", unexplained};
  // Only under this bit is object bit 0x2 recognised. Terrain 0x1 with objects 0x3 reads as
  // bamboo, and it is partial because object bit 0x1 is unknown.
  if ((t & 0x1u) != 0) {
    if ((o & 0x2u) != 0) return {TerrainCategory::Bamboo, "tree_object_bamboo_bit", unexplained};
    return {TerrainCategory::Vegetation, "tree_bit", unexplained};
  }
  // From here on bit 0x1 is clear, so every object bit is unexplained.
  if ((t & 0x2u) != 0) {
    return {TerrainCategory::RockOrOre, "rock_or_ore_bits", o != 0 || (t & rock_partial_mask) != 0};
  }
  // This rule and most below it are always partial; only the water, road and empty readings
  // compute their flag.
  if ((t & 0x101000u) != 0) return {TerrainCategory::RockOrOre, "ruins_before_buildings", true};
  if ((t & 0x10000000u) != 0) return {TerrainCategory::Monument, "monument_or_canal_bit", true};
  if ((t & 0x8u) != 0) return {TerrainCategory::Structure, "building_bit", true};
  if ((t & 0x44u) == 0x4u || (t & 0x104u) == 0x104u) {
    return {TerrainCategory::Water, "water_without_road_or_with_flood",
            o != 0 || (t & water_partial_mask) != 0};
  }
  if ((t & 0x20000u) != 0) return {TerrainCategory::RockOrOre, "quarry_bit_without_depth", true};
  if ((t & 0x200u) != 0) {
    return {TerrainCategory::ElevationHint, "elevation_bit_without_height", true};
  }
  if ((t & 0x20u) != 0) return {TerrainCategory::OtherMarked, "garden_bit", true};
  // Since bit 0x1 is clear here, o equals the unknown object bits, so any object word makes a road
  // reading partial.
  if ((t & 0x40u) != 0) return {TerrainCategory::Road, "road_bit", unknown_terrain != 0 || o != 0};
  if ((t & 0x800u) != 0) return {TerrainCategory::OtherMarked, "irrigation_bit", true};
  if ((t & 0x4000u) != 0) return {TerrainCategory::OtherMarked, "wall_bit", true};
  if ((t & 0x10000u) != 0) return {TerrainCategory::OtherMarked, "beach_bit", true};
  if ((t & 0x40000u) != 0) return {TerrainCategory::OtherMarked, "marsh_bit", true};
  if ((t & 0x2000000u) != 0) return {TerrainCategory::OtherMarked, "pinnacle_bit", true};
  if ((t & 0x80000000u) != 0) return {TerrainCategory::OtherMarked, "sand_bit", true};
  if ((t & 0x80u) != 0) {
    return {TerrainCategory::FertileHint, "fertility_bit_without_value", true};
  }
  // A zero terrain word is partial only when the object word is non-zero. Any other word that
  // reaches this point, such as 0x10, is unclassified.
  if (t == 0) return {TerrainCategory::EmptyByReference, "no_terrain_flags", o != 0};
  return {TerrainCategory::Unclassified, "unclassified_combination", true};
}

}  // namespace

TerrainCellInterpretation interpret_terrain(std::uint32_t terrain, std::uint32_t objects) {
  TerrainCellInterpretation result;
  result.terrain = terrain;
  result.objects = objects;
  // The two masks are disjoint and together cover all 32 bits, so every terrain bit lands in
  // exactly one of these two fields.
  result.recognized_terrain_flags = terrain & recognized_terrain_mask;
  result.unknown_terrain_bits = terrain & unrecognized_terrain_mask;
  // Object flags count as recognised only under terrain bit 0x1, so without that bit the whole
  // object word is unknown.
  result.recognized_object_flags = (terrain & 0x1u) != 0 ? objects & 0x2u : 0u;
  result.unknown_object_bits = objects & ~result.recognized_object_flags;
  const Decision decision =
      decide(terrain, objects, result.unknown_terrain_bits, result.unknown_object_bits);
  result.category = decision.category;
  result.rule = decision.rule;
  result.partial = decision.partial;
  return result;
}

std::vector<TerrainCellInterpretation> interpret_map(const ParsedVeyrandMap& map) {
  // Both layers must hold exactly one word per storage cell, and the result keeps that same index
  // order.
  if (map.terrain.words.size() != stored_grid_cells ||
      map.objects.words.size() != stored_grid_cells) {
    throw std::invalid_argument("map interpretation requires complete raw grids");
  }
  std::vector<TerrainCellInterpretation> cells;
  cells.reserve(stored_grid_cells);
  for (std::size_t index = 0; index < stored_grid_cells; ++index) {
    cells.push_back(interpret_terrain(map.terrain.words[index], map.objects.words[index]));
  }
  return cells;
}

// These names are the text compared against a binding's expected_category when bindings are
// loaded.
std::string_view category_name(TerrainCategory category) {
  switch (category) {
    case TerrainCategory::OffMap: return "off_map";
    case TerrainCategory::Flood: return "flood";
    case TerrainCategory::Vegetation: return "vegetation";
    case TerrainCategory::Bamboo: return "bamboo";
    case TerrainCategory::RockOrOre: return "rock_or_ore";
    case TerrainCategory::Monument: return "monument";
    case TerrainCategory::Structure: return "structure";
    case TerrainCategory::Water: return "water";
    case TerrainCategory::ElevationHint: return "elevation_hint";
    case TerrainCategory::Road: return "road";
    case TerrainCategory::FertileHint: return "fertile_hint";
    case TerrainCategory::OtherMarked: return "other_marked";
    case TerrainCategory::EmptyByReference: return "empty_by_reference";
    case TerrainCategory::Unclassified: break;
  }
  return "unknown";
}

// Each category has a fixed opaque colour. Unclassified falls through to the final return along
// with any value outside the enumeration, giving 0xFFC800FF.
std::uint32_t semantic_color(TerrainCategory category) {
  switch (category) {
    case TerrainCategory::OffMap: return color_word(48, 45, 55);
    case TerrainCategory::Flood: return color_word(56, 143, 187);
    case TerrainCategory::Vegetation: return color_word(31, 116, 56);
    case TerrainCategory::Bamboo: return color_word(99, 165, 56);
    case TerrainCategory::RockOrOre: return color_word(133, 126, 113);
    case TerrainCategory::Monument: return color_word(151, 94, 143);
    case TerrainCategory::Structure: return color_word(184, 126, 86);
    case TerrainCategory::Water: return color_word(36, 92, 176);
    case TerrainCategory::ElevationHint: return color_word(153, 137, 104);
    case TerrainCategory::Road: return color_word(179, 151, 109);
    case TerrainCategory::FertileHint: return color_word(126, 177, 82);
    case TerrainCategory::OtherMarked: return color_word(181, 91, 182);
    case TerrainCategory::EmptyByReference: return color_word(203, 188, 141);
    case TerrainCategory::Unclassified: break;
  }
  return color_word(255, 0, 200);
}

}  // namespace dunmarrow::maps
