// Tests of the walker, building and road sprite sets: uploads, roll-back, placement,
// clipping and the ghost alpha, drawn headless.
#include "render/sprite_sets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"

namespace dunmarrow {
namespace {

using testing::Rgba;

// black is what sdl.clear() leaves with no argument, as these checks read it wherever no picture
// was drawn.
constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba orange{240, 120, 0, 255};

// A solid picture in colour, four bytes per pixel in r, g, b, a order, so that pixels.size() is
// width * height * 4.
assets::RgbaImage picture(std::uint16_t width, std::uint16_t height, Rgba colour = orange) {
  assets::RgbaImage image;
  image.width = width;
  image.height = height;
  for (int k = 0; k < width * height; ++k) {
    image.pixels.insert(image.pixels.end(), {colour.r, colour.g, colour.b, colour.a});
  }
  return image;
}

// A walker profile of one picture.
assets::WalkerVisualProfile first_picture_only(assets::WalkerVisualProfile profile) {
  // resize keeps picture 0 and drops the rest.
  profile.images.resize(1);
  return profile;
}

// Two pictures (40 x 60 and 4 x 4) and a role of two frames. Both frames share the foot anchor
// (20, 55) and point at slots 0 and 1.
struct Walker {
  assets::WalkerVisualProfile profile;
  assets::WalkerRoleVisual role;

  Walker() {
    profile.images = {picture(40, 60), picture(4, 4)};
    assets::WalkerFrame frame;
    frame.foot_anchor_x = 20;
    frame.foot_anchor_y = 55;
    frame.image_slot = 0;
    role.frames.push_back(frame);
    frame.image_slot = 1;
    role.frames.push_back(frame);
  }
};

TEST(SpriteSetsTest, PlacesAWalkerFrameByItsFootAnchor) {
  testing::HeadlessSdl sdl;
  Walker walker;
  WalkerSpriteSet set;
  set.initialize(sdl.renderer(), walker.profile);
  sdl.use_target(200, 250);
  sdl.clear();
  // The picture is scaled by zoom 2 and then shifted so that its anchor lands on the point. Left
  // is 100 - 20 * 2 = 60 and top is 200 - 55 * 2 = 90.
  ASSERT_TRUE(set.draw(0, {100, 200}, 2.0, walker.role, walker.profile, {0, 0}, {200, 250}));
  const testing::Readback pixels = sdl.read();
  // 40 x 60 at zoom 2 with the anchor (20, 55) on (100, 200): from (60, 90) to (140, 210).
  EXPECT_EQ(pixels.at(60, 90), orange);
  EXPECT_EQ(pixels.at(139, 209), orange);
  // Each black check sits one pixel past one edge: the covered area is half-open, x in [60, 140)
  // and y in [90, 210).
  EXPECT_EQ(pixels.at(59, 90), black);
  EXPECT_EQ(pixels.at(60, 89), black);
  EXPECT_EQ(pixels.at(140, 209), black);
  EXPECT_EQ(pixels.at(139, 210), black);
}

TEST(SpriteSetsTest, DrawsAWalkerOnlyWhereItOverlapsTheClip) {
  testing::HeadlessSdl sdl;
  Walker walker;
  WalkerSpriteSet set;
  set.initialize(sdl.renderer(), walker.profile);
  sdl.use_target(200, 250);
  struct ClipCase {
    const char* name;
    scene::Point top_left;
    scene::Point bottom_right;
    bool drawn;
  };
  // The picture covers (60, 90) to (140, 210).
  const std::vector<ClipCase> cases = {
      {"right edge on the clip's left edge", {140, 0}, {200, 250}, false},
      {"one pixel inside the right edge", {139, 0}, {200, 250}, true},
      {"left edge on the clip's right edge", {0, 0}, {60, 250}, false},
      {"bottom edge on the clip's top edge", {0, 210}, {200, 250}, false},
      {"top edge on the clip's bottom edge", {0, 0}, {200, 90}, false},
      {"inside", {100, 100}, {101, 101}, true},
  };
  // Each row clears first, so any orange pixel comes from that row's draw. (100, 150) lies inside
  // the picture in every row, and the "inside" row shows it is painted even outside the clip. The
  // clip only decides whether the picture is drawn at all; rectangles that merely touch do not
  // count as overlapping.
  for (const ClipCase& row : cases) {
    SCOPED_TRACE(row.name);
    sdl.clear();
    ASSERT_TRUE(set.draw(0, {100, 200}, 2.0, walker.role, walker.profile, row.top_left,
                         row.bottom_right));
    EXPECT_EQ(sdl.read().at(100, 150) == orange, row.drawn);
  }
}

TEST(SpriteSetsTest, RefusesIndicesOutsideTheProfileOrTheSet) {
  testing::HeadlessSdl sdl;
  Walker walker;
  WalkerSpriteSet walkers;
  walkers.initialize(sdl.renderer(), walker.profile);
  // Frame index 2 is past the role's two frames.
  EXPECT_THROW(walkers.draw(2, {0, 0}, 1.0, walker.role, walker.profile, {0, 0}, {10, 10}),
               std::out_of_range);
  assets::WalkerRoleVisual bad_slot = walker.role;
  // Slot 2 is past the profile's two pictures.
  bad_slot.frames[0].image_slot = 2;
  EXPECT_THROW(walkers.draw(0, {0, 0}, 1.0, bad_slot, walker.profile, {0, 0}, {10, 10}),
               std::out_of_range);

  // A set made from a profile without pictures draws nothing; culled draws are not checked
  // against it.
  WalkerSpriteSet empty;
  empty.initialize(sdl.renderer(), assets::WalkerVisualProfile{});
  // In view, a draw needs a texture for the slot, and the empty set has none.
  EXPECT_THROW(empty.draw(0, {50, 100}, 1.0, walker.role, walker.profile, {0, 0}, {200, 200}),
               std::out_of_range);
  // Outside the clip, the draw returns true before any index is checked.
  EXPECT_TRUE(empty.draw(0, {50, 100}, 1.0, walker.role, walker.profile, {500, 500}, {600, 600}));

  assets::BuildingVisualProfile buildings;
  buildings.images = {picture(2, 2)};
  assets::BuildingVisualEntry building_entry;
  BuildingSprite building_set;
  building_set.initialize(sdl.renderer(), buildings);
  building_entry.image_slot = 1;
  // Slot 1 is past the building profile's single picture.
  EXPECT_THROW(building_set.draw({0, 0}, 1.0, buildings, building_entry, false), std::out_of_range);
  building_entry.image_slot = 0;
  // A set that was never initialized refuses even a slot the profile has.
  BuildingSprite empty_buildings;
  EXPECT_THROW(empty_buildings.draw({0, 0}, 1.0, buildings, building_entry, false),
               std::out_of_range);

  assets::RoadVisualProfile roads;
  assets::RoadVisualEntry road_entry;
  RoadSpriteSet road_set;
  road_set.initialize(sdl.renderer(), roads);
  // A road draw against an empty profile and an empty set refuses as well.
  EXPECT_THROW(road_set.draw({0, 0}, 1.0, roads, road_entry, true), std::out_of_range);
}

TEST(SpriteSetsTest, AGhostDrawsAtHalfAlphaAndResetsIt) {
  testing::HeadlessSdl sdl;
  assets::BuildingVisualProfile buildings;
  buildings.images = {picture(10, 10, Rgba{200, 100, 50, 255})};
  assets::BuildingVisualEntry building;
  building.image_slot = 0;
  building.ground_anchor_x = 5;
  building.ground_anchor_y = 10;
  assets::RoadVisualProfile roads;
  roads.images = buildings.images;
  assets::RoadVisualEntry road;
  road.image_slot = 0;
  road.ground_anchor_x = 5;
  road.ground_anchor_y = 10;

  BuildingSprite building_set;
  building_set.initialize(sdl.renderer(), buildings);
  RoadSpriteSet road_set;
  road_set.initialize(sdl.renderer(), roads);
  sdl.use_target(40, 40);

  // With anchor (5, 10), the building covers x 5..14 and the road x 25..34, both over y 10..19.
  // Pixels (10, 15) and (30, 15) sample one of each.
  const auto draw_both = [&](bool ghost) {
    sdl.clear();
    EXPECT_TRUE(building_set.draw({10, 20}, 1.0, buildings, building, ghost));
    EXPECT_TRUE(road_set.draw({30, 20}, 1.0, roads, road, ghost));
    return sdl.read();
  };
  const testing::Readback ghost = draw_both(true);
  for (const Rgba pixel : {ghost.at(10, 15), ghost.at(30, 15)}) {
    // Half alpha over black roughly halves each channel (200, 100, 50 to 100, 50, 25), allowing 1
    // for rounding.
    EXPECT_NEAR(pixel.r, 100, 1);
    EXPECT_NEAR(pixel.g, 50, 1);
    EXPECT_NEAR(pixel.b, 25, 1);
  }
  // The next plain draw is opaque again.
  const testing::Readback plain = draw_both(false);
  EXPECT_EQ(plain.at(10, 15), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(plain.at(30, 15), (Rgba{200, 100, 50, 255}));
  // The anchor lands on the point: the picture spans x 5..14 and y 10..19.
  EXPECT_EQ(plain.at(5, 10), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(plain.at(4, 10), black);
  EXPECT_EQ(plain.at(5, 20), black);
}

TEST(SpriteSetsTest, KeepsOneTexturePerPictureAndRollsBackAFailedInitialize) {
  testing::HeadlessSdl sdl;
  // The counts are shared by every set of a kind, so the checks compare against these starting
  // values.
  const std::int64_t walkers_before = WalkerSpriteSet::live_texture_count();
  const std::int64_t buildings_before = BuildingSprite::live_texture_count();
  const std::int64_t roads_before = RoadSpriteSet::live_texture_count();
  Walker walker;
  {
    WalkerSpriteSet set;
    set.initialize(sdl.renderer(), walker.profile);
    // Initializing twice still leaves two live textures, not four.
    set.initialize(sdl.renderer(), walker.profile);
    EXPECT_EQ(WalkerSpriteSet::live_texture_count(), walkers_before + 2);
    EXPECT_EQ(BuildingSprite::live_texture_count(), buildings_before);

    // A picture SDL cannot make a texture of, third in the list.
    assets::WalkerVisualProfile bad = walker.profile;
    // A width of 0 fails only after the two valid pictures have been uploaded.
    bad.images.push_back(picture(0, 5));
    try {
      set.initialize(sdl.renderer(), bad);
      ADD_FAILURE() << "initialize accepted a picture of width 0";
    } catch (const std::runtime_error& error) {
      EXPECT_STRNE(error.what(), "");
    }
    // Back to the starting count: the set's earlier textures and those made before the failure are
    // all released, and the set is left empty, as the refused draw below shows.
    EXPECT_EQ(WalkerSpriteSet::live_texture_count(), walkers_before);
    EXPECT_THROW(set.draw(0, {50, 100}, 1.0, walker.role, walker.profile, {0, 0}, {200, 200}),
                 std::out_of_range);

    // Pixel bytes that do not match the picture's size are never handed to SDL.
    assets::RoadVisualProfile short_pixels;
    short_pixels.images = {picture(2, 2), picture(3, 3)};
    // A 3 x 3 picture needs 36 bytes; it has 8.
    short_pixels.images[1].pixels.resize(8);
    RoadSpriteSet roads;
    EXPECT_THROW_MSG(roads.initialize(sdl.renderer(), short_pixels), std::runtime_error,
                     "picture pixel bytes differ from its size");
    // No road texture survives the failed initialize.
    EXPECT_EQ(RoadSpriteSet::live_texture_count(), roads_before);

    set.initialize(sdl.renderer(), walker.profile);
    BuildingSprite buildings;
    assets::BuildingVisualProfile building_profile;
    building_profile.images = {picture(1, 1), picture(1, 1), picture(1, 1)};
    buildings.initialize(sdl.renderer(), building_profile);
    EXPECT_EQ(BuildingSprite::live_texture_count(), buildings_before + 3);
    buildings.shutdown();
    // A second shutdown changes nothing.
    buildings.shutdown();
    EXPECT_EQ(BuildingSprite::live_texture_count(), buildings_before);

    // Replacing a set by another releases the textures of the one replaced.
    WalkerSpriteSet other;
    other.initialize(sdl.renderer(), first_picture_only(walker.profile));
    // set's two textures plus other's one.
    EXPECT_EQ(WalkerSpriteSet::live_texture_count(), walkers_before + 3);
    // Move assignment releases set's two textures, and set takes over other's one.
    set = std::move(other);
    EXPECT_EQ(WalkerSpriteSet::live_texture_count(), walkers_before + 1);
  }
  // Destruction releases what shutdown did not.
  EXPECT_EQ(WalkerSpriteSet::live_texture_count(), walkers_before);
}

}  // namespace
}  // namespace dunmarrow
