// The menu's preferences file "settings.json" in the app folder, and the path containment
// test that the menu's file functions share.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "simulation/types.h"

namespace dunmarrow::menu {

inline constexpr std::size_t max_settings_bytes = 16384;
inline constexpr std::size_t max_settings_string_bytes = 4096;

struct Settings {
  std::string data_root;
  std::string last_map;   // relative to the data folder
  std::string last_save;
  simulation::RulesProfile profile = simulation::RulesProfile::IndustryV5;

  bool operator==(const Settings&) const = default;
};

struct SettingsRead {
  Settings settings;
  bool failed = false;  // a settings file exists but is unusable
  std::string error;
};

// Reads folder/"settings.json". Never throws: a missing file is a first start (defaults,
// not failed); anything else that goes wrong gives the defaults, failed, and the reason.
SettingsRead read_settings(const std::filesystem::path& folder);

// The checks of `read_settings` on the file's bytes, once they were read within the limit.
SettingsRead parse_settings(std::string_view text);

// The exact bytes `write_settings` writes: pretty JSON, keys in order, no final newline.
// Throws std::runtime_error "<which> path is not valid UTF-8, so the settings cannot store
// it: <path>" for a member that is not valid UTF-8, the path in its terminal spelling.
std::string settings_text(const Settings& settings);

// Writes folder/"settings.json" by atomic replacement, refusing a folder inside the data
// folder and a target that is, or becomes before the rename, a symbolic link.
void write_settings(const std::filesystem::path& folder, const Settings& settings);

// The same, with `before_check` run just before the final link check, so that a test can
// put something in place of the target at the last moment.
void write_settings(const std::filesystem::path& folder, const Settings& settings,
                    const std::function<void()>& before_check);

// Whether `path` lies at or below `root`, element by element and byte for byte; no file
// system access, so callers pass canonical or weakly canonical paths.
bool inside(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace dunmarrow::menu
