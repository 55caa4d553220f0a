// Mode choice and start-up.
#include "app/mode_startup.h"

#include <system_error>

#include "app/map_listing.h"

namespace dunmarrow::app {
namespace fs = std::filesystem;
namespace {

// Modes whose screens or checks the program does not have yet keep the refusal the
// program has always given for them.
bool mode_available(Mode mode) { return mode == Mode::ListMaps; }

int refuse_unavailable(std::span<const std::string_view> arguments, std::ostream& err) {
  const std::string_view first = arguments.size() > 1 ? arguments[1] : std::string_view{};
  err << "Command line option not recognised: " << (first.empty() ? "(none)" : first) << '\n';
  return 2;
}

}  // namespace

Mode choose_mode(const CommandLine& options) {
  if (options.has(Option::ListMaps)) return Mode::ListMaps;
  if (options.has(Option::RenderCheck)) return Mode::RenderCheck;
  if (options.has(Option::SandboxCheck)) return Mode::SandboxCheck;
  if (options.has(Option::SandboxRoutingCheck)) return Mode::SandboxRoutingCheck;
  if (options.has(Option::Sandbox) || options.has(Option::LoadSandbox)) return Mode::Sandbox;
  if (options.has(Option::Preview)) return Mode::Preview;
  if (options.has(Option::Sg3)) return Mode::Sg3Image;
  if (options.has(Option::BrowseAssets)) return Mode::AssetBrowser;
  if (options.has(Option::Scene)) return Mode::SceneView;
  if (options.has(Option::BrowseMaps)) return Mode::MapBrowser;
  if (options.has(Option::MapDebug)) return Mode::MapDebug;
  return Mode::Menu;
}

std::optional<fs::path> accessible_folder(std::string_view text) {
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(text), error);
  if (error || absolute.empty()) return std::nullopt;
  const bool folder = fs::is_directory(absolute, error);
  if (error || !folder) return std::nullopt;
  return absolute.lexically_normal();
}

std::optional<int> test_data_folder(const CommandLine& options, Mode mode, std::ostream& out, std::ostream& err) {
  if (!options.has(Option::Data)) return std::nullopt;
  const std::string& data = options.value(Option::Data);
  if (const std::optional<fs::path> folder = accessible_folder(data)) {
    if (!options.has(Option::ReportJson)) out << "Data directory: " << folder->string() << '\n';
  } else if (mode == Mode::Menu) {
    err << "Data directory invalid; showing setup: " << data << '\n';
  } else if (mode != Mode::RenderCheck) {
    err << "Data directory does not exist or cannot be accessed: " << data << '\n';
    return 2;
  }
  return std::nullopt;
}

int start_mode(const CommandLine& options, std::span<const std::string_view> arguments,
               std::ostream& out, std::ostream& err) {
  const Mode mode = choose_mode(options);
  if (!mode_available(mode)) return refuse_unavailable(arguments, err);

  if (const std::optional<int> refused = test_data_folder(options, mode, out, err)) return *refused;

  switch (mode) {
    case Mode::ListMaps:
      return run_map_listing(fs::path(options.value(Option::Data)), out, err);
    default:
      return refuse_unavailable(arguments, err);
  }
}

int run_menu_check(std::span<const std::string_view> arguments, std::ostream&, std::ostream& err) {
  return refuse_unavailable(arguments, err);
}

}  // namespace dunmarrow::app
