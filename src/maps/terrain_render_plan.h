// The textured terrain preview's plan: curated tiles back to front and a status per cell.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_geometry.h"
#include "maps/terrain_bindings.h"
#include "maps/terrain_interpretation.h"
#include "maps/veyrand_map.h"
#include "scene/projection.h"

namespace dunmarrow::maps {

enum class PreviewStatus : std::uint32_t {
  CuratedPreview = 0,
  Unmapped = 1,
  ExcludedByPreviewMask = 2,
  AssetError = 3,  // written later by the preview renderer
};

// "invalid_status" for a value outside the enumeration.
std::string_view preview_status_name(PreviewStatus status);

struct TerrainInstance {
  GridCell cell;
  scene::Point world;         // the diamond's top corner
  scene::Point image_origin;  // top-left corner of the 78 x 40 tile
  TerrainCellInterpretation interpretation;
  PreviewStatus preview_status = PreviewStatus::Unmapped;
  std::string binding;      // empty when unmapped
  std::string asset_alias;  // empty when unmapped
};

struct TerrainRenderPlan {
  std::vector<TerrainInstance> instances;  // draw order: world y, then world x
  std::vector<PreviewStatus> statuses;     // indexed y * 228 + x
  std::uint64_t candidate = 0;
  std::uint64_t bound = 0;
  std::uint64_t unmapped = 0;
  std::uint64_t excluded_by_preview_mask = 0;
  std::uint64_t asset_error = 0;
  std::map<std::string, std::uint64_t> binding_uses;  // only bindings that bind a cell
  std::uint32_t offset = 0;
};

// Throws std::invalid_argument for an unsupported geometry or incomplete grids.
TerrainRenderPlan make_terrain_render_plan(const ParsedVeyrandMap& map, const MapGeometry& geometry,
                                           const TerrainBindings& bindings);

}  // namespace dunmarrow::maps
