// Builds small worlds from text grids laid out like the grid itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/world.h"

namespace dunmarrow::simulation::testing {

// '.' empty, 'x' not buildable, '#' road, 'K' workshop, 'W' warehouse, 'C' clay source,
// 'P' pottery, 'H' household. Roads are placed first, then the buildings row by row, so a
// second clay source or pottery takes its id in reading order.
inline World layout_world(RulesProfile rules, const std::vector<std::string>& rows) {
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows.front().size());
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * height, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (rows[y][x] == 'x') {
        mask[static_cast<std::size_t>(y) * width + x] = 0;
      }
    }
  }
  World world(width, height, std::move(mask), rules);
  const auto place = [&](CommandType type, Cell cell) {
    const CommandResult result = world.execute({type, cell});
    EXPECT_TRUE(result.accepted && result.changed)
        << "(" << cell.x << ", " << cell.y << "): " << result.message;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (rows[y][x] == '#') {
        place(CommandType::PlaceRoad, {x, y});
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      switch (rows[y][x]) {
        case 'K': place(CommandType::PlaceWorkshop, {x, y}); break;
        case 'W': place(CommandType::PlaceWarehouse, {x, y}); break;
        case 'C': place(CommandType::PlaceClaySource, {x, y}); break;
        case 'P': place(CommandType::PlacePottery, {x, y}); break;
        case 'H': place(CommandType::PlaceHousehold, {x, y}); break;
        default: break;
      }
    }
  }
  return world;
}

inline void run_ticks(World& world, int count) {
  for (int i = 0; i < count; ++i) {
    world.tick();
  }
}

}  // namespace dunmarrow::simulation::testing
