// Route search, the route caches and their revisions, and re-routing of cut paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/layout.h"
#include "simulation/world.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

using testing::layout_world;

// One table row for FindRouteTest: rows are the layout text, one string per grid row, and start
// and target are {x, y} cells with x the column and y the row; an empty expected list means
// find_route must return no value.
struct RouteCase {
  const char* name;
  std::vector<std::string> rows;
  Cell start;
  Cell target;
  std::vector<Cell> expected;  // empty: no route
};

// The cases fix the rules. A route runs from building to building over road cells only, so two
// touching buildings with no road between them get none. A road, an empty cell, a cell outside the
// grid and the start itself are all refused as ends. In 'one road touching both' the road sits in
// column 0 of row 1, hence the middle cell {0, 1}. A start on a road is allowed. Another building
// blocks the way, so the last case detours through row 0.
TEST(FindRouteTest, FollowsRoadsBetweenBuildings) {
  const RouteCase cases[] = {
      {"adjacent buildings without a road", {"CP", ".."}, {0, 0}, {1, 0}, {}},
      {"one road touching both", {"C.", "#P"}, {0, 0}, {1, 1}, {{0, 0}, {0, 1}, {1, 1}}},
      {"same cell", {"C#P"}, {0, 0}, {0, 0}, {}},
      {"target is a road", {"C##"}, {0, 0}, {2, 0}, {}},
      {"target is empty", {"C#."}, {0, 0}, {2, 0}, {}},
      {"start is empty", {".#P"}, {0, 0}, {2, 0}, {}},
      {"start outside", {"C#P"}, {-1, 0}, {2, 0}, {}},
      {"from a road next to the target", {"C#P"}, {1, 0}, {2, 0}, {{1, 0}, {2, 0}}},
      {"never through another building", {"C#P#P"}, {0, 0}, {4, 0}, {}},
      {"around a building", {".###.", "C#P#P"}, {0, 1}, {4, 1},
       {{0, 1}, {1, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 1}}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const World world = layout_world(RulesProfile::IndustryV5, c.rows);
    const auto route = world.find_route(c.start, c.target);
    if (c.expected.empty()) {
      EXPECT_FALSE(route.has_value());
    } else {
      ASSERT_TRUE(route.has_value());
      EXPECT_EQ(*route, c.expected);
    }
  }
}

TEST(FindRouteTest, TiesGoUpThenLeftThenRightThenDown) {
  // From the road at the centre every direction reaches the pottery in the same number of
  // steps; the order of neighbours decides.
  const World up_or_left = layout_world(RulesProfile::ProductionV2, {"P##", "#.#", "###"});
  // From {2, 2}, up and left both reach {0, 0} in four steps. The route's second cell {2, 1} shows
  // that up is tried before left.
  EXPECT_EQ(*up_or_left.find_route({2, 2}, {0, 0}),
            (std::vector<Cell>{{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}));
  const World from_road = layout_world(RulesProfile::ProductionV2, {"###", "#.#", "##P"});
  // From the corner {0, 0} only right and down exist. The second cell {1, 0} shows that right wins
  // over down, whether the start is a road or, below, a building.
  EXPECT_EQ(*from_road.find_route({0, 0}, {2, 2}),
            (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
  const World from_building = layout_world(RulesProfile::ProductionV2, {"C##", "#.#", "##P"});
  EXPECT_EQ(*from_building.find_route({0, 0}, {2, 2}),
            (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
}

// Laying the world out already fills the caches: all five couriers and the household cache carry
// the current road_revision. Courier 1 runs from the building at {0, 0} to the one at {2, 0}, and
// courier 2 goes on to {4, 0}. Courier 3 runs from {4, 0} down to {2, 2}, the same cells as
// household_routes[0].
TEST(RouteCacheTest, RefreshedAfterEveryAppliedCommand) {
  World world = layout_world(RulesProfile::IndustryV5, {"C#P#W", "..##.", "..H.."});
  for (CourierId id = 1; id <= 5; ++id) {
    EXPECT_EQ(world.courier(id).route_revision, world.road_revision);
  }
  EXPECT_EQ(world.household_route_revision, world.road_revision);
  EXPECT_EQ(*world.courier(1).route, (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(*world.courier(1).pottery_routes[1], *world.courier(1).route);
  EXPECT_EQ(*world.courier(2).route, (std::vector<Cell>{{2, 0}, {3, 0}, {4, 0}}));
  const std::vector<Cell> to_household = {{4, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 2}};
  EXPECT_EQ(*world.courier(3).route, to_household);
  EXPECT_EQ(*world.household_routes[0], to_household);
  // In this layout, availability is reported for household 4 but not for 5.
  EXPECT_TRUE(world.household_route_available(4));
  EXPECT_FALSE(world.household_route_available(5));

  world.execute({CommandType::PlaceRoad, {0, 1}});
  EXPECT_EQ(world.courier(4).route_revision, world.road_revision);
  EXPECT_TRUE(world.household_route_available(4));
  // A refused command changes no revision, so the caches stay current.
  world.execute({CommandType::PlaceRoad, {0, 1}});
  EXPECT_TRUE(world.household_route_available(4));
  // Raising the revision by hand, with no recomputation, makes the same cached route count as
  // unavailable. So availability requires the cache's revision to match road_revision.
  world.road_revision += 1;
  EXPECT_FALSE(world.household_route_available(4));
}

// With the same one-road layout, HouseholdV3 gives courier 3 a three-cell route and no household
// route for 4. SettlementV4 does the opposite.
TEST(RouteCacheTest, HouseSupplyRouteDependsOnTheProfile) {
  const std::vector<std::string> rows = {"W#H"};
  const World household = layout_world(RulesProfile::HouseholdV3, rows);
  ASSERT_TRUE(household.courier(3).route.has_value());
  EXPECT_EQ(household.courier(3).route->size(), 3u);
  EXPECT_FALSE(household.household_route_available(4));
  const World settlement = layout_world(RulesProfile::SettlementV4, rows);
  EXPECT_FALSE(settlement.courier(3).route.has_value());
  EXPECT_TRUE(settlement.household_route_available(4));
}

// Under LogisticsV1 no road reaches {2, 1}, so route_for_revision gives nullptr even though the
// revision is current. After the road at {1, 1} is placed, execute leaves world.route empty;
// route_for_revision then computes the route for the new revision and points at the cells that
// find_route() also gives.
TEST(RouteCacheTest, LogisticsRouteIsRecomputedWhenStale) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K#.", "..W"});
  EXPECT_EQ(world.route_for_revision(), nullptr);
  EXPECT_EQ(world.route_revision, world.road_revision);
  world.execute({CommandType::PlaceRoad, {1, 1}});
  EXPECT_FALSE(world.route.has_value());
  const std::vector<Cell>* route = world.route_for_revision();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(*route, (std::vector<Cell>{{0, 0}, {1, 0}, {1, 1}, {2, 1}}));
  EXPECT_EQ(*world.find_route(), *route);
}

// Courier 1 stands on {1, 0} with cargo, but {2, 0} is empty, so the first reroute_v2 fails: the
// courier stays pending, counts one attempt and records the revision it checked. A second call at
// that revision tries nothing. Once the road at {2, 0} raises the revision, the next call counts a
// second attempt, finds {1, 0} to {4, 0}, and clears both the pending flag and the checked
// revision.
TEST(RerouteTest, TriesOncePerRevision) {
  World world = layout_world(RulesProfile::ProductionV2, {"C#.#P", ".#...", "....."});
  CourierState& courier = world.mutable_courier(1);
  courier.phase = CourierPhase::Delivering;
  courier.cargo = courier.reserved = 1;
  courier.path = {{1, 0}};
  courier.route_pending = true;
  world.reroute_v2(courier);
  EXPECT_TRUE(courier.route_pending);
  EXPECT_EQ(courier.reroute_attempts, 1u);
  EXPECT_EQ(courier.route_checked_revision, std::optional<std::uint64_t>(world.road_revision));
  world.reroute_v2(courier);
  EXPECT_EQ(courier.reroute_attempts, 1u);

  world.execute({CommandType::PlaceRoad, {2, 0}});
  CourierState& same = world.mutable_courier(1);
  world.reroute_v2(same);
  EXPECT_EQ(same.reroute_attempts, 2u);
  EXPECT_FALSE(same.route_pending);
  EXPECT_FALSE(same.route_checked_revision.has_value());
  EXPECT_EQ(same.path, (std::vector<Cell>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
}

// This courier is a copy, so the world's courier 1 is untouched. At the counter's maximum the call
// throws before it records a checked revision. With edge_progress 1 the courier is between cells,
// and the call returns without trying or throwing.
TEST(RerouteTest, ExhaustedAttemptCounterThrows) {
  World world = layout_world(RulesProfile::ProductionV2, {"C#.P"});
  CourierState courier = world.courier(1);
  courier.phase = CourierPhase::Returning;
  courier.path = {{1, 0}};
  courier.route_pending = true;
  courier.reroute_attempts = std::numeric_limits<std::uint64_t>::max();
  EXPECT_THROW_MSG(world.reroute_v2(courier), std::overflow_error,
                   "courier reroute counter exhausted");
  EXPECT_FALSE(courier.route_checked_revision.has_value());
  courier.edge_progress = 1;
  world.reroute_v2(courier);  // mid-edge: nothing to try yet
}

// A return path must start at the owner building, end at the target and step only over existing
// road cells. Skipping the road, running backwards and crossing a removed road all fail, and a
// target id of 0 throws.
TEST(ValidReturnPathTest, NeedsOwnerToTargetOverRoads) {
  World world = layout_world(RulesProfile::ProductionV2, {"C#P"});
  CourierState courier = world.courier(1);
  courier.path = {{0, 0}, {1, 0}, {2, 0}};
  EXPECT_TRUE(world.valid_return_path(courier));
  courier.path = {{0, 0}, {2, 0}};
  EXPECT_FALSE(world.valid_return_path(courier));
  courier.path = {{2, 0}, {1, 0}, {0, 0}};
  EXPECT_FALSE(world.valid_return_path(courier));
  world.execute({CommandType::RemoveRoad, {1, 0}});
  courier.path = {{0, 0}, {1, 0}, {2, 0}};
  EXPECT_FALSE(world.valid_return_path(courier));
  courier.target = 0;
  EXPECT_THROW_MSG(world.valid_return_path(courier), std::out_of_range, "invalid building ID");
}

}  // namespace
}  // namespace dunmarrow::simulation
