// Mode choice and start-up.
#include "app/mode_startup.h"

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <system_error>
#include <utility>

#include "app/map_listing.h"
#include "app/mode_loading.h"
#include "checks/map_render_check.h"
#include "checks/sandbox_check.h"
#include "maps/map_catalog.h"
#include "menu/menu_dialog.h"
#include "menu/menu_session.h"
#include "platform/terminal_text.h"
#include "sandbox/sandbox_view.h"
#include "scene/scene_manifest.h"
#include "viewers/asset_browser.h"
#include "viewers/map_browser.h"
#include "viewers/map_debug_view.h"
#include "viewers/scene_view.h"

namespace dunmarrow::app {
namespace fs = std::filesystem;
namespace {

fs::path data_folder(const CommandLine& options) { return fs::path(options.value(Option::Data)); }

// The loaded screen handed to a new application, or nothing when loading failed (reported).
template <typename Shown>
std::unique_ptr<Application> application_for(std::optional<Shown> shown, std::ostream& out, std::ostream& err) {
  // An empty value means load_within has already written the failure, so only a null pointer is
  // returned here.
  if (!shown) return nullptr;
  // A preview image goes to the application's image constructor. Every other loaded value is a
  // view pointer and is wrapped by make_screen.
  if constexpr (std::is_same_v<Shown, assets::RgbaImage>) {
    return std::make_unique<Application>(std::optional<assets::RgbaImage>(std::move(*shown)), out, err);
  } else {
    return std::make_unique<Application>(make_screen(std::move(*shown)), out, err);
  }
}

std::unique_ptr<Application> prepare_sandbox_application(const CommandLine& options, std::ostream& out,
                                                         std::ostream& err) {
  // The visual profiles are only recorded here; the view reads them once it has a renderer,
  // so a bad profile fails the view's initialisation, after the summary line.
  return application_for(load_within(sandbox_load_failed, err, [&] {
    SandboxStart start = prepare_sandbox(options);
    // The session is moved out of start, but the summary below reads only map_path and rules.
    // Those are passed to configure_save as lvalues and are not moved from.
    auto view = std::make_unique<SandboxView>(std::move(start.session), start.demo, start.rules);
    view->configure_save(data_folder(options), start.map_path, start.save_target, std::move(start.document));
    if (options.has(Option::SandboxVisuals)) view->set_walker_visuals(fs::path(options.value(Option::SandboxVisuals)));
    if (options.has(Option::BuildingVisuals)) {
      view->set_building_visuals(fs::path(options.value(Option::BuildingVisuals)));
    }
    if (options.has(Option::RoadVisuals)) view->set_road_visuals(fs::path(options.value(Option::RoadVisuals)));
    // The summary is written only after the view and every visual setter have succeeded, so a
    // failure inside the boundary prints the prefix without a summary.
    write_sandbox_summary(out, start);
    return view;
  }), out, err);
}

std::unique_ptr<Application> prepare_scene_application(const CommandLine& options, std::ostream& out,
                                                       std::ostream& err) {
  return application_for(load_within(scene_load_failed, err, [&] {
    scene::Scene scene = scene::load_scene(data_folder(options), fs::path(options.value(Option::Scene)));
    return std::make_unique<SceneView>(std::move(scene));
  }), out, err);
}

std::unique_ptr<Application> prepare_asset_browser_application(const CommandLine& options, std::ostream& out,
                                                               std::ostream& err) {
  return application_for(load_within(asset_browser_scan_failed, err, [&] {
    // The catalog line is printed inside the boundary. If the browser's constructor then throws,
    // the line stays written above the failure message.
    assets::AssetCatalog catalog = scan_assets(options, out);
    return std::make_unique<AssetBrowser>(std::move(catalog), options.has(Option::IgnoreAlpha), options.kind);
  }), out, err);
}

std::unique_ptr<Application> prepare_map_browser_application(const CommandLine& options, std::ostream& out,
                                                             std::ostream& err) {
  return application_for(load_within(map_browser_scan_failed, err, [&] {
    // This mode prints no summary line; only a failed discovery is reported.
    maps::MapCatalog catalog = maps::discover_standalone_maps(data_folder(options));
    return std::make_unique<MapBrowser>(std::move(catalog), options.handed_on_footprint_policy(),
                                        options.graphics_profile);
  }), out, err);
}

std::unique_ptr<Application> prepare_map_debug_application(const CommandLine& options, std::ostream& out,
                                                           std::ostream& err) {
  // The view's constructor refuses a view the map cannot show; that is a load failure too.
  return application_for(load_within(map_debug_load_failed, err, [&] {
    // The "Original map: " line is already printed when the view's constructor runs, so a view
    // refusal appears after it.
    MapDebugStart start = prepare_map_debug(options, out);
    return std::make_unique<MapDebugView>(std::move(start.map), start.layer, start.view, std::move(start.bindings),
                                          std::move(start.plan));
  }), out, err);
}

}  // namespace

// The order decides between options given together. For example, --list-maps with --sandbox gives
// ListMaps. --render-check with --map-debug gives RenderCheck, which then uses the MapDebug value,
// and --sandbox-check with --sandbox gives SandboxCheck, which uses the Sandbox value.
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

// Uses only error-code overloads, so nothing throws. Empty or unresolvable text gives nothing. The
// normal form is lexical, so "x/../data" becomes "data" under the working folder even when x is a
// link.
std::optional<fs::path> accessible_folder(std::string_view text) {
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(text), error);
  if (error || absolute.empty()) return std::nullopt;
  const bool folder = fs::is_directory(absolute, error);
  if (error || !folder) return std::nullopt;
  return absolute.lexically_normal();
}

// Returning nothing means the program goes on. There are four cases: an accessible folder prints
// its line unless --report-json is given; an inaccessible one prints the setup note for the menu;
// it is passed silently for the render check; and it yields status 2 for every other mode.
std::optional<int> test_data_folder(const CommandLine& options, Mode mode, std::ostream& out, std::ostream& err) {
  if (!options.has(Option::Data)) return std::nullopt;
  const std::string& data = options.value(Option::Data);
  if (const std::optional<fs::path> folder = accessible_folder(data)) {
    if (!options.has(Option::ReportJson)) {
      out << "Data directory: " << platform::terminal_text(folder->string()) << '\n';
    }
  } else if (mode == Mode::Menu) {
    err << "Data directory invalid; showing setup: " << platform::terminal_text(data) << '\n';
  } else if (mode != Mode::RenderCheck) {
    err << "Data directory does not exist or cannot be accessed: " << platform::terminal_text(data) << '\n';
    return 2;
  }
  return std::nullopt;
}

std::unique_ptr<Application> prepare_application(const CommandLine& options, Mode mode, std::ostream& out,
                                                 std::ostream& err) {
  switch (mode) {
    // The menu is built outside load_within, so an exception from its constructor is not turned
    // into a prefixed message; it propagates to the caller.
    case Mode::Menu:
      // The menu only remembers its folders here; it reads its settings and checks the data
      // folder when it is initialised.
      return std::make_unique<Application>(
          make_screen(std::make_unique<menu::MenuSession>(data_folder(options), fs::path(options.value(Option::AppRoot)),
                                                          std::make_unique<menu::NativeDialog>())),
          out, err);
    case Mode::Sandbox: return prepare_sandbox_application(options, out, err);
    case Mode::Preview:
      // The preview image is handed on as it was loaded; application_for picks the image
      // constructor for it.
      return application_for(load_within(png_preview_failed, err, [&] { return load_png_preview(options, out); }),
                             out, err);
    case Mode::Sg3Image:
      return application_for(
          load_within(sg3_image_load_failed, err, [&] { return load_sg3_preview(options, out); }), out, err);
    case Mode::AssetBrowser: return prepare_asset_browser_application(options, out, err);
    case Mode::SceneView: return prepare_scene_application(options, out, err);
    case Mode::MapBrowser: return prepare_map_browser_application(options, out, err);
    case Mode::MapDebug: return prepare_map_debug_application(options, out, err);
    // start_mode calls this function only with the eight interactive modes, so the non-interactive
    // modes reach this throw only through other callers.
    default: throw std::logic_error("the mode has no screen of its own");
  }
}

// Shutdown runs only after run returns. A failed initialisation returns 1 without calling run or
// shutdown.
int run_application(Application& application) {
  if (!application.initialize()) return 1;
  const int status = application.run();
  application.shutdown();
  return status;
}

int start_mode(const CommandLine& options, std::ostream& out, std::ostream& err) {
  const Mode mode = choose_mode(options);
  // The data folder test comes before any mode runs. A refused folder returns 2, which
  // distinguishes it from the status 1 of a failed load.
  if (const std::optional<int> refused = test_data_folder(options, mode, out, err)) return *refused;

  switch (mode) {
    case Mode::ListMaps:
      return run_map_listing(data_folder(options), out, err);
    case Mode::RenderCheck:
      // The render check takes its map from the --map-debug value and the data folder as given; an
      // inaccessible folder was passed through by the test above for it to report.
      return run_map_render_check(data_folder(options), fs::path(options.value(Option::MapDebug)),
                                  options.handed_on_footprint_policy(), options.graphics_profile, out, err);
    case Mode::SandboxCheck:
      // An absent profile path is empty: no profile.
      return run_sandbox_check(data_folder(options), options.value(Option::Sandbox), options.sandbox_rules,
                               options.has(Option::SandboxResumeCheck),
                               fs::path(options.value(Option::SandboxVisuals)),
                               fs::path(options.value(Option::BuildingVisuals)),
                               fs::path(options.value(Option::RoadVisuals)), out, err);
    case Mode::SandboxRoutingCheck:
      // The Sandbox value names the map to check here, as it does for the sandbox check above.
      return run_sandbox_routing_check(data_folder(options), options.value(Option::Sandbox), out, err);
    case Mode::Menu:
    case Mode::Sandbox:
    case Mode::Preview:
    case Mode::Sg3Image:
    case Mode::AssetBrowser:
    case Mode::SceneView:
    case Mode::MapBrowser:
    case Mode::MapDebug: {
      // A null pointer means the load failure has already been written with the mode's prefix, so
      // only status 1 remains to return.
      const std::unique_ptr<Application> application = prepare_application(options, mode, out, err);
      if (!application) return 1;
      return run_application(*application);
    }
  }
  // Reached only when mode holds a value outside the enumerators, since every listed mode returns
  // inside the switch.
  throw std::logic_error("no such mode");
}

}  // namespace dunmarrow::app
