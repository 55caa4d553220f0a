// Reader of exported PNG previews: chunk walk, stored-block zlib unpacking and row copying.
#include "assets/exported_png.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace dunmarrow::assets {
namespace {

// Bounds the file, the joined IDAT data and the unpacked rows alike.
constexpr std::uint64_t preview_limit = 268'435'456;

// Compared against the first eight bytes of the file.
constexpr std::array<std::uint8_t, 8> png_signature{137, 80, 78, 71, 13, 10, 26, 10};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The caller must make sure offset + 4 lies within the span. No bounds check is done here.
std::uint32_t read_u32_be(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

// Used for the little-endian LEN and NLEN fields of stored DEFLATE blocks.
std::uint16_t read_u16_le(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// PNG's CRC-32 (reflected polynomial 0xEDB88320), bit by bit so that no table is kept.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The expression 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise. The
      // polynomial is therefore XORed in only after shifting out a 1 bit.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t modulus = 65521;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits before reduction.
  constexpr std::size_t run = 5552;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::size_t start = 0; start < bytes.size(); start += run) {
    const std::size_t stop = std::min(bytes.size(), start + run);
    for (std::size_t i = start; i < stop; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= modulus;
    b %= modulus;
  }
  // For example, the single byte 97 gives a = 98 and b = 98, so the result is 0x00620062.
  return (b << 16) | a;
}

struct PngHeader {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// walk_chunks passes exactly 13 bytes. The 65535 cap lets each dimension fit the 16-bit header
// fields.
PngHeader parse_header(std::span<const std::uint8_t> data) {
  const std::uint32_t width = read_u32_be(data, 0);
  const std::uint32_t height = read_u32_be(data, 4);
  const bool dimensions_valid = width >= 1 && width <= 65535 && height >= 1 && height <= 65535;
  // Bit depth 8, colour type 6 (RGBA), compression 0, filter method 0, no interlacing.
  const bool layout_valid =
      data[8] == 8 && data[9] == 6 && data[10] == 0 && data[11] == 0 && data[12] == 0;
  if (!dimensions_valid || !layout_valid) {
    fail("PNG preview requires non-interlaced RGBA8 images");
  }
  return {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
}

struct ChunkWalk {
  PngHeader header;
  std::vector<std::span<const std::uint8_t>> idat_pieces;
  std::uint64_t idat_length = 0;
};

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it spans length + 12
// bytes. For example, IHDR right after the signature ends at 8 + 12 + 13 = 33.
ChunkWalk walk_chunks(std::span<const std::uint8_t> bytes) {
  ChunkWalk walk;
  bool header_seen = false;
  std::uint64_t position = png_signature.size();
  while (true) {
    // position never exceeds the size: it starts at 8 for a file longer than the signature, and
    // each later chunk_end is at most the size, with equality failing below. So this subtraction
    // cannot wrap.
    const std::uint64_t remaining = bytes.size() - position;
    if (remaining < 12) {
      fail("PNG chunk header is truncated");
    }
    const std::uint32_t length = read_u32_be(bytes, position);
    // Comparing against remaining - 12 instead of adding to position keeps the test free of
    // overflow.
    if (length > remaining - 12) {
      fail("PNG chunk exceeds file bounds");
    }
    const auto type_and_data = bytes.subspan(position + 4, 4 + std::size_t{length});
    const auto data = type_and_data.subspan(4);
    // The CRC covers the type and data, not the length field.
    if (crc32(type_and_data) != read_u32_be(bytes, position + 8 + length)) {
      fail("PNG chunk CRC is invalid");
    }
    const std::string_view type(reinterpret_cast<const char*>(type_and_data.data()), 4);
    const std::uint64_t chunk_end = position + 12 + length;
    if (type == "IHDR") {
      if (length != 13 || header_seen) {
        fail("PNG IHDR has invalid position or length");
      }
      walk.header = parse_header(data);
      header_seen = true;
    } else if (type == "IDAT") {
      // Both terms stay within the 2^28 limit, so the 64-bit sum cannot overflow.
      if (!header_seen || walk.idat_length + length > preview_limit) {
        fail("PNG IDAT is missing its header or exceeds the preview limit");
      }
      walk.idat_pieces.push_back(data);
      walk.idat_length += length;
    } else if (type == "IEND") {
      if (!header_seen || walk.idat_pieces.empty() || length != 0) {
        fail("PNG IEND is invalid");
      }
      // IEND must end exactly at the last byte of the file.
      if (chunk_end != bytes.size()) {
        fail("PNG is missing IEND or has trailing bytes");
      }
      return walk;
    } else {
      fail("PNG preview supports only the exported IHDR/IDAT/IEND subset");
    }
    position = chunk_end;
    // Reaching the end of the bytes without an IEND chunk is an error.
    if (position == bytes.size()) {
      fail("PNG is missing IEND or has trailing bytes");
    }
  }
}

// Unpacks a zlib stream of stored DEFLATE blocks into exactly expected_length bytes.
std::vector<std::uint8_t> unpack_stored_zlib(std::span<const std::uint8_t> stream,
                                             std::size_t expected_length) {
  // Two header bytes, one 5-byte stored block header and the Adler-32.
  if (stream.size() <= 10) {
    fail("PNG zlib stream is truncated");
  }
  const std::uint8_t cmf = stream[0];
  const std::uint8_t flg = stream[1];
  // The method nibble must be 8 (DEFLATE), and the clear top bit keeps the window field below 8.
  // The check bits make the 16-bit header a multiple of 31. A preset dictionary is refused.
  const bool deflate = (cmf & 0x0F) == 8 && (cmf & 0x80) == 0;
  const bool check_bits = (cmf * 256u + flg) % 31u == 0;
  const bool preset_dictionary = (flg & 0x20) != 0;
  if (!deflate || !check_bits || preset_dictionary) {
    fail("PNG has an unsupported zlib header");
  }

  // The last four bytes hold the big-endian Adler-32, so blocks must end before them.
  const std::size_t blocks_end = stream.size() - 4;
  std::vector<std::uint8_t> output;
  output.reserve(expected_length);
  std::size_t position = 2;
  bool final_block = false;
  while (!final_block) {
    if (position >= blocks_end) {
      fail("PNG DEFLATE block header is truncated");
    }
    const std::uint8_t block_header = stream[position];
    // Bits 1 to 2 of the header byte give the block type, and only 0 (stored) is accepted. The
    // rest of that byte is skipped with the header.
    if (((block_header >> 1) & 0x03) != 0) {
      fail("PNG preview supports stored DEFLATE blocks only");
    }
    if (blocks_end - position - 1 < 4) {
      fail("PNG stored block length is truncated");
    }
    const std::uint16_t length = read_u16_le(stream, position + 1);
    const std::uint16_t complement = read_u16_le(stream, position + 3);
    const std::size_t data_start = position + 5;
    // NLEN must be the bitwise complement of LEN; for example, LEN 0x0005 pairs with NLEN 0xFFFA.
    // LEN must also fit both the bytes left before the checksum and the output still expected, so
    // output never grows past expected_length.
    if (complement != (length ^ 0xFFFF) || length > blocks_end - data_start ||
        length > expected_length - output.size()) {
      fail("PNG stored block has an invalid length");
    }
    const auto block = stream.subspan(data_start, length);
    output.insert(output.end(), block.begin(), block.end());
    position = data_start + length;
    // Bit 0 of the header byte marks the final block.
    final_block = (block_header & 0x01) != 0;
  }
  // After the final block, only the four Adler-32 bytes may remain.
  if (position != blocks_end || output.size() != expected_length ||
      adler32(output) != read_u32_be(stream, blocks_end)) {
    fail("PNG decompressed data length or checksum is invalid");
  }
  return output;
}

}  // namespace

RgbaImage decode_exported_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < png_signature.size() ||
      !std::equal(png_signature.begin(), png_signature.end(), bytes.begin())) {
    fail("file is not a PNG");
  }
  // A file holding only the signature fails here with the missing-IEND message, instead of the
  // truncated-header message the chunk walk would give.
  if (bytes.size() == png_signature.size()) {
    fail("PNG is missing IEND or has trailing bytes");
  }
  const ChunkWalk walk = walk_chunks(bytes);

  // Each row carries one filter byte followed by four bytes per pixel. A 3 by 2 image gives rows
  // of 13 bytes, 26 unpacked bytes and 24 pixel bytes.
  const std::uint64_t row_length = std::uint64_t{walk.header.width} * 4 + 1;
  const std::uint64_t unpacked_length = std::uint64_t{walk.header.height} * row_length;
  // The largest header dimensions reach about 17 billion bytes, so this is computed and checked in
  // 64 bits before any allocation.
  if (unpacked_length > preview_limit) {
    fail("PNG decoded image exceeds the preview limit");
  }

  std::vector<std::uint8_t> stream;
  stream.reserve(walk.idat_length);
  for (const auto piece : walk.idat_pieces) {
    stream.insert(stream.end(), piece.begin(), piece.end());
  }
  const std::vector<std::uint8_t> rows = unpack_stored_zlib(stream, unpacked_length);

  RgbaImage image;
  image.width = walk.header.width;
  image.height = walk.header.height;
  // The reservation drops one filter byte per row.
  image.pixels.reserve(unpacked_length - walk.header.height);
  for (std::size_t row = 0; row < walk.header.height; ++row) {
    const auto start = rows.begin() + static_cast<std::ptrdiff_t>(row * row_length);
    // Only filter type 0 (None) is accepted. Any other filter byte is refused rather than copied
    // unfiltered.
    if (*start != 0) {
      fail("PNG preview supports filter type 0 only");
    }
    image.pixels.insert(image.pixels.end(), start + 1,
                        start + static_cast<std::ptrdiff_t>(row_length));
  }
  return image;
}

RgbaImage read_exported_png(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) {
    fail("PNG preview file is not a regular file");
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // Capping the size before allocating keeps the buffer within the preview limit.
  if (error || size > preview_limit) {
    fail("PNG preview file size is unavailable or exceeds the preview limit");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    fail("cannot open PNG preview file");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A short read, such as from a file that shrank after its size was taken, fails here instead of
  // decoding zero bytes.
  if (static_cast<std::uintmax_t>(file.gcount()) != size) {
    fail("cannot read complete PNG preview file");
  }
  return decode_exported_png(bytes);
}

}  // namespace dunmarrow::assets
