// A sandbox save in memory, bound to its map file and buildable mask by SHA-256.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/world.h"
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
  std::uint32_t schema_version = 0;
};

// Why a map reference cannot be written into a save, or None when it can: the one rule of
// the writer, the reader and every sandbox start, so that no sandbox is played on a map its
// saves could not name.
enum class MapReferenceFault : std::uint8_t {
  None,
  NotRelative,       // empty or rooted
  DotElement,        // a "..", "." or empty element (a trailing separator)
  ControlCharacter,  // a NUL or another control character below 0x20
  NotUtf8,           // bytes that are not UTF-8, which no JSON text can hold
};
MapReferenceFault map_reference_fault(const std::filesystem::path& path);

// Throws std::runtime_error "map reference must be relative" for NotRelative, "unsafe map
// reference path" for DotElement and ControlCharacter and "map reference is not valid
// UTF-8" for NotUtf8.
void safe_relative(const std::filesystem::path& path);

// The map file's path relative to the canonical data folder, however the map path is spelled;
// the map must resolve inside the data folder (maps::resolve_map_path's errors otherwise).
std::filesystem::path canonical_map_reference(const std::filesystem::path& data_folder,
                                              const std::filesystem::path& map_path);

// The reference a save of a sandbox started on map_path names: map_path itself when a save
// can hold it, so that a link inside the data folder stays the name saved; any other
// spelling ("Maps/../Maps/x.map", an absolute path into the data folder) by its canonical
// reference.
std::filesystem::path saved_map_reference(const std::filesystem::path& data_folder,
                                          const std::filesystem::path& map_path);

// Refuses, before a sandbox is built, a map whose saved reference a save cannot hold:
// std::runtime_error `map "<map_path>" cannot be named in a save (<reason>); rename the file`
// with the path in its terminal spelling. Lets through saved_map_reference's errors.
void require_savable_map(const std::filesystem::path& data_folder,
                         const std::filesystem::path& map_path);

// Fingerprints the map file and the mask, takes the world's snapshot and proves that it
// restores against the mask before returning. The world is not changed.
//
// Failures are exceptions of several kinds, all derived from std::exception:
// std::runtime_error with the fixed texts of the map reference, the map path and SHA-256,
// and std::invalid_argument or std::out_of_range from World::restore.
SaveDocument make_document(const std::filesystem::path& data_folder,
                           const std::filesystem::path& relative_map_path,
                           const std::vector<unsigned char>& buildable_mask,
                           const simulation::World& world);

// Rebuilds the world of a document once the map file and the mask still have the saved
// fingerprints; the map is checked before the mask, both before the world.
//
// Raises std::runtime_error ("original map SHA-256 differs from save", "sandbox buildable
// mask SHA-256 differs from save", the map reference and SHA-256 texts), and lets through
// World::restore's std::invalid_argument and std::out_of_range and the map path's errors;
// a caller catching std::exception sees every one of them with its text.
simulation::World restore_save(const SaveDocument& document,
                               const std::filesystem::path& data_folder,
                               std::vector<unsigned char> buildable_mask);

}  // namespace dunmarrow::persistence
