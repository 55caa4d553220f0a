// Geometry and text fitting of the sandbox overlays.
#include "sandbox/overlay_geometry.h"

#include <algorithm>
#include <cstdio>

namespace dunmarrow {

// Example: width 100 at scale 2 gives 16-pixel glyphs and room for 6, so "Household" becomes
// "Hou..."; when fewer than three characters fit, the cut has no dots.
std::string fit_text(std::string_view text, std::int32_t max_width, std::int32_t scale) {
  if (max_width < 1) return {};
  const std::int32_t glyph = debug_glyph_size * std::max(scale, 1);
  const std::size_t fitting = static_cast<std::size_t>(max_width / glyph);
  if (fitting < 1) return {};
  if (text.size() <= fitting) return std::string(text);
  std::string cut(text.substr(0, fitting));
  if (fitting >= 3) cut.replace(fitting - 3, 3, "...");
  return cut;
}

std::string trimmed_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  std::string text(buffer);
  // Zeros are stripped only after a point, so 2.500000 becomes 2.5 and 3.000000 becomes 3.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

HelpGeometry help_geometry(AreaRect world, std::int32_t scale) {
  const std::int32_t s = std::max(scale, 1);
  HelpGeometry g;
  g.x = world.x + 12 * s;
  g.y = world.y + 12 * s;
  g.width = world.width - 24 * s;
  // The height is capped at 250 scaled pixels; on a small area, width or height can drop below 1,
  // which empty() reports.
  g.height = std::min(250 * s, world.height - 24 * s);
  g.margin = 12 * s;
  g.line_height = 16 * s;
  // Two columns share the width less a 36-pixel scaled gap, each at least 160 scaled pixels.
  g.column_width = std::max(160 * s, (g.width - 36 * s) / 2);
  return g;
}

float InspectorGeometry::line_y(std::int32_t line, std::int32_t scale) const {
  return y + static_cast<float>((18 * line + 12) * std::max(scale, 1));
}

InspectorGeometry inspector_geometry(AreaRect world, std::int32_t scale) {
  const float s = static_cast<float>(std::max(scale, 1));
  InspectorGeometry g;
  g.x = static_cast<float>(world.x) + 8.0f * s;
  g.y = static_cast<float>(world.y) + 8.0f * s;
  g.width = std::min(static_cast<float>(world.width) - 16.0f * s, 470.0f * s);
  g.height = 320.0f * s;
  g.text_width = static_cast<std::int32_t>(std::min(g.width - 16.0f * s, 255.0f * s));
  g.text_x = g.x + 8.0f * s;
  g.foot_x = g.x + g.width - 105.0f * s;
  g.foot_y = g.y + 300.0f * s;
  return g;
}

}  // namespace dunmarrow
