// Grid, isometric world and screen points, and the fixed projection between grid and world.
#pragma once

#include <cstdint>
#include <optional>

namespace dunmarrow::scene {

// A grid position, an isometric world point or a screen point (x right, y down).
struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct Cell {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Cell (x, y) is the diamond 80 wide and 40 high whose top corner is project(x, y).
Point project(Point grid);
// Exact inverse of project, without rounding.
Point unproject(Point world);
// The cell of a width x height grid whose diamond holds the world point, if any.
std::optional<Cell> pick_cell(Point world, std::int32_t width, std::int32_t height);

}  // namespace dunmarrow::scene
