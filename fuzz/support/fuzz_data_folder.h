// A small game data folder made once per fuzz run, for the loaders that read archives
// named inside a JSON file.
#pragma once

#include <filesystem>

namespace dunmarrow::fuzz {

// "DATA/Walkers.sg3" (sprites), "DATA/Houses.sg3" (isometric tiles) and
// "DATA/China_Terrain.sg3" (flat terrain tiles), "DATA/Scene.sg3" (the scene test archive),
// with their .555 files, and "DATA/Outside.sg3", a link to an archive outside the folder.
const std::filesystem::path& fuzz_data_folder();

}  // namespace dunmarrow::fuzz
