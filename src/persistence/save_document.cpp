// Save documents: the map reference rule, and making and restoring documents.
#include "persistence/save_document.h"

#include <stdexcept>
#include <utility>

#include "maps/map_catalog.h"
#include "persistence/fingerprint.h"
#include "platform/path_text.h"

namespace dunmarrow::persistence {

void safe_relative(const std::filesystem::path& path) {
  if (path.empty() || path.has_root_directory() || path.has_root_name()) {
    throw std::runtime_error("map reference must be relative");
  }
  if (platform::has_control_character(path.string())) {
    throw std::runtime_error("unsafe map reference path");
  }
  for (const auto& element : path) {
    if (element == ".." || element == "." || element.empty()) {
      throw std::runtime_error("unsafe map reference path");
    }
  }
}

SaveDocument make_document(const std::filesystem::path& data_folder,
                           const std::filesystem::path& relative_map_path,
                           const std::vector<unsigned char>& buildable_mask,
                           const simulation::World& world) {
  safe_relative(relative_map_path);
  const auto map_file = maps::resolve_map_path(data_folder, relative_map_path);
  SaveDocument document;
  document.relative_path = relative_map_path;
  document.sha256 = hash_file(map_file);
  document.buildable_sha256 = digest(buildable_mask.data(), buildable_mask.size());
  document.snapshot = world.snapshot();
  // A document is only handed out once it is known to load again.
  simulation::World::restore(document.snapshot, buildable_mask);
  return document;
}

simulation::World restore_save(const SaveDocument& document,
                               const std::filesystem::path& data_folder,
                               std::vector<unsigned char> buildable_mask) {
  safe_relative(document.relative_path);
  const auto map_file = maps::resolve_map_path(data_folder, document.relative_path);
  if (hash_file(map_file) != document.sha256) {
    throw std::runtime_error("original map SHA-256 differs from save");
  }
  if (digest(buildable_mask.data(), buildable_mask.size()) != document.buildable_sha256) {
    throw std::runtime_error("sandbox buildable mask SHA-256 differs from save");
  }
  return simulation::World::restore(document.snapshot, std::move(buildable_mask));
}

}  // namespace dunmarrow::persistence
