// The .sg3 archive index: header words, index table, group slots and image records.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/sg3_errors.h"

namespace dunmarrow::assets {

inline constexpr std::uint64_t sg3_prefix_size = 680;
inline constexpr std::uint64_t sg3_group_slot_size = 200;
inline constexpr std::uint64_t sg3_group_slot_count = 200;
inline constexpr std::uint64_t sg3_records_offset = 40680;
inline constexpr std::uint64_t sg3_record_size_v213 = 64;
inline constexpr std::uint64_t sg3_record_size_v214 = 72;

enum class Sg3ImageKind : std::uint8_t { Plain = 0, Sprite = 1, Isometric = 2, Unsupported = 3 };

struct Sg3Group {
  std::array<std::uint8_t, 200> raw{};
  std::string name;
  std::string comment;
  std::uint32_t word_116 = 0;
  std::uint32_t word_120 = 0;
  std::uint32_t record_count = 0;
  std::uint32_t first_record = 0;
  std::uint32_t last_record = 0;
};

struct Sg3Image {
  // The record bytes; the last 8 stay zero for version 213.
  std::array<std::uint8_t, 72> raw{};
  std::uint32_t offset = 0;
  std::uint32_t data_length = 0;
  std::uint32_t uncompressed_length = 0;
  std::uint32_t mirror_offset = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint16_t word_30 = 0;
  std::uint16_t word_34 = 0;
  std::uint16_t word_36 = 0;
  std::uint8_t byte_48 = 0;
  std::uint16_t type = 0;
  std::uint8_t external_flag = 0;
  std::uint8_t size_flag = 0;
  std::uint8_t group_id = 0;
  std::uint8_t byte_58 = 0;
  std::uint32_t alpha_offset = 0;
  std::uint32_t alpha_length = 0;
};

struct Sg3Archive {
  std::uint64_t file_size = 0;
  std::uint64_t table_size = 0;
  std::array<std::uint8_t, 80> header{};
  std::uint32_t word_0 = 0;
  std::uint32_t version = 0;
  std::uint32_t image_count = 0;
  std::uint32_t used_record_count = 0;
  std::uint32_t group_count = 0;
  std::uint32_t word_28 = 0;
  std::uint32_t word_32 = 0;
  std::uint32_t word_36 = 0;
  std::array<std::uint16_t, 300> index_table{};
  std::vector<Sg3Group> groups;
  std::vector<Sg3Image> images;
};

// Reads only the metadata table at the front of the file, never pixel data.
Sg3Archive read_sg3_archive(const std::filesystem::path& path);

// The bytes start at file offset 0 and hold at least the metadata table.
Sg3Archive parse_sg3(std::span<const std::uint8_t> bytes, std::uint64_t file_size);

// Validates the header prefix against the file size and returns the metadata table size.
std::uint64_t required_sg3_table_size(std::span<const std::uint8_t> prefix, std::uint64_t file_size);

// True when [offset, offset + length) lies inside a file of the given size; cannot overflow.
bool range_within_file(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size);

Sg3ImageKind classify_sg3_image_type(std::uint16_t type);
std::string_view sg3_image_kind_name(Sg3ImageKind kind);

}  // namespace dunmarrow::assets
