// The dunmarrow executable.
#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv, argv + argc);
  return dunmarrow::app::run_main(arguments, std::cout, std::cerr);
}
