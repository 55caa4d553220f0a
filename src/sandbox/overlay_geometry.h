// Plain geometry and texts of the sandbox screen's overlays: text fitting at the UI scale,
// the help panel and the walker inspector panel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dunmarrow {

// SDL's debug font is 8 x 8 pixels, drawn at the integer UI scale.
inline constexpr std::int32_t debug_glyph_size = 8;

// The part of `text` that fits in max_width output pixels at the scale; a text cut short ends
// in "..." when at least three characters fit. Empty when not one character fits.
std::string fit_text(std::string_view text, std::int32_t max_width, std::int32_t scale);

// A decimal with six digits after the point, trailing zeros and then a trailing point removed.
std::string trimmed_decimal(double value);

// The map area of the layout, in render-output pixels.
struct AreaRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct HelpGeometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t margin = 0;
  std::int32_t line_height = 0;
  std::int32_t column_width = 0;

  bool empty() const { return width < 1 || height < 1; }
};

HelpGeometry help_geometry(AreaRect world, std::int32_t scale);

struct HelpLine {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::string_view text;
};

inline constexpr std::string_view help_title = "HELP - H / ? closes";
// The same under every rules profile; left column first, each top to bottom.
inline constexpr std::array<HelpLine, 21> help_lines = {{
    {0, 2, "GAMEPLAY"},
    {0, 3, "1 Road | 2 Clay | 3 Pottery"},
    {0, 4, "4 Store | 5 Select"},
    {0, 5, "6 Remove road | 7 House"},
    {0, 6, "Space Pause | . Single step"},
    {0, 7, "+ / - Simulation speed"},
    {0, 8, "F5 Save | F9 Load"},
    {0, 10, "CAMERA AND MENU"},
    {0, 11, "WASD / Arrow keys Move"},
    {0, 12, "Mouse wheel Zoom | R Reset"},
    {0, 13, "Tab Info panel | Esc Menu"},
    {1, 2, "ADVANCED VISUAL DIAGNOSTICS"},
    {1, 3, "F2 Walker graphics"},
    {1, 4, "F3 Walker frame inspector"},
    {1, 5, "F4 Building graphics"},
    {1, 6, "F6 Road graphics"},
    {1, 7, "F7 Depth comparison"},
    {1, 9, "DEBUG"},
    {1, 10, "F1 Runtime debug overlay"},
    {1, 12, "These views are diagnostic"},
    {1, 13, "and do not change the world."},
}};

// Single precision, as the panel is drawn.
struct InspectorGeometry {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::int32_t text_width = 0;  // maximum width of every text line
  float foot_x = 0.0f;          // where the frame's foot anchor lands
  float foot_y = 0.0f;
  float text_x = 0.0f;

  float line_y(std::int32_t line, std::int32_t scale) const;
};

InspectorGeometry inspector_geometry(AreaRect world, std::int32_t scale);

// Labels of the inspector's directions 0 to 3 (pos_x, neg_x, pos_y, neg_y).
inline constexpr std::array<std::string_view, 4> inspector_direction_labels = {
    "pos_x  right/down", "neg_x  left/up", "pos_y  left/down", "neg_y  right/up"};

}  // namespace dunmarrow
