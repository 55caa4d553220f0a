// The invariant checks of the production profiles: slots, stocks, reservations, balances and paths.
#include <array>
#include <limits>

#include "simulation/courier_presets.h"
#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

// The largest uint64, the ceiling for the running sums below.
constexpr std::uint64_t max_counter = std::numeric_limits<std::uint64_t>::max();

// Both bounds are inclusive.
bool within(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// Adds without wrapping; false when the sum would pass the largest uint64.
bool add_to(std::uint64_t& sum, std::uint64_t value) {
  // Compares against the remaining room, so the check itself cannot wrap.
  if (value > max_counter - sum) {
    return false;
  }
  sum += value;
  return true;
}

// The grid cell must hold the building's kind and be owned by its id.
bool cell_check(const World& world, const BuildingState& b) {
  return world.in_bounds(b.cell) && world.objects[world.index(b.cell)] == b.kind &&
         world.owners[world.index(b.cell)] == b.id;
}

// A household gets one demand every 400 ticks from placement. For example, placed at tick 100 and
// checked at tick 1350, age 1250 means 3 demands counted and demand_progress 50.
bool demand_clock_rule(const BuildingState& b, std::uint64_t ticks) {
  if (b.placed_tick > ticks) {
    return false;
  }
  std::uint64_t demands = b.fulfilled_demand;
  if (!add_to(demands, b.missed_demand)) {
    return false;
  }
  const std::uint64_t age = ticks - b.placed_tick;
  return demands == age / 400 && static_cast<std::uint64_t>(b.demand_progress) == age % 400 &&
         b.demand_progress >= 0;
}

// Status 0 means no demand yet, 1 means the last demand was fulfilled, and 2 means it was missed.
// Each nonzero status needs a matching nonzero count.
bool status_rule(const BuildingState& b) {
  if (b.fulfilled_demand == 0 && b.missed_demand == 0) {
    return b.last_demand_status == 0;
  }
  return (b.last_demand_status == 1 && b.fulfilled_demand > 0) ||
         (b.last_demand_status == 2 && b.missed_demand > 0);
}

// Only a delivering courier holds a reservation, and it always equals its cargo.
bool reservation_rule(const CourierState& c) {
  return c.phase == CourierPhase::Delivering ? c.reserved == c.cargo : c.reserved == 0;
}

bool demand_fields_zero(const BuildingState& b) {
  return b.demand_progress == 0 && b.fulfilled_demand == 0 && b.missed_demand == 0 &&
         b.consumed_total == 0 && b.last_demand_status == 0;
}

// Used for unplaced IndustryV5 slots, which must carry no leftover state.
bool all_state_zero(const BuildingState& b) {
  return b.input_clay == 0 && b.output == 0 && b.pottery_stock == 0 && b.reserved_incoming == 0 &&
         b.progress == 0 && b.active_recipe_clay == 0 && b.recipes_completed == 0 &&
         b.placed_tick == 0 && demand_fields_zero(b) && b.clay_extracted == 0;
}

}  // namespace

// IndustryV5 has its own check. LogisticsV1, and any profile not named, returns false.
bool World::production_balance_valid() const {
  if (rules == RulesProfile::IndustryV5) {
    return industry_balance_valid();
  }
  if (rules != RulesProfile::ProductionV2 && rules != RulesProfile::HouseholdV3 &&
      rules != RulesProfile::SettlementV4) {
    return false;
  }
  for (std::size_t k = 1; k <= 7; ++k) {
    const BuildingState& b = buildings[k - 1];
    if (b.id != k || (b.placed && !cell_check(*this, b))) {
      return false;
    }
  }
  // ProductionV2 has no households, so the id stays 4. HouseholdV3 has at most one, so it is at
  // most 5.
  if (!within(next_household_id, 4, 8) ||
      (rules == RulesProfile::ProductionV2 && next_household_id != 4) ||
      (rules == RulesProfile::HouseholdV3 && next_household_id > 5)) {
    return false;
  }
  if (pottery_completed_total > 9223372036854775775ULL) {
    return false;
  }
  const BuildingState& source = buildings[0];
  const BuildingState& pottery = buildings[1];
  const BuildingState& store = buildings[2];
  // In these profiles slot 1 is the clay source, slot 2 the pottery and slot 3 the warehouse.
  if (!within(source.output, 0, 8) || !within(source.progress, 0, 99)) {
    return false;
  }
  // A recipe holds exactly 2 clay while running. When idle it holds none and has no progress.
  if (!within(pottery.input_clay, 0, 8) || !within(pottery.output, 0, 8) ||
      !within(pottery.progress, 0, 149) ||
      !(pottery.active_recipe_clay == 2 ||
        (pottery.active_recipe_clay == 0 && pottery.progress == 0))) {
    return false;
  }
  if (!within(store.pottery_stock, 0, 32)) {
    return false;
  }
  const CourierState& clay_courier = couriers[0];
  const CourierState& pottery_courier = couriers[1];
  const CourierState& supply_courier = couriers[2];
  // Only couriers 1 to 3 work in these profiles.
  for (std::size_t i = 0; i < 3; ++i) {
    if (!within(couriers[i].cargo, 0, 4)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (!within(couriers[i].reserved, 0, 4)) {
      return false;
    }
  }
  if (pottery.reserved_incoming < 0 || store.reserved_incoming < 0) {
    return false;
  }

  std::uint64_t fulfilled_total = 0;
  std::int64_t household_reserved = 0;
  std::int64_t household_stock = 0;
  for (unsigned number = 4; number <= 7; ++number) {
    const BuildingState& h = building(static_cast<BuildingId>(number));
    if (h.id != number || !within(h.pottery_stock, 0, 8) || !within(h.reserved_incoming, 0, 8) ||
        h.pottery_stock + h.reserved_incoming > 8) {
      return false;
    }
    std::uint64_t demands = h.fulfilled_demand;
    if (!add_to(demands, h.missed_demand) || h.consumed_total != h.fulfilled_demand ||
        !add_to(fulfilled_total, h.fulfilled_demand)) {
      return false;
    }
    if (h.placed_tick > ticks) {
      return false;
    }
    if (h.input_clay != 0 || h.output != 0 || h.progress != 0 || h.clay_extracted != 0 ||
        h.active_recipe_clay != 0 || h.recipes_completed != 0) {
      return false;
    }
    // Placed households are exactly those with ids below next_household_id. Unplaced ones must be
    // fully empty.
    if (h.placed) {
      if (number >= next_household_id || h.kind != Object::Household ||
          !demand_clock_rule(h, ticks)) {
        return false;
      }
    } else if (h.placed_tick != 0 || h.pottery_stock != 0 || h.reserved_incoming != 0 ||
               h.kind != Object::Empty || h.fulfilled_demand != 0 || h.missed_demand != 0 ||
               h.demand_progress != 0 || h.last_demand_status != 0 || number < next_household_id) {
      return false;
    }
    if (!status_rule(h)) {
      return false;
    }
    // Only the supply courier reserves at a household, and only at its target while delivering.
    if (h.reserved_incoming != 0 &&
        (supply_courier.phase != CourierPhase::Delivering || supply_courier.target != number)) {
      return false;
    }
    household_reserved += h.reserved_incoming;
    household_stock += h.pottery_stock;
  }
  if (fulfilled_total > 18446744073709551551ULL) {
    return false;
  }
  if (last_dispatched_household) {
    if (rules != RulesProfile::SettlementV4 || *last_dispatched_household < 4 ||
        *last_dispatched_household >= next_household_id) {
      return false;
    }
  }
  // The supply courier is enabled exactly when some household has been placed.
  if (supply_courier.enabled != (next_household_id > 4)) {
    return false;
  }
  if (supply_courier.reserved != household_reserved) {
    return false;
  }
  if (!reservation_rule(clay_courier) || !reservation_rule(pottery_courier) ||
      household_reserved !=
          (supply_courier.phase == CourierPhase::Delivering ? supply_courier.cargo : 0)) {
    return false;
  }
  // The clay courier reserves only at the pottery, and the pottery courier only at the warehouse.
  if (pottery.reserved_incoming != clay_courier.reserved ||
      store.reserved_incoming != pottery_courier.reserved || source.reserved_incoming != 0) {
    return false;
  }
  if (pottery.input_clay + clay_courier.reserved > 8 ||
      store.pottery_stock + pottery_courier.reserved > 32) {
    return false;
  }
  if (source.clay_extracted != clay_extracted_total) {
    return false;
  }
  // Every stock above is bounded and pottery_completed_total < 2^63, so these sums fit.
  const std::uint64_t clay_held = static_cast<std::uint64_t>(
      source.output + pottery.input_clay + clay_courier.cargo + pottery.active_recipe_clay);
  // Each extracted clay is either still held or went 2 into each completed pottery. For example,
  // 10 extracted with 3 completed leaves 4 held; the held clay is at most 8+8+4+2 = 22.
  if (clay_extracted_total != clay_held + 2 * pottery_completed_total) {
    return false;
  }
  std::uint64_t pottery_held = static_cast<std::uint64_t>(
      pottery.output + store.pottery_stock + pottery_courier.cargo + supply_courier.cargo +
      household_stock);
  // Every completed pottery is either held somewhere or was consumed by a household demand.
  if (!add_to(pottery_held, fulfilled_total) || pottery_completed_total != pottery_held) {
    return false;
  }
  return pottery.recipes_completed == pottery_completed_total;
}

// Profiles other than the four production ones have no paths to check.
bool World::navigation_valid() const {
  if (rules != RulesProfile::ProductionV2 && rules != RulesProfile::HouseholdV3 &&
      rules != RulesProfile::SettlementV4 && rules != RulesProfile::IndustryV5) {
    return true;
  }
  const std::uint64_t cell_count = objects.size();
  std::vector<std::uint8_t> visited;
  for (const CourierState& c : couriers) {
    if (c.phase == CourierPhase::Idle) {
      // An idle courier carries no path, progress or route state at all.
      if (!c.path.empty() || c.path_vertex != 0 || c.edge_progress != 0 || c.route_pending ||
          c.route_checked_revision) {
        return false;
      }
      continue;
    }
    const bool delivering = c.phase == CourierPhase::Delivering;
    // A delivering courier walks from its owner to its target, and any other moving phase walks
    // back.
    const BuildingState& origin = building(delivering ? c.owner : c.target);
    const BuildingState& destination = building(delivering ? c.target : c.owner);
    if (!c.enabled || !origin.placed || !destination.placed) {
      return false;
    }
    const std::vector<Cell>& cells = c.path;
    if (cells.empty() || cells.size() > cell_count || !within(c.edge_progress, 0, 9) ||
        c.path_vertex >= cells.size()) {
      return false;
    }
    if (c.route_checked_revision && *c.route_checked_revision > road_revision) {
      return false;
    }
    if (c.route_pending) {
      // A pending path is what mark_route_pending leaves: the vertex alone, or the vertex plus the
      // next cell when mid-edge.
      if (c.path_vertex != 0 || cells.size() != (c.edge_progress > 0 ? 2u : 1u) ||
          (c.edge_progress > 0 && c.route_checked_revision)) {
        return false;
      }
    } else if (cells.size() < 2 || c.path_vertex >= cells.size() - 1 ||
               cells.back() != destination.cell || c.route_checked_revision) {
      return false;
    }

    // One visit grid serves every courier; a path that passes clears its own marks.
    if (visited.empty()) {
      visited.assign(cell_count, 0);
    }
    // Cells must be distinct within a path, and each step must move to one of the four neighbours.
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell cell = cells[i];
      if (!in_bounds(cell) || visited[index(cell)] != 0) {
        return false;
      }
      visited[index(cell)] = 1;
      if (i > 0) {
        const std::int64_t dx = static_cast<std::int64_t>(cell.x) - cells[i - 1].x;
        const std::int64_t dy = static_cast<std::int64_t>(cell.y) - cells[i - 1].y;
        if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) != 1) {
          return false;
        }
      }
      const bool road = objects[index(cell)] == Object::Road;
      // Cells already walked are checked only for adjacency and repeats.
      if (i < c.path_vertex) {
        continue;
      }
      if (i == c.path_vertex) {
        // The courier's current cell is a road, or the building it set out from.
        if (!road && cell != origin.cell) {
          return false;
        }
        continue;
      }
      if (c.route_pending) {
        if (!road && cell != destination.cell) {
          return false;
        }
      } else if (i + 1 == cells.size() ? cell != destination.cell : !road) {
        return false;
      }
    }
    for (const Cell cell : cells) {
      // An early return skips this clearing, but the grid is discarded with it.
      visited[index(cell)] = 0;
    }
  }
  return true;
}

bool World::industry_balance_valid() const {
  // The extra ids pair as 8 with 4, 9 with 5 and 10 with 6.
  if (!within(next_production_id, 8, 10) || !within(next_courier_id, 4, 6) ||
      next_courier_id != next_production_id - 4 || !within(next_household_id, 4, 8)) {
    return false;
  }
  // At most two clay sources at one clay per 100 ticks, and two potteries at one pottery per 150.
  // At tick 450 this allows 8 clay and 6 pottery.
  if (clay_extracted_total > 2 * (ticks / 100) || pottery_completed_total > 2 * (ticks / 150)) {
    return false;
  }

  std::uint64_t clay_in_stock = 0;
  std::uint64_t pottery_in_stock = 0;
  std::uint64_t clay_extracted_sum = 0;
  std::uint64_t recipes_sum = 0;
  std::uint64_t consumed_sum = 0;
  int clay_sources = 0;
  int potteries = 0;
  for (std::size_t k = 1; k <= 9; ++k) {
    const BuildingState& b = buildings[k - 1];
    if (b.id != k) {
      return false;
    }
    if (!b.placed) {
      // An unplaced slot keeps the empty kind, cell {0, 0} and zero state.
      if (b.kind != Object::Empty || b.cell != Cell{0, 0} || !all_state_zero(b)) {
        return false;
      }
      continue;
    }
    if (!cell_check(*this, b)) {
      return false;
    }
    // Clamped to 0 when placed_tick is ahead of ticks; the clay source, pottery and household
    // cases reject that anyway.
    const std::uint64_t age = b.placed_tick <= ticks ? ticks - b.placed_tick : 0;
    switch (b.kind) {
      case Object::Warehouse:
        // The warehouse sits only in slot 3, with no placement tick and no production or demand
        // state.
        if (k != 3 || !within(b.pottery_stock, 0, 32) || b.reserved_incoming < 0 ||
            b.pottery_stock + static_cast<std::int64_t>(b.reserved_incoming) > 32 ||
            b.input_clay != 0 || b.output != 0 || b.progress != 0 || b.active_recipe_clay != 0 ||
            b.recipes_completed != 0 || b.placed_tick != 0 || !demand_fields_zero(b) ||
            b.clay_extracted != 0) {
          return false;
        }
        if (!add_to(pottery_in_stock, static_cast<std::uint64_t>(b.pottery_stock))) {
          return false;
        }
        break;
      case Object::ClaySource:
        // Clay sources take slots 1, 8 or 9. A full output of 8 stops progress, and each source
        // extracts at most one clay per 100 ticks of age.
        if ((k != 1 && k != 8 && k != 9) || !within(b.output, 0, 8) ||
            !within(b.progress, 0, 99) || (b.output == 8 && b.progress != 0) ||
            b.input_clay != 0 || b.pottery_stock != 0 || b.reserved_incoming != 0 ||
            b.active_recipe_clay != 0 || b.recipes_completed != 0 || b.placed_tick > ticks ||
            b.clay_extracted > age / 100 || !demand_fields_zero(b)) {
          return false;
        }
        if (!add_to(clay_in_stock, static_cast<std::uint64_t>(b.output)) ||
            !add_to(clay_extracted_sum, b.clay_extracted)) {
          return false;
        }
        ++clay_sources;
        break;
      case Object::Pottery:
        // Potteries take slots 2, 8 or 9. Clay held plus clay reserved stays within 8, and recipes
        // finish at most once per 150 ticks of age.
        if ((k != 2 && k != 8 && k != 9) || !within(b.input_clay, 0, 8) ||
            !within(b.output, 0, 8) || !within(b.reserved_incoming, 0, 8) ||
            b.input_clay + b.reserved_incoming > 8 ||
            (b.active_recipe_clay != 0 && b.active_recipe_clay != 2) ||
            !within(b.progress, 0, 149) || (b.active_recipe_clay == 0 && b.progress != 0) ||
            b.pottery_stock != 0 || b.placed_tick > ticks || b.recipes_completed > age / 150 ||
            !demand_fields_zero(b) || b.clay_extracted != 0) {
          return false;
        }
        if (!add_to(clay_in_stock, static_cast<std::uint64_t>(b.input_clay)) ||
            !add_to(clay_in_stock, static_cast<std::uint64_t>(b.active_recipe_clay)) ||
            !add_to(pottery_in_stock, static_cast<std::uint64_t>(b.output)) ||
            !add_to(recipes_sum, b.recipes_completed)) {
          return false;
        }
        ++potteries;
        break;
      case Object::Household:
        if (k < 4 || k >= next_household_id || b.pottery_stock < 0 || b.reserved_incoming < 0 ||
            b.pottery_stock + static_cast<std::int64_t>(b.reserved_incoming) > 8 ||
            b.input_clay != 0 || b.output != 0 || b.progress != 0 || b.active_recipe_clay != 0 ||
            b.recipes_completed != 0 || b.clay_extracted != 0 || b.placed_tick > ticks ||
            !within(b.demand_progress, 0, 399) || !demand_clock_rule(b, ticks) ||
            b.consumed_total != b.fulfilled_demand || !status_rule(b)) {
          return false;
        }
        if (!add_to(pottery_in_stock, static_cast<std::uint64_t>(b.pottery_stock)) ||
            !add_to(consumed_sum, b.fulfilled_demand)) {
          return false;
        }
        break;
      default:
        return false;
    }
  }

  // Slot 1 holds a clay source and slot 2 a pottery exactly when one of that kind exists, given
  // the slot checks above.
  if (clay_sources > 2 || potteries > 2 || buildings[0].placed != (clay_sources > 0) ||
      buildings[1].placed != (potteries > 0)) {
    return false;
  }
  // Households fill slots 4 to 7 in order.
  for (unsigned number = 4; number <= 7; ++number) {
    if (buildings[number - 1].placed != (next_household_id > number)) {
      return false;
    }
  }
  // Extra slots 8 and 9 are placed exactly when the extra id counter has passed them.
  if (buildings[7].placed != (next_production_id > 8) ||
      buildings[8].placed != (next_production_id > 9)) {
    return false;
  }
  if (last_dispatched_household &&
      (*last_dispatched_household < 4 || *last_dispatched_household >= next_household_id)) {
    return false;
  }

  // Disabled couriers keep their preset target and good: a saved courier that never
  // worked cannot hold another.
  std::array<std::int64_t, 9> expected_reservation{};
  std::uint64_t clay_in_transit = 0;
  std::uint64_t pottery_in_transit = 0;
  for (unsigned number = 1; number <= 5; ++number) {
    const CourierState& c = courier(static_cast<CourierId>(number));
    const CourierPreset& preset = courier_presets[number - 1];
    if (c.id != number || c.owner != preset.owner) {
      return false;
    }
    const BuildingState& home = buildings[preset.owner - 1];
    // Courier 3 works once a household exists. The others work once the building in their preset
    // owner slot is placed.
    const bool should_work = number == 3 ? next_household_id > 4 : home.placed;
    if (c.enabled != should_work) {
      return false;
    }
    if (c.enabled) {
      CourierRole expected_role = CourierRole::HouseSupply;
      if (number != 3) {
        // Slots 8 and 9 can hold either kind, so couriers 4 and 5 take their role from what was
        // placed there.
        if (home.kind == Object::ClaySource) {
          expected_role = CourierRole::Clay;
        } else if (home.kind == Object::Pottery) {
          expected_role = CourierRole::Pottery;
        } else {
          return false;
        }
      }
      const Good expected_good = expected_role == CourierRole::Clay ? Good::Clay : Good::Pottery;
      if (c.role != expected_role || c.good != expected_good) {
        return false;
      }
    }
    if (!within(c.cargo, 0, 4) || !within(c.reserved, 0, 4) || !reservation_rule(c)) {
      return false;
    }
    if (c.phase == CourierPhase::Delivering && (c.cargo <= 0 || !c.enabled)) {
      return false;
    }
    if (c.phase != CourierPhase::Idle && !c.enabled) {
      return false;
    }
    if (!c.enabled) {
      if (c.cargo != 0 || c.reserved != 0 || c.role != preset.role || c.last_dispatched_pottery ||
          c.target != preset.target || c.good != preset.good) {
        return false;
      }
      if (number >= 4 && c.reroute_attempts != 0) {
        return false;
      }
      continue;
    }
    const BuildingState& target = building(c.target);
    switch (c.role) {
      case CourierRole::Clay:
        // An idle clay courier may still point at slot 2. Otherwise its target must be a pottery.
        if (target.kind != Object::Pottery && !(c.phase == CourierPhase::Idle && c.target == 2)) {
          return false;
        }
        if (c.last_dispatched_pottery &&
            building(*c.last_dispatched_pottery).kind != Object::Pottery) {
          return false;
        }
        break;
      case CourierRole::HouseSupply:
        // The supply courier targets a household slot, and a placed household whenever it is
        // moving.
        if (!within(c.target, 4, 7) ||
            (c.phase != CourierPhase::Idle && target.kind != Object::Household) ||
            c.last_dispatched_pottery) {
          return false;
        }
        break;
      case CourierRole::Pottery:
        if (c.target != 3 || c.last_dispatched_pottery) {
          return false;
        }
        break;
      default:
        return false;
    }
    if (c.phase == CourierPhase::Delivering) {
      // Delivering reservations are summed per target slot and must match each building's
      // reserved_incoming below.
      expected_reservation[c.target - 1] += c.reserved;
      if (!add_to(c.role == CourierRole::Clay ? clay_in_transit : pottery_in_transit,
                  static_cast<std::uint64_t>(c.cargo))) {
        return false;
      }
    }
  }

  for (std::size_t k = 0; k < 9; ++k) {
    if (buildings[k].reserved_incoming != expected_reservation[k]) {
      return false;
    }
  }
  // The per-building extraction and recipe counts must add up to the world totals.
  if (clay_extracted_sum != clay_extracted_total || recipes_sum != pottery_completed_total) {
    return false;
  }
  std::uint64_t pottery_sum = pottery_in_stock;
  // Every completed pottery is in stock, in transit or consumed.
  if (!add_to(pottery_sum, pottery_in_transit) || !add_to(pottery_sum, consumed_sum) ||
      pottery_sum != pottery_completed_total) {
    return false;
  }
  std::uint64_t clay_sum = clay_in_stock;
  // Clay in stock plus clay in transit plus 2 per completed pottery equals all extracted clay. For
  // example, 9 extracted with 3 completed leaves 3 in stock or in transit.
  if (!add_to(clay_sum, clay_in_transit) || !add_to(clay_sum, pottery_completed_total) ||
      !add_to(clay_sum, pottery_completed_total) || clay_sum != clay_extracted_total) {
    return false;
  }
  return true;
}

}  // namespace dunmarrow::simulation
