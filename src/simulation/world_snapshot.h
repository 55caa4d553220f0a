// The plain saved state of a world: what cannot be rebuilt from other fields, compared field by field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulation/types.h"

namespace dunmarrow::simulation {

struct BuildingSnapshot {
  BuildingId id = 1;
  Object kind = Object::Empty;
  Cell cell;
  bool placed = false;
  std::int32_t input_clay = 0;
  std::int32_t output = 0;
  std::int32_t pottery_stock = 0;
  std::int32_t reserved_incoming = 0;
  std::int32_t progress = 0;
  std::int32_t active_recipe_clay = 0;
  std::uint64_t recipes_completed = 0;
  std::uint64_t placed_tick = 0;
  std::int32_t demand_progress = 0;
  std::uint64_t fulfilled_demand = 0;
  std::uint64_t missed_demand = 0;
  std::uint64_t consumed_total = 0;
  std::int32_t last_demand_status = 0;
  std::uint64_t clay_extracted = 0;

  bool operator==(const BuildingSnapshot&) const = default;
};

// A courier without its route caches.
struct CourierSnapshot {
  CourierId id = 1;
  CourierRole role = CourierRole::Unassigned;
  BuildingId owner = 1;
  BuildingId target = 2;
  Good good = Good::Clay;
  bool enabled = false;
  CourierPhase phase = CourierPhase::Idle;
  std::int32_t cargo = 0;
  std::int32_t reserved = 0;
  std::vector<Cell> path;
  std::uint64_t path_vertex = 0;
  std::int32_t edge_progress = 0;
  bool route_pending = false;
  std::optional<std::uint64_t> route_checked_revision;
  std::uint64_t reroute_attempts = 0;
  std::optional<BuildingId> last_dispatched_pottery;

  bool operator==(const CourierSnapshot&) const = default;
};

// The save reader starts from a default snapshot and fills what its schema carries, so
// the defaults below are part of the save format.
struct WorldSnapshot {
  std::int32_t width = 0;
  std::int32_t height = 0;
  RulesProfile rules = RulesProfile::LogisticsV1;
  std::uint32_t rules_version = 1;
  std::uint64_t ticks = 0;
  std::uint64_t command_sequence = 0;
  std::uint64_t road_revision = 0;
  std::uint64_t roads_placed_total = 0;
  std::uint64_t roads_removed_total = 0;
  std::vector<Cell> roads;
  std::optional<Cell> workshop;
  std::optional<Cell> warehouse;
  std::uint64_t total_produced = 0;
  std::uint64_t clay_extracted_total = 0;
  std::uint64_t pottery_completed_total = 0;
  std::int32_t workshop_stock = 0;
  std::int32_t production_progress = 0;
  std::int32_t courier_cargo = 0;
  std::int32_t warehouse_stock = 0;
  CourierPhase phase = CourierPhase::Idle;
  std::vector<Cell> path;
  std::uint64_t path_vertex = 0;
  std::int32_t edge_progress = 0;
  // Element i is BuildingId i + 1 once taken from a world; the defaults all read id 1.
  std::array<BuildingSnapshot, 9> buildings{};
  std::array<CourierSnapshot, 5> couriers{};
  BuildingId next_household_id = 4;
  std::uint8_t next_production_id = 8;
  CourierId next_courier_id = 4;
  std::optional<BuildingId> last_dispatched_household;

  bool operator==(const WorldSnapshot&) const = default;
};

}  // namespace dunmarrow::simulation
