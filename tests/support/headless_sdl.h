// A headless SDL set-up for drawing tests: the dummy video driver, the software renderer,
// a hidden window and a target texture whose pixels are read back as RGBA bytes.
// Header-only, so that only the test areas that draw link SDL.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dunmarrow::testing {

// One RGBA8 pixel as read back from a target.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& pixel) {
  return out << "rgba(" << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b) << ","
             << int(pixel.a) << ")";
}

// Pixels read back from the renderer, row-major, tightly packed.
struct Readback {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Rgba at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("readback pixel outside");
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// SDL initialised on the dummy driver with a hidden window and a software renderer. The
// drivers are set with override priority so that an environment naming others has no say.
class HeadlessSdl {
 public:
  explicit HeadlessSdl(int window_width = 320, int window_height = 200) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
    window_ = SDL_CreateWindow("Dunmarrow test", window_width, window_height, SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) fail("SDL_CreateWindow");
    renderer_ = SDL_CreateRenderer(window_, "software");
    if (renderer_ == nullptr) fail("SDL_CreateRenderer");
  }
  HeadlessSdl(const HeadlessSdl&) = delete;
  HeadlessSdl& operator=(const HeadlessSdl&) = delete;
  ~HeadlessSdl() {
    if (target_ != nullptr) SDL_DestroyTexture(target_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Texture* target() const { return target_; }

  // Makes a fresh RGBA target of the given size current; the output size follows it.
  void use_target(int width, int height) {
    SDL_SetRenderTarget(renderer_, nullptr);
    if (target_ != nullptr) SDL_DestroyTexture(target_);
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, width,
                                height);
    if (target_ == nullptr) fail("SDL_CreateTexture");
    if (!SDL_SetRenderTarget(renderer_, target_)) fail("SDL_SetRenderTarget");
  }

  void clear(Rgba colour = {0, 0, 0, 255}) {
    SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderClear(renderer_);
  }

  // A pixel of the window's own surface. The software renderer queues its drawing and
  // writes it there only when the queue is flushed, as presenting does; unlike read(),
  // this flushes nothing, so it tells whether a frame without a target was presented.
  Rgba window_pixel(int x, int y) const {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) fail("SDL_GetWindowSurface");
    Rgba pixel;
    if (!SDL_ReadSurfacePixel(surface, x, y, &pixel.r, &pixel.g, &pixel.b, &pixel.a)) {
      fail("SDL_ReadSurfacePixel");
    }
    return pixel;
  }

  // The current target (or window) read back as RGBA bytes.
  Readback read() const {
    SDL_Surface* surface = SDL_RenderReadPixels(renderer_, nullptr);
    if (surface == nullptr) fail("SDL_RenderReadPixels");
    SDL_Surface* rgba = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_ABGR8888);
    SDL_DestroySurface(surface);
    if (rgba == nullptr) fail("SDL_ConvertSurface");
    Readback out;
    out.width = rgba->w;
    out.height = rgba->h;
    out.pixels.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) +
                        static_cast<std::ptrdiff_t>(y) * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x) {
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
        out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w) +
                   static_cast<std::size_t>(x)] = Rgba{p[0], p[1], p[2], p[3]};
      }
    }
    SDL_DestroySurface(rgba);
    return out;
  }

 private:
  [[noreturn]] static void fail(const char* call) {
    throw std::runtime_error(std::string(call) + ": " + SDL_GetError());
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
};

// An SDL_Event of the given type with its timestamp left at 0.
inline SDL_Event make_event(SDL_EventType type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

// A key down as a keyboard sends it: SDL 3 gives the unshifted key code with the scancode
// and the modifiers held, Shift, Caps Lock and Num Lock included.
inline SDL_Event key_event(SDL_Keycode keycode, SDL_Scancode scancode,
                           SDL_Keymod modifiers = SDL_KMOD_NONE) {
  SDL_Event event = make_event(SDL_EVENT_KEY_DOWN);
  event.key.key = keycode;
  event.key.scancode = scancode;
  event.key.mod = modifiers;
  event.key.down = true;
  return event;
}

}  // namespace dunmarrow::testing
