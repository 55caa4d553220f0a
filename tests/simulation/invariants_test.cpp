// The invariant checks: slots, demand clocks, reservations, balances and courier paths.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "simulation/layout.h"
#include "simulation/world.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

using testing::layout_world;

// Each of the four production-style profiles starts from an empty two-row grid with no buildings,
// and both checks must hold for it. The LogisticsV1 world and an integer cast to RulesProfile then
// show production_balance_valid returning false for profiles it does not handle, while
// navigation_valid still passes.
TEST(InvariantTest, FreshWorldsPassUnderEveryProductionProfile) {
  for (const RulesProfile rules : {RulesProfile::ProductionV2, RulesProfile::HouseholdV3,
                                   RulesProfile::SettlementV4, RulesProfile::IndustryV5}) {
    SCOPED_TRACE(rules_profile_name(rules));
    const World world = layout_world(rules, {"...", "..."});
    EXPECT_TRUE(world.production_balance_valid());
    EXPECT_TRUE(world.navigation_valid());
  }
  // A workshop, road and warehouse under LogisticsV1 fail the production balance check, though the
  // layout itself is navigable.
  const World logistics = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  EXPECT_FALSE(logistics.production_balance_valid());
  EXPECT_TRUE(logistics.navigation_valid());
  World unknown = logistics;
  // An arbitrary integer cast to the enum must be rejected by the balance check, not accepted by
  // default.
  unknown.rules = static_cast<RulesProfile>(7);
  EXPECT_FALSE(unknown.production_balance_valid());
  EXPECT_TRUE(unknown.navigation_valid());
}

// next_household_id must agree with the profile and the households placed. A ProductionV2 world
// with no household rejects 5. A HouseholdV3 world with one household passes at its own value but
// rejects 6. The same household world relabelled ProductionV2 fails too.
TEST(InvariantTest, HouseholdCountsFitTheProfile) {
  World production = layout_world(RulesProfile::ProductionV2, {"..."});
  production.next_household_id = 5;
  EXPECT_FALSE(production.production_balance_valid());

  World household = layout_world(RulesProfile::HouseholdV3, {"H.."});
  EXPECT_TRUE(household.production_balance_valid());
  household.next_household_id = 6;
  EXPECT_FALSE(household.production_balance_valid());

  World placed_in_production = layout_world(RulesProfile::HouseholdV3, {"H.."});
  placed_in_production.rules = RulesProfile::ProductionV2;
  EXPECT_FALSE(placed_in_production.production_balance_valid());
}

// The household's demand clock runs in periods of 400 ticks from placement at tick 0, so missed
// demands times 400 plus demand_progress must equal ticks. 800 = 2·400 + 0 and 799 = 1·400 + 399
// pass, while 800 with one miss or 799 with progress 398 fail. With only misses counted,
// last_demand_status must be 2, and 1 is rejected.
TEST(InvariantTest, HouseholdDemandClockFollowsItsAge) {
  struct Case {
    std::uint64_t ticks;
    std::uint64_t missed;
    std::int32_t progress;
    bool valid;
  };
  const Case cases[] = {
      {800, 2, 0, true}, {799, 1, 399, true}, {800, 1, 0, false}, {799, 1, 398, false}};
  for (const RulesProfile rules : {RulesProfile::SettlementV4, RulesProfile::IndustryV5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.ticks);
      World world = layout_world(rules, {"H.."});
      world.ticks = c.ticks;
      // Building ids 1 to 3 are taken before households in these layouts, so the single H is
      // building 4.
      BuildingState& household = world.mutable_building(4);
      household.missed_demand = c.missed;
      household.demand_progress = c.progress;
      household.last_demand_status = 2;
      EXPECT_EQ(world.production_balance_valid(), c.valid);
      household.last_demand_status = 1;
      EXPECT_FALSE(world.production_balance_valid());
    }
  }
}

// Progress without an active recipe is rejected. Once a 2-Clay recipe is active, that Clay must be
// credited as extracted, both to slot 1 and to the world total. The ticks must also allow it: 200
// ticks permit two Clay at one per 100 ticks. Progress 149 is the last value before a 150-tick
// recipe completes.
TEST(InvariantTest, PotteryClockNeedsARecipe) {
  World world = layout_world(RulesProfile::ProductionV2, {"P.."});
  world.mutable_building(2).progress = 5;
  EXPECT_FALSE(world.production_balance_valid());
  world.mutable_building(2).active_recipe_clay = 2;
  world.mutable_building(2).progress = 149;
  world.clay_extracted_total = 2;
  world.mutable_building(1).clay_extracted = 2;
  world.ticks = 200;
  EXPECT_TRUE(world.production_balance_valid());
}

// Clay source, three roads and a pottery, with courier 1 carrying one Clay on its way.
World walking_world() {
  // The path runs from the clay source at (0, 0) along the roads to the pottery at (4, 0). Vertex
  // 1 with edge_progress 4 puts the courier 4 tenths of the way along the edge from (1, 0) to (2,
  // 0). One Clay extracted by tick 100 matches one extraction per 100 ticks.
  World world = layout_world(RulesProfile::ProductionV2, {"C###P", "....."});
  world.ticks = 100;
  world.clay_extracted_total = 1;
  world.mutable_building(1).clay_extracted = 1;
  // The pottery's reservation is matched by the courier's reserved unit;
  // ReservationsAreBackedByCouriers raises it to break the match.
  world.mutable_building(2).reserved_incoming = 1;
  CourierState& courier = world.mutable_courier(1);
  courier.phase = CourierPhase::Delivering;
  courier.cargo = courier.reserved = 1;
  courier.path = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  courier.path_vertex = 1;
  courier.edge_progress = 4;
  return world;
}

TEST(InvariantTest, WalkingCourierFollowsAConnectedPath) {
  ASSERT_TRUE(walking_world().production_balance_valid());
  ASSERT_TRUE(walking_world().navigation_valid());
  struct Case {
    const char* name;
    std::function<void(CourierState&)> change;
    bool valid;
  };
  // Each case changes one field of the valid walking courier. A path must be a simple chain of
  // orthogonal road steps within the grid, ending at the target. path_vertex must leave an edge to
  // walk, and edge_progress must stay below 10. A route_checked_revision is only allowed alongside
  // a pending route.
  const Case cases[] = {
      {"repeats a cell", [](CourierState& c) { c.path = {{0, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}; }, false},
      {"steps diagonally", [](CourierState& c) { c.path = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}; }, false},
      {"leaves the grid", [](CourierState& c) { c.path = {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}; }, false},
      {"ends elsewhere", [](CourierState& c) { c.path = {{0, 0}, {1, 0}, {2, 0}, {3, 0}}; }, false},
      {"interior off the road", [](CourierState& c) { c.path = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 0}}; }, false},
      {"vertex at the end", [](CourierState& c) { c.path_vertex = 4; }, false},
      {"edge progress 10", [](CourierState& c) { c.edge_progress = 10; }, false},
      {"checked revision without a pending route", [](CourierState& c) { c.route_checked_revision = 0; }, false},
      {"pending mid-edge on two cells",
       [](CourierState& c) {
         // A pending route may be cut down to the edge being walked: its two endpoints, with
         // progress kept.
         c.route_pending = true;
         c.path = {{1, 0}, {2, 0}};
         c.path_vertex = 0;
         c.edge_progress = 3;
       },
       true},
      {"pending mid-edge with a checked revision",
       [](CourierState& c) {
         // While still mid-edge, a pending route must not yet carry a checked revision.
         c.route_pending = true;
         c.path = {{1, 0}, {2, 0}};
         c.path_vertex = 0;
         c.edge_progress = 3;
         c.route_checked_revision = 0;
       },
       false},
      {"pending mid-edge on one cell",
       [](CourierState& c) {
         // Progress 3 needs an edge, so a single-cell path mid-edge is rejected.
         c.route_pending = true;
         c.path = {{1, 0}};
         c.path_vertex = 0;
         c.edge_progress = 3;
       },
       false},
      {"pending on its cell with a checked revision",
       [](CourierState& c) {
         // Once the courier stands on its cell, a pending route may record the revision it last
         // searched, here 1.
         c.route_pending = true;
         c.path = {{2, 0}};
         c.path_vertex = 0;
         c.edge_progress = 0;
         c.route_checked_revision = 1;
       },
       true},
      {"checked revision in the future",
       [](CourierState& c) {
         // A checked revision beyond what the world has reached is rejected.
         c.route_pending = true;
         c.path = {{2, 0}};
         c.path_vertex = 0;
         c.edge_progress = 0;
         c.route_checked_revision = 1000;
       },
       false},
      {"disabled", [](CourierState& c) { c.enabled = false; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = walking_world();
    c.change(world.mutable_courier(1));
    EXPECT_EQ(world.navigation_valid(), c.valid);
  }
}

// Even an idle courier with no path must not carry a checked route revision.
TEST(InvariantTest, IdleCourierHoldsNoRoute) {
  World world = layout_world(RulesProfile::ProductionV2, {"C#P"});
  world.mutable_courier(1).route_checked_revision = 0;
  EXPECT_FALSE(world.navigation_valid());
}

// Target 0 is not a building id, so navigation_valid throws out_of_range instead of returning
// false.
TEST(InvariantTest, WalkingCourierWithBrokenIdsThrows) {
  World world = walking_world();
  world.mutable_courier(1).target = 0;
  EXPECT_THROW_MSG(world.navigation_valid(), std::out_of_range, "invalid building ID");
}

// A reservation of 2 against a courier reserving 1 fails. In the IndustryV5 world, a reservation
// with no courier delivering at all fails as well.
TEST(InvariantTest, ReservationsAreBackedByCouriers) {
  World world = walking_world();
  world.mutable_building(2).reserved_incoming = 2;
  EXPECT_FALSE(world.production_balance_valid());
  World stray = layout_world(RulesProfile::IndustryV5, {"C#P"});
  stray.mutable_building(2).reserved_incoming = 1;
  EXPECT_FALSE(stray.production_balance_valid());
}

// Pottery 2, pottery 8, clay source 1 and clay source 9, all placed by commands.
World two_of_each() {
  // Under IndustryV5 the first pottery and clay source fill slots 2 and 1, and the second of each
  // takes the next id in reading order: pottery 8 at x = 2, clay source 9 at x = 6.
  World world = layout_world(RulesProfile::IndustryV5, {"P#P#C#C"});
  EXPECT_EQ(world.building(9).kind, Object::ClaySource);
  return world;
}

TEST(InvariantTest, IndustrySlotsHoldTheirKinds) {
  ASSERT_TRUE(two_of_each().production_balance_valid());

  // Only clay source 9 left: slot 1 must be placed whenever a clay source exists.
  World lone_nine = two_of_each();
  // Removing clay source 1 by hand means clearing its cell's object and owner, resetting its state
  // and disabling its courier. Only the slot-1 rule is left to fail.
  const Cell first = lone_nine.building(1).cell;
  lone_nine.objects[lone_nine.index(first)] = Object::Empty;
  lone_nine.owners[lone_nine.index(first)] = 0;
  lone_nine.mutable_building(1) = BuildingState{};
  CourierState& courier1 = lone_nine.mutable_courier(1);
  courier1.enabled = false;
  EXPECT_FALSE(lone_nine.industry_balance_valid());

  // Slot 1 is relabelled Pottery on both the building and its cell, so the only fault is a slot
  // holding the wrong kind.
  World pottery_in_one = layout_world(RulesProfile::IndustryV5, {"C#P"});
  pottery_in_one.mutable_building(1).kind = Object::Pottery;
  pottery_in_one.objects[0] = Object::Pottery;
  EXPECT_FALSE(pottery_in_one.industry_balance_valid());
}

// Each clay source may extract at most one Clay per full 100 ticks. At tick 99 neither may have
// extracted. At tick 100 each may hold one, but one source holding 2 fails. With no pottery here,
// the second clay source takes id 8.
TEST(InvariantTest, IndustryExtractionIsBoundedByTicks) {
  World world = layout_world(RulesProfile::IndustryV5, {"C.C"});
  // Output, the per-building counter and the world total are kept consistent, so only the bound
  // against ticks decides the result.
  const auto extract = [&](std::uint64_t ticks, std::uint64_t first, std::uint64_t second) {
    world.ticks = ticks;
    world.mutable_building(1).output = static_cast<std::int32_t>(first);
    world.mutable_building(1).clay_extracted = first;
    world.mutable_building(8).output = static_cast<std::int32_t>(second);
    world.mutable_building(8).clay_extracted = second;
    world.clay_extracted_total = first + second;
    return world.industry_balance_valid();
  };
  EXPECT_TRUE(extract(99, 0, 0));
  EXPECT_FALSE(extract(99, 1, 0));
  EXPECT_TRUE(extract(100, 1, 1));
  EXPECT_FALSE(extract(100, 2, 0));
}

}  // namespace
}  // namespace dunmarrow::simulation
