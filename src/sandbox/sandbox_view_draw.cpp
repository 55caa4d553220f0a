// The map area of the sandbox screen: stored graphics and the sandbox's roads, buildings,
// couriers, road previews and building ghost in one depth order, then the cell overlays.
#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "render/sprite_sets.h"
#include "render/stored_graphics_renderer.h"
#include "render/tile_diamond.h"
#include "sandbox/depth_order.h"
#include "sandbox/sandbox_tools.h"
#include "sandbox/sandbox_view.h"
#include "sandbox/walker_pose.h"

namespace dunmarrow {

namespace {

using simulation::Object;

using Rgb = SandboxView::Rgb;

// Roads without a sprite are filled with road_colour and joined by road_link_colour lines. Planned
// road cells without a sprite use road_preview_colour, and the cells of a refused road plan use
// invalid_drag_colour. The hover cell uses the accepted or refused colour, and a walker whose pose
// has no frame is drawn with fallback_body_colour.
constexpr Rgb road_colour{225, 174, 65};
constexpr Rgb road_link_colour{255, 215, 94};
constexpr Rgb road_preview_colour{45, 230, 110};
constexpr Rgb selected_colour{255, 255, 255};
constexpr Rgb invalid_drag_colour{245, 60, 65};
constexpr Rgb hover_accepted_colour{70, 245, 100};
constexpr Rgb hover_refused_colour{255, 65, 65};
constexpr Rgb fallback_body_colour{255, 90, 60};

// Larger than any cell index of the 228 x 228 grid, so the ghost never ties with a cell.
constexpr std::uint64_t ghost_id = 0xFFFFFFFFu;

// At equal y and x, these values put a road before a building and a building before a walker in
// the sorted list.
constexpr std::uint8_t road_kind = 1;
constexpr std::uint8_t building_kind = 2;
constexpr std::uint8_t walker_kind = 3;

// Only these four objects have a building visual role. Any other object, such as Workshop, gets
// nullopt, so draw_building paints its placeholder without counting it as a fallback.
std::optional<assets::BuildingVisualRole> building_role(Object object) {
  switch (object) {
    case Object::ClaySource:
      return assets::BuildingVisualRole::ClaySource;
    case Object::Pottery:
      return assets::BuildingVisualRole::Pottery;
    case Object::Warehouse:
      return assets::BuildingVisualRole::Warehouse;
    case Object::Household:
      return assets::BuildingVisualRole::Household;
    default:
      return std::nullopt;
  }
}

// The building a tool places under the production profiles; Empty for the other tools.
Object tool_building(std::int32_t tool) {
  switch (tool) {
    case 2:
      return Object::ClaySource;
    case 3:
      return Object::Pottery;
    case 4:
      return Object::Warehouse;
    case 7:
      return Object::Household;
    default:
      return Object::Empty;
  }
}

// Workshop and ClaySource share one colour. Warehouse and any object not listed here get the last
// colour.
Rgb placeholder_colour(Object object) {
  switch (object) {
    case Object::Workshop:
    case Object::ClaySource:
      return {50, 210, 245};
    case Object::Pottery:
      return {220, 95, 245};
    case Object::Household:
      return {90, 245, 125};
    default:
      return {255, 105, 100};
  }
}

// Gives the number of courier ids, counted from 1, that build_draw_instances asks the world for
// under a production profile. For example, IndustryV5 queries ids 1 to 5. Profiles that are not
// listed get one.
std::int32_t courier_count(simulation::RulesProfile rules) {
  switch (rules) {
    case simulation::RulesProfile::ProductionV2:
      return 2;
    case simulation::RulesProfile::HouseholdV3:
    case simulation::RulesProfile::SettlementV4:
      return 3;
    case simulation::RulesProfile::IndustryV5:
      return 5;
    default:
      return 1;
  }
}

// Fills an opaque square with its top-left corner at (x, y). It returns false as soon as an SDL
// call fails.
bool fill_square(SDL_Renderer* renderer, float x, float y, float side, Rgb colour) {
  if (!SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255)) return false;
  const SDL_FRect rect{x, y, side, side};
  return SDL_RenderFillRect(renderer, &rect);
}

}  // namespace

// Measures the cell from geometry.offset and projects it isometrically to the middle of its
// diamond, which is 80 wide and 40 high. For example, with offset 0, cell (3, 1) gives dx 3 and dy
// 1, so the point is (80, 100). Depth y grows with x + y.
scene::Point SandboxView::depth_point(simulation::Cell cell) const {
  const double o = static_cast<double>(geometry.offset);
  const double dx = static_cast<double>(cell.x) - o;
  const double dy = static_cast<double>(cell.y) - o;
  return {(dx - dy) * 40.0, (dx + dy) * 20.0 + 20.0};
}

// Shows a ghost only when all of these hold: no road drag is under way, a production profile is
// active, the tool is not the select tool, and the tool places a building that has a role.
// Building visuals must also be on, with a profile, a sprite and an entry for that role, and
// preview must accept the cell. In every other case, draw_cell_overlays fills the hover diamond
// instead.
bool SandboxView::ghost_shown(simulation::Cell cell) const {
  if (drag_start || !sandbox_ui::production_rules(rules)) return false;
  if (tool == sandbox_ui::select_tool(rules)) return false;
  const std::optional<assets::BuildingVisualRole> role = building_role(tool_building(tool));
  if (!role || !building_visuals_enabled || !building_profile || !building_sprite) return false;
  if (!building_profile->entries[static_cast<std::size_t>(*role)]) return false;
  return preview(cell).accepted;
}

void SandboxView::build_draw_instances() {
  // These two counters go up while drawing, so they are reset here on every frame.
  // road_sprite_draws is not reset and keeps a running total.
  couriers_drawn = 0;
  road_fallback_draws = 0;
  const simulation::World& w = *world;
  // clear keeps the capacity of earlier frames. The extra 6 slots cover five couriers at most
  // (IndustryV5) plus the ghost.
  draw_instances.clear();
  // The most a frame can append, so the list never grows while it is filled.
  draw_instances.reserve(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height) +
                         road_plan.cells.size() + 6);

  // Each occupied cell gets its own instance, in row-major order. Cells that belong to a building
  // take the building id as their tie-break, and other cells take their grid index.
  for (std::int32_t y = 0; y < w.height; ++y) {
    for (std::int32_t x = 0; x < w.width; ++x) {
      const simulation::Cell cell{x, y};
      const std::size_t index = w.index(cell);
      const Object object = w.objects[index];
      if (object == Object::Empty) continue;
      const std::optional<simulation::BuildingId> owner = w.building_owner_at(cell);
      const scene::Point point = depth_point(cell);
      DrawInstance item;
      item.y = point.y;
      item.x = point.x;
      item.kind = object == Object::Road ? road_kind : building_kind;
      item.id = owner ? std::uint64_t{*owner} : static_cast<std::uint64_t>(index);
      item.cell = cell;
      item.object = object;
      draw_instances.push_back(item);
    }
  }

  // Planned cells are added only while a valid plan is being dragged. Cells that are already road
  // were added by the grid pass, so they are skipped to avoid drawing them twice. A planned cell
  // outside the grid gets id 0.
  if (drag_start && road_plan.valid) {
    for (const simulation::Cell cell : road_plan.cells) {
      if (w.object_at(cell) == Object::Road) continue;
      const scene::Point point = depth_point(cell);
      DrawInstance item;
      item.y = point.y;
      item.x = point.x;
      item.kind = road_kind;
      item.id = w.in_bounds(cell) ? static_cast<std::uint64_t>(w.index(cell)) : 0;
      item.cell = cell;
      item.object = Object::Road;
      draw_instances.push_back(item);
    }
  }

  // Outside the production profiles there is one courier, asked for without an id, and it still
  // takes id 1.
  const bool production = sandbox_ui::production_rules(rules);
  const std::int32_t couriers = production ? courier_count(rules) : 1;
  for (std::int32_t id = 1; id <= couriers; ++id) {
    const auto courier = static_cast<simulation::CourierId>(id);
    const std::optional<simulation::Position> position =
        production ? w.courier_position(courier) : w.courier_position();
    if (!position) continue;
    // A courier between two cells sorts with the farther one (depth grows with x and y), so
    // the ground diamond of the cell it walks to or from is not painted over it.
    const scene::Point point = world_for({std::ceil(position->x), std::ceil(position->y)});
    DrawInstance item;
    item.y = point.y;
    item.x = point.x;
    item.kind = walker_kind;
    item.id = courier;
    item.object = Object::Empty;
    item.courier = courier;
    item.position = *position;
    draw_instances.push_back(item);
  }

  // The ghost sorts at its hover cell's depth as a building. ghost_id puts it after any real
  // building at the same point.
  if (hover && ghost_shown(*hover)) {
    const scene::Point point = depth_point(*hover);
    DrawInstance item;
    item.y = point.y;
    item.x = point.x;
    item.kind = building_kind;
    item.id = ghost_id;
    item.cell = *hover;
    item.object = tool_building(tool);
    item.ghost = true;
    draw_instances.push_back(item);
  }

  // The sandbox list has to be in the same depth order as the stored items, because merge_by_depth
  // walks both lists together.
  sort_by_depth(std::span<DrawInstance>(draw_instances));
}

// Resets the per-frame counters before drawing. The merge counts are copied only when every draw
// succeeded, so a failed frame leaves them at zero. stored_order_builds records how many times the
// stored renderer has built its item order.
bool SandboxView::draw_world(const scene::Camera2D& world_camera) {
  build_draw_instances();
  stored_items_visited = 0;
  sandbox_items = 0;
  stored_before_sandbox_count = 0;
  sandbox_before_stored_count = 0;
  stored_order_builds = stored_renderer.initialize_count;

  // In the unified path, stored items (drawn by key) and sandbox instances are painted as one
  // depth-ordered sequence. A stored building in front of a courier then covers it.
  if (depth_painter_unified) {
    stored_renderer.begin_frame();
    DepthMergeCounts counts;
    const bool drawn = merge_by_depth(
        std::span<const StoredDrawItem>(stored_renderer.items),
        std::span<const DrawInstance>(draw_instances),
        [&](std::uint64_t k) { return stored_renderer.draw_item(k, world_camera); },
        [&](const DrawInstance& item) { return draw_instance(item); }, counts);
    if (!drawn) return false;
    stored_items_visited = counts.stored_drawn;
    sandbox_items = counts.sandbox_drawn;
    stored_before_sandbox_count = counts.stored_before_sandbox;
    sandbox_before_stored_count = counts.sandbox_before_stored;
  } else {
    // The stored graphics were drawn in a pass of their own before this call.
    sandbox_items = draw_instances.size();
    for (const DrawInstance& item : draw_instances) {
      if (!draw_instance(item)) return false;
    }
  }
  // Overlays come after every item, so outlines and hover fills always sit on top of sprites.
  return draw_cell_overlays();
}

// Draws the selection outline first. During a drag, a valid plan adds nothing here, because its
// cells are road instances, while a refused plan fills each of its cells red; a drag also hides
// the hover mark. A ghost gets only an outline around its sprite. Otherwise the hover cell is
// filled green or red, depending on preview.
bool SandboxView::draw_cell_overlays() {
  if (selected) {
    if (!draw_diamond(cell_top(*selected), selected_colour, false)) {
      return false;
    }
  }
  if (drag_start) {
    if (road_plan.valid) return true;
    for (const simulation::Cell cell : road_plan.cells) {
      if (!draw_diamond(cell_top(cell), invalid_drag_colour, true)) {
        return false;
      }
    }
    return true;
  }
  if (!hover || tool == sandbox_ui::select_tool(rules)) return true;
  if (ghost_shown(*hover)) {
    return draw_diamond(cell_top(*hover), hover_accepted_colour, false);
  }
  const Rgb colour = preview(*hover).accepted ? hover_accepted_colour : hover_refused_colour;
  return draw_diamond(cell_top(*hover), colour, true);
}

// Gives the diamond's top corner, 20 above its middle. For example, the cell at (offset, offset)
// gives (0, 0). draw_diamond expects this corner.
scene::Point SandboxView::cell_top(simulation::Cell cell) const {
  const scene::Point point = depth_point(cell);
  return {point.x, point.y - 20.0};
}

// Road previews also carry Object::Road. The ghost and every other non-walker item go to
// draw_building.
bool SandboxView::draw_instance(const DrawInstance& item) {
  if (item.kind == walker_kind) return draw_walker(item);
  if (item.object == Object::Road) return draw_road(item);
  return draw_building(item);
}

// While a valid plan is being dragged, the mask treats the planned cells as roads. Existing roads
// next to the plan then show the connections they are about to gain. mask & 15 keeps the index
// within 0 to 15 for both arrays.
bool SandboxView::draw_road(const DrawInstance& item) {
  const simulation::World& w = *world;
  const bool planning = drag_start && road_plan.valid;
  const bool preview_cell = planning && w.object_at(item.cell) != Object::Road;
  const std::uint8_t mask =
      planning ? sandbox_ui::topology_for_preview(w, road_plan.cells, item.cell)
               : sandbox_ui::topology_for_road(w, item.cell);
  road_masks_seen[mask & 15u] = true;
  const scene::Point screen = camera.world_to_screen(depth_point(item.cell));

  // A sprite is used when the mask has a profile entry. Only real roads count as sprite draws, and
  // a preview is drawn with its preview flag. If the mask has no entry, the road falls through to
  // the diamond drawing.
  if (road_profile && road_visuals_enabled && road_sprites) {
    if (const auto& entry = road_profile->entries[mask & 15u]) {
      if (!road_sprites->draw(screen, camera.zoom, *road_profile, *entry, preview_cell)) return false;
      if (!preview_cell) ++road_sprite_draws;
      return true;
    }
  }
  // A preview cell without a sprite gets a green fill with no links, and it is not counted as a
  // fallback.
  if (preview_cell) {
    return draw_diamond(cell_top(item.cell), road_preview_colour, true);
  }
  ++road_fallback_draws;
  if (!draw_diamond(cell_top(item.cell), road_colour, true)) return false;
  if (!SDL_SetRenderDrawColor(renderer, road_link_colour.r, road_link_colour.g, road_link_colour.b, 255)) {
    return false;
  }
  // Links towards x + 1 and y + 1 go to anything, the others only to buildings, so a link
  // between two roads is drawn once.
  struct Link {
    std::int32_t dx;
    std::int32_t dy;
    bool buildings_only;
  };
  // For example, take roads at (5, 5) and (6, 5). The first road draws the line through its +x
  // link, and the second skips the -x link because the neighbour is a road.
  constexpr std::array<Link, 4> links = {{{1, 0, false}, {0, 1, false}, {-1, 0, true}, {0, -1, true}}};
  for (const Link& link : links) {
    const simulation::Cell neighbour{item.cell.x + link.dx, item.cell.y + link.dy};
    const Object object = w.object_at(neighbour);
    // The backward links count only objects whose enum value is at least 2, which the comment
    // above takes as buildings. The forward links count anything that is not Empty.
    const bool linked = link.buildings_only ? static_cast<std::uint8_t>(object) >= 2 : object != Object::Empty;
    if (!linked) continue;
    const scene::Point to = camera.world_to_screen(depth_point(neighbour));
    if (!SDL_RenderLine(renderer, static_cast<float>(screen.x), static_cast<float>(screen.y),
                        static_cast<float>(to.x), static_cast<float>(to.y))) {
      return false;
    }
  }
  return true;
}

// A sprite is drawn when the object has a role and an entry, building visuals are on and a sprite
// is loaded. Only non-ghost draws are counted per role. When a profile is loaded but the sprite
// path is not usable, the role's placeholder fallback is counted. A ghost then draws nothing,
// because ghost_shown already required the entry.
bool SandboxView::draw_building(const DrawInstance& item) {
  const std::optional<assets::BuildingVisualRole> role = building_role(item.object);
  if (building_profile && role) {
    const auto r = static_cast<std::size_t>(*role);
    const auto& entry = building_profile->entries[r];
    if (entry && building_visuals_enabled && building_sprite) {
      const scene::Point screen = camera.world_to_screen(depth_point(item.cell));
      if (!building_sprite->draw(screen, camera.zoom, *building_profile, *entry, item.ghost)) return false;
      if (!item.ghost) ++building_draws_by_role[r];
      return true;
    }
    if (item.ghost) return true;
    ++building_placeholder_fallbacks_by_role[r];
  }
  return draw_placeholder(item);
}

// Draws a filled diamond, then a square of side k centred above the cell's middle. For example, at
// zoom 1, k is 11 and the square spans -5.5 to 5.5 in x and -16.5 to -5.5 in y. At zoom 0.25, k is
// clamped to 5.
bool SandboxView::draw_placeholder(const DrawInstance& item) {
  const Rgb colour = placeholder_colour(item.object);
  if (!draw_diamond(cell_top(item.cell), colour, true)) return false;
  const scene::Point screen = camera.world_to_screen(depth_point(item.cell));
  const double k = std::max(camera.zoom * 11.0, 5.0);
  if (!fill_square(renderer, static_cast<float>(screen.x - k / 2.0), static_cast<float>(screen.y - 1.5 * k),
                   static_cast<float>(k), colour)) {
    return false;
  }
  char letter = 0;
  if (item.object == Object::Household) {
    letter = 'H';
  } else if (rules == simulation::RulesProfile::IndustryV5) {
    // Only this profile allows two of each, so only here the id tells them apart.
    if (item.object == Object::ClaySource) letter = 'C';
    if (item.object == Object::Pottery) letter = 'P';
  }
  // Label letters: a household always gets one, while clay sources and potteries get one only
  // under IndustryV5. The building id is appended when the cell has an owner, giving labels such
  // as H3 or C2.
  if (letter == 0) return true;
  const std::optional<simulation::BuildingId> owner = world->building_owner_at(item.cell);
  std::string label(1, letter);
  if (owner) label += std::to_string(static_cast<unsigned>(*owner));
  if (!SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255)) return false;
  return SDL_RenderDebugText(renderer, static_cast<float>(screen.x + 7.0), static_cast<float>(screen.y - 16.0),
                             label.c_str());
}

// The body square has side s = max(10 × zoom, 5) and is centred on the courier, moved sideways by
// shift. A cargo square of half that size overlaps the body's top-right corner. For example, at
// zoom 2 the body is 20 and the cargo square is 10, placed at (left + 10, top - 10).
// couriers_drawn goes up only on success.
bool SandboxView::draw_courier_marker(simulation::Position position, Rgb body, Rgb cargo_colour,
                                      std::int32_t cargo, double shift) {
  const scene::Point screen = camera.world_to_screen(world_for(position));
  const double s = std::max(camera.zoom * 10.0, 5.0);
  const double left = screen.x - s / 2.0 + shift;
  const double top = screen.y - s / 2.0;
  if (!fill_square(renderer, static_cast<float>(left), static_cast<float>(top), static_cast<float>(s),
                   body)) {
    return false;
  }
  if (cargo > 0 && !fill_square(renderer, static_cast<float>(left + s / 2.0), static_cast<float>(top - s / 2.0),
                                static_cast<float>(s / 2.0), cargo_colour)) {
    return false;
  }
  ++couriers_drawn;
  return true;
}

bool SandboxView::draw_walker(const DrawInstance& item) {
  const simulation::World& w = *world;
  // Outside the production profiles, the single courier is a white marker showing the world's one
  // cargo count.
  if (!sandbox_ui::production_rules(rules)) {
    return draw_courier_marker(item.position, {255, 255, 255}, {255, 215, 20}, w.courier_cargo, 0.0);
  }
  const simulation::CourierState& courier = w.courier(item.courier);
  Rgb body{225, 145, 255};
  // A pending route overrides every other body colour. After that, the role and then the courier
  // id decide the colour, and violet is the default.
  if (courier.route_pending) {
    body = {255, 120, 40};
  } else if (courier.role == simulation::CourierRole::Clay) {
    body = courier.id == 1 ? Rgb{100, 240, 255} : Rgb{50, 175, 255};
  } else if (courier.id == 2) {
    body = {255, 225, 130};
  } else if (courier.id == 3) {
    body = {110, 255, 130};
  }
  Rgb cargo{240, 45, 190};
  if (courier.role == simulation::CourierRole::Clay) cargo = {25, 95, 255};
  if (courier.role == simulation::CourierRole::HouseSupply) cargo = {255, 90, 150};
  // Couriers on one spot stay apart.
  constexpr std::array<double, 6> shifts = {0.0, -5.0, 5.0, 0.0, -10.0, 10.0};
  // This gives id 1 -5, id 2 +5, id 3 0, id 4 -10 and id 5 +10. Id 0 or any id from 6 up is not
  // moved.
  const double shift = courier.id < shifts.size() ? shifts[courier.id] : 0.0;

  // A sprite is used only when the courier role maps to a visual role that the profile configures.
  // Any other courier gets the plain marker, and it is not counted as a walker fallback.
  const std::optional<assets::WalkerVisualRole> role = walker_visual_role(courier.role);
  const assets::WalkerRoleVisual* visual = nullptr;
  if (role && walker_profile) {
    const auto& configured = walker_profile->roles[static_cast<std::size_t>(*role)];
    if (configured) visual = &*configured;
  }
  if (!walker_visuals_enabled || !walker_profile || !walker_sprites || visual == nullptr) {
    return draw_courier_marker(item.position, body, cargo, courier.cargo, shift);
  }

  const WalkerPose pose = walker_pose(courier, w.ticks, *visual);
  SandboxView::WalkerRoleDisplayStats& stats = walker_role_stats[static_cast<std::size_t>(*role)];
  const scene::Point screen = camera.world_to_screen(world_for(item.position));
  // The sprite is clipped to layout.world. It counts as drawn only when its box overlaps that
  // area. For example, at screen (100, 200), zoom 2, foot anchor (16, 40) and a 32 × 48 image, the
  // box is x 68 to 132 and y 120 to 216. A direction is marked only for a moving pose.
  if (pose.frame) {
    const sandbox_ui::Rect& area = layout.world;
    const scene::Point clip_top_left{static_cast<double>(area.x), static_cast<double>(area.y)};
    const scene::Point clip_bottom_right{static_cast<double>(area.x) + area.width,
                                         static_cast<double>(area.y) + area.height};
    const auto frame = static_cast<std::size_t>(*pose.frame);
    if (!walker_sprites->draw(frame, screen, camera.zoom, *visual, *walker_profile, clip_top_left,
                              clip_bottom_right)) {
      return false;
    }
    const assets::WalkerFrame& drawn = visual->frames.at(frame);
    const assets::RgbaImage& picture = walker_profile->images.at(drawn.image_slot);
    const double zoom = camera.zoom;
    const double left = screen.x - drawn.foot_anchor_x * zoom;
    const double top = screen.y - drawn.foot_anchor_y * zoom;
    const double right = left + picture.width * zoom;
    const double bottom = top + picture.height * zoom;
    if (right > clip_top_left.x && bottom > clip_top_left.y && left < clip_bottom_right.x &&
        top < clip_bottom_right.y) {
      ++stats.draws;
      if (pose.moving && pose.direction) stats.directions_drawn[static_cast<std::size_t>(*pose.direction)] = true;
    }
    // The carried-goods square has side 0.6k with k = max(8 × zoom, 5). It sits to the right of
    // the feet and above them.
    if (pose.carrying) {
      const double k = std::max(zoom * 8.0, 5.0);
      if (!fill_square(renderer, static_cast<float>(screen.x + 0.3 * k), static_cast<float>(screen.y - 1.5 * k),
                       static_cast<float>(0.6 * k), cargo)) {
        return false;
      }
    }
    ++couriers_drawn;
    return true;
  }

  // Only the unmapped and invalid-edge statuses are counted, both in total and for the role. Any
  // other pose without a frame still gets the fallback marker and the W? label.
  if (pose.status == walker_pose_unmapped) {
    ++walker_unmapped_fallbacks;
    ++stats.fallback_unmapped;
  } else if (pose.status == walker_pose_invalid_edge) {
    ++walker_invalid_edge_fallbacks;
    ++stats.fallback_invalid_edge;
  }
  if (!draw_courier_marker(item.position, fallback_body_colour, cargo, courier.cargo, shift)) {
    return false;
  }
  return SDL_RenderDebugText(renderer, static_cast<float>(screen.x + 5.0), static_cast<float>(screen.y - 20.0),
                             "W?");
}

// Corners are taken from the top corner in screen space. A fill uses the colour scaled to 0–1 at
// 0.65 alpha, so for example (255, 65, 65) becomes about (1.0, 0.25, 0.25). The outline is always
// drawn opaque over it.
bool SandboxView::draw_diamond(scene::Point top, Rgb colour, bool filled) {
  const TileDiamond corners = tile_diamond(camera.world_to_screen(top), camera.zoom);
  if (filled && !fill_diamond(renderer, corners, {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 0.65f})) {
    return false;
  }
  if (!SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255)) return false;
  return outline_diamond(renderer, corners);
}

}  // namespace dunmarrow
