// Decoders of .555 image payloads.
#include "assets/sg3_decoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace dunmarrow::assets {

namespace {

constexpr const char* image_too_large = "decoded image exceeds the 256 MiB RGBA size limit";

// The product is formed in 64 bits. With sides of at most 65535 it stays below about 1.8e10, so it
// cannot overflow.
void check_decoded_size(std::uint64_t width, std::uint64_t height) {
  if (width * height * 4 > max_decoded_image_bytes) throw Sg3DecodeError(image_too_large);
}

// Pixels start all zero, which is transparent black. Any pixel that no later write touches stays
// transparent.
RgbaImage blank_image(std::uint16_t width, std::uint16_t height) {
  check_decoded_size(width, height);
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return image;
}

// There is no bounds check here. Callers must already have confirmed that at + 1 lies inside
// bytes, as the Omega walk and the isometric byte counts do.
std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// index is a pixel number, not a byte offset: pixel 3 writes bytes 12 to 15.
void put_pixel(RgbaImage& image, std::uint64_t index, std::uint16_t value) {
  const auto rgba = decode_rgb555_pixel(value);
  std::memcpy(image.pixels.data() + index * 4, rgba.data(), rgba.size());
}

// Each stream kind has its own texts, so one walker reports color faults and alpha faults in
// different words.
struct OmegaMessages {
  const char* dimensions;
  const char* buffer;
  const char* trailing;
  const char* missing_count;
  const char* skip_beyond;
  const char* literal_beyond;
  const char* truncated;
};

constexpr OmegaMessages color_messages = {
    "Omega destination dimensions must be nonzero",
    "Omega destination pixel buffer does not match dimensions",
    "Omega stream has trailing commands after the final pixel",
    "Omega skip command is missing its count byte",
    "Omega skip advances beyond image bounds",
    "Omega literal run advances beyond image bounds",
    "Omega literal run is truncated",
};

constexpr OmegaMessages alpha_messages = {
    "alpha destination dimensions must be nonzero",
    "alpha destination pixel buffer does not match dimensions",
    "alpha stream has trailing commands after the final pixel",
    "alpha skip command is missing its count byte",
    "alpha skip advances beyond image bounds",
    "alpha literal run advances beyond image bounds",
    "alpha literal run is truncated",
};

// byte_position is the stream offset where the walk stopped; inspect_omega_alpha_syntax reports
// it.
struct OmegaFault {
  const char* message;
  std::uint64_t byte_position;
};

// Walks an Omega stream of value_size-byte literals over total pixels, calling
// write(pixel, value_offset) for each literal value; stops at the first fault. The
// cursor reached is left in pixel.
template <typename Write>
std::optional<OmegaFault> walk_omega(std::span<const std::uint8_t> bytes, std::uint64_t total,
                                     std::uint64_t value_size, const OmegaMessages& messages,
                                     std::uint64_t& pixel, Write write) {
  // Byte 255 followed by a count byte skips 0 to 255 pixels and leaves them untouched. Any other
  // byte c is followed by c literal values. For example, with value_size 2, a command byte 3 and
  // six value bytes write pixels 0, 1 and 2, and i advances by 7.
  pixel = 0;
  std::uint64_t i = 0;
  const std::uint64_t count = bytes.size();
  while (i < count) {
    // Having commands left after the last pixel is a fault. A stream that ends early is not:
    // unreached pixels stay untouched, and an empty stream is valid.
    if (pixel == total) return OmegaFault{messages.trailing, i};
    const std::uint8_t command = bytes[i];
    if (command == 255) {
      // The fault position is the stream end, because the count byte is absent.
      if (count - i < 2) return OmegaFault{messages.missing_count, count};
      const std::uint64_t skip = bytes[i + 1];
      // Comparing against total − pixel keeps pixel + skip from overflowing, since pixel never
      // exceeds total.
      if (skip > total - pixel) return OmegaFault{messages.skip_beyond, i + 2};
      pixel += skip;
      i += 2;
    } else {
      if (command > total - pixel) return OmegaFault{messages.literal_beyond, i + 1};
      // This cannot underflow, because i < count. A command of 0 consumes only its own byte.
      if (count - i - 1 < value_size * command) return OmegaFault{messages.truncated, i + 1};
      // write receives the stream offset of each value, and the length check above guarantees it
      // lies inside bytes.
      for (std::uint64_t k = 0; k < command; ++k) write(pixel + k, i + 1 + value_size * k);
      pixel += command;
      i += 1 + value_size * command;
    }
  }
  return std::nullopt;
}

// The walk's writes index pixels without further checks, so the buffer must hold exactly width ×
// height × 4 bytes.
void check_destination(const RgbaImage& image, const OmegaMessages& messages) {
  if (image.width == 0 || image.height == 0) throw Sg3DecodeError(messages.dimensions);
  if (image.pixels.size() != static_cast<std::uint64_t>(image.width) * image.height * 4) {
    throw Sg3DecodeError(messages.buffer);
  }
}

// Maps 5-bit alpha to 8 bits: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132, and 0 gives 0.
std::uint8_t widen_alpha(std::uint8_t value) {
  // Values above 31 wrap: 32 gives 0.
  return static_cast<std::uint8_t>((value * 8 + ((value >> 2) & 7)) & 0xFF);
}

struct TileSize {
  std::uint64_t rows;
  std::uint64_t per_side;
};

// Tries 30-row tiles, then 40-row tiles, and the first fit wins. A nonzero size_flag is taken as n
// and must agree; otherwise n comes from the footprint. For example, width 118 gives 60 footprint
// rows, 30-row tiles and n = 2. Then 2 × 30 × 2 − 2 = 118, and uncompressed_length must be 1800 ×
// 4 = 7200.
std::optional<TileSize> choose_tiles(const Sg3Image& image, std::uint64_t footprint_rows) {
  const std::uint64_t width = static_cast<std::uint64_t>(image.width);
  for (const std::uint64_t rows : {30ull, 40ull}) {
    const std::uint64_t n = image.size_flag != 0 ? image.size_flag : footprint_rows / rows;
    const bool derivable = image.size_flag != 0 || footprint_rows % rows == 0;
    const std::uint64_t tile_bytes = rows * rows * 2;
    if (derivable && footprint_rows == rows * n && n != 0 && width == 2 * rows * n - 2 &&
        image.uncompressed_length == tile_bytes * n * n) {
      return TileSize{rows, n};
    }
  }
  return std::nullopt;
}

}  // namespace

// 0xF81F becomes all zero. Otherwise bits 10–14, 5–9 and 0–4 give red, green and blue, each
// widened by repeating its top bits (31 → 255, 16 → 132), and bit 15 is ignored.
std::array<std::uint8_t, 4> decode_rgb555_pixel(std::uint16_t value) {
  if (value == 0xF81F) return {0, 0, 0, 0};
  const auto widen = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
  return {widen((value >> 10) & 31), widen((value >> 5) & 31), widen(value & 31), 255};
}

// The payload must be exactly width × height × 2 bytes; for example, 10 × 4 needs 80. The size
// match is checked before check_decoded_size.
std::uint64_t required_uncompressed_payload_size(const Sg3Image& image) {
  if (classify_sg3_image_type(image.type) != Sg3ImageKind::Plain) {
    throw Sg3DecodeError("selected image type is not a documented plain image type");
  }
  if (image.width < 1 || image.height < 1) {
    throw Sg3DecodeError("selected image has non-positive width or height");
  }
  const std::uint64_t size = static_cast<std::uint64_t>(image.height) * static_cast<std::uint64_t>(image.width) * 2;
  if (size != image.data_length) {
    throw Sg3DecodeError("selected image payload size does not match width * height * 2");
  }
  check_decoded_size(static_cast<std::uint64_t>(image.width), static_cast<std::uint64_t>(image.height));
  return size;
}

RgbaImage decode_uncompressed_rgba(const Sg3Image& image, std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = required_uncompressed_payload_size(image);
  // The caller's byte count must match exactly, so a short read fails here instead of producing a
  // partial image.
  if (bytes.size() != size) throw Sg3DecodeError("selected image payload read is incomplete");
  RgbaImage result = blank_image(static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height));
  const std::uint64_t total = size / 2;
  // Pixels are stored in order, row by row, as two little-endian bytes each.
  for (std::uint64_t k = 0; k < total; ++k) put_pixel(result, k, u16_at(bytes, 2 * k));
  return result;
}

RgbaImage decode_omega_color_rgba(std::span<const std::uint8_t> bytes, std::uint16_t width, std::uint16_t height) {
  if (width == 0 || height == 0) throw Sg3DecodeError("Omega image dimensions must be nonzero");
  RgbaImage image = blank_image(width, height);
  decode_omega_color_into(bytes, image);
  return image;
}

// Writes only the pixels the stream covers and leaves the rest as they were. This is what lets the
// isometric decoder lay the stream over its base tiles.
void decode_omega_color_into(std::span<const std::uint8_t> bytes, RgbaImage& image) {
  check_destination(image, color_messages);
  const std::uint64_t total = static_cast<std::uint64_t>(image.width) * image.height;
  std::uint64_t pixel = 0;
  const auto fault = walk_omega(bytes, total, 2, color_messages, pixel, [&](std::uint64_t target, std::uint64_t at) {
    put_pixel(image, target, u16_at(bytes, at));
  });
  if (fault) throw Sg3DecodeError(fault->message);
}

// Only byte 3 of each covered pixel changes, so RGB stays the same. Skipped pixels keep their
// existing alpha.
void apply_omega_alpha_mask(std::span<const std::uint8_t> bytes, RgbaImage& image) {
  check_destination(image, alpha_messages);
  const std::uint64_t total = static_cast<std::uint64_t>(image.width) * image.height;
  std::uint64_t pixel = 0;
  const auto fault = walk_omega(bytes, total, 1, alpha_messages, pixel, [&](std::uint64_t target, std::uint64_t at) {
    image.pixels[target * 4 + 3] = widen_alpha(bytes[at]);
  });
  if (fault) throw Sg3DecodeError(fault->message);
}

// Runs the same walk without writing and never throws; every fault is returned in the report
// instead.
AlphaSyntaxReport inspect_omega_alpha_syntax(std::span<const std::uint8_t> bytes, std::uint16_t width,
                                             std::uint16_t height) {
  AlphaSyntaxReport report;
  report.expected_pixels = static_cast<std::uint64_t>(width) * height;
  if (report.expected_pixels == 0) {
    report.error = alpha_messages.dimensions;
    return report;
  }
  std::uint64_t pixel = 0;
  const auto fault =
      walk_omega(bytes, report.expected_pixels, 1, alpha_messages, pixel, [](std::uint64_t, std::uint64_t) {});
  // Both fields hold the cursor where the walk stopped. For example, a literal run of 3 over 10
  // pixels is valid with 3 pixels covered.
  report.pixel_position = pixel;
  report.covered_pixels = pixel;
  if (fault) {
    report.error = fault->message;
    report.byte_position = fault->byte_position;
  } else {
    report.valid = true;
    // On success, byte_position is the stream length.
    report.byte_position = bytes.size();
  }
  return report;
}

// The payload is uncompressed_length bytes of RGB555 diamond tiles. When data_length is larger, an
// Omega color stream follows and is drawn over the tiles.
RgbaImage decode_isometric_rgba(const Sg3Image& image, std::span<const std::uint8_t> bytes) {
  if (image.type != 30) throw Sg3DecodeError("isometric decoder requires SG3 image type 30");
  if (image.width < 1 || image.height < 1) throw Sg3DecodeError("isometric image dimensions must be positive");
  if (bytes.size() != image.data_length) throw Sg3DecodeError("isometric payload size does not match data_length");
  if (image.data_length < image.uncompressed_length) {
    throw Sg3DecodeError("isometric uncompressed_length exceeds data_length");
  }
  const std::uint64_t width = static_cast<std::uint64_t>(image.width);
  const std::uint64_t height = static_cast<std::uint64_t>(image.height);
  // The footprint sits at the bottom of the image. For example, width 58 gives (58 + 2) / 2 = 30
  // rows, starting at top = height − 30.
  const std::uint64_t footprint_rows = (width + 2) / 2;
  if (height < footprint_rows) throw Sg3DecodeError("isometric footprint exceeds image height");
  // For width 58 this is 60 × 30 = 1800 bytes.
  if (image.uncompressed_length != (width + 2) * footprint_rows) {
    throw Sg3DecodeError("isometric uncompressed_length does not match footprint byte count");
  }
  const std::optional<TileSize> tiles = choose_tiles(image, footprint_rows);
  if (!tiles) throw Sg3DecodeError("isometric size flag, geometry, and base byte count are inconsistent");

  RgbaImage result = blank_image(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  const std::uint64_t rows = tiles->rows;
  const std::uint64_t n = tiles->per_side;
  const std::uint64_t tile_bytes = rows * rows * 2;
  const std::uint64_t base_length = image.uncompressed_length;
  const std::uint64_t top = height - footprint_rows;
  std::uint64_t k = 0;
  std::uint64_t drawn = 0;
  // Tiles are laid in 2n − 1 diagonal rows, and row d holds min(d + 1, 2n − 1 − d) tiles. Each row
  // starts rows × |d − (n − 1)| pixels from the left and rows / 2 × d lines lower. For n = 2 and
  // 30-row tiles, the rows hold 1, 2 and 1 tiles at left 30, 0 and 30, offset 0, 15 and 30 lines.
  for (std::uint64_t diagonal = 0; diagonal + 1 < 2 * n; ++diagonal) {
    const std::uint64_t tiles_in_row = std::min(diagonal + 1, 2 * n - 1 - diagonal);
    const std::uint64_t distance = diagonal > n - 1 ? diagonal - (n - 1) : (n - 1) - diagonal;
    const std::uint64_t first_column = rows * distance;
    const std::uint64_t tile_top = top + diagonal * rows / 2;
    for (std::uint64_t tile = 0; tile < tiles_in_row; ++tile) {
      const std::uint64_t tile_left = first_column + tile * 2 * rows;
      const std::uint64_t tile_start = k;
      for (std::uint64_t line = 0; line < rows; ++line) {
        const std::uint64_t inset = line < rows / 2 ? rows - 2 - 2 * line : 2 * line - rows;
        for (std::uint64_t column = inset; column <= 2 * rows - 3 - inset; ++column) {
          if (base_length - k < 2) throw Sg3DecodeError("isometric base tile has truncated RGB555 pixels");
          const std::uint64_t x = tile_left + column;
          const std::uint64_t y = tile_top + line;
          if (x >= width || y >= height) throw Sg3DecodeError("isometric tile destination exceeds image bounds");
          put_pixel(result, y * width + x, u16_at(bytes, k));
          k += 2;
        }
      }
      // Each tile must use exactly rows × rows × 2 bytes, which is 1800 for 30-row tiles, the
      // per-tile amount choose_tiles assumed.
      if (k - tile_start != tile_bytes) {
        throw Sg3DecodeError("isometric tile consumed an unexpected number of bytes");
      }
      ++drawn;
    }
  }
  // All n² tiles must be drawn and the whole base consumed. For example, n = 2 with 30-row tiles
  // needs 4 tiles and 7200 bytes.
  if (drawn != n * n || k != base_length) {
    throw Sg3DecodeError("isometric footprint did not consume its complete base stream");
  }
  // Without an overlay, pixels above the footprint and outside the diamonds stay transparent.
  if (image.data_length > image.uncompressed_length) {
    decode_omega_color_into(bytes.subspan(static_cast<std::size_t>(base_length)), result);
  }
  return result;
}

}  // namespace dunmarrow::assets
