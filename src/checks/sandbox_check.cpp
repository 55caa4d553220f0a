// The sandbox check and the routing check over the real sandbox view: set-up, the run, the
// report and the release of everything in a fixed order on every way out.
#include "checks/sandbox_check.h"

#include <SDL3/SDL.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "checks/check_environment.h"
#include "checks/sandbox_check_report.h"
#include "maps/stored_map_session.h"
#include "persistence/save_document.h"
#include "platform/terminal_text.h"
#include "render/sdl_handles.h"
#include "sandbox/sandbox_view.h"

namespace dunmarrow {
namespace checks {
namespace {

namespace fs = std::filesystem;

// Pixel size of the hidden window and its renderer, shared by both checks.
constexpr int check_width = 1100;
constexpr int check_height = 700;

// Refuses a map its saves could not name before any world is built, with or without a save.
maps::StoredMapSession load_session(const fs::path& data_folder, const std::string& map) {
  // Both checks load with the same footprint policy and graphics profile, so the sandbox and
  // routing runs see the map built the same way.
  persistence::require_savable_map(data_folder, map);
  return maps::load_stored_map_session(data_folder, map, maps::FootprintPolicy::EdgeByte4x4,
                                       maps::StoredGraphicsProfile::Slot8RuntimeTable);
}

// SDL on the headless drivers with a hidden window and its renderer; the handles are the
// caller's, so that its failure path can destroy them after the view is gone.
void start_sdl(const char* title, WindowHandle& window, RendererHandle& renderer) {
  // Called before SDL_Init, so its choice is in place when the video subsystem starts. A false
  // return from SDL_Init turns SDL's error text into the exception message, which the caller
  // prints after its failure prefix.
  use_headless_sdl_drivers();
  if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(SDL_GetError());
  // The window and renderer are only handed to the caller's handles once both exist. A failed
  // creation leaves the handles empty, and the caller's catch path still reaches stop_sdl.
  SDL_Window* made_window = nullptr;
  SDL_Renderer* made_renderer = nullptr;
  if (!SDL_CreateWindowAndRenderer(title, check_width, check_height, SDL_WINDOW_HIDDEN, &made_window,
                                   &made_renderer)) {
    throw std::runtime_error(SDL_GetError());
  }
  window.reset(made_window);
  renderer.reset(made_renderer);
}

// Releases the renderer before the window it draws to, then shuts SDL down. Both the success path
// and the failure path use it.
void stop_sdl(WindowHandle& window, RendererHandle& renderer) {
  renderer.reset();
  window.reset();
  SDL_Quit();
}

// A seam's temp parent and folder number replace the defaults. Without a folder-number seam,
// random_folder_number picks the name.
fs::path make_check_folder(std::string_view prefix, const fs::path& data_folder, const CheckSeams& seams) {
  return create_exclusive_folder(check_temp_parent(seams.temp_parent, data_folder), prefix,
                                 seams.folder_number ? seams.folder_number : random_folder_number);
}

// Copies the request, the tally and the view's depth-painter counters into the result. Display
// statistics are taken only for the visual kinds whose profile path was given, so an absent
// profile leaves its report section out.
SandboxCheckResult check_result(const SandboxCheckRequest& request, const SandboxCheckTally& tally,
                                const SandboxView& view) {
  SandboxCheckResult result;
  result.rules = request.rules;
  result.map = request.map;
  result.resume_requested = request.resume;
  result.tally = tally;
  result.demo_origin = view.demo_origin;
  take_world_state(*view.world, result);
  result.depth_painter.unified = view.depth_painter_unified;
  result.depth_painter.stored_items_visited = view.stored_items_visited;
  result.depth_painter.sandbox_items = view.sandbox_items;
  result.depth_painter.stored_before_sandbox_count = view.stored_before_sandbox_count;
  result.depth_painter.sandbox_before_stored_count = view.sandbox_before_stored_count;
  result.depth_painter.stored_order_builds = view.stored_order_builds;
  if (!request.walker_profile.empty()) result.walker = view.walker_display_stats();
  if (!request.building_profile.empty()) result.building = view.building_display_stats();
  if (!request.road_profile.empty()) result.road = view.road_display_stats();
  return result;
}

}  // namespace

// Steps run in a fixed order: load and check the map (before SDL starts), start SDL, build and
// configure the view, run the passes, report, then shut the view down before SDL stops. The
// handles live outside the try block, so the catch path can still release them after unwinding has
// destroyed the view.
int run_sandbox_check(const SandboxCheckRequest& request, std::ostream& out, std::ostream& err,
                      const CheckSeams& seams) {
  FolderCleanup cleanup;
  WindowHandle window;
  RendererHandle renderer;
  try {
    maps::StoredMapSession session = load_session(request.data_folder, request.map);
    start_sdl("Sandbox check", window, renderer);
    SandboxView view(std::move(session), true, request.rules);
    if (!request.walker_profile.empty()) view.set_walker_visuals(request.walker_profile);
    if (!request.building_profile.empty()) view.set_building_visuals(request.building_profile);
    if (!request.road_profile.empty()) view.set_road_visuals(request.road_profile);

    SandboxCheckInputs inputs;
    inputs.rules = request.rules;
    inputs.resume = request.resume;
    // Any visual profile makes the run keep a control world. sandbox_check_passes then requires
    // control_equal, since a profile must not change the simulation.
    inputs.control_world = !request.walker_profile.empty() || !request.building_profile.empty() ||
                           !request.road_profile.empty();
    inputs.data_folder = request.data_folder;
    // Only a resume run gets an exclusive temporary folder. Without resume, save_file stays an
    // empty path.
    if (request.resume) {
      cleanup.folder = make_check_folder("dunmarrow-resume-check-", request.data_folder, seams);
      inputs.save_file = cleanup.folder / "resume.json";
    }
    // Also without resume: the visual profiles name their archives below the data folder.
    view.configure_save(request.data_folder, request.map, inputs.save_file, std::nullopt);
    view.initialize(window.get(), renderer.get());

    SandboxCheckWorlds worlds;
    const SandboxCheckTally tally = run_sandbox_check_passes(view, inputs, seams, worlds);
    const SandboxCheckResult result = check_result(request, tally, view);
    // Throws when the report line cannot be written. The catch below then prints the message and
    // returns 1, even if the check itself would have passed.
    const int status = write_sandbox_check_outcome(result, out, err);
    // The view is shut down while the renderer still exists. stop_sdl follows only after that.
    view.shutdown();
    stop_sdl(window, renderer);
    return status;
  } catch (const std::exception& failure) {
    err << "Sandbox check failed: " << platform::terminal_text(failure.what()) << '\n';
    err.flush();
    stop_sdl(window, renderer);
    return 1;
  }
}

// Unlike the sandbox check, a temporary folder is always made, because the scenario saves to
// routing.json. The rules are fixed to ProductionV2.
int run_sandbox_routing_check(const fs::path& data_folder, const std::string& map, std::ostream& out,
                              std::ostream& err, const CheckSeams& seams) {
  FolderCleanup cleanup;
  WindowHandle window;
  RendererHandle renderer;
  try {
    maps::StoredMapSession session = load_session(data_folder, map);
    start_sdl("Sandbox routing check", window, renderer);
    cleanup.folder = make_check_folder("dunmarrow-routing-check-", data_folder, seams);
    const fs::path save_file = cleanup.folder / "routing.json";
    SandboxView view(std::move(session), true, simulation::RulesProfile::ProductionV2);
    view.configure_save(data_folder, map, save_file, std::nullopt);
    view.initialize(window.get(), renderer.get());

    std::optional<simulation::World> reloaded;
    RoutingReport report = run_routing_scenario(view, data_folder, save_file, seams, reloaded);
    // The report names the map exactly as the caller's string gave it.
    report.map = map;
    // The report line is written before the pass rule is read. A failed write therefore ends with
    // status 1 through the catch path.
    if (!write_report_line(out, routing_report_line(report))) {
      throw std::runtime_error("the report could not be written to standard output");
    }
    view.shutdown();
    stop_sdl(window, renderer);
    return routing_check_passes(report) ? 0 : 1;
  } catch (const std::exception& failure) {
    err << "Sandbox routing check failed: " << platform::terminal_text(failure.what()) << '\n';
    err.flush();
    stop_sdl(window, renderer);
    return 1;
  }
}

}  // namespace checks

// Packs the arguments in SandboxCheckRequest's field order and runs with default seams.
int run_sandbox_check(const std::filesystem::path& data_folder, const std::string& map,
                      simulation::RulesProfile rules, bool resume,
                      const std::filesystem::path& walker_profile,
                      const std::filesystem::path& building_profile,
                      const std::filesystem::path& road_profile, std::ostream& out,
                      std::ostream& err) {
  const checks::SandboxCheckRequest request{data_folder,    map,           rules,       resume,
                                            walker_profile, building_profile, road_profile};
  return checks::run_sandbox_check(request, out, err, {});
}

// Public entry without seams: default temp parent and random folder numbers.
int run_sandbox_routing_check(const std::filesystem::path& data_folder, const std::string& map,
                              std::ostream& out, std::ostream& err) {
  return checks::run_sandbox_routing_check(data_folder, map, out, err, {});
}

}  // namespace dunmarrow
