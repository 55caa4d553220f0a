// Reading sandbox save files of schemas 1 to 5 into documents, with fixed checks in order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "persistence/save_document.h"

namespace dunmarrow::persistence {

// The largest save file, and the largest text the writer produces.
inline constexpr std::size_t max_save_bytes = 8 * 1024 * 1024;

// Reads the whole file (at most 8 MiB) and interprets it with `parse_save`; the returned
// document carries the file's schema and whether a schema-1 file was upgraded.
//
// A bad save raises std::runtime_error with a fixed text, nlohmann::json::parse_error for
// malformed JSON, and may let the standard library's errors through (allocation,
// std::filesystem); callers that catch std::exception see every one of them.
SaveDocument read_save(const std::filesystem::path& path);

// Interprets save JSON text: format and types only. Whether the world makes sense is left to
// World::restore, which restore_save runs with the fingerprint checks.
SaveDocument parse_save(std::string_view text);

}  // namespace dunmarrow::persistence
