// Small sandbox worlds built through placement commands, as a player would build them.
#include "persistence/test_worlds.h"

#include <stdexcept>
#include <string>

namespace dunmarrow::persistence::testing {

using simulation::Cell;
using simulation::Command;
using simulation::CommandType;
using simulation::RulesProfile;

namespace {

void place(simulation::World& world, CommandType type, Cell cell) {
  const auto result = world.execute(Command{type, cell});
  if (!result.accepted) {
    throw std::logic_error(std::string("test world command refused: ") + result.message);
  }
}

}  // namespace

std::vector<unsigned char> open_mask() {
  return std::vector<unsigned char>(world_width * world_height, 1);
}

simulation::World busy_world(RulesProfile rules) {
  simulation::World world(world_width, world_height, open_mask(), rules);
  for (int x = 1; x <= 14; ++x) place(world, CommandType::PlaceRoad, {x, 5});
  if (rules == RulesProfile::LogisticsV1) {
    place(world, CommandType::PlaceWorkshop, {0, 5});
    place(world, CommandType::PlaceWarehouse, {15, 5});
    return world;
  }
  place(world, CommandType::PlaceClaySource, {1, 4});
  place(world, CommandType::PlacePottery, {5, 4});
  place(world, CommandType::PlaceWarehouse, {9, 4});
  if (rules == RulesProfile::ProductionV2) return world;
  place(world, CommandType::PlaceHousehold, {3, 6});
  if (rules == RulesProfile::HouseholdV3) return world;
  place(world, CommandType::PlaceHousehold, {7, 6});
  place(world, CommandType::PlaceHousehold, {11, 6});
  place(world, CommandType::PlaceHousehold, {13, 6});
  if (rules == RulesProfile::SettlementV4) return world;
  place(world, CommandType::PlaceClaySource, {2, 4});
  place(world, CommandType::PlacePottery, {12, 4});
  return world;
}

void advance(simulation::World& world, std::uint64_t ticks) {
  for (std::uint64_t i = 0; i < ticks; ++i) {
    // Cut the road between the potteries and the warehouse for a while; a courier on
    // that cell makes the removal a refusal, which is fine too.
    if (world.ticks % 500 == 240) world.execute(Command{CommandType::RemoveRoad, {8, 5}});
    if (world.ticks % 500 == 300) world.execute(Command{CommandType::PlaceRoad, {8, 5}});
    world.tick();
  }
}

}  // namespace dunmarrow::persistence::testing
