// What the headless checks share: SDL on the dummy video driver with the software renderer,
// a temporary folder that only the run that made it removes, and the one report line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>

namespace dunmarrow::checks {

// Names the dummy video driver and the software renderer with override priority, so that
// an environment naming other drivers has no say. Call before SDL_Init.
void use_headless_sdl_drivers();

// A random unsigned 32-bit number from "/dev/urandom".
std::uint32_t random_folder_number();

// Makes the folder parent / (prefix + number) and returns it. A name that exists already is
// never taken over: the next number is drawn and tried, up to 100 times. Other errors of
// the file system throw.
std::filesystem::path create_exclusive_folder(const std::filesystem::path& parent,
                                              std::string_view prefix,
                                              const std::function<std::uint32_t()>& next_number);
// The same below the system temporary folder in canonical form, with random numbers.
std::filesystem::path create_exclusive_temp_folder(std::string_view prefix);

// Whether making `folder`, with every missing folder on the way, would make anything at or
// below the data folder. The paths are compared in canonical form, and each missing folder
// on the way is tested as well: data/new/../../app ends outside but passes through the data
// folder. A data folder that cannot be resolved holds nothing to protect.
bool makes_folder_inside(const std::filesystem::path& folder, const std::filesystem::path& data_root);

// Where a check makes its temporary folder: `parent`, or the system temporary folder in
// canonical form when it is empty. Throws, before anything is made, when that folder lies in
// the data folder, which is never written, or when the system temporary folder is missing.
std::filesystem::path check_temp_parent(const std::filesystem::path& parent,
                                        const std::filesystem::path& data_root);

// Writes the line and a newline and flushes them, so that a short write (a full disk, a
// closed pipe or standard output) shows in the stream's state; true when all of it went out.
bool write_report_line(std::ostream& out, std::string_view line);

// Removes a folder with everything in it, ignoring every error; an empty path does nothing.
void remove_folder_quietly(const std::filesystem::path& folder) noexcept;

// Removes only a folder its owner made: set `folder` once the folder exists.
struct FolderCleanup {
  std::filesystem::path folder;

  FolderCleanup() = default;
  FolderCleanup(const FolderCleanup&) = delete;
  FolderCleanup& operator=(const FolderCleanup&) = delete;
  ~FolderCleanup() { remove_folder_quietly(folder); }
};

}  // namespace dunmarrow::checks
