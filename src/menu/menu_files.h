// What the menu asks of the file system: whether a folder is usable game data, the saves of
// the app folder, and a fresh name for a new save. None of it writes into the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_catalog.h"

namespace dunmarrow::menu {

inline constexpr std::size_t max_listed_saves = 64;
inline constexpr std::size_t max_examined_save_entries = 4096;
inline constexpr int save_name_attempts = 64;

struct SaveEntry {
  std::string path;       // in the canonical saves folder
  std::string file_name;
  std::string map;        // relative to the data folder; empty when unreadable
  std::string profile;    // rules profile name; empty when unreadable
  std::string error;      // why the save cannot be opened; empty when readable
  std::uint64_t ticks = 0;
  std::uint32_t schema_version = 0;
  std::uint32_t rules_version = 0;
};

// The error of a listed save that is a symbolic link or not a regular file.
inline constexpr std::string_view unsafe_save_error = "unsafe save file";

struct SaveList {
  std::vector<SaveEntry> entries;  // at most 64, by path
  bool limited = false;            // the folder held more entries or saves than are examined
};

// The catalog of the canonical data folder when it holds the four required archives and at
// least one map whose part and declared geometry are both supported; throws otherwise.
// Maps of an unsupported geometry are marked as unusable in the returned catalog.
maps::MapCatalog validate_data_root(const std::filesystem::path& data_root);

// The saves in app folder/"saves", each a readable summary or an entry with its error.
// Creates nothing; throws only when "saves" exists but cannot be used or read.
SaveList list_saves(const std::filesystem::path& app_root);

// Whether the path itself, not followed, is a symbolic link or something other than a
// regular file; a missing path is not.
bool unsafe_save_file(const std::filesystem::path& path);

// Where new save names come from; tests replace both to make names collide.
struct SaveNameSource {
  std::function<std::int64_t()> microseconds;  // time since the epoch
  std::function<std::uint32_t()> number;       // a random number
};

// A path in the canonical saves folder (made when missing) at which nothing exists yet,
// named "sandbox-<microseconds>-<random>.json". The file itself is not created.
std::filesystem::path new_save_target(const std::filesystem::path& app_root,
                                      const std::filesystem::path& data_root);
std::filesystem::path new_save_target(const std::filesystem::path& app_root,
                                      const std::filesystem::path& data_root,
                                      const SaveNameSource& source);

}  // namespace dunmarrow::menu
