// Save documents: the map reference rule, and making and restoring documents.
#include "persistence/save_document.h"

#include <stdexcept>
#include <utility>

#include "maps/map_catalog.h"
#include "persistence/fingerprint.h"
#include "platform/path_text.h"
#include "platform/terminal_text.h"

namespace dunmarrow::persistence {

// The checks run in a fixed order and the first fault wins: rootedness, control characters, UTF-8,
// then elements. A path holding a control character that is also not UTF-8 reports
// ControlCharacter.
MapReferenceFault map_reference_fault(const std::filesystem::path& path) {
  if (path.empty() || path.has_root_directory() || path.has_root_name()) {
    return MapReferenceFault::NotRelative;
  }
  const std::string text = path.string();
  if (platform::has_control_character(text)) return MapReferenceFault::ControlCharacter;
  if (!platform::is_valid_utf8(text)) return MapReferenceFault::NotUtf8;
  // Iterating a path with a trailing separator yields a final empty element, so "Maps/" is a
  // DotElement fault.
  for (const auto& element : path) {
    if (element == ".." || element == "." || element.empty()) return MapReferenceFault::DotElement;
  }
  return MapReferenceFault::None;
}

// DotElement and ControlCharacter share the message after the switch, which any value outside the
// enumerators also reaches.
void safe_relative(const std::filesystem::path& path) {
  switch (map_reference_fault(path)) {
    case MapReferenceFault::None: return;
    case MapReferenceFault::NotRelative: throw std::runtime_error("map reference must be relative");
    case MapReferenceFault::NotUtf8: throw std::runtime_error("map reference is not valid UTF-8");
    case MapReferenceFault::DotElement:
    case MapReferenceFault::ControlCharacter: break;
  }
  throw std::runtime_error("unsafe map reference path");
}

// lexically_relative works on spellings only, so the data folder is put in canonical form before
// comparison; canonical throws filesystem_error if the folder does not exist.
std::filesystem::path canonical_map_reference(const std::filesystem::path& data_folder,
                                              const std::filesystem::path& map_path) {
  const std::filesystem::path file = maps::resolve_map_path(data_folder, map_path);
  return file.lexically_relative(std::filesystem::canonical(data_folder));
}

std::filesystem::path saved_map_reference(const std::filesystem::path& data_folder,
                                          const std::filesystem::path& map_path) {
  // Only a spelling that fails the rule costs file system work; a faultless one is returned
  // unchanged.
  if (map_reference_fault(map_path) == MapReferenceFault::None) return map_path;
  return canonical_map_reference(data_folder, map_path);
}

void require_savable_map(const std::filesystem::path& data_folder,
                         const std::filesystem::path& map_path) {
  const char* reason = nullptr;
  // The rule is applied to the saved reference, but the message quotes map_path as the user gave
  // it.
  switch (map_reference_fault(saved_map_reference(data_folder, map_path))) {
    case MapReferenceFault::None: return;
    case MapReferenceFault::NotRelative: reason = "not relative to the data folder"; break;
    case MapReferenceFault::DotElement: reason = "\".\", \"..\" or empty element in its path"; break;
    case MapReferenceFault::ControlCharacter: reason = "control character in its path"; break;
    case MapReferenceFault::NotUtf8: reason = "byte that is not UTF-8 in its path"; break;
  }
  throw std::runtime_error("map \"" + platform::terminal_text(map_path.string()) +
                           "\" cannot be named in a save (" + reason + "); rename the file");
}

SaveDocument make_document(const std::filesystem::path& data_folder,
                           const std::filesystem::path& relative_map_path,
                           const std::vector<unsigned char>& buildable_mask,
                           const simulation::World& world) {
  // Refused before the file system is touched, so a bad reference never reaches resolve_map_path.
  safe_relative(relative_map_path);
  const auto map_file = maps::resolve_map_path(data_folder, relative_map_path);
  SaveDocument document;
  document.relative_path = relative_map_path;
  // Hashed before the snapshot is taken, so a missing or unreadable map fails the save before any
  // world state is copied.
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
  // The fingerprints are compared as text; both sides are lowercase hex, as finish writes them and
  // the reader requires.
  if (hash_file(map_file) != document.sha256) {
    throw std::runtime_error("original map SHA-256 differs from save");
  }
  // The mask is hashed before it is moved into restore, which then owns it.
  if (digest(buildable_mask.data(), buildable_mask.size()) != document.buildable_sha256) {
    throw std::runtime_error("sandbox buildable mask SHA-256 differs from save");
  }
  return simulation::World::restore(document.snapshot, std::move(buildable_mask));
}

}  // namespace dunmarrow::persistence
