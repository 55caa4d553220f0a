// A courier whose path vertex holds the largest value, as a hand edit of the world's public
// fields may leave it: no path index is formed by adding to it, and nothing reads outside the
// path or changes a world on its way to an error.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/layout.h"
#include "simulation/world.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

using testing::layout_world;
using testing::run_ticks;

// At this value, adding 1 to path_vertex would wrap to 0.
constexpr std::uint64_t wrapped = std::numeric_limits<std::uint64_t>::max();

// The workshop at (0, 0), a road at (1, 0), the warehouse at (2, 0); the courier delivers.
World delivering_logistics_world() {
  // The first good is made at tick 100 and dispatched on the same tick, so the courier is
  // mid-delivery.
  World world = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  run_ticks(world, 100);
  EXPECT_EQ(world.phase, CourierPhase::Delivering);
  world.path_vertex = wrapped;
  return world;
}

// The clay source at (0, 0), roads at (1, 0) and (2, 0), the pottery at (3, 0); courier 1
// delivers clay.
World delivering_production_world() {
  // The first Clay at tick 100 sends courier 1 out on the four-cell path from the source to the
  // pottery.
  World world = layout_world(RulesProfile::ProductionV2, {"C##P"});
  run_ticks(world, 100);
  EXPECT_EQ(world.courier(1).phase, CourierPhase::Delivering);
  EXPECT_EQ(world.courier(1).path.size(), 4u);
  world.mutable_courier(1).path_vertex = wrapped;
  return world;
}

// A vertex past the path's end draws the courier at the last cell, the warehouse at (2, 0).
TEST(WrappedPathVertexTest, LogisticsCourierIsDrawnAtItsLastReachedCell) {
  const World world = delivering_logistics_world();
  const std::optional<Position> at = world.courier_position();
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->x, 2.0);
  EXPECT_EQ(at->y, 0.0);
}

// Removing a road on the path throws before anything is touched, so both the snapshot and the
// canonical state compare equal.
TEST(WrappedPathVertexTest, RefusedRoadRemovalLeavesTheWorldAsItWas) {
  World world = delivering_production_world();
  const WorldSnapshot snapshot = world.snapshot();
  const std::string state = world.canonical_state();
  EXPECT_THROW_MSG(world.execute({CommandType::RemoveRoad, {1, 0}}), std::out_of_range,
                   "courier path vertex outside its path");
  EXPECT_EQ(world.snapshot(), snapshot);
  EXPECT_EQ(world.canonical_state(), state);
}

TEST(WrappedPathVertexTest, EveryPlaceThatFormsAPathIndexStaysInsideThePath) {
  struct Case {
    const char* name;
    std::function<World()> make;
    std::function<void(World&)> check;
  };
  const auto expect_position = [](const std::optional<Position>& at, double x, double y) {
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, x);
    EXPECT_EQ(at->y, y);
  };
  const Case cases[] = {
      {"logistics courier position", delivering_logistics_world,
       [&](World& w) { expect_position(w.courier_position(), 2.0, 0.0); }},
      {"logistics courier position mid-edge",
       [] {
         // Mid-edge progress does not change the answer: there is no edge to interpolate, so the
         // last cell is used.
         World w = delivering_logistics_world();
         w.edge_progress = 5;
         return w;
       },
       [&](World& w) { expect_position(w.courier_position(), 2.0, 0.0); }},
      {"logistics tick", delivering_logistics_world,
       [](World& w) {
         // tick() rejects the route and leaves the world unchanged.
         const std::string state = w.canonical_state();
         EXPECT_THROW_MSG(w.tick(), std::logic_error, "invalid active courier route");
         EXPECT_EQ(w.canonical_state(), state);
       }},
      {"production courier position on its way", delivering_production_world,
       [&](World& w) { expect_position(w.courier_position(1), 3.0, 0.0); }},
      {"production courier position while waiting",
       [] {
         // A pending route with no progress is also drawn at the last cell, the pottery at (3, 0).
         World w = delivering_production_world();
         w.mutable_courier(1).route_pending = true;
         w.mutable_courier(1).edge_progress = 0;
         return w;
       },
       [&](World& w) { expect_position(w.courier_position(1), 3.0, 0.0); }},
      {"production tick", delivering_production_world,
       [](World& w) {
         EXPECT_THROW_MSG(w.tick(), std::logic_error, "invalid active courier route");
       }},
      {"removal validation mid-edge",
       [] {
         World w = delivering_production_world();
         w.mutable_courier(1).edge_progress = 5;
         return w;
       },
       // No current cell and no next one: nothing is read, and the removal is left to
       // execute, which refuses the vertex.
       [](World& w) {
         EXPECT_STREQ(w.validate({CommandType::RemoveRoad, {1, 0}}).message, "Road removed");
         const std::string state = w.canonical_state();
         EXPECT_THROW(w.execute({CommandType::RemoveRoad, {1, 0}}), std::out_of_range);
         EXPECT_EQ(w.canonical_state(), state);
       }},
      {"removal of a road not on the path",
       [] {
         // A second road row gives a road at (0, 1) that is off the courier's path. Removing it
         // succeeds and leaves the vertex and route_pending as they were.
         World w = layout_world(RulesProfile::ProductionV2, {"C##P", "#..."});
         run_ticks(w, 100);
         w.mutable_courier(1).path_vertex = wrapped;
         return w;
       },
       [](World& w) {
         EXPECT_TRUE(w.execute({CommandType::RemoveRoad, {0, 1}}).changed);
         EXPECT_EQ(w.courier(1).path_vertex, wrapped);
         EXPECT_FALSE(w.courier(1).route_pending);
       }},
      {"cutting the path", delivering_production_world,
       [](World& w) {
         // The call works on a copy, and the copy's vertex survives the throw unchanged.
         CourierState courier = w.courier(1);
         EXPECT_THROW_MSG(w.mark_route_pending(courier), std::out_of_range,
                          "courier path vertex outside its path");
         EXPECT_EQ(courier.path_vertex, wrapped);
       }},
      {"navigation check", delivering_production_world,
       [](World& w) { EXPECT_FALSE(w.navigation_valid()); }},
      {"navigation check mid-edge",
       [] {
         // The navigation check reports false instead of throwing, on the vertex and also
         // mid-edge.
         World w = delivering_production_world();
         w.mutable_courier(1).edge_progress = 5;
         return w;
       },
       [](World& w) { EXPECT_FALSE(w.navigation_valid()); }},
      {"restoring a logistics snapshot", delivering_logistics_world,
       [](World& w) {
         // restore rejects a snapshot holding the wrapped vertex with invalid_argument.
         EXPECT_THROW_MSG(World::restore(w.snapshot(), w.buildable_mask), std::invalid_argument,
                          "invalid active courier route endpoints or progress");
       }},
  };
  // Every case builds its own world, so a throw or change in one case cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = c.make();
    c.check(world);
  }
}

}  // namespace
}  // namespace dunmarrow::simulation
