/*
 * Builds a small game data folder under the scratch folder and returns its path, once per process.
 * The static initialiser writes three archives with the test fixture writers. It writes the scene
 * fixture twice: inside the folder and in a sibling folder outside it. A symbolic link inside the
 * folder then points at the outside archive. Later calls only return the stored path.
 */
#include "support/fuzz_data_folder.h"

#include <cstdint>
#include <vector>

#include "fixtures/scene_folder.h"
#include "fixtures/sg3_writer.h"
#include "support/fuzz_input.h"

namespace dunmarrow::fuzz {
namespace {

namespace fx = dunmarrow::fixtures;

// Every fourth pixel is the key colour. The rest vary with seed and index, so images made with
// different seeds differ, and the third channel stays between 1 and 31.
std::vector<std::uint16_t> pixels(std::size_t count, unsigned seed) {
  std::vector<std::uint16_t> result;
  for (std::size_t k = 0; k < count; ++k) {
    result.push_back(k % 4 == 3 ? fx::rgb555_key : fx::rgb555(seed + k, seed * 3 + k, 31 - k % 31));
  }
  return result;
}

}  // namespace

const std::filesystem::path& fuzz_data_folder() {
  static const std::filesystem::path folder = [] {
    const auto data = scratch_folder() / "game";
    const fx::IsometricShape tile{58, 30, 1, 30};

    fx::Sg3ArchiveSpec walkers;
    walkers.groups.emplace_back().name = "Walkers.bmp";
    walkers.images.push_back(fx::plain_entry(1, 1, pixels(1, 0)));
    walkers.images.push_back(fx::sprite_entry(3, 2, pixels(6, 1)));
    walkers.images.push_back(fx::sprite_entry(2, 2, pixels(4, 9)));
    walkers.images.push_back(fx::isometric_entry(tile, pixels(58 * 30, 5)));
    fx::write_sg3_archive(data / "DATA" / "Walkers.sg3", walkers);

    fx::Sg3ArchiveSpec houses;
    houses.groups.emplace_back().name = "Houses.bmp";
    houses.images.push_back(fx::plain_entry(1, 1, pixels(1, 0)));
    houses.images.push_back(fx::isometric_entry(tile, pixels(58 * 30, 1)));
    houses.images.push_back(fx::isometric_entry(tile, pixels(58 * 30, 11)));
    houses.images.push_back(fx::sprite_entry(2, 2, pixels(4, 3)));
    fx::write_sg3_archive(data / "DATA" / "Houses.sg3", houses);

    fx::Sg3ArchiveSpec terrain;
    terrain.groups.resize(1);
    // A group name with a backslash-separated subfolder; only the second image is placed in that
    // group.
    terrain.groups[0].name = "sub\\Tiles.bmp";
    terrain.images.push_back(fx::flat_terrain_tile());
    terrain.images.push_back(fx::in_group(fx::flat_terrain_tile(), 0));
    fx::write_sg3_archive(data / "DATA" / "China_Terrain.sg3", terrain);

    // Scene tiles, and an archive that lies outside the folder behind a link.
    fx::write_scene_folder(data);
    fx::write_scene_folder(scratch_folder() / "outside");
    std::filesystem::create_symlink(scratch_folder() / "outside" / fx::scene_archive, data / "DATA" / "Outside.sg3");
    return data;
  }();
  return folder;
}

}  // namespace dunmarrow::fuzz
