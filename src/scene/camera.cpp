// Camera transforms, zooming about a point and centring.
#include "scene/camera.h"

#include <algorithm>
#include <cmath>

namespace dunmarrow::scene {

// std::fma computes world * zoom + offset with a single rounding.
Point Camera2D::world_to_screen(Point world) const {
  return {std::fma(world.x, zoom, offset.x), std::fma(world.y, zoom, offset.y)};
}

Point Camera2D::screen_to_world(Point screen) const {
  return {(screen.x - offset.x) / zoom, (screen.y - offset.y) / zoom};
}

// NaN, infinite, zero and negative factors are ignored. For example, zoom 1, offset.x 0, screen x
// 100 and factor 2 give zoom 2 and offset.x -100, so world x 100 still maps to screen x 100.
void Camera2D::zoom_at(Point screen, double factor) {
  if (!std::isfinite(factor) || !(factor > 0.0)) {
    return;
  }
  const double old_zoom = zoom;
  const double new_zoom = std::clamp(old_zoom * factor, 0.5, 4.0);
  offset.x = screen.x - (screen.x - offset.x) * new_zoom / old_zoom;
  offset.y = screen.y - (screen.y - offset.y) * new_zoom / old_zoom;
  zoom = new_zoom;
}

void Camera2D::center_on(Point world) {
  offset.x = static_cast<double>(viewport_width) * 0.5 - world.x * zoom;
  offset.y = static_cast<double>(viewport_height) * 0.5 - world.y * zoom;
}

}  // namespace dunmarrow::scene
