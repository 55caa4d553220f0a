// The isometric placement of storage cells shared by every map view, and picking a cell.
#pragma once

#include <cstdint>
#include <optional>

#include "maps/map_geometry.h"
#include "scene/projection.h"

namespace dunmarrow::maps {

// Top corner of the cell's diamond; cell (offset, offset) lies at the world origin.
scene::Point terrain_world(GridCell cell, std::uint32_t offset);
// Centre of the cell's diamond.
scene::Point terrain_ground(GridCell cell, std::uint32_t offset);
// Top-left corner of a 78 x 40 tile image drawn on the diamond with this top corner.
scene::Point terrain_image_origin(scene::Point world);
// The playable cell whose diamond holds the world point; each diamond owns its top corner
// and its two upper edges.
std::optional<GridCell> pick_terrain_cell(scene::Point world, const MapGeometry& geometry);

}  // namespace dunmarrow::maps
