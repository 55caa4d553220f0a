// The deterministic sandbox world: grids, building slots, couriers, counters and route caches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "simulation/command.h"
#include "simulation/types.h"
#include "simulation/world_snapshot.h"

namespace dunmarrow::simulation {

// A revision that no real placement revision reaches: the cache was never computed.
inline constexpr std::uint64_t never_computed = std::numeric_limits<std::uint64_t>::max();

struct BuildingState {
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
};

struct CourierState {
  CourierId id = 1;
  CourierRole role = CourierRole::Unassigned;
  BuildingId owner = 1;
  BuildingId target = 2;
  Good good = Good::Clay;
  bool enabled = false;
  CourierPhase phase = CourierPhase::Idle;
  std::int32_t cargo = 0;
  std::int32_t reserved = 0;
  // The first cell is where the walk began; a single cell while waiting for a route.
  std::vector<Cell> path;
  std::uint64_t path_vertex = 0;
  std::int32_t edge_progress = 0;
  bool route_pending = false;
  std::optional<std::uint64_t> route_checked_revision;
  std::uint64_t reroute_attempts = 0;
  std::uint64_t route_revision = never_computed;
  std::optional<std::vector<Cell>> route;
  std::optional<BuildingId> last_dispatched_pottery;
  // Element i is the route to the pottery with BuildingId i + 1.
  std::array<std::optional<std::vector<Cell>>, 9> pottery_routes{};
};

struct World {
  World(int width, int height, std::vector<std::uint8_t> buildable_mask, RulesProfile rules);

  // Rebuilds a world from a snapshot, trusting nothing in it; refusals are
  // std::invalid_argument naming the first broken rule.
  static World restore(const WorldSnapshot& snapshot, std::vector<std::uint8_t> buildable_mask);
  void import_snapshot(const WorldSnapshot& snapshot);

  // Defined here so that path and grid walks inline them.
  bool in_bounds(Cell cell) const {
    return cell.x >= 0 && cell.x < width && cell.y >= 0 && cell.y < height;
  }
  // No bounds test: callers test in_bounds first.
  std::size_t index(Cell cell) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(cell.y) * width + cell.x);
  }
  bool buildable(Cell cell) const;
  Object object_at(Cell cell) const;
  std::optional<BuildingId> building_owner_at(Cell cell) const;
  const BuildingState& building(BuildingId id) const;
  BuildingState& mutable_building(BuildingId id);
  const CourierState& courier(CourierId id) const;
  CourierState& mutable_courier(CourierId id);

  // Placement commands.
  CommandResult validate(Command command) const;
  CommandResult execute(Command command);
  void mark_route_pending(CourierState& courier);

  // Routing and route caches.
  std::optional<std::vector<Cell>> find_route(Cell start, Cell target) const;
  std::optional<std::vector<Cell>> find_route() const;
  const std::vector<Cell>* route_for_revision();
  void refresh_routes();
  void reroute_v2(CourierState& courier);
  bool valid_return_path(const CourierState& courier) const;
  bool household_route_available(BuildingId id) const;

  // Ticks and the logistics courier.
  void tick();
  bool goods_balance_valid() const;
  std::optional<Position> courier_position() const;
  const char* blockage();

  // Production profiles.
  void tick_production_v2();
  void dispatch_v2(CourierState& courier);
  void move_v2(CourierState& courier);
  std::optional<BuildingId> next_household_candidate() const;
  std::optional<BuildingId> next_pottery_candidate(CourierId id) const;
  std::optional<Position> courier_position(CourierId id) const;
  const char* courier_blockage(CourierId id) const;
  const char* pottery_blockage() const;

  // Invariant checks.
  bool production_balance_valid() const;
  bool navigation_valid() const;
  bool industry_balance_valid() const;

  // Snapshots.
  WorldSnapshot snapshot() const;
  std::string canonical_state() const;

  std::int32_t width;
  std::int32_t height;
  RulesProfile rules;
  std::vector<std::uint8_t> buildable_mask;
  std::vector<Object> objects;
  std::vector<BuildingId> owners;
  std::array<BuildingState, 9> buildings{};
  std::array<CourierState, 5> couriers{};
  BuildingId next_household_id = 4;
  std::uint8_t next_production_id = 8;
  CourierId next_courier_id = 4;
  std::optional<BuildingId> last_dispatched_household;
  // Element i is household i + 4.
  std::array<std::optional<std::vector<Cell>>, 4> household_routes{};
  std::uint64_t household_route_revision = never_computed;
  std::uint64_t clay_extracted_total = 0;
  std::uint64_t pottery_completed_total = 0;
  std::optional<Cell> workshop;
  std::optional<Cell> warehouse;
  std::uint64_t ticks = 0;
  std::uint64_t command_sequence = 0;
  std::uint64_t road_revision = 0;
  std::uint64_t roads_placed_total = 0;
  std::uint64_t roads_removed_total = 0;
  std::uint64_t route_revision = never_computed;
  std::optional<std::vector<Cell>> route;
  std::uint64_t total_produced = 0;
  std::int32_t workshop_stock = 0;
  std::int32_t production_progress = 0;
  std::int32_t courier_cargo = 0;
  std::int32_t warehouse_stock = 0;
  CourierPhase phase = CourierPhase::Idle;
  std::vector<Cell> path;
  std::uint64_t path_vertex = 0;
  std::int32_t edge_progress = 0;

 private:
  bool counters_near_limit() const;
  void tick_production_unguarded();
};

}  // namespace dunmarrow::simulation
