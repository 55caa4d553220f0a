// Helpers shared by the curated visual-profile loaders: JSON reading, field tests and path containment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dunmarrow::assets::profile_support {

inline constexpr std::uint64_t manifest_size_limit = 1'048'576;
inline constexpr std::uint64_t rgba_budget = 67'108'864;
inline constexpr double anchor_limit = 4096.0;

// Parses one JSON value (no comments); a key repeated within one object throws
// std::runtime_error with duplicate_key_message. Keys of different objects may repeat.
nlohmann::json parse_rejecting_duplicate_keys(std::istream& stream, const std::string& duplicate_key_message);

// A JSON number written without fraction or exponent.
bool is_integer(const nlohmann::json& value);
// An integer that is not negative.
bool is_non_negative_integer(const nlohmann::json& value);

enum class ArchivePathShape { Valid, NotRelativeSg3, Traversal };

// Relative, ending in exactly ".sg3", free of backslashes and control characters, and with no
// "." or ".." element.
ArchivePathShape archive_path_shape(const std::string& text);

// The canonical form of the data folder when it is a directory; nothing otherwise.
std::optional<std::filesystem::path> canonical_data_root(const std::filesystem::path& data_root);

// The canonical candidate when it is a regular file whose path starts with every element of
// the canonical data root (symbolic links followed); nothing otherwise.
std::optional<std::filesystem::path> canonical_file_within(const std::filesystem::path& canonical_root,
                                                           const std::filesystem::path& candidate);

}  // namespace dunmarrow::assets::profile_support
