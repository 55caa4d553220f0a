// Terrain interpretation: one fixed reading of a cell's terrain and object words.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "maps/veyrand_map.h"

namespace dunmarrow::maps {

// Terrain bits that some rule explains; the rest of the word is unrecognised.
inline constexpr std::uint32_t recognized_terrain_mask = 0x963F5BEFu;
inline constexpr std::uint32_t unrecognized_terrain_mask = 0x69C0A410u;

enum class TerrainCategory : std::uint32_t {
  OffMap = 0,
  Flood = 1,
  Vegetation = 2,
  Bamboo = 3,
  RockOrOre = 4,
  Monument = 5,
  Structure = 6,
  Water = 7,
  ElevationHint = 8,
  Road = 9,
  FertileHint = 10,
  OtherMarked = 11,
  EmptyByReference = 12,
  Unclassified = 13,
};

struct TerrainCellInterpretation {
  std::uint32_t terrain = 0;
  std::uint32_t objects = 0;
  std::uint32_t recognized_terrain_flags = 0;
  std::uint32_t unknown_terrain_bits = 0;
  std::uint32_t recognized_object_flags = 0;
  std::uint32_t unknown_object_bits = 0;
  TerrainCategory category = TerrainCategory::Unclassified;
  std::string_view rule;  // always a view of static text
  bool partial = false;
};

TerrainCellInterpretation interpret_terrain(std::uint32_t terrain, std::uint32_t objects);

// One interpretation per storage cell, indexed x + 228 * y; std::invalid_argument unless
// both layers are complete.
std::vector<TerrainCellInterpretation> interpret_map(const ParsedVeyrandMap& map);

// "unknown" for Unclassified and any value outside the enumeration.
std::string_view category_name(TerrainCategory category);

// A colour word 0xAABBGGRR, so its little-endian bytes are R, G, B, A.
std::uint32_t semantic_color(TerrainCategory category);

}  // namespace dunmarrow::maps
