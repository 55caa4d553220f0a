// The logistics profile's tick, status text and courier position, and the tick driver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "simulation/layout.h"
#include "simulation/tick_driver.h"
#include "simulation/world.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

using testing::layout_world;
using testing::run_ticks;

// The workshop adds one good each time production_progress reaches 100, up to a stock of 8. After
// 100 + 750 ticks it holds 8, reached at tick 800. The 50 further ticks leave progress at 0,
// because the clock does not run while stock is full.
TEST(LogisticsTickTest, WorkshopMakesOneGoodPerHundredTicksUpToEight) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K.."});
  run_ticks(world, 99);
  EXPECT_EQ(world.workshop_stock, 0);
  EXPECT_EQ(world.production_progress, 99);
  world.tick();
  EXPECT_EQ(world.workshop_stock, 1);
  EXPECT_EQ(world.total_produced, 1u);
  run_ticks(world, 750);
  EXPECT_EQ(world.workshop_stock, 8);
  EXPECT_EQ(world.production_progress, 0);
  run_ticks(world, 50);
  EXPECT_EQ(world.workshop_stock, 8);
  EXPECT_EQ(world.production_progress, 0);
  EXPECT_STREQ(world.blockage(), "Place a warehouse");
}

// A load is at most 4 of the 6 in stock. The path K#W has two edges of 10 ticks each, so a leg
// takes 20 ticks.
TEST(LogisticsTickTest, CourierCarriesFourGoodsAndWalksBack) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  EXPECT_STREQ(world.blockage(), "Producing goods");
  world.workshop_stock = 6;
  world.total_produced = 6;
  world.tick();  // dispatch tick counts as the first tick of the walk
  EXPECT_EQ(world.phase, CourierPhase::Delivering);
  EXPECT_EQ(world.courier_cargo, 4);
  EXPECT_EQ(world.workshop_stock, 2);
  EXPECT_STREQ(world.blockage(), "Operating");
  run_ticks(world, 18);
  EXPECT_EQ(world.warehouse_stock, 0);
  world.tick();  // the 20th tick unloads
  EXPECT_EQ(world.warehouse_stock, 4);
  EXPECT_EQ(world.phase, CourierPhase::Returning);
  EXPECT_EQ(world.path.front(), (Cell{2, 0}));
  // The walk back is another 20 ticks: still Returning after 19, Idle on the 20th, with the path
  // cleared.
  run_ticks(world, 19);
  EXPECT_EQ(world.phase, CourierPhase::Returning);
  world.tick();
  EXPECT_EQ(world.phase, CourierPhase::Idle);
  EXPECT_TRUE(world.path.empty());
  // Idle with 2 goods left, the courier is dispatched again on the very next tick.
  world.tick();
  EXPECT_EQ(world.phase, CourierPhase::Delivering);
  EXPECT_EQ(world.courier_cargo, 2);
  EXPECT_TRUE(world.goods_balance_valid());
}

// The load is limited by warehouse room, 32 minus stock: 30 stored leaves room for 2, and at 32
// nothing is dispatched.
TEST(LogisticsTickTest, LoadIsLimitedByWarehouseSpace) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  world.workshop_stock = 6;
  world.warehouse_stock = 30;
  // total_produced is raised with each stock so the goods balance checked by tick() still holds.
  world.total_produced = 36;
  world.tick();
  EXPECT_EQ(world.courier_cargo, 2);

  World full = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  full.workshop_stock = 6;
  full.warehouse_stock = 32;
  full.total_produced = 38;
  full.tick();
  EXPECT_EQ(full.phase, CourierPhase::Idle);
  EXPECT_STREQ(full.blockage(), "Warehouse full");
}

TEST(LogisticsTickTest, StatusTexts) {
  // Without a road the courier stays Idle even with stock. Each missing building has its own text,
  // and non-logistics profiles are pointed to the production status.
  World no_road = layout_world(RulesProfile::LogisticsV1, {"K.W"});
  no_road.workshop_stock = 1;
  no_road.total_produced = 1;
  no_road.tick();
  EXPECT_EQ(no_road.phase, CourierPhase::Idle);
  EXPECT_STREQ(no_road.blockage(), "No road connection");
  EXPECT_STREQ(layout_world(RulesProfile::LogisticsV1, {"..W"}).blockage(), "Place a workshop");
  EXPECT_STREQ(layout_world(RulesProfile::ProductionV2, {"..."}).blockage(),
               "Use production status");
}

// A stock with no matching total_produced breaks the goods balance. Unloading 4 into a warehouse
// holding 30 overflows its capacity, with progress 9 on the last edge so the next tick arrives. A
// tick counter at its maximum throws before any change.
TEST(LogisticsTickTest, BrokenNumbersAndCountersThrow) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  world.workshop_stock = 1;
  EXPECT_THROW_MSG(world.tick(), std::logic_error, "sandbox goods balance violated");

  World full = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  full.phase = CourierPhase::Delivering;
  full.path = {{0, 0}, {1, 0}, {2, 0}};
  full.path_vertex = 1;
  full.edge_progress = 9;
  full.courier_cargo = 4;
  full.warehouse_stock = 30;
  EXPECT_THROW_MSG(full.tick(), std::logic_error, "warehouse capacity violated");

  World late = layout_world(RulesProfile::LogisticsV1, {"K#W"});
  late.ticks = std::numeric_limits<std::uint64_t>::max();
  const std::string before = late.canonical_state();
  EXPECT_THROW_MSG(late.tick(), std::overflow_error, "sandbox tick counter exhausted");
  EXPECT_EQ(late.canonical_state(), before);
}

// A workshop stock of -1 is not allowed to cancel the courier's 1, even though the signed sum
// would match total_produced. Non-logistics profiles fail this check outright.
TEST(LogisticsTickTest, GoodsBalanceTreatsStocksAsUnsigned) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K"});
  EXPECT_TRUE(world.goods_balance_valid());
  world.workshop_stock = -1;
  world.courier_cargo = 1;
  EXPECT_FALSE(world.goods_balance_valid());
  EXPECT_FALSE(layout_world(RulesProfile::IndustryV5, {"."}).goods_balance_valid());
}

// With no workshop there is no courier to draw, and an idle courier sits on the workshop cell. On
// an edge, the position moves edge_progress tenths of the way: progress 5 from (3, 4) toward (4,
// 4) gives 3.5.
TEST(LogisticsTickTest, CourierPositionFollowsTheEdge) {
  World world = layout_world(RulesProfile::LogisticsV1, {"....."});
  EXPECT_FALSE(world.courier_position().has_value());
  world.execute({CommandType::PlaceWorkshop, {1, 0}});
  EXPECT_EQ(world.courier_position(), std::optional<Position>(Position{1.0, 0.0}));
  world.phase = CourierPhase::Delivering;
  world.path = {{2, 4}, {3, 4}, {4, 4}};
  world.path_vertex = 1;
  world.edge_progress = 5;
  EXPECT_EQ(world.courier_position(), std::optional<Position>(Position{3.5, 4.0}));
}

// A 0.05 s frame makes one tick, and three 1/60 s frames add up to one more. At speed 4, one
// second yields only 8 more ticks, and the accumulator ends near zero, so time left over from an
// update is dropped rather than carried.
TEST(TickDriverTest, TurnsFrameTimeIntoWholeTicks) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K"});
  TickDriver driver;
  driver.update(0.05, world);
  EXPECT_EQ(world.ticks, 1u);
  driver.update(1.0 / 60.0, world);
  driver.update(1.0 / 60.0, world);
  driver.update(1.0 / 60.0, world);
  EXPECT_EQ(world.ticks, 2u);

  driver.set_speed(4);
  driver.update(1.0, world);
  EXPECT_EQ(world.ticks, 10u);
  EXPECT_LT(driver.accumulator, 1e-9);
  EXPECT_GE(driver.accumulator, 0.0);
}

// Zero, negative, NaN and infinite frame times leave both the accumulator and the tick count
// untouched. The smallest positive denormal is still accepted.
TEST(TickDriverTest, IgnoresUnusableFrameTimes) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K"});
  TickDriver driver;
  driver.update(0.03, world);
  const double held = driver.accumulator;
  for (const double dt : {0.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()}) {
    driver.update(dt, world);
    EXPECT_EQ(driver.accumulator, held);
  }
  EXPECT_EQ(world.ticks, 0u);
  driver.update(std::numeric_limits<double>::denorm_min(), world);
  EXPECT_GT(driver.accumulator, 0.0);
}

// step_once does nothing while running. Pausing clears the accumulator, so the 0.03 s already
// collected is lost. While paused, frames add no ticks, and step_once runs exactly one.
TEST(TickDriverTest, PauseAndSingleStep) {
  World world = layout_world(RulesProfile::LogisticsV1, {"K"});
  TickDriver driver;
  driver.update(0.03, world);
  driver.step_once(world);
  EXPECT_EQ(world.ticks, 0u);
  driver.toggle_pause();
  EXPECT_TRUE(driver.paused);
  EXPECT_EQ(driver.accumulator, 0.0);
  driver.update(0.25, world);
  EXPECT_EQ(world.ticks, 0u);
  driver.step_once(world);
  EXPECT_EQ(world.ticks, 1u);
  driver.toggle_pause();
  EXPECT_FALSE(driver.paused);
}

// A rejected speed throws and keeps the previous speed, 2.
TEST(TickDriverTest, SpeedMustBeOneTwoOrFour) {
  TickDriver driver;
  driver.set_speed(2);
  EXPECT_THROW_MSG(driver.set_speed(3), std::invalid_argument, "sandbox speed must be 1, 2 or 4");
  EXPECT_THROW(driver.set_speed(0), std::invalid_argument);
  EXPECT_EQ(driver.speed, 2);
}

}  // namespace
}  // namespace dunmarrow::simulation
