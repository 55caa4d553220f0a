// The production tick: extraction, recipes, demand, dispatch, reservations and movement.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "simulation/layout.h"
#include "simulation/world.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

using testing::layout_world;
using testing::run_ticks;

// Counters set to this value throw on the increment that the next tick would make.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// The source extracts one Clay per 100 ticks up to an output of 8, reached at tick 800. The clock
// then stops, so 57 more ticks change nothing. With no pottery, courier 1 has nothing to deliver
// to.
TEST(ProductionTickTest, LoneClaySourceFillsUpToEight) {
  World world = layout_world(RulesProfile::ProductionV2, {"C"});
  run_ticks(world, 800);
  EXPECT_EQ(world.building(1).output, 8);
  EXPECT_EQ(world.building(1).progress, 0);
  run_ticks(world, 57);
  EXPECT_EQ(world.building(1).output, 8);
  EXPECT_EQ(world.building(1).progress, 0);
  EXPECT_EQ(world.clay_extracted_total, 8u);
  EXPECT_EQ(world.building(1).clay_extracted, 8u);
  EXPECT_STREQ(world.courier_blockage(1), "No target building");
}

TEST(ProductionTickTest, ClayBecomesPotteryInTheWarehouse) {
  // Each leg is three cells: 20 ticks out, 20 back.
  World world = layout_world(RulesProfile::ProductionV2, {"C#P#W"});
  EXPECT_STREQ(world.courier_blockage(1), "No Clay output");
  EXPECT_STREQ(world.pottery_blockage(), "No Clay input");
  // The first Clay appears at tick 100 and is dispatched on that tick, which already counts as one
  // step of the walk.
  run_ticks(world, 100);
  EXPECT_EQ(world.courier(1).phase, CourierPhase::Delivering);
  EXPECT_EQ(world.courier(1).cargo, 1);
  EXPECT_EQ(world.building(2).reserved_incoming, 1);
  EXPECT_EQ(world.courier(1).edge_progress, 1);
  EXPECT_STREQ(world.courier_blockage(1), "Delivery underway");
  run_ticks(world, 18);
  EXPECT_EQ(world.building(2).input_clay, 0);
  // Two edges of 10 ticks from the tick-100 dispatch end at tick 119, where the Clay is unloaded
  // and the reservation released.
  world.tick();  // tick 119
  EXPECT_EQ(world.building(2).input_clay, 1);
  EXPECT_EQ(world.building(2).reserved_incoming, 0);
  EXPECT_EQ(world.courier(1).phase, CourierPhase::Returning);
  run_ticks(world, 20);  // tick 139
  EXPECT_EQ(world.courier(1).phase, CourierPhase::Idle);

  // The second Clay is extracted at tick 200 and arrives at 219 the same way.
  run_ticks(world, 80);  // tick 219: the second Clay arrives
  EXPECT_EQ(world.building(2).input_clay, 2);
  // The recipe starts the tick after the second Clay lands, using both units, and completes 150
  // ticks later at 370.
  world.tick();  // tick 220 starts the recipe
  EXPECT_EQ(world.building(2).active_recipe_clay, 2);
  EXPECT_EQ(world.building(2).input_clay, 0);
  EXPECT_EQ(world.building(2).progress, 0);
  EXPECT_STREQ(world.pottery_blockage(), "Processing Clay");
  run_ticks(world, 149);  // tick 369
  EXPECT_EQ(world.pottery_completed_total, 0u);
  // On completion, courier 2 takes the Pottery out to the warehouse at once, reserving a place
  // there, and arrives at 389.
  world.tick();  // tick 370
  EXPECT_EQ(world.pottery_completed_total, 1u);
  EXPECT_EQ(world.building(2).recipes_completed, 1u);
  EXPECT_EQ(world.courier(2).phase, CourierPhase::Delivering);
  EXPECT_EQ(world.building(3).reserved_incoming, 1);
  run_ticks(world, 18);  // tick 388
  EXPECT_EQ(world.building(3).pottery_stock, 0);
  world.tick();  // tick 389
  EXPECT_EQ(world.building(3).pottery_stock, 1);
  // The third Clay was extracted at tick 300 while the recipe ran.
  EXPECT_EQ(world.clay_extracted_total, 3u);
  EXPECT_TRUE(world.production_balance_valid());
  EXPECT_TRUE(world.navigation_valid());
}

// A recipe starts only if the output, capped at 8, has room. Ticks are set to 150 per recipe
// already made, and Clay to 2 per recipe plus the 2 in input, so the balance check inside tick()
// passes.
TEST(ProductionTickTest, PotteryStartsOnlyWithRoomForItsOutput) {
  struct Case {
    std::int32_t output;
    bool starts;
  };
  for (const Case c : {Case{8, false}, Case{7, true}}) {
    SCOPED_TRACE(c.output);
    World world = layout_world(RulesProfile::ProductionV2, {"P"});
    BuildingState& pottery = world.mutable_building(2);
    pottery.input_clay = 2;
    pottery.output = c.output;
    // Keep the balances whole: the Clay came from somewhere and the output was made.
    world.ticks = 150 * static_cast<std::uint64_t>(c.output);
    world.pottery_completed_total = static_cast<std::uint64_t>(c.output);
    pottery.recipes_completed = static_cast<std::uint64_t>(c.output);
    world.clay_extracted_total = 2 + 2 * static_cast<std::uint64_t>(c.output);
    // Slot 1's own counter must equal the world total even though no clay source is placed.
    world.mutable_building(1).clay_extracted = world.clay_extracted_total;
    world.tick();
    EXPECT_EQ(world.building(2).active_recipe_clay, c.starts ? 2 : 0);
    if (c.starts) {
      run_ticks(world, 150);
      EXPECT_EQ(world.building(2).output, 8);
      EXPECT_EQ(world.building(2).active_recipe_clay, 0);
    } else {
      EXPECT_STREQ(world.pottery_blockage(), "Pottery output full");
    }
  }
}

// The household is placed at tick 37, and its demand clock counts from then. It reaches 399 after
// 399 ticks, and the 400th tick, at 437, records a miss with status 2 and resets progress.
TEST(ProductionTickTest, HouseholdDemandFallsDueEvery400Ticks) {
  World world = layout_world(RulesProfile::HouseholdV3, {"...."});
  run_ticks(world, 37);
  world.execute({CommandType::PlaceHousehold, {0, 0}});
  run_ticks(world, 399);
  EXPECT_EQ(world.building(4).missed_demand, 0u);
  EXPECT_EQ(world.building(4).demand_progress, 399);
  world.tick();
  EXPECT_EQ(world.ticks, 37u + 400u);
  EXPECT_EQ(world.building(4).missed_demand, 1u);
  EXPECT_EQ(world.building(4).last_demand_status, 2);
  EXPECT_EQ(world.building(4).demand_progress, 0);
}

// Pottery reaches the warehouse at tick 389, as in the previous test, and courier 3 sets out at
// 390. The demand due at tick 400 falls before the arrival at 409 and is missed. The next one, at
// 800, consumes the delivered unit and sets status 1.
TEST(ProductionTickTest, HouseholdIsSuppliedFromTheWarehouse) {
  World world = layout_world(RulesProfile::HouseholdV3, {"C#P#W#H"});
  run_ticks(world, 389);
  EXPECT_EQ(world.building(3).pottery_stock, 1);
  world.tick();  // tick 390: house supply sets out
  EXPECT_EQ(world.courier(3).phase, CourierPhase::Delivering);
  EXPECT_EQ(world.building(4).reserved_incoming, 1);
  run_ticks(world, 10);  // tick 400: the first demand finds nothing
  EXPECT_EQ(world.building(4).missed_demand, 1u);
  run_ticks(world, 9);  // tick 409
  EXPECT_EQ(world.building(4).pottery_stock, 1);
  run_ticks(world, 391);  // tick 800
  EXPECT_EQ(world.building(4).fulfilled_demand, 1u);
  EXPECT_EQ(world.building(4).consumed_total, 1u);
  EXPECT_EQ(world.building(4).last_demand_status, 1);
}

// The warehouse holds 31 of its 32 places, so the courier takes only 1 of the 4 waiting. After 20
// ticks out and 20 back the warehouse is full, and the status says so.
TEST(ProductionDispatchTest, PotteryCourierTakesOnlyWhatFits) {
  World world = layout_world(RulesProfile::ProductionV2, {"P#W"});
  // Pottery made earlier: 4 waiting at the pottery, 31 stored.
  world.ticks = 150 * 35;
  world.pottery_completed_total = 35;
  world.mutable_building(2).recipes_completed = 35;
  world.clay_extracted_total = 70;
  world.mutable_building(1).clay_extracted = 70;
  world.mutable_building(2).output = 4;
  world.mutable_building(3).pottery_stock = 31;
  EXPECT_STREQ(world.courier_blockage(2), "Ready");
  world.tick();
  EXPECT_EQ(world.courier(2).cargo, 1);
  EXPECT_EQ(world.courier(2).reserved, 1);
  EXPECT_EQ(world.building(2).output, 3);
  EXPECT_EQ(world.building(3).reserved_incoming, 1);
  EXPECT_STREQ(world.courier_blockage(2), "Delivery underway");
  run_ticks(world, 40);
  EXPECT_EQ(world.building(3).pottery_stock, 32);
  EXPECT_STREQ(world.courier_blockage(2), "Target buffer full");
}

// The three households are 4, 5 and 6. After last_dispatched_household 5, dispatch picks 6, then
// wraps to 4, then 5. placed_tick is set to the current tick so each household's demand clock
// starts now and stays consistent with ticks.
TEST(ProductionDispatchTest, HouseSupplyRotatesAndSkipsFullHouseholds) {
  World world = layout_world(RulesProfile::SettlementV4, {"H.H.H", "#####", "..W.."});
  ASSERT_TRUE(world.household_route_available(4));
  EXPECT_STREQ(world.courier_blockage(3), "No Pottery output");
  // Pottery made earlier and stored in the warehouse.
  world.ticks = 150 * 12;
  world.pottery_completed_total = 12;
  world.mutable_building(2).recipes_completed = 12;
  world.clay_extracted_total = 24;
  world.mutable_building(1).clay_extracted = 24;
  world.mutable_building(3).pottery_stock = 12;
  for (BuildingId id = 4; id <= 6; ++id) {
    world.mutable_building(id).placed_tick = world.ticks;
  }
  world.last_dispatched_household = 5;
  EXPECT_STREQ(world.courier_blockage(3), "Ready");
  std::vector<BuildingId> served;
  for (int trip = 0; trip < 3; ++trip) {
    // Each trip is run from dispatch to the courier's return to Idle before the next one begins.
    while (world.courier(3).phase != CourierPhase::Delivering) {
      world.tick();
    }
    served.push_back(world.courier(3).target);
    while (world.courier(3).phase != CourierPhase::Idle) {
      world.tick();
    }
  }
  EXPECT_EQ(served, (std::vector<BuildingId>{6, 4, 5}));
  EXPECT_EQ(world.last_dispatched_household, std::optional<BuildingId>(5));
  EXPECT_EQ(world.building(6).pottery_stock, 4);

  // Household 6 holds 8 with what it has: it is passed over.
  World full = world;
  full.mutable_building(6).pottery_stock = 8;
  full.mutable_building(3).pottery_stock = 4;
  // A full household is skipped, and when all three are full there is no candidate and the
  // blockage names the cause.
  EXPECT_EQ(full.next_household_candidate(), std::optional<BuildingId>(4));
  full.mutable_building(4).pottery_stock = 8;
  full.mutable_building(5).pottery_stock = 8;
  EXPECT_FALSE(full.next_household_candidate().has_value());
  EXPECT_STREQ(full.courier_blockage(3), "No eligible household route or space");
}

// Under IndustryV5 the potteries are 2 and 8, and courier 1 alternates its target with each Clay
// dispatch, starting at 2. Couriers 4 and 5 find no target and no source in this layout.
TEST(ProductionDispatchTest, IndustryClayCourierAlternatesPotteries) {
  World world = layout_world(RulesProfile::IndustryV5, {"P#C#P"});
  ASSERT_EQ(world.building(8).kind, Object::Pottery);
  std::vector<BuildingId> served;
  for (int round = 1; round <= 3; ++round) {
    // Running to exactly tick 100, 200 and 300 catches each Clay dispatch.
    run_ticks(world, 100 * round - static_cast<int>(world.ticks));
    ASSERT_EQ(world.courier(1).phase, CourierPhase::Delivering);
    served.push_back(world.courier(1).target);
  }
  EXPECT_EQ(served, (std::vector<BuildingId>{2, 8, 2}));
  EXPECT_EQ(world.courier(1).last_dispatched_pottery, std::optional<BuildingId>(2));
  EXPECT_STREQ(world.courier_blockage(4), "No target building");
  EXPECT_STREQ(world.courier_blockage(5), "No source building");
}

// The courier is dispatched at tick 100 with progress 1, reaches vertex 1 at 109, and has progress
// 6 by tick 115. Removing the road ahead marks the route pending, but the current edge is still
// finished.
TEST(ProductionRoutingTest, RoadRemovedAheadMakesTheCourierWaitThenReroute) {
  World world = layout_world(RulesProfile::ProductionV2, {"C###P"});
  run_ticks(world, 115);  // dispatched at 100, halfway along its second edge
  ASSERT_EQ(world.courier(1).path_vertex, 1u);
  ASSERT_EQ(world.courier(1).edge_progress, 6);
  EXPECT_STREQ(world.execute({CommandType::RemoveRoad, {3, 0}}).message, "Road removed");
  EXPECT_TRUE(world.courier(1).route_pending);

  // At tick 119 progress reaches 10 and the path is cut to (2, 0). Cargo and the pottery's
  // reservation are kept while it waits.
  run_ticks(world, 4);  // tick 119: the edge ends at (2, 0)
  EXPECT_EQ(world.courier(1).path, (std::vector<Cell>{{2, 0}}));
  EXPECT_EQ(world.courier(1).cargo, 1);
  EXPECT_EQ(world.building(2).reserved_incoming, 1);
  world.tick();  // tick 120: one search, no route
  EXPECT_EQ(world.courier(1).reroute_attempts, 1u);
  EXPECT_STREQ(world.courier_blockage(1), "Waiting for road connection");
  EXPECT_EQ(world.courier_position(1), std::optional<Position>(Position{2.0, 0.0}));
  // While the roads stay unchanged, no further search is made over these 30 ticks and the courier
  // does not move.
  run_ticks(world, 30);
  EXPECT_EQ(world.courier(1).reroute_attempts, 1u);
  EXPECT_EQ(world.courier_position(1), std::optional<Position>(Position{2.0, 0.0}));

  world.execute({CommandType::PlaceRoad, {3, 0}});
  // The placed road triggers a second search. The new path takes effect in the same tick, so
  // progress is already 1.
  world.tick();  // searches again and walks on at once
  EXPECT_EQ(world.courier(1).reroute_attempts, 2u);
  EXPECT_FALSE(world.courier(1).route_pending);
  EXPECT_EQ(world.courier(1).path, (std::vector<Cell>{{2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(world.courier(1).edge_progress, 1);
  run_ticks(world, 19);
  EXPECT_EQ(world.building(2).input_clay, 1);
  // Its path began on a road, so it cannot simply walk back: it searches its way home.
  EXPECT_EQ(world.courier(1).phase, CourierPhase::Returning);
  EXPECT_FALSE(world.courier(1).route_pending);
  EXPECT_EQ(world.courier(1).path.front(), (Cell{4, 0}));
  EXPECT_EQ(world.courier(1).path.back(), (Cell{0, 0}));
  EXPECT_EQ(world.courier(1).reroute_attempts, 3u);
}

// Courier 3 has no position in this layout, while id 6 is not a courier id and throws. A courier
// on vertex 0 with progress 5 from (10, 10) toward (10, 11) is drawn halfway, at 10.5.
TEST(ProductionRoutingTest, CourierPositionInMidEdge) {
  World world = layout_world(RulesProfile::ProductionV2, {"C#P"});
  EXPECT_EQ(world.courier_position(1), std::optional<Position>(Position{0.0, 0.0}));
  EXPECT_FALSE(world.courier_position(3).has_value());
  EXPECT_THROW_MSG(world.courier_position(6), std::out_of_range, "invalid courier ID");
  CourierState& courier = world.mutable_courier(1);
  courier.phase = CourierPhase::Delivering;
  courier.path = {{10, 10}, {10, 11}};
  courier.edge_progress = 5;
  EXPECT_EQ(world.courier_position(1), std::optional<Position>(Position{10.0, 10.5}));
}

TEST(ProductionStatusTest, CourierAndPotteryBlockages) {
  struct Case {
    const char* name;
    RulesProfile rules;
    std::vector<std::string> rows;
    CourierId courier;
    void (*prepare)(World&);
    const char* expected;
  };
  // with_clay makes one Clay ready at tick 100 with the balances kept, so the courier's own route
  // and target decide the status.
  const auto with_clay = [](World& w) {
    w.ticks = 100;
    w.clay_extracted_total = 1;
    w.mutable_building(1).clay_extracted = 1;
    w.mutable_building(1).output = 1;
  };
  const Case cases[] = {
      {"industry clay courier without a route", RulesProfile::IndustryV5, {"C.P"}, 1, with_clay,
       "No eligible pottery route or space"},
      {"industry clay courier ready", RulesProfile::IndustryV5, {"C#P"}, 1, with_clay, "Ready"},
      {"production clay courier without a route", RulesProfile::ProductionV2, {"C.P"}, 1,
       with_clay, "No road connection"},
      {"house supply without a household", RulesProfile::SettlementV4, {"W#."}, 3,
       [](World& w) { w.mutable_courier(3).enabled = true; }, "No household"},
      {"house supply with an empty warehouse", RulesProfile::IndustryV5, {"W#H"}, 3,
       [](World&) {}, "No Pottery output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = layout_world(c.rules, c.rows);
    c.prepare(world);
    EXPECT_STREQ(world.courier_blockage(c.courier), c.expected);
  }
  // Id 0 is not a courier id.
  EXPECT_THROW(layout_world(RulesProfile::ProductionV2, {"."}).courier_blockage(0),
               std::out_of_range);

  EXPECT_STREQ(layout_world(RulesProfile::ProductionV2, {"C"}).pottery_blockage(),
               "No pottery building");
  World ready = layout_world(RulesProfile::ProductionV2, {"P"});
  ready.mutable_building(2).input_clay = 2;
  EXPECT_STREQ(ready.pottery_blockage(), "Ready to process");
}

// Each case puts one counter at its maximum and sets the step that increments it on the next tick.
// Progress 99 finishes an extraction, 149 completes a recipe, and 399 makes a demand due,
// fulfilled with stock and missed without. The tick must throw before changing anything, so the
// canonical state is unchanged.
TEST(ProductionTickTest, ExhaustedCountersThrowAndLeaveTheWorldAlone) {
  struct Case {
    const char* message;
    void (*prepare)(World&);
  };
  const Case cases[] = {
      {"sandbox tick counter exhausted", [](World& w) { w.ticks = max_u64; }},
      {"Clay total exhausted",
       [](World& w) {
         w.clay_extracted_total = max_u64;
         w.mutable_building(1).progress = 99;
       }},
      {"Pottery total exhausted",
       [](World& w) {
         w.mutable_building(2).recipes_completed = max_u64;
         w.mutable_building(2).active_recipe_clay = 2;
         w.mutable_building(2).progress = 149;
       }},
      {"household fulfilled counter exhausted",
       [](World& w) {
         w.mutable_building(4).fulfilled_demand = max_u64;
         w.mutable_building(4).pottery_stock = 1;
         w.mutable_building(4).demand_progress = 399;
       }},
      {"household missed counter exhausted",
       [](World& w) {
         w.mutable_building(4).missed_demand = max_u64;
         w.mutable_building(4).demand_progress = 399;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    World world = layout_world(RulesProfile::HouseholdV3, {"C.P.H"});
    c.prepare(world);
    const std::string before = world.canonical_state();
    EXPECT_THROW_MSG(world.tick(), std::overflow_error, c.message);
    EXPECT_EQ(world.canonical_state(), before);
  }
}

// The waiting courier's next tick would search again and add one to reroute_attempts, which is
// already at its maximum. The tick throws and leaves the world as it was.
TEST(ProductionTickTest, ExhaustedRerouteCounterLeavesTheWorldAlone) {
  World world = layout_world(RulesProfile::ProductionV2, {"C#.P"});
  world.mutable_building(2).reserved_incoming = 1;
  CourierState& courier = world.mutable_courier(1);
  courier.phase = CourierPhase::Delivering;
  courier.cargo = courier.reserved = 1;
  courier.path = {{1, 0}};
  courier.route_pending = true;
  courier.reroute_attempts = max_u64;
  const std::string before = world.canonical_state();
  EXPECT_THROW_MSG(world.tick(), std::overflow_error, "courier reroute counter exhausted");
  EXPECT_EQ(world.canonical_state(), before);
}

// 12 is not a building id in this layout. The tick throws out_of_range before any change.
TEST(ProductionTickTest, BrokenIdsLeaveTheWorldAlone) {
  struct Case {
    const char* name;
    void (*prepare)(World&);
  };
  const Case cases[] = {
      {"courier target", [](World& w) { w.mutable_courier(2).target = 12; }},
      {"last dispatched pottery",
       [](World& w) { w.mutable_courier(1).last_dispatched_pottery = 12; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = layout_world(RulesProfile::IndustryV5, {"C#P#W"});
    c.prepare(world);
    const std::string before = world.canonical_state();
    EXPECT_THROW(world.tick(), std::out_of_range);
    EXPECT_EQ(world.canonical_state(), before);
  }
}

// Each world breaks one rule and sets the step that reaches it: output of 1 or warehouse stock
// makes a dispatch, so the courier's good and role are checked. A delivering route of one cell
// without a pending search is rejected. A courier at progress 9 on its last edge arrives carrying
// a unit the pottery never reserved. Output with nothing extracted breaks the balance.
TEST(ProductionTickTest, BrokenWorldsThrowLogicErrors) {
  World relation = layout_world(RulesProfile::ProductionV2, {"C#P"});
  relation.mutable_courier(1).good = Good::Pottery;
  relation.mutable_building(1).output = 1;
  EXPECT_THROW_MSG(relation.tick(), std::logic_error, "invalid Clay delivery relation");

  World pottery = layout_world(RulesProfile::ProductionV2, {"P#W"});
  pottery.mutable_courier(2).good = Good::Clay;
  pottery.mutable_building(2).output = 1;
  EXPECT_THROW_MSG(pottery.tick(), std::logic_error, "invalid Pottery delivery relation");

  World household = layout_world(RulesProfile::HouseholdV3, {"W#H"});
  household.mutable_courier(3).good = Good::Clay;
  household.mutable_building(3).pottery_stock = 1;
  EXPECT_THROW_MSG(household.tick(), std::logic_error, "invalid household delivery relation");

  World unknown = layout_world(RulesProfile::ProductionV2, {"C#P"});
  unknown.mutable_courier(1).role = CourierRole::Unassigned;
  unknown.mutable_building(1).output = 1;
  EXPECT_THROW_MSG(unknown.tick(), std::logic_error, "unknown courier delivery relation");

  World route = layout_world(RulesProfile::ProductionV2, {"C#P"});
  route.mutable_courier(1).phase = CourierPhase::Delivering;
  route.mutable_courier(1).path = {{0, 0}};
  EXPECT_THROW_MSG(route.tick(), std::logic_error, "invalid active courier route");

  World reservation = layout_world(RulesProfile::ProductionV2, {"C#P"});
  CourierState& walking = reservation.mutable_courier(1);
  walking.phase = CourierPhase::Delivering;
  walking.path = {{0, 0}, {1, 0}, {2, 0}};
  walking.path_vertex = 1;
  walking.edge_progress = 9;
  walking.cargo = walking.reserved = 1;
  EXPECT_THROW_MSG(reservation.tick(), std::logic_error, "courier reservation mismatch");

  World balance = layout_world(RulesProfile::ProductionV2, {"C"});
  balance.mutable_building(1).output = 1;
  EXPECT_THROW_MSG(balance.tick(), std::logic_error,
                   "sandbox production or navigation invariant violated");
}

// Two worlds given the same commands must match snapshot for snapshot on every tick. The commands
// at tick 300 remove a loop road and place a household, and the one at 700 restores the road. A
// copied world then runs on identically, so copying carries all the state a tick depends on.
TEST(ProductionTickTest, SameCommandsAndTicksGiveEqualWorlds) {
  for (const RulesProfile rules : {RulesProfile::ProductionV2, RulesProfile::HouseholdV3,
                                   RulesProfile::SettlementV4, RulesProfile::IndustryV5}) {
    SCOPED_TRACE(rules_profile_name(rules));
    World first = layout_world(rules, {"C#P#W#.", "..#...#", "..#####"});
    World second = layout_world(rules, {"C#P#W#.", "..#...#", "..#####"});
    for (int tick = 0; tick < 1500; ++tick) {
      if (tick == 300) {
        for (World* world : {&first, &second}) {
          world->execute({CommandType::RemoveRoad, {2, 2}});
          world->execute({CommandType::PlaceHousehold, {6, 0}});
        }
      }
      if (tick == 700) {
        for (World* world : {&first, &second}) {
          world->execute({CommandType::PlaceRoad, {2, 2}});
        }
      }
      first.tick();
      second.tick();
      ASSERT_EQ(first.snapshot(), second.snapshot()) << "tick " << tick;
    }
    World copy = first;
    run_ticks(first, 300);
    run_ticks(copy, 300);
    EXPECT_EQ(copy.canonical_state(), first.canonical_state());
  }
}

}  // namespace
}  // namespace dunmarrow::simulation
