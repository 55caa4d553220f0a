// Reader of exported PNG previews: 8-bit RGBA, no interlacing, stored DEFLATE blocks, filter 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "assets/rgba_image.h"

namespace dunmarrow::assets {

// Reads the whole file (at most 256 MiB) and decodes it; throws std::runtime_error.
RgbaImage read_exported_png(const std::filesystem::path& path);

// Decodes PNG bytes of the exported subset, verifying every CRC-32 and the Adler-32; throws
// std::runtime_error for anything outside the subset.
RgbaImage decode_exported_png(std::span<const std::uint8_t> bytes);

}  // namespace dunmarrow::assets
