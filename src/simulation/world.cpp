// World construction and the cell, slot and courier accessors.
#include "simulation/world.h"
#include "simulation/courier_presets.h"

#include <stdexcept>
#include <utility>

namespace dunmarrow::simulation {

World::World(int width_in, int height_in, std::vector<std::uint8_t> buildable_mask_in,
             RulesProfile rules_in)
    : width(width_in), height(height_in), rules(rules_in),
      buildable_mask(std::move(buildable_mask_in)) {
  // Sides must be 1 to 512 and the mask must hold width × height entries; the product is taken in
  // 64 bits.
  if (width < 1 || width > 512 || height < 1 || height > 512 ||
      static_cast<std::uint64_t>(buildable_mask.size()) !=
          static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)) {
    throw std::invalid_argument("invalid bounded sandbox grid");
  }
  // The unsigned cast turns a negative profile into a large value, so negative profiles are
  // refused as well.
  if (static_cast<std::uint32_t>(rules) > 4) {
    throw std::invalid_argument("unknown sandbox rules profile");
  }
  // Both grids match the mask's size, and every cell starts Empty with owner 0.
  objects.assign(buildable_mask.size(), Object::Empty);
  owners.assign(buildable_mask.size(), 0);
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    buildings[i].id = static_cast<BuildingId>(i + 1);
  }
  // Courier i gets id i + 1 and takes its role, owner, target and good from entry i of
  // courier_presets.
  for (std::size_t i = 0; i < couriers.size(); ++i) {
    couriers[i].id = static_cast<CourierId>(i + 1);
    couriers[i].role = courier_presets[i].role;
    couriers[i].owner = courier_presets[i].owner;
    couriers[i].target = courier_presets[i].target;
    couriers[i].good = courier_presets[i].good;
  }
}

bool World::buildable(Cell cell) const {
  // Out-of-bounds cells are never buildable.
  return in_bounds(cell) && buildable_mask[index(cell)] != 0;
}

Object World::object_at(Cell cell) const {
  return in_bounds(cell) ? objects[index(cell)] : Object::Empty;
}

std::optional<BuildingId> World::building_owner_at(Cell cell) const {
  // Owner 0 means no building, and is reported as nullopt, the same as an out-of-bounds cell.
  if (!in_bounds(cell) || owners[index(cell)] == 0) {
    return std::nullopt;
  }
  return owners[index(cell)];
}

const BuildingState& World::building(BuildingId id) const {
  if (id < 1 || id > 9) {
    throw std::out_of_range("invalid building ID");
  }
  return buildings[id - 1];
}

BuildingState& World::mutable_building(BuildingId id) {
  // Reuses the const checks; the const_cast is sound because this overload is only callable on a
  // non-const world.
  return const_cast<BuildingState&>(std::as_const(*this).building(id));
}

const CourierState& World::courier(CourierId id) const {
  if (id < 1 || id > 5) {
    throw std::out_of_range("invalid courier ID");
  }
  return couriers[id - 1];
}

CourierState& World::mutable_courier(CourierId id) {
  return const_cast<CourierState&>(std::as_const(*this).courier(id));
}

}  // namespace dunmarrow::simulation
