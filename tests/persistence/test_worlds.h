// Small sandbox worlds with roads, buildings and moving couriers under each rules profile.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/world.h"

namespace dunmarrow::persistence::testing {

inline constexpr int world_width = 16;
inline constexpr int world_height = 10;

// Every cell buildable.
std::vector<unsigned char> open_mask();

// A road along row 5 with every building the profile offers beside it; the couriers
// start carrying goods as soon as the world ticks.
simulation::World busy_world(simulation::RulesProfile rules);

// Ticks the world, removing and re-placing a road once on the way so couriers re-route.
void advance(simulation::World& world, std::uint64_t ticks);

inline constexpr simulation::RulesProfile all_profiles[] = {
    simulation::RulesProfile::LogisticsV1, simulation::RulesProfile::ProductionV2,
    simulation::RulesProfile::HouseholdV3, simulation::RulesProfile::SettlementV4,
    simulation::RulesProfile::IndustryV5};

}  // namespace dunmarrow::persistence::testing
