// Tests of the title screen's cell size and centring and of the image preview's fit.
#include "render/title_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/headless_sdl.h"

namespace dunmarrow {
namespace {

using testing::Rgba;

// A bounding box of one colour in pixel coordinates. Every field stays -1 while no pixel of that
// colour has been seen.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive
};

// Scans rows top to bottom and each row left to right. The first match fixes top, the last match
// sets bottom, and left and right keep the extremes over all rows. For example, a 2 x 2 square at
// (3, 4) gives {3, 4, 4, 5}.
Box box_of(const testing::Readback& frame, Rgba colour) {
  Box box;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.at(x, y) != colour) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.right < x) box.right = x;
      if (box.top < 0) box.top = y;
      box.bottom = y;
    }
  }
  return box;
}

constexpr Rgba title_colour{232, 234, 240, 255};
constexpr Rgba background{22, 29, 43, 255};

TEST(TitleScreenTest, CentresTheTitleInCellsOfOneToEightPixels) {
  testing::HeadlessSdl sdl;
  // The expected cell is the smaller of width / 57 and height / 11, capped at 8. For example, 1000
  // x 300 gives min(17, 27), capped to 8; 400 x 300 gives 7; 60 x 15 gives 1; and 120 x 60 gives
  // min(2, 5) = 2.
  struct Case {
    int width, height, cell;
  };
  // 9 characters: 53 cells wide, 7 high; the divisors are 57 and 11.
  for (const Case test : {Case{1000, 300, 8}, Case{400, 300, 7}, Case{60, 15, 1}, Case{120, 60, 2}}) {
    // Labels any failure with the width, which differs in every case.
    SCOPED_TRACE(test.width);
    // Each case draws into a target of its own size, so the margins below are measured against
    // that case's width and height.
    sdl.use_target(test.width, test.height);
    ASSERT_TRUE(render_title_screen(sdl.renderer()));
    const auto frame = sdl.read();
    const Box box = box_of(frame, title_colour);
    // The box is inclusive, hence the + 1. At cell 8 the 53 cells must span exactly 424 pixels.
    EXPECT_EQ(box.right - box.left + 1, 53 * test.cell);
    EXPECT_EQ(box.bottom - box.top + 1, 7 * test.cell);
    const int left_margin = box.left;
    const int right_margin = test.width - 1 - box.right;
    // An odd spare width cannot split evenly. With 400 - 371 = 29, the margins of 14 and 15 differ
    // by one.
    EXPECT_LE(std::abs(left_margin - right_margin), 1);
    EXPECT_LE(std::abs(box.top - (test.height - 1 - box.bottom)), 1);
    // The top-left pixel lies outside the title in every case, so it must show the cleared
    // background.
    EXPECT_EQ(frame.at(0, 0), background);
  }
}

TEST(TitleScreenTest, CharactersWithoutAGlyphAreBlank) {
  // Characters that the title font does not cover must yield all-zero rows five cells wide.
  for (const char c : {'x', 'd', ' ', '\0'}) {
    for (const auto row : title_glyph(c)) EXPECT_EQ(row, "00000");
  }
  // Every character of the title itself needs at least one lit cell, or it would render as a gap.
  for (const char c : title_text) {
    int filled = 0;
    for (const auto row : title_glyph(c)) {
      ASSERT_EQ(row.size(), 5u);
      filled += static_cast<int>(std::count(row.begin(), row.end(), '1'));
    }
    // Streams the character so that a failure names it.
    EXPECT_GT(filled, 0) << c;
  }
}

TEST(ImagePreviewTest, MagnifiesByWholeFactorsAndShrinksExactly) {
  testing::HeadlessSdl sdl;
  // Expected boxes are inclusive: 900 pixels from x = 50 end at 949, and 968 from 16 end at 983.
  // Magnifying rounds the factor down to the whole 9, while shrinking keeps the exact 0.484. Each
  // result is centred, as (1000 - 900) / 2 = 50 and (600 - 484) / 2 = 58.
  struct Case {
    int width, height;
    Box expected;
  };
  // 100 x 50 in 1000 x 600: scale 9, 900 x 450 from (50, 75); 2000 x 1000: scale 0.484,
  // 968 x 484 from (16, 58).
  for (const Case test : {Case{100, 50, {50, 75, 949, 524}}, Case{2000, 1000, {16, 58, 983, 541}}}) {
    SCOPED_TRACE(test.width);
    SDL_Texture* texture = SDL_CreateTexture(sdl.renderer(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                             test.width, test.height);
    ASSERT_NE(texture, nullptr);
    // Fills every byte with 200, then sets each fourth byte, the alpha, to 255. The whole image
    // then reads back as opaque grey 200.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(test.width) * test.height * 4, 200);
    for (std::size_t alpha = 3; alpha < pixels.size(); alpha += 4) pixels[alpha] = 255;
    ASSERT_TRUE(SDL_UpdateTexture(texture, nullptr, pixels.data(), test.width * 4));
    // Nearest sampling keeps the edge pixels at exactly 200. Filtered scaling could blend them
    // with the background and shift the measured box.
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
    // The expected boxes assume this 1000 x 600 target.
    sdl.use_target(1000, 600);
    ASSERT_TRUE(render_image_preview(sdl.renderer(), texture, static_cast<std::uint16_t>(test.width),
                                     static_cast<std::uint16_t>(test.height)));
    // Only pixels in the image's grey count, so the background never widens the box.
    const Box box = box_of(sdl.read(), Rgba{200, 200, 200, 255});
    EXPECT_EQ(box.left, test.expected.left);
    EXPECT_EQ(box.top, test.expected.top);
    EXPECT_EQ(box.right, test.expected.right);
    EXPECT_EQ(box.bottom, test.expected.bottom);
    SDL_DestroyTexture(texture);
  }
}

TEST(ImagePreviewTest, ATinyOutputCountsAsOnePixelOfRoom) {
  testing::HeadlessSdl sdl;
  SDL_Texture* texture = SDL_CreateTexture(sdl.renderer(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 4, 2);
  ASSERT_NE(texture, nullptr);
  const std::vector<std::uint8_t> pixels(4 * 2 * 4, 255);
  ASSERT_TRUE(SDL_UpdateTexture(texture, nullptr, pixels.data(), 16));
  // This output is far smaller than the image. The fit still uses one pixel of room here rather
  // than a zero or negative size.
  sdl.use_target(20, 20);
  // Room 1 x 1: scale 0.25, a 1 x 0.5 rectangle at the centre.
  ASSERT_TRUE(render_image_preview(sdl.renderer(), texture, 4, 2));
  const auto frame = sdl.read();
  // The half-pixel rectangle at the centre leaves the corner untouched, so the corner still shows
  // the cleared background.
  EXPECT_EQ(frame.at(0, 0), background);
  SDL_DestroyTexture(texture);
}

TEST(TitleAndPreviewTest, BothPresentTheirFrame) {
  testing::HeadlessSdl sdl(200, 120);  // no target: the window's own surface
  constexpr Rgba red{200, 0, 0, 255};
  // Drawing alone stays queued and leaves the window as it was.
  sdl.clear(red);
  // Without a present, the window keeps its earlier content and shows no red.
  EXPECT_NE(sdl.window_pixel(0, 0), red);
  // render_title_screen presents by itself: the corner becomes the background with no separate
  // present call.
  ASSERT_TRUE(render_title_screen(sdl.renderer()));
  EXPECT_EQ(sdl.window_pixel(0, 0), background);

  // Puts red on the window with an explicit present, so the next checks show that the preview
  // alone replaced it.
  sdl.clear(red);
  ASSERT_TRUE(SDL_RenderPresent(sdl.renderer()));
  ASSERT_EQ(sdl.window_pixel(0, 0), red);
  SDL_Texture* texture = SDL_CreateTexture(sdl.renderer(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 2, 2);
  ASSERT_NE(texture, nullptr);
  const std::vector<std::uint8_t> pixels = {10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255};
  ASSERT_TRUE(SDL_UpdateTexture(texture, nullptr, pixels.data(), 8));
  // The 2 x 2 image is centred in 200 x 120, so (100, 60) falls inside it while the corner keeps
  // the background.
  ASSERT_TRUE(render_image_preview(sdl.renderer(), texture, 2, 2));
  EXPECT_EQ(sdl.window_pixel(0, 0), background);
  EXPECT_EQ(sdl.window_pixel(100, 60), (Rgba{10, 200, 30, 255}));
  SDL_DestroyTexture(texture);
}

}  // namespace
}  // namespace dunmarrow
