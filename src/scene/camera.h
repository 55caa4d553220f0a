// The view transform from the isometric world plane to the screen.
#pragma once

#include <cstdint>

#include "scene/projection.h"

namespace dunmarrow::scene {

struct Camera2D {
  double zoom = 1.0;  // screen pixels per world unit on both axes
  Point offset{};     // screen position of the world origin
  // The render output size; owners write it before they centre, fit or draw.
  std::int32_t viewport_width = 1;
  std::int32_t viewport_height = 1;

  Point world_to_screen(Point world) const;
  Point screen_to_world(Point screen) const;
  // Zooms about a screen point, clamped to 0.5..4; the world point under it stays put.
  void zoom_at(Point screen, double factor);
  // Shows the world point at the viewport's centre without changing the zoom.
  void center_on(Point world);
};

}  // namespace dunmarrow::scene
