// Writes a synthetic game data folder to a given path, for running the program end to end.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "fixtures/synthetic_data_folder.h"

// The --all-buildable flag moves the positional arguments one place to the right and allows at
// most two of them, with no tile-variants count: "--all-buildable out 64" gives a count of 2.
// Usage errors exit with 2.
int main(int argc, char** argv) {
  dunmarrow::fixtures::SyntheticDataOptions options;
  int first = 1;
  if (argc > 1 && std::string_view(argv[1]) == "--all-buildable") {
    options.all_buildable = true;
    first = 2;
  }
  const int count = argc - first;
  if (count < 1 || count > (options.all_buildable ? 2 : 3)) {
    std::cerr << "usage: write_synthetic_data <folder> [declared-size] [tile-variants]\n"
                 "       write_synthetic_data --all-buildable <folder> [declared-size]\n";
    return 2;
  }
  try {
    // std::stoul throws on text that is not a number; the handler reports it and exits with 1. The
    // map path is the only thing written to standard output.
    if (count > 1) options.declared_size = static_cast<std::uint32_t>(std::stoul(argv[first + 1]));
    if (count > 2) options.tile_variants = static_cast<std::uint32_t>(std::stoul(argv[first + 2]));
    const auto folder = dunmarrow::fixtures::write_synthetic_data_folder(argv[first], options);
    std::cout << folder.map_path.generic_string() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "write_synthetic_data: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
