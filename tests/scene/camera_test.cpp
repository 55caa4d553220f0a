// Tests for the world-to-screen camera.
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace dunmarrow::scene {
namespace {

// Checks Camera2D's mapping between world and screen points. On each axis, screen = world * zoom +
// offset, and screen_to_world undoes it. zoom_at rescales around a fixed screen point, clamps the
// resulting zoom, and does nothing for zero, negative, infinite or NaN factors. center_on moves
// the offset so a world point lands at the middle of the viewport. A default camera has zoom 1 and
// a 1 by 1 viewport.
TEST(CameraTest, DefaultsAndTransformsRoundTrip) {
  Camera2D camera;
  EXPECT_EQ(camera.zoom, 1.0);
  EXPECT_EQ(camera.viewport_width, 1);
  EXPECT_EQ(camera.viewport_height, 1);
  // Zooms below and above 1 are both tried, so the inverse must divide correctly either way. The
  // 1e-9 tolerance absorbs the rounding of that division.
  for (double zoom : {0.5, 0.75, 1.0, 2.3, 4.0}) {
    camera.zoom = zoom;
    camera.offset = {13.25, -7.5};
    const Point world{123.4, -56.7};
    const Point screen = camera.world_to_screen(world);
    // Worked example for zoom 2.3: 123.4 * 2.3 + 13.25 = 283.82 + 13.25 = 297.07.
    EXPECT_DOUBLE_EQ(screen.x, 123.4 * zoom + 13.25);
    EXPECT_DOUBLE_EQ(screen.y, -56.7 * zoom - 7.5);
    const Point back = camera.screen_to_world(screen);
    EXPECT_NEAR(back.x, world.x, 1e-9);
    EXPECT_NEAR(back.y, world.y, 1e-9);
  }
}

TEST(CameraTest, ZoomAtKeepsThePointUnderTheCursorAndClamps) {
  struct Case {
    double start_zoom;
    double factor;
    double expected_zoom;
  };
  // These rows show the clamp. 3 * 2 = 6 ends at 4, and 0.6 * 0.5 = 0.3 ends at 0.5. 1 * 2 and 2 *
  // 0.5 are kept as they are.
  const std::vector<Case> cases = {
      {1.0, 2.0, 2.0}, {3.0, 2.0, 4.0}, {0.6, 0.5, 0.5}, {2.0, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    Camera2D camera{c.start_zoom, {40.0, -30.0}, 640, 480};
    const Point cursor{200.0, 150.0};
    // The world point under the cursor is taken before zooming. The offset must be recomputed so
    // that this point stays under the cursor, even when the zoom was clamped.
    const Point before = camera.screen_to_world(cursor);
    camera.zoom_at(cursor, c.factor);
    EXPECT_EQ(camera.zoom, c.expected_zoom);
    const Point after = camera.screen_to_world(cursor);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
  }
}

TEST(CameraTest, ZoomAtIgnoresUnusableFactors) {
  // Each of these factors must leave both zoom and offset bit-for-bit unchanged.
  const std::vector<double> factors = {0.0, -1.0, std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  for (double factor : factors) {
    Camera2D camera{2.0, {5.0, 6.0}, 100, 100};
    camera.zoom_at({10.0, 10.0}, factor);
    EXPECT_EQ(camera.zoom, 2.0);
    EXPECT_EQ(camera.offset.x, 5.0);
    EXPECT_EQ(camera.offset.y, 6.0);
  }
}

TEST(CameraTest, CenterOnPutsThePointMidViewport) {
  Camera2D camera;
  camera.center_on({10.0, 20.0});
  Point screen = camera.world_to_screen({10.0, 20.0});
  // The default 1 by 1 viewport has its middle at (0.5, 0.5), with no rounding to whole pixels.
  EXPECT_EQ(screen.x, 0.5);
  EXPECT_EQ(screen.y, 0.5);

  // With width 801 the middle is x = 400.5, not rounded. With zoom 2, the world point (-100, 50)
  // needs offset (400.5 + 200, 300 - 100) = (600.5, 200). center_on must keep the zoom.
  camera = Camera2D{2.0, {}, 801, 600};
  camera.center_on({-100.0, 50.0});
  EXPECT_EQ(camera.zoom, 2.0);
  screen = camera.world_to_screen({-100.0, 50.0});
  EXPECT_EQ(screen.x, 400.5);
  EXPECT_EQ(screen.y, 300.0);
}

}  // namespace
}  // namespace dunmarrow::scene
