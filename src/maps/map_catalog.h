// Map paths resolved inside the data folder, and the catalog of a data folder's .map files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dunmarrow::maps {

struct MapCatalogEntry {
  std::filesystem::path relative_path;
  std::optional<std::uint64_t> file_bytes;
  bool container_valid = false;
  bool map_profile = false;
  std::optional<std::uint32_t> declared_map_size;
  std::string error;
};

struct MapCatalog {
  std::filesystem::path root;  // canonical; entries are relative to it
  std::vector<MapCatalogEntry> entries;
  std::vector<std::string> scan_errors;  // "<relative path>: <message>"
};

// The canonical path of a regular file strictly below the data folder, symbolic links
// followed before containment is decided; throws std::runtime_error otherwise.
std::filesystem::path resolve_map_path(const std::filesystem::path& data_root,
                                       const std::filesystem::path& map_path);

// Lists every .map file below the folder without following symbolic links, opening each
// container and probing its part 0; a bad file or folder is recorded, not thrown.
MapCatalog discover_standalone_maps(const std::filesystem::path& data_root);

}  // namespace dunmarrow::maps
