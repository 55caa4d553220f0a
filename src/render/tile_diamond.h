// The outline and fill of one isometric tile on screen, shared by the map renderers.
#pragma once

#include <SDL3/SDL.h>

#include <array>

#include "scene/projection.h"

namespace dunmarrow {

using TileDiamond = std::array<SDL_FPoint, 4>;

// Corners of a tile 80 by 40 world units wide whose top corner is at `top` on screen:
// top, right, bottom, left.
TileDiamond tile_diamond(scene::Point top, double zoom);

// Fills the diamond with `colour` (blended by its alpha as the renderer's mode says).
bool fill_diamond(SDL_Renderer* renderer, const TileDiamond& corners, SDL_FColor colour);

// Draws the four edges in the renderer's current draw colour.
bool outline_diamond(SDL_Renderer* renderer, const TileDiamond& corners);

}  // namespace dunmarrow
