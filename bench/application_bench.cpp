// Start-up of the application to its first presented frame for each screen and a preview on
// a synthetic data folder, the map render check's wall time, and the idle loop's frame pacing.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/application.h"
#include "assets/asset_catalog.h"
#include "checks/map_render_check.h"
#include "fixtures/scene_folder.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/map_catalog.h"
#include "maps/stored_map_session.h"
#include "sandbox/sandbox_view.h"
#include "scene/scene_manifest.h"
#include "support/temp_dir.h"
#include "viewers/asset_browser.h"
#include "viewers/map_browser.h"
#include "viewers/map_debug_view.h"
#include "viewers/scene_view.h"

namespace {

using namespace dunmarrow;

// Shared fixture: a synthetic data folder with a declared map size of 226 and 200 tile variants,
// the scene files written into its root, and a 32 x 32 scene manifest at scene.json that
// BM_FirstFrameSceneView loads. dir is declared first, so it exists before the body writes under
// its path.
struct Inputs {
  dunmarrow::testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;

  Inputs() {
    fixtures::SyntheticDataOptions options;
    options.declared_size = 226;
    options.tile_variants = 200;
    folder = fixtures::write_synthetic_data_folder(dir.path() / "game", options);
    fixtures::write_scene_folder(folder.root);
    fixtures::write_text(folder.root / "scene.json", fixtures::scene_manifest(32, 32).dump());
  }
};

// Built on the first call only, as a function-local static, and shared by every benchmark here.
// Most callers reach it before their timed loop. In BM_MapRenderCheck, a first call would fall
// inside the first iteration.
const Inputs& inputs() {
  static const Inputs made;
  return made;
}

// Override priority keeps environment settings from choosing another driver. The dummy video
// driver and the software renderer let a window and renderer be made without a display.
void use_headless_drivers() {
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
}

// Runs a real screen and ends the loop once its first frame is presented.
class FirstFrame final : public app::Screen {
 public:
  explicit FirstFrame(std::unique_ptr<app::Screen> screen) : screen_(std::move(screen)) {}
  app::ScreenKind kind() const override { return screen_->kind(); }
  void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream& out) override {
    screen_->initialize(window, renderer, out);
  }
  // Events are not passed on to the wrapped screen. The only one acted on is the user event that
  // render pushes, and it ends the loop.
  void handle_event(const SDL_Event& event, bool& running) override {
    if (event.type == SDL_EVENT_USER) running = false;
  }
  void update(double frame_time) override { screen_->update(frame_time); }
  // Draws the wrapped screen once and queues a user event, so the next event pass stops the loop
  // after this first frame. The wrapped screen's result is returned unchanged.
  bool render() override {
    const bool drawn = screen_->render();
    SDL_Event done{};
    done.type = SDL_EVENT_USER;
    SDL_PushEvent(&done);
    return drawn;
  }
  void shutdown() override { screen_->shutdown(); }

 private:
  std::unique_ptr<app::Screen> screen_;
};

// The screen is built from data already loaded, as the mode start-up hands it over; the
// time covers SDL start, window, screen initialisation, the first frame and shutdown.
template <typename MakeScreen>
void run_to_first_frame(benchmark::State& state, MakeScreen make) {
  for (auto _ : state) {
    // Setting the hints and building the screen from loaded data are untimed. Everything from the
    // Application's construction to its shutdown is timed.
    state.PauseTiming();
    // Each run's SDL_Quit forgets the hints.
    use_headless_drivers();
    std::unique_ptr<app::Screen> screen = make();
    state.ResumeTiming();
    std::ostringstream out;
    std::ostringstream err;
    app::Application application(std::make_unique<FirstFrame>(std::move(screen)), out, err);
    // A no-op delay removes the loop's frame pause, so the figure measures work, not waiting.
    application.delay = [](std::uint32_t) {};
    // A failed start or a nonzero run status throws with the collected error text, which ends the
    // benchmark.
    if (!application.initialize() || application.run() != 0) throw std::runtime_error(err.str());
    application.shutdown();
  }
}

void BM_FirstFrameAssetBrowser(benchmark::State& state) {
  const assets::AssetCatalog catalog = assets::scan_asset_catalog(inputs().folder.root);
  // The catalog is scanned once before the loop. The lambda captures it by reference, and each
  // iteration builds a new browser from it.
  run_to_first_frame(state, [&] {
    return app::make_screen(std::make_unique<AssetBrowser>(catalog, false, std::nullopt));
  });
}
BENCHMARK(BM_FirstFrameAssetBrowser)->Unit(benchmark::kMillisecond);

void BM_FirstFrameMapBrowser(benchmark::State& state) {
  const maps::MapCatalog catalog = maps::discover_standalone_maps(inputs().folder.root);
  run_to_first_frame(state, [&] {
    return app::make_screen(std::make_unique<MapBrowser>(catalog, maps::FootprintPolicy::EdgeByte4x4,
                                                         maps::StoredGraphicsProfile::Slot8RuntimeTable));
  });
}
BENCHMARK(BM_FirstFrameMapBrowser)->Unit(benchmark::kMillisecond);

void BM_FirstFrameStoredGraphicsMapDebug(benchmark::State& state) {
  const maps::StoredMapSession session = maps::load_stored_map_session(
      inputs().folder.root, inputs().folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
      maps::StoredGraphicsProfile::Slot8RuntimeTable);
  // The view prints its summaries; keep them out of the figures' output.
  std::ostringstream quiet;
  // cout is swapped for a string buffer for the whole benchmark, and the saved buffer is put back
  // after the run.
  std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
  run_to_first_frame(state, [&] {
    return app::make_screen(std::make_unique<MapDebugView>(session.map, maps::RawLayer::TerrainRaw,
                                                           maps::MapViewMode::StoredGraphicsPreview,
                                                           std::nullopt, session.plan));
  });
  std::cout.rdbuf(saved);
}
BENCHMARK(BM_FirstFrameStoredGraphicsMapDebug)->Unit(benchmark::kMillisecond);

void BM_FirstFrameSceneView(benchmark::State& state) {
  const scene::Scene scene = scene::load_scene(inputs().folder.root, inputs().folder.root / "scene.json");
  run_to_first_frame(state, [&] { return app::make_screen(std::make_unique<SceneView>(scene)); });
}
BENCHMARK(BM_FirstFrameSceneView)->Unit(benchmark::kMillisecond);

// The sandbox's initialisation uploads the map's stored graphics and builds its world.
void BM_FirstFrameSandbox(benchmark::State& state) {
  const maps::StoredMapSession session = maps::load_stored_map_session(
      inputs().folder.root, inputs().folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
      maps::StoredGraphicsProfile::Slot8RuntimeTable);
  run_to_first_frame(state, [&] {
    // Uses the same stored session and policies as the map debug case, so both first frames start
    // from the same loaded map.
    return app::make_screen(std::make_unique<SandboxView>(session, false, simulation::RulesProfile::ProductionV2));
  });
}
BENCHMARK(BM_FirstFrameSandbox)->Unit(benchmark::kMillisecond);

// A 640 x 480 image uploaded and shown; the first pause ends the run.
void BM_FirstFramePreview(benchmark::State& state) {
  assets::RgbaImage image;
  image.width = 640;
  image.height = 480;
  // 640 x 480 x 4 = 1,228,800 bytes, every one set to 0x7F.
  image.pixels.assign(std::size_t{640} * 480 * 4, 0x7F);
  for (auto _ : state) {
    state.PauseTiming();
    use_headless_drivers();
    // Copied while timing is paused, because the Application takes it by move on every iteration.
    std::optional<assets::RgbaImage> shown = image;
    state.ResumeTiming();
    std::ostringstream out;
    std::ostringstream err;
    app::Application application(std::move(shown), out, err);
    // Unlike run_to_first_frame's no-op, this delay queues SDL_EVENT_QUIT, so the loop's first
    // pacing pause is where the stop comes from.
    application.delay = [](std::uint32_t) {
      SDL_Event done{};
      done.type = SDL_EVENT_QUIT;
      SDL_PushEvent(&done);
    };
    if (!application.initialize() || application.run() != 0) throw std::runtime_error(err.str());
    application.shutdown();
  }
}
BENCHMARK(BM_FirstFramePreview)->Unit(benchmark::kMillisecond);

void BM_MapRenderCheck(benchmark::State& state) {
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    // Runs the whole check on the shared folder's map each iteration. A nonzero status throws with
    // the check's normal output as the message.
    const int status = run_map_render_check(inputs().folder.root, inputs().folder.map_path,
                                            maps::FootprintPolicy::EdgeByte4x4,
                                            maps::StoredGraphicsProfile::Slot8RuntimeTable, out, err);
    if (status != 0) throw std::runtime_error(out.str());
  }
}
BENCHMARK(BM_MapRenderCheck)->Unit(benchmark::kMillisecond);

// An idle screen for frames frames: the loop should take about the 16 ms pause a frame.
class IdleScreen final : public app::Screen {
 public:
  explicit IdleScreen(int frames) : frames_(frames) {}
  app::ScreenKind kind() const override { return app::ScreenKind::SandboxView; }
  void initialize(SDL_Window*, SDL_Renderer* renderer, std::ostream&) override { renderer_ = renderer; }
  // Keeps the loop running until render has counted frames_ frames. This runs only when an event
  // arrives, which is why render queues one on the last frame.
  void handle_event(const SDL_Event&, bool& running) override { running = drawn_ < frames_; }
  void update(double) override {}
  bool render() override {
    ++drawn_;
    // The user event pushed on the last frame makes sure there is an event pass to turn running
    // off.
    if (drawn_ == frames_) {
      SDL_Event done{};
      done.type = SDL_EVENT_USER;
      SDL_PushEvent(&done);
    }
    return SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) && SDL_RenderClear(renderer_) &&
           SDL_RenderPresent(renderer_);
  }
  void shutdown() override {}

 private:
  int frames_;
  int drawn_ = 0;
  SDL_Renderer* renderer_ = nullptr;
};

void BM_IdleLoopFramePacing(benchmark::State& state) {
  // One Application serves every iteration, and the hints are set once because SDL is started only
  // once here.
  use_headless_drivers();
  constexpr int frames = 30;
  app::Application application(std::make_unique<IdleScreen>(frames));
  if (!application.initialize()) throw std::runtime_error("application did not start");
  double looped_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh screen each iteration resets the drawn count. It is initialised by hand with the
    // existing window and renderer, because the Application itself is not initialised again.
    application.screen = std::make_unique<IdleScreen>(frames);
    application.screen->initialize(application.window.get(), application.renderer.get(), std::cout);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (application.run() != 0) throw std::runtime_error("idle loop failed");
    looped_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Total loop seconds over every frame drawn. For example, 3 iterations of 30 frames taking 1.44
  // s in all give 1.44 x 1000 / 90 = 16 ms per frame.
  state.counters["ms_per_frame"] = looped_seconds * 1000.0 / (frames * static_cast<double>(state.iterations()));
  application.shutdown();
}
// Three fixed iterations, since each one is about 30 frames of real pacing pauses. Real time is
// reported because the loop mostly waits.
BENCHMARK(BM_IdleLoopFramePacing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
