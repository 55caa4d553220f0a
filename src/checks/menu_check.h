// The headless menu check: the real menu session on SDL's dummy driver, driven by a fixed
// script of frames, clicks and keys through a new sandbox, a save and its reload.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <span>
#include <string_view>

namespace dunmarrow {

// Test seam: how the live textures of the stored-graphics renderer are counted once the
// menu session is gone (the renderer's process-wide counter when empty).
struct MenuCheckSeams {
  std::function<std::int64_t()> live_textures;
};

// The whole command line as the process got it, program name first:
//   <program> --menu-check --app-root <folder> [--data <folder> --industry]
// Returns 0 after printing the success line on out, 1 after a failure written to err, and
// 2 after the usage line on err for any other form (before SDL is touched).
int run_menu_check(std::span<const std::string_view> arguments, std::ostream& out = std::cout,
                   std::ostream& err = std::cerr, const MenuCheckSeams& seams = {});

}  // namespace dunmarrow
