// The texture count each sprite set reports for the display statistics.
#include <gtest/gtest.h>

#include "render/sprite_sets.h"
#include "support/headless_sdl.h"

namespace dunmarrow {
namespace {

// A solid picture with every RGBA byte set to 200. The size_t cast makes width * height * 4 a
// size_t product instead of an int one, which could overflow.
assets::RgbaImage picture(std::uint16_t width, std::uint16_t height) {
  assets::RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
  return image;
}

TEST(SpriteSetTextureCount, OnePerPictureUntilShutdown) {
  testing::HeadlessSdl sdl;
  assets::WalkerVisualProfile walkers;
  walkers.images = {picture(2, 3), picture(4, 4), picture(1, 1)};
  assets::BuildingVisualProfile buildings;
  buildings.images = {picture(5, 5)};
  assets::RoadVisualProfile roads;
  roads.images = {picture(3, 3), picture(6, 2)};

  WalkerSpriteSet walker_set;
  BuildingSprite building_set;
  RoadSpriteSet road_set;
  // A set that was never initialized reports no textures.
  EXPECT_EQ(walker_set.texture_count(), 0u);
  walker_set.initialize(sdl.renderer(), walkers);
  building_set.initialize(sdl.renderer(), buildings);
  road_set.initialize(sdl.renderer(), roads);
  EXPECT_EQ(walker_set.texture_count(), 3u);
  EXPECT_EQ(building_set.texture_count(), 1u);
  EXPECT_EQ(road_set.texture_count(), 2u);
  // Initializing again with the same profile replaces the textures instead of adding to them, so
  // the count stays at 3.
  walker_set.initialize(sdl.renderer(), walkers);
  EXPECT_EQ(walker_set.texture_count(), 3u);
  walker_set.shutdown();
  building_set.shutdown();
  road_set.shutdown();
  // After shutdown, every set reports zero again.
  EXPECT_EQ(walker_set.texture_count(), 0u);
  EXPECT_EQ(building_set.texture_count(), 0u);
  EXPECT_EQ(road_set.texture_count(), 0u);
}

}  // namespace
}  // namespace dunmarrow
