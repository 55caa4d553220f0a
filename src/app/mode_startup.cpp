// Mode choice and start-up.
#include "app/mode_startup.h"

#include <memory>
#include <system_error>
#include <utility>

#include "app/application.h"
#include "app/map_listing.h"
#include "app/mode_loading.h"
#include "maps/map_catalog.h"
#include "viewers/asset_browser.h"
#include "viewers/map_browser.h"
#include "viewers/map_debug_view.h"

namespace dunmarrow::app {
namespace fs = std::filesystem;
namespace {

// Modes whose screens or checks the program does not have yet keep the refusal the
// program has always given for them.
bool mode_available(Mode mode) {
  switch (mode) {
    case Mode::ListMaps:
    case Mode::AssetBrowser:
    case Mode::MapBrowser:
    case Mode::MapDebug: return true;
    default: return false;
  }
}

int refuse_unavailable(std::span<const std::string_view> arguments, std::ostream& err) {
  const std::string_view first = arguments.size() > 1 ? arguments[1] : std::string_view{};
  err << "Command line option not recognised: " << (first.empty() ? "(none)" : first) << '\n';
  return 2;
}

// Construct, initialise, run, shut down: 1 when initialisation failed, else what the main
// loop returned.
int run_screen(std::unique_ptr<Screen> screen, std::ostream& out, std::ostream& err) {
  Application application(std::move(screen), out, err);
  if (!application.initialize()) return 1;
  const int status = application.run();
  application.shutdown();
  return status;
}

int start_asset_browser(const CommandLine& options, std::ostream& out, std::ostream& err) {
  std::optional<std::unique_ptr<AssetBrowser>> browser = load_within(asset_browser_scan_failed, err, [&] {
    assets::AssetCatalog catalog = scan_assets(options, out);
    return std::make_unique<AssetBrowser>(std::move(catalog), options.has(Option::IgnoreAlpha), options.kind);
  });
  if (!browser) return 1;
  return run_screen(make_screen(std::move(*browser)), out, err);
}

int start_map_browser(const CommandLine& options, std::ostream& out, std::ostream& err) {
  std::optional<std::unique_ptr<MapBrowser>> browser = load_within(map_browser_scan_failed, err, [&] {
    maps::MapCatalog catalog = maps::discover_standalone_maps(fs::path(options.value(Option::Data)));
    return std::make_unique<MapBrowser>(std::move(catalog), options.handed_on_footprint_policy(),
                                        options.graphics_profile);
  });
  if (!browser) return 1;
  return run_screen(make_screen(std::move(*browser)), out, err);
}

int start_map_debug(const CommandLine& options, std::ostream& out, std::ostream& err) {
  // The view's constructor refuses a view the map cannot show; that is a load failure too.
  std::optional<std::unique_ptr<MapDebugView>> view = load_within(map_debug_load_failed, err, [&] {
    MapDebugStart start = prepare_map_debug(options, out);
    return std::make_unique<MapDebugView>(std::move(start.map), start.layer, start.view, std::move(start.bindings),
                                          std::move(start.plan));
  });
  if (!view) return 1;
  return run_screen(make_screen(std::move(*view)), out, err);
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
    case Mode::AssetBrowser:
      return start_asset_browser(options, out, err);
    case Mode::MapBrowser:
      return start_map_browser(options, out, err);
    case Mode::MapDebug:
      return start_map_debug(options, out, err);
    default:
      return refuse_unavailable(arguments, err);
  }
}

int run_menu_check(std::span<const std::string_view> arguments, std::ostream&, std::ostream& err) {
  return refuse_unavailable(arguments, err);
}

}  // namespace dunmarrow::app
