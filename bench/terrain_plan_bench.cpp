// Interpreting a whole map and planning its textured terrain preview.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "maps/map_geometry.h"
#include "maps/terrain_interpretation.h"
#include "maps/terrain_render_plan.h"

namespace {

using namespace dunmarrow::maps;

// Every cell gets a different mix of flag bits, so every rule of the chain is exercised.
ParsedVeyrandMap mixed_map() {
  // Both grids are sized to stored_grid_cells, whatever the declared size of 226.
  ParsedVeyrandMap map;
  map.declared_size = 226;
  map.terrain.words.resize(stored_grid_cells);
  map.objects.words.resize(stored_grid_cells);
  // A fixed seed and a linear congruential step, wrapping modulo 2^32, give the same map on every
  // run.
  std::uint32_t state = 0x12345678u;
  for (std::size_t index = 0; index < stored_grid_cells; ++index) {
    state = state * 1664525u + 1013904223u;
    // ANDing the state with itself shifted by seven thins the set bits. Objects take only the top
    // two bits, so their values run 0 to 3.
    map.terrain.words[index] = state & (state >> 7);
    map.objects.words[index] = (state >> 29) & 0x3u;
  }
  return map;
}

void interpret_whole_map(benchmark::State& state) {
  const ParsedVeyrandMap map = mixed_map();
  for (auto _ : state) benchmark::DoNotOptimize(interpret_map(map));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stored_grid_cells));
}
BENCHMARK(interpret_whole_map);

void plan_textured_preview(benchmark::State& state) {
  const ParsedVeyrandMap map = mixed_map();
  const MapGeometry geometry(226);
  TerrainBindings bindings;
  // One binding for each of the 256 terrain values, only with objects value 0, each named by its
  // number.
  for (std::uint32_t terrain = 0; terrain < 256; ++terrain) {
    bindings.bindings[{terrain, 0}] = TerrainBinding{std::to_string(terrain), "tile", "", "", ""};
  }
  for (auto _ : state) benchmark::DoNotOptimize(make_terrain_render_plan(map, geometry, bindings));
}
BENCHMARK(plan_textured_preview);

}  // namespace
