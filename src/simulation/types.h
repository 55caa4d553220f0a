// Small value types, identifiers and enumerations shared by the whole sandbox world.
#pragma once

#include <cstdint>

namespace dunmarrow::simulation {

// Grids are stored row by row and index a cell as y * width + x.
struct Cell {
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const Cell&) const = default;
};

// A continuous point in cell units, where a courier is drawn.
struct Position {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const Position&) const = default;
};

// 1 to 9 name the building slots; 0 stands for no building in the owner grid.
using BuildingId = std::uint8_t;
// 1 to 5 name the couriers.
using CourierId = std::uint8_t;

// The numbers of these enumerations are stored in saves, so they are fixed.
enum class Object : std::uint8_t {
  Empty = 0,
  Road = 1,
  Workshop = 2,
  Warehouse = 3,
  ClaySource = 4,
  Pottery = 5,
  Household = 6,
};

enum class RulesProfile : std::int32_t {
  LogisticsV1 = 0,
  ProductionV2 = 1,
  HouseholdV3 = 2,
  SettlementV4 = 3,
  IndustryV5 = 4,
};

enum class CourierRole : std::uint8_t {
  Unassigned = 0,
  Clay = 1,
  Pottery = 2,
  HouseSupply = 3,
};

enum class CourierPhase : std::int32_t {
  Idle = 0,
  Delivering = 1,
  Returning = 2,
};

enum class Good : std::int32_t {
  Clay = 1,
  Pottery = 2,
};

// Fixed texts; any value outside the enumeration gets the fallback ("unknown" or "Unknown").
const char* rules_profile_name(RulesProfile rules);
// Labels of the single courier of the logistics profile.
const char* courier_phase_name(CourierPhase phase);
// Labels of the production couriers.
const char* delivery_phase_name(CourierPhase phase);

}  // namespace dunmarrow::simulation
