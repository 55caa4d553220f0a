// Counts the textures alive and the bytes they stand for: each texture given to track()
// carries a property whose cleanup SDL runs when the texture is destroyed, so that textures
// held anywhere (a cache, spares, a local) are counted until they are really gone. The peaks
// are what was alive whenever a new texture was tracked. Header-only, like the other SDL test
// support.
#pragma once

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>

namespace dunmarrow::testing {

class LiveTextures {
 public:
  LiveTextures() = default;
  LiveTextures(const LiveTextures&) = delete;
  LiveTextures& operator=(const LiveTextures&) = delete;

  // Counts the texture until it is destroyed, as `bytes` (at least 1); a texture already
  // counted is left as it is, so that a reused texture is counted once.
  void track(SDL_Texture* texture, std::uint64_t bytes) {
    const SDL_PropertiesID properties = SDL_GetTextureProperties(texture);
    if (properties == 0 || SDL_HasProperty(properties, key)) return;
    bytes = std::max<std::uint64_t>(bytes, 1);
    void* value = reinterpret_cast<void*>(static_cast<std::uintptr_t>(bytes));
    if (!SDL_SetPointerPropertyWithCleanup(properties, key, value, &LiveTextures::destroyed, this)) {
      return;
    }
    ++count_;
    bytes_ += bytes;
    peak_count_ = std::max(peak_count_, count_);
    peak_bytes_ = std::max(peak_bytes_, bytes_);
  }

  std::uint64_t count() const { return count_; }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t peak_count() const { return peak_count_; }
  std::uint64_t peak_bytes() const { return peak_bytes_; }
  void reset_peaks() {
    peak_count_ = 0;
    peak_bytes_ = 0;
  }

 private:
  static constexpr const char* key = "dunmarrow.test.live_texture_bytes";

  static void SDLCALL destroyed(void* userdata, void* value) {
    auto* self = static_cast<LiveTextures*>(userdata);
    --self->count_;
    self->bytes_ -= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
  }

  std::uint64_t count_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t peak_count_ = 0;
  std::uint64_t peak_bytes_ = 0;
};

}  // namespace dunmarrow::testing
