// File access and path containment of the graphics area: every file read goes through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dunmarrow::assets::files {

// Size of a regular file (following links); Sg3LoadError naming the role otherwise.
std::uint64_t regular_file_size(const std::filesystem::path& path, std::string_view role);

// The size of a regular file, or nothing after any failure; never throws for bad paths.
std::optional<std::uint64_t> probe_regular_file_size(const std::filesystem::path& path);

// Opens a file for raw reading; the caller checks is_open().
std::ifstream open_binary(const std::filesystem::path& path);

// Reads up to target.size() bytes at the current position; returns the count that arrived.
std::uint64_t read_some(std::ifstream& stream, std::span<std::uint8_t> target);

// Reads one byte range of a .555 file after testing it against the file size; role is
// "data" or "alpha" and goes into the messages.
std::vector<std::uint8_t> read_bitmap_range(std::ifstream& stream, std::uint64_t file_size,
                                            std::uint64_t offset, std::uint64_t length,
                                            std::string_view role);

// The candidate, lexically relative to the base, is non-empty, rootless and has no "..".
bool remains_under(const std::filesystem::path& base, const std::filesystem::path& candidate);

}  // namespace dunmarrow::assets::files
