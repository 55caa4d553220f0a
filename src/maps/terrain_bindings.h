// Curated terrain bindings: which flat terrain tile to draw for a pair of raw words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace dunmarrow::maps {

inline constexpr std::uint64_t terrain_bindings_max_bytes = 262144;

struct TerrainPreviewAsset {
  std::string archive;  // the file's relative archive text, unchanged
  std::uint32_t image_index = 0;
  std::filesystem::path resolved_archive;  // canonical, inside the data folder
  std::string provenance;
};

struct TerrainBinding {
  std::string id;
  std::string asset;
  std::string expected_category;
  std::string expected_rule;
  std::string provenance;
};

// Terrain word first, then object word.
using TerrainWordPair = std::pair<std::uint32_t, std::uint32_t>;

struct TerrainBindings {
  std::string map_profile;
  std::map<std::string, TerrainPreviewAsset> assets;  // by alias, ascending byte order
  std::map<TerrainWordPair, TerrainBinding> bindings;
};

// Loads and checks a whole bindings file: its shape, every archive's containment in the
// data folder, every tile's record and pixel range, and every binding's interpretation.
// Any failure refuses the whole file with std::runtime_error; the JSON library's parse and
// type errors and the archive reader's errors pass unchanged.
TerrainBindings load_terrain_bindings(const std::filesystem::path& data_folder,
                                      const std::filesystem::path& bindings_file);

}  // namespace dunmarrow::maps
