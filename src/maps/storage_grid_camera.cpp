// Converting and picking between screen pixels and storage-grid cells.
#include "maps/storage_grid_camera.h"

#include <algorithm>
#include <cmath>

namespace dunmarrow::maps {

GridPoint StorageGridCamera::grid_to_screen(GridPoint grid) const {
  // One cell spans 3 screen pixels at zoom 1, so at zoom 2 with origin x 10, grid x 4 lands at
  // screen x 10 + 4 * 6 = 34.
  const double scale = storage_pixels_per_cell * zoom;
  return {origin.x + grid.x * scale, origin.y + grid.y * scale};
}

GridPoint StorageGridCamera::screen_to_grid(GridPoint screen) const {
  const double scale = storage_pixels_per_cell * zoom;
  // Inverse of grid_to_screen. A zoom of 0 divides by zero and yields infinities or NaN, which
  // pick rejects.
  return {(screen.x - origin.x) / scale, (screen.y - origin.y) / scale};
}

std::optional<GridCell> StorageGridCamera::pick(GridPoint screen) const {
  const GridPoint grid = screen_to_grid(screen);
  // Bounds are tested before flooring, so with grid_width 228, grid x 227.9 picks cell 227 while
  // 228.0 is outside.
  if (!std::isfinite(grid.x) || grid.x < 0 || !std::isfinite(grid.y) || grid.y < 0 ||
      grid.x >= grid_width || grid.y >= grid_height) {
    return std::nullopt;
  }
  return GridCell{static_cast<std::uint32_t>(std::floor(grid.x)), static_cast<std::uint32_t>(std::floor(grid.y))};
}

void StorageGridCamera::zoom_at(GridPoint screen, double factor) {
  if (!std::isfinite(factor) || factor <= 0) return;
  // A zoom field set out of range must not turn the origin into NaN or infinity.
  const double current = std::isfinite(zoom) && zoom > 0 ? zoom : storage_min_zoom;
  // The clamp keeps zoom within 0.25..16: factor 100 at zoom 1 stops at 16.
  const double next = std::clamp(factor * current, storage_min_zoom, storage_max_zoom);
  // Keeps the grid point under the screen point fixed. At zoom 1, factor 2, screen x 100 and
  // origin x 40, grid x 20 stays under 100 as origin moves to -20.
  origin = {screen.x - (screen.x - origin.x) * next / current,
            screen.y - (screen.y - origin.y) * next / current};
  zoom = next;
}

void StorageGridCamera::center_on(GridPoint grid) {
  const double scale = storage_pixels_per_cell * zoom;
  // Uses zoom as stored, without the range fallback that zoom_at applies.
  origin = {static_cast<double>(viewport_width) / 2 - grid.x * scale,
            static_cast<double>(viewport_height) / 2 - grid.y * scale};
}

}  // namespace dunmarrow::maps
