// One stored-graphics frame of the map debug view over a full-size synthetic map of about
// 2000 distinct images, on SDL's software renderer at the application's 1100 x 700.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"
#include "viewers/map_debug_view.h"

namespace {

using namespace dunmarrow;

void BM_MapDebugStoredFrame(benchmark::State& state) {
  dunmarrow::testing::TempDir dir;
  fixtures::SyntheticDataOptions options;
  options.declared_size = 226;
  options.tile_variants = 2000;
  const fixtures::SyntheticDataFolder folder =
      fixtures::write_synthetic_data_folder(dir.path() / "game", options);
  maps::StoredMapSession session = maps::load_stored_map_session(
      folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
      maps::StoredGraphicsProfile::Slot8RuntimeTable);
  dunmarrow::testing::HeadlessSdl sdl(1100, 700);
  sdl.use_target(1100, 700);
  MapDebugView view(std::move(session.map), maps::RawLayer::TerrainRaw,
                    maps::MapViewMode::StoredGraphicsPreview, std::nullopt,
                    std::move(session.plan));
  // The summaries and the viewport line are not part of the figure.
  std::ostringstream quiet;
  std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
  view.initialize(sdl.window(), sdl.renderer());
  if (state.range(0) != 0) view.zoom_textured({550.0, 350.0}, std::pow(1.15, 6.0));
  for (auto _ : state) {
    if (!view.render()) state.SkipWithError(SDL_GetError());
  }
  std::cout.rdbuf(saved);
  state.counters["texture_draws"] = static_cast<double>(view.stored_texture_draws());
  state.counters["diagnostic_draws"] = static_cast<double>(view.stored_diagnostic_draws());
  view.shutdown();
}
// 0: the fitted overview; 1: after the render check's zoom step about the centre.
BENCHMARK(BM_MapDebugStoredFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
