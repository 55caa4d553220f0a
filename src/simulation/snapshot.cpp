// Taking a world's snapshot and its canonical text fingerprint.
#include <sstream>

#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

// Positional aggregate initialisation, so the argument order must follow BuildingSnapshot's member
// order.
BuildingSnapshot snapshot_of(const BuildingState& b) {
  return BuildingSnapshot{b.id,
                          b.kind,
                          b.cell,
                          b.placed,
                          b.input_clay,
                          b.output,
                          b.pottery_stock,
                          b.reserved_incoming,
                          b.progress,
                          b.active_recipe_clay,
                          b.recipes_completed,
                          b.placed_tick,
                          b.demand_progress,
                          b.fulfilled_demand,
                          b.missed_demand,
                          b.consumed_total,
                          b.last_demand_status,
                          b.clay_extracted};
}

// The same holds for CourierSnapshot; the route caches route, route_revision and pottery_routes
// are left out of it.
CourierSnapshot snapshot_of(const CourierState& c) {
  return CourierSnapshot{c.id,
                         c.role,
                         c.owner,
                         c.target,
                         c.good,
                         c.enabled,
                         c.phase,
                         c.cargo,
                         c.reserved,
                         c.path,
                         c.path_vertex,
                         c.edge_progress,
                         c.route_pending,
                         c.route_checked_revision,
                         c.reroute_attempts,
                         c.last_dispatched_pottery};
}

// Writes ",x,y" for each cell with no count, so {(1,2),(3,4)} becomes ",1,2,3,4"; callers that
// need the length write it first.
void write_cells(std::ostringstream& out, const std::vector<Cell>& cells) {
  for (const Cell& cell : cells) {
    out << ',' << cell.x << ',' << cell.y;
  }
}

}  // namespace

WorldSnapshot World::snapshot() const {
  WorldSnapshot s;
  s.width = width;
  s.height = height;
  s.rules = rules;
  // Version 2 only for ProductionV2; every other profile is recorded as 1.
  s.rules_version = rules == RulesProfile::ProductionV2 ? 2 : 1;
  s.ticks = ticks;
  s.command_sequence = command_sequence;
  s.road_revision = road_revision;
  s.roads_placed_total = roads_placed_total;
  s.roads_removed_total = roads_removed_total;
  s.next_household_id = next_household_id;
  s.next_production_id = next_production_id;
  s.next_courier_id = next_courier_id;
  s.last_dispatched_household = last_dispatched_household;
  // Only road cells are recorded, row by row (y outer), so the list is in grid index order.
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      if (objects[index({x, y})] == Object::Road) {
        s.roads.push_back({x, y});
      }
    }
  }
  s.workshop = workshop;
  s.warehouse = warehouse;
  s.total_produced = total_produced;
  s.clay_extracted_total = clay_extracted_total;
  s.pottery_completed_total = pottery_completed_total;
  s.workshop_stock = workshop_stock;
  s.production_progress = production_progress;
  s.courier_cargo = courier_cargo;
  s.warehouse_stock = warehouse_stock;
  s.phase = phase;
  s.path = path;
  s.path_vertex = path_vertex;
  s.edge_progress = edge_progress;
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    s.buildings[i] = snapshot_of(buildings[i]);
  }
  for (std::size_t i = 0; i < couriers.size(); ++i) {
    s.couriers[i] = snapshot_of(couriers[i]);
  }
  return s;
}

// Builds one text line: a ':'-separated header, then one '|' section per building and per courier,
// then the logistics path and the three grids. Worlds whose written fields match give identical
// strings.
std::string World::canonical_state() const {
  std::ostringstream out;
  // Narrow integers would otherwise be written as characters.
  const auto number = [](auto value) { return static_cast<unsigned>(value); };
  // Enumerations are written as their fixed numbers. A missing last household is written as 0, a
  // value no building id in 1 to 9 uses.
  out << static_cast<std::int32_t>(rules) << ':' << ticks << ':' << command_sequence << ':'
      << road_revision << ':' << roads_placed_total << ':' << roads_removed_total << ':'
      << number(next_household_id) << ':' << number(next_production_id) << ':'
      << number(next_courier_id) << ':' << number(last_dispatched_household.value_or(0)) << ':'
      << clay_extracted_total << ':' << pottery_completed_total << ':' << total_produced << ':'
      << workshop_stock << ':' << production_progress << ':' << courier_cargo << ':'
      << warehouse_stock << ':' << static_cast<std::int32_t>(phase) << ':' << path_vertex << ':'
      << edge_progress;
  for (const BuildingState& b : buildings) {
    out << '|' << number(b.id) << ',' << number(b.kind) << ',' << (b.placed ? 1 : 0) << ','
        << b.cell.x << ',' << b.cell.y << ',' << b.input_clay << ',' << b.output << ','
        << b.pottery_stock << ',' << b.reserved_incoming << ',' << b.progress << ','
        << b.active_recipe_clay << ',' << b.recipes_completed << ',' << b.placed_tick << ','
        << b.demand_progress << ',' << b.fulfilled_demand << ',' << b.missed_demand << ','
        << b.consumed_total << ',' << b.last_demand_status << ',' << b.clay_extracted;
  }
  // A missing checked revision is written as never_computed. The path size comes before its cells,
  // and a 0 or 1 flag comes before the cached route, so neighbouring lists cannot run into each
  // other; pottery routes are not written.
  for (const CourierState& c : couriers) {
    out << '|' << number(c.id) << ',' << number(c.role) << ','
        << number(c.last_dispatched_pottery.value_or(0)) << ',' << number(c.owner) << ','
        << number(c.target) << ',' << static_cast<std::int32_t>(c.good) << ','
        << (c.enabled ? 1 : 0) << ',' << static_cast<std::int32_t>(c.phase) << ',' << c.cargo
        << ',' << c.reserved << ',' << c.path_vertex << ',' << c.edge_progress << ','
        << (c.route_pending ? 1 : 0) << ',' << c.route_checked_revision.value_or(never_computed)
        << ',' << c.reroute_attempts << ',' << c.route_revision << ',' << c.path.size();
    write_cells(out, c.path);
    out << ',' << (c.route ? 1 : 0);
    if (c.route) {
      out << ',' << c.route->size();
      write_cells(out, *c.route);
    }
  }
  // The world's logistics path follows the last courier directly, with no count of its own.
  write_cells(out, path);
  // One digit per cell, in row-major order with no separators; Object values run from 0 to 6.
  for (Object object : objects) {
    out << number(object);
  }
  out << '|';
  // Owner ids run from 0 to 9, so each cell takes exactly one digit.
  for (BuildingId owner : owners) {
    out << number(owner);
  }
  out << '|';
  // Any non-zero mask byte is written as 1.
  for (std::uint8_t byte : buildable_mask) {
    out << (byte != 0 ? 1 : 0);
  }
  return out.str();
}

}  // namespace dunmarrow::simulation
