// The title screen, drawn from a block font of its own, and the centred single-image preview.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace dunmarrow {

inline constexpr std::string_view title_text = "Dunmarrow";

// Seven rows of five cells, "1" filled; a character without a glyph gets the blank one.
using TitleGlyph = std::array<std::string_view, 7>;
const TitleGlyph& title_glyph(char c);

// Clears, draws the title centred in cells of 1 to 8 pixels and presents; false when an
// SDL call failed.
bool render_title_screen(SDL_Renderer* renderer);

// Clears, draws the whole texture centred with a 16-pixel margin, magnified by a whole
// factor when it fits at least once and shrunk otherwise, and presents; false on failure.
bool render_image_preview(SDL_Renderer* renderer, SDL_Texture* texture, std::uint16_t width, std::uint16_t height);

}  // namespace dunmarrow
