// Road drag planning (every pointer move), the all-or-nothing commit (a world copy) and the
// worst-case demo search on a mask with no fitting place.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sandbox/demo_layout.h"
#include "sandbox/sandbox_ui.h"
#include "simulation/world.h"

namespace {

using dunmarrow::simulation::Cell;
using dunmarrow::simulation::RulesProfile;
using dunmarrow::simulation::World;

World open_world(RulesProfile rules) {
  return World(228, 228, std::vector<std::uint8_t>(228 * 228, 1), rules);
}

void BM_PlanRoad255Steps(benchmark::State& state) {
  const World world = open_world(RulesProfile::IndustryV5);
  for (auto _ : state) {
    auto plan = dunmarrow::sandbox_ui::plan_road(world, Cell{10, 10}, Cell{210, 65});
    benchmark::DoNotOptimize(plan.cells.data());
  }
}
BENCHMARK(BM_PlanRoad255Steps)->Unit(benchmark::kMicrosecond);

void BM_CommitRoad255Steps(benchmark::State& state) {
  const World start = open_world(RulesProfile::IndustryV5);
  for (auto _ : state) {
    state.PauseTiming();
    World world = start;
    const auto plan = dunmarrow::sandbox_ui::plan_road(world, Cell{10, 10}, Cell{210, 65});
    std::string message;
    state.ResumeTiming();
    benchmark::DoNotOptimize(dunmarrow::sandbox_ui::commit_road(world, plan, message));
  }
}
BENCHMARK(BM_CommitRoad255Steps)->Unit(benchmark::kMillisecond);

// Every other cell buildable: runs of one, so no pattern fits anywhere.
void BM_DemoSearchWithoutAPlace(benchmark::State& state) {
  const auto rules = static_cast<RulesProfile>(state.range(0));
  std::vector<std::uint8_t> mask(228 * 228, 0);
  for (std::size_t i = 0; i < mask.size(); i += 2) mask[i] = 1;
  const World world(228, 228, mask, rules);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dunmarrow::sandbox_ui::find_demo_origin(world, rules));
  }
}
BENCHMARK(BM_DemoSearchWithoutAPlace)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
