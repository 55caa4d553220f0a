// A stand-in for the sandbox view over a synthetic all-buildable map: the world, its mask,
// the demo layout placed through the world's commands and saves written like the view's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "persistence/save_document.h"
#include "persistence/save_writer.h"
#include "simulation/world.h"

namespace dunmarrow::checks::testing {

// One byte per cell, in the folder's own cell order: 1 for a Tile cell and 0 for any other.
// FakeView hands the same mask to the World and to the save writer.
inline std::vector<std::uint8_t> all_buildable_mask(const fixtures::SyntheticDataFolder& folder) {
  std::vector<std::uint8_t> mask(folder.cells.size(), 0);
  for (std::size_t index = 0; index < mask.size(); ++index) {
    mask[index] = folder.cells[index] == fixtures::SyntheticCell::Tile ? 1 : 0;
  }
  return mask;
}

// The first row, top to bottom then left to right, where every cell of an 11 x 5 block is
// buildable: room for every demo pattern, main row in the block's middle.
inline simulation::Cell demo_place(const simulation::World& world) {
  // The bounds keep the whole block inside the map: a height of 228 tries tops 0 through 223, and
  // a width of 228 tries x from 0 to 217.
  for (int top = 0; top + 5 <= world.height; ++top) {
    for (int x = 0; x + 11 <= world.width; ++x) {
      bool fits = true;
      for (int dy = 0; dy < 5 && fits; ++dy) {
        for (int dx = 0; dx < 11 && fits; ++dx) {
          fits = world.buildable({x + dx, top + dy});
        }
      }
      // The origin is the block's left column on its third row, so the rows y-1 through y+2 and
      // the columns x through x+10 that place_demo uses all lie inside the block.
      if (fits) return {x, top + 2};
    }
  }
  throw std::runtime_error("no demo place on the test map");
}

// Commands run in this order, and the first one the world refuses throws logic_error, with earlier
// placements still in the world.
inline void place_demo(simulation::World& world, simulation::RulesProfile rules,
                       simulation::Cell origin) {
  using simulation::CommandType;
  using simulation::RulesProfile;
  const int x = origin.x;
  const int y = origin.y;
  const auto run = [&world](CommandType type, int cx, int cy) {
    if (!world.execute({type, {cx, cy}}).accepted) throw std::logic_error("demo command refused");
  };
  // LogisticsV1 builds its own short row: a workshop, four roads, and a warehouse at x+5.
  if (rules == RulesProfile::LogisticsV1) {
    run(CommandType::PlaceWorkshop, x, y);
    for (int dx = 1; dx <= 4; ++dx) run(CommandType::PlaceRoad, x + dx, y);
    run(CommandType::PlaceWarehouse, x + 5, y);
    return;
  }
  run(CommandType::PlaceClaySource, x, y);
  run(CommandType::PlaceRoad, x + 1, y);
  run(CommandType::PlaceRoad, x + 2, y);
  run(CommandType::PlacePottery, x + 3, y);
  run(CommandType::PlaceRoad, x + 4, y);
  run(CommandType::PlaceRoad, x + 5, y);
  run(CommandType::PlaceWarehouse, x + 6, y);
  // HouseholdV3 extends the production row with two roads and a household at x+9.
  if (rules == RulesProfile::HouseholdV3) {
    run(CommandType::PlaceRoad, x + 7, y);
    run(CommandType::PlaceRoad, x + 8, y);
    run(CommandType::PlaceHousehold, x + 9, y);
    return;
  }
  if (rules == RulesProfile::ProductionV2) return;
  // Profiles past SettlementV4 also get a three-road run to a household at x+10, plus a household
  // at x+9 on each of the rows above and below, each reached by roads at x+7 and x+8.
  for (int dx = 7; dx <= 9; ++dx) run(CommandType::PlaceRoad, x + dx, y);
  run(CommandType::PlaceHousehold, x + 10, y);
  for (const int row : {y - 1, y + 1}) {
    run(CommandType::PlaceRoad, x + 7, row);
    run(CommandType::PlaceRoad, x + 8, row);
    run(CommandType::PlaceHousehold, x + 9, row);
  }
  if (rules == RulesProfile::SettlementV4) return;
  // Past SettlementV4 a second clay-to-pottery line runs on y+2, tied to the main row by roads at
  // (x+2, y+1) and (x+6, y+1).
  run(CommandType::PlaceClaySource, x, y + 2);
  run(CommandType::PlacePottery, x + 3, y + 2);
  run(CommandType::PlaceRoad, x + 1, y + 2);
  run(CommandType::PlaceRoad, x + 2, y + 2);
  run(CommandType::PlaceRoad, x + 2, y + 1);
  run(CommandType::PlaceRoad, x + 4, y + 2);
  run(CommandType::PlaceRoad, x + 5, y + 2);
  run(CommandType::PlaceRoad, x + 6, y + 2);
  run(CommandType::PlaceRoad, x + 6, y + 1);
}

struct FakeView {
  FakeView(const fixtures::SyntheticDataFolder& folder, simulation::RulesProfile rules,
           std::filesystem::path save)
      : buildable_mask(all_buildable_mask(folder)), data_root(folder.root),
        map_path(folder.map_path), save_path(std::move(save)) {
    // The world is always 228 by 228, whatever the size of the folder's cells; only its mask comes
    // from the folder.
    world = std::make_unique<simulation::World>(228, 228, buildable_mask, rules);
    demo_origin = demo_place(*world);
    place_demo(*world, rules, *demo_origin);
  }

  void tick_once() { world->tick(); }

  // Counts the couriers that stand somewhere, as a drawing would.
  bool render() {
    ++frames;
    couriers_drawn = 0;
    if (world->rules == simulation::RulesProfile::LogisticsV1) {
      couriers_drawn = world->courier_position() ? 1 : 0;
    } else {
      for (simulation::CourierId id = 1; id <= 5; ++id) {
        couriers_drawn += world->courier(id).enabled && world->courier_position(id) ? 1 : 0;
      }
    }
    return true;
  }

  // The save is written with no injected fault, and saves rises only after write_save returns.
  void save_now() {
    const persistence::SaveDocument document =
        persistence::make_document(data_root, map_path, buildable_mask, *world);
    persistence::write_save(save_path, document, data_root, buildable_mask,
                            platform::AtomicWriteFault::none);
    ++saves;
  }

  simulation::CommandResult execute(simulation::Command command) { return world->execute(command); }

  std::unique_ptr<simulation::World> world;
  std::vector<std::uint8_t> buildable_mask;
  std::optional<simulation::Cell> demo_origin;
  std::int32_t couriers_drawn = 0;
  std::filesystem::path data_root;
  std::filesystem::path map_path;
  std::filesystem::path save_path;
  std::uint64_t frames = 0;
  std::uint64_t saves = 0;
};

}  // namespace dunmarrow::checks::testing
