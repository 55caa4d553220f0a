// Planning the textured terrain preview from a map, its geometry and the terrain bindings.
#include "maps/terrain_render_plan.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "maps/terrain_projection.h"

namespace dunmarrow::maps {

std::string_view preview_status_name(PreviewStatus status) {
  switch (status) {
    case PreviewStatus::CuratedPreview: return "curated_preview";
    case PreviewStatus::Unmapped: return "unmapped";
    // A value cast into the enumeration from outside its four enumerators falls through the switch
    // to the return below.
    case PreviewStatus::ExcludedByPreviewMask: return "excluded_by_preview_mask";
    case PreviewStatus::AssetError: return "asset_error";
  }
  return "invalid_status";
}

TerrainRenderPlan make_terrain_render_plan(const ParsedVeyrandMap& map, const MapGeometry& geometry,
                                           const TerrainBindings& bindings) {
  // Both checks run before any work, so a bad input throws without returning a partly filled plan.
  if (!geometry.supported) {
    throw std::invalid_argument("textured view requires supported map geometry");
  }
  if (map.terrain.words.size() != stored_grid_cells ||
      map.objects.words.size() != stored_grid_cells || geometry.mask.size() != stored_grid_cells) {
    throw std::invalid_argument("incomplete map grids or candidate mask");
  }
  TerrainRenderPlan plan;
  // Every cell starts as excluded; the loop overwrites only the cells the geometry contains, so
  // cells outside the mask keep this status.
  plan.statuses.assign(stored_grid_cells, PreviewStatus::ExcludedByPreviewMask);
  plan.offset = geometry.offset;

  const std::vector<TerrainCellInterpretation> interpretations = interpret_map(map);
  std::vector<TerrainInstance> row_order;
  // The size comes from the mask entries equal to 1. Reserve only sets capacity, so a different
  // number of contained cells still works.
  row_order.reserve(
      static_cast<std::size_t>(std::count(geometry.mask.begin(), geometry.mask.end(), 1)));
  for (std::uint32_t y = 0; y < stored_grid_height; ++y) {
    for (std::uint32_t x = 0; x < stored_grid_width; ++x) {
      const GridCell cell{x, y};
      if (!geometry.contains(cell)) {
        ++plan.excluded_by_preview_mask;
        continue;
      }
      ++plan.candidate;
      // Row-major index shared by the interpretations and the statuses, e.g. cell (5, 2) maps to 2
      // * 228 + 5 = 461.
      const std::size_t index = static_cast<std::size_t>(y) * stored_grid_width + x;
      TerrainInstance instance;
      instance.cell = cell;
      instance.world = terrain_world(cell, geometry.offset);
      instance.image_origin = terrain_image_origin(instance.world);
      instance.interpretation = interpretations[index];
      const auto found = bindings.bindings.find(
          TerrainWordPair{instance.interpretation.terrain, instance.interpretation.objects});
      if (found != bindings.bindings.end()) {
        instance.preview_status = PreviewStatus::CuratedPreview;
        instance.binding = found->second.id;
        instance.asset_alias = found->second.asset;
        ++plan.bound;
        // Only a matched binding gets an entry, so unused bindings are absent from the map rather
        // than present with zero.
        ++plan.binding_uses[found->second.id];
      } else {
        instance.preview_status = PreviewStatus::Unmapped;
        ++plan.unmapped;
      }
      plan.statuses[index] = instance.preview_status;
      row_order.push_back(std::move(instance));
    }
  }
  // World points of distinct cells differ, so this is the painter's order: world rows
  // from top to bottom, each from left to right. Sorting indices moves each instance once.
  std::vector<std::uint32_t> order(row_order.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
    const scene::Point& a = row_order[left].world;
    const scene::Point& b = row_order[right].world;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  });
  plan.instances.reserve(row_order.size());
  for (std::uint32_t index : order) plan.instances.push_back(std::move(row_order[index]));
  // Every cell is either excluded or a candidate, and every candidate is either bound or unmapped.
  // The asset_error counter is not set here, so it plays no part in this check.
  if (plan.instances.size() != plan.candidate || plan.candidate != plan.bound + plan.unmapped ||
      plan.candidate + plan.excluded_by_preview_mask != stored_grid_cells) {
    throw std::logic_error("terrain render plan counts inconsistent");
  }
  return plan;
}

}  // namespace dunmarrow::maps
