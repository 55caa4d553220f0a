// The dunmarrow executable.
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "platform/character_locale.h"
#include "platform/standard_streams.h"
#include "platform/terminal_text.h"

int main(int argc, char** argv) {
  dunmarrow::platform::reserve_closed_standard_streams();
  // The last resort: whatever escaped every boundary still reaches the user as a message,
  // and the screens and SDL have been shut down by unwinding before it is written.
  try {
    // Before SDL starts: its X11 driver converts window titles through this locale, and in
    // the "C" locale a title with an em dash never reaches the window manager.
    dunmarrow::platform::use_environment_character_locale();
    std::vector<std::string_view> arguments(argv, argv + argc);
    return dunmarrow::app::run_main(arguments, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "Dunmarrow failed: " << dunmarrow::platform::terminal_text(failure.what()) << std::endl;
  } catch (...) {
    std::cerr << "Dunmarrow failed: an unknown error" << std::endl;
  }
  return 1;
}
