// Whether a path may be used as a save file: outside the game data, no links, a plain file.
#pragma once

#include <filesystem>

namespace dunmarrow::persistence {

// Refuses, with std::runtime_error and a fixed text, a target that is empty, lies in or
// resolves into the game data folder, passes through a symbolic link anywhere on its way,
// or exists as anything but a regular file. Lets std::filesystem errors through when the
// data folder is missing or the target's status cannot be read. Opens no file.
void validate_save_target(const std::filesystem::path& target,
                          const std::filesystem::path& data_folder);

}  // namespace dunmarrow::persistence
