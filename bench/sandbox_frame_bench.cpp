// A whole sandbox frame at 1280 x 720 on the software renderer, fitted to the full map, with
// an empty world and with 2000 roads, 9 buildings and 5 couriers, in the merged depth order
// and with the legacy painter; and building, sorting and merging the draw instances alone.
// Every benchmark counts the C++ allocations made per frame after a first, warming frame.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "sandbox/demo_layout.h"
#include "sandbox/depth_order.h"
#include "sandbox/sandbox_view.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace {

// Counted by the replaced operator new; the address sanitizer keeps its own, so a sanitized
// build counts nothing and only the list's capacity is checked there.
std::uint64_t allocations = 0;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool allocations_counted = false;
#else
constexpr bool allocations_counted = true;
#endif

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Out of line, so the compiler does not pair an inlined free with a new-expression.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace {

using namespace dunmarrow;
using simulation::Cell;
using simulation::CommandType;
using simulation::Object;

constexpr int frame_width = 1280;
constexpr int frame_height = 720;

struct Inputs {
  dunmarrow::testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;

  Inputs() {
    fixtures::SyntheticDataOptions options;
    options.declared_size = 226;
    options.all_buildable = true;
    folder = fixtures::write_synthetic_data_folder(dir.path() / "game", options);
  }
};

const Inputs& inputs() {
  static const Inputs made;
  return made;
}

dunmarrow::testing::HeadlessSdl& sdl() {
  static dunmarrow::testing::HeadlessSdl made(frame_width, frame_height);
  return made;
}

std::size_t count_objects(const simulation::World& world, Object object) {
  std::size_t count = 0;
  for (const Object o : world.objects) count += o == object ? 1 : 0;
  return count;
}

// The industry demo's eight buildings, a fourth household, roads on free cells row by row up
// to 2000 in all, and 300 ticks so that the five couriers are out walking.
void populate(simulation::World& world) {
  const Cell origin = sandbox_ui::place_demo_layout(world, simulation::RulesProfile::IndustryV5);
  for (int dx = -2; dx <= 12 && world.next_household_id < 8; ++dx) {
    world.execute({CommandType::PlaceHousehold, {origin.x + dx, origin.y + 3}});
  }
  std::size_t roads = count_objects(world, Object::Road);
  for (int y = 0; y < world.height && roads < 2000; y += 2) {
    for (int x = 0; x < world.width && roads < 2000; ++x) {
      if (world.execute({CommandType::PlaceRoad, {x, y}}).changed) ++roads;
    }
  }
  for (int k = 0; k < 300; ++k) world.tick();
}

std::unique_ptr<SandboxView> make_view(bool busy) {
  auto session = maps::load_stored_map_session(inputs().folder.root, inputs().folder.map_path,
                                               maps::FootprintPolicy::EdgeByte4x4,
                                               maps::StoredGraphicsProfile::Slot8RuntimeTable);
  auto view = std::make_unique<SandboxView>(std::move(session), false, simulation::RulesProfile::IndustryV5);
  view->input.mouse_state = [](float* x, float* y) {
    *x = -1.0f;
    *y = -1.0f;
    return SDL_MouseButtonFlags{0};
  };
  view->input.keyboard_state = [](int* count) {
    *count = 0;
    return static_cast<const bool*>(nullptr);
  };
  sdl().use_target(frame_width, frame_height);
  view->initialize(sdl().window(), sdl().renderer());
  if (busy) populate(*view->world);
  view->reset_camera();
  return view;
}

SandboxView& view(bool busy) {
  // SDL and the data first, so that the views are destroyed before SDL quits.
  sdl();
  inputs();
  static std::unique_ptr<SandboxView> empty_view;
  static std::unique_ptr<SandboxView> busy_view;
  std::unique_ptr<SandboxView>& slot = busy ? busy_view : empty_view;
  if (!slot) slot = make_view(busy);
  return *slot;
}

void report_world(benchmark::State& state, const SandboxView& v) {
  state.counters["roads"] = static_cast<double>(count_objects(*v.world, Object::Road));
  state.counters["buildings"] = static_cast<double>(v.placed_buildings().size());
  state.counters["instances"] = static_cast<double>(v.draw_instances.size());
  state.counters["stored_items"] = static_cast<double>(v.stored_renderer.items.size());
}

// Arguments: world (0 empty, 1 busy), painter (1 merged, 0 legacy).
void BM_SandboxFrame(benchmark::State& state) {
  SandboxView& v = view(state.range(0) == 1);
  v.depth_painter_unified = state.range(1) == 1;
  if (!v.render()) state.SkipWithError(SDL_GetError());
  const std::uint64_t before = allocations;
  for (auto _ : state) {
    if (!v.render() || !SDL_FlushRenderer(sdl().renderer())) {
      state.SkipWithError(SDL_GetError());
      break;
    }
  }
  if (allocations_counted) {
    state.counters["allocations_per_frame"] = static_cast<double>(allocations - before) /
                                              static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  }
  state.counters["couriers_drawn"] = v.couriers_drawn;
  state.counters["sandbox_before_stored"] = static_cast<double>(v.sandbox_before_stored_count);
  report_world(state, v);
  v.depth_painter_unified = true;
}
BENCHMARK(BM_SandboxFrame)
    ->ArgNames({"busy", "merged"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// Rebuilding and sorting the list, and merging it with the stored list with nothing drawn:
// the part of a frame that the merged order adds. It must not allocate after the first frame.
void BM_BuildAndMergeInstances(benchmark::State& state) {
  SandboxView& v = view(state.range(0) == 1);
  const auto merge = [&] {
    v.build_draw_instances();
    DepthMergeCounts counts;
    std::uint64_t drawn = 0;
    merge_by_depth(std::span<const StoredDrawItem>(v.stored_renderer.items),
                   std::span<const SandboxView::DrawInstance>(v.draw_instances),
                   [&](std::uint64_t k) {
                     drawn += k;
                     return true;
                   },
                   [&](const SandboxView::DrawInstance& item) {
                     drawn += item.id;
                     return true;
                   },
                   counts);
    benchmark::DoNotOptimize(drawn);
    return counts;
  };
  merge();
  const std::uint64_t before = allocations;
  const std::size_t capacity = v.draw_instances.capacity();
  DepthMergeCounts counts;
  for (auto _ : state) counts = merge();
  const std::uint64_t made = allocations - before;
  if (made != 0 || v.draw_instances.capacity() != capacity) state.SkipWithError("allocated after the first frame");
  if (allocations_counted) {
    state.counters["allocations_per_frame"] = static_cast<double>(made) / static_cast<double>(state.iterations());
  }
  state.counters["sandbox_before_stored"] = static_cast<double>(counts.sandbox_before_stored);
  report_world(state, v);
}
BENCHMARK(BM_BuildAndMergeInstances)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The list alone: the world pass over 228 x 228 cells, the couriers and the sort.
void BM_BuildDrawInstances(benchmark::State& state) {
  SandboxView& v = view(state.range(0) == 1);
  v.build_draw_instances();
  const std::uint64_t before = allocations;
  for (auto _ : state) {
    v.build_draw_instances();
    benchmark::DoNotOptimize(v.draw_instances.data());
  }
  if (allocations != before) state.SkipWithError("allocated after the first frame");
  report_world(state, v);
}
BENCHMARK(BM_BuildDrawInstances)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
