// Choosing the one mode of an accepted command line, the data folder test and the start of
// the chosen mode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "app/application.h"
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

// Loads what an interactive mode shows, printing its summary lines, and hands it to a new
// application; nothing when loading failed, which has been reported with the mode's prefix.
std::unique_ptr<Application> prepare_application(const CommandLine& options, Mode mode, std::ostream& out,
                                                 std::ostream& err);

// Initialise, run, shut down: 1 when initialisation failed, else what the main loop returned.
int run_application(Application& application);

// Runs the chosen mode of an accepted command line and returns the exit status.
int start_mode(const CommandLine& options, std::ostream& out, std::ostream& err);

}  // namespace dunmarrow::app
