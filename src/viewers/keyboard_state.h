// The live keyboard state behind the viewers' held-key panning.
#pragma once

#include <SDL3/SDL.h>

namespace dunmarrow {

inline bool keyboard_key_down(SDL_Scancode scancode) {
  int count = 0;
  const bool* keys = SDL_GetKeyboardState(&count);
  return keys != nullptr && scancode >= 0 && scancode < count && keys[scancode];
}

}  // namespace dunmarrow
