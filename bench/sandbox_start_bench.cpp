// Process start to the first presented frame of `--sandbox` on synthetic 84 and 226 maps,
// the built program run as a child process. Goal: within 1 s on synthetic data.
//
// SDL's dummy video driver writes every presented frame as a BMP into the working folder
// when asked to; the time runs from the spawn until the first such file appears.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;
namespace fs = std::filesystem;

// One all-buildable data folder per declared size, written once.
const fixtures::SyntheticDataFolder& data_folder(std::uint32_t declared_size) {
  static std::map<std::uint32_t, std::pair<std::unique_ptr<testing::TempDir>, fixtures::SyntheticDataFolder>> made;
  auto& entry = made[declared_size];
  if (!entry.first) {
    entry.first = std::make_unique<testing::TempDir>();
    fixtures::SyntheticDataOptions options;
    options.declared_size = declared_size;
    options.all_buildable = true;
    entry.second = fixtures::write_synthetic_data_folder(entry.first->path() / "game", options);
  }
  return entry.second;
}

bool frame_written(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".bmp") return true;
  }
  return false;
}

// Starts the program in frames with its output dropped; returns its process id.
pid_t spawn_sandbox(const fs::path& frames, const fixtures::SyntheticDataFolder& folder) {
  const std::string program = DUNMARROW_PROGRAM;
  const std::string data = folder.root.string();
  const std::string map = folder.map_path.generic_string();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(frames.c_str()) != 0) _exit(127);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl(program.c_str(), program.c_str(), "--data", data.c_str(), "--sandbox", map.c_str(), "--sandbox-rules",
          "sandbox-production-v2", "--sandbox-demo", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

void BM_SandboxProcessToFirstFrame(benchmark::State& state) {
  const fixtures::SyntheticDataFolder& folder = data_folder(static_cast<std::uint32_t>(state.range(0)));
  testing::TempDir frames;
  for (auto _ : state) {
    state.PauseTiming();
    for (const fs::directory_entry& entry : fs::directory_iterator(frames.path())) fs::remove(entry.path());
    state.ResumeTiming();
    const pid_t child = spawn_sandbox(frames.path(), folder);
    bool drawn = false;
    int status = 0;
    while (!drawn) {
      drawn = frame_written(frames.path());
      if (!drawn && waitpid(child, &status, WNOHANG) == child) break;
      if (!drawn) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.PauseTiming();
    if (!drawn) {
      state.SkipWithError("the sandbox ended before its first frame");
      break;
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    state.ResumeTiming();
  }
  state.counters["declared_size"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SandboxProcessToFirstFrame)->Arg(84)->Arg(226)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
