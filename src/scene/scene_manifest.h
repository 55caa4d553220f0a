// Scene manifests: a small JSON file that lays terrain tiles and objects from the game's
// archives on a grid, read and checked completely against the data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scene/projection.h"

namespace dunmarrow::scene {

inline constexpr std::uint64_t scene_manifest_limit = 1'048'576;

struct Asset {
  std::string sg3;  // the manifest's archive path in lexically normal form
  std::int32_t image_index = 0;
  std::filesystem::path archive;  // canonical, inside the data folder
  Point anchor{};                 // image pixels that land on the placement point
  std::int32_t footprint = 1;     // side of the covered square of cells
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool is_type30 = false;  // the game's isometric footprint tile
};

struct TerrainOverride {
  Cell cell{};
  std::string asset;
};

struct Object {
  std::string id;
  std::string asset;
  Point position{};  // grid point where the image's anchor is placed
};

struct Scene {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::map<std::string, Asset> assets;  // by alias, ascending bytes
  std::string default_terrain;
  std::vector<TerrainOverride> terrain_overrides;
  std::vector<Object> objects;
};

// Reads and checks a manifest; throws on the first failure, std::runtime_error with a
// fixed message or the JSON reader's own exception.
Scene load_scene(const std::filesystem::path& data_root, const std::filesystem::path& manifest);

// World point of the image's top-left corner for an asset placed at a grid position.
Point image_origin(Point position, const Asset& asset);

// The objects in drawing order: by their front-most covered diagonal, then by id.
std::vector<Object> sorted_objects(const Scene& scene);

}  // namespace dunmarrow::scene
