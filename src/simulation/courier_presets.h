// The fixed role, owner, target and good each courier starts with.
#pragma once

#include <array>

#include "simulation/types.h"

namespace dunmarrow::simulation {

struct CourierPreset {
  CourierRole role;
  BuildingId owner;
  BuildingId target;
  Good good;
};

// By courier id 1 to 5; couriers 4 and 5 are the second clay source's and pottery's.
inline constexpr std::array<CourierPreset, 5> courier_presets = {{
    {CourierRole::Clay, 1, 2, Good::Clay},
    {CourierRole::Pottery, 2, 3, Good::Pottery},
    {CourierRole::HouseSupply, 3, 4, Good::Pottery},
    {CourierRole::Unassigned, 8, 2, Good::Clay},
    {CourierRole::Unassigned, 9, 2, Good::Clay},
}};

}  // namespace dunmarrow::simulation
