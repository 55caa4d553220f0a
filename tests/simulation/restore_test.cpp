// Restoring worlds from snapshots: exact round trips and every refusal in its order.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "simulation/layout.h"
#include "simulation/world.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

using testing::layout_world;
using testing::run_ticks;

// Largest 64-bit value; the refusal cases set ticks or command_sequence to it and expect restore
// to reject the snapshot as having invalid counters.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// One rules profile paired with the layout rows handed to layout_world, so every test can build
// the same world for that profile.
struct Scenario {
  RulesProfile rules;
  std::vector<std::string> rows;
};

// Refusal cases pick a base snapshot by position in this array: index 0 is the LogisticsV1 world
// and index 4 the IndustryV5 world. Reordering the entries would silently point those cases at a
// different profile.
const Scenario scenarios[] = {
    {RulesProfile::LogisticsV1, {"K##.", "..#.", "..#W"}},
    {RulesProfile::ProductionV2, {"C#P#W", "..#.."}},
    {RulesProfile::HouseholdV3, {"C#P#W#H", "......."}},
    {RulesProfile::SettlementV4, {"C#P#W#H", "..#.#.#", "H####.H"}},
    {RulesProfile::IndustryV5, {"C#P#W#H", "#.#.#.#", "#####.H", "C#P#..H"}},
};

// For each profile, the world runs 2400 ticks and restore is checked at every tick divisible by
// 37, giving 65 checkpoints from tick 0 to 2368. Every tick divisible by 370 also checks that the
// two worlds keep matching for 200 more ticks, which gives seven continuation checks from tick 0
// to 2220.
TEST(RestoreTest, RoundTripsAtEveryPointOfARun) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(rules_profile_name(scenario.rules));
    World world = layout_world(scenario.rules, scenario.rows);
    for (int tick = 0; tick < 2400; ++tick) {
      // Except under LogisticsV1, the test removes two road cells at tick 510 and places them
      // again at tick 900. Later snapshots then include worlds that have seen roads removed and
      // re-placed.
      if (scenario.rules != RulesProfile::LogisticsV1) {
        if (tick == 510) {
          world.execute({CommandType::RemoveRoad, {3, 0}});
          world.execute({CommandType::RemoveRoad, {2, 1}});
        }
        if (tick == 900) {
          world.execute({CommandType::PlaceRoad, {3, 0}});
          world.execute({CommandType::PlaceRoad, {2, 1}});
        }
      }
      world.tick();
      // Snapshots are compared only at these checkpoints, which keeps the 2400-tick loop cheap.
      if (tick % 37 != 0) {
        continue;
      }
      const WorldSnapshot snapshot = world.snapshot();
      // The buildable mask travels beside the snapshot rather than inside it, so the equality
      // check below covers only snapshot state.
      World restored = World::restore(snapshot, world.buildable_mask);
      ASSERT_EQ(restored.snapshot(), snapshot) << "tick " << tick;
      if (tick % 370 == 0) {
        // Copying the world keeps the outer loop's world at its current tick. Both copies then
        // advance 200 ticks, and they must still match, so restore must have carried over every
        // piece of state that affects later ticks.
        World original = world;
        run_ticks(original, 200);
        run_ticks(restored, 200);
        ASSERT_EQ(restored.snapshot(), original.snapshot()) << "continued from tick " << tick;
      }
    }
    // Without this check, an idle run that never completed pottery would make the round trips
    // above trivially pass.
    if (scenario.rules != RulesProfile::LogisticsV1) {
      EXPECT_GT(world.pottery_completed_total, 0u);
    }
  }
}

// Restoring directly after layout must rebuild route caches that equal the original's: the
// household routes and courier 1's pottery routes.
TEST(RestoreTest, RestoredWorldGetsFreshRouteCaches) {
  const World world = layout_world(RulesProfile::IndustryV5, scenarios[4].rows);
  const World restored = World::restore(world.snapshot(), world.buildable_mask);
  EXPECT_EQ(restored.canonical_state(), world.canonical_state());
  EXPECT_EQ(restored.household_routes, world.household_routes);
  EXPECT_EQ(restored.courier(1).pottery_routes, world.courier(1).pottery_routes);
}

// A fresh logistics layout reports no owner at workshop cell (0,0). The restored world reports
// building 1 there, building 3 at warehouse cell (2,0), and no route. Even so, both worlds must
// have equal snapshots after 300 ticks.
TEST(RestoreTest, LogisticsWorldOwnsItsWorkshopAndWarehouseCells) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  EXPECT_FALSE(world.building_owner_at({0, 0}).has_value());
  World restored = World::restore(world.snapshot(), world.buildable_mask);
  EXPECT_EQ(restored.building_owner_at({0, 0}), std::optional<BuildingId>(1));
  EXPECT_EQ(restored.building_owner_at({2, 0}), std::optional<BuildingId>(3));
  EXPECT_FALSE(restored.route.has_value());
  run_ticks(world, 300);
  run_ticks(restored, 300);
  EXPECT_EQ(restored.snapshot(), world.snapshot());
}

// import_snapshot replaces the target wholesale on success. If the snapshot is refused, here
// through a rules_version of 1, it throws and leaves canonical_state exactly as it was.
TEST(RestoreTest, ImportReplacesTheWorldOnlyWhenRestoreSucceeds) {
  World target = layout_world(RulesProfile::ProductionV2, {"C#P#W", "..#.."});
  World source = target;
  run_ticks(source, 250);
  target.import_snapshot(source.snapshot());
  EXPECT_EQ(target.snapshot(), source.snapshot());

  WorldSnapshot broken = source.snapshot();
  broken.rules_version = 1;
  const std::string before = target.canonical_state();
  EXPECT_THROW(target.import_snapshot(broken), std::invalid_argument);
  EXPECT_EQ(target.canonical_state(), before);
}

// One corruption case: the exact message expected, which base snapshot to start from, and a
// mutator that may edit the snapshot, the mask, or both.
struct Refusal {
  const char* message;
  int scenario;  // index into scenarios, run to tick 110 before the snapshot
  std::function<void(WorldSnapshot&, std::vector<std::uint8_t>&)> corrupt;
};

// Each case corrupts a copy of a valid base and expects the message of the first rule it breaks.
// Some cases break two rules on purpose, which pins the order in which restore checks them.
TEST(RestoreTest, RefusesEachCorruptionWithTheFirstBrokenRule) {
  using Mask = std::vector<std::uint8_t>;
  const Refusal refusals[] = {
      {"unsupported sandbox rule version", 1, [](WorldSnapshot& s, Mask&) { s.rules_version = 1; }},
      {"unsupported sandbox rule version", 2,
       [](WorldSnapshot& s, Mask&) {
         // The version and the grid width are both broken, yet the version message is expected, so
         // the version is checked before the grid.
         s.rules_version = 2;
         s.width = 0;
       }},
      {"invalid bounded sandbox grid", 2, [](WorldSnapshot& s, Mask&) { s.width = 0; }},
      {"invalid bounded sandbox grid", 2, [](WorldSnapshot&, Mask& m) { m.pop_back(); }},
      {"unknown sandbox rules profile", 2,
       [](WorldSnapshot& s, Mask&) { s.rules = static_cast<RulesProfile>(5); }},
      {"invalid sandbox counters or road count", 2,
       [](WorldSnapshot& s, Mask&) { s.ticks = max_u64; }},
      {"invalid sandbox counters or road count", 2,
       [](WorldSnapshot& s, Mask&) { s.command_sequence = max_u64; }},
      {"invalid sandbox counters or road count", 2,
       [](WorldSnapshot& s, Mask&) { s.road_revision = s.command_sequence + 1; }},
      {"invalid sandbox counters or road count", 2,
       [](WorldSnapshot& s, Mask&) {
         // Both counters are set to one less than the road count. They stay equal, so the order
         // rule that refuses a road_revision above command_sequence still holds, and the refusal
         // must come from the road count.
         s.command_sequence = s.road_revision = s.roads.size() - 1;
       }},
      {"saved object outside buildable mask", 1,
       [](WorldSnapshot& s, Mask& m) { m[static_cast<std::size_t>(s.roads[0].y) * s.width + s.roads[0].x] = 0; }},
      {"saved object outside buildable mask", 1,
       [](WorldSnapshot& s, Mask&) { s.roads[0] = {-1, 0}; }},
      {"saved object outside buildable mask", 1,
       [](WorldSnapshot& s, Mask&) { s.buildings[0].cell = {9, 9}; }},
      {"overlapping or duplicate saved objects", 1,
       [](WorldSnapshot& s, Mask&) { s.roads[1] = s.roads[0]; }},
      {"overlapping or duplicate saved objects", 1,
       [](WorldSnapshot& s, Mask&) { s.buildings[1].cell = s.roads[0]; }},
      {"older profile contains industry IDs", 1,
       [](WorldSnapshot& s, Mask&) { s.next_production_id = 9; }},
      {"older profile contains industry IDs", 0,
       [](WorldSnapshot& s, Mask&) { s.next_courier_id = 5; }},
      {"older profile contains industry building", 2,
       [](WorldSnapshot& s, Mask&) { s.buildings[7].clay_extracted = 1; }},
      {"older profile contains industry building", 0,
       [](WorldSnapshot& s, Mask&) { s.buildings[8].id = 8; }},
      {"older profile contains industry courier", 3,
       [](WorldSnapshot& s, Mask&) { s.couriers[3].reroute_attempts = 1; }},
      {"older profile contains industry courier", 0,
       [](WorldSnapshot& s, Mask&) { s.couriers[4].owner = 8; }},
      {"production contains logistics state", 1,
       [](WorldSnapshot& s, Mask&) { s.total_produced = 1; }},
      {"production contains logistics state", 3,
       [](WorldSnapshot& s, Mask&) { s.path = {{0, 0}}; }},
      {"duplicate or invalid building identity", 1,
       [](WorldSnapshot& s, Mask&) { s.buildings[4].id = 4; }},
      {"non-household demand state", 1,
       [](WorldSnapshot& s, Mask&) { s.buildings[2].placed_tick = 1; }},
      {"older profile contains extra household", 1,
       [](WorldSnapshot& s, Mask&) { s.buildings[3].pottery_stock = 1; }},
      {"older profile contains extra household", 2,
       [](WorldSnapshot& s, Mask&) { s.buildings[4].placed = true; }},
      {"building kind does not match identity", 1,
       [](WorldSnapshot& s, Mask&) { s.buildings[0].kind = Object::Pottery; }},
      {"unplaced building has state", 2,
       [](WorldSnapshot& s, Mask&) {
         // Building 4 is reset to defaults but keeps its id and gets a cell, so it is unplaced yet
         // still holds state.
         s.buildings[3] = BuildingSnapshot{};
         s.buildings[3].id = 4;
         s.buildings[3].cell = {1, 1};
       }},
      {"production placement revision mismatch", 1,
       [](WorldSnapshot& s, Mask&) {
         // Raising both counters together keeps road_revision no greater than command_sequence.
         // That passes the counter check, so only the production placement check sees the extra
         // revision.
         s.road_revision += 1;
         s.command_sequence += 1;
       }},
      {"production placement revision mismatch", 1,
       [](WorldSnapshot& s, Mask&) { s.roads_removed_total += 1; }},
      // Sums of these totals wrap in 64 bits and would look consistent.
      {"production placement revision mismatch", 1,
       [](WorldSnapshot& s, Mask&) {
         const std::uint64_t half = std::uint64_t{1} << 63;
         // This is the part of the revision count not explained by placed roads. It is kept so the
         // forged totals below still add up to road_revision.
         const std::uint64_t buildings = s.road_revision - s.roads_placed_total;
         // With three roads, roads_placed_total becomes 2^63 + 3 and roads_removed_total becomes
         // 2^63. Placed minus removed is 3, and placed plus removed wraps to 3 as well, so only
         // wrap-aware checking can reject this.
         s.roads_placed_total = half + s.roads.size();
         s.roads_removed_total = half;
         s.road_revision = s.roads.size() + buildings;
       }},
      {"invalid production building state", 1,
       [](WorldSnapshot& s, Mask&) {
         // Building 2's recipe and output are changed together, and the production-building check
         // must reject the combination.
         s.buildings[1].active_recipe_clay = 2;
         s.buildings[1].output = 8;
       }},
      {"invalid production building state", 1,
       [](WorldSnapshot& s, Mask&) { s.buildings[2].reserved_incoming = 33; }},
      {"invalid courier identity or cargo", 1,
       [](WorldSnapshot& s, Mask&) { s.couriers[0].owner = 3; }},
      {"invalid courier identity or cargo", 1,
       [](WorldSnapshot& s, Mask&) { s.couriers[0].phase = static_cast<CourierPhase>(3); }},
      {"invalid courier identity or cargo", 1,
       [](WorldSnapshot& s, Mask&) { s.couriers[2].reroute_attempts = 1; }},
      {"invalid courier identity or cargo", 3,
       [](WorldSnapshot& s, Mask&) { s.couriers[2].target = 7; }},
      {"invalid courier identity or cargo", 2,
       [](WorldSnapshot& s, Mask&) { s.couriers[1].cargo = 5; }},
      {"active courier has missing source or target", 1,
       [](WorldSnapshot& s, Mask&) {
         // Building 2 is cleared and its own courier disabled. Lowering road_revision by one
         // matches the building that is now missing, so the placement check passes and the
         // missing-building check is the first rule broken.
         s.buildings[1] = BuildingSnapshot{};
         s.buildings[1].id = 2;
         s.couriers[1].enabled = false;
         s.road_revision -= 1;
       }},
      {"invalid courier cargo reservation", 1,
       [](WorldSnapshot& s, Mask&) { s.couriers[0].reserved = 0; }},
      {"invalid courier cargo reservation", 1,
       [](WorldSnapshot& s, Mask&) {
         // A returning courier carrying cargo must fail the cargo reservation check.
         s.couriers[1].phase = CourierPhase::Returning;
         s.couriers[1].cargo = 1;
       }},
      {"invalid production totals, reservations, navigation or balances", 1,
       [](WorldSnapshot& s, Mask&) { s.clay_extracted_total += 1; }},
      {"invalid production totals, reservations, navigation or balances", 1,
       [](WorldSnapshot& s, Mask&) { s.couriers[0].path[2] = {2, 1}; }},
      {"industry contains logistics state", 4,
       [](WorldSnapshot& s, Mask&) { s.warehouse_stock = 1; }},
      {"invalid industry building ID", 4, [](WorldSnapshot& s, Mask&) { s.buildings[8].id = 1; }},
      {"industry placement revision mismatch", 4,
       [](WorldSnapshot& s, Mask&) { s.road_revision -= 1; }},
      {"invalid industry courier ID or reference", 4,
       [](WorldSnapshot& s, Mask&) { s.couriers[3].target = 0; }},
      {"invalid industry courier ID or reference", 4,
       [](WorldSnapshot& s, Mask&) { s.couriers[4].target = 10; }},
      {"invalid industry courier ID or reference", 4,
       [](WorldSnapshot& s, Mask&) { s.couriers[0].id = 2; }},
      {"invalid industry totals, targets, reservations or navigation", 4,
       [](WorldSnapshot& s, Mask&) { s.buildings[7].kind = Object::Warehouse; }},
      {"invalid industry totals, targets, reservations or navigation", 4,
       [](WorldSnapshot& s, Mask&) { s.pottery_completed_total = 1; }},
      {"logistics contains household dispatch state", 0,
       [](WorldSnapshot& s, Mask&) { s.next_household_id = 5; }},
      {"logistics contains household dispatch state", 0,
       [](WorldSnapshot& s, Mask&) { s.last_dispatched_household = 4; }},
      {"logistics placement revision or warehouse state mismatch", 0,
       [](WorldSnapshot& s, Mask&) { s.road_revision -= 1; }},
      {"logistics placement revision or warehouse state mismatch", 0,
       [](WorldSnapshot& s, Mask&) {
         // One extra placement and one extra removal add two revisions and two commands, so the
         // counters stay in step with each other, yet logistics still refuses them as a placement
         // mismatch.
         s.roads_placed_total += 1;
         s.roads_removed_total += 1;
         s.road_revision += 2;
         s.command_sequence += 2;
       }},
      {"invalid logistics stocks, progress or goods balance", 0,
       [](WorldSnapshot& s, Mask&) { s.workshop_stock += 1; }},
      {"invalid logistics stocks, progress or goods balance", 0,
       [](WorldSnapshot& s, Mask&) { s.production_progress = 100; }},
      {"v1 contains production building state", 0,
       [](WorldSnapshot& s, Mask&) { s.buildings[0].output = 1; }},
      {"v1 contains production courier state", 0,
       [](WorldSnapshot& s, Mask&) { s.couriers[0].enabled = true; }},
      {"invalid logistics courier phase", 0,
       [](WorldSnapshot& s, Mask&) { s.phase = static_cast<CourierPhase>(-1); }},
      {"active logistics courier has missing building", 0,
       [](WorldSnapshot& s, Mask&) {
         // The workshop is removed, the revision lowered by one, and every goods counter zeroed.
         // This gets past the placement and stock checks, so the active courier's missing building
         // is the first failure.
         s.workshop.reset();
         s.road_revision -= 1;
         s.total_produced = s.workshop_stock = s.production_progress = 0;
         s.courier_cargo = s.warehouse_stock = 0;
       }},
      {"invalid outbound logistics cargo", 0,
       [](WorldSnapshot& s, Mask&) {
         // Dropping the cargo together with one produced unit keeps the goods balance, leaving a
         // delivering courier that carries nothing.
         s.courier_cargo = 0;
         s.total_produced -= 1;
       }},
      {"idle or returning logistics courier has cargo", 0,
       [](WorldSnapshot& s, Mask&) { s.phase = CourierPhase::Returning; }},
      {"idle courier has active route", 0,
       [](WorldSnapshot& s, Mask&) {
         // The courier's cargo is subtracted from total_produced before it is cleared, so the
         // goods balance still holds and only the leftover path breaks the idle rule.
         s.phase = CourierPhase::Idle;
         s.total_produced -= static_cast<std::uint64_t>(s.courier_cargo);
         s.courier_cargo = 0;
       }},
      {"invalid active courier route endpoints or progress", 0,
       [](WorldSnapshot& s, Mask&) { s.path = {{0, 0}, {3, 2}}; }},
      {"invalid active courier route endpoints or progress", 0,
       [](WorldSnapshot& s, Mask&) { s.path_vertex = s.path.size() - 1; }},
      {"invalid active courier route endpoints or progress", 0,
       [](WorldSnapshot& s, Mask&) { s.edge_progress = 10; }},
      {"route waypoint outside grid", 0,
       [](WorldSnapshot& s, Mask&) { s.path = {{0, 0}, {0, -1}, {3, 2}}; }},
      {"route repeats a waypoint", 0,
       [](WorldSnapshot& s, Mask&) { s.path = {{0, 0}, {1, 0}, {0, 0}, {1, 0}, {3, 2}}; }},
      {"route has nonorthogonal edge", 0,
       [](WorldSnapshot& s, Mask&) { s.path = {{0, 0}, {1, 1}, {3, 2}}; }},
      {"route interior is not a placed road", 0,
       [](WorldSnapshot& s, Mask&) {
         // Each step is orthogonal and no waypoint repeats, but the path passes through cells that
         // are '.' in the layout rather than roads.
         s.path = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 2}, {3, 2}};
       }},
  };
  // One valid base is built per scenario at tick 110. Restoring each base untouched first shows
  // that every refusal below comes from its corruption alone.
  std::vector<WorldSnapshot> bases;
  std::vector<std::vector<std::uint8_t>> masks;
  for (const Scenario& scenario : scenarios) {
    World world = layout_world(scenario.rules, scenario.rows);
    run_ticks(world, 110);
    bases.push_back(world.snapshot());
    masks.push_back(world.buildable_mask);
    World::restore(bases.back(), masks.back());
  }
  // The cargo, route and progress cases assume a courier that is mid-delivery at tick 110. These
  // asserts stop the test early if a layout or timing change moves that state.
  ASSERT_EQ(bases[0].phase, CourierPhase::Delivering);
  ASSERT_EQ(bases[1].couriers[0].phase, CourierPhase::Delivering);
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.message);
    // Each case works on fresh copies, so corruptions never pile up across cases.
    WorldSnapshot snapshot = bases[refusal.scenario];
    std::vector<std::uint8_t> mask = masks[refusal.scenario];
    refusal.corrupt(snapshot, mask);
    EXPECT_THROW_MSG(World::restore(snapshot, mask), std::invalid_argument, refusal.message);
  }
}

TEST(RestoreTest, IndustryHoldsDisabledCouriersToTheirPresets) {
  // A world without households: courier 3 is disabled and must keep target 4 and Pottery.
  World world = layout_world(RulesProfile::IndustryV5, {"C#P#W"});
  // After 50 ticks, the courier at index 2 must still be disabled for the preset checks below to
  // apply.
  run_ticks(world, 50);
  const WorldSnapshot valid = world.snapshot();
  ASSERT_FALSE(valid.couriers[2].enabled);
  WorldSnapshot target = valid;
  // Only the disabled courier's target changes, which is enough to produce the industry targets
  // message.
  target.couriers[2].target = 5;
  EXPECT_THROW_MSG(World::restore(target, world.buildable_mask), std::invalid_argument,
                   "invalid industry totals, targets, reservations or navigation");
  WorldSnapshot good = valid;
  // Here only the exception type is checked, not which rule reports the changed good.
  good.couriers[2].good = Good::Clay;
  EXPECT_THROW(World::restore(good, world.buildable_mask), std::invalid_argument);

  // This layout has no clay building at the left. Pointing courier 1 at id 3 must still be
  // refused.
  World no_clay = layout_world(RulesProfile::IndustryV5, {"..P#W"});
  WorldSnapshot clay_target = no_clay.snapshot();
  clay_target.couriers[0].target = 3;
  EXPECT_THROW(World::restore(clay_target, no_clay.buildable_mask), std::invalid_argument);
}

// An out-of-range last_dispatched_pottery escapes as std::out_of_range rather than
// std::invalid_argument. A caller that catches only invalid_argument would therefore not catch it.
TEST(RestoreTest, OutOfRangeLastDispatchedPotteryEscapesAsOutOfRange) {
  World world = layout_world(RulesProfile::IndustryV5, {"C#P#W"});
  WorldSnapshot snapshot = world.snapshot();
  snapshot.couriers[0].last_dispatched_pottery = 12;
  EXPECT_THROW_MSG(World::restore(snapshot, world.buildable_mask), std::out_of_range,
                   "invalid building ID");
}

// The layout "W#H#H" leaves next_household_id at 6. Courier 3 keeps target 4 or 5 after restore,
// while 6 is refused, so the target must stay strictly below next_household_id.
TEST(RestoreTest, SettlementHouseSupplyTargetStaysBelowTheNextHousehold) {
  World world = layout_world(RulesProfile::SettlementV4, {"W#H#H"});
  ASSERT_EQ(world.next_household_id, 6);
  for (const BuildingId target : {BuildingId{4}, BuildingId{5}, BuildingId{6}}) {
    SCOPED_TRACE(static_cast<int>(target));
    WorldSnapshot snapshot = world.snapshot();
    snapshot.couriers[2].target = target;
    if (target < 6) {
      EXPECT_EQ(World::restore(snapshot, world.buildable_mask).courier(3).target, target);
    } else {
      EXPECT_THROW(World::restore(snapshot, world.buildable_mask), std::invalid_argument);
    }
  }
}

}  // namespace
}  // namespace dunmarrow::simulation
