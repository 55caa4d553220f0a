// The supported map part: its probe, its terrain and object layers and its graphic candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "maps/veyrand_container.h"

namespace dunmarrow::maps {

inline constexpr std::uint32_t stored_grid_width = 228;
inline constexpr std::uint32_t stored_grid_height = 228;
// 51984 cells.
inline constexpr std::size_t stored_grid_cells = 228 * 228;

// Logical offsets in the supported map part.
inline constexpr std::uint64_t map_header_bytes = 88;
inline constexpr std::uint64_t map_declared_size_offset = 84;
// The graphics word layer runs from here to 209471, which is exactly where the candidate bytes
// begin.
inline constexpr std::uint64_t map_graphics_id_offset = 1535;
// One byte per cell, ending at 261455, where the terrain layer starts.
inline constexpr std::uint64_t map_candidate_byte_offset = 209471;
// The terrain words end at 469391, which is the object layer's offset.
inline constexpr std::uint64_t map_terrain_offset = 261455;
inline constexpr std::uint64_t map_object_offset = 469391;
// This offset is 51984 bytes past the end of the object layer, so the auxiliary layer lies beyond
// map_min_part_bytes.
inline constexpr std::uint64_t map_auxiliary_byte_offset = 729311;
// The end of the object layer: 469391 + 207936.
inline constexpr std::uint64_t map_min_part_bytes = 677327;

class UnsupportedMapProfile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PartProfile : std::uint32_t {
  VeyrandMapV1StorageGrid = 0,
  SavedGameUnsupported = 1,
  UnknownPart = 2,
  UnsupportedMapProfile = 3,
};

std::string part_profile_name(PartProfile profile);

struct PartProbe {
  PartProfile profile = PartProfile::UnknownPart;
  // Stays 0 when the probe fails before reading the size word.
  std::uint32_t declared_size = 0;
  std::string reason;
};

struct MapLayer {
  std::uint64_t offset = 0;
  std::vector<std::uint32_t> words;
};

struct ParsedVeyrandMap {
  std::uint64_t part_index = 0;
  std::uint64_t part_size = 0;
  // Fixed at 228 whatever declared_size says; the layer accessors index by this storage grid.
  std::uint32_t storage_width = stored_grid_width;
  std::uint32_t storage_height = stored_grid_height;
  std::uint32_t declared_size = 0;
  MapLayer terrain;
  MapLayer objects;

  std::uint32_t terrain_at(std::uint32_t x, std::uint32_t y) const;
  std::uint32_t object_at(std::uint32_t x, std::uint32_t y) const;
  std::uint64_t terrain_cell_offset(std::uint32_t x, std::uint32_t y) const;
  std::uint64_t object_cell_offset(std::uint32_t x, std::uint32_t y) const;
};

struct MapGraphicCandidates {
  std::vector<std::uint32_t> words;
  std::vector<std::uint8_t> bytes;

  std::size_t cell_index(std::uint32_t x, std::uint32_t y) const;
  std::uint32_t word_at(std::uint32_t x, std::uint32_t y) const;
  std::uint8_t byte_at(std::uint32_t x, std::uint32_t y) const;
  std::uint64_t word_offset(std::uint32_t x, std::uint32_t y) const;
  std::uint64_t byte_offset(std::uint32_t x, std::uint32_t y) const;
};

// Looks only at the first 88 bytes of the part; reports its contents, never throws for them.
PartProbe probe_map_part(const VeyrandContainer& container, std::size_t part_index);
ParsedVeyrandMap read_veyrand_map(const VeyrandContainer& container, std::size_t part_index);
MapGraphicCandidates read_map_graphic_candidates(const VeyrandContainer& container,
                                                 std::size_t part_index);
MapGraphicCandidates decode_map_graphic_candidates(std::span<const std::uint8_t> id_layer,
                                                   std::span<const std::uint8_t> byte_layer);
std::uint8_t read_auxiliary_map_byte(const VeyrandContainer& container, std::size_t part_index,
                                     std::uint32_t x, std::uint32_t y);

}  // namespace dunmarrow::maps
