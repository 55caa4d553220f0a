// Writing sandbox save files: schema 4, or schema 5 for the industry rules.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "persistence/save_document.h"
#include "platform/atomic_replace.h"

namespace dunmarrow::persistence {

// The save JSON of a document: sorted keys, two-space indent, UTF-8 as it is, no final
// newline. Text that is not valid UTF-8 raises std::runtime_error: "map reference is not
// valid UTF-8" for the map reference, "save text is not valid UTF-8" for any other string.
std::string save_text(const SaveDocument& document);

// Stores a document as a save file only if it restores against the current map file and
// mask: the target is checked, the document restored once, the text bounded to 8 MiB, the
// target's folders created and the file replaced atomically, the target checked again just
// before the rename. On failure the target is unchanged (folders made may stay).
//
// Failures are std::runtime_error with the fixed texts of the target check, the
// fingerprints, "save JSON exceeds 8 MiB" and the atomic replacement, std::system_error and
// std::filesystem::filesystem_error from the file system, safe_relative's texts for the map
// reference, and World::restore's std::invalid_argument and std::out_of_range: all derived
// from std::exception.
void write_save(const std::filesystem::path& target, const SaveDocument& document,
                const std::filesystem::path& data_folder,
                const std::vector<unsigned char>& buildable_mask, platform::AtomicWriteFault fault);

}  // namespace dunmarrow::persistence
