// Converting, picking, zooming and centring on the flat storage-grid raster.
#include "maps/storage_grid_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace dunmarrow::maps {
namespace {

// The odd 641-pixel width puts the viewport centre at x = 320.5, which CentresAGridPoint expects.
StorageGridCamera camera_at(double zoom, GridPoint origin) {
  StorageGridCamera camera;
  camera.zoom = zoom;
  camera.origin = origin;
  camera.viewport_width = 641;
  camera.viewport_height = 480;
  return camera;
}

TEST(StorageGridCamera, ConvertsBetweenScreenAndGrid) {
  const auto camera = camera_at(2, {10, -20});
  // Screen = origin + 3 * zoom * grid: x = 10 + 1.5 * 6 = 19, y = -20 + 2 * 6 = -8. screen_to_grid
  // reverses this exactly.
  EXPECT_EQ(camera.grid_to_screen({1.5, 2}), (GridPoint{19, -8}));
  EXPECT_EQ(camera.screen_to_grid({19, -8}), (GridPoint{1.5, 2}));
}

TEST(StorageGridCamera, PicksCellsInsideTheRaster) {
  // At zoom 1 each cell is 3 pixels square. (105.9,58.5) becomes grid (1.97,2.83) and floors to
  // (1,2). The edge at 100 + 252 is exclusive, and NaN is rejected.
  auto camera = camera_at(1, {100, 50});
  camera.grid_width = 84;
  camera.grid_height = 84;
  struct Pick {
    std::string name;
    GridPoint screen;
    std::optional<GridCell> cell;
  };
  const std::vector<Pick> picks = {
      {"origin", {100, 50}, GridCell{0, 0}},
      {"one pixel left", {99, 50}, std::nullopt},
      {"one pixel above", {100, 49}, std::nullopt},
      {"inside a cell", {105.9, 58.5}, GridCell{1, 2}},
      {"right edge", {100 + 84 * 3, 60}, std::nullopt},
      {"last column", {100 + 84 * 3 - 0.01, 60}, GridCell{83, 3}},
      {"bottom edge", {110, 50 + 84 * 3}, std::nullopt},
      {"not a number", {std::nan(""), 60}, std::nullopt},
  };
  for (const auto& pick : picks) EXPECT_EQ(camera.pick(pick.screen), pick.cell) << pick.name;
  // With zoom 0 the grid scale is zero, so every pick returns nothing, including at the origin.
  camera.zoom = 0;
  EXPECT_EQ(camera.pick({100, 50}), std::nullopt);
  EXPECT_EQ(camera.pick({120, 80}), std::nullopt);
}

TEST(StorageGridCamera, ZoomKeepsThePointUnderTheCursor) {
  auto camera = camera_at(1, {10, 20});
  const GridPoint cursor{70, 50};
  const GridPoint before = camera.screen_to_grid(cursor);
  camera.zoom_at(cursor, 2);
  EXPECT_DOUBLE_EQ(camera.zoom, 2);
  const GridPoint after = camera.screen_to_grid(cursor);
  EXPECT_DOUBLE_EQ(after.x, before.x);
  EXPECT_DOUBLE_EQ(after.y, before.y);

  const double infinity = std::numeric_limits<double>::infinity();
  // A factor that is zero, negative, infinite or NaN leaves both zoom and origin untouched.
  for (const double factor : {0.0, -2.0, infinity, std::nan("")}) {
    auto unchanged = camera_at(3, {1, 2});
    unchanged.zoom_at(cursor, factor);
    EXPECT_EQ(unchanged.zoom, 3) << factor;
    EXPECT_EQ(unchanged.origin, (GridPoint{1, 2})) << factor;
  }

  // Zoom is clamped to the range 0.25 to 16. Going past a limit keeps the zoom, and at 16 the
  // origin stays put as well.
  auto top = camera_at(16, {0, 0});
  top.zoom_at(cursor, 2);
  EXPECT_EQ(top.zoom, 16);
  EXPECT_EQ(top.origin, (GridPoint{0, 0}));
  auto bottom = camera_at(0.25, {0, 0});
  bottom.zoom_at(cursor, 0.5);
  EXPECT_EQ(bottom.zoom, 0.25);
}

TEST(StorageGridCamera, ZoomFromABadFieldStartsAtTheLowerClamp) {
  // An invalid stored zoom is replaced by 0.25 before multiplying, giving 0.5. The cursor (70,50)
  // was over grid (60 / 0.75, 30 / 0.75) = (80,40), and 70 - 80 * 1.5 = -50.
  for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    auto camera = camera_at(bad, {10, 20});
    camera.zoom_at({70, 50}, 2);
    EXPECT_EQ(camera.zoom, 0.5) << bad;
    // The origin moves as if the zoom had been 0.25.
    EXPECT_EQ(camera.origin, (GridPoint{70 - 60 * 2.0, 50 - 30 * 2.0})) << bad;
  }
}

TEST(StorageGridCamera, CentresAGridPoint) {
  auto camera = camera_at(2, {0, 0});
  // The origin is set to the viewport centre minus the point at 6 pixels per unit: (320.5 - 684,
  // 240 - 60).
  camera.center_on({114, 10});
  EXPECT_EQ(camera.origin, (GridPoint{320.5 - 114 * 6, 240 - 60}));
  EXPECT_EQ(camera.grid_to_screen({114, 10}), (GridPoint{320.5, 240}));
}

}  // namespace
}  // namespace dunmarrow::maps
