// Creating and filling RGBA textures.
#include "render/rgba_texture.h"

#include <cstdint>

namespace dunmarrow {

SDL_Texture* create_rgba_texture(SDL_Renderer* renderer, const assets::RgbaImage& picture) {
  return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, picture.width,
                           picture.height);
}

bool upload_rgba_texture(SDL_Texture* texture, const assets::RgbaImage& picture) {
  const std::uint64_t pitch = std::uint64_t{picture.width} * 4;
  // SDL would read width x height x 4 bytes whatever the vector holds.
  if (picture.pixels.size() != pitch * picture.height) {
    SDL_SetError("picture pixel bytes differ from its size");
    return false;
  }
  return SDL_UpdateTexture(texture, nullptr, picture.pixels.data(), static_cast<int>(pitch)) &&
         SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) &&
         SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
}

}  // namespace dunmarrow
