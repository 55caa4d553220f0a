// Frame time of the stored graphics renderer on the software renderer for a full-size
// synthetic map of about 2000 distinct tile images, at the fitted zoom and at zoom 1, and
// the time to decode and upload 100 assets.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "render/stored_graphics_renderer.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;

// Frame size used both for the headless SDL target and for the camera viewport, so the fitted
// camera covers exactly the drawn area.
constexpr int frame_width = 1280;
constexpr int frame_height = 720;

struct Inputs {
  dunmarrow::testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;
  maps::StoredGraphicsPlan plan;  // planned, not rendered

  // Writes a synthetic data folder with declared size 226 and 2000 tile variants, then loads a
  // stored map session from it and keeps only its plan.
  Inputs() {
    fixtures::SyntheticDataOptions options;
    options.declared_size = 226;
    options.tile_variants = 2000;
    folder = fixtures::write_synthetic_data_folder(dir.path() / "game", options);
    plan = maps::load_stored_map_session(folder.root, folder.map_path,
                                         maps::FootprintPolicy::EdgeByte4x4,
                                         maps::StoredGraphicsProfile::Slot8RuntimeTable)
               .plan;
  }
};

// Built on first call and then shared, so the folder is written and planned once for every
// benchmark in the binary.
const Inputs& inputs() {
  static const Inputs made;
  return made;
}

dunmarrow::testing::HeadlessSdl& sdl() {
  static dunmarrow::testing::HeadlessSdl made(frame_width, frame_height);
  return made;
}

// One initialised renderer drawing into a 1280 x 720 target, shared by the frame benchmarks.
StoredGraphicsRenderer& full_renderer() {
  // The target is set before the renderer is made and initialised against the shared SDL renderer;
  // the static pointer keeps that one renderer for both frame benchmarks.
  static std::unique_ptr<StoredGraphicsRenderer> made = [] {
    sdl().use_target(frame_width, frame_height);
    auto renderer = std::make_unique<StoredGraphicsRenderer>(inputs().plan);
    renderer->initialize(sdl().renderer());
    return renderer;
  }();
  return *made;
}

scene::Camera2D frame_camera() {
  scene::Camera2D camera;
  camera.viewport_width = frame_width;
  camera.viewport_height = frame_height;
  return camera;
}

// Each iteration renders and then flushes, so the timed work includes executing the queued SDL
// draws, not only queuing them. A failure of either stops the run with SDL's error. The counters
// read the renderer's totals as they stand after the loop.
void run_frames(benchmark::State& state, const scene::Camera2D& camera) {
  StoredGraphicsRenderer& renderer = full_renderer();
  for (auto _ : state) {
    if (!renderer.render(camera, std::nullopt) || !SDL_FlushRenderer(sdl().renderer())) {
      state.SkipWithError(SDL_GetError());
      break;
    }
  }
  state.counters["items"] = static_cast<double>(renderer.item_draws);
  state.counters["texture_draws"] = static_cast<double>(renderer.texture_draws);
  state.counters["diagnostic_draws"] = static_cast<double>(renderer.diagnostic_draws);
  state.counters["textures"] = static_cast<double>(renderer.plan.texture_uploads);
}

void BM_RenderFittedZoom(benchmark::State& state) {
  scene::Camera2D camera = frame_camera();
  fit_stored_camera(full_renderer().plan, camera);
  state.counters["zoom"] = camera.zoom;
  run_frames(state, camera);
}
BENCHMARK(BM_RenderFittedZoom)->Unit(benchmark::kMillisecond);

// Fits first only to find which world point sits at the screen centre, then draws that point at
// zoom 1, so both frame benchmarks look at the same middle of the map.
void BM_RenderZoomOne(benchmark::State& state) {
  scene::Camera2D camera = frame_camera();
  fit_stored_camera(full_renderer().plan, camera);
  const scene::Point middle = camera.screen_to_world({frame_width * 0.5, frame_height * 0.5});
  camera.zoom = 1.0;
  camera.center_on(middle);
  run_frames(state, camera);
}
BENCHMARK(BM_RenderZoomOne)->Unit(benchmark::kMillisecond);

// Decoding and uploading the first 100 pending assets; the others are left out of the plan.
void BM_Initialize100Assets(benchmark::State& state) {
  // A copy, so the exclusions below leave the shared plan untouched. The counter only advances on
  // pending assets: the first 100 keep their status and the 101st onward become Excluded.
  maps::StoredGraphicsPlan plan = inputs().plan;
  std::uint64_t pending = 0;
  for (maps::StoredAsset& asset : plan.assets) {
    if (asset.status == maps::StoredStatus::DecodePending && ++pending > 100) {
      asset.status = maps::StoredStatus::Excluded;
    }
  }
  // Creates SDL here so its setup falls outside the timed loop.
  sdl();
  for (auto _ : state) {
    // Construction is untimed. The timed span is initialize, the upload check, shutdown and the
    // renderer's destruction at the end of the body.
    state.PauseTiming();
    StoredGraphicsRenderer renderer(plan);
    state.ResumeTiming();
    renderer.initialize(sdl().renderer());
    if (renderer.plan.texture_uploads != 100) {
      state.SkipWithError("expected 100 uploads");
      break;
    }
    renderer.shutdown();
  }
}
BENCHMARK(BM_Initialize100Assets)->Unit(benchmark::kMillisecond);

}  // namespace
