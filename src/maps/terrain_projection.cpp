// Isometric cell projection and picking on the storage grid.
#include "maps/terrain_projection.h"

#include <cmath>

namespace dunmarrow::maps {

scene::Point terrain_world(GridCell cell, std::uint32_t offset) {
  // Formed in doubles so that cells left of or above the offset go negative, not wrap.
  const double dx = static_cast<double>(cell.x) - static_cast<double>(offset);
  const double dy = static_cast<double>(cell.y) - static_cast<double>(offset);
  return {(dx - dy) * 40.0, (dx + dy) * 20.0};
}

scene::Point terrain_ground(GridCell cell, std::uint32_t offset) {
  const scene::Point world = terrain_world(cell, offset);
  return {world.x, world.y + 20.0};
}

scene::Point terrain_image_origin(scene::Point world) { return {world.x - 39.0, world.y}; }

std::optional<GridCell> pick_terrain_cell(scene::Point world, const MapGeometry& geometry) {
  if (!std::isfinite(world.x) || !std::isfinite(world.y) || !geometry.supported) {
    return std::nullopt;
  }
  const double u = world.x / 80.0;
  const double v = world.y / 40.0;
  const double offset = static_cast<double>(geometry.offset);
  // The bounds are tested on the doubles: converting an out-of-range value to an integer
  // first would be undefined.
  const double column = std::floor(u + v) + offset;
  if (!(column >= 0.0 && column < 228.0)) {
    return std::nullopt;
  }
  const double row = std::floor(v - u) + offset;
  if (!(row >= 0.0 && row < 228.0)) {
    return std::nullopt;
  }
  const GridCell cell{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)};
  if (!geometry.contains(cell)) {
    return std::nullopt;
  }
  return cell;
}

}  // namespace dunmarrow::maps
