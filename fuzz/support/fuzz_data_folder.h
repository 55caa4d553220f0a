// A small game data folder made once per fuzz run, for the loaders that read archives
// named inside a JSON file.
#pragma once

#include <filesystem>

namespace dunmarrow::fuzz {

// "DATA/Walkers.sg3" (sprites), "DATA/Houses.sg3" (isometric tiles) and
// "DATA/China_Terrain.sg3" (flat terrain tiles), with their .555 files.
const std::filesystem::path& fuzz_data_folder();

}  // namespace dunmarrow::fuzz
