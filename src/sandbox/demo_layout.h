// The demo layouts: a small working economy per rules profile, found on the buildable cells
// and placed through the world's ordinary commands.
#pragma once

#include <optional>
#include <vector>

#include "simulation/command.h"
#include "simulation/types.h"
#include "simulation/world.h"

namespace dunmarrow::sandbox_ui {

// One placement of a demo, with the internal error raised if the world refuses it.
struct DemoCommand {
  simulation::Command command;
  const char* failure = "";
};

// The origin (the leftmost cell of the main row) of the first place, row by row and then
// by x, where every cell the profile's pattern uses is buildable; empty when none fits.
std::optional<simulation::Cell> find_demo_origin(const simulation::World& world,
                                                 simulation::RulesProfile rules);

// The runtime error text when no place fits.
const char* demo_search_failure(simulation::RulesProfile rules);

// The pattern's commands at the origin, in the order they are issued.
std::vector<DemoCommand> demo_commands(simulation::RulesProfile rules, simulation::Cell origin);

// The status line once the demo stands.
const char* demo_status(simulation::RulesProfile rules);

// Searches, then executes every command; throws std::runtime_error when no place fits and
// std::logic_error when the world refuses a command. Returns the origin.
simulation::Cell place_demo_layout(simulation::World& world, simulation::RulesProfile rules);

}  // namespace dunmarrow::sandbox_ui
