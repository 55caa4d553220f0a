// Multi-cell footprints: which cells with a larger-than-one-cell image form one 2 x 2 or
// 4 x 4 graphic, where its image is anchored, and why refused cells were refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "maps/map_geometry.h"
#include "maps/veyrand_map.h"
#include "maps/stored_graphics_plan.h"

namespace dunmarrow::maps {

inline constexpr std::string_view single_cell_rule = "single_cell_geometry";
inline constexpr std::string_view isolated_rule = "isolated_complete_2x2_preview";
inline constexpr std::string_view edge_byte_rule = "edge_byte_origin_preview";
inline constexpr std::string_view edge_byte_4x4_rule = "edge_byte_4x4_origin_preview";

MapSubtileMetadata decode_map_subtile_byte(std::uint8_t byte);
// The footprint origin that the byte names for the cell, or none left of or above the grid.
std::optional<GridCell> map_subtile_origin(GridCell cell, const MapSubtileMetadata& subtile);

// The edge-byte pass over a plan under construction; reads only the plan.
void place_edge_byte_footprints(StoredGraphicsPlan& plan);
// The isolated pass; the id layer tells whether a graphic continues off the playable area.
void place_isolated_footprints(StoredGraphicsPlan& plan, const MapGraphicCandidates& candidates);

}  // namespace dunmarrow::maps
