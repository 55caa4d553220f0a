// Decoders of .555 image payloads (plain RGB555, Omega run-length streams, isometric tiles).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "assets/rgba_image.h"
#include "assets/sg3_archive.h"
#include "assets/sg3_errors.h"

namespace dunmarrow::assets {

// Images whose RGBA form would exceed this are refused before anything is allocated.
inline constexpr std::uint64_t max_decoded_image_bytes = 256ull * 1024 * 1024;

struct AlphaSyntaxReport {
  bool valid = false;
  std::string error;
  std::uint64_t byte_position = 0;
  std::uint64_t pixel_position = 0;
  std::uint64_t covered_pixels = 0;
  std::uint64_t expected_pixels = 0;
};

// 0xF81F is the transparent key; bit 15 carries no colour.
std::array<std::uint8_t, 4> decode_rgb555_pixel(std::uint16_t value);

std::uint64_t required_uncompressed_payload_size(const Sg3Image& image);
RgbaImage decode_uncompressed_rgba(const Sg3Image& image, std::span<const std::uint8_t> bytes);

RgbaImage decode_omega_color_rgba(std::span<const std::uint8_t> bytes, std::uint16_t width, std::uint16_t height);
// In place; pixels written before a fault stay written.
void decode_omega_color_into(std::span<const std::uint8_t> bytes, RgbaImage& image);
// Writes only the A bytes; in place like the colour stream.
void apply_omega_alpha_mask(std::span<const std::uint8_t> bytes, RgbaImage& image);
// The diagnostic twin of apply_omega_alpha_mask: reports instead of throwing.
AlphaSyntaxReport inspect_omega_alpha_syntax(std::span<const std::uint8_t> bytes, std::uint16_t width,
                                             std::uint16_t height);

RgbaImage decode_isometric_rgba(const Sg3Image& image, std::span<const std::uint8_t> bytes);

}  // namespace dunmarrow::assets
