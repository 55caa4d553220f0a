// The dunmarrow executable.
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  // The last resort: whatever escaped every boundary still reaches the user as a message,
  // and the screens and SDL have been shut down by unwinding before it is written.
  try {
    std::vector<std::string_view> arguments(argv, argv + argc);
    return dunmarrow::app::run_main(arguments, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    std::cerr << "Dunmarrow failed: " << failure.what() << std::endl;
  } catch (...) {
    std::cerr << "Dunmarrow failed: an unknown error" << std::endl;
  }
  return 1;
}
