// The map debug view's flat rasters: raw, semantic and projected pictures with overlay masks.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/map_geometry.h"
#include "maps/map_view_modes.h"
#include "maps/terrain_interpretation.h"
#include "maps/veyrand_map.h"

namespace dunmarrow::maps {

struct DebugRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // colour words 0xAABBGGRR, row by row
};

// 228 x 228 for the storage views, the geometry's size for the projected view. Throws
// std::invalid_argument for a textured view, incomplete input, or a mask or view that
// needs the playable area on an unsupported geometry.
DebugRaster make_map_debug_pixels(const ParsedVeyrandMap& map,
                                  const std::vector<TerrainCellInterpretation>& interpretations,
                                  const MapGeometry& geometry, MapViewMode view, RawLayer layer,
                                  MaskMode mask);

}  // namespace dunmarrow::maps
