// The .map container: its outer frame, parts and zlib block tables, and logical range reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace dunmarrow::maps {

class ContainerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BlockInfo {
  std::uint64_t header_offset = 0;
  std::uint64_t payload_offset = 0;
  std::uint64_t offset_in_part = 0;
  std::uint64_t logical_offset = 0;
  std::uint32_t tag = 0;
  std::uint32_t compressed_length = 0;
  std::uint32_t uncompressed_length = 0;
};

struct PartInfo {
  std::uint64_t physical_start = 0;
  std::uint64_t physical_end = 0;
  std::uint64_t uncompressed_size = 0;
  std::vector<BlockInfo> blocks;
};

inline constexpr std::uint32_t container_outer_marker = 0xFEDCBAAA;
inline constexpr std::uint32_t container_footer_marker = 0xAAABCDEF;
inline constexpr std::uint64_t container_min_file_bytes = 16;
inline constexpr std::uint64_t container_max_file_bytes = 64ull * 1024 * 1024;

struct VeyrandContainer {
  bool multipart = false;
  std::vector<std::uint8_t> bytes;
  std::vector<PartInfo> parts;
  std::vector<std::uint32_t> footer_words;

  // Reads the whole file and checks the frame and every block header; inflates nothing.
  static VeyrandContainer open(const std::filesystem::path& path);
  // Checks the frame of bytes already in memory, with the same rules as open.
  static VeyrandContainer from_bytes(std::vector<std::uint8_t> bytes);

  // Inflates only the blocks that overlap [position, position + length) of the part.
  std::vector<std::uint8_t> read_range(std::size_t part_index, std::uint64_t position,
                                       std::uint64_t length) const;
  std::vector<std::uint8_t> read_part(std::size_t part_index) const;
};

}  // namespace dunmarrow::maps
