// Tests of the exported PNG reader: accepted layouts, a PNG from an independent writer, refusals.
#include "assets/exported_png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/png_writer.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::assets {
namespace {

using fixtures::Bytes;
using fixtures::PngChunk;
using fixtures::PngHeader;

// TempDir::write takes text, so PNG bytes are copied into a string unchanged.
std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Joins the parts in order; used to build streams and files from pieces.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// The pattern that write_stored_png.py writes, so both sides agree on every pixel.
Bytes pattern_pixels(std::uint32_t width, std::uint32_t height) {
  Bytes pixels;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Every channel depends on x and y, so a misplaced row or column changes some byte.
      pixels.push_back(static_cast<std::uint8_t>((x * 37 + y * 11) % 256));
      pixels.push_back(static_cast<std::uint8_t>((x * 5 + y * 71) % 256));
      pixels.push_back(static_cast<std::uint8_t>((x * y * 13) % 256));
      // Adding 255 + 256 × 1024 keeps the unsigned value from wrapping before the modulo, and it
      // adds 255 modulo 256: at x=1, y=0 the alpha is 246.
      pixels.push_back(static_cast<std::uint8_t>((255 + 256 * 1024 - x * 9 - y * 3) % 256));
    }
  }
  return pixels;
}

const Bytes one_pixel{10, 20, 30, 40};
// The filter byte 0 (None) followed by one_pixel's four RGBA bytes, which is the scanline
// one_pixel decodes from.
const Bytes one_pixel_row{0, 10, 20, 30, 40};

// A PNG with the given header and zlib stream in one IDAT.
Bytes png_with_stream(const PngHeader& header, const Bytes& stream) {
  return fixtures::png_file(
      {{"IHDR", fixtures::png_header_data(header)}, {"IDAT", stream}, {"IEND", {}}});
}

// A default header, which these cases pair with the one-pixel row stream.
Bytes one_pixel_png_with_stream(const Bytes& stream) { return png_with_stream({}, stream); }

Bytes one_pixel_png() { return fixtures::exported_png(1, 1, one_pixel); }

Bytes with_byte(Bytes bytes, std::size_t offset, std::uint8_t value) {
  // at() throws on an offset past the end, so a bad offset fails the test instead of writing out
  // of bounds.
  bytes.at(offset) = value;
  return bytes;
}

// Rewrites the length of the first chunk.
Bytes with_length(Bytes bytes, std::uint64_t length) {
  // Writes big-endian bytes 8 to 11, the length field right after the 8-byte signature; only the
  // low 32 bits of `length` reach the file.
  for (int i = 0; i < 4; ++i) {
    bytes.at(8 + i) = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  }
  return bytes;
}

TEST(ExportedPng, DecodesOnePixel) {
  const RgbaImage image = decode_exported_png(one_pixel_png());
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.pixels, one_pixel);
}

struct LayoutCase {
  const char* name;
  Bytes png;
};

TEST(ExportedPng, DecodesEveryStoredLayoutIdentically) {
  const std::uint32_t width = 5;
  const std::uint32_t height = 3;
  const Bytes pixels = pattern_pixels(width, height);
  const Bytes rows = fixtures::png_scanlines(width, height, pixels);
  const Bytes header = fixtures::png_header_data({.width = width, .height = height});
  // A zero-length, non-final stored block comes first, so the reader must keep reading blocks
  // until it meets the final one.
  const Bytes empty_block_first =
      concat({fixtures::zlib_header(), fixtures::stored_block({}, false),
              fixtures::stored_block(rows, true), fixtures::zlib_trailer(rows)});
  const std::vector<LayoutCase> cases{
      {"one block in one IDAT", fixtures::exported_png(width, height, pixels)},
      {"stream over one-byte IDAT chunks", fixtures::exported_png(width, height, pixels, {.idat_size = 1})},
      {"block boundaries inside rows", fixtures::exported_png(width, height, pixels, {.block_size = 7})},
      {"empty stored block before the final one",
       fixtures::png_file({{"IHDR", header}, {"IDAT", empty_block_first}, {"IEND", {}}})},
      {"empty IDAT pieces",
       fixtures::png_file({{"IHDR", header},
                           {"IDAT", {}},
                           {"IDAT", fixtures::stored_zlib(rows)},
                           {"IDAT", {}},
                           {"IEND", {}}})},
  };
  for (const LayoutCase& layout : cases) {
    SCOPED_TRACE(layout.name);
    const RgbaImage image = decode_exported_png(layout.png);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.pixels, pixels);
  }
}

TEST(ExportedPng, ReadsPngWrittenByPythonZlib) {
  // Written by tests/fixtures/write_stored_png.py with the arguments 24 16; committed so that
  // the test needs no Python at run time.
  const auto png = std::filesystem::path(DUNMARROW_TEST_SOURCE_DIR) / "fixtures" / "python_stored.png";
  const RgbaImage image = read_exported_png(png);
  EXPECT_EQ(image.width, 24);
  EXPECT_EQ(image.height, 16);
  // The committed file must match this pattern pixel for pixel, so both writers have to use the
  // same formula.
  EXPECT_EQ(image.pixels, pattern_pixels(24, 16));
}

TEST(ExportedPng, ReadsFileThroughSymbolicLink) {
  const testing::TempDir folder;
  const auto target = folder.write("picture.png", as_text(one_pixel_png()));
  std::filesystem::create_symlink(target, folder.path() / "link.png");
  // The regular-file check follows links, so a link to a good PNG decodes like the file itself.
  EXPECT_EQ(read_exported_png(folder.path() / "link.png").pixels, one_pixel);
}

TEST(ExportedPng, RefusesUnusableFiles) {
  const testing::TempDir folder;
  EXPECT_THROW_MSG(read_exported_png(folder.path() / "absent.png"), std::runtime_error,
                   "PNG preview file is not a regular file");
  EXPECT_THROW_MSG(read_exported_png(folder.path()), std::runtime_error,
                   "PNG preview file is not a regular file");

  // Sparse, so the test costs no disk space; the size alone must refuse it.
  const auto oversize = folder.write("oversize.png", "");
  // 268,435,456 is 256 MiB; one byte more is refused from the size alone.
  std::filesystem::resize_file(oversize, 268'435'457);
  EXPECT_THROW_MSG(read_exported_png(oversize), std::runtime_error,
                   "PNG preview file size is unavailable or exceeds the preview limit");

  // Decoding errors pass through unchanged.
  const auto empty = folder.write("empty.png", "");
  // Only the reader's file checks are its own; decode_exported_png's messages come through
  // unchanged.
  EXPECT_THROW_MSG(read_exported_png(empty), std::runtime_error, "file is not a PNG");
}

struct RefusalCase {
  const char* name;
  Bytes png;
  const char* message;
};

TEST(ExportedPng, RefusesEverythingOutsideTheExportedSubset) {
  // A file with no chunks is just the 8-byte signature.
  const Bytes signature = fixtures::png_file({});
  const Bytes good = one_pixel_png();
  const Bytes header = fixtures::png_header_data({});
  const Bytes stream = fixtures::stored_zlib(one_pixel_row);
  const Bytes trailer = fixtures::zlib_trailer(one_pixel_row);
  const auto png_of_header = [&](const PngHeader& fields) {
    return png_with_stream(fields, stream);
  };
  const auto png_of_chunks = [](const std::vector<PngChunk>& chunks) {
    return fixtures::png_file(chunks);
  };
  const auto blocks = [&](std::initializer_list<Bytes> parts) {
    Bytes body = fixtures::zlib_header();
    for (const Bytes& part : parts) {
      body.insert(body.end(), part.begin(), part.end());
    }
    return one_pixel_png_with_stream(body);
  };
  // The IHDR CRC sits after signature (8), length, type and 13 data bytes.
  const std::size_t ihdr_crc_offset = 8 + 8 + 13;
  Bytes stored_length_mismatch = fixtures::stored_block(one_pixel_row, true);
  stored_length_mismatch[3] ^= 0x01;  // NLEN no longer complements LEN
  Bytes overlong_block = fixtures::stored_block(one_pixel_row, true);
  // LEN is bytes 1 and 2 (little-endian) and NLEN bytes 3 and 4. Both low bytes change, so NLEN
  // still complements LEN, and 9 covers the 5 row bytes plus the 4 Adler-32 bytes, leaving no
  // checksum.
  overlong_block[1] = 9;  // LEN past the Adler-32
  overlong_block[3] = static_cast<std::uint8_t>(9 ^ 0xFF);
  Bytes wrong_adler = trailer;
  // Flips a bit of the last checksum byte while the data stays intact.
  wrong_adler[3] ^= 0x01;

  // The cases show the order of checks: signature, chunk bounds, CRC, chunk order, header fields,
  // zlib header, blocks, length and Adler-32, and the filter bytes last.
  const std::vector<RefusalCase> cases{
      {"empty", {}, "file is not a PNG"},
      {"shorter than the signature", Bytes(signature.begin(), signature.begin() + 7),
       "file is not a PNG"},
      {"wrong signature", with_byte(good, 1, 'Q'), "file is not a PNG"},
      {"signature alone", signature, "PNG is missing IEND or has trailing bytes"},
      {"chunk header cut short", concat({signature, {0, 0, 0, 0, 'I'}}),
       "PNG chunk header is truncated"},
      {"chunk length one byte past the end", with_length(good, good.size() - 8 - 12 + 1),
       "PNG chunk exceeds file bounds"},
      {"chunk length 0xFFFFFFFF", with_length(good, 0xFFFFFFFF), "PNG chunk exceeds file bounds"},
      {"corrupted IHDR CRC", with_byte(good, ihdr_crc_offset, good[ihdr_crc_offset] ^ 0x80),
       "PNG chunk CRC is invalid"},
      {"corrupted CRC of an unsupported chunk",
       [&] {
         Bytes png = png_of_chunks({{"IHDR", header}, {"tEXt", {'a', 0, 'b'}}});
         png.back() ^= 0x01;
         return png;
       }(),
       "PNG chunk CRC is invalid"},
      {"text chunk after IHDR",
       png_of_chunks({{"IHDR", header}, {"tEXt", {'a', 0, 'b'}}, {"IDAT", stream}, {"IEND", {}}}),
       "PNG preview supports only the exported IHDR/IDAT/IEND subset"},
      {"text chunk first", png_of_chunks({{"tEXt", {'a', 0, 'b'}}, {"IHDR", header}}),
       "PNG preview supports only the exported IHDR/IDAT/IEND subset"},
      {"second IHDR", png_of_chunks({{"IHDR", header}, {"IHDR", header}}),
       "PNG IHDR has invalid position or length"},
      {"IHDR of 12 bytes",
       png_of_chunks({{"IHDR", Bytes(header.begin(), header.begin() + 12)}}),
       "PNG IHDR has invalid position or length"},
      {"IDAT before IHDR", png_of_chunks({{"IDAT", stream}, {"IHDR", header}}),
       "PNG IDAT is missing its header or exceeds the preview limit"},
      {"IEND without IDAT", png_of_chunks({{"IHDR", header}, {"IEND", {}}}),
       "PNG IEND is invalid"},
      {"IEND with data", png_of_chunks({{"IHDR", header}, {"IDAT", stream}, {"IEND", {0}}}),
       "PNG IEND is invalid"},
      {"byte after IEND", concat({good, {0}}), "PNG is missing IEND or has trailing bytes"},
      {"file ends after IDAT", png_of_chunks({{"IHDR", header}, {"IDAT", stream}}),
       "PNG is missing IEND or has trailing bytes"},
      {"width 65536", png_of_header({.width = 65536}),
       "PNG preview requires non-interlaced RGBA8 images"},
      {"height 0", png_of_header({.height = 0}), "PNG preview requires non-interlaced RGBA8 images"},
      {"8-bit RGB", png_of_header({.colour_type = 2}),
       "PNG preview requires non-interlaced RGBA8 images"},
      {"16-bit RGBA", png_of_header({.bit_depth = 16}),
       "PNG preview requires non-interlaced RGBA8 images"},
      {"interlaced", png_of_header({.interlace = 1}),
       "PNG preview requires non-interlaced RGBA8 images"},
      {"rows beyond the preview limit", png_of_header({.width = 65535, .height = 65535}),
       "PNG decoded image exceeds the preview limit"},
      {"zlib stream of 10 bytes",
       one_pixel_png_with_stream(concat({fixtures::zlib_header(), {1, 0, 0, 0xFF, 0xFF}, {0, 0, 0}})),
       "PNG zlib stream is truncated"},
      {"preset dictionary",
       one_pixel_png_with_stream(with_byte(stream, 1, 0x20)),  // 0x7820 is a multiple of 31
       "PNG has an unsupported zlib header"},
      {"zlib method other than DEFLATE", one_pixel_png_with_stream(with_byte(stream, 0, 0x77)),
       "PNG has an unsupported zlib header"},
      {"zlib check bits wrong", one_pixel_png_with_stream(with_byte(stream, 1, 0x02)),
       "PNG has an unsupported zlib header"},
      {"fixed Huffman block", one_pixel_png_with_stream(with_byte(stream, 2, 0x03)),
       "PNG preview supports stored DEFLATE blocks only"},
      {"dynamic Huffman block", one_pixel_png_with_stream(with_byte(stream, 2, 0x05)),
       "PNG preview supports stored DEFLATE blocks only"},
      {"no final block before the Adler-32",
       blocks({fixtures::stored_block(one_pixel_row, false), trailer}),
       "PNG DEFLATE block header is truncated"},
      {"stored block length cut short",
       blocks({fixtures::stored_block({}, false), {0x01, 5, 0}, trailer}),
       "PNG stored block length is truncated"},
      {"NLEN not the complement of LEN", blocks({stored_length_mismatch, trailer}),
       "PNG stored block has an invalid length"},
      {"LEN past the Adler-32", blocks({overlong_block, trailer}),
       "PNG stored block has an invalid length"},
      {"block one byte longer than the rows",
       blocks({fixtures::stored_block(concat({one_pixel_row, {0}}), true), trailer}),
       "PNG stored block has an invalid length"},
      {"stored data one byte short",
       blocks({fixtures::stored_block(Bytes(one_pixel_row.begin(), one_pixel_row.end() - 1), true),
               fixtures::zlib_trailer(Bytes(one_pixel_row.begin(), one_pixel_row.end() - 1))}),
       "PNG decompressed data length or checksum is invalid"},
      {"wrong Adler-32", blocks({fixtures::stored_block(one_pixel_row, true), wrong_adler}),
       "PNG decompressed data length or checksum is invalid"},
      {"byte between the final block and the Adler-32",
       blocks({fixtures::stored_block(one_pixel_row, true), {0}, trailer}),
       "PNG decompressed data length or checksum is invalid"},
      {"Sub filter", one_pixel_png_with_stream(fixtures::stored_zlib(with_byte(one_pixel_row, 0, 1))),
       "PNG preview supports filter type 0 only"},
      {"Sub filter behind a wrong Adler-32",
       blocks({fixtures::stored_block(with_byte(one_pixel_row, 0, 1), true), trailer}),
       "PNG decompressed data length or checksum is invalid"},
  };
  // Every refusal must be a std::runtime_error with exactly its own message, so a check placed
  // earlier or later would change the expected text.
  for (const RefusalCase& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    EXPECT_THROW_MSG(decode_exported_png(refusal.png), std::runtime_error, refusal.message);
  }
}

TEST(ExportedPng, RefusesRowFilterOnlyInLaterRows) {
  // The first row is plain, so the filter test must look at every row, not only the first.
  Bytes rows = fixtures::png_scanlines(2, 3, pattern_pixels(2, 3));
  // Each row is 2 × 4 + 1 = 9 bytes, so index 18 is the third row's filter byte, set to 2 (Up).
  rows[2 * (2 * 4 + 1)] = 2;
  EXPECT_THROW_MSG(decode_exported_png(png_with_stream({.width = 2, .height = 3},
                                                       fixtures::stored_zlib(rows))),
                   std::runtime_error, "PNG preview supports filter type 0 only");
}

}  // namespace
}  // namespace dunmarrow::assets
