// The C library's character-type locale, which SDL's X11 driver needs to hand a window title
// with characters beyond ASCII to the window manager.
#pragma once

#include <string>

namespace dunmarrow::platform {

// Sets LC_CTYPE from the environment, or to a UTF-8 locale when the environment names none
// that uses UTF-8; every other category, number formatting and parsing above all, stays in
// the "C" locale. Returns the name of the character-type locale now in effect. Call it once
// at start-up, before SDL starts and before any other thread exists.
std::string use_environment_character_locale();

}  // namespace dunmarrow::platform
