// From the menu session's initialize to its first presented main-menu frame, on a synthetic
// data folder holding 1 or 500 maps: reading the settings, checking the data folder (every
// map's container and part are probed) and drawing.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "fixtures/synthetic_data_folder.h"
#include "menu/menu_session.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;

// Any attempt to open a folder or file chooser throws, so a first frame that needed a dialog fails
// the run instead of waiting.
class NoChooser final : public menu::DialogAdapter {
 public:
  void open_folder(SDL_Window*, menu::DialogCallback) override { throw std::runtime_error("no chooser"); }
  void open_file(SDL_Window*, menu::DialogCallback) override { throw std::runtime_error("no chooser"); }
  void cancel_pending() override {}
};

struct DataFolder {
  dunmarrow::testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;

  explicit DataFolder(int maps) {
    folder = fixtures::write_synthetic_data_folder(dir.path() / "game", {.declared_size = 226});
    // Starting at 1 makes maps the total count including the folder's own map at map_path. The
    // copies go under Maps as Copy1.map onward.
    for (int i = 1; i < maps; ++i) {
      std::filesystem::copy_file(folder.root / folder.map_path,
                                 folder.root / "Maps" / ("Copy" + std::to_string(i) + ".map"));
    }
  }
};

// One folder per map count, built on first request and kept for the life of the process.
const DataFolder& data_folder(int maps) {
  static std::map<int, std::unique_ptr<DataFolder>> made;
  auto& slot = made[maps];
  if (!slot) slot = std::make_unique<DataFolder>(maps);
  return *slot;
}

void BM_MenuFirstMainMenuFrame(benchmark::State& state) {
  const int maps = static_cast<int>(state.range(0));
  const DataFolder& data = data_folder(maps);
  // SDL, the hidden window and the renderer are made once outside the loop, so only the session's
  // own work is timed.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(SDL_GetError());
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  if (!SDL_CreateWindowAndRenderer("Dunmarrow bench", 1100, 700, SDL_WINDOW_HIDDEN, &window, &renderer)) {
    throw std::runtime_error(SDL_GetError());
  }
  // A single empty folder, passed as the session's second path in every iteration.
  dunmarrow::testing::TempDir app;
  for (auto _ : state) {
    // A new session each iteration, so every iteration reads the settings and probes the data
    // folder again.
    menu::MenuSession session(data.folder.root, app.path(), std::make_unique<NoChooser>());
    session.initialize(window, renderer);
    // The session must reach the main menu and draw; otherwise the run stops with an error.
    if (session.state != menu::MenuSession::State::MainMenu || !session.render()) {
      state.SkipWithError("the main menu did not open");
      break;
    }
  }
  state.counters["maps"] = maps;
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(BM_MenuFirstMainMenuFrame)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
