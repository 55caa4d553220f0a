// Writes a synthetic game data folder to a given path, for running the program end to end.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "fixtures/synthetic_data_folder.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: write_synthetic_data <folder> [declared-size] [tile-variants]\n";
    return 2;
  }
  dunmarrow::fixtures::SyntheticDataOptions options;
  try {
    if (argc > 2) options.declared_size = static_cast<std::uint32_t>(std::stoul(argv[2]));
    if (argc > 3) options.tile_variants = static_cast<std::uint32_t>(std::stoul(argv[3]));
    const auto folder = dunmarrow::fixtures::write_synthetic_data_folder(argv[1], options);
    std::cout << folder.map_path.generic_string() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "write_synthetic_data: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
