// What the info panel says: the placed buildings and the lines about the selected one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assets/building_visual_profile.h"
#include "simulation/types.h"
#include "simulation/world.h"

namespace dunmarrow::sandbox_ui {

// Ids 1 to 9, ascending, whose slot holds a placed building.
std::vector<simulation::BuildingId> placed_buildings(const simulation::World& world);

// The building covering the cell; empty without a cell or without a building there.
std::optional<simulation::BuildingId> building_at(const simulation::World& world,
                                                  std::optional<simulation::Cell> cell);

// How the building pictures are shown, for the visual lines.
struct BuildingVisuals {
  bool enabled = true;
  const assets::BuildingVisualProfile* profile = nullptr;  // none loaded when null
};

// The inspection text of the selected cell, line by line; ids are written as numbers.
std::vector<std::string> inspection_lines(const simulation::World& world,
                                          simulation::RulesProfile rules,
                                          std::optional<simulation::Cell> selected,
                                          BuildingVisuals visuals);

}  // namespace dunmarrow::sandbox_ui
