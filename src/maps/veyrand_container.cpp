// Opening .map containers and inflating the blocks under a logical byte range.
#include "maps/veyrand_container.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace dunmarrow::maps {
namespace {

// A block header is three little-endian words: tag, compressed length and uncompressed length.
constexpr std::uint64_t block_header_bytes = 12;
constexpr std::uint64_t footer_bytes = 68;
constexpr std::uint64_t footer_slots = 11;
constexpr std::size_t max_parts = 12;
constexpr std::size_t max_blocks_per_part = 4096;
constexpr std::uint32_t max_compressed_length = 65536;
constexpr std::uint32_t max_uncompressed_length = 32768;
constexpr std::uint64_t max_part_content = 64ull * 1024 * 1024;
constexpr std::uint64_t max_file_content = 128ull * 1024 * 1024;

// The bound is written as a subtraction so that an offset near the top of the range cannot
// overflow offset + 4.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) {
    throw ContainerError("truncated little-endian word at physical offset " +
                         std::to_string(offset));
  }
  const auto* at = bytes.data() + offset;
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::string block_prefix(std::size_t part, std::size_t block, std::uint64_t offset) {
  return "part " + std::to_string(part) + " block " + std::to_string(block) +
         " physical offset " + std::to_string(offset) + ": ";
}

std::vector<std::uint64_t> part_starts(VeyrandContainer& container) {
  const std::span<const std::uint8_t> bytes(container.bytes);
  const std::uint64_t size = bytes.size();
  // The first part begins right after the 4-byte outer marker.
  std::vector<std::uint64_t> starts{4};
  std::uint64_t end = size;
  // 72 is the 68-byte footer plus the 4-byte outer marker. The footer marker sits 68 bytes before
  // the end, its length word 64 bytes before the end, and the 11 slot words start 60 bytes before
  // the end.
  if (size >= 72 && le32(bytes, size - footer_bytes) == container_footer_marker) {
    end = size - footer_bytes;
    if (le32(bytes, size - 64) != 0x3C) throw ContainerError("multipart footer length is not 0x3C");
    container.multipart = true;
    for (std::uint64_t slot = 0; slot < footer_slots; ++slot) {
      const std::uint32_t word = le32(bytes, size - 60 + 4 * slot);
      if (word == 0) continue;
      // A slot at or past the footer, or one repeating the previous start, is kept as a footer
      // word and not as a start. For example, with end 4000 and slots 1000, 1000, 5000, the starts
      // become {4, 1000} and the footer words become {1000, 5000}.
      if (word >= end || word == starts.back()) {
        container.footer_words.push_back(word);
      } else if (word < starts.back()) {
        throw ContainerError("multipart part starts are not increasing");
      } else {
        starts.push_back(word);
      }
    }
  }
  if (starts.back() >= end) throw ContainerError("empty final container part");
  // Consecutive starts bound the parts, so n + 1 entries describe n parts.
  starts.push_back(end);
  if (starts.size() - 1 > max_parts) throw ContainerError("container exceeds 12 parts");
  return starts;
}

PartInfo scan_part(std::span<const std::uint8_t> bytes, std::size_t part_index,
                   std::uint64_t start, std::uint64_t end, std::uint64_t& file_total) {
  PartInfo part;
  part.physical_start = start;
  part.physical_end = end;
  std::uint64_t offset = start;
  // Blocks are walked header to header and must land exactly on the part's end. Any leftover space
  // ends up failing the header-size check or the payload check.
  while (offset != end) {
    const std::string prefix = block_prefix(part_index, part.blocks.size(), offset);
    if (part.blocks.size() >= max_blocks_per_part) throw ContainerError(prefix + "block limit exceeded");
    if (end - offset < block_header_bytes) throw ContainerError(prefix + "truncated block header");
    BlockInfo block;
    block.header_offset = offset;
    block.payload_offset = offset + block_header_bytes;
    block.offset_in_part = offset - start;
    // The logical offset is the sum of the earlier blocks' uncompressed lengths; blocks of 32768
    // and 100 bytes put a third block at 32868.
    block.logical_offset = part.uncompressed_size;
    block.tag = le32(bytes, offset);
    block.compressed_length = le32(bytes, offset + 4);
    block.uncompressed_length = le32(bytes, offset + 8);
    if (block.compressed_length < 1 || block.compressed_length > max_compressed_length ||
        block.uncompressed_length < 1 || block.uncompressed_length > max_uncompressed_length) {
      throw ContainerError(prefix + "block length exceeds documented budget or is zero");
    }
    if (end - block.payload_offset < block.compressed_length) {
      throw ContainerError(prefix + "compressed payload crosses part boundary");
    }
    // The budgets are checked before adding. file_total is passed by reference and spans every
    // part of the file.
    if (part.uncompressed_size + block.uncompressed_length > max_part_content ||
        file_total + block.uncompressed_length > max_file_content) {
      throw ContainerError(prefix + "decompressed size budget exceeded");
    }
    part.uncompressed_size += block.uncompressed_length;
    file_total += block.uncompressed_length;
    offset = block.payload_offset + block.compressed_length;
    part.blocks.push_back(block);
  }
  if (part.blocks.empty()) throw ContainerError("part " + std::to_string(part_index) + " has no blocks");
  return part;
}

// Inflates one block into a buffer of exactly its declared length, so a stream that would
// grow past it fails instead of allocating more.
std::vector<std::uint8_t> inflate_block(std::span<const std::uint8_t> bytes, std::size_t part_index,
                                        std::size_t block_index, const BlockInfo& block) {
  const std::string prefix = block_prefix(part_index, block_index, block.header_offset);
  // The range is checked again against the given bytes, again without adding, so that the pointer
  // arithmetic below stays inside the buffer.
  if (block.payload_offset > bytes.size() ||
      bytes.size() - block.payload_offset < block.compressed_length) {
    throw ContainerError(prefix + "compressed range exceeds file");
  }
  std::vector<std::uint8_t> output(block.uncompressed_length);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw ContainerError(prefix + "zlib initialization failed");
  // zlib takes a non-const input pointer but never writes through it.
  stream.next_in = const_cast<Bytef*>(bytes.data() + block.payload_offset);
  stream.avail_in = block.compressed_length;
  stream.next_out = output.data();
  stream.avail_out = block.uncompressed_length;
  // A single Z_FINISH call gets the whole input and an output buffer of exactly the declared size.
  // A stream that needs more output stops short of Z_STREAM_END.
  const int status = inflate(&stream, Z_FINISH);
  // The totals are copied before inflateEnd so that every throw below happens after the zlib state
  // has been released.
  const auto total_in = stream.total_in;
  const auto total_out = stream.total_out;
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    throw ContainerError(prefix + "damaged zlib stream or uncompressed length exceeded");
  }
  // A stream that ends early and leaves trailing compressed bytes is rejected, as is one that
  // needs more input than declared.
  if (total_in != block.compressed_length) {
    throw ContainerError(prefix + "zlib stream did not consume the declared compressed length");
  }
  if (total_out != block.uncompressed_length) {
    throw ContainerError(prefix + "zlib output differs from declared uncompressed length");
  }
  return output;
}

}  // namespace

VeyrandContainer VeyrandContainer::open(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overloads report failure through error instead of throwing.
  if (!std::filesystem::is_regular_file(std::filesystem::status(path, error)) || error) {
    throw ContainerError("container is missing or not a regular file");
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size < container_min_file_bytes || size > container_max_file_bytes) {
    throw ContainerError("container size is outside 16 bytes..64 MiB");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream stream(path, std::ios::binary);
  if (!stream || !stream.read(reinterpret_cast<char*>(bytes.data()),
                              static_cast<std::streamsize>(bytes.size()))) {
    throw ContainerError("cannot read complete container: " + path.string());
  }
  return from_bytes(std::move(bytes));
}

VeyrandContainer VeyrandContainer::from_bytes(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < container_min_file_bytes || bytes.size() > container_max_file_bytes) {
    throw ContainerError("container size is outside 16 bytes..64 MiB");
  }
  VeyrandContainer container;
  container.bytes = std::move(bytes);
  // Only the outer frame and the block headers are checked here; payloads are inflated lazily by
  // read_range.
  if (le32(container.bytes, 0) != container_outer_marker) {
    throw ContainerError("outer marker is not 0xFEDCBAAA");
  }
  const std::vector<std::uint64_t> starts = part_starts(container);
  std::uint64_t file_total = 0;
  // Part i covers the physical range from starts[i] to starts[i + 1].
  for (std::size_t part = 0; part + 1 < starts.size(); ++part) {
    container.parts.push_back(
        scan_part(container.bytes, part, starts[part], starts[part + 1], file_total));
  }
  return container;
}

std::vector<std::uint8_t> VeyrandContainer::read_range(std::size_t part_index,
                                                       std::uint64_t position,
                                                       std::uint64_t length) const {
  if (part_index >= parts.size()) throw ContainerError("part index is outside container");
  const PartInfo& part = parts[part_index];
  // The length cap keeps the size_t conversion below in range, and the subtraction form avoids
  // overflowing position + length.
  if (length > max_part_content || position > part.uncompressed_size ||
      part.uncompressed_size - position < length) {
    throw ContainerError("logical read range exceeds part " + std::to_string(part_index));
  }
  std::vector<std::uint8_t> result(static_cast<std::size_t>(length));
  const std::uint64_t range_end = position + length;
  for (std::size_t index = 0; index < part.blocks.size(); ++index) {
    const BlockInfo& block = part.blocks[index];
    const std::uint64_t block_end = block.logical_offset + block.uncompressed_length;
    // Only overlapping blocks are inflated. For example, with blocks [0, 32768) and [32768, 65536)
    // and a read of 1000 bytes at 32000, the first block supplies result bytes 0..768 and the
    // second supplies 768..1000 from its own offsets 0..232.
    if (block.logical_offset >= range_end || block_end <= position) continue;
    const std::vector<std::uint8_t> content = inflate_block(bytes, part_index, index, block);
    const std::uint64_t from = std::max(block.logical_offset, position);
    const std::uint64_t to = std::min(block_end, range_end);
    std::copy(content.begin() + static_cast<std::ptrdiff_t>(from - block.logical_offset),
              content.begin() + static_cast<std::ptrdiff_t>(to - block.logical_offset),
              result.begin() + static_cast<std::ptrdiff_t>(from - position));
  }
  return result;
}

std::vector<std::uint8_t> VeyrandContainer::read_part(std::size_t part_index) const {
  if (part_index >= parts.size()) throw ContainerError("part index is outside container");
  // A length of uncompressed_size at position 0 always passes read_range's range check.
  return read_range(part_index, 0, parts[part_index].uncompressed_size);
}

}  // namespace dunmarrow::maps
