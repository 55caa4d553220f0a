// The production tick: extraction, recipes, household demand, dispatch and courier movement.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

// Every running counter is compared with this value before it is incremented, and a tick throws
// instead of letting the counter wrap.
constexpr std::uint64_t max_counter = std::numeric_limits<std::uint64_t>::max();

// Building ids are 1-based and index their slot as id - 1, so only 1 to 9 are accepted.
void require_building_id(unsigned id) {
  if (id < 1 || id > 9) {
    throw std::out_of_range("invalid building ID");
  }
}

// Household demand runs only in these three profiles.
bool has_households(RulesProfile rules) {
  return rules == RulesProfile::HouseholdV3 || rules == RulesProfile::SettlementV4 ||
         rules == RulesProfile::IndustryV5;
}

// In these two profiles the house-supply courier rotates among households instead of serving a
// fixed target.
bool rotates_households(RulesProfile rules) {
  return rules == RulesProfile::SettlementV4 || rules == RulesProfile::IndustryV5;
}

// The capacity of a delivery target and the stock that counts against it.
std::int32_t target_capacity(CourierRole role) { return role == CourierRole::Pottery ? 32 : 8; }

// Clay couriers fill a target's clay input; every other role fills its pottery stock.
std::int32_t target_stock(const BuildingState& target, CourierRole role) {
  return role == CourierRole::Clay ? target.input_clay : target.pottery_stock;
}

// A reference is returned so that dispatch can deduct the load straight from the source.
std::int32_t& source_stock(BuildingState& source, CourierRole role) {
  return role == CourierRole::HouseSupply ? source.pottery_stock : source.output;
}

}  // namespace

// A counter this close to its largest value may be exhausted during the tick, and a broken
// id may be reached; such a tick runs on a copy so that a throw leaves the world as it was.
bool World::counters_near_limit() const {
  // Any total within 16 of its maximum sends the tick down the copying path. So does a household
  // id past 8, or a building or courier id that does not match its slot.
  constexpr std::uint64_t margin = 16;
  const auto near = [](std::uint64_t value) { return value > max_counter - margin; };
  if (near(clay_extracted_total) || near(pottery_completed_total) || next_household_id > 8) {
    return true;
  }
  for (std::size_t k = 0; k < buildings.size(); ++k) {
    const BuildingState& b = buildings[k];
    // A building must sit in slot id - 1; a mismatch counts as broken and is handled on the
    // copying path.
    if (b.id != k + 1 || near(b.recipes_completed) || near(b.fulfilled_demand) || near(b.consumed_total) ||
        near(b.missed_demand)) {
      return true;
    }
  }
  for (std::size_t k = 0; k < couriers.size(); ++k) {
    const CourierState& c = couriers[k];
    const bool broken_pottery =
        c.last_dispatched_pottery && (*c.last_dispatched_pottery < 1 || *c.last_dispatched_pottery > 9);
    // Owner and target must name building slots 1 to 9 before dispatch indexes with them.
    if (c.id != k + 1 || near(c.reroute_attempts) || c.owner < 1 || c.owner > 9 || c.target < 1 ||
        c.target > 9 || broken_pottery) {
      return true;
    }
  }
  return false;
}

void World::tick_production_v2() {
  // This is refused before any copy or change, so the world is left as it was.
  if (ticks == max_counter) {
    throw std::overflow_error("sandbox tick counter exhausted");
  }
  if (counters_near_limit()) {
    // The tick runs on a full copy that replaces this world only once it finishes, so a throw
    // anywhere in the tick leaves this world untouched. The common case runs in place and skips
    // the cost of the copy.
    World next = *this;
    next.tick_production_unguarded();
    *this = std::move(next);
    return;
  }
  tick_production_unguarded();
}

void World::tick_production_unguarded() {
  ticks += 1;

  // Clay sources extract one unit every 100 ticks, up to 8 units of output; while the output is
  // full, progress is held at 0.
  for (BuildingState& b : buildings) {
    if (!b.placed || b.kind != Object::ClaySource) {
      continue;
    }
    if (b.output >= 8) {
      b.progress = 0;
    } else if (b.progress == 99) {
      // The total is checked before any field changes, so a throw leaves this building unchanged.
      if (clay_extracted_total == max_counter) {
        throw std::overflow_error("Clay total exhausted");
      }
      b.progress = 0;
      b.output += 1;
      clay_extracted_total += 1;
      b.clay_extracted += 1;
    } else {
      b.progress += 1;
    }
  }

  // A recipe starts when 2 clay are in input and there is room for one more pot (output of at most
  // 7). It finishes on the 150th tick after the tick that starts it, because progress counts from
  // 0 to 149.
  for (BuildingState& b : buildings) {
    if (!b.placed || b.kind != Object::Pottery) {
      continue;
    }
    if (b.active_recipe_clay <= 0) {
      if (b.input_clay >= 2 && b.output <= 7) {
        b.input_clay -= 2;
        b.active_recipe_clay = 2;
        b.progress = 0;
      }
    } else if (b.progress == 149) {
      if (pottery_completed_total == max_counter || b.recipes_completed == max_counter) {
        throw std::overflow_error("Pottery total exhausted");
      }
      b.progress = 0;
      b.active_recipe_clay = 0;
      b.output += 1;
      b.recipes_completed += 1;
      pottery_completed_total += 1;
    } else {
      b.progress += 1;
    }
  }

  if (has_households(rules)) {
    // Household ids run from 4 up to next_household_id - 1. Every 400 ticks each placed household
    // uses one pot, or records a miss when its stock is empty; last_demand_status becomes 1 or 2
    // accordingly.
    for (unsigned id = 4; id < next_household_id; ++id) {
      BuildingState& household = mutable_building(static_cast<BuildingId>(id));
      if (!household.placed) {
        continue;
      }
      if (household.demand_progress != 399) {
        household.demand_progress += 1;
        continue;
      }
      household.demand_progress = 0;
      if (household.pottery_stock >= 1) {
        if (household.fulfilled_demand == max_counter || household.consumed_total == max_counter) {
          throw std::overflow_error("household fulfilled counter exhausted");
        }
        household.pottery_stock -= 1;
        household.fulfilled_demand += 1;
        household.consumed_total += 1;
        household.last_demand_status = 1;
      } else {
        if (household.missed_demand == max_counter) {
          throw std::overflow_error("household missed counter exhausted");
        }
        household.missed_demand += 1;
        household.last_demand_status = 2;
      }
    }
  }

  // Every courier is dispatched before any moves, so a courier sent out on this tick also takes
  // its first step on this tick.
  for (CourierState& c : couriers) {
    dispatch_v2(c);
  }
  for (CourierState& c : couriers) {
    move_v2(c);
  }

  // Both checks run after all changes. On the copying path a throw here discards the copy.
  if (!production_balance_valid() || !navigation_valid()) {
    throw std::logic_error("sandbox production or navigation invariant violated");
  }
}

void World::dispatch_v2(CourierState& c) {
  if (!c.enabled || c.phase != CourierPhase::Idle) {
    return;
  }
  // By default the courier uses its fixed target and its own cached route. In the two rotating
  // cases the candidate picked below replaces both, and the route comes from the per-target cache.
  BuildingId target_id = c.target;
  const std::optional<std::vector<Cell>>* cache = &c.route;
  bool chose_household = false;
  bool chose_pottery = false;
  if (c.role == CourierRole::Clay && rules == RulesProfile::IndustryV5) {
    const std::optional<BuildingId> candidate = next_pottery_candidate(c.id);
    if (!candidate) {
      return;
    }
    target_id = *candidate;
    cache = &c.pottery_routes[target_id - 1];
    chose_pottery = true;
  } else if (c.role == CourierRole::HouseSupply && rotates_households(rules)) {
    const std::optional<BuildingId> candidate = next_household_candidate();
    if (!candidate) {
      return;
    }
    target_id = *candidate;
    // Household routes are stored from id 4 upward, so id 4 uses entry 0.
    cache = &household_routes[target_id - 4];
    chose_household = true;
  }
  // The ids are checked before they index the building slots.
  require_building_id(c.owner);
  require_building_id(target_id);
  BuildingState& source = buildings[c.owner - 1];
  BuildingState& target = buildings[target_id - 1];
  // The cached route must belong to the current road revision; otherwise the courier waits idle
  // until routes are refreshed.
  if (!source.placed || !target.placed || c.route_revision != road_revision || !cache->has_value()) {
    return;
  }

  // A role must match the kinds of its source and target and its good. A mismatch is an
  // inconsistent world and throws instead of moving goods.
  switch (c.role) {
    case CourierRole::HouseSupply:
      if (!has_households(rules) || source.kind != Object::Warehouse ||
          target.kind != Object::Household || c.good != Good::Pottery ||
          (rules == RulesProfile::HouseholdV3 && target_id != 4)) {
        throw std::logic_error("invalid household delivery relation");
      }
      break;
    case CourierRole::Pottery:
      if (source.kind != Object::Pottery || target.kind != Object::Warehouse ||
          c.good != Good::Pottery) {
        throw std::logic_error("invalid Pottery delivery relation");
      }
      break;
    case CourierRole::Clay:
      if (source.kind != Object::ClaySource || target.kind != Object::Pottery ||
          c.good != Good::Clay) {
        throw std::logic_error("invalid Clay delivery relation");
      }
      break;
    default:
      throw std::logic_error("unknown courier delivery relation");
  }

  std::int32_t& stock = source_stock(source, c.role);
  // The free space is the capacity minus the stock already there and the goods already on their
  // way. It is computed in 64 bits, so negative values cannot wrap. For example, with capacity 8,
  // input 3 and 2 reserved, space is 3; with an output of 5, the load is min(3, 5, 4) = 3.
  const std::int64_t space = static_cast<std::int64_t>(target_capacity(c.role)) -
                             target.reserved_incoming - target_stock(target, c.role);
  const std::int64_t load = std::min<std::int64_t>({space, stock, 4});
  if (load < 1) {
    return;
  }
  // Goods leave the source and are reserved at the target in the same step, so the next dispatch
  // sees the reduced space.
  c.path = **cache;
  stock -= static_cast<std::int32_t>(load);
  c.cargo = static_cast<std::int32_t>(load);
  c.reserved = static_cast<std::int32_t>(load);
  target.reserved_incoming += static_cast<std::int32_t>(load);
  // The target is rewritten only when rotation chose it, and the chosen target is remembered so
  // the next round starts after it.
  if (chose_household) {
    c.target = target_id;
    last_dispatched_household = target_id;
  }
  if (chose_pottery) {
    c.target = target_id;
    c.last_dispatched_pottery = target_id;
  }
  c.path_vertex = 0;
  c.edge_progress = 0;
  // A new trip starts with no pending reroute and clears any earlier route check.
  c.route_pending = false;
  c.route_checked_revision.reset();
  c.phase = CourierPhase::Delivering;
}

std::optional<BuildingId> World::next_household_candidate() const {
  // Only courier slot 3 is checked, and only building slot 3 supplies its stock. Both must be
  // ready, and the household routes must be current.
  if (!rotates_households(rules) || couriers[2].phase != CourierPhase::Idle) {
    return std::nullopt;
  }
  const BuildingState& store = buildings[2];
  if (!store.placed || store.pottery_stock < 1 || household_route_revision != road_revision) {
    return std::nullopt;
  }
  // k is the index of the last household served; without one, k = 3, so the search begins at index
  // 0. For example, last id 5 gives k = 1, and ids 6, 7, 4 and 5 are tried in that order.
  const int k = last_dispatched_household ? static_cast<int>(*last_dispatched_household) - 4 : 3;
  for (int step = 1; step <= 4; ++step) {
    // The second modulo keeps i between 0 and 3 even if k is negative.
    const int i = ((k + step) % 4 + 4) % 4;
    const BuildingState& household = buildings[i + 3];
    // A household qualifies while its stock plus incoming goods is at most 7, which leaves room
    // for at least one pot, and it needs a cached route.
    if (household.placed && household.kind == Object::Household &&
        static_cast<std::int64_t>(household.pottery_stock) + household.reserved_incoming <= 7 &&
        household_routes[i].has_value()) {
      return static_cast<BuildingId>(i + 4);
    }
  }
  return std::nullopt;
}

std::optional<BuildingId> World::next_pottery_candidate(CourierId id) const {
  if (rules != RulesProfile::IndustryV5) {
    return std::nullopt;
  }
  const CourierState& c = courier(id);
  if (!c.enabled || c.role != CourierRole::Clay || c.phase != CourierPhase::Idle) {
    return std::nullopt;
  }
  if (building(c.owner).output < 1 || c.route_revision != road_revision) {
    return std::nullopt;
  }
  // Room for two, the pottery limit.
  BuildingId potteries[2] = {0, 0};
  std::size_t count = 0;
  for (std::size_t k = 0; k < buildings.size(); ++k) {
    if (buildings[k].placed && buildings[k].kind == Object::Pottery && count < 2) {
      potteries[count++] = static_cast<BuildingId>(k + 1);
    }
  }
  if (count == 0) {
    return std::nullopt;
  }
  // The search starts right after the pottery served last, or at the first one if that pottery is
  // no longer listed. For example, potteries {2, 8} with 2 last served try 8 and then 2.
  std::size_t start = 0;
  if (c.last_dispatched_pottery) {
    for (std::size_t i = 0; i < count; ++i) {
      if (potteries[i] == *c.last_dispatched_pottery) {
        start = (i + 1) % count;
      }
    }
  }
  for (std::size_t step = 0; step < count; ++step) {
    const BuildingId id = potteries[(start + step) % count];
    const BuildingState& pottery = buildings[id - 1];
    if (static_cast<std::int64_t>(pottery.input_clay) + pottery.reserved_incoming <= 7 &&
        c.pottery_routes[id - 1].has_value()) {
      return id;
    }
  }
  return std::nullopt;
}

void World::move_v2(CourierState& c) {
  if (!c.enabled || c.phase == CourierPhase::Idle) {
    return;
  }
  // A new route is searched only at a vertex (progress 0). While the search fails, the courier
  // stands still and keeps its cargo.
  if (c.route_pending && c.edge_progress == 0) {
    reroute_v2(c);
    if (c.route_pending) {
      return;
    }
  }
  // An active courier needs a next cell to walk to; a broken route throws before anything changes.
  if (c.path.size() < 2 || c.path_vertex >= c.path.size() - 1) {
    throw std::logic_error("invalid active courier route");
  }
  const std::int32_t walked = c.edge_progress;
  c.edge_progress += 1;
  // As in v1, each edge takes ten ticks, and only the tick that starts at progress 9 moves to the
  // next vertex.
  if (walked <= 8) {
    return;
  }
  c.edge_progress = 0;
  c.path_vertex += 1;
  if (c.route_pending) {
    // The path was cut while the courier walked this edge: it waits where it arrived, with
    // its cargo and reservation, and searches a new route on the next tick.
    c.path = {c.path[c.path_vertex]};
    c.path_vertex = 0;
    return;
  }
  // Only arrival at the last vertex completes a leg.
  if (c.path_vertex != c.path.size() - 1) {
    return;
  }
  // On arrival the reservation must still equal the cargo and be covered by the target's incoming
  // count. The goods then move from reserved into clay input for clay couriers and into pottery
  // stock for the others.
  if (c.phase == CourierPhase::Delivering) {
    BuildingState& target = mutable_building(c.target);
    if (target.reserved_incoming < c.reserved || c.cargo != c.reserved) {
      throw std::logic_error("courier reservation mismatch");
    }
    target.reserved_incoming -= c.reserved;
    if (c.role == CourierRole::Clay) {
      target.input_clay += c.reserved;
    } else {
      target.pottery_stock += c.reserved;
    }
    c.reserved = 0;
    c.cargo = 0;
    c.phase = CourierPhase::Returning;
    // When the reversed path no longer holds, the courier waits on the target cell with a pending
    // route and searches for one at once.
    if (valid_return_path(c)) {
      std::reverse(c.path.begin(), c.path.end());
      c.path_vertex = 0;
    } else {
      c.path = {target.cell};
      c.path_vertex = 0;
      c.route_pending = true;
      c.route_checked_revision.reset();
      reroute_v2(c);
    }
  } else {
    // Arrival back at the source ends the trip and clears any reroute state.
    c.path.clear();
    c.path_vertex = 0;
    c.phase = CourierPhase::Idle;
    c.route_pending = false;
    c.route_checked_revision.reset();
  }
}

// The checks run in priority order: a pending reroute is reported before the phase, and the
// rotating roles are explained before the fixed-target checks.
const char* World::courier_blockage(CourierId id) const {
  const CourierState& c = courier(id);
  if (!c.enabled) {
    return "No source building";
  }
  if (c.route_pending) {
    return "Waiting for road connection";
  }
  if (c.phase == CourierPhase::Delivering) {
    return "Delivery underway";
  }
  if (c.phase == CourierPhase::Returning) {
    return "Returning";
  }
  if (c.role == CourierRole::Clay && rules == RulesProfile::IndustryV5) {
    if (building(c.owner).output == 0) {
      return "No Clay output";
    }
    return next_pottery_candidate(id) ? "Ready" : "No eligible pottery route or space";
  }
  if (c.role == CourierRole::HouseSupply && rotates_households(rules)) {
    if (next_household_id == 4) {
      return "No household";
    }
    if (buildings[2].pottery_stock == 0) {
      return "No Pottery output";
    }
    return next_household_candidate() ? "Ready" : "No eligible household route or space";
  }
  const BuildingState& target = building(c.target);
  if (!target.placed) {
    return "No target building";
  }
  if (!c.route || c.route_revision != road_revision) {
    return "No road connection";
  }
  // The target counts as full when its stock plus incoming goods reaches capacity, even if the
  // stock alone is below it.
  if (static_cast<std::int64_t>(target_stock(target, c.role)) + target.reserved_incoming >=
      target_capacity(c.role)) {
    return "Target buffer full";
  }
  const BuildingState& source = building(c.owner);
  const std::int32_t stock =
      c.role == CourierRole::HouseSupply ? source.pottery_stock : source.output;
  if (stock != 0) {
    return "Ready";
  }
  return c.good == Good::Clay ? "No Clay output" : "No Pottery output";
}

const char* World::pottery_blockage() const {
  // Only building slot 2 is reported. The checks follow the order the tick uses to start a recipe:
  // one running, output full, then too little clay.
  const BuildingState& pottery = buildings[1];
  if (!pottery.placed) {
    return "No pottery building";
  }
  if (pottery.active_recipe_clay > 0) {
    return "Processing Clay";
  }
  if (pottery.output >= 8) {
    return "Pottery output full";
  }
  if (pottery.input_clay < 2) {
    return "No Clay input";
  }
  return "Ready to process";
}

}  // namespace dunmarrow::simulation
