// The sandbox check of each rules profile with its resume and the routing check, end to end
// on the synthetic all-buildable 84 x 84 map, with each run's peak memory; and the save,
// read and restore of the resume pass on its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "checks/sandbox_check.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "persistence/save_reader.h"
#include "sandbox/sandbox_view.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;
namespace fs = std::filesystem;
using simulation::RulesProfile;

// Written once and shared by every benchmark here through data(); temp is declared before folder,
// so the directory exists when folder's initializer writes into it.
struct DataFolder {
  dunmarrow::testing::TempDir temp;
  fixtures::SyntheticDataFolder folder = [this] {
    fixtures::SyntheticDataOptions options;
    options.all_buildable = true;
    return fixtures::write_synthetic_data_folder(temp.path() / "game", options);
  }();
};

const DataFolder& data() {
  static const DataFolder made;
  return made;
}

// A stream buffer with no storage: every character goes to overflow, which returns it rather than
// EOF, so writes never fail and the check's normal output is dropped.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// Runs the check in a child process, so that its peak resident memory is its own; the
// child's exit status is the check's.
struct ChildRun {
  int status = -1;
  double peak_mib = 0.0;
};

ChildRun run_in_child(const std::function<int()>& check) {
  // Flushes every C stdio stream before forking, so text still buffered in the parent is not
  // written a second time by the child.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // _exit skips exit handlers and static destructors in the child, so objects such as the shared
    // data folder are torn down only by the parent.
    _exit(check());
  }
  int status = 0;
  rusage usage{};
  // wait4 both reaps the child and returns its resource usage, whose peak resident size covers
  // only that process.
  if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
  ChildRun run;
  // A child ended by a signal has no exit code and counts as -1, which finish treats as a failure.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#ifdef __APPLE__
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);  // bytes
#else
  // Example: a peak of 524288 KiB reports 512 MiB.
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kibibytes
#endif
  return run;
}

void finish(benchmark::State& state, const ChildRun& run) {
  // The peak is recorded even when the check failed.
  if (run.status != 0) state.SkipWithError("the check did not pass");
  state.counters["peak_MiB"] = run.peak_mib;
}

void BM_SandboxCheckWithResume(benchmark::State& state) {
  // Arguments 0 to 4 from DenseRange are cast straight to the rules profiles, one benchmark run
  // per profile.
  const auto rules = static_cast<RulesProfile>(state.range(0));
  const fixtures::SyntheticDataFolder& folder = data().folder;
  ChildRun run;
  for (auto _ : state) {
    run = run_in_child([&] {
      NullBuffer sink;
      std::ostream out(&sink);
      return run_sandbox_check(folder.root, folder.map_path.string(), rules, true, {}, {}, {}, out,
                               std::cerr);
    });
  }
  state.SetLabel(std::string(simulation::rules_profile_name(rules)));
  finish(state, run);
}
// One iteration per profile, each a whole child process; real time is used because the parent only
// waits, so its CPU time would miss the check's work.
BENCHMARK(BM_SandboxCheckWithResume)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_SandboxRoutingCheck(benchmark::State& state) {
  const fixtures::SyntheticDataFolder& folder = data().folder;
  ChildRun run;
  for (auto _ : state) {
    run = run_in_child([&] {
      NullBuffer sink;
      std::ostream out(&sink);
      return run_sandbox_routing_check(folder.root, folder.map_path.string(), out, std::cerr);
    });
  }
  finish(state, run);
}
BENCHMARK(BM_SandboxRoutingCheck)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The resume pass of a profile: the view's save, the save read back and the world restored
// from it, each timed on its own over the world after the resume pass's tick.
void BM_ResumePassSaveReadRestore(benchmark::State& state) {
  const auto rules = static_cast<RulesProfile>(state.range(0));
  const fixtures::SyntheticDataFolder& folder = data().folder;
  // Built before the view, so the view, declared later, is destroyed first while SDL is still up.
  dunmarrow::testing::HeadlessSdl sdl(1100, 700);
  dunmarrow::testing::TempDir saves;
  SandboxView view(maps::load_stored_map_session(folder.root, folder.map_path,
                                                 maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable),
                   true, rules);
  const fs::path save = saves.path() / "resume.json";
  view.configure_save(folder.root, folder.map_path, save, std::nullopt);
  view.initialize(sdl.window(), sdl.renderer());
  // LogisticsV1 is advanced 201 ticks and every other profile 1001, all before anything is timed.
  const std::uint64_t ticks = rules == RulesProfile::LogisticsV1 ? 201 : 1001;
  for (std::uint64_t tick = 0; tick < ticks; ++tick) view.tick_once();

  using clock = std::chrono::steady_clock;
  double save_seconds = 0.0;
  double read_seconds = 0.0;
  double restore_seconds = 0.0;
  // Each iteration splits its time at three clock reads; the three sums are averaged over the
  // iterations after the loop.
  for (auto _ : state) {
    const auto start = clock::now();
    view.save_now();
    const auto saved = clock::now();
    const persistence::SaveDocument document = persistence::read_save(save);
    const auto read = clock::now();
    simulation::World world = persistence::restore_save(document, folder.root, view.buildable_mask);
    const auto restored = clock::now();
    benchmark::DoNotOptimize(world.ticks);
    save_seconds += std::chrono::duration<double>(saved - start).count();
    read_seconds += std::chrono::duration<double>(read - saved).count();
    restore_seconds += std::chrono::duration<double>(restored - read).count();
  }
  const double runs = static_cast<double>(state.iterations());
  // Example: three iterations whose saves total 0.03 s give save_ms = 10.
  state.counters["save_ms"] = 1000.0 * save_seconds / runs;
  state.counters["read_ms"] = 1000.0 * read_seconds / runs;
  state.counters["restore_ms"] = 1000.0 * restore_seconds / runs;
  // Size of the file left by the last iteration's save.
  state.counters["save_KiB"] = static_cast<double>(fs::file_size(save)) / 1024.0;
  state.SetLabel(std::string(simulation::rules_profile_name(rules)));
}
BENCHMARK(BM_ResumePassSaveReadRestore)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
