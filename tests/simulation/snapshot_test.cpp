// Taking snapshots, comparing them field by field and the canonical state text.
#include "simulation/world.h"

#include <gtest/gtest.h>

#include <vector>

namespace dunmarrow::simulation {
namespace {

// Every mask byte is 1, so the whole grid is buildable.
World make_world(int width, int height, RulesProfile rules) {
  return World(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 1),
               rules);
}

// A default-constructed snapshot already holds the id counters 4, 8 and 4 and rules_version 1.
// Each courier slot holds owner 1, target 2 and clay.
TEST(WorldSnapshotTest, DefaultSnapshotHasTheSaveDefaults) {
  const WorldSnapshot snapshot;
  EXPECT_EQ(snapshot.next_household_id, 4);
  EXPECT_EQ(snapshot.next_production_id, 8);
  EXPECT_EQ(snapshot.next_courier_id, 4);
  EXPECT_EQ(snapshot.rules_version, 1u);
  for (const CourierSnapshot& courier : snapshot.couriers) {
    EXPECT_EQ(courier.owner, 1);
    EXPECT_EQ(courier.target, 2);
    EXPECT_EQ(courier.good, Good::Clay);
  }
}

// The profiles are walked by their values 0 to 4. Only value 1 yields rules_version 2, and each
// snapshot records its own profile.
TEST(WorldSnapshotTest, RulesVersionIsTwoOnlyForProduction) {
  for (int profile = 0; profile <= 4; ++profile) {
    SCOPED_TRACE(profile);
    const WorldSnapshot snapshot = make_world(3, 3, static_cast<RulesProfile>(profile)).snapshot();
    EXPECT_EQ(snapshot.rules_version, profile == 1 ? 2u : 1u);
    EXPECT_EQ(snapshot.rules, static_cast<RulesProfile>(profile));
  }
}

// Roads are set in a scrambled order, but the snapshot lists them by row and then by column, so
// {2, 0} comes first and {3, 2} last.
TEST(WorldSnapshotTest, RoadsComeOutRowByRow) {
  World world = make_world(4, 3, RulesProfile::ProductionV2);
  for (const Cell cell : {Cell{3, 2}, Cell{0, 1}, Cell{2, 0}, Cell{1, 1}}) {
    world.objects[world.index(cell)] = Object::Road;
  }
  EXPECT_TRUE(make_world(4, 3, RulesProfile::ProductionV2).snapshot().roads.empty());
  const std::vector<Cell> expected = {{2, 0}, {0, 1}, {1, 1}, {3, 2}};
  EXPECT_EQ(world.snapshot().roads, expected);
}

TEST(WorldSnapshotTest, CopiesSlotsAndCouriersWithoutCaches) {
  World world = make_world(5, 5, RulesProfile::IndustryV5);
  world.mutable_building(8).recipes_completed = 7;
  world.mutable_building(8).clay_extracted = 3;
  world.mutable_courier(5).path = {{1, 1}, {1, 2}};
  world.mutable_courier(5).last_dispatched_pottery = 9;
  const WorldSnapshot snapshot = world.snapshot();
  // Slot index is id minus one: buildings[7] holds id 8 and couriers[4] holds id 5.
  EXPECT_EQ(snapshot.buildings[7].id, 8);
  EXPECT_EQ(snapshot.buildings[7].recipes_completed, 7u);
  EXPECT_EQ(snapshot.buildings[7].clay_extracted, 3u);
  EXPECT_EQ(snapshot.couriers[4].id, 5);
  EXPECT_EQ(snapshot.couriers[4].path, world.courier(5).path);
  EXPECT_EQ(snapshot.couriers[4].last_dispatched_pottery, std::optional<BuildingId>(9));

  // The copy differs only in its route caches, so the two snapshots stay equal, while
  // canonical_state includes the caches and differs.
  World cached = world;
  cached.mutable_courier(1).route = std::vector<Cell>{{0, 0}, {0, 1}, {0, 2}};
  cached.mutable_courier(1).route_revision = 0;
  cached.household_routes[0] = std::vector<Cell>{{0, 0}};
  EXPECT_EQ(cached.snapshot(), world.snapshot());
  EXPECT_NE(cached.canonical_state(), world.canonical_state());
}

// Each single change, whether in a courier slot, a building slot or a top-level field, must on its
// own make the snapshots unequal.
TEST(WorldSnapshotTest, EqualityLooksAtEveryField) {
  const WorldSnapshot base = make_world(3, 3, RulesProfile::SettlementV4).snapshot();
  WorldSnapshot changed = base;
  EXPECT_EQ(changed, base);
  changed.couriers[2].route_checked_revision = 0;
  EXPECT_NE(changed, base);
  changed = base;
  changed.buildings[8].last_demand_status = 1;
  EXPECT_NE(changed, base);
  changed = base;
  changed.last_dispatched_household = 4;
  EXPECT_NE(changed, base);
  changed = base;
  changed.path = {{0, 0}};
  EXPECT_NE(changed, base);
}

TEST(CanonicalStateTest, WritesCountersSlotsCouriersAndGrids) {
  World world = make_world(2, 1, RulesProfile::HouseholdV3);
  world.objects[1] = Object::Road;
  world.buildable_mask[0] = 7;
  world.buildable_mask[1] = 0;
  world.mutable_courier(2).path = {{0, 0}, {1, 0}};
  // Colon-separated counters come first. Then come the nine building slots, each written as its id
  // followed by eighteen zeros.
  std::string expected = "2:0:0:0:0:0:4:8:4:0:0:0:0:0:0:0:0:0:0:0";
  for (int id = 1; id <= 9; ++id) {
    expected += '|';
    expected += std::to_string(id);
    expected += ",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
  }
  // Courier 2's record writes its path as 2,0,0,1,0: the cell count, then x and y of {0, 0} and
  // {1, 0}.
  const char* couriers[] = {
      "|1,1,0,1,2,1,0,0,0,0,0,0,0,18446744073709551615,0,18446744073709551615,0,0",
      "|2,2,0,2,3,2,0,0,0,0,0,0,0,18446744073709551615,0,18446744073709551615,2,0,0,1,0,0",
      "|3,3,0,3,4,2,0,0,0,0,0,0,0,18446744073709551615,0,18446744073709551615,0,0",
      "|4,0,0,8,2,1,0,0,0,0,0,0,0,18446744073709551615,0,18446744073709551615,0,0",
      "|5,0,0,9,2,1,0,0,0,0,0,0,0,18446744073709551615,0,18446744073709551615,0,0"};
  for (const char* courier : couriers) {
    expected += courier;
  }
  // Three grids close the text, one digit per cell. The road at cell 1 gives 01, and the mask's 7
  // at cell 0 is written as 1.
  expected += "01|00|10";
  EXPECT_EQ(world.canonical_state(), expected);
}

}  // namespace
}  // namespace dunmarrow::simulation
