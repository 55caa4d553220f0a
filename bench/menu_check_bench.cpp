// Wall time of the menu check: the setup run without data, and the whole new-sandbox, save
// and reload script on synthetic data folders whose map declares 84 and 226 cells.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "checks/menu_check.h"
#include "fixtures/synthetic_data_folder.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;
namespace fs = std::filesystem;

// A new app folder per run, since the check insists on one that does not exist yet.
void run_once(benchmark::State& state, const testing::TempDir& temp, const fs::path& data, int run) {
  std::string app = (temp.path() / "app").string();
  app.append(std::to_string(run));
  const std::string data_text = data.string();
  std::vector<std::string_view> arguments = {"dunmarrow", "--menu-check", "--app-root", app};
  if (!data.empty()) {
    arguments.insert(arguments.end(), {"--data", data_text, "--industry"});
  }
  std::ostringstream out;
  std::ostringstream err;
  if (run_menu_check(arguments, out, err) != 0) state.SkipWithError(err.str().c_str());
}

void BM_MenuCheckSetup(benchmark::State& state) {
  testing::TempDir temp;
  int run = 0;
  for (auto _ : state) run_once(state, temp, {}, run++);
}
BENCHMARK(BM_MenuCheckSetup)->Unit(benchmark::kMillisecond);

void BM_MenuCheckIndustry(benchmark::State& state) {
  testing::TempDir temp;
  fixtures::SyntheticDataOptions options;
  options.declared_size = static_cast<std::uint32_t>(state.range(0));
  options.all_buildable = true;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(temp.path() / "data", options);
  int run = 0;
  for (auto _ : state) run_once(state, temp, data.root, run++);
}
BENCHMARK(BM_MenuCheckIndustry)->Arg(84)->Arg(226)->Unit(benchmark::kMillisecond);

}  // namespace
