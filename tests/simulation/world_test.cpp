// Construction, accessors and the enumeration names of the sandbox world.
#include "simulation/world.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/expect_throw_msg.h"

namespace dunmarrow::simulation {
namespace {

// One byte per cell, width times height bytes, all set to 1.
std::vector<std::uint8_t> full_mask(int width, int height) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 1);
}

// The 512 by 512 grid is accepted, and both per-cell vectors get 512 * 512 = 262144 entries.
TEST(WorldConstructionTest, AcceptsTheLargestGrid) {
  const World world(512, 512, full_mask(512, 512), RulesProfile::IndustryV5);
  EXPECT_EQ(world.objects.size(), 262144u);
  EXPECT_EQ(world.owners.size(), 262144u);
}

// The grid is checked first: the zero-width case with profile 5 still gets the grid message. A
// width or height of 0, a negative value or 513 is refused. The mask must hold exactly width *
// height bytes, so 15 and 17 are refused for 4 by 4. Profile values 5 and -1 are refused after
// that.
TEST(WorldConstructionTest, RefusesBadGridsBeforeBadProfiles) {
  struct Case {
    const char* name;
    int width;
    int height;
    std::size_t mask_size;
    int rules;
    const char* message;
  };
  const Case cases[] = {
      {"zero width", 0, 4, 0, 0, "invalid bounded sandbox grid"},
      {"too wide", 513, 1, 513, 0, "invalid bounded sandbox grid"},
      {"too tall", 1, 513, 513, 0, "invalid bounded sandbox grid"},
      {"negative height", 4, -1, 0, 0, "invalid bounded sandbox grid"},
      {"mask short", 4, 4, 15, 0, "invalid bounded sandbox grid"},
      {"mask long", 4, 4, 17, 0, "invalid bounded sandbox grid"},
      {"grid before profile", 0, 4, 0, 5, "invalid bounded sandbox grid"},
      {"profile 5", 4, 4, 16, 5, "unknown sandbox rules profile"},
      {"negative profile", 4, 4, 16, -1, "unknown sandbox rules profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW_MSG(World(c.width, c.height, std::vector<std::uint8_t>(c.mask_size, 1),
                           static_cast<RulesProfile>(c.rules)),
                     std::invalid_argument, c.message);
  }
}

// In every profile a new world has nine unplaced, empty building slots and five disabled couriers
// with fixed roles, owners, targets and goods; couriers 4 and 5 start unassigned, owned by 8 and
// 9. No route is cached, and every route revision is never_computed.
TEST(WorldConstructionTest, FreshWorldHasSlotsPresetsAndNoCaches) {
  for (int profile = 0; profile <= 4; ++profile) {
    SCOPED_TRACE(profile);
    const World world(6, 5, full_mask(6, 5), static_cast<RulesProfile>(profile));
    for (BuildingId id = 1; id <= 9; ++id) {
      EXPECT_EQ(world.building(id).id, id);
      EXPECT_FALSE(world.building(id).placed);
      EXPECT_EQ(world.building(id).kind, Object::Empty);
    }
    struct Preset {
      CourierRole role;
      BuildingId owner;
      BuildingId target;
      Good good;
    };
    const Preset presets[] = {{CourierRole::Clay, 1, 2, Good::Clay},
                              {CourierRole::Pottery, 2, 3, Good::Pottery},
                              {CourierRole::HouseSupply, 3, 4, Good::Pottery},
                              {CourierRole::Unassigned, 8, 2, Good::Clay},
                              {CourierRole::Unassigned, 9, 2, Good::Clay}};
    for (CourierId id = 1; id <= 5; ++id) {
      const CourierState& courier = world.courier(id);
      EXPECT_EQ(courier.id, id);
      EXPECT_EQ(courier.role, presets[id - 1].role);
      EXPECT_EQ(courier.owner, presets[id - 1].owner);
      EXPECT_EQ(courier.target, presets[id - 1].target);
      EXPECT_EQ(courier.good, presets[id - 1].good);
      EXPECT_FALSE(courier.enabled);
      EXPECT_EQ(courier.route_revision, never_computed);
    }
    EXPECT_EQ(world.next_household_id, 4);
    EXPECT_EQ(world.next_production_id, 8);
    EXPECT_EQ(world.next_courier_id, 4);
    for (const auto& route : world.household_routes) {
      EXPECT_FALSE(route.has_value());
    }
    EXPECT_EQ(world.household_route_revision, never_computed);
    EXPECT_EQ(world.route_revision, never_computed);
  }
}

// Cells off any edge read as empty, unbuildable and without an owner, and do not throw. index is
// row-major, so {2, 1} in a width-4 grid is 1 * 4 + 2 = 6. mask[1] = 0 makes {1, 0} unbuildable
// while {2, 0} stays buildable.
TEST(WorldAccessorTest, CellsOutsideTheGridAreEmptyAndUnbuildable) {
  std::vector<std::uint8_t> mask = full_mask(4, 3);
  mask[1] = 0;
  World world(4, 3, std::move(mask), RulesProfile::ProductionV2);
  world.objects[world.index({2, 1})] = Object::Road;
  for (const Cell cell : {Cell{-1, 0}, Cell{4, 0}, Cell{0, -1}, Cell{0, 3}}) {
    EXPECT_FALSE(world.in_bounds(cell));
    EXPECT_EQ(world.object_at(cell), Object::Empty);
    EXPECT_FALSE(world.buildable(cell));
    EXPECT_FALSE(world.building_owner_at(cell).has_value());
  }
  EXPECT_EQ(world.index({2, 1}), 6u);
  EXPECT_FALSE(world.buildable({1, 0}));
  EXPECT_TRUE(world.buildable({2, 0}));
  EXPECT_EQ(world.object_at({2, 1}), Object::Road);
  EXPECT_FALSE(world.building_owner_at({2, 1}).has_value());
}

// Buildings take ids 1 to 9 and couriers 1 to 5. Building ids 0 and 10 and courier ids 0 and 6
// throw out_of_range.
TEST(WorldAccessorTest, IdsOutsideTheirRangeThrow) {
  World world(2, 2, full_mask(2, 2), RulesProfile::IndustryV5);
  EXPECT_THROW_MSG(world.building(0), std::out_of_range, "invalid building ID");
  EXPECT_THROW(world.building(10), std::out_of_range);
  EXPECT_THROW(world.mutable_building(10), std::out_of_range);
  EXPECT_THROW_MSG(world.courier(0), std::out_of_range, "invalid courier ID");
  EXPECT_THROW(world.courier(6), std::out_of_range);
  EXPECT_THROW(world.mutable_courier(6), std::out_of_range);
  // mutable_building returns a reference into the world, so building(9) sees the write.
  world.mutable_building(9).output = 3;
  EXPECT_EQ(world.building(9).output, 3);
}

// Values outside each enumeration fall back to a fixed text, lower-case for profiles and
// capitalised for phases. The two phase functions give different texts for Idle and Delivering but
// the same text for Returning.
TEST(NameTest, ProfilesAndPhasesHaveFixedNames) {
  EXPECT_STREQ(rules_profile_name(RulesProfile::LogisticsV1), "sandbox-logistics-v1");
  EXPECT_STREQ(rules_profile_name(RulesProfile::ProductionV2), "sandbox-production-v2");
  EXPECT_STREQ(rules_profile_name(RulesProfile::HouseholdV3), "sandbox-household-v3");
  EXPECT_STREQ(rules_profile_name(RulesProfile::SettlementV4), "sandbox-settlement-v4");
  EXPECT_STREQ(rules_profile_name(RulesProfile::IndustryV5), "sandbox-industry-v5");
  EXPECT_STREQ(rules_profile_name(static_cast<RulesProfile>(5)), "unknown");
  EXPECT_STREQ(rules_profile_name(static_cast<RulesProfile>(-1)), "unknown");
  EXPECT_STREQ(courier_phase_name(CourierPhase::Idle), "At workshop");
  EXPECT_STREQ(courier_phase_name(CourierPhase::Delivering), "To warehouse");
  EXPECT_STREQ(courier_phase_name(CourierPhase::Returning), "Returning");
  EXPECT_STREQ(courier_phase_name(static_cast<CourierPhase>(3)), "Unknown");
  EXPECT_STREQ(delivery_phase_name(CourierPhase::Idle), "Idle at source");
  EXPECT_STREQ(delivery_phase_name(CourierPhase::Delivering), "Delivering");
  EXPECT_STREQ(delivery_phase_name(CourierPhase::Returning), "Returning");
  EXPECT_STREQ(delivery_phase_name(static_cast<CourierPhase>(-1)), "Unknown");
}

}  // namespace
}  // namespace dunmarrow::simulation
