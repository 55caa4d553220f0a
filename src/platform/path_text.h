// Tests of path texts that come from files, shared by every reader that takes a path from one.
#pragma once

#include <string_view>

namespace dunmarrow::platform {

// True when the text holds a NUL or another control character below 0x20. The operating
// system ends a path at its first NUL, so such a text could name one file and open another;
// the other control characters have no place in a path written by hand either.
inline bool has_control_character(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      return true;
    }
  }
  return false;
}

}  // namespace dunmarrow::platform
