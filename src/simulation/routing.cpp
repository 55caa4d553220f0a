// Road routing: the breadth-first route search, the route caches and re-routing of cut paths.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "simulation/world.h"

namespace dunmarrow::simulation {

namespace {

bool is_building(Object object) {
  return object == Object::Workshop || object == Object::Warehouse ||
         object == Object::ClaySource || object == Object::Pottery ||
         object == Object::Household;
}

void require_building_id(unsigned id) {
  if (id < 1 || id > 9) {
    throw std::out_of_range("invalid building ID");
  }
}

using Route = std::optional<std::vector<Cell>>;

// One breadth-first search from a start towards several targets. Only the start and road
// cells are ever entered, so the search tree does not depend on the targets, and each
// target gets exactly the route a search for it alone would find.
std::vector<Route> search_routes(const World& world, Cell start, const std::vector<Cell>& targets) {
  std::vector<Route> routes(targets.size());
  if (!world.in_bounds(start) || world.objects[world.index(start)] == Object::Empty) {
    return routes;
  }
  const std::size_t cell_count = world.objects.size();
  constexpr std::int32_t unvisited = -1;
  std::vector<std::int32_t> target_parent(targets.size(), unvisited);
  std::size_t open = 0;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const Cell target = targets[t];
    if (world.in_bounds(target) && target != start &&
        is_building(world.objects[world.index(target)])) {
      ++open;
    } else {
      target_parent[t] = -2;  // no route can end there
    }
  }
  if (open == 0) {
    return routes;
  }

  std::vector<std::int32_t> parent(cell_count, unvisited);
  const auto start_index = static_cast<std::int32_t>(world.index(start));
  const bool start_is_road = world.objects[start_index] == Object::Road;
  parent[start_index] = start_index;
  std::vector<std::int32_t> queue;
  queue.reserve(256);
  queue.push_back(start_index);
  const std::int32_t width = world.width;
  const std::int32_t height = world.height;
  const int dx[4] = {0, -1, 1, 0};
  const int dy[4] = {-1, 0, 0, 1};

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
      if (parent[next] != unvisited) {
        continue;
      }
      const Object object = world.objects[next];
      if (object == Object::Road) {
        parent[next] = front;
        queue.push_back(next);
        continue;
      }
      if (!is_building(object) || (front == start_index && !start_is_road)) {
        continue;
      }
      for (std::size_t t = 0; t < targets.size(); ++t) {
        if (target_parent[t] == unvisited && targets[t].x == nx && targets[t].y == ny) {
          target_parent[t] = front;
          --open;
        }
      }
    }
  }

  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (target_parent[t] < 0) {
      continue;
    }
    std::vector<Cell> cells{targets[t]};
    for (std::int32_t at = target_parent[t];; at = parent[at]) {
      cells.push_back({at % width, at / width});
      if (at == start_index) {
        break;
      }
    }
    std::reverse(cells.begin(), cells.end());
    routes[t] = std::move(cells);
  }
  return routes;
}

}  // namespace

std::optional<std::vector<Cell>> World::find_route(Cell start, Cell target) const {
  return std::move(search_routes(*this, start, {target}).front());
}

std::optional<std::vector<Cell>> World::find_route() const {
  if (!workshop || !warehouse) {
    return std::nullopt;
  }
  return find_route(*workshop, *warehouse);
}

const std::vector<Cell>* World::route_for_revision() {
  if (route_revision != road_revision) {
    route = find_route();
    route_revision = road_revision;
  }
  return route ? &*route : nullptr;
}

void World::refresh_routes() {
  for (const CourierState& c : couriers) {
    require_building_id(c.owner);
    require_building_id(c.target);
  }
  // Searches are grouped by start cell: one search serves every target of that start.
  struct Request {
    Cell start;
    Cell target;
    Route* destination;
  };
  std::vector<Request> requests;
  for (CourierState& c : couriers) {
    const BuildingState& owner = buildings[c.owner - 1];
    const BuildingState& target = buildings[c.target - 1];
    c.route.reset();
    const bool no_route_of_its_own = c.id == 3 && rules == RulesProfile::SettlementV4;
    if (owner.placed && target.placed && !no_route_of_its_own) {
      requests.push_back({owner.cell, target.cell, &c.route});
    }
    c.route_revision = road_revision;
    for (Route& pottery_route : c.pottery_routes) {
      pottery_route.reset();
    }
    if (rules == RulesProfile::IndustryV5 && c.enabled && c.role == CourierRole::Clay &&
        owner.placed) {
      for (const BuildingState& b : buildings) {
        if (b.placed && b.kind == Object::Pottery) {
          requests.push_back({owner.cell, b.cell, &c.pottery_routes[b.id - 1]});
        }
      }
    }
  }
  const bool household_routes_kept =
      rules == RulesProfile::SettlementV4 || rules == RulesProfile::IndustryV5;
  if (household_routes_kept) {
    const BuildingState& store = buildings[2];
    for (std::size_t i = 0; i < household_routes.size(); ++i) {
      household_routes[i].reset();
      const BuildingState& household = buildings[i + 3];
      if (store.placed && household.placed) {
        requests.push_back({store.cell, household.cell, &household_routes[i]});
      }
    }
  }

  std::vector<bool> done(requests.size(), false);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (done[i]) {
      continue;
    }
    std::vector<Cell> targets;
    std::vector<std::size_t> members;
    for (std::size_t j = i; j < requests.size(); ++j) {
      if (!done[j] && requests[j].start == requests[i].start) {
        targets.push_back(requests[j].target);
        members.push_back(j);
        done[j] = true;
      }
    }
    std::vector<Route> found = search_routes(*this, requests[i].start, targets);
    for (std::size_t k = 0; k < members.size(); ++k) {
      *requests[members[k]].destination = std::move(found[k]);
    }
  }
  if (household_routes_kept) {
    household_route_revision = road_revision;
  }
}

void World::reroute_v2(CourierState& courier) {
  if (!courier.route_pending || courier.edge_progress != 0 ||
      (courier.route_checked_revision && *courier.route_checked_revision == road_revision)) {
    return;
  }
  const BuildingId destination =
      courier.phase == CourierPhase::Delivering ? courier.target : courier.owner;
  require_building_id(destination);
  if (courier.path_vertex >= courier.path.size()) {
    throw std::logic_error("invalid active courier route");
  }
  if (courier.reroute_attempts == std::numeric_limits<std::uint64_t>::max()) {
    throw std::overflow_error("courier reroute counter exhausted");
  }
  courier.reroute_attempts += 1;
  courier.route_checked_revision = road_revision;
  std::optional<std::vector<Cell>> found =
      find_route(courier.path[courier.path_vertex], buildings[destination - 1].cell);
  if (found) {
    courier.path = std::move(*found);
    courier.path_vertex = 0;
    courier.edge_progress = 0;
    courier.route_pending = false;
    courier.route_checked_revision.reset();
  }
}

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
