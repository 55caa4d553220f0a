// Pan and zoom of a flat storage-grid raster: 3 screen pixels per cell at zoom 1.
#pragma once

#include <cstdint>
#include <optional>

#include "maps/grid_cell.h"

namespace dunmarrow::maps {

inline constexpr double storage_pixels_per_cell = 3.0;
inline constexpr double storage_min_zoom = 0.25;
inline constexpr double storage_max_zoom = 16.0;

// The owner sets the fields directly; only zoom_at and center_on change them here.
struct StorageGridCamera {
  double zoom = 1.0;
  GridPoint origin{};  // screen position of grid point (0, 0)
  std::int32_t viewport_width = 1;
  std::int32_t viewport_height = 1;
  std::uint32_t grid_width = 228;
  std::uint32_t grid_height = 228;

  GridPoint grid_to_screen(GridPoint grid) const;
  GridPoint screen_to_grid(GridPoint screen) const;
  std::optional<GridCell> pick(GridPoint screen) const;
  void zoom_at(GridPoint screen, double factor);
  void center_on(GridPoint grid);
};

}  // namespace dunmarrow::maps
