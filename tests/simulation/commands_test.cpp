// Placement commands: refusals, counters, slot and courier assignment, and path cuts.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "simulation/world.h"
#include "simulation/layout.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

using testing::layout_world;

// Checks World::validate and World::execute for placement commands on worlds built from text rows
// by layout_world. validate reports the first refusal that applies and leaves canonical_state
// unchanged. execute numbers every command, refused ones included, advances road_revision only
// when roads actually change, and gives new buildings and couriers slots in a fixed order. An
// exhausted road counter causes a refusal, while an exhausted command counter throws. Removing a
// road a walking courier has yet to reach cuts its path and marks it for rerouting.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// accepted and changed differ for "Road already present", which is accepted but changes nothing.
struct CommandCase {
  const char* name;
  RulesProfile rules;
  std::vector<std::string> rows;
  CommandType type;
  Cell cell;
  const char* message;
  bool accepted;
  bool changed;
};

TEST(CommandValidationTest, GivesTheFirstRuleThatApplies) {
  // In the layout rows, '.' is empty and 'x' is unbuildable, as the (2, 1) case shows. '#' is a
  // road, and the letters are buildings: C clay source, P pottery, W warehouse, K workshop, H
  // household.
  const std::vector<std::string> empty = {"....", "..x.", "...."};
  // The order of the cases fixes the order of the checks. An unknown type wins even at cell (-5,
  // -5), and profile availability is checked before bounds at (-1, 0).
  const CommandCase cases[] = {
      {"type 7 outside", RulesProfile::IndustryV5, empty, static_cast<CommandType>(7), {-5, -5},
       "Unknown placement command", false, false},
      {"negative type", RulesProfile::IndustryV5, empty, static_cast<CommandType>(-1), {0, 0},
       "Unknown placement command", false, false},
      {"removal under logistics", RulesProfile::LogisticsV1, empty, CommandType::RemoveRoad,
       {-1, 0}, "Command unavailable in selected rules profile", false, false},
      {"workshop under production", RulesProfile::ProductionV2, empty,
       CommandType::PlaceWorkshop, {0, 0}, "Command unavailable in selected rules profile",
       false, false},
      {"clay source under logistics", RulesProfile::LogisticsV1, empty,
       CommandType::PlaceClaySource, {0, 0}, "Command unavailable in selected rules profile",
       false, false},
      {"household under production", RulesProfile::ProductionV2, empty,
       CommandType::PlaceHousehold, {0, 0}, "Command unavailable in selected rules profile",
       false, false},
      {"outside", RulesProfile::ProductionV2, empty, CommandType::PlaceRoad, {4, 0},
       "Outside sandbox grid", false, false},
      {"removal of nothing", RulesProfile::ProductionV2, empty, CommandType::RemoveRoad, {0, 0},
       "No sandbox road at cell", false, false},
      {"removal of a building", RulesProfile::ProductionV2, {"C..."}, CommandType::RemoveRoad,
       {0, 0}, "No sandbox road at cell", false, false},
      {"removal ignores the mask", RulesProfile::ProductionV2, {"#..."},
       CommandType::RemoveRoad, {0, 0}, "Road removed", true, true},
      {"unbuildable", RulesProfile::ProductionV2, empty, CommandType::PlaceRoad, {2, 1},
       "Not sandbox-buildable", false, false},
      {"road on road", RulesProfile::ProductionV2, {"#..."}, CommandType::PlaceRoad, {0, 0},
       "Road already present", true, false},
      {"road on building", RulesProfile::ProductionV2, {"W..."}, CommandType::PlaceRoad, {0, 0},
       "Cell already occupied", false, false},
      {"building on road", RulesProfile::ProductionV2, {"#..."}, CommandType::PlacePottery,
       {0, 0}, "Cell already occupied", false, false},
      {"second workshop", RulesProfile::LogisticsV1, {"K..."}, CommandType::PlaceWorkshop,
       {1, 0}, "Workshop already exists", false, false},
      {"second logistics warehouse", RulesProfile::LogisticsV1, {"W..."},
       CommandType::PlaceWarehouse, {1, 0}, "Warehouse already exists", false, false},
      {"second production warehouse", RulesProfile::SettlementV4, {"W..."},
       CommandType::PlaceWarehouse, {1, 0}, "Warehouse already exists", false, false},
      {"second household in v3", RulesProfile::HouseholdV3, {"H..."},
       CommandType::PlaceHousehold, {1, 0}, "Household already exists", false, false},
      {"fifth household in v4", RulesProfile::SettlementV4, {"HHHH."},
       CommandType::PlaceHousehold, {4, 0}, "Four-household limit reached", false, false},
      {"fifth household in v5", RulesProfile::IndustryV5, {"HHHH."},
       CommandType::PlaceHousehold, {4, 0}, "Household already exists", false, false},
      {"second clay source in v2", RulesProfile::ProductionV2, {"C..."},
       CommandType::PlaceClaySource, {1, 0}, "Clay source limit reached", false, false},
      {"second pottery in v4", RulesProfile::SettlementV4, {"P..."},
       CommandType::PlacePottery, {1, 0}, "Pottery limit reached", false, false},
      {"third clay source in v5", RulesProfile::IndustryV5, {"CC.."},
       CommandType::PlaceClaySource, {2, 0}, "Clay source limit reached", false, false},
      {"third pottery in v5", RulesProfile::IndustryV5, {"PP.."}, CommandType::PlacePottery,
       {2, 0}, "Pottery limit reached", false, false},
      {"placed", RulesProfile::HouseholdV3, empty, CommandType::PlaceHousehold, {0, 0}, "Placed",
       true, true},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world = layout_world(c.rules, c.rows);
    const std::string before = world.canonical_state();
    const CommandResult result = world.validate({c.type, c.cell});
    EXPECT_STREQ(result.message, c.message);
    EXPECT_EQ(result.accepted, c.accepted);
    EXPECT_EQ(result.changed, c.changed);
    // validate reports the number the command would take, command_sequence + 1, without storing
    // it.
    EXPECT_EQ(result.sequence, world.command_sequence + 1);
    // The canonical state string works as a snapshot, showing that validate changed nothing.
    EXPECT_EQ(world.canonical_state(), before);
  }
}

TEST(CommandValidationTest, ProductionIdLimitNeedsFreeExtraIds) {
  World world = layout_world(RulesProfile::IndustryV5, {"C...", "P..."});
  // Production ids 8 and 9 are the extra slots (see SecondProductionBuildingsTakeExtraIdsInOrder),
  // so 10 means none are left.
  world.next_production_id = 10;
  EXPECT_STREQ(world.validate({CommandType::PlaceClaySource, {1, 0}}).message,
               "Production ID limit reached");
  world.next_production_id = 9;
  // Id 9 is still free, but courier id 6 is one past the last courier slot (5). A pottery needs
  // both, so it is still refused.
  world.next_courier_id = 6;
  EXPECT_STREQ(world.validate({CommandType::PlacePottery, {1, 1}}).message,
               "Production ID limit reached");
}

TEST(CommandValidationTest, ExhaustedCountersRefuseOrThrow) {
  World world = layout_world(RulesProfile::ProductionV2, {"#..."});
  world.roads_placed_total = max_u64;
  EXPECT_STREQ(world.validate({CommandType::PlaceRoad, {1, 0}}).message,
               "Road counter exhausted");
  // The full roads_placed_total only blocks roads, so a warehouse is still placed.
  EXPECT_STREQ(world.validate({CommandType::PlaceWarehouse, {1, 0}}).message, "Placed");
  world.roads_removed_total = max_u64;
  EXPECT_STREQ(world.validate({CommandType::RemoveRoad, {0, 0}}).message,
               "Road counter exhausted");
  world.roads_removed_total = 0;
  world.road_revision = max_u64;
  // A warehouse is refused once road_revision is at its maximum, so building placement also
  // depends on that counter.
  EXPECT_STREQ(world.validate({CommandType::PlaceWarehouse, {1, 0}}).message,
               "Road counter exhausted");
  EXPECT_STREQ(world.validate({CommandType::RemoveRoad, {0, 0}}).message,
               "Road counter exhausted");

  // At the command counter's limit, validate and execute both throw instead of returning a
  // refusal, and the state stays unchanged.
  world.command_sequence = max_u64;
  const std::string before = world.canonical_state();
  EXPECT_THROW_MSG(world.validate({CommandType::PlaceRoad, {1, 0}}), std::overflow_error,
                   "sandbox command counter exhausted");
  EXPECT_THROW(world.execute({CommandType::PlaceRoad, {1, 0}}), std::overflow_error);
  EXPECT_EQ(world.canonical_state(), before);
}

TEST(CommandExecutionTest, CountsEveryCommandAndRevisesOnlyChanges) {
  World world = layout_world(RulesProfile::ProductionV2, {"#...", "...."});
  const std::uint64_t revision = world.road_revision;
  const std::uint64_t sequence = world.command_sequence;
  world.ticks = 17;

  // A refused command still uses up a sequence number and is stamped with the current tick.
  const CommandResult refused = world.execute({CommandType::RemoveRoad, {3, 1}});
  EXPECT_EQ(refused.sequence, sequence + 1);
  EXPECT_EQ(refused.tick, 17u);
  const CommandResult present = world.execute({CommandType::PlaceRoad, {0, 0}});
  EXPECT_STREQ(present.message, "Road already present");
  EXPECT_EQ(present.sequence, sequence + 2);
  // Placing a road on an existing road is counted as a command but leaves road_revision and
  // roads_placed_total alone. The layout's single road already counts as 1 placed.
  EXPECT_EQ(world.road_revision, revision);
  EXPECT_EQ(world.roads_placed_total, 1u);

  const CommandResult placed = world.execute({CommandType::PlaceRoad, {1, 0}});
  EXPECT_EQ(placed.sequence, sequence + 3);
  EXPECT_EQ(world.command_sequence, sequence + 3);
  EXPECT_EQ(world.road_revision, revision + 1);
  EXPECT_EQ(world.roads_placed_total, 2u);
  const CommandResult removed = world.execute({CommandType::RemoveRoad, {0, 0}});
  EXPECT_STREQ(removed.message, "Road removed");
  EXPECT_EQ(world.object_at({0, 0}), Object::Empty);
  EXPECT_EQ(world.roads_removed_total, 1u);
  EXPECT_EQ(world.road_revision, revision + 2);
}

TEST(CommandExecutionTest, WarehouseTakesSlotThreeOnlyInProduction) {
  // Under HouseholdV3 the warehouse becomes building slot 3 and owns its cell. LogisticsV1 instead
  // stores the warehouse and workshop cells in optionals and leaves slot 3 unplaced.
  World production = layout_world(RulesProfile::HouseholdV3, {"W."});
  EXPECT_TRUE(production.building(3).placed);
  EXPECT_EQ(production.building(3).kind, Object::Warehouse);
  EXPECT_EQ(production.building_owner_at({0, 0}), std::optional<BuildingId>(3));
  EXPECT_FALSE(production.warehouse.has_value());

  World logistics = layout_world(RulesProfile::LogisticsV1, {"WK"});
  EXPECT_EQ(logistics.warehouse, std::optional<Cell>(Cell{0, 0}));
  EXPECT_EQ(logistics.workshop, std::optional<Cell>(Cell{1, 0}));
  EXPECT_FALSE(logistics.building_owner_at({0, 0}).has_value());
  EXPECT_FALSE(logistics.building(3).placed);
  EXPECT_EQ(logistics.object_at({1, 0}), Object::Workshop);
}

TEST(CommandExecutionTest, SecondProductionBuildingsTakeExtraIdsInOrder) {
  World world = layout_world(RulesProfile::IndustryV5, {"CP..."});
  world.ticks = 40;
  // Extra ids go in execution order, not by kind: the pottery placed first takes building 8 and
  // courier 4, and the clay source takes 9 and 5.
  EXPECT_STREQ(world.execute({CommandType::PlacePottery, {2, 0}}).message, "Placed");
  EXPECT_STREQ(world.execute({CommandType::PlaceClaySource, {3, 0}}).message, "Placed");

  const BuildingState& second_pottery = world.building(8);
  EXPECT_EQ(second_pottery.kind, Object::Pottery);
  // placed_tick is taken from world.ticks when the command runs. Buildings from a SettlementV4
  // layout keep tick 0.
  EXPECT_EQ(second_pottery.placed_tick, 40u);
  EXPECT_EQ(world.building_owner_at({2, 0}), std::optional<BuildingId>(8));
  const CourierState& courier4 = world.courier(4);
  EXPECT_EQ(courier4.role, CourierRole::Pottery);
  EXPECT_EQ(courier4.owner, 8);
  EXPECT_EQ(courier4.target, 3);
  EXPECT_EQ(courier4.good, Good::Pottery);
  EXPECT_TRUE(courier4.enabled);

  EXPECT_EQ(world.building(9).kind, Object::ClaySource);
  const CourierState& courier5 = world.courier(5);
  EXPECT_EQ(courier5.role, CourierRole::Clay);
  EXPECT_EQ(courier5.owner, 9);
  EXPECT_EQ(courier5.target, 2);
  EXPECT_EQ(courier5.good, Good::Clay);
  EXPECT_EQ(world.next_production_id, 10);
  EXPECT_EQ(world.next_courier_id, 6);

  World older = layout_world(RulesProfile::SettlementV4, {"C."});
  EXPECT_EQ(older.building(1).placed_tick, 0u);
  EXPECT_TRUE(older.courier(1).enabled);
}

TEST(CommandExecutionTest, HouseholdsTakeSuccessiveSlotsAndEnableHouseSupply) {
  World world = layout_world(RulesProfile::SettlementV4, {"...."});
  EXPECT_FALSE(world.courier(3).enabled);
  world.ticks = 9;
  // Household slots follow placement order, not position. (2, 0) is placed first and gets 4, and
  // (0, 0) gets 5. Courier 3 is disabled until a household exists.
  world.execute({CommandType::PlaceHousehold, {2, 0}});
  world.execute({CommandType::PlaceHousehold, {0, 0}});
  EXPECT_EQ(world.building(4).cell, (Cell{2, 0}));
  EXPECT_EQ(world.building(4).placed_tick, 9u);
  EXPECT_EQ(world.building(5).cell, (Cell{0, 0}));
  EXPECT_EQ(world.building_owner_at({0, 0}), std::optional<BuildingId>(5));
  EXPECT_EQ(world.next_household_id, 6);
  EXPECT_TRUE(world.courier(3).enabled);
}

TEST(CommandExecutionTest, BrokenIdsThrowBeforeAnythingChanges) {
  World world = layout_world(RulesProfile::IndustryV5, {"C..."});
  // An invalid next production id must throw before anything is written, so the snapshot
  // comparison still matches.
  world.next_production_id = 0;
  world.next_courier_id = 4;
  std::string before = world.canonical_state();
  EXPECT_THROW_MSG(world.execute({CommandType::PlaceClaySource, {1, 0}}), std::out_of_range,
                   "invalid building ID");
  EXPECT_EQ(world.canonical_state(), before);

  world.next_production_id = 8;
  // Even an unrelated road placement throws when a courier's target is invalid, so execute checks
  // courier targets beyond the command's own cell.
  world.mutable_courier(2).target = 12;
  before = world.canonical_state();
  EXPECT_THROW(world.execute({CommandType::PlaceRoad, {2, 0}}), std::out_of_range);
  EXPECT_EQ(world.canonical_state(), before);
}

// A courier delivering from the clay source at (0, 0) over the road row to the pottery.
World walking_world(std::uint64_t vertex, std::int32_t progress) {
  World world = layout_world(RulesProfile::ProductionV2, {"C####P"});
  CourierState& courier = world.mutable_courier(1);
  courier.phase = CourierPhase::Delivering;
  courier.path = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  // path_vertex is the index of the last path cell reached, and edge_progress is the progress
  // towards the next cell.
  courier.path_vertex = vertex;
  courier.edge_progress = progress;
  return world;
}

TEST(CommandExecutionTest, RoadUnderOrAheadOfAWalkingCourierIsOccupied) {
  struct Case {
    const char* name;
    std::uint64_t vertex;
    std::int32_t progress;
    Cell cell;
    const char* message;
  };
  // The courier holds its current cell, and holds the next cell only once edge_progress is above
  // 0. Cells already passed are free to remove.
  const Case cases[] = {
      {"standing on it", 1, 0, {1, 0}, "Road occupied by courier"},
      {"walking towards it", 1, 1, {2, 0}, "Road occupied by courier"},
      {"next but not yet walking", 1, 0, {2, 0}, "Road removed"},
      {"behind it", 2, 5, {1, 0}, "Road removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = walking_world(c.vertex, c.progress);
    EXPECT_STREQ(world.validate({CommandType::RemoveRoad, c.cell}).message, c.message);
  }
}

TEST(CommandExecutionTest, RemovingARoadAheadCutsThePath) {
  World mid_edge = walking_world(1, 4);
  const std::uint64_t revision = mid_edge.road_revision;
  // The courier is at vertex 1 with progress 4, and (4, 0) lies ahead. The path is cut to the cell
  // left and the cell being walked to, vertex resets to 0, and the route is marked pending with no
  // checked revision.
  mid_edge.execute({CommandType::RemoveRoad, {4, 0}});
  EXPECT_EQ(mid_edge.road_revision, revision + 1);
  const CourierState& walking = mid_edge.courier(1);
  EXPECT_EQ(walking.path, (std::vector<Cell>{{1, 0}, {2, 0}}));
  EXPECT_EQ(walking.path_vertex, 0u);
  EXPECT_TRUE(walking.route_pending);
  EXPECT_FALSE(walking.route_checked_revision.has_value());

  World on_cell = walking_world(2, 0);
  on_cell.mutable_courier(1).route_checked_revision = 3;
  // Standing on (2, 0) with no progress, only the current cell is kept.
  on_cell.execute({CommandType::RemoveRoad, {4, 0}});
  EXPECT_EQ(on_cell.courier(1).path, (std::vector<Cell>{{2, 0}}));

  // Removing a road behind the courier leaves its path alone.
  World behind = walking_world(3, 0);
  // The removed cell (1, 0) is behind vertex 3, so the path stays whole and no reroute is
  // requested.
  behind.execute({CommandType::RemoveRoad, {1, 0}});
  EXPECT_FALSE(behind.courier(1).route_pending);
  EXPECT_EQ(behind.courier(1).path.size(), 6u);
}

TEST(CommandExecutionTest, MarkRoutePendingNeedsItsCellsInThePath) {
  // Vertex 5 is the last cell, and progress 1 would point past the end of the path, so the call
  // throws.
  World world = walking_world(5, 1);
  CourierState courier = world.courier(1);
  EXPECT_THROW_MSG(world.mark_route_pending(courier), std::out_of_range,
                   "courier path vertex outside its path");
  courier.edge_progress = 0;
  // mark_route_pending changes the CourierState it is given, here a copy. With progress 0 the path
  // shrinks to the current cell.
  world.mark_route_pending(courier);
  EXPECT_EQ(courier.path, (std::vector<Cell>{{5, 0}}));
}

}  // namespace
}  // namespace dunmarrow::simulation
