// Road routing: the breadth-first route search, the route caches and re-routing of cut paths.
#include <limits>
#include <stdexcept>

#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

// Only these kinds count as buildings for routing: a target must be one, and the search ends at
// them rather than passing through them, so roads and Empty cells are never targets.
bool is_building(Object object) {
  return object == Object::Workshop || object == Object::Warehouse ||
         object == Object::ClaySource || object == Object::Pottery ||
         object == Object::Household;
}

// Throws std::out_of_range outside 1 to 9, the nine building slots, which callers then index as id
// - 1.
void require_building_id(unsigned id) {
  if (id < 1 || id > 9) {
    throw std::out_of_range("invalid building ID");
  }
}

using Route = std::optional<std::vector<Cell>>;

// The parent table and queue of a search, kept across the searches of one refresh so that a
// large grid is not allocated afresh for each of them.
struct SearchScratch {
  // Per cell, either unvisited or the grid index the cell was first reached from; the start points
  // to itself, which ends the walk back.
  std::vector<std::int32_t> parent;
  // Grid indices in visiting order; the search advances a head position instead of popping, so the
  // queue only grows during one search.
  std::vector<std::int32_t> queue;
};

// Stores a route of the given length into a cache, reusing the cache's storage when it has
// some, and returns its cells to fill.
std::vector<Cell>& prepare_route(Route& destination, std::size_t length) {
  // Resizing keeps any existing allocation; the caller overwrites every cell, so stale contents
  // never survive.
  if (!destination) {
    destination.emplace();
  }
  destination->resize(length);
  return *destination;
}

// One breadth-first search from a start towards several targets, each result written to its
// destination (empty when there is no route). Only the start and road cells are ever
// entered, so the search tree does not depend on the targets, and each target gets exactly
// the route a search for it alone would find.
void search_routes(const World& world, Cell start, const std::vector<Cell>& targets,
                   const std::vector<Route*>& destinations, SearchScratch& scratch) {
  // Both markers are negative, so the later `< 0` test treats an excluded target and a target the
  // search never found alike.
  constexpr std::int32_t unvisited = -1;
  constexpr std::int32_t unreachable = -2;
  std::vector<std::int32_t> target_parent(targets.size(), unvisited);
  std::size_t open = 0;
  // A start must be in bounds and hold a road or a building; an Empty start makes every target
  // unreachable.
  const bool start_usable =
      world.in_bounds(start) && world.objects[world.index(start)] != Object::Empty;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const Cell target = targets[t];
    // A target stays open only if it is a building on the grid other than the start; when no
    // target stays open, the search below is skipped entirely.
    if (start_usable && world.in_bounds(target) && target != start &&
        is_building(world.objects[world.index(target)])) {
      ++open;
    } else {
      target_parent[t] = unreachable;
    }
  }

  std::vector<std::int32_t>& parent = scratch.parent;
  std::int32_t start_index = 0;
  const std::int32_t width = world.width;
  if (open > 0) {
    // Reset for every search, because the scratch table still holds the previous search's parents.
    parent.assign(world.objects.size(), unvisited);
    start_index = static_cast<std::int32_t>(world.index(start));
    const bool start_is_road = world.objects[start_index] == Object::Road;
    parent[start_index] = start_index;
    std::vector<std::int32_t>& queue = scratch.queue;
    queue.clear();
    queue.push_back(start_index);
    const std::int32_t height = world.height;
    // Neighbours are tried up, left, right, down; this fixed order decides which of several
    // equally short routes is kept.
    const int dx[4] = {0, -1, 1, 0};
    const int dy[4] = {-1, 0, 0, 1};
    // Breadth-first order means the first time a target is seen gives it a shortest route; the
    // loop stops as soon as every open target has been found.
    for (std::size_t head = 0; head < queue.size() && open > 0; ++head) {
      const std::int32_t front = queue[head];
      const std::int32_t fx = front % width;
      const std::int32_t fy = front / width;
      for (int n = 0; n < 4; ++n) {
        const std::int32_t nx = fx + dx[n];
        const std::int32_t ny = fy + dy[n];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
          continue;
        }
        const std::int32_t next = ny * width + nx;
        // Only the start and roads ever get a parent, so a building can be met again from another
        // front; the target_parent test below keeps the first meeting.
        if (parent[next] != unvisited) {
          continue;
        }
        const Object object = world.objects[next];
        if (object == Object::Road) {
          parent[next] = front;
          queue.push_back(next);
          continue;
        }
        // A building never reaches a neighbouring building directly.
        if (!is_building(object) || (front == start_index && !start_is_road)) {
          continue;
        }
        // A road start may reach an adjacent building in one step, giving a two-cell route.
        // Repeated entries in targets are all matched here at the same moment, and each one lowers
        // open.
        for (std::size_t t = 0; t < targets.size(); ++t) {
          if (target_parent[t] == unvisited && targets[t].x == nx && targets[t].y == ny) {
            target_parent[t] = front;
            --open;
          }
        }
      }
    }
  }

  for (std::size_t t = 0; t < targets.size(); ++t) {
    Route& destination = *destinations[t];
    if (target_parent[t] < 0) {
      destination.reset();
      continue;
    }
    // Counts the target and the start, plus one for each road between them: start building, one
    // road, target gives target_parent = road, one loop pass, length 3.
    std::size_t length = 2;
    for (std::int32_t at = target_parent[t]; at != start_index; at = parent[at]) {
      ++length;
    }
    std::vector<Cell>& cells = prepare_route(destination, length);
    cells[length - 1] = targets[t];
    std::size_t position = length - 1;
    // Fills from the back towards the front, so the start ends up in position 0.
    for (std::int32_t at = target_parent[t];; at = parent[at]) {
      cells[--position] = {at % width, at / width};
      if (at == start_index) {
        break;
      }
    }
  }
}

}  // namespace

// A single-target search with its own scratch; nullopt means no road route exists.
std::optional<std::vector<Cell>> World::find_route(Cell start, Cell target) const {
  SearchScratch scratch;
  Route route;
  search_routes(*this, start, {target}, {&route}, scratch);
  return route;
}

// The logistics route, from the workshop cell to the warehouse cell; nullopt while either is
// unplaced.
std::optional<std::vector<Cell>> World::find_route() const {
  if (!workshop || !warehouse) {
    return std::nullopt;
  }
  return find_route(*workshop, *warehouse);
}

// Searches again only when road_revision has moved since the last computation. The returned
// pointer refers to the member route and lasts until the next recomputation.
const std::vector<Cell>* World::route_for_revision() {
  if (route_revision != road_revision) {
    route = find_route();
    route_revision = road_revision;
  }
  return route ? &*route : nullptr;
}

void World::refresh_routes() {
  // Every slot id is checked before any cache is touched, so a throw leaves all caches as they
  // were.
  for (const CourierState& c : couriers) {
    require_building_id(c.owner);
    require_building_id(c.target);
  }
  // Searches are grouped by start cell: one search serves every target of that start. A
  // cache that gets no search is emptied.
  struct Request {
    Cell start;
    Cell target;
    Route* destination;
  };
  // Each request points into couriers, pottery_routes or household_routes, all members of this
  // world, so the pointers stay valid through the searches below.
  std::vector<Request> requests;
  for (CourierState& c : couriers) {
    const BuildingState& owner = buildings[c.owner - 1];
    const BuildingState& target = buildings[c.target - 1];
    // Under SettlementV4 courier 3 never has a route of its own, so its cache is emptied here.
    const bool no_route_of_its_own = c.id == 3 && rules == RulesProfile::SettlementV4;
    if (owner.placed && target.placed && !no_route_of_its_own) {
      requests.push_back({owner.cell, target.cell, &c.route});
    } else {
      c.route.reset();
    }
    // Stamped even when the route was reset, so an empty cache also counts as current.
    c.route_revision = road_revision;
    // Pottery routes are searched only for an enabled clay courier under IndustryV5 whose owner is
    // placed; element k gets the route to slot k whenever that slot holds a placed pottery.
    const bool serves_potteries = rules == RulesProfile::IndustryV5 && c.enabled &&
                                  c.role == CourierRole::Clay && owner.placed;
    for (std::size_t k = 0; k < buildings.size(); ++k) {
      const BuildingState& b = buildings[k];
      Route& pottery_route = c.pottery_routes[k];
      if (serves_potteries && b.placed && b.kind == Object::Pottery) {
        requests.push_back({owner.cell, b.cell, &pottery_route});
      } else {
        pottery_route.reset();
      }
    }
  }
  const bool household_routes_kept =
      rules == RulesProfile::SettlementV4 || rules == RulesProfile::IndustryV5;
  if (household_routes_kept) {
    // Slot 2 is building 3, the store; element i of household_routes pairs with slot i + 3, so i =
    // 0 to 3 covers households 4 to 7.
    const BuildingState& store = buildings[2];
    for (std::size_t i = 0; i < household_routes.size(); ++i) {
      const BuildingState& household = buildings[i + 3];
      if (store.placed && household.placed) {
        requests.push_back({store.cell, household.cell, &household_routes[i]});
      } else {
        household_routes[i].reset();
      }
    }
  }

  SearchScratch scratch;
  // The first request not yet handled opens a group and claims every later request with the same
  // start, so each distinct start cell is searched exactly once, in order of first appearance.
  std::vector<bool> done(requests.size(), false);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (done[i]) {
      continue;
    }
    std::vector<Cell> targets;
    std::vector<Route*> destinations;
    for (std::size_t j = i; j < requests.size(); ++j) {
      if (!done[j] && requests[j].start == requests[i].start) {
        targets.push_back(requests[j].target);
        destinations.push_back(requests[j].destination);
        done[j] = true;
      }
    }
    search_routes(*this, requests[i].start, targets, destinations, scratch);
  }
  // Under other profiles the revision is left untouched; household_route_available refuses those
  // profiles anyway.
  if (household_routes_kept) {
    household_route_revision = road_revision;
  }
}

// Tries again only while a route is pending, the courier stands on a vertex (edge_progress 0), and
// it has not already been checked at this road revision, so there is at most one search per road
// change.
void World::reroute_v2(CourierState& courier) {
  if (!courier.route_pending || courier.edge_progress != 0 ||
      (courier.route_checked_revision && *courier.route_checked_revision == road_revision)) {
    return;
  }
  const BuildingId destination =
      courier.phase == CourierPhase::Delivering ? courier.target : courier.owner;
  require_building_id(destination);
  // The search starts from the vertex the courier stands on, so that vertex must exist.
  if (courier.path_vertex >= courier.path.size()) {
    throw std::logic_error("invalid active courier route");
  }
  // Checked before the increment, so the counter can never wrap.
  if (courier.reroute_attempts == std::numeric_limits<std::uint64_t>::max()) {
    throw std::overflow_error("courier reroute counter exhausted");
  }
  courier.reroute_attempts += 1;
  // Set before the search, so a failed search is not retried until the roads change.
  courier.route_checked_revision = road_revision;
  std::optional<std::vector<Cell>> found =
      find_route(courier.path[courier.path_vertex], buildings[destination - 1].cell);
  // On failure the path, the pending flag and the checked revision all stay, and the courier
  // waits.
  if (found) {
    courier.path = std::move(*found);
    courier.path_vertex = 0;
    courier.edge_progress = 0;
    courier.route_pending = false;
    courier.route_checked_revision.reset();
  }
}

// Valid only when the path has at least three cells, runs from the owner's cell to the target's
// cell, and has nothing but in-bounds roads in between.
bool World::valid_return_path(const CourierState& courier) const {
  require_building_id(courier.owner);
  require_building_id(courier.target);
  const std::vector<Cell>& cells = courier.path;
  if (cells.size() < 3 || cells.front() != buildings[courier.owner - 1].cell ||
      cells.back() != buildings[courier.target - 1].cell) {
    return false;
  }
  for (std::size_t i = 1; i + 1 < cells.size(); ++i) {
    if (!in_bounds(cells[i]) || objects[index(cells[i])] != Object::Road) {
      return false;
    }
  }
  return true;
}

// True only under SettlementV4 or IndustryV5, for households 4 to 7, while the cache matches the
// current road revision and the household is placed with a cached route.
bool World::household_route_available(BuildingId id) const {
  if (rules != RulesProfile::SettlementV4 && rules != RulesProfile::IndustryV5) {
    return false;
  }
  if (id < 4 || id > 7 || household_route_revision != road_revision) {
    return false;
  }
  return buildings[id - 1].placed && household_routes[id - 4].has_value();
}

}  // namespace dunmarrow::simulation
