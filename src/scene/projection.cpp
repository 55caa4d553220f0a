// The grid-to-world projection and cell picking.
#include "scene/projection.h"

#include <cmath>

namespace dunmarrow::scene {

Point project(Point grid) {
  return {(grid.x - grid.y) * 40.0, (grid.x + grid.y) * 20.0};
}

Point unproject(Point world) {
  return {world.x / 80.0 + world.y / 40.0, world.y / 40.0 - world.x / 80.0};
}

std::optional<Cell> pick_cell(Point world, std::int32_t width, std::int32_t height) {
  const Point grid = unproject(world);
  // Bounds are tested on the doubles so that [-1, 0) is not truncated into cell 0 and a
  // huge value never reaches the integer conversion.
  if (!std::isfinite(grid.x) || grid.x >= width || grid.x < 0.0) {
    return std::nullopt;
  }
  if (!std::isfinite(grid.y) || grid.y < 0.0 || grid.y >= height) {
    return std::nullopt;
  }
  return Cell{static_cast<std::int32_t>(std::floor(grid.x)),
              static_cast<std::int32_t>(std::floor(grid.y))};
}

}  // namespace dunmarrow::scene
