// The playable diamond of a declared map size inside the storage grid, and raw layer colours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "maps/grid_cell.h"
#include "maps/map_view_modes.h"
#include "maps/veyrand_map.h"

namespace dunmarrow::maps {

inline constexpr std::uint32_t terrain_offmap_bit = 0x80000;

// Whether a declared map size has a geometry (84, 112, 140, 170 or 226), without building it.
bool supported_map_size(std::uint32_t declared_size);

struct MapGeometry {
  std::uint32_t size = 0;
  bool supported = false;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> mask;                   // by storage index, 1 inside the diamond
  std::vector<std::optional<GridCell>> projected;  // size x size pixels, row by row

  explicit MapGeometry(std::uint32_t declared_size);

  bool contains(GridCell cell) const;
  std::optional<GridCell> at_projected(BitmapPixel pixel) const;
  // The left one of the cell's two bitmap pixels, or its right one on the bitmap's left edge.
  std::optional<BitmapPixel> projected_origin(GridCell cell) const;
};

struct MaskComparison {
  std::uint64_t inside_offmap = 0;
  std::uint64_t inside_onmap = 0;
  std::uint64_t outside_offmap = 0;
  std::uint64_t outside_onmap = 0;
  std::vector<GridCell> mismatches;  // the first 16, in storage order
};

MaskComparison compare_masks(const ParsedVeyrandMap& map, const MapGeometry& geometry);

// A stable pseudo-random colour 0xAABBGGRR per raw word, every channel in 0x30..0xEF.
std::uint32_t raw_value_color(std::uint32_t value);
std::vector<std::uint32_t> make_storage_rgba(const ParsedVeyrandMap& map, RawLayer layer);

}  // namespace dunmarrow::maps
