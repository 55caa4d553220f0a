// Choosing the one mode of an accepted command line, the data folder test and the start of
// the chosen mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "app/command_line.h"

namespace dunmarrow::app {

enum class Mode : std::uint8_t {
  ListMaps,
  RenderCheck,
  SandboxCheck,
  SandboxRoutingCheck,
  Menu,
  Sandbox,
  Preview,
  Sg3Image,
  AssetBrowser,
  SceneView,
  MapBrowser,
  MapDebug,
};

// The first matching mode; the checks come before the sandbox and map debug options they
// require.
Mode choose_mode(const CommandLine& options);

// The folder made absolute against the working folder (links not followed) and in lexically
// normal form, when it names an accessible folder; nothing on any error.
std::optional<std::filesystem::path> accessible_folder(std::string_view text);

// The data folder test, when --data is given: writes the "Data directory: " line (unless
// --report-json) or the refusal, and returns the exit status when the program must stop.
// An inaccessible folder stops every mode but the menu, which shows its setup, and the
// render check, which reports it itself.
std::optional<int> test_data_folder(const CommandLine& options, Mode mode, std::ostream& out, std::ostream& err);

// Runs the chosen mode of an accepted command line and returns the exit status.
int start_mode(const CommandLine& options, std::span<const std::string_view> arguments,
               std::ostream& out, std::ostream& err);

// The menu check, given the whole argument vector untouched.
int run_menu_check(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace dunmarrow::app
