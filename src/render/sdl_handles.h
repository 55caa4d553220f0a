// Owning handles for SDL windows, renderers and textures.
#pragma once

#include <SDL3/SDL.h>

#include <memory>

namespace dunmarrow {

// Stateless deleters, so each handle is the size of a plain pointer. unique_ptr calls them only
// for a non-null pointer, when the handle is reset or destroyed, and each destroys its object
// through the matching SDL call.
struct SdlWindowDeleter {
  void operator()(SDL_Window* window) const noexcept { SDL_DestroyWindow(window); }
};
struct SdlRendererDeleter {
  void operator()(SDL_Renderer* renderer) const noexcept { SDL_DestroyRenderer(renderer); }
};
struct SdlTextureDeleter {
  void operator()(SDL_Texture* texture) const noexcept { SDL_DestroyTexture(texture); }
};
struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* surface) const noexcept { SDL_DestroySurface(surface); }
};

using WindowHandle = std::unique_ptr<SDL_Window, SdlWindowDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlRendererDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;

}  // namespace dunmarrow
