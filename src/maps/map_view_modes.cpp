// Names of the map debug view's raster and mask choices.
#include "maps/map_view_modes.h"

namespace dunmarrow::maps {

std::string_view view_name(MapViewMode mode) {
  // One fixed name per mode. There is no default case, so an enumerator added without a case here
  // falls through to the fallback below.
  switch (mode) {
    case MapViewMode::StorageRaw: return "storage_raw";
    case MapViewMode::SemanticStorage: return "semantic_storage";
    case MapViewMode::ProjectedReference: return "projected_reference";
    case MapViewMode::CuratedTerrainPreview: return "curated_terrain_preview";
    case MapViewMode::StoredGraphicsPreview: return "stored_graphics_preview";
  }
  return "unknown";
}

std::string_view mask_name(MaskMode mode) {
  // Same scheme as view_name, for the overlay mask choice, with the same fallback after the
  // switch.
  switch (mode) {
    case MaskMode::Full: return "full";
    case MaskMode::Candidate: return "candidate";
    case MaskMode::OffmapBit: return "offmap_bit";
    case MaskMode::Compare: return "compare";
  }
  return "unknown";
}

}  // namespace dunmarrow::maps
