// The common texture convention of the renderers and sprite sets: a static texture of
// RGBA bytes with a pitch of width x 4, alpha blending and nearest-neighbour scaling.
#pragma once

#include <SDL3/SDL.h>

#include "assets/rgba_image.h"

namespace dunmarrow {

// A texture of the picture's size, not yet filled; null with the SDL error set on failure.
SDL_Texture* create_rgba_texture(SDL_Renderer* renderer, const assets::RgbaImage& picture);

// Uploads the pixels, then sets alpha blending and nearest-neighbour scaling. False with
// the SDL error set on failure, also when the pixel bytes do not match the picture's size.
bool upload_rgba_texture(SDL_Texture* texture, const assets::RgbaImage& picture);

}  // namespace dunmarrow
