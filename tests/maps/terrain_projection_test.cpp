// Tests for the isometric cell projection and picking on the storage grid.
#include "maps/terrain_projection.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace dunmarrow::maps {
namespace {

// With offset 1, a step in x moves 40 right and 20 down and a step in y moves 40 left and 20 down.
// So (227, 0), which is 226 and -1 steps from the offset, lands at 40 * 227 = 9080 across and 20 *
// 225 = 4500 down.
TEST(TerrainProjectionTest, PlacesCellsAroundTheGeometryOffset) {
  struct Case {
    GridCell cell;
    scene::Point world;
  };
  // Declared size 226: offset 1.
  const std::vector<Case> cases = {
      {{1, 1}, {0, 0}}, {{2, 1}, {40, 20}}, {{1, 2}, {-40, 20}}, {{0, 0}, {0, -40}},
      {{227, 0}, {9080, 4500}},
  };
  for (const Case& c : cases) {
    const scene::Point world = terrain_world(c.cell, 1);
    EXPECT_EQ(world.x, c.world.x);
    EXPECT_EQ(world.y, c.world.y);
    // The ground point sits 20 below the world point, halfway to the bottom corner that the
    // picking test below puts 40 under it.
    const scene::Point ground = terrain_ground(c.cell, 1);
    EXPECT_EQ(ground.x, c.world.x);
    EXPECT_EQ(ground.y, c.world.y + 20);
  }
  // The image origin keeps the world y and lies 39 to the left of the world x.
  const scene::Point origin = terrain_image_origin(terrain_world({1, 1}, 1));
  EXPECT_EQ(origin.x, -39.0);
  EXPECT_EQ(origin.y, 0.0);
}

// Each diamond owns its top corner but not its left, right or bottom corners. A point just above
// the top corner belongs to the cell one step back in both x and y.
TEST(TerrainProjectionTest, PicksTheCellOwningEachPartOfADiamond) {
  struct Case {
    std::string name;
    double dx;
    double dy;
    int column_step;
    int row_step;
  };
  const std::vector<Case> cases = {
      {"top corner", 0, 0, 0, 0},
      {"just above the bottom corner", 0, 39.999, 0, 0},
      {"bottom corner", 0, 40, 1, 1},
      {"left corner", -40, 20, 0, 1},
      {"right corner", 40, 20, 1, 0},
      {"a hair above the top corner", 0, -1e-9, -1, -1},
  };
  const MapGeometry geometry(84);
  // An inner cell, and cells on the playable area's edges whose neighbours lie outside.
  const std::vector<GridCell> cells = {{113, 113}, {113, 72}, {72, 113}, {155, 113}, {114, 155}};
  for (const GridCell& cell : cells) {
    const scene::Point world = terrain_world(cell, geometry.offset);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " of " + std::to_string(cell.x) + "," + std::to_string(cell.y));
      const GridCell expected{cell.x + c.column_step, cell.y + c.row_step};
      const auto picked = pick_terrain_cell({world.x + c.dx, world.y + c.dy}, geometry);
      // A neighbour outside the playable area yields no cell rather than the nearest playable one.
      if (geometry.contains(expected)) {
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(*picked, expected);
      } else {
        EXPECT_FALSE(picked.has_value());
      }
    }
  }
}

// Non-finite and huge coordinates must give no cell rather than overflow into one. (0, -80) works
// out to cell (-1, -1), and (9200, 4500) to 227.5 and -2.5 steps from offset 1, past column 227
// and above row 0.
TEST(TerrainProjectionTest, PicksNothingForUnusablePoints) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double largest = std::numeric_limits<double>::max();
  const MapGeometry geometry(226);
  const std::vector<scene::Point> points = {
      {nan, 0},         {0, nan},          {infinity, 0},     {0, -infinity},
      {largest, 0},     {0, largest},      {-largest, 0},     {largest, largest},
      {-1e12, 1e12},    {1e30, -1e30},     {0, -40.0 * 2},    {9200, 4500},
  };
  for (const scene::Point& point : points) {
    EXPECT_FALSE(pick_terrain_cell(point, geometry).has_value()) << point.x << "," << point.y;
  }
  // Outside the playable area though inside the storage grid.
  EXPECT_FALSE(pick_terrain_cell(terrain_world({0, 0}, 1), geometry).has_value());
  // A geometry of size 100, which the render plan refuses as unsupported, picks nothing even at
  // the origin.
  EXPECT_FALSE(pick_terrain_cell({0, 0}, MapGeometry(100)).has_value());
  // The centre cell of the full-size area still picks, so the refusals above come from the points
  // and not from the geometry.
  EXPECT_TRUE(pick_terrain_cell(terrain_world({113, 113}, 1), geometry).has_value());
}

}  // namespace
}  // namespace dunmarrow::maps
