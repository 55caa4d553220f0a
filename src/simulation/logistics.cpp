// The tick of the single-courier logistics profile, its status text and courier position.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

// The workshop holds at most eight goods; while it is full, production progress is held at 0.
constexpr std::int32_t workshop_capacity = 8;
// One courier trip carries at most four goods.
constexpr std::int32_t trip_capacity = 4;
// The warehouse holds at most 32 goods, which limits both the load picked up and the cargo handed
// over on arrival.
constexpr std::int32_t warehouse_capacity = 32;

// The path is not empty. A vertex is never added to before it is compared, since a world edited
// by hand may hold the largest value there.
Position point_on_edge(const std::vector<Cell>& path, std::uint64_t vertex, std::int32_t progress) {
  // A path whose vertex has no next cell is broken; it is drawn at its last reached cell.
  if (vertex >= path.size() - 1) {
    // The clamp keeps a vertex past the end from indexing outside the path; for example, vertex 7
    // on a four-cell path reads cell 3.
    const Cell last = path[std::min<std::uint64_t>(vertex, path.size() - 1)];
    return {static_cast<double>(last.x), static_cast<double>(last.y)};
  }
  const Cell p = path[vertex];
  const Cell q = path[vertex + 1];
  // Edge progress runs from 0 to 9, so the courier is drawn 0.0 to 0.9 of the way along the edge;
  // for example, progress 4 from (2,3) to (3,3) gives (2.4, 3).
  const double t = static_cast<double>(progress) / 10.0;
  return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
}

}  // namespace

// Other profiles go to the production tick. The v1 tick runs production, then dispatch, then
// movement, and checks the goods balance last, so a courier dispatched on this tick already takes
// its first step on the same tick.
void World::tick() {
  if (rules != RulesProfile::LogisticsV1) {
    tick_production_v2();
    return;
  }
  // This is refused before anything changes, so the counter never wraps to zero.
  if (ticks == std::numeric_limits<std::uint64_t>::max()) {
    throw std::overflow_error("sandbox tick counter exhausted");
  }
  // A courier on its way must have a next cell to walk to; a broken world is refused before
  // the tick changes it.
  if (phase != CourierPhase::Idle && path.size() >= 2 && path_vertex >= path.size() - 1) {
    throw std::logic_error("invalid active courier route");
  }
  ticks += 1;

  // One good is finished every 100 ticks: progress counts from 0 to 99, and the tick that finds 99
  // resets it and adds the good.
  if (workshop) {
    if (workshop_stock >= workshop_capacity) {
      production_progress = 0;
    } else if (production_progress == 99) {
      production_progress = 0;
      workshop_stock += 1;
      total_produced += 1;
    } else {
      production_progress += 1;
    }
  }

  // Dispatch needs an idle courier, goods in the workshop, a placed warehouse with room, and a
  // route cached for the current revision.
  if (phase == CourierPhase::Idle && workshop_stock > 0 && warehouse &&
      warehouse_stock < warehouse_capacity) {
    if (const std::vector<Cell>* cached = route_for_revision()) {
      // For example, with 6 goods in the workshop and 30 in the warehouse, min(6, 4, 2) gives 2
      // goods for this trip.
      const std::int32_t load =
          std::min({workshop_stock, trip_capacity, warehouse_capacity - warehouse_stock});
      if (load > 0) {
        workshop_stock -= load;
        courier_cargo = load;
        // The courier walks its own copy of the cached route.
        path = *cached;
        path_vertex = 0;
        edge_progress = 0;
        phase = CourierPhase::Delivering;
      }
    }
  }

  if (phase != CourierPhase::Idle && path.size() >= 2) {
    const std::int32_t walked = edge_progress;
    edge_progress += 1;
    // Each edge takes ten ticks: a tick that starts at progress 0 to 8 only advances it, and the
    // tick that starts at 9 resets it and steps to the next vertex.
    if (walked > 8) {
      edge_progress = 0;
      path_vertex += 1;
      // Arrival happens only at the last vertex of the path.
      if (path_vertex == path.size() - 1) {
        if (phase == CourierPhase::Delivering) {
          if (courier_cargo > warehouse_capacity - warehouse_stock) {
            throw std::logic_error("warehouse capacity violated");
          }
          warehouse_stock += courier_cargo;
          courier_cargo = 0;
          // Reversing the path lets the courier walk back over the same cells, starting again at
          // vertex 0, which is now the warehouse.
          std::reverse(path.begin(), path.end());
          path_vertex = 0;
          phase = CourierPhase::Returning;
        } else if (phase == CourierPhase::Returning) {
          path.clear();
          path_vertex = 0;
          phase = CourierPhase::Idle;
        }
      }
    }
  }

  // Checked after every step of the tick, so a stock or balance that has gone wrong throws instead
  // of being kept.
  if (!goods_balance_valid()) {
    throw std::logic_error("sandbox goods balance violated");
  }
}

// This holds only for the v1 profile, when each stock is within its capacity and every good
// produced is still in the workshop, on the courier or in the warehouse. The v1 tick removes no
// goods.
bool World::goods_balance_valid() const {
  if (rules != RulesProfile::LogisticsV1) {
    return false;
  }
  // Compared as unsigned, so a negative stock fails.
  const auto as_unsigned = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
  if (as_unsigned(workshop_stock) > 8 || as_unsigned(courier_cargo) > 4 ||
      as_unsigned(warehouse_stock) > 32) {
    return false;
  }
  return total_produced == static_cast<std::uint64_t>(workshop_stock) +
                               static_cast<std::uint64_t>(courier_cargo) +
                               static_cast<std::uint64_t>(warehouse_stock);
}

// With no workshop there is nothing to draw. An active courier is placed on its current edge; an
// idle one is drawn at the workshop cell.
std::optional<Position> World::courier_position() const {
  if (!workshop) {
    return std::nullopt;
  }
  if (phase != CourierPhase::Idle && path.size() >= 2) {
    return point_on_edge(path, path_vertex, edge_progress);
  }
  return Position{static_cast<double>(workshop->x), static_cast<double>(workshop->y)};
}

// The checks run in priority order and the first one that is unmet is reported; for example, a
// full warehouse is named before a missing road connection.
const char* World::blockage() {
  if (rules != RulesProfile::LogisticsV1) {
    return "Use production status";
  }
  if (!workshop) {
    return "Place a workshop";
  }
  if (!warehouse) {
    return "Place a warehouse";
  }
  if (warehouse_stock == warehouse_capacity) {
    return "Warehouse full";
  }
  if (route_for_revision() == nullptr) {
    return "No road connection";
  }
  if (workshop_stock != 0 || phase != CourierPhase::Idle) {
    return "Operating";
  }
  return "Producing goods";
}

// A disabled courier, or one whose owning building is not placed, has no position. An idle
// courier, or one without a path, is drawn at its owner's cell.
std::optional<Position> World::courier_position(CourierId id) const {
  const CourierState& c = courier(id);
  if (!c.enabled) {
    return std::nullopt;
  }
  const BuildingState& owner = building(c.owner);
  if (!owner.placed) {
    return std::nullopt;
  }
  if (c.phase == CourierPhase::Idle || c.path.empty()) {
    return Position{static_cast<double>(owner.cell.x), static_cast<double>(owner.cell.y)};
  }
  // A courier waiting for a new route stands on a vertex, often on a one-cell path, so it is drawn
  // at that cell, clamped to the last one.
  if (c.route_pending && c.edge_progress == 0) {
    const Cell at = c.path[std::min<std::uint64_t>(c.path_vertex, c.path.size() - 1)];
    return Position{static_cast<double>(at.x), static_cast<double>(at.y)};
  }
  return point_on_edge(c.path, c.path_vertex, c.edge_progress);
}

}  // namespace dunmarrow::simulation
