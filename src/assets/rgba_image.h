// RgbaImage: a decoded picture as RGBA8 bytes, the form every decoder produces and every renderer uploads.
#pragma once

#include <cstdint>
#include <vector>

namespace dunmarrow::assets {

struct RgbaImage {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // width × height × 4 bytes, row by row from the top-left, each pixel R, G, B, A.
  std::vector<std::uint8_t> pixels;

  bool operator==(const RgbaImage&) const = default;
};

}  // namespace dunmarrow::assets
