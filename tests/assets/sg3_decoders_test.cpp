// Tests of the .555 payload decoders against pixels encoded by the fixture writer.
#include "assets/sg3_decoders.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fixtures/sg3_writer.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::assets {
namespace {

using fixtures::Bytes;

// Varied source pixels, some with bit 15 set, a few transparent keys when asked.
std::vector<std::uint16_t> source_pixels(std::size_t count, bool with_keys) {
  std::vector<std::uint16_t> pixels(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Multiplying by a large odd constant and shifting scatters the values across all 16 bits, so
    // some pixels have bit 15 set.
    auto value = static_cast<std::uint16_t>((k * 2654435761u) >> 13);
    // Accidental key values are replaced, so pixels are transparent only where the caller asks for
    // keys.
    if (value == fixtures::rgb555_key) value = 0x7C00;
    pixels[k] = value;
    // k % 7 < 2 keys pixels 0, 1, 7, 8, 14, 15 and so on, giving short transparent runs between
    // opaque ones.
    if (with_keys && k % 7 < 2) pixels[k] = fixtures::rgb555_key;
  }
  return pixels;
}

// Sets only what the plain decoder checks. Type 0 is a plain type.
Sg3Image plain_record(std::int16_t width, std::int16_t height, std::uint32_t data_length, std::uint16_t type = 0) {
  Sg3Image image;
  image.width = width;
  image.height = height;
  image.data_length = data_length;
  image.type = type;
  return image;
}

RgbaImage blank(std::uint16_t width, std::uint16_t height) {
  // Widening before multiplying keeps 65535 x 65535 from overflowing int. The zero fill starts
  // every pixel transparent.
  return RgbaImage{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0)};
}

TEST(Sg3DecodersTest, DecodesRgb555Pixels) {
  using Pixel = std::array<std::uint8_t, 4>;
  EXPECT_EQ(decode_rgb555_pixel(0x7FFF), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(decode_rgb555_pixel(0x0000), (Pixel{0, 0, 0, 255}));
  // Bit 15 is ignored for colour, so 0x8000 decodes like 0x0000.
  EXPECT_EQ(decode_rgb555_pixel(0x8000), (Pixel{0, 0, 0, 255}));
  // 0xF81F is the transparent key, and all four channels come out zero. 0x781F differs only in bit
  // 15 and stays opaque, so the key match uses all 16 bits.
  EXPECT_EQ(decode_rgb555_pixel(0xF81F), (Pixel{0, 0, 0, 0}));
  // Each 5-bit channel c expands to (c << 3) | (c >> 2). For example, 30 gives 240 | 7 = 247 and
  // 31 gives 255.
  EXPECT_EQ(decode_rgb555_pixel(0x781F), (Pixel{247, 0, 255, 255}));
  // Traced: 1 gives 8, 16 gives 128 | 4 = 132, and 4 gives 32 | 1 = 33.
  EXPECT_EQ(decode_rgb555_pixel(fixtures::rgb555(1, 16, 4)), (Pixel{8, 132, 33, 255}));
}

TEST(Sg3DecodersTest, DecodesPlainImages) {
  const auto pixels = source_pixels(6, true);
  // A 3 x 2 image at two bytes per pixel needs exactly 12 bytes. Type 13 is the highest plain
  // type.
  const RgbaImage image = decode_uncompressed_rgba(plain_record(3, 2, 12, 13), fixtures::encode_plain_pixels(pixels));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, fixtures::expected_rgba(pixels));
  EXPECT_EQ(required_uncompressed_payload_size(plain_record(3, 2, 12)), 12u);
}

TEST(Sg3DecodersTest, RefusesBadPlainRecords) {
  struct BadPlain {
    Sg3Image image;
    std::size_t byte_count;
    const char* message;
  };
  // Type 256 is a sprite. The two size rows check 14 against 3 * 2 * 2 and 11 read bytes against
  // 12 expected.
  const std::vector<BadPlain> cases = {
      {plain_record(3, 2, 12, 256), 12, "selected image type is not a documented plain image type"},
      {plain_record(0, 2, 0), 0, "selected image has non-positive width or height"},
      {plain_record(3, -1, 12), 12, "selected image has non-positive width or height"},
      {plain_record(3, 2, 14), 14, "selected image payload size does not match width * height * 2"},
      {plain_record(3, 2, 12), 11, "selected image payload read is incomplete"},
      // 512 MiB once decoded: refused before any allocation.
      {plain_record(16384, 8192, 268435456), 0, "decoded image exceeds the 256 MiB RGBA size limit"},
  };
  for (const BadPlain& row : cases) {
    SCOPED_TRACE(row.message);
    const Bytes bytes(row.byte_count, 0);
    EXPECT_THROW_MSG(decode_uncompressed_rgba(row.image, bytes), Sg3DecodeError, row.message);
  }
}

TEST(Sg3DecodersTest, DecodesOmegaColourStreams) {
  // Runs longer than 254 literals and 255 skips, edge widths of 1 and a long row.
  struct Shape {
    std::uint16_t width;
    std::uint16_t height;
    bool with_keys;
  };
  for (const Shape shape : {Shape{1, 1, false}, Shape{1, 9, true}, Shape{700, 2, false}, Shape{33, 17, true}}) {
    auto pixels = source_pixels(static_cast<std::size_t>(shape.width) * shape.height, shape.with_keys);
    // Pixels 100 to 499 become one transparent run of 400, longer than a single 255 skip.
    if (shape.width == 700) std::fill(pixels.begin() + 100, pixels.begin() + 500, fixtures::rgb555_key);
    const RgbaImage image = decode_omega_color_rgba(fixtures::encode_omega_color(pixels), shape.width, shape.height);
    EXPECT_EQ(image.pixels, fixtures::expected_rgba(pixels)) << shape.width << "x" << shape.height;
  }
  // An empty stream leaves all 4 * 3 * 4 = 48 bytes zero, meaning transparent.
  EXPECT_EQ(decode_omega_color_rgba({}, 4, 3).pixels, Bytes(48, 0));
  // A skip of 0 is a valid command; a stream may stop before the last pixel.
  const Bytes zero_skip = {255, 0, 1, 0xFF, 0x7F};
  const RgbaImage partial = decode_omega_color_rgba(zero_skip, 2, 1);
  EXPECT_EQ(partial.pixels, (Bytes{255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST(Sg3DecodersTest, RefusesBrokenOmegaColourStreams) {
  struct BadStream {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // All on a 2 x 1 image.
  const std::vector<BadStream> cases = {
      {"skip without count", {255}, "Omega skip command is missing its count byte"},
      {"trailing zero literal", {2, 1, 0, 2, 0, 0}, "Omega stream has trailing commands after the final pixel"},
      {"skip beyond", {255, 3}, "Omega skip advances beyond image bounds"},
      {"literal beyond with enough bytes", {3, 1, 0, 2, 0, 3, 0}, "Omega literal run advances beyond image bounds"},
      {"literal truncated", {2, 1, 0, 2}, "Omega literal run is truncated"},
  };
  for (const BadStream& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW_MSG(decode_omega_color_rgba(row.bytes, 2, 1), Sg3DecodeError, row.message);
  }
  EXPECT_THROW_MSG(decode_omega_color_rgba({}, 0, 5), Sg3DecodeError, "Omega image dimensions must be nonzero");
  // 32767 * 32767 * 4 is about 4 GiB, well over the 256 MiB limit.
  EXPECT_THROW_MSG(decode_omega_color_rgba({}, 32767, 32767), Sg3DecodeError,
                   "decoded image exceeds the 256 MiB RGBA size limit");
  // A default RgbaImage has zero dimensions.
  RgbaImage empty;
  EXPECT_THROW_MSG(decode_omega_color_into({}, empty), Sg3DecodeError, "Omega destination dimensions must be nonzero");
  // 2 x 2 needs 16 bytes, and one is removed.
  RgbaImage wrong_buffer = blank(2, 2);
  wrong_buffer.pixels.pop_back();
  EXPECT_THROW_MSG(decode_omega_color_into({}, wrong_buffer), Sg3DecodeError,
                   "Omega destination pixel buffer does not match dimensions");

  // In place: the pixels written before the fault stay.
  RgbaImage image = blank(2, 1);
  // The literal writes white to pixel 0. The 255 skip that follows lacks its count, so the error
  // comes after that write.
  const Bytes stream = {1, 0xFF, 0x7F, 255};
  EXPECT_THROW(decode_omega_color_into(stream, image), Sg3DecodeError);
  EXPECT_EQ(image.pixels, (Bytes{255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST(Sg3DecodersTest, AppliesAlphaMasks) {
  const auto pixels = source_pixels(12, false);
  std::vector<std::optional<std::uint8_t>> alpha(12);
  const std::uint8_t values[] = {31, 16, 0, 32, 7, 1};
  // Odd pixels have no alpha value, so the mask skips them and they keep their colour alpha.
  for (std::size_t k = 0; k < 6; ++k) alpha[2 * k] = values[k];  // odd pixels skipped
  RgbaImage image = decode_omega_color_rgba(fixtures::encode_omega_color(pixels), 4, 3);
  apply_omega_alpha_mask(fixtures::encode_omega_alpha(alpha), image);
  Bytes expected = fixtures::expected_rgba(pixels);
  fixtures::apply_expected_alpha(expected, alpha);
  EXPECT_EQ(image.pixels, expected);
  // 31 gives 255, 16 gives 132, 0 gives 0 and 32 wraps to 0.
  EXPECT_EQ(image.pixels[3], 255);
  EXPECT_EQ(image.pixels[11], 132);
  EXPECT_EQ(image.pixels[19], 0);
  EXPECT_EQ(image.pixels[27], 0);
  // Pixel 1 was skipped, so it keeps the opaque 255 from its colour.
  EXPECT_EQ(image.pixels[7], 255);
}

struct BadAlpha {
  const char* name;
  Bytes bytes;
  const char* message;
  std::uint64_t byte_position;
  std::uint64_t pixel_position;
};

// Alpha literals take one byte per pixel. byte_position points just past the command and any count
// byte, and pixel_position is the pixels covered when the fault is found.
TEST(Sg3DecodersTest, RefusesAndInspectsBrokenAlphaStreams) {
  // All on a 3 x 1 image.
  const std::vector<BadAlpha> cases = {
      {"trailing", {3, 1, 2, 3, 0}, "alpha stream has trailing commands after the final pixel", 4, 3},
      {"skip without count", {1, 9, 255}, "alpha skip command is missing its count byte", 3, 1},
      {"skip beyond", {255, 1, 255, 3}, "alpha skip advances beyond image bounds", 4, 1},
      {"literal beyond", {255, 2, 2, 1, 1}, "alpha literal run advances beyond image bounds", 3, 2},
      {"literal truncated", {2, 1}, "alpha literal run is truncated", 1, 0},
  };
  for (const BadAlpha& row : cases) {
    SCOPED_TRACE(row.name);
    RgbaImage image = blank(3, 1);
    EXPECT_THROW_MSG(apply_omega_alpha_mask(row.bytes, image), Sg3DecodeError, row.message);
    const AlphaSyntaxReport report = inspect_omega_alpha_syntax(row.bytes, 3, 1);
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.error, row.message);
    EXPECT_EQ(report.byte_position, row.byte_position);
    EXPECT_EQ(report.pixel_position, row.pixel_position);
    EXPECT_EQ(report.covered_pixels, row.pixel_position);
    EXPECT_EQ(report.expected_pixels, 3u);
  }
  RgbaImage empty;
  EXPECT_THROW_MSG(apply_omega_alpha_mask({}, empty), Sg3DecodeError, "alpha destination dimensions must be nonzero");
  RgbaImage wrong_buffer = blank(1, 1);
  wrong_buffer.pixels.push_back(0);
  EXPECT_THROW_MSG(apply_omega_alpha_mask({}, wrong_buffer), Sg3DecodeError,
                   "alpha destination pixel buffer does not match dimensions");

  // Zero dimensions give an invalid report with expected_pixels 0, and nothing is thrown.
  const AlphaSyntaxReport no_pixels = inspect_omega_alpha_syntax({}, 0, 4);
  EXPECT_FALSE(no_pixels.valid);
  EXPECT_EQ(no_pixels.error, "alpha destination dimensions must be nonzero");
  EXPECT_EQ(no_pixels.expected_pixels, 0u);

  // An empty stream is valid and covers nothing. A stream may stop early.
  const AlphaSyntaxReport empty_stream = inspect_omega_alpha_syntax({}, 3, 1);
  EXPECT_TRUE(empty_stream.valid);
  EXPECT_EQ(empty_stream.covered_pixels, 0u);
  // Skip 1, then a literal of one value 31. This covers 2 of 3 pixels and ends at byte 4, and it
  // is still valid.
  const Bytes good = {255, 1, 1, 31};
  const AlphaSyntaxReport valid = inspect_omega_alpha_syntax(good, 3, 1);
  EXPECT_TRUE(valid.valid);
  EXPECT_EQ(valid.error, "");
  EXPECT_EQ(valid.byte_position, 4u);
  EXPECT_EQ(valid.covered_pixels, 2u);
}

Sg3Image isometric_record(int width, int height, std::uint64_t uncompressed, std::uint64_t data_length,
                          std::uint8_t size_flag = 0) {
  Sg3Image image;
  image.type = 30;
  // Narrowing to int16 matches the record fields. The too-large case below relies on 32767
  // surviving this cast.
  image.width = static_cast<std::int16_t>(width);
  image.height = static_cast<std::int16_t>(height);
  image.uncompressed_length = static_cast<std::uint32_t>(uncompressed);
  image.data_length = static_cast<std::uint32_t>(data_length);
  image.size_flag = size_flag;
  return image;
}

TEST(Sg3DecodersTest, DecodesIsometricFootprints) {
  struct Footprint {
    const char* name;
    fixtures::IsometricShape shape;
    std::uint8_t size_flag;
    bool overlay;
  };
  // Widths fit 60n - 2 for 30-tall small tiles or 80n - 2 for 40-tall large ones. 238 x 120 fits
  // both 4 x 4 small and 3 x 3 large, and the size flag chooses between them.
  const std::vector<Footprint> cases = {
      {"one small tile", {58, 30, 1, 30}, 0, false},
      {"one large tile", {78, 40, 1, 40}, 0, false},
      {"2x2 small", {118, 60, 2, 30}, 0, false},
      {"2x2 large", {158, 80, 2, 40}, 0, false},
      {"fits both sizes: small first", {238, 120, 4, 30}, 0, false},
      {"size flag picks 3x3 large", {238, 120, 3, 40}, 3, false},
      {"taller image with overlay", {118, 75, 2, 30}, 2, true},
      {"small tile with overlay", {58, 30, 1, 30}, 1, true},
  };
  for (const Footprint& row : cases) {
    SCOPED_TRACE(row.name);
    const std::size_t count = static_cast<std::size_t>(row.shape.width) * row.shape.height;
    const auto pixels = source_pixels(count, true);
    std::vector<std::uint16_t> overlay;
    if (row.overlay) {
      overlay.assign(count, fixtures::rgb555_key);
      for (std::size_t k = 0; k < count; k += 5) overlay[k] = fixtures::rgb555(3, 30, 9);
    }
    const fixtures::Sg3Entry entry = fixtures::isometric_entry(row.shape, pixels, overlay, row.size_flag);
    // data_length is the whole colour payload, including any overlay after the base bytes counted
    // by uncompressed_length.
    const Sg3Image image = isometric_record(row.shape.width, row.shape.height, entry.record.uncompressed_length,
                                            entry.color.size(), row.size_flag);
    const RgbaImage decoded = decode_isometric_rgba(image, entry.color);
    EXPECT_EQ(decoded.width, row.shape.width);
    EXPECT_EQ(decoded.height, row.shape.height);
    EXPECT_EQ(decoded.pixels, fixtures::expected_isometric_rgba(row.shape, pixels, overlay));
  }
}

TEST(Sg3DecodersTest, RefusesInconsistentIsometricRecords) {
  struct BadIsometric {
    const char* name;
    Sg3Image image;
    std::size_t byte_count;
    const char* message;
  };
  Sg3Image not_30 = isometric_record(58, 30, 1800, 1800);
  not_30.type = 31;
  const std::vector<BadIsometric> cases = {
      {"type", not_30, 1800, "isometric decoder requires SG3 image type 30"},
      {"width", isometric_record(0, 30, 0, 0), 0, "isometric image dimensions must be positive"},
      {"payload size", isometric_record(58, 30, 1800, 1800), 1799, "isometric payload size does not match data_length"},
      {"base beyond data", isometric_record(58, 30, 1800, 1700), 1700,
       "isometric uncompressed_length exceeds data_length"},
      {"short image", isometric_record(58, 29, 1800, 1800), 1800, "isometric footprint exceeds image height"},
      {"base count", isometric_record(58, 30, 1798, 1800), 1800,
       "isometric uncompressed_length does not match footprint byte count"},
      {"no tile size fits", isometric_record(100, 51, 102 * 51, 102 * 51), 102 * 51,
       "isometric size flag, geometry, and base byte count are inconsistent"},
      {"size flag disagrees", isometric_record(118, 60, 7200, 7200, 3), 7200,
       "isometric size flag, geometry, and base byte count are inconsistent"},
      // 2398 x 32767 decodes to more than 256 MiB: refused before allocating.
      {"too large", isometric_record(2398, 32767, 2400 * 1200, 2400 * 1200, 0), 2400 * 1200,
       "decoded image exceeds the 256 MiB RGBA size limit"},
  };
  for (const BadIsometric& row : cases) {
    SCOPED_TRACE(row.name);
    const Bytes bytes(row.byte_count, 0);
    EXPECT_THROW_MSG(decode_isometric_rgba(row.image, bytes), Sg3DecodeError, row.message);
  }
  // A broken overlay reports the colour stream's fault.
  Bytes payload(1800 + 1, 0);
  payload.back() = 255;
  EXPECT_THROW_MSG(decode_isometric_rgba(isometric_record(58, 30, 1800, 1801), payload), Sg3DecodeError,
                   "Omega skip command is missing its count byte");
}

}  // namespace
}  // namespace dunmarrow::assets
