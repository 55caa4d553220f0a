// Loading and checking a terrain bindings file against the archives and the terrain rules.
#include "maps/terrain_bindings.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "assets/sg3_archive.h"
#include "assets/sg3_image_loader.h"
#include "maps/terrain_interpretation.h"
#include "platform/path_text.h"

namespace dunmarrow::maps {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Caps on the file's contents: at most 16 asset aliases, 256 bindings, 64 bytes per alias and 256
// bytes per text member.
constexpr std::size_t max_assets = 16;
constexpr std::size_t max_bindings = 256;
constexpr std::size_t max_alias_bytes = 64;
constexpr std::size_t max_text_bytes = 256;

// An object passes only if its member count equals the list's length and each listed key is
// present, so no extra member can slip through; a non-object fails the same way.
void exact_keys(const json& value, std::initializer_list<std::string_view> keys) {
  if (!value.is_object() || value.size() != keys.size()) {
    throw std::runtime_error("terrain binding object has unexpected or missing keys");
  }
  for (std::string_view key : keys) {
    if (!value.contains(std::string(key))) {
      throw std::runtime_error("terrain binding key missing: " + std::string(key));
    }
  }
}

// Text members must be 1 to 256 bytes, counted in bytes of the parsed UTF-8 text, not in
// characters.
std::string short_text(const json& object, std::string_view key) {
  // A member of another type is the library's own type error.
  auto text = object.at(std::string(key)).get<std::string>();
  if (text.empty() || text.size() > max_text_bytes) {
    throw std::runtime_error("invalid " + std::string(key));
  }
  return text;
}

// Only a JSON integer within the word's range names a word or an image; a float, a
// boolean, a negative or an oversized number would silently name another one.
std::uint32_t word_number(const json& object, std::string_view key) {
  const json& value = object.at(std::string(key));
  constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
  // The library stores a non-negative integer as unsigned and a negative one as signed, so both
  // branches are needed. For example 7 returns 7, while -1, 4294967296, 7.0 and true all reach the
  // throw.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= largest) return static_cast<std::uint32_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= largest) {
      return static_cast<std::uint32_t>(number);
    }
  }
  throw std::runtime_error("invalid " + std::string(key));
}

// The check is done component by component, so "a/./b.sg3" and "../b.sg3" are refused while a name
// such as "..b.sg3" is not.
bool has_dot_component(const fs::path& path) {
  for (const fs::path& component : path) {
    if (component == "." || component == "..") return true;
  }
  return false;
}

// The extension is the file name from its last dot, compared exactly.
bool has_sg3_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  // Case matters, so "tile.SG3" fails; only the text from the last dot counts, so "tile.sg3.bak"
  // fails too.
  return dot != std::string::npos && std::string_view(name).substr(dot) == ".sg3";
}

void check_archive_text(const std::string& text) {
  const fs::path path(text);
  // Backslashes and colons are refused as text, whatever the platform's own path rules make of
  // them; together with the root checks this keeps the archive text a plain relative path.
  if (text.empty() || path.has_root_directory() || path.has_root_name() ||
      !has_sg3_extension(path) || text.find('\\') != std::string::npos ||
      text.find(':') != std::string::npos || platform::has_control_character(text)) {
    throw std::runtime_error("asset archive must be a relative .sg3 path");
  }
  if (has_dot_component(path)) throw std::runtime_error("unsafe asset archive path");
}

// The canonical form of a path that must be a regular file strictly inside the folder,
// symbolic links followed.
fs::path contained_file(const fs::path& canonical_folder, const fs::path& path,
                        std::string_view label) {
  const auto refuse = [&] {
    return std::runtime_error(std::string(label) + " is missing or escapes data directory: " +
                              path.string());
  };
  std::error_code error;
  // Canonicalisation fails for a path that does not exist, so a missing file is refused the same
  // way as an escaping one.
  const fs::path canonical = fs::canonical(path, error);
  if (error) throw refuse();
  const fs::path relative = canonical.lexically_relative(canonical_folder);
  // A file on another root gives an empty relative path, and one outside the folder starts with
  // "..". The folder itself gives "." and is refused by the regular-file test below.
  if (relative.empty() || relative.has_root_directory()) throw refuse();
  for (const fs::path& component : relative) {
    if (component == "..") throw refuse();
  }
  if (!fs::is_regular_file(canonical, error) || error) throw refuse();
  return canonical;
}

// Every field of the image record must match one fixed shape exactly. Because the data length
// equals the uncompressed length, the pixel range checked later is exactly those 3200 bytes.
bool is_supported_tile(const assets::Sg3Image& image) {
  return image.type == 30 && image.width == 78 && image.height == 40 &&
         image.uncompressed_length == 3200 && image.size_flag == 1 && image.mirror_offset == 0 &&
         image.alpha_length == 0 && image.data_length == 3200;
}

std::string read_bounded_file(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > terrain_bindings_max_bytes) {
    throw std::runtime_error("terrain binding file missing or exceeds 256 KiB");
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) throw std::runtime_error("cannot open terrain binding file");
  // Read one byte past the limit so a file that grew after the size check is still refused.
  std::string bytes(terrain_bindings_max_bytes + 1, '\0');
  stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // gcount is the number of bytes actually read, so a shorter file leaves just its contents.
  bytes.resize(static_cast<std::size_t>(stream.gcount()));
  if (bytes.size() > terrain_bindings_max_bytes) {
    throw std::runtime_error("terrain binding file missing or exceeds 256 KiB");
  }
  return bytes;
}

TerrainPreviewAsset load_asset(const fs::path& canonical_folder, const std::string& alias,
                               const json& object) {
  if (alias.empty() || alias.size() > max_alias_bytes) {
    throw std::runtime_error("invalid asset alias");
  }
  exact_keys(object, {"archive", "image_index", "provenance"});
  TerrainPreviewAsset asset;
  asset.archive = short_text(object, "archive");
  asset.image_index = word_number(object, "image_index");
  // The text is checked before it is joined to the folder, so only a plain relative path is ever
  // appended; containment is then tested again after links are followed.
  check_archive_text(asset.archive);
  asset.resolved_archive = contained_file(canonical_folder, canonical_folder / asset.archive,
                                          "asset archive");

  // Each asset's archive is read in full here, including assets that no binding refers to.
  const assets::Sg3Archive archive = assets::read_sg3_archive(asset.resolved_archive);
  if (asset.image_index >= archive.images.size()) {
    throw std::runtime_error("asset image index outside SG3 table: " + alias);
  }
  const assets::Sg3Image& image = archive.images[asset.image_index];
  if (!is_supported_tile(image)) {
    throw std::runtime_error("asset is not a supported flat 78x40 Type-30 tile: " + alias);
  }
  const assets::Sg3BitmapLocation location =
      assets::resolve_sg3_image_bitmap(asset.resolved_archive, archive, image);
  if (location.status != assets::Sg3BitmapStatus::Resolved) {
    throw std::runtime_error("unsafe or unresolved .555 source for asset: " + alias);
  }
  // The resolved .555 path gets the same containment check as the archive, so the bitmap source
  // must also be a regular file inside the data folder.
  const fs::path pixels = contained_file(canonical_folder, location.path, "asset .555 source");
  // A failure to read the size of an accepted file is the platform's own error.
  const std::uintmax_t pixel_file_size = fs::file_size(pixels);
  // The image's byte range, its offset plus its data length, must lie within the pixel file's
  // current size.
  if (!assets::range_within_file(image.offset, image.data_length, pixel_file_size)) {
    throw std::runtime_error("asset .555 payload exceeds file bounds: " + alias);
  }
  // Provenance is read last, so a bad provenance is reported only after the archive and its pixels
  // pass.
  asset.provenance = short_text(object, "provenance");
  return asset;
}

}  // namespace

TerrainBindings load_terrain_bindings(const fs::path& data_folder, const fs::path& bindings_file) {
  std::error_code error;
  // The folder is canonicalised once, so every containment test compares against the same resolved
  // form.
  const fs::path canonical_folder = fs::canonical(data_folder, error);
  if (error || !fs::is_directory(canonical_folder, error) || error) {
    throw std::runtime_error("invalid data directory");
  }
  const std::string bytes = read_bounded_file(bindings_file);
  // Strict: no parser callback, and comments are errors.
  const json document = json::parse(bytes, nullptr, true, false);

  exact_keys(document, {"schema_version", "map_profile", "mode", "assets", "bindings"});
  // A member of the wrong type compares unequal and is refused here along with wrong values.
  if (document.at("schema_version") != 1 || document.at("mode") != "curated_preview" ||
      document.at("map_profile") != "veyrand_map_v1_storage_grid") {
    throw std::runtime_error("unsupported terrain binding schema, mode, or map profile");
  }
  TerrainBindings result;
  result.map_profile = "veyrand_map_v1_storage_grid";

  const json& assets_object = document.at("assets");
  const json& bindings_array = document.at("bindings");
  // At least one asset is required, but an empty bindings array is accepted.
  if (!assets_object.is_object() || assets_object.empty() || assets_object.size() > max_assets ||
      !bindings_array.is_array() || bindings_array.size() > max_bindings) {
    throw std::runtime_error("terrain binding asset/count budget exceeded or invalid");
  }

  // The library keeps object members in ascending byte order of their keys.
  for (const auto& member : assets_object.items()) {
    // All assets load before any binding, so every binding's alias can be looked up; a failure in
    // any asset refuses the whole file.
    result.assets.emplace(member.key(), load_asset(canonical_folder, member.key(), member.value()));
  }

  std::set<std::string> ids;
  for (const json& object : bindings_array) {
    exact_keys(object, {"id", "terrain_raw", "objects_raw", "asset", "expected_category",
                        "expected_rule", "provenance"});
    const std::uint32_t terrain = word_number(object, "terrain_raw");
    const std::uint32_t objects = word_number(object, "objects_raw");
    TerrainBinding binding;
    binding.asset = short_text(object, "asset");
    if (result.assets.find(binding.asset) == result.assets.end()) {
      throw std::runtime_error("binding references unknown asset: " + binding.asset);
    }
    binding.expected_category = short_text(object, "expected_category");
    binding.expected_rule = short_text(object, "expected_rule");
    // The expected category and rule must equal what interpret_terrain reads from the two words. A
    // binding for terrain 0 and objects 0, for example, must expect "empty_by_reference" and
    // "no_terrain_flags".
    const TerrainCellInterpretation reading = interpret_terrain(terrain, objects);
    if (category_name(reading.category) != binding.expected_category ||
        reading.rule != binding.expected_rule) {
      // The id is read for this message before it is stored, so an invalid id here is reported as
      // an invalid id rather than as a mismatch.
      throw std::runtime_error("binding category/rule mismatch: " + short_text(object, "id"));
    }
    binding.id = short_text(object, "id");
    // Ids and word pairs are checked separately: no two bindings may share an id, and no two may
    // share a terrain/object pair.
    if (!ids.insert(binding.id).second) throw std::runtime_error("duplicate terrain binding id");
    binding.provenance = short_text(object, "provenance");
    if (!result.bindings.emplace(TerrainWordPair{terrain, objects}, std::move(binding)).second) {
      throw std::runtime_error("duplicate terrain/object binding pair");
    }
  }
  return result;
}

}  // namespace dunmarrow::maps
