// Title screen glyphs and drawing, and the image preview's fit.
#include "render/title_screen.h"

#include <algorithm>
#include <cmath>

namespace dunmarrow {
namespace {

// Backdrop of both screens, set by clear().
constexpr SDL_Color background{22, 29, 43, 255};

struct GlyphEntry {
  char c;
  TitleGlyph glyph;
};

// Searched linearly by title_glyph; every character of title_text has an entry.
constexpr GlyphEntry glyphs[] = {
    {'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
    {'u', {"00000", "00000", "10001", "10001", "10001", "10011", "01101"}},
    {'n', {"00000", "00000", "10110", "11001", "10001", "10001", "10001"}},
    {'m', {"00000", "00000", "11010", "10101", "10101", "10101", "10101"}},
    {'a', {"00000", "00000", "01110", "00001", "01111", "10001", "01111"}},
    {'r', {"00000", "00000", "10110", "11001", "10000", "10000", "10000"}},
    {'o', {"00000", "00000", "01110", "10001", "10001", "10001", "01110"}},
    {'w', {"00000", "00000", "10001", "10001", "10101", "10101", "01010"}},
};
// Returned for characters missing from the table: they keep their width but draw nothing.
constexpr TitleGlyph blank_glyph = {"00000", "00000", "00000", "00000", "00000", "00000", "00000"};

bool clear(SDL_Renderer* renderer) {
  return SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, background.a) &&
         SDL_RenderClear(renderer);
}

}  // namespace

const TitleGlyph& title_glyph(char c) {
  for (const GlyphEntry& entry : glyphs) {
    if (entry.c == c) return entry.glyph;
  }
  return blank_glyph;
}

bool render_title_screen(SDL_Renderer* renderer) {
  int width = 0;
  int height = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &width, &height) || !clear(renderer) ||
      !SDL_SetRenderDrawColor(renderer, 232, 234, 240, 255)) {
    return false;
  }
  // Room for the title (6n - 1 cells by 7) and a margin of two cells on every side.
  const int count = static_cast<int>(title_text.size());
  // Example: nine letters on 1280 x 720 give min(1280 / 57, 720 / 11) = 22, clamped to 8; the
  // floor of 1 keeps each cell at least one pixel.
  const int cell = std::clamp(std::min(width / (6 * count + 3), height / (7 + 4)), 1, 8);
  // Integer division before the cast puts the origin on a whole pixel: for 1280 x 720 and cell 8,
  // ((1280 - 424) / 2, (720 - 56) / 2) = (428, 332).
  const auto x0 = static_cast<float>((width - (6 * count - 1) * cell) / 2);
  const auto y0 = static_cast<float>((height - 7 * cell) / 2);
  const auto side = static_cast<float>(cell);
  for (int i = 0; i < count; ++i) {
    const TitleGlyph& glyph = title_glyph(title_text[static_cast<std::size_t>(i)]);
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (glyph[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] != '1') continue;
        // Each character advances six cells: five columns and a one-cell gap.
        const SDL_FRect square{x0 + static_cast<float>((6 * i + column) * cell), y0 + static_cast<float>(row * cell),
                               side, side};
        // A failed fill abandons the frame before it is presented.
        if (!SDL_RenderFillRect(renderer, &square)) return false;
      }
    }
  }
  return SDL_RenderPresent(renderer);
}

bool render_image_preview(SDL_Renderer* renderer, SDL_Texture* texture, std::uint16_t width, std::uint16_t height) {
  int output_width = 0;
  int output_height = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &output_width, &output_height) || !clear(renderer)) return false;
  // The 32 pixels are the two 16-pixel margins; the floor of 1 keeps the divisions below positive
  // on tiny outputs.
  const auto usable_width = static_cast<float>(std::max(output_width - 32, 1));
  const auto usable_height = static_cast<float>(std::max(output_height - 32, 1));
  // A zero side counts as 1, so the scale stays finite.
  const float w = std::max<float>(width, 1.0f);
  const float h = std::max<float>(height, 1.0f);
  float scale = std::min(usable_width / w, usable_height / h);
  // Example: 320 x 200 on 800 x 600 gives min(768 / 320, 568 / 200) = 2.4, floored to 2, and is
  // drawn 640 x 400 at (80, 100); a scale under 1 stays fractional, so the image shrinks to fit.
  if (scale >= 1.0f) scale = std::floor(scale);
  const SDL_FRect target{(static_cast<float>(output_width) - scale * w) * 0.5f,
                         (static_cast<float>(output_height) - scale * h) * 0.5f, scale * w, scale * h};
  if (!SDL_RenderTexture(renderer, texture, nullptr, &target)) return false;
  return SDL_RenderPresent(renderer);
}

}  // namespace dunmarrow
