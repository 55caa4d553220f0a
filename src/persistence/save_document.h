// A sandbox save in memory, bound to its map file and buildable mask by SHA-256.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "simulation/world_snapshot.h"

namespace dunmarrow::persistence {

struct SaveDocument {
  // Relative to the game data folder, exactly as the caller gave it (not normalised).
  std::filesystem::path relative_path;
  // SHA-256 of the map file and of the buildable mask bytes, 64 lowercase hex digits.
  std::string sha256;
  std::string buildable_sha256;
  simulation::WorldSnapshot snapshot;
  // Read from a schema-1 file and upgraded while reading.
  bool migrated = false;
  // The schema the document was read from; 0 for one made from a running world.
  std::int32_t schema_version = 0;
};

// Throws std::runtime_error "map reference must be relative" for an empty, rooted path and
// "unsafe map reference path" for a "..", "." or empty element (a trailing separator).
void safe_relative(const std::filesystem::path& path);

}  // namespace dunmarrow::persistence
