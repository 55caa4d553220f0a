// The info panel's building list and the inspection lines per building kind and courier.
#include "sandbox/inspection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunmarrow::sandbox_ui {
namespace {

using simulation::Cell;
using simulation::CommandType;
using simulation::RulesProfile;
using simulation::World;
using Lines = std::vector<std::string>;

// A 32 x 32 world with every cell buildable.
World open_world(RulesProfile rules) {
  return World(32, 32, std::vector<std::uint8_t>(32 * 32, 1), rules);
}

void place(World& world, CommandType type, Cell cell) {
  // Failing here ends only this helper. The message carries the command type as a number.
  ASSERT_TRUE(world.execute({type, cell}).accepted) << static_cast<int>(type);
}

// The visual lines shown when no profile is passed: visuals on, the role name, and not configured.
const Lines no_profile_visuals(const char* role) {
  return {"Building visuals ON", std::string("Visual role ") + role, "Visual configured no"};
}

// Appends b to a copy of a.
Lines concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A road is not a building, so selecting it gives the same two prompt lines as no selection.
// Placed counts only the pottery, and an off-grid cell falls back to the same two lines.
TEST(Inspection, EmptySelectionAndRoads) {
  World world = open_world(RulesProfile::ProductionV2);
  const Lines empty = {"Select a building or list entry", "Placed: 0"};
  EXPECT_EQ(inspection_lines(world, RulesProfile::ProductionV2, std::nullopt, {}), empty);
  place(world, CommandType::PlaceRoad, Cell{3, 3});
  EXPECT_EQ(inspection_lines(world, RulesProfile::ProductionV2, Cell{3, 3}, {}), empty);
  place(world, CommandType::PlacePottery, Cell{5, 5});
  EXPECT_EQ(inspection_lines(world, RulesProfile::ProductionV2, Cell{3, 3}, {}),
            (Lines{"Select a building or list entry", "Placed: 1"}));
  EXPECT_EQ(inspection_lines(world, RulesProfile::ProductionV2, Cell{-1, 99}, {}).size(), 2u);
}

TEST(Inspection, PlacedBuildingsAndSelection) {
  World world = open_world(RulesProfile::SettlementV4);
  place(world, CommandType::PlaceHousehold, Cell{9, 9});
  place(world, CommandType::PlaceClaySource, Cell{1, 1});
  place(world, CommandType::PlaceWarehouse, Cell{4, 1});
  // Ids follow the building kind, not the order of placement: the household placed first is 4 and
  // the clay source is 1. The list comes back in ascending order.
  EXPECT_EQ(placed_buildings(world), (std::vector<simulation::BuildingId>{1, 3, 4}));
  EXPECT_EQ(building_at(world, Cell{9, 9}), simulation::BuildingId{4});
  // The neighbouring cell holds no building, and an empty selection gives no id.
  EXPECT_EQ(building_at(world, Cell{8, 9}), std::nullopt);
  EXPECT_EQ(building_at(world, std::nullopt), std::nullopt);
}

TEST(Inspection, LinesPerBuildingKind) {
  World world = open_world(RulesProfile::HouseholdV3);
  place(world, CommandType::PlaceClaySource, Cell{1, 1});
  place(world, CommandType::PlacePottery, Cell{3, 1});
  place(world, CommandType::PlaceWarehouse, Cell{5, 1});
  place(world, CommandType::PlaceHousehold, Cell{7, 1});

  // Sets stored state directly, without running the simulation.
  simulation::BuildingState& clay = world.mutable_building(1);
  // Output 8 equals the capacity shown as 8/8, which gives the Output full status.
  clay.output = 8;
  clay.progress = 40;
  clay.clay_extracted = 12;
  simulation::BuildingState& pottery = world.mutable_building(2);
  pottery.input_clay = 2;
  pottery.recipes_completed = 3;
  pottery.output = 3;
  simulation::BuildingState& warehouse = world.mutable_building(3);
  // Free is capacity minus stock minus reserved: 32 - 20 - 4 = 8.
  warehouse.pottery_stock = 20;
  warehouse.reserved_incoming = 4;
  simulation::BuildingState& house = world.mutable_building(4);
  house.pottery_stock = 2;
  house.demand_progress = 120;
  house.fulfilled_demand = 5;
  house.missed_demand = 1;
  house.consumed_total = 5;
  // Status 2 reads as unmet; further down, 0 reads not due and 1 reads supplied.
  house.last_demand_status = 2;

  // Keeps the lines up to, but not including, the first courier line.
  const auto lines = [&](Cell cell) {
    Lines all = inspection_lines(world, RulesProfile::HouseholdV3, cell, {});
    // Only the building's own lines and the visual lines; the courier lines follow.
    const auto courier = std::find_if(all.begin(), all.end(), [](const std::string& line) {
      return line.rfind("Courier #", 0) == 0;
    });
    return Lines(all.begin(), courier);
  };
  EXPECT_EQ(lines(Cell{1, 1}),
            concat({"Clay source #1", "Cell 1, 1", "Clay output 8/8", "Progress 40/100", "Extracted 12",
                    "Output full"},
                   no_profile_visuals("clay_source")));
  EXPECT_EQ(lines(Cell{3, 1}),
            concat({"Pottery #2", "Cell 3, 1", "Clay input 2/8", "Reserved input 0", "Recipe Clay 0",
                    "Recipe 0/150", "Pottery output 3/8", "Completed 3", "Ready"},
                   no_profile_visuals("pottery")));
  EXPECT_EQ(lines(Cell{5, 1}),
            concat({"Warehouse #3", "Cell 5, 1", "Pottery stock 20/32", "Reserved input 4", "Free 8"},
                   no_profile_visuals("warehouse")));
  EXPECT_EQ(lines(Cell{7, 1}),
            concat({"Household #4", "Cell 7, 1", "Pottery stock 2/8", "Reserved 0", "Demand clock 120/400",
                    "Fulfilled 5 Missed 1", "Consumed 5", "Demand: unmet"},
                   no_profile_visuals("household")));

  struct PotteryStatus {
    std::int32_t recipe_clay, output, input;
    const char* status;
  };
  // An active recipe reports Processing even with full output. Full output wins over available
  // clay. One clay reads as no input, while two reads Ready.
  const PotteryStatus statuses[] = {{2, 8, 0, "Processing"},
                                    {0, 8, 4, "Output full"},
                                    {0, 2, 1, "No Clay input"},
                                    {0, 7, 2, "Ready"}};
  for (const PotteryStatus& s : statuses) {
    pottery.active_recipe_clay = s.recipe_clay;
    pottery.output = s.output;
    pottery.input_clay = s.input;
    // Index 8 is the pottery status, after name, cell and six detail lines.
    EXPECT_EQ(lines(Cell{3, 1})[8], s.status);
  }
  house.last_demand_status = 0;
  // Index 7 is the household's demand line.
  EXPECT_EQ(lines(Cell{7, 1})[7], "Demand: not due");
  house.last_demand_status = 1;
  EXPECT_EQ(lines(Cell{7, 1})[7], "Demand: supplied");
}

TEST(Inspection, VisualLinesFromTheBuildingProfile) {
  World world = open_world(RulesProfile::ProductionV2);
  place(world, CommandType::PlaceWarehouse, Cell{5, 1});
  assets::BuildingVisualProfile profile;
  // The image size is looked up by image_slot, so slot 1 needs a second element.
  profile.images.resize(2);
  profile.images[1].width = 58;
  profile.images[1].height = 31;
  assets::BuildingVisualEntry entry;
  entry.archive = "Data/Houses.sg3";
  entry.image_index = 417;
  entry.image_slot = 1;
  entry.ground_anchor_x = 29;
  entry.ground_anchor_y = 12.5;
  // Entries are indexed by the visual role.
  profile.entries[static_cast<std::size_t>(assets::BuildingVisualRole::Warehouse)] = entry;

  const Lines lines =
      inspection_lines(world, RulesProfile::ProductionV2, Cell{5, 1}, {.enabled = false, .profile = &profile});
  const Lines expected = {"Warehouse #3",
                          "Cell 5, 1",
                          "Pottery stock 0/32",
                          "Reserved input 0",
                          "Free 32",
                          "Building visuals OFF",
                          "Visual role warehouse",
                          "Visual configured yes",
                          "SG3 Data/Houses.sg3 #417",
                          "Image 58x31",
                          "Anchor 29.000000,12.500000",
                          "Evidence: curated preview"};
  EXPECT_EQ(lines, expected);

  // A profile without an entry for the role is not configured for it.
  place(world, CommandType::PlacePottery, Cell{3, 1});
  const Lines pottery = inspection_lines(world, RulesProfile::ProductionV2, Cell{3, 1}, {.profile = &profile});
  EXPECT_NE(std::find(pottery.begin(), pottery.end(), "Visual configured no"), pottery.end());
}

TEST(Inspection, CourierLines) {
  World world = open_world(RulesProfile::ProductionV2);
  place(world, CommandType::PlaceClaySource, Cell{1, 1});
  place(world, CommandType::PlaceWarehouse, Cell{5, 1});
  const Lines clay = inspection_lines(world, RulesProfile::ProductionV2, Cell{1, 1}, {});
  ASSERT_GE(clay.size(), 4u);
  // The courier lines are the last four: name, target and cargo, phase, and status.
  const Lines tail(clay.end() - 4, clay.end());
  EXPECT_EQ(tail[0], "Courier #1 Clay");
  // A missing target shows as '-'.
  EXPECT_EQ(tail[1], "Target - cargo 0");
  EXPECT_EQ(tail[2], "Phase Idle at source");
  EXPECT_EQ(tail[3].rfind("Status ", 0), 0u);
  // Under this profile the status repeats the world's blockage text unchanged.
  EXPECT_EQ(tail[3], std::string("Status ") + world.courier_blockage(1));

  // The warehouse owns no enabled courier here.
  const Lines store = inspection_lines(world, RulesProfile::ProductionV2, Cell{5, 1}, {});
  // rfind with position 0 tests for a prefix, so no line may start with Courier.
  for (const std::string& line : store) EXPECT_NE(line.rfind("Courier", 0), 0u) << line;

  simulation::CourierState& courier = world.mutable_courier(1);
  courier.phase = simulation::CourierPhase::Delivering;
  courier.cargo = 2;
  const Lines walking = inspection_lines(world, RulesProfile::ProductionV2, Cell{1, 1}, {});
  // Counted from the end, because the building lines before them vary by kind.
  EXPECT_EQ(walking[walking.size() - 3], "Target 2 cargo 2");
  EXPECT_EQ(walking[walking.size() - 2], "Phase Delivering");

  // Logistics shows no courier lines: its buildings occupy no slot.
  World logistics = open_world(RulesProfile::LogisticsV1);
  place(logistics, CommandType::PlaceWorkshop, Cell{1, 1});
  // Two lines, the same as no selection.
  EXPECT_EQ(inspection_lines(logistics, RulesProfile::LogisticsV1, Cell{1, 1}, {}).size(), 2u);
}

TEST(Inspection, IndustryClayBlockageIsMadePrecise) {
  World world = open_world(RulesProfile::IndustryV5);
  place(world, CommandType::PlaceClaySource, Cell{1, 1});
  place(world, CommandType::PlacePottery, Cell{5, 1});
  world.mutable_building(1).output = 3;
  world.mutable_courier(1).route_pending = false;
  // The world's own text does not say which condition blocks the courier.
  ASSERT_STREQ(world.courier_blockage(1), "No eligible pottery route or space");

  const auto status = [&] {
    return inspection_lines(world, RulesProfile::IndustryV5, Cell{1, 1}, {}).back();
  };
  // No road joins the source and the pottery, so inspection names the missing road.
  EXPECT_EQ(status(), "Status No road connection");
  world.mutable_building(2).input_clay = 6;
  world.mutable_building(2).reserved_incoming = 2;
  // Input 6 plus 2 reserved reaches the pottery's capacity of 8. This is reported ahead of the
  // missing road.
  EXPECT_EQ(status(), "Status Target buffer full");
}

}  // namespace
}  // namespace dunmarrow::sandbox_ui
