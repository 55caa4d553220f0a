// Input for a sandbox view under test: the pointer outside the window with no button down,
// and the keys a test holds in its own table (none when it has no table).
#pragma once

#include <SDL3/SDL.h>

#include "sandbox/sandbox_view.h"

namespace dunmarrow::testing {

inline SandboxView::InputSource still_input(const bool* keys = nullptr) {
  SandboxView::InputSource input;
  input.mouse_state = [](float* x, float* y) {
    *x = -1.0f;
    *y = -1.0f;
    return SDL_MouseButtonFlags{0};
  };
  input.keyboard_state = [keys](int* count) {
    *count = keys ? SDL_SCANCODE_COUNT : 0;
    return keys;
  };
  return input;
}

}  // namespace dunmarrow::testing
