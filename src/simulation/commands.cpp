// Placement commands: validation with fixed refusal texts, counting and applying.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

// The largest uint64. A counter that has reached it makes a command refuse or throw, so it never
// wraps.
constexpr std::uint64_t max_counter = std::numeric_limits<std::uint64_t>::max();

// Every profile except LogisticsV1 counts as a production profile, including any profile value not
// named elsewhere in this file.
bool is_production_profile(RulesProfile rules) { return rules != RulesProfile::LogisticsV1; }

// Roads and warehouses are offered in every profile. Workshops are offered only in LogisticsV1.
// Clay sources, potteries and road removal are offered in every production profile. Households are
// offered only in HouseholdV3, SettlementV4 and IndustryV5.
bool offers(RulesProfile rules, CommandType type) {
  switch (type) {
    case CommandType::PlaceRoad:
    case CommandType::PlaceWarehouse:
      return true;
    case CommandType::PlaceWorkshop:
      return rules == RulesProfile::LogisticsV1;
    case CommandType::PlaceClaySource:
    case CommandType::PlacePottery:
    case CommandType::RemoveRoad:
      return is_production_profile(rules);
    case CommandType::PlaceHousehold:
      return rules == RulesProfile::HouseholdV3 || rules == RulesProfile::SettlementV4 ||
             rules == RulesProfile::IndustryV5;
  }
  // Reached only by a type value outside the enum, which validate refuses before calling this.
  return false;
}

// Copies the sequence and tick from the base, so accepted and changed stay false.
CommandResult refusal(const CommandResult& base, const char* message) {
  CommandResult result = base;
  result.message = message;
  return result;
}

CommandResult acceptance(const CommandResult& base, bool changed, const char* message) {
  CommandResult result = base;
  result.accepted = true;
  result.changed = changed;
  result.message = message;
  return result;
}

// Building ids run from 1 to 9 and index buildings as id - 1. A bad id throws instead of reading
// past the array.
void require_building_id(unsigned id) {
  if (id < 1 || id > 9) {
    throw std::out_of_range("invalid building ID");
  }
}

// Courier ids run from 1 to 5 and index couriers as id - 1.
void require_courier_id(unsigned id) {
  if (id < 1 || id > 5) {
    throw std::out_of_range("invalid courier ID");
  }
}

// The slot and courier a production building takes; the first of its kind takes the fixed
// ones, a second one the next extra ids.
struct ProductionTarget {
  BuildingId slot;
  CourierId courier;
  bool extra;
};

// first_slot and first_courier are 1 for a clay source and 2 for a pottery. Once that slot is
// placed, the next shared extra ids are used; in IndustryV5 these start at building 8 and courier
// 4.
ProductionTarget production_target(const World& world, BuildingId first_slot,
                                   CourierId first_courier) {
  if (!world.buildings[first_slot - 1].placed) {
    return {first_slot, first_courier, false};
  }
  return {world.next_production_id, world.next_courier_id, true};
}

// Whether removing the road at the cell cuts the courier's path: a courier on its way, not
// already waiting for a route, whose path holds the cell after its current vertex. A vertex
// outside the path cannot tell what lies after it, so then any place of the cell counts, and
// the cut refuses the vertex.
bool cut_by_removal(const CourierState& c, Cell cell) {
  // An idle courier has no path to cut. A pending courier's path was already cut down to where it
  // stands.
  if (c.phase == CourierPhase::Idle || c.route_pending) {
    return false;
  }
  // For example, with a 4-cell path and path_vertex 1, the search starts at index 2, so only cells
  // still ahead count.
  const std::size_t from = c.path_vertex < c.path.size() ? c.path_vertex + 1 : 0;
  return std::find(c.path.begin() + static_cast<std::ptrdiff_t>(from), c.path.end(), cell) !=
         c.path.end();
}

// The number of cells a cut keeps from the vertex on, when they all lie in the path.
std::size_t require_cut_within_path(const CourierState& courier) {
  // With no edge progress the courier stands on its vertex and keeps 1 cell. Mid-edge it also
  // keeps the next cell, 2 in all.
  const std::size_t kept = courier.edge_progress < 1 ? 1 : 2;
  if (courier.path_vertex >= courier.path.size() ||
      courier.path.size() - courier.path_vertex < kept) {
    throw std::out_of_range("courier path vertex outside its path");
  }
  return kept;
}

}  // namespace

// Changes nothing. The sequence is the one this command would receive, and the tick is the current
// one.
CommandResult World::validate(Command command) const {
  // Throws rather than refuse, because a refusal would still take a sequence number in execute.
  if (command_sequence == max_counter) {
    throw std::overflow_error("sandbox command counter exhausted");
  }
  CommandResult base;
  base.sequence = command_sequence + 1;
  base.tick = ticks;

  // Values are cast unsigned, so negative raw values become large and are refused here too.
  const auto type_value = static_cast<std::uint32_t>(command.type);
  if (type_value >= 7) {
    return refusal(base, "Unknown placement command");
  }
  if (!offers(rules, command.type)) {
    return refusal(base, "Command unavailable in selected rules profile");
  }
  const Cell cell = command.cell;
  if (!in_bounds(cell)) {
    return refusal(base, "Outside sandbox grid");
  }

  // Road removal skips the buildable mask check, since it only needs an existing road.
  if (command.type == CommandType::RemoveRoad) {
    if (objects[index(cell)] != Object::Road) {
      return refusal(base, "No sandbox road at cell");
    }
    // A courier standing on the cell, or already moving (edge_progress of at least 1) toward the
    // next vertex on it, blocks removal. The size - 1 guard keeps path_vertex + 1 in range.
    for (const CourierState& c : couriers) {
      if (c.phase == CourierPhase::Idle) {
        continue;
      }
      const bool on_path = c.path_vertex < c.path.size();
      const bool stands_there = on_path && c.path[c.path_vertex] == cell;
      const bool walks_there = on_path && c.edge_progress >= 1 &&
                               c.path_vertex < c.path.size() - 1 &&
                               c.path[c.path_vertex + 1] == cell;
      if (stands_there || walks_there) {
        return refusal(base, "Road occupied by courier");
      }
    }
    // Execute adds one to both road_revision and roads_removed_total on removal, so both must have
    // room.
    if (road_revision == max_counter || roads_removed_total == max_counter) {
      return refusal(base, "Road counter exhausted");
    }
    return acceptance(base, true, "Road removed");
  }

  if (buildable_mask[index(cell)] == 0) {
    return refusal(base, "Not sandbox-buildable");
  }
  if (objects[index(cell)] != Object::Empty) {
    if (command.type == CommandType::PlaceRoad && objects[index(cell)] == Object::Road) {
      // Placing a road on a road is accepted but not changed, so execute only advances the
      // sequence.
      return acceptance(base, false, "Road already present");
    }
    return refusal(base, "Cell already occupied");
  }
  switch (command.type) {
    case CommandType::PlaceWorkshop:
      if (workshop) {
        return refusal(base, "Workshop already exists");
      }
      break;
    case CommandType::PlaceWarehouse:
      // In production profiles the warehouse lives in building slot 3 (buildings[2]). In
      // LogisticsV1 it lives in the warehouse field.
      if (warehouse || (is_production_profile(rules) && buildings[2].placed)) {
        return refusal(base, "Warehouse already exists");
      }
      break;
    case CommandType::PlaceHousehold:
      // HouseholdV3 allows one household, in slot 4. The other profiles fill ids 4 to 7 and stop
      // once next_household_id reaches 8.
      if (rules == RulesProfile::HouseholdV3) {
        if (buildings[3].placed) {
          return refusal(base, "Household already exists");
        }
      } else if (next_household_id >= 8) {
        return refusal(base, rules == RulesProfile::SettlementV4 ? "Four-household limit reached"
                                                                 : "Household already exists");
      }
      break;
    case CommandType::PlaceClaySource:
    case CommandType::PlacePottery: {
      const Object kind =
          command.type == CommandType::PlaceClaySource ? Object::ClaySource : Object::Pottery;
      // Counts the placed buildings of this kind across all slots. IndustryV5 allows two, every
      // other profile one.
      int count = 0;
      for (const BuildingState& b : buildings) {
        if (b.placed && b.kind == kind) {
          ++count;
        }
      }
      const int limit = rules == RulesProfile::IndustryV5 ? 2 : 1;
      if (count >= limit) {
        return refusal(base, kind == Object::ClaySource ? "Clay source limit reached"
                                                        : "Pottery limit reached");
      }
      // A second building of a kind needs an extra slot of at most 9 and an extra courier of at
      // most 5.
      if (count >= 1 && (next_production_id > 9 || next_courier_id >= 6)) {
        return refusal(base, "Production ID limit reached");
      }
      break;
    }
    default:
      break;
  }
  // Every accepted change adds one to road_revision in execute, whatever its type, so all
  // placements check it.
  if (road_revision == max_counter ||
      (command.type == CommandType::PlaceRoad && roads_placed_total == max_counter)) {
    return refusal(base, "Road counter exhausted");
  }
  return acceptance(base, true, "Placed");
}

CommandResult World::execute(Command command) {
  CommandResult result = validate(command);
  const Cell cell = command.cell;

  // Every id the command will reach is checked before anything changes, so a broken world
  // throws and stays as it was.
  std::optional<ProductionTarget> production;
  // Refused commands and no-op commands skip these checks, since they change nothing.
  if (result.accepted && result.changed) {
    if (command.type == CommandType::PlaceClaySource) {
      production = production_target(*this, 1, 1);
    } else if (command.type == CommandType::PlacePottery) {
      production = production_target(*this, 2, 2);
    }
    if (production) {
      require_building_id(production->slot);
      require_courier_id(production->courier);
    }
    if (command.type == CommandType::PlaceHousehold) {
      require_building_id(next_household_id);
    }
    if (command.type == CommandType::RemoveRoad) {
      for (const CourierState& c : couriers) {
        if (cut_by_removal(c, cell)) {
          require_cut_within_path(c);
        }
      }
    }
    // refresh_routes runs on every courier in production profiles, so owners and targets are
    // checked first. The courier about to be assigned is skipped, because its owner and target are
    // overwritten below.
    if (is_production_profile(rules)) {
      for (const CourierState& c : couriers) {
        if (production && c.id == production->courier) {
          continue;
        }
        require_building_id(c.owner);
        require_building_id(c.target);
      }
    }
  }

  // Every call advances the sequence, including refusals and no-op road placements.
  command_sequence += 1;
  result.sequence = command_sequence;
  if (!result.accepted || !result.changed) {
    return result;
  }

  const std::size_t at = index(cell);
  switch (command.type) {
    case CommandType::PlaceRoad:
      objects[at] = Object::Road;
      roads_placed_total += 1;
      break;
    case CommandType::PlaceWorkshop:
      objects[at] = Object::Workshop;
      workshop = cell;
      break;
    case CommandType::PlaceWarehouse:
      objects[at] = Object::Warehouse;
      if (rules == RulesProfile::LogisticsV1) {
        warehouse = cell;
      } else {
        BuildingState& slot = buildings[2];
        slot.placed = true;
        slot.kind = Object::Warehouse;
        slot.cell = cell;
        owners[at] = 3;
      }
      break;
    case CommandType::PlaceClaySource:
    case CommandType::PlacePottery: {
      const bool clay = command.type == CommandType::PlaceClaySource;
      const Object kind = clay ? Object::ClaySource : Object::Pottery;
      objects[at] = kind;
      // Both counters advance together, keeping next_courier_id equal to next_production_id - 4.
      if (production->extra) {
        next_production_id += 1;
        next_courier_id += 1;
      }
      BuildingState& slot = buildings[production->slot - 1];
      slot.placed = true;
      slot.kind = kind;
      slot.cell = cell;
      if (rules == RulesProfile::IndustryV5) {
        slot.placed_tick = ticks;
      }
      // The owner grid maps the cell to its building id; the invariant checks compare it against
      // the slot.
      owners[at] = production->slot;
      CourierState& courier = couriers[production->courier - 1];
      courier.role = clay ? CourierRole::Clay : CourierRole::Pottery;
      courier.owner = production->slot;
      // A clay courier delivers to pottery slot 2, and a pottery courier delivers to warehouse
      // slot 3.
      courier.target = clay ? 2 : 3;
      courier.good = clay ? Good::Clay : Good::Pottery;
      courier.enabled = true;
      break;
    }
    case CommandType::PlaceHousehold: {
      objects[at] = Object::Household;
      BuildingState& slot = buildings[next_household_id - 1];
      slot.placed = true;
      slot.kind = Object::Household;
      slot.cell = cell;
      // Every household records its placement tick, because the demand clock counts from it.
      slot.placed_tick = ticks;
      owners[at] = next_household_id;
      // Courier 3 supplies households and starts working with the first one.
      couriers[2].enabled = true;
      next_household_id += 1;
      break;
    }
    case CommandType::RemoveRoad:
      objects[at] = Object::Empty;
      roads_removed_total += 1;
      // Couriers whose path ahead held the removed cell are cut back to where they stand.
      for (CourierState& c : couriers) {
        if (cut_by_removal(c, cell)) {
          mark_route_pending(c);
        }
      }
      break;
  }
  // Any change moves road_revision and drops the cached route. Production profiles then refresh
  // courier routes at once.
  road_revision += 1;
  route.reset();
  if (is_production_profile(rules)) {
    refresh_routes();
  }
  return result;
}

// For example, path [a,b,c,d] with vertex 1 and edge_progress 3 keeps 2 cells, giving [b,c] with
// vertex 0. The checked revision is cleared, as the navigation check requires for a pending
// mid-edge path.
void World::mark_route_pending(CourierState& courier) {
  const std::size_t kept = require_cut_within_path(courier);
  const std::uint64_t vertex = courier.path_vertex;
  std::vector<Cell> cut(courier.path.begin() + static_cast<std::ptrdiff_t>(vertex),
                        courier.path.begin() + static_cast<std::ptrdiff_t>(vertex + kept));
  courier.path = std::move(cut);
  courier.path_vertex = 0;
  courier.route_pending = true;
  courier.route_checked_revision.reset();
}

}  // namespace dunmarrow::simulation
