// Scene manifest loading with 64 aliases, and frames of a 32 x 32 scene with 256 objects
// on the software renderer at 1100 x 700.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <string>

#include <nlohmann/json.hpp>

#include "fixtures/scene_folder.h"
#include "render/scene_renderer.h"
#include "scene/scene_manifest.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;
namespace fx = dunmarrow::fixtures;

// 64 aliases over the scene archive, a checkerboard of overrides and 256 objects.
nlohmann::json large_manifest() {
  nlohmann::json document = fx::scene_manifest(32, 32);
  document["assets"]["sand"] = fx::scene_asset(fx::scene_archive, fx::SandTile, 39, 0);
  document["assets"]["marker"] = fx::scene_asset(fx::scene_archive, fx::Marker, 3, 5);
  // Adds spare10 to spare70, 61 aliases beside sand and marker.
  for (int i = 0; i < 61; ++i) document["assets"]["spare" + std::to_string(10 + i)] = fx::grass_asset();
  for (int y = 0; y < 32; ++y) {
    // x starts at y % 2 and steps by 2, so each row gets 16 sand overrides in alternating columns,
    // 512 in all.
    for (int x = (y % 2); x < 32; x += 2) document["terrain"]["overrides"].push_back({{"x", x}, {"y", y}, {"asset", "sand"}});
  }
  for (int i = 0; i < 256; ++i) {
    // Places the 256 objects on a 16 x 16 grid two cells apart at cell centres: i = 17 gives x =
    // 2.5, y = 2.5.
    document["objects"].push_back(
        {{"id", "object" + std::to_string(i)}, {"asset", "marker"}, {"x", (i % 16) * 2 + 0.5}, {"y", (i / 16) * 2 + 0.5}});
  }
  return document;
}

struct Folder {
  testing::TempDir dir;
  std::filesystem::path root = dir.path() / "game";
  std::filesystem::path manifest = dir.path() / "scene.json";
  Folder() {
    fx::write_scene_folder(root);
    fx::write_text(manifest, large_manifest().dump());
  }
};

const Folder& folder() {
  // Written on first use and shared by both benchmarks.
  static const Folder made;
  return made;
}

void load_scene_64_aliases(benchmark::State& state) {
  const Folder& data = folder();
  for (auto _ : state) {
    scene::Scene loaded = scene::load_scene(data.root, data.manifest);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(load_scene_64_aliases)->Unit(benchmark::kMillisecond);

void scene_frame_32x32_256_objects(benchmark::State& state) {
  // Override priority forces the dummy driver, so no display is needed.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  // SDL3's SDL_Init returns false on failure.
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 1100, 700, SDL_WINDOW_HIDDEN);
  // Left null when the window failed, so one check covers both failures.
  SDL_Renderer* renderer = window == nullptr ? nullptr : SDL_CreateRenderer(window, "software");
  if (renderer == nullptr) {
    state.SkipWithError(SDL_GetError());
    SDL_Quit();
    return;
  }
  {
    // Kept in an inner scope so it is destroyed before the SDL renderer and window it was
    // initialized with are.
    SceneRenderer scene_renderer(scene::load_scene(folder().root, folder().manifest));
    scene_renderer.initialize(renderer);
    scene::Camera2D camera;
    camera.viewport_width = 1100;
    camera.viewport_height = 700;
    camera.zoom = 0.5;
    // Centres the view on the projected middle cell of the 32 x 32 scene.
    camera.center_on(scene::project({16, 16}));
    for (auto _ : state) {
      if (!scene_renderer.render(camera, true, scene::Cell{3, 4})) state.SkipWithError(SDL_GetError());
    }
    // Instance count of the last frame drawn.
    state.counters["drawn"] = static_cast<double>(scene_renderer.drawn_instances);
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(scene_frame_32x32_256_objects)->Unit(benchmark::kMillisecond);

}  // namespace
