// Sandbox world costs on a full 228 by 228 grid: ticks, one applied command, snapshot and restore.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "simulation/world.h"

namespace {

using dunmarrow::simulation::Cell;
using dunmarrow::simulation::Command;
using dunmarrow::simulation::CommandType;
using dunmarrow::simulation::CourierId;
using dunmarrow::simulation::CourierPhase;
using dunmarrow::simulation::RulesProfile;
using dunmarrow::simulation::World;

constexpr int side = 228;

void place(World& world, CommandType type, Cell cell) {
  if (!world.execute(Command{type, cell}).changed) {
    throw std::logic_error("benchmark layout command refused");
  }
}

// A corridor winding over the whole grid: every even row is a road from x = 1 to 226, and
// the rows between are joined alternately at the right and the left end. Buildings stand in
// column 0, each touching the corridor at (1, y) of its even row.
World corridor_world() {
  World world(side, side, std::vector<std::uint8_t>(side * side, 1), RulesProfile::IndustryV5);
  for (int y = 0; y < side; y += 2) {
    for (int x = 1; x <= side - 2; ++x) {
      place(world, CommandType::PlaceRoad, {x, y});
    }
    if (y + 2 < side) {
      place(world, CommandType::PlaceRoad, {(y / 2) % 2 == 0 ? side - 2 : 1, y + 1});
    }
  }
  return world;
}

struct Layout {
  int clay_source;
  int pottery;
  int second_clay_source;
  int second_pottery;
  int warehouse;
  int households[4];
};

World industry_world(const Layout& rows) {
  World world = corridor_world();
  place(world, CommandType::PlaceClaySource, {0, rows.clay_source});
  place(world, CommandType::PlacePottery, {0, rows.pottery});
  place(world, CommandType::PlaceClaySource, {0, rows.second_clay_source});
  place(world, CommandType::PlacePottery, {0, rows.second_pottery});
  place(world, CommandType::PlaceWarehouse, {0, rows.warehouse});
  for (const int row : rows.households) {
    place(world, CommandType::PlaceHousehold, {0, row});
  }
  return world;
}

// Buildings a few corridor turns apart: routes of 450 to 1,800 cells.
World busy_world() {
  static const World warmed = [] {
    World world = industry_world({0, 4, 8, 12, 16, {20, 24, 28, 32}});
    // Run until all five couriers are on their way at once.
    for (int tick = 0; tick < 200000; ++tick) {
      world.tick();
      bool all_walking = true;
      for (CourierId id = 1; id <= 5; ++id) {
        all_walking = all_walking && world.courier(id).phase != CourierPhase::Idle;
      }
      if (all_walking && tick > 20000) {
        break;
      }
    }
    return world;
  }();
  return warmed;
}

void BM_IndustryTick(benchmark::State& state) {
  World world = busy_world();
  for (auto _ : state) {
    world.tick();
  }
  int walking = 0;
  for (CourierId id = 1; id <= 5; ++id) {
    walking += world.courier(id).phase != CourierPhase::Idle ? 1 : 0;
  }
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["couriers_walking_at_end"] = walking;
  state.counters["pottery_completed"] = static_cast<double>(world.pottery_completed_total);
}
BENCHMARK(BM_IndustryTick)->Unit(benchmark::kMicrosecond);

// Every route runs the length of the corridor, so each refresh searches most of its cells.
void BM_AppliedCommandRefreshesRoutes(benchmark::State& state) {
  World world = industry_world({0, 226, 2, 224, 112, {110, 114, 116, 118}});
  // A dead end off the corridor's last row: placing or removing it changes no route.
  const Cell spur{100, 227};
  bool present = false;
  for (auto _ : state) {
    world.execute(Command{present ? CommandType::RemoveRoad : CommandType::PlaceRoad, spur});
    present = !present;
  }
  std::size_t route_cells = world.courier(1).route ? world.courier(1).route->size() : 0;
  state.counters["clay_route_cells"] = static_cast<double>(route_cells);
}
BENCHMARK(BM_AppliedCommandRefreshesRoutes)->Unit(benchmark::kMicrosecond);

void BM_SnapshotAndRestore(benchmark::State& state) {
  const World world = busy_world();
  for (auto _ : state) {
    const auto snapshot = world.snapshot();
    World restored = World::restore(snapshot, world.buildable_mask);
    benchmark::DoNotOptimize(restored.ticks);
  }
  state.counters["roads"] = static_cast<double>(world.snapshot().roads.size());
}
BENCHMARK(BM_SnapshotAndRestore)->Unit(benchmark::kMicrosecond);

}  // namespace
