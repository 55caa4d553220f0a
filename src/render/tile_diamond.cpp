// Tile diamonds drawn as two triangles and four lines.
#include "render/tile_diamond.h"

namespace dunmarrow {

// For example, top (100, 50) at zoom 0.5 gives corners (100, 50), (120, 60), (100, 70) and (80,
// 60).
TileDiamond tile_diamond(scene::Point top, double zoom) {
  const double hw = 40.0 * zoom;
  const double hh = 20.0 * zoom;
  return {{
      {static_cast<float>(top.x), static_cast<float>(top.y)},
      {static_cast<float>(top.x + hw), static_cast<float>(top.y + hh)},
      {static_cast<float>(top.x), static_cast<float>(top.y + 2.0 * hh)},
      {static_cast<float>(top.x - hw), static_cast<float>(top.y + hh)},
  }};
}

bool fill_diamond(SDL_Renderer* renderer, const TileDiamond& corners, SDL_FColor colour) {
  // Zero texture coordinates fit the null texture passed below, so only the vertex colour shows.
  std::array<SDL_Vertex, 4> vertices{};
  for (std::size_t i = 0; i < corners.size(); ++i) vertices[i] = SDL_Vertex{corners[i], colour, {0.0f, 0.0f}};
  // The two triangles, top-right-bottom and top-bottom-left, share the vertical diagonal and cover
  // the diamond.
  constexpr std::array<int, 6> triangles = {0, 1, 2, 0, 2, 3};
  return SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                            triangles.data(), static_cast<int>(triangles.size()));
}

bool outline_diamond(SDL_Renderer* renderer, const TileDiamond& corners) {
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const SDL_FPoint& a = corners[i];
    // The modulo closes the outline with the last edge, from the left corner back to the top.
    const SDL_FPoint& b = corners[(i + 1) % corners.size()];
    if (!SDL_RenderLine(renderer, a.x, a.y, b.x, b.y)) return false;
  }
  return true;
}

}  // namespace dunmarrow
