// Resolving map paths inside the data folder and listing its standalone maps.
#include "maps/map_catalog.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "maps/veyrand_container.h"
#include "maps/veyrand_map.h"

namespace dunmarrow::maps {
namespace fs = std::filesystem;
namespace {

// canonical requires the folder to exist and follows symbolic links. The result is nullopt when it
// fails or the target is not a directory.
std::optional<fs::path> canonical_directory(const fs::path& folder) {
  std::error_code error;
  fs::path canonical = fs::canonical(folder, error);
  if (error || !fs::is_directory(fs::status(canonical, error)) || error) return std::nullopt;
  return canonical;
}

// Only the last extension is tested, with ASCII letters lowered first, so ".MAP" and ".Map" match
// but ".map.bak" does not.
bool is_map_extension(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension == ".map";
}

// Fills the entry stage by stage: the size, then a successfully opened container, then a one-part
// container whose part 0 has the storage-grid profile. The first failure leaves its message in
// error. Any std::exception from opening or probing is caught here, so one bad file never stops
// the scan.
MapCatalogEntry examine(const fs::path& path, const fs::path& relative) {
  MapCatalogEntry entry;
  entry.relative_path = relative;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) {
    entry.error = error.message();
    return entry;
  }
  entry.file_bytes = size;
  try {
    const VeyrandContainer container = VeyrandContainer::open(path);
    entry.container_valid = true;
    if (container.multipart || container.parts.size() != 1) {
      entry.error = "standalone browser requires one map part";
      return entry;
    }
    const PartProbe probe = probe_map_part(container, 0);
    if (probe.profile == PartProfile::VeyrandMapV1StorageGrid) {
      entry.map_profile = true;
      entry.declared_map_size = probe.declared_size;
    } else {
      // The probe's own reason is preferred; the generic text is used only when the probe gives
      // none.
      entry.error = probe.reason.empty() ? "unsupported map profile" : probe.reason;
    }
  } catch (const std::exception& failure) {
    entry.error = failure.what();
  }
  return entry;
}

}  // namespace

fs::path resolve_map_path(const fs::path& data_root, const fs::path& map_path) {
  const std::optional<fs::path> root = canonical_directory(data_root);
  if (!root) throw std::runtime_error("map data directory cannot be resolved");
  if (map_path.empty()) throw std::runtime_error("map path is empty");
  const std::string refusal = "map file is missing or escapes data directory: " + map_path.string();

  // An absolute map path is taken as it is; a relative one is joined to the canonical root.
  const fs::path joined = map_path.has_root_directory() ? map_path : *root / map_path;
  std::error_code error;
  const fs::path canonical = fs::canonical(joined, error);
  if (error) throw std::runtime_error(refusal);
  // Containment is judged on the fully resolved target. A path on another root gives an empty
  // result, and the root itself gives ".", which the regular-file test then rejects.
  const fs::path relative = canonical.lexically_relative(*root);
  if (relative.empty() || relative.has_root_directory() ||
      std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; })) {
    throw std::runtime_error(refusal);
  }
  if (!fs::is_regular_file(fs::status(canonical, error)) || error) throw std::runtime_error(refusal);
  return canonical;
}

MapCatalog discover_standalone_maps(const fs::path& data_root) {
  const std::optional<fs::path> root = canonical_directory(data_root);
  if (!root) throw std::runtime_error("map data directory is missing or cannot be accessed");
  MapCatalog catalog;
  catalog.root = *root;

  // One iterator per open folder, depth first, so that a folder that cannot be opened or
  // read is recorded and the rest of the tree is still scanned.
  std::error_code error;
  std::vector<fs::directory_iterator> folders;
  folders.emplace_back(*root, error);
  if (error) throw std::runtime_error("cannot scan map directory: " + error.message());

  // The vector is a stack of open folders; the back one is the folder being read.
  while (!folders.empty()) {
    fs::directory_iterator& folder = folders.back();
    if (folder == fs::directory_iterator()) {
      folders.pop_back();
      continue;
    }
    const fs::path path = folder->path();
    const fs::path relative = path.lexically_relative(catalog.root);
    bool descend = false;
    // Using symlink_status means a symbolic link is neither a directory nor a regular file here.
    // Links are never descended into or examined.
    const fs::file_status status = folder->symlink_status(error);
    if (error) {
      catalog.scan_errors.push_back(relative.string() + ": " + error.message());
    } else if (fs::is_directory(status)) {
      descend = true;
    } else if (fs::is_regular_file(status) && is_map_extension(path)) {
      catalog.entries.push_back(examine(path, relative));
    }
    // The iterator is advanced before any push_back, because growing the vector can invalidate the
    // folder reference. A failed advance abandons only that folder.
    folder.increment(error);
    if (error) {
      catalog.scan_errors.push_back(relative.string() + ": " + error.message());
      folders.pop_back();
    }
    if (descend) {
      // A subfolder that cannot be opened is recorded and skipped while its parent's scan
      // continues.
      fs::directory_iterator sub(path, error);
      if (error) {
        catalog.scan_errors.push_back(relative.string() + ": " + error.message());
      } else {
        folders.push_back(std::move(sub));
      }
    }
  }

  // Byte order of the native strings; std::string compares its chars as unsigned.
  std::sort(catalog.entries.begin(), catalog.entries.end(),
            [](const MapCatalogEntry& left, const MapCatalogEntry& right) {
              return left.relative_path.native() < right.relative_path.native();
            });
  return catalog;
}

}  // namespace dunmarrow::maps
