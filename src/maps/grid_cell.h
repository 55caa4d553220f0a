// Small coordinate values of the storage grid, its projected bitmap and displayed rasters.
#pragma once

#include <cstdint>

namespace dunmarrow::maps {

struct GridCell {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const GridCell&) const = default;
};

struct BitmapPixel {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const BitmapPixel&) const = default;
};

struct DisplayCell {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const DisplayCell&) const = default;
};

// Storage-grid units, or screen pixels where a camera takes it.
struct GridPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const GridPoint&) const = default;
};

}  // namespace dunmarrow::maps
