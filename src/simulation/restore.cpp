// Rebuilding a world from a snapshot, refusing any snapshot whose values do not fit together.
#include <limits>
#include <stdexcept>

#include "simulation/courier_presets.h"
#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

constexpr std::uint64_t max_counter = std::numeric_limits<std::uint64_t>::max();

// Every refusal throws invalid_argument, and the world is returned only when all checks have
// passed.
[[noreturn]] void refuse(const char* message) { throw std::invalid_argument(message); }

// Both bounds are inclusive.
bool within(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// A saved object must lie on a buildable cell that is not already taken. Roads record no owner.
void place_saved(World& world, Cell cell, Object object, BuildingId id) {
  if (!world.in_bounds(cell) || world.buildable_mask[world.index(cell)] == 0) {
    refuse("saved object outside buildable mask");
  }
  const std::size_t at = world.index(cell);
  if (world.objects[at] != Object::Empty) {
    refuse("overlapping or duplicate saved objects");
  }
  world.objects[at] = object;
  if (object != Object::Road) {
    world.owners[at] = id;
  }
}

// Only the id is set, so an untouched slot compares equal to this value.
BuildingSnapshot default_building(BuildingId id) {
  BuildingSnapshot building;
  building.id = id;
  return building;
}

// Presets are stored from id 1 upward at index id - 1.
CourierSnapshot courier_preset(CourierId id) {
  const CourierPreset& preset = courier_presets[id - 1];
  CourierSnapshot courier;
  courier.id = id;
  courier.role = preset.role;
  courier.owner = preset.owner;
  courier.target = preset.target;
  courier.good = preset.good;
  return courier;
}

// True when building slots first..last (1-based) are all untouched.
bool buildings_are_default(const WorldSnapshot& s, unsigned first, unsigned last) {
  for (unsigned number = first; number <= last; ++number) {
    if (!(s.buildings[number - 1] == default_building(static_cast<BuildingId>(number)))) return false;
  }
  return true;
}

// True when courier slots first..last (1-based) all hold their presets.
bool couriers_are_presets(const WorldSnapshot& s, unsigned first, unsigned last) {
  for (unsigned number = first; number <= last; ++number) {
    if (!(s.couriers[number - 1] == courier_preset(static_cast<CourierId>(number)))) return false;
  }
  return true;
}

// Every saved building field is copied one by one into the live state.
void copy_building(BuildingState& to, const BuildingSnapshot& from) {
  to.id = from.id;
  to.kind = from.kind;
  to.cell = from.cell;
  to.placed = from.placed;
  to.input_clay = from.input_clay;
  to.output = from.output;
  to.pottery_stock = from.pottery_stock;
  to.reserved_incoming = from.reserved_incoming;
  to.progress = from.progress;
  to.active_recipe_clay = from.active_recipe_clay;
  to.recipes_completed = from.recipes_completed;
  to.placed_tick = from.placed_tick;
  to.demand_progress = from.demand_progress;
  to.fulfilled_demand = from.fulfilled_demand;
  to.missed_demand = from.missed_demand;
  to.consumed_total = from.consumed_total;
  to.last_demand_status = from.last_demand_status;
  to.clay_extracted = from.clay_extracted;
}

// The route caches are not copied here; the production and industry restores call refresh_routes
// last.
void copy_courier(CourierState& to, const CourierSnapshot& from) {
  to.id = from.id;
  to.role = from.role;
  to.owner = from.owner;
  to.target = from.target;
  to.good = from.good;
  to.enabled = from.enabled;
  to.phase = from.phase;
  to.cargo = from.cargo;
  to.reserved = from.reserved;
  to.path = from.path;
  to.path_vertex = from.path_vertex;
  to.edge_progress = from.edge_progress;
  to.route_pending = from.route_pending;
  to.route_checked_revision = from.route_checked_revision;
  to.reroute_attempts = from.reroute_attempts;
  to.last_dispatched_pottery = from.last_dispatched_pottery;
}

// True when any single-courier field differs from its empty value; the production and industry
// restores refuse such snapshots.
bool has_logistics_state(const WorldSnapshot& s) {
  return s.workshop || s.workshop_stock != 0 || s.production_progress != 0 ||
         s.courier_cargo != 0 || s.warehouse_stock != 0 || s.phase != CourierPhase::Idle ||
         s.warehouse || s.total_produced != 0 || !s.path.empty() || s.path_vertex != 0 ||
         s.edge_progress != 0;
}

// Every applied command added one revision: roads placed, roads removed and buildings placed.
// Compared by subtraction, so no sum of the saved counters can wrap.
bool placement_revision_matches(const WorldSnapshot& s, std::uint64_t placed_buildings) {
  // For example, 5 roads placed and 1 removed must leave 4 saved roads; with 2 buildings placed,
  // the revision must be 8, since 8 - 5 - 1 = 2.
  if (s.roads_placed_total < s.roads_removed_total ||
      s.roads_placed_total - s.roads_removed_total != s.roads.size()) {
    return false;
  }
  if (s.road_revision < s.roads_placed_total ||
      s.road_revision - s.roads_placed_total < s.roads_removed_total) {
    return false;
  }
  return s.road_revision - s.roads_placed_total - s.roads_removed_total == placed_buildings;
}

// Casting to the underlying integer catches stored values outside 0 to 2.
bool valid_phase(CourierPhase phase) { return within(static_cast<std::int32_t>(phase), 0, 2); }

// A delivering courier carries a positive cargo that is fully reserved; in any other phase both
// must be zero.
bool reservation_matches(const CourierSnapshot& c) {
  if (c.phase == CourierPhase::Delivering) {
    return c.cargo > 0 && c.reserved == c.cargo;
  }
  return c.cargo == 0 && c.reserved == 0;
}

// The three production profiles share fixed slots: buildings 1 to 7 with fixed kinds, and couriers
// 1 to 3 with fixed roles. Each value is checked against the ranges the tick keeps.
void restore_production(World& world, const WorldSnapshot& s) {
  const RulesProfile rules = s.rules;
  if (has_logistics_state(s)) {
    refuse("production contains logistics state");
  }
  static constexpr Object fixed_kinds[7] = {Object::ClaySource, Object::Pottery,
                                            Object::Warehouse,  Object::Household,
                                            Object::Household,  Object::Household,
                                            Object::Household};
  std::uint64_t placed_buildings = 0;
  for (unsigned number = 1; number <= 7; ++number) {
    const BuildingSnapshot& b = s.buildings[number - 1];
    if (b.id != number) {
      refuse("duplicate or invalid building identity");
    }
    // Slots 1 to 3 are not households, so all their demand fields must be zero.
    if (number <= 3) {
      if (b.placed_tick != 0 || b.demand_progress != 0 || b.fulfilled_demand != 0 ||
          b.missed_demand != 0 || b.consumed_total != 0 || b.last_demand_status != 0) {
        refuse("non-household demand state");
      }
    } else {
      // V3 allows only household 4 and V4 allows all four; production v2 allows none. Every slot
      // that is not allowed must be untouched.
      const bool household_allowed = (rules == RulesProfile::HouseholdV3 && number == 4) ||
                                      rules == RulesProfile::SettlementV4;
      if (!household_allowed && !(b == default_building(static_cast<BuildingId>(number)))) {
        refuse("older profile contains extra household");
      }
    }
    BuildingState& slot = world.buildings[number - 1];
    if (b.placed) {
      if (b.kind != fixed_kinds[number - 1]) {
        refuse("building kind does not match identity");
      }
      place_saved(world, b.cell, b.kind, b.id);
      copy_building(slot, b);
      ++placed_buildings;
    } else {
      if (b.kind != Object::Empty || b.cell != Cell{0, 0} || b.input_clay != 0 || b.output != 0 ||
          b.pottery_stock != 0 || b.reserved_incoming != 0 || b.progress != 0 ||
          b.active_recipe_clay != 0 || b.recipes_completed != 0 || b.placed_tick != 0 ||
          b.demand_progress != 0 || b.fulfilled_demand != 0 || b.missed_demand != 0 ||
          b.consumed_total != 0 || b.last_demand_status != 0) {
        refuse("unplaced building has state");
      }
      // clay_extracted is the only field an unplaced slot may carry over.
      slot.clay_extracted = b.clay_extracted;
    }
  }
  if (!placement_revision_matches(s, placed_buildings)) {
    refuse("production placement revision mismatch");
  }

  const BuildingSnapshot& source = s.buildings[0];
  const BuildingSnapshot& pottery = s.buildings[1];
  const BuildingSnapshot& store = s.buildings[2];
  const BuildingSnapshot& household = s.buildings[3];
  // Matches the clay tick: output stays within 8, progress within 99, and a full output holds
  // progress at 0.
  const bool source_ok = source.input_clay == 0 && source.pottery_stock == 0 &&
                         source.reserved_incoming == 0 && source.active_recipe_clay == 0 &&
                         source.recipes_completed == 0 && within(source.output, 0, 8) &&
                         within(source.progress, 0, 99) &&
                         (source.output != 8 || source.progress == 0);
  // A running recipe holds exactly 2 clay and needs an output below 8; with no recipe running,
  // progress must be 0.
  const bool pottery_ok =
      pottery.pottery_stock == 0 && within(pottery.input_clay, 0, 8) &&
      within(pottery.output, 0, 8) && within(pottery.reserved_incoming, 0, 8) &&
      within(pottery.progress, 0, 149) &&
      ((pottery.active_recipe_clay == 2 && pottery.output < 8) ||
       (pottery.active_recipe_clay == 0 && pottery.progress == 0));
  const bool store_ok = store.input_clay == 0 && store.output == 0 && store.progress == 0 &&
                        store.active_recipe_clay == 0 && store.recipes_completed == 0 &&
                        within(store.pottery_stock, 0, 32) &&
                        within(store.reserved_incoming, 0, 32);
  const bool household_ok = household.input_clay == 0 && household.output == 0 &&
                            household.progress == 0 && household.active_recipe_clay == 0 &&
                            household.recipes_completed == 0 &&
                            within(household.pottery_stock, 0, 8) &&
                            within(household.reserved_incoming, 0, 8);
  if (!source_ok || !pottery_ok || !store_ok || !household_ok) {
    refuse("invalid production building state");
  }

  const CourierSnapshot& clay = s.couriers[0];
  // The clay courier has a fixed identity and is enabled exactly when the clay source is placed.
  if (clay.id != 1 || clay.owner != 1 || clay.target != 2 || clay.role != CourierRole::Clay ||
      clay.last_dispatched_pottery || clay.good != Good::Clay ||
      clay.enabled != source.placed || !within(clay.cargo, 0, 4) ||
      !within(clay.reserved, 0, 4) || !valid_phase(clay.phase)) {
    refuse("invalid courier identity or cargo");
  }
  if (clay.phase != CourierPhase::Idle && (!source.placed || !pottery.placed)) {
    refuse("active courier has missing source or target");
  }
  if (!reservation_matches(clay)) {
    refuse("invalid courier cargo reservation");
  }
  copy_courier(world.couriers[0], clay);

  // Courier 2 carries pottery to building 3. Courier 3 supplies households and is enabled once any
  // household has been created.
  for (unsigned number = 2; number <= 3; ++number) {
    const CourierSnapshot& c = s.couriers[number - 1];
    const bool keeps_saved_target = number == 3 && rules == RulesProfile::SettlementV4;
    const BuildingId expected_target = number == 2 ? 3 : 4;
    const bool should_work = number == 2 ? pottery.placed : s.next_household_id > 4;
    if (c.id != number || c.owner != number ||
        (!keeps_saved_target && c.target != expected_target) ||
        static_cast<unsigned>(c.role) != number || c.last_dispatched_pottery ||
        c.good != Good::Pottery || c.enabled != should_work) {
      refuse("invalid courier identity or cargo");
    }
    if (number == 3) {
      // In production v2 courier 3 is never used, so it must equal its preset exactly.
      if (rules == RulesProfile::ProductionV2 && !(c == courier_preset(3))) {
        refuse("invalid courier identity or cargo");
      }
      // Under V4 the saved target is a rotated household: it must be 4 when there are none, or an
      // id below next_household_id; for example, with next id 6, only 4 or 5.
      if (keeps_saved_target &&
          (!within(c.target, 4, 7) ||
           (s.next_household_id == 4 ? c.target != 4 : c.target >= s.next_household_id))) {
        refuse("invalid courier identity or cargo");
      }
    }
    if (!within(c.cargo, 0, 4) || !within(c.reserved, 0, 4) || !valid_phase(c.phase)) {
      refuse("invalid courier identity or cargo");
    }
    if (c.phase != CourierPhase::Idle &&
        (!s.buildings[number - 1].placed || !s.buildings[c.target - 1].placed)) {
      refuse("active courier has missing source or target");
    }
    if (!reservation_matches(c)) {
      refuse("invalid courier cargo reservation");
    }
    copy_courier(world.couriers[number - 1], c);
  }

  world.clay_extracted_total = s.clay_extracted_total;
  world.pottery_completed_total = s.pottery_completed_total;
  // The totals cannot run ahead of time: at most one clay per 100 ticks and one pot per 150 ticks.
  // For example, 450 ticks allow 4 clay and 3 pots.
  if (s.clay_extracted_total > s.ticks / 100 || s.pottery_completed_total > s.ticks / 150 ||
      !world.production_balance_valid() || !world.navigation_valid()) {
    refuse("invalid production totals, reservations, navigation or balances");
  }
  // Routes are rebuilt only after every check has passed.
  world.refresh_routes();
}

// Here the slots are not bound to fixed kinds. After copying, the whole world must pass
// industry_balance_valid and navigation_valid.
void restore_industry(World& world, const WorldSnapshot& s) {
  if (has_logistics_state(s)) {
    refuse("industry contains logistics state");
  }
  std::uint64_t placed_buildings = 0;
  for (unsigned number = 1; number <= 9; ++number) {
    const BuildingSnapshot& b = s.buildings[number - 1];
    if (b.id != number) {
      refuse("invalid industry building ID");
    }
    if (b.placed) {
      place_saved(world, b.cell, b.kind, b.id);
      ++placed_buildings;
    }
    // Unplaced slots are copied as well, so their saved fields reach the balance check.
    copy_building(world.buildings[number - 1], b);
  }
  if (!placement_revision_matches(s, placed_buildings)) {
    refuse("industry placement revision mismatch");
  }
  for (unsigned number = 1; number <= 5; ++number) {
    const CourierSnapshot& c = s.couriers[number - 1];
    if (c.id != number || !within(c.owner, 1, 9) || !within(c.target, 1, 9)) {
      refuse("invalid industry courier ID or reference");
    }
    copy_courier(world.couriers[number - 1], c);
  }
  world.clay_extracted_total = s.clay_extracted_total;
  world.pottery_completed_total = s.pottery_completed_total;
  if (!world.industry_balance_valid() || !world.navigation_valid()) {
    refuse("invalid industry totals, targets, reservations or navigation");
  }
  world.refresh_routes();
}

void restore_logistics(World& world, const WorldSnapshot& s) {
  // v1 has no households, so the household counter must still be at its starting value 4 and
  // nothing may have been dispatched.
  if (s.next_household_id != 4 || s.last_dispatched_household) {
    refuse("logistics contains household dispatch state");
  }
  if (s.workshop) {
    place_saved(world, *s.workshop, Object::Workshop, 1);
  }
  if (s.warehouse) {
    place_saved(world, *s.warehouse, Object::Warehouse, 3);
  }
  // The road count is bounded by the grid, so this sum cannot wrap.
  if (s.roads_removed_total != 0 || s.roads_placed_total != s.roads.size() ||
      s.road_revision != s.roads_placed_total + (s.workshop ? 1 : 0) + (s.warehouse ? 1 : 0) ||
      (!s.warehouse && s.warehouse_stock != 0)) {
    refuse("logistics placement revision or warehouse state mismatch");
  }
  // The goods sum is reached only after the range checks in the same condition have passed, so it
  // is at most 8 + 32 + 4 = 44 and cannot overflow.
  if (s.total_produced > s.ticks / 100 || !within(s.workshop_stock, 0, 8) ||
      !within(s.warehouse_stock, 0, 32) || !within(s.courier_cargo, 0, 4) ||
      !within(s.production_progress, 0, 99) ||
      (!s.workshop &&
       (s.total_produced != 0 || s.production_progress != 0 || s.workshop_stock != 0)) ||
      s.total_produced != static_cast<std::uint64_t>(s.workshop_stock + s.warehouse_stock +
                                                     s.courier_cargo) ||
      s.clay_extracted_total != 0 || s.pottery_completed_total != 0) {
    refuse("invalid logistics stocks, progress or goods balance");
  }
  // A v1 snapshot must leave every production building and courier slot at its default.
  if (!buildings_are_default(s, 1, 9)) refuse("v1 contains production building state");
  if (!couriers_are_presets(s, 1, 3)) refuse("v1 contains production courier state");
  if (!valid_phase(s.phase)) {
    refuse("invalid logistics courier phase");
  }
  if (s.phase != CourierPhase::Idle && (!s.workshop || !s.warehouse)) {
    refuse("active logistics courier has missing building");
  }
  if (s.phase == CourierPhase::Delivering &&
      (s.courier_cargo <= 0 || s.warehouse_stock + s.courier_cargo > 32)) {
    refuse("invalid outbound logistics cargo");
  }
  if (s.phase != CourierPhase::Delivering && s.courier_cargo != 0) {
    refuse("idle or returning logistics courier has cargo");
  }
  if (s.phase == CourierPhase::Idle) {
    if (s.edge_progress != 0 || s.path_vertex != 0 || !s.path.empty()) {
      refuse("idle courier has active route");
    }
  } else {
    const bool delivering = s.phase == CourierPhase::Delivering;
    const Cell first = delivering ? *s.workshop : *s.warehouse;
    const Cell last = delivering ? *s.warehouse : *s.workshop;
    // An active route needs at least three cells (building, road, building) in the right direction
    // for the phase. Its progress must be within 0 to 9, and the courier must not yet stand on the
    // last cell.
    if (s.path.size() < 3 || s.path.size() > world.objects.size() ||
        !within(s.edge_progress, 0, 9) || s.path_vertex >= s.path.size() - 1 ||
        s.path.front() != first || s.path.back() != last) {
      refuse("invalid active courier route endpoints or progress");
    }
    // Each waypoint may appear only once, each step must move one cell along an axis, and every
    // interior cell must be a placed road.
    std::vector<std::uint8_t> visited(world.objects.size(), 0);
    for (std::size_t i = 0; i < s.path.size(); ++i) {
      const Cell cell = s.path[i];
      if (!world.in_bounds(cell)) {
        refuse("route waypoint outside grid");
      }
      if (visited[world.index(cell)] != 0) {
        refuse("route repeats a waypoint");
      }
      visited[world.index(cell)] = 1;
      if (i > 0) {
        // The differences are taken in 64 bits, so coordinates far apart cannot overflow.
        const std::int64_t dx = static_cast<std::int64_t>(cell.x) - s.path[i - 1].x;
        const std::int64_t dy = static_cast<std::int64_t>(cell.y) - s.path[i - 1].y;
        if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) != 1) {
          refuse("route has nonorthogonal edge");
        }
      }
      if (i > 0 && i + 1 < s.path.size() && world.objects[world.index(cell)] != Object::Road) {
        refuse("route interior is not a placed road");
      }
    }
  }
  // The fields are assigned only after every check has passed.
  world.workshop = s.workshop;
  world.warehouse = s.warehouse;
  world.total_produced = s.total_produced;
  world.workshop_stock = s.workshop_stock;
  world.production_progress = s.production_progress;
  world.courier_cargo = s.courier_cargo;
  world.warehouse_stock = s.warehouse_stock;
  world.phase = s.phase;
  world.path = s.path;
  world.path_vertex = s.path_vertex;
  world.edge_progress = s.edge_progress;
}

}  // namespace

World World::restore(const WorldSnapshot& s, std::vector<std::uint8_t> buildable_mask_in) {
  // Only production v2 is stored with rule version 2; every other profile expects version 1.
  const std::uint32_t expected_version = s.rules == RulesProfile::ProductionV2 ? 2 : 1;
  if (s.rules_version != expected_version) {
    refuse("unsupported sandbox rule version");
  }
  World world(s.width, s.height, std::move(buildable_mask_in), s.rules);
  // A tick counter at its maximum is refused, the same value at which the tick throws. The road
  // revision and the road count cannot exceed the number of commands, and there cannot be more
  // roads than grid cells.
  if (s.ticks == max_counter || s.command_sequence == max_counter ||
      s.road_revision > s.command_sequence || s.roads.size() > s.command_sequence ||
      s.roads.size() > world.objects.size()) {
    refuse("invalid sandbox counters or road count");
  }
  // Roads are placed first, so a saved building on a road cell is refused as an overlap.
  for (const Cell cell : s.roads) {
    place_saved(world, cell, Object::Road, 0);
  }
  world.ticks = s.ticks;
  world.command_sequence = s.command_sequence;
  world.road_revision = s.road_revision;
  world.roads_placed_total = s.roads_placed_total;
  world.roads_removed_total = s.roads_removed_total;
  // These counters are set before the profile restore, so its final world checks see them.
  world.next_household_id = s.next_household_id;
  world.next_production_id = s.next_production_id;
  world.next_courier_id = s.next_courier_id;
  world.last_dispatched_household = s.last_dispatched_household;

  if (s.rules == RulesProfile::IndustryV5) {
    restore_industry(world, s);
    return world;
  }
  // Older profiles must keep the industry id counters at 8 and 4, and leave buildings 8 and 9 and
  // couriers 4 and 5 untouched.
  if (s.next_production_id != 8 || s.next_courier_id != 4) {
    refuse("older profile contains industry IDs");
  }
  if (!buildings_are_default(s, 8, 9)) refuse("older profile contains industry building");
  if (!couriers_are_presets(s, 4, 5)) refuse("older profile contains industry courier");
  if (s.rules == RulesProfile::LogisticsV1) {
    restore_logistics(world, s);
  } else {
    restore_production(world, s);
  }
  return world;
}

void World::import_snapshot(const WorldSnapshot& snapshot_in) {
  // The snapshot is rebuilt into a separate world using a copy of the current mask. This world is
  // replaced only after that succeeds, so a refused snapshot leaves it unchanged.
  World restored = restore(snapshot_in, buildable_mask);
  *this = std::move(restored);
}

}  // namespace dunmarrow::simulation
