// Reading and checking scene manifests, and the placement and order of scene objects.
#include "scene/scene_manifest.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "assets/sg3_archive.h"
#include "assets/sg3_image_loader.h"
#include "assets/visual_profile_support.h"
#include "platform/bounded_file.h"
#include "platform/path_text.h"

namespace dunmarrow::scene {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// These are manifest limits: aliases per scene, bytes per name or alias, terrain overrides and
// objects.
constexpr std::size_t max_aliases = 64;
constexpr std::size_t max_name_bytes = 128;
constexpr std::size_t max_overrides = 1024;
constexpr std::size_t max_objects = 256;
// This bounds the magnitude of anchors and object positions in finite_number.
constexpr double coordinate_limit = 8192.0;
// This caps the width times height of every asset image.
constexpr std::int64_t max_texture_pixels = 4'194'304;  // 16 MiB of RGBA

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Only JSON integers within lower..upper inclusive are accepted, so 1.0 is refused; callers pass
// 32-bit bounds, so the final cast keeps the value.
std::int32_t bounded_int(const json& value, std::int32_t lower, std::int32_t upper, const std::string& name) {
  if (!value.is_number_integer()) fail(name + " must be an integer");
  // An unsigned value beyond the signed range lies above every limit.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    fail(name + " is outside its limit");
  }
  const auto number = value.get<std::int64_t>();
  if (number < lower || number > upper) fail(name + " is outside its limit");
  return static_cast<std::int32_t>(number);
}

// The length is counted in bytes, not characters, and must be 1..128.
std::string short_name(const json& value, const std::string& name) {
  if (!value.is_string()) fail(name + " must be a string");
  std::string text = value.get<std::string>();
  if (text.empty() || text.size() > max_name_bytes) fail(name + " length is invalid");
  return text;
}

// Both integers and floats are accepted, converted to double.
double finite_number(const json& value, const std::string& name) {
  if (!value.is_number()) fail(name + " must be a number");
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::abs(number) > coordinate_limit) {
    fail(name + " must be finite and within 8192");
  }
  return number;
}

// Backslashes, colons, control characters, rooted paths, other extensions and any ".." element are
// refused before the file is resolved. "a/../b.sg3" fails even though it would stay inside. The
// canonical path must then exist within the root.
fs::path checked_archive_path(const fs::path& root, const std::string& text) {
  const fs::path path(text);
  if (text.find('\\') != std::string::npos || text.find(':') != std::string::npos ||
      platform::has_control_character(text) || path.has_root_directory() || path.has_root_name() ||
      path.extension() != ".sg3") {
    fail("unsafe or non-SG3 asset path: " + text);
  }
  for (const fs::path& element : path) {
    if (element == "..") fail("unsafe asset path: " + text);
  }
  std::optional<fs::path> canonical = assets::profile_support::canonical_file_within(root, root / path);
  if (!canonical) fail("asset path escapes data root or is missing: " + text);
  return *canonical;
}

// The record checks of one asset; every failure here gets the asset's key as prefix.
void check_image_record(const fs::path& root, const std::string& key, bool footprint_given, Asset& asset) {
  // This reads the canonical archive that read_asset set just before calling this function.
  const assets::Sg3Archive archive = assets::read_sg3_archive(asset.archive);
  if (static_cast<std::uint64_t>(asset.image_index) >= archive.images.size()) fail("image index out of range");
  const assets::Sg3Image& image = archive.images[static_cast<std::size_t>(asset.image_index)];

  const assets::Sg3BitmapLocation location = assets::resolve_sg3_image_bitmap(asset.archive, archive, image);
  // The image's bitmap file must resolve and also lie within the data root.
  if (location.status != assets::Sg3BitmapStatus::Resolved || location.path.empty()) {
    fail("unresolvable .555 for " + key);
  }
  if (!assets::profile_support::canonical_file_within(root, location.path)) {
    fail(".555 path escapes data root or is missing for " + key);
  }

  // Width and height are copied before the branches, so the size check below covers every image
  // type.
  asset.width = image.width;
  asset.height = image.height;
  // For example, footprint 2 needs width 158, height at least 80, uncompressed_length 12800 and
  // anchor (79, height - 80).
  if (image.type == 30) {
    asset.is_type30 = true;
    const std::int64_t side = asset.footprint;
    const std::int64_t width = image.width;
    const std::int64_t height = image.height;
    if (width + 2 != 80 * side || height < 40 * side ||
        static_cast<std::int64_t>(image.uncompressed_length) != 3200 * side * side) {
      fail("Type-30 asset lacks declared Veyrand footprint geometry");
    }
    if (asset.anchor.x != static_cast<double>(width) * 0.5 ||
        asset.anchor.y != static_cast<double>(height - 40 * side)) {
      fail("Type-30 anchor does not match footprint corner");
    }
  } else if (footprint_given) {
    fail("footprint is only declared for Type-30 assets");
  }
  // The product is taken in 64 bits, so large sides cannot overflow before the comparison.
  if (asset.width <= 0 || asset.height <= 0 ||
      static_cast<std::int64_t>(asset.width) * static_cast<std::int64_t>(asset.height) > max_texture_pixels) {
    fail("image exceeds 16 MiB texture budget");
  }
}

// Fields are read in a fixed order and the first bad one throws. The archive path is checked
// before any image record is opened.
Asset read_asset(const fs::path& root, const json& object) {
  Asset asset;
  const std::string text = short_name(object.at("sg3"), "sg3");
  asset.archive = checked_archive_path(root, text);
  // sg3 keeps the manifest's relative text, normalised, while archive holds the canonical file
  // that is actually read.
  asset.sg3 = fs::path(text).lexically_normal().generic_string();
  asset.image_index = bounded_int(object.at("image_index"), 0, 1'000'000, "image_index");
  const json& anchor = object.at("anchor");
  if (!anchor.is_array() || anchor.size() != 2) fail("anchor must have two numbers");
  asset.anchor = {finite_number(anchor.at(0), "anchor x"), finite_number(anchor.at(1), "anchor y")};
  const bool footprint_given = object.contains("footprint");
  asset.footprint = footprint_given ? bounded_int(object.at("footprint"), 1, 4, "footprint") : 1;

  // Record failures are rethrown as runtime_error prefixed with a key such as "tiles.sg3#12", so
  // the message names the asset.
  const std::string key = text + "#" + std::to_string(asset.image_index);
  try {
    check_image_record(root, key, footprint_given, asset);
  } catch (const std::exception& error) {
    fail("asset " + key + ": " + error.what());
  }
  return asset;
}

// An unknown alias counts as not flat; only a 1x1 type-30 image of 78x40 pixels qualifies.
bool is_flat_tile(const Scene& scene, const std::string& alias) {
  const auto found = scene.assets.find(alias);
  if (found == scene.assets.end()) return false;
  const Asset& asset = found->second;
  return asset.is_type30 && asset.footprint == 1 && asset.width == 78 && asset.height == 40;
}

// A type-30 object needs whole-number cell coordinates and its whole footprint inside the grid.
// With footprint 2 on a width of 4, x 2 fits and x 3 does not. Other objects may sit at any point
// in [0, width) x [0, height).
bool object_fits(const Scene& scene, const Asset& asset, Point position) {
  if (asset.is_type30) {
    const double side = asset.footprint;
    return std::floor(position.x) == position.x && std::floor(position.y) == position.y && position.x >= 0.0 &&
           position.y >= 0.0 && position.x + side <= scene.width && position.y + side <= scene.height;
  }
  return position.x >= 0.0 && position.y >= 0.0 && position.x < scene.width && position.y < scene.height;
}

}  // namespace

// The order matters: assets are read before terrain and objects because both look aliases up in
// scene.assets. The first failure throws and no partial scene is returned.
Scene load_scene(const fs::path& data_root, const fs::path& manifest) {
  const std::optional<fs::path> canonical_root = assets::profile_support::canonical_data_root(data_root);
  if (!canonical_root) fail("data root is not a directory");
  const fs::path& root = *canonical_root;

  // One descriptor is checked and read, so the limit holds for the bytes parsed.
  platform::BoundedRead read =
      platform::read_bounded_file(manifest, scene_manifest_limit, platform::FinalLink::Follow);
  switch (read.status) {
    case platform::BoundedReadStatus::Read:
      break;
    case platform::BoundedReadStatus::NotFound:
    case platform::BoundedReadStatus::NotRegular:
    case platform::BoundedReadStatus::TooLarge:
      // Each case throws, so none falls through to the next.
      fail("scene manifest is missing or exceeds 1 MiB");
    case platform::BoundedReadStatus::Unreadable:
      fail("cannot open scene manifest");
  }
  // Malformed JSON throws the library's own exception, and comments are not allowed.
  const json document = json::parse(read.bytes, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  // The raw bytes are released once parsed, so only the document stays in memory.
  read.bytes.clear();
  read.bytes.shrink_to_fit();
  if (!document.is_object()) fail("unsupported scene schema");

  // The schema version and the 80x40 cell size are checked and discarded; the cell size is the
  // same diamond that project and pick_cell use.
  bounded_int(document.at("schema_version"), 1, 1, "schema_version");
  const json& grid = document.at("grid");
  bounded_int(grid.at("cell_width"), 80, 80, "cell_width");
  bounded_int(grid.at("cell_height"), 40, 40, "cell_height");
  Scene scene;
  // Each grid side is limited to 1..32 cells.
  scene.width = bounded_int(grid.at("width"), 1, 32, "grid width");
  scene.height = bounded_int(grid.at("height"), 1, 32, "grid height");

  const json& assets = document.at("assets");
  if (!assets.is_object() || assets.empty() || assets.size() > max_aliases) {
    fail("scene needs 1..64 asset aliases");
  }
  // The JSON library keeps object members in ascending byte order of their keys.
  for (const auto& [alias, object] : assets.items()) {
    if (alias.empty() || alias.size() > max_name_bytes) fail("invalid asset alias");
    scene.assets.emplace(alias, read_asset(root, object));
  }

  const json& terrain = document.at("terrain");
  scene.default_terrain = short_name(terrain.at("default"), "terrain default");
  if (!is_flat_tile(scene, scene.default_terrain)) fail("default terrain must be a declared 1x1 Veyrand tile");
  // A missing overrides key is treated as an empty array; the local lives through the loop that
  // the reference reads.
  const json no_overrides = json::array();
  const json& overrides = terrain.contains("overrides") ? terrain.at("overrides") : no_overrides;
  if (!overrides.is_array() || overrides.size() > max_overrides) fail("too many terrain overrides");
  // The upper bounds of width - 1 and height - 1 keep each override on the grid, and this set
  // refuses a second override of the same cell.
  std::set<std::pair<std::int32_t, std::int32_t>> overridden;
  for (const json& entry : overrides) {
    TerrainOverride override_cell;
    override_cell.cell.x = bounded_int(entry.at("x"), 0, scene.width - 1, "terrain x");
    override_cell.cell.y = bounded_int(entry.at("y"), 0, scene.height - 1, "terrain y");
    override_cell.asset = short_name(entry.at("asset"), "terrain asset");
    if (!is_flat_tile(scene, override_cell.asset) ||
        !overridden.emplace(override_cell.cell.x, override_cell.cell.y).second) {
      fail("invalid or duplicate terrain override");
    }
    scene.terrain_overrides.push_back(std::move(override_cell));
  }

  const json& objects = document.at("objects");
  if (!objects.is_array() || objects.size() > max_objects) fail("too many objects");
  // A duplicate id is reported before its asset or position is checked.
  std::set<std::string> ids;
  for (const json& entry : objects) {
    Object object;
    object.id = short_name(entry.at("id"), "object id");
    object.asset = short_name(entry.at("asset"), "object asset");
    object.position.x = finite_number(entry.at("x"), "object x");
    object.position.y = finite_number(entry.at("y"), "object y");
    if (!ids.insert(object.id).second) fail("duplicate object instance ID: " + object.id);
    const auto asset = scene.assets.find(object.asset);
    if (asset == scene.assets.end()) fail("unknown object asset: " + object.asset);
    if (!object_fits(scene, asset->second, object.position)) fail("object outside grid: " + object.id);
    scene.objects.push_back(std::move(object));
  }
  return scene;
}

// The anchor is subtracted from the projected point. Position (1, 0) projects to (40, 20), and
// with anchor (39, 0) the image's corner lands at (1, 20).
Point image_origin(Point position, const Asset& asset) {
  const Point world = project(position);
  return {world.x - asset.anchor.x, world.y - asset.anchor.y};
}

// The key is x + y + 2 * (footprint - 1). For example, footprint 2 at (3, 4) covers cells up to
// (4, 5) and keys 9. Ties go by id, which load_scene keeps unique, and copies of the objects are
// returned.
std::vector<Object> sorted_objects(const Scene& scene) {
  struct Keyed {
    double key;
    const Object* object;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(scene.objects.size());
  for (const Object& object : scene.objects) {
    // at() throws for an alias missing from scene.assets; scenes from load_scene always have the
    // alias.
    const std::int32_t side = scene.assets.at(object.asset).footprint;
    keyed.push_back({object.position.x + object.position.y + 2.0 * (side - 1), &object});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.object->id < b.object->id;
  });
  std::vector<Object> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& entry : keyed) sorted.push_back(*entry.object);
  return sorted;
}

}  // namespace dunmarrow::scene
