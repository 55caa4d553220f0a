// The walker frame inspector and the help overlay, drawn over the map area.
#include <SDL3/SDL.h>

#include <algorithm>
#include <string>

#include "render/sprite_sets.h"
#include "sandbox/overlay_geometry.h"
#include "sandbox/sandbox_view.h"

namespace dunmarrow {

namespace {

sandbox_ui::Rect area_of(const sandbox_ui::Layout& layout) { return layout.world; }

// Copies a layout rectangle into the AreaRect that the overlay geometry helpers take.
AreaRect area_rect(const sandbox_ui::Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

// Draws the walker inspector over the map area. It fills a light or dark panel depending on the B
// toggle and writes three header lines. Then it writes either the reason no image exists, or the
// current frame's details, draws the sprite at 1x or 4x the UI scale, outlines the image bounds in
// cyan and marks the foot point with a yellow cross. It returns true without drawing unless the
// inspector is open and walker data and sprites are loaded.
bool SandboxView::draw_walker_diagnostic() {
  if (!walker_inspector_open || !walker_profile || !walker_sprites) return true;
  const std::int32_t s = layout.scale;
  const float fs = static_cast<float>(s);
  const InspectorGeometry g = inspector_geometry(area_rect(area_of(layout)), s);
  const SDL_FRect panel{g.x, g.y, g.width, g.height};
  if (inspector_background ? !SDL_SetRenderDrawColor(renderer, 232, 232, 220, 255)
                           : !SDL_SetRenderDrawColor(renderer, 22, 26, 34, 255)) {
    return false;
  }
  if (!SDL_RenderFillRect(renderer, &panel)) return false;
  const bool text_set = inspector_background ? SDL_SetRenderDrawColor(renderer, 15, 20, 30, 255)
                                             : SDL_SetRenderDrawColor(renderer, 245, 245, 245, 255);
  if (!text_set) return false;
  const auto line = [&](std::int32_t i, const std::string& text) {
    return draw_text(g.text_x, g.line_y(i, s), text, g.text_width);
  };

  // Role and direction are wrapped here, so values left out of range by the key handler still
  // index valid entries.
  const auto role_index = static_cast<std::size_t>(inspector_role % assets::walker_role_count);
  const auto direction = static_cast<std::size_t>(inspector_direction % 4);
  const std::string role_name(assets::walker_role_name(static_cast<assets::WalkerVisualRole>(role_index)));
  if (!line(0, "WALKER " + role_name + " | F3 close") ||
      !line(1, std::string(inspector_direction_labels[direction]) + (inspector_zoom ? "  4x" : "  1x")) ||
      !line(2, "V role Q dir C/E X zoom B bg")) {
    return false;
  }

  const auto& configured = walker_profile->roles[role_index];
  if (!configured) return line(3, "UNCONFIGURED - no original series");
  const assets::WalkerRoleVisual& visual = *configured;
  const std::vector<std::size_t>& clip = visual.clips[direction];
  if (clip.empty()) return line(3, "UNMAPPED - no image selected");

  // inspector_frame grows without bound on forward steps, and taking it modulo the clip length
  // picks the step. For example, a clip of 6 with frame 8 shows step 3/6.
  const std::uint64_t step = inspector_frame % clip.size();
  const std::size_t frame_position = clip[static_cast<std::size_t>(step)];
  // .at() throws on a frame position or image slot that is out of range, rather than reading past
  // the vector.
  const assets::WalkerFrame& frame = visual.frames.at(frame_position);
  const assets::RgbaImage& picture = walker_profile->images.at(frame.image_slot);
  if (!line(3, "Physical #" + std::to_string(frame.image_index) + "  step " + std::to_string(step + 1) + "/" +
                   std::to_string(clip.size())) ||
      !line(4, "Size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + "  foot " +
                   trimmed_decimal(frame.foot_anchor_x) + "," + trimmed_decimal(frame.foot_anchor_y)) ||
      !line(5, frame.archive) ||
      !line(6, "tick/frame " + std::to_string(visual.ticks_per_frame) + " | " + visual.evidence)) {
    return false;
  }

  const double zoom = (inspector_zoom ? 4.0 : 1.0) * s;
  const scene::Point foot{g.foot_x, g.foot_y};
  if (!walker_sprites->draw(frame_position, foot, zoom, visual, *walker_profile, {g.x, g.y},
                            {g.x + g.width, g.y + g.height})) {
    return false;
  }
  // The outline covers the whole image, placed so that its foot anchor lands on the foot point:
  // its top-left corner is the foot point minus anchor * zoom.
  const SDL_FRect outline{static_cast<float>(foot.x - frame.foot_anchor_x * zoom),
                          static_cast<float>(foot.y - frame.foot_anchor_y * zoom),
                          static_cast<float>(picture.width * zoom), static_cast<float>(picture.height * zoom)};
  if (!SDL_SetRenderDrawColor(renderer, 20, 210, 245, 255) || !SDL_RenderRect(renderer, &outline)) return false;
  const float fx = g.foot_x;
  const float fy = g.foot_y;
  return SDL_SetRenderDrawColor(renderer, 245, 225, 40, 255) &&
         SDL_RenderLine(renderer, fx - 5.0f * fs, fy, fx + 5.0f * fs, fy) &&
         SDL_RenderLine(renderer, fx, fy - 5.0f * fs, fx, fy + 5.0f * fs);
}

// Fills a dark panel with alpha 248 over the map area and writes the title and each help line at
// its column and row from help_geometry. A line in column 1 and row 3 goes to x + margin +
// column_width and y + margin + 3 * line_height. Empty geometry skips the overlay and still
// returns true.
bool SandboxView::draw_help_overlay() {
  if (!help_visible) return true;
  const HelpGeometry g = help_geometry(area_rect(area_of(layout)), layout.scale);
  if (g.empty()) return true;
  const SDL_FRect panel{static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.width),
                        static_cast<float>(g.height)};
  if (!SDL_SetRenderDrawColor(renderer, 12, 19, 30, 248) || !SDL_RenderFillRect(renderer, &panel) ||
      !SDL_SetRenderDrawColor(renderer, 235, 241, 248, 255)) {
    return false;
  }
  // Each line is cut to one column width less the margin, so columns do not run into each other.
  const std::int32_t text_width = g.column_width - g.margin;
  if (!draw_text(g.x + g.margin, g.y + g.margin, std::string(help_title), text_width)) return false;
  for (const HelpLine& help : help_lines) {
    if (!draw_text(g.x + g.margin + help.column * g.column_width, g.y + g.margin + help.row * g.line_height,
                   std::string(help.text), text_width)) {
      return false;
    }
  }
  return true;
}

}  // namespace dunmarrow
