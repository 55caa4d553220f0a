// Tests for the grid projection and cell picking.
#include "scene/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace dunmarrow::scene {
namespace {

// Checks the diamond-grid projection. project maps grid coordinates to world coordinates; all
// cases fit world = (40 * (x - y), 20 * (x + y)). unproject inverts it exactly, with no tolerance.
// pick_cell turns a world point into the grid cell that contains it, or returns nothing when the
// point is off a width by height grid or is not finite.
TEST(ProjectionTest, ProjectsCellCornersAndInvertsExactly) {
  struct Case {
    Point grid;
    Point world;
  };
  // Example for (2.5, 0.5): x = 40 * (2.5 - 0.5) = 80 and y = 20 * (2.5 + 0.5) = 60. All these
  // values are exact in double, so both directions are compared with EXPECT_EQ.
  const std::vector<Case> cases = {
      {{0, 0}, {0, 0}}, {{1, 0}, {40, 20}}, {{0, 1}, {-40, 20}}, {{1, 1}, {0, 40}},
      {{2.5, 0.5}, {80, 60}},
  };
  for (const Case& c : cases) {
    const Point world = project(c.grid);
    EXPECT_EQ(world.x, c.world.x);
    EXPECT_EQ(world.y, c.world.y);
    const Point grid = unproject(world);
    EXPECT_EQ(grid.x, c.grid.x);
    EXPECT_EQ(grid.y, c.grid.y);
  }
}

// The top corner project(x, y) of each cell must pick that cell, so every cell owns its top
// corner. That same point is the bottom corner of cell (x - 1, y - 1).
TEST(ProjectionTest, PicksTheCellOwningATopCorner) {
  for (std::int32_t y = 0; y < 4; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) {
      const Point corner = project({static_cast<double>(x), static_cast<double>(y)});
      const auto cell = pick_cell(corner, 4, 4);
      ASSERT_TRUE(cell.has_value());
      EXPECT_EQ(cell->x, x);
      EXPECT_EQ(cell->y, y);
      // A hair above the top corner lies in the cell directly above, or off the grid.
      const auto above = pick_cell({corner.x, corner.y - 1e-9}, 4, 4);
      // Along row 0 or column 0 there is no cell (x - 1, y - 1), so the nudged point falls off the
      // grid.
      if (x == 0 || y == 0) {
        EXPECT_FALSE(above.has_value());
      } else {
        ASSERT_TRUE(above.has_value());
        EXPECT_EQ(above->x, x - 1);
        EXPECT_EQ(above->y, y - 1);
      }
    }
  }
}

TEST(ProjectionTest, RefusesPointsOffTheGridOrNotFinite) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // These points lie outside the 4 by 3 grid. x = 4 equals the width and y = 3 equals the height,
  // so the far edges are exclusive. The 1e300 values must be refused rather than overflow when
  // turned into a cell index.
  const std::vector<Point> grid_points = {
      {-0.5, 1.0}, {1.0, -0.5}, {4.0, 1.0}, {1.0, 3.0}, {1e300, 1.0}, {1.0, -1e300},
  };
  for (const Point& grid : grid_points) {
    EXPECT_FALSE(pick_cell(project(grid), 4, 3).has_value()) << grid.x << "," << grid.y;
  }
  // Infinite and NaN world coordinates must come back empty instead of being converted to an
  // integer cell.
  const std::vector<Point> world_points = {
      {infinity, 0}, {0, infinity}, {-infinity, 10}, {nan, 10}, {10, nan},
  };
  for (const Point& world : world_points) {
    EXPECT_FALSE(pick_cell(world, 4, 4).has_value());
  }
  // Just inside the far edges still picks the last cell.
  const auto last = pick_cell(project({3.999, 2.999}), 4, 3);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->x, 3);
  EXPECT_EQ(last->y, 2);
}

}  // namespace
}  // namespace dunmarrow::scene
