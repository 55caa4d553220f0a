// The map debug view's raster, overlay mask and raw layer choices, with their names.
#pragma once

#include <cstdint>
#include <string_view>

namespace dunmarrow::maps {

enum class MapViewMode : std::uint32_t {
  StorageRaw = 0,
  SemanticStorage = 1,
  ProjectedReference = 2,
  CuratedTerrainPreview = 3,
  StoredGraphicsPreview = 4,
};

enum class MaskMode : std::uint32_t {
  Full = 0,
  Candidate = 1,
  OffmapBit = 2,
  Compare = 3,
};

enum class RawLayer : std::uint32_t {
  TerrainRaw = 0,
  ObjectsRaw = 1,
};

// "unknown" for a value outside the enumeration.
std::string_view view_name(MapViewMode mode);
std::string_view mask_name(MaskMode mode);

}  // namespace dunmarrow::maps
