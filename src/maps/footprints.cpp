// The edge-byte and isolated footprint passes of the stored graphics plan.
#include "maps/footprints.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "maps/terrain_projection.h"

namespace dunmarrow::maps {
namespace {

constexpr std::uint32_t grid_side = 228;
constexpr std::uint64_t no_group = std::numeric_limits<std::uint64_t>::max();

// Keeps a cell's render status and the plan's status entry at the cell's storage index in step, so
// every status change in these passes goes through here.
void set_status(StoredGraphicsPlan& plan, std::uint64_t position, StoredStatus status) {
  StoredCell& cell = plan.cells[position];
  cell.render_status = status;
  plan.statuses[cell.storage_index] = status;
}

// An image of the side's exact footprint shape; else the refusal status.
std::optional<StoredStatus> footprint_shape_refusal(const assets::AssetRecord& record,
                                                    std::uint32_t side) {
  // For side 2 a fitting image is type 30, 158 wide, at least 80 high, with an uncompressed length
  // of 12800 and a size flag of 2; side 4 needs 318, at least 160 and 51200.
  const bool fits = record.type == 30 && record.width == static_cast<int>(80 * side - 2) &&
                    record.height >= static_cast<int>(40 * side) &&
                    record.uncompressed_length == 3200u * side * side &&
                    record.size_flag == side && record.mirror_offset == 0;
  if (fits) {
    return std::nullopt;
  }
  // A non-zero mirror offset is reported as such even when the other measures also miss.
  return record.mirror_offset != 0 ? StoredStatus::MirrorUnverified
                                   : StoredStatus::UnsupportedFootprintSize;
}

// None for a cell off the grid, and also none when that grid cell has no entry in the plan.
std::optional<std::uint64_t> planned_position(const StoredGraphicsPlan& plan, std::uint64_t x,
                                              std::uint64_t y) {
  if (x >= grid_side || y >= grid_side) {
    return std::nullopt;
  }
  return plan.cell_index[y * grid_side + x];
}

void place_footprint(StoredGraphicsPlan& plan, std::uint64_t asset_index, GridCell origin,
                     std::uint32_t side, std::vector<std::uint64_t> members,
                     std::optional<GridCell> draw_cell, std::string_view rule) {
  const assets::AssetRecord& record = plan.assets[asset_index].record;
  // The image is centred horizontally on the origin's world point and raised so that its bottom 40
  // * side rows lie on the footprint: a side-2 image 100 high starts 20 above that point.
  const scene::Point world = terrain_world(origin, plan.offset);
  const scene::Point image_origin{
      world.x - static_cast<double>(record.width) / 2.0,
      world.y - (static_cast<double>(record.height) - 40.0 * side)};
  // The new footprint's index is its place in plan.footprints, taken before the push so that the
  // members point at it.
  const std::uint64_t instance = plan.footprints.size();
  for (std::uint64_t member : members) {
    StoredCell& cell = plan.cells[member];
    cell.footprint_index = instance;
    cell.footprint_supported = true;
    cell.image_origin = image_origin;
    set_status(plan, member, StoredStatus::DecodePending);
  }
  // The asset shared by the footprint's cells becomes pending as well.
  plan.assets[asset_index].status = StoredStatus::DecodePending;
  plan.footprints.push_back(PlacedFootprint{instance, asset_index, origin, side, side,
                                            std::move(members), draw_cell, image_origin, rule,
                                            StoredStatus::DecodePending});
}

// Orders groups by origin x, then origin y, side, id and asset, which fixes the order of the
// groups and so their indices in the checks that follow.
struct GroupKey {
  std::uint32_t origin_x = 0;
  std::uint32_t origin_y = 0;
  std::uint32_t side = 0;
  std::uint32_t stored_id = 0;
  std::uint64_t asset_index = 0;

  bool operator<(const GroupKey& other) const {
    return std::tie(origin_x, origin_y, side, stored_id, asset_index) <
           std::tie(other.origin_x, other.origin_y, other.side, other.stored_id,
                    other.asset_index);
  }
};

// A candidate footprint with its outcome; DecodePending means no check has failed yet.
struct CheckedGroup {
  std::uint32_t origin_x = 0;
  std::uint32_t origin_y = 0;
  std::uint32_t side = 0;
  std::uint32_t stored_id = 0;
  std::uint64_t asset_index = 0;
  std::vector<std::uint64_t> members;
  StoredStatus status = StoredStatus::DecodePending;
};

}  // namespace

// The low three bits give the x part, the next three the y part and bit 6 the draw marker, while
// bit 7 stays in place as the unknown bits (0 or 128): 0x4A gives x part 2 and y part 1 with the
// marker set.
MapSubtileMetadata decode_map_subtile_byte(std::uint8_t byte) {
  return MapSubtileMetadata{byte, static_cast<std::uint8_t>(byte & 7u),
                            static_cast<std::uint8_t>((byte >> 3) & 7u), (byte & 0x40u) != 0,
                            static_cast<std::uint8_t>(byte & 0x80u)};
}

// Subtracts the parts from the cell: cell (10, 5) with parts (1, 2) names origin (9, 3); a part
// larger than its coordinate would reach left of or above the grid.
std::optional<GridCell> map_subtile_origin(GridCell cell, const MapSubtileMetadata& subtile) {
  if (cell.x >= grid_side || cell.y >= grid_side || cell.x < subtile.part_x ||
      cell.y < subtile.part_y) {
    return std::nullopt;
  }
  return GridCell{cell.x - subtile.part_x, cell.y - subtile.part_y};
}

void place_edge_byte_footprints(StoredGraphicsPlan& plan) {
  std::map<GroupKey, std::vector<std::uint64_t>> grouped;
  for (std::uint64_t position = 0; position < plan.cells.size(); ++position) {
    StoredCell& cell = plan.cells[position];
    // Only cells still awaiting a multi-tile decision and holding an asset are considered; the
    // others keep their status.
    if (cell.render_status != StoredStatus::MultiTilePlacementUnverified || !cell.asset_index) {
      continue;
    }
    const assets::AssetRecord& record = plan.assets[*cell.asset_index].record;
    // Under plain edge-byte a 4 x 4 image is tested, and refused, as a 2 x 2 one.
    const std::uint32_t side =
        plan.footprint_policy == FootprintPolicy::EdgeByte4x4 && record.size_flag == 4 ? 4 : 2;
    if (const auto refusal = footprint_shape_refusal(record, side)) {
      set_status(plan, position, *refusal);
      continue;
    }
    cell.subtile = decode_map_subtile_byte(cell.candidate_byte);
    // Unknown high bits are only counted; they do not refuse the cell.
    if (cell.subtile->unknown_bits != 0) {
      ++plan.unknown_bit_cells;
    }
    // A part must lie inside the footprint, so 0 to 1 for side 2 and 0 to 3 for side 4.
    if (cell.subtile->part_x >= side || cell.subtile->part_y >= side) {
      set_status(plan, position, StoredStatus::SubtilePositionInvalid);
      continue;
    }
    cell.metadata_origin = map_subtile_origin(cell.cell, *cell.subtile);
    if (!cell.metadata_origin) {
      set_status(plan, position, StoredStatus::SubtilePositionInvalid);
      continue;
    }
    // Cells naming the same origin, side, id and asset form one candidate; since each cell names
    // its own origin, a group can hold fewer cells than its square.
    grouped[GroupKey{cell.metadata_origin->x, cell.metadata_origin->y, side, cell.stored_id,
                     *cell.asset_index}]
        .push_back(position);
  }

  std::vector<CheckedGroup> groups;
  groups.reserve(grouped.size());
  // Maps each cell position to the index of the group that claims it, so the square checks can
  // tell whose a cell is.
  std::vector<std::uint64_t> owner(plan.cells.size(), no_group);
  for (auto& [key, members] : grouped) {
    for (std::uint64_t member : members) {
      owner[member] = groups.size();
    }
    groups.push_back(CheckedGroup{key.origin_x, key.origin_y, key.side, key.stored_id,
                                  key.asset_index, std::move(members),
                                  StoredStatus::DecodePending});
  }

  // The last failing square cell in row-by-row order decides a group's status.
  for (std::uint64_t index = 0; index < groups.size(); ++index) {
    CheckedGroup& group = groups[index];
    for (std::uint32_t r = 0; r < group.side; ++r) {
      const std::uint64_t y = std::uint64_t{group.origin_y} + r;
      // A row past the grid's edge leaves the group unresolved and skips that row's cells.
      if (y >= grid_side) {
        group.status = StoredStatus::AnchorUnresolved;
        continue;
      }
      for (std::uint32_t c = 0; c < group.side; ++c) {
        const std::uint64_t x = std::uint64_t{group.origin_x} + c;
        const auto position = planned_position(plan, x, y);
        if (!position) {
          group.status = StoredStatus::AnchorUnresolved;
        } else if (owner[*position] != index) {
          group.status = StoredStatus::ConflictingFootprint;
        }
      }
    }
  }
  // A second sweep makes conflicts mutual: when a square cell belongs to another group, both
  // groups fail, even one whose own square was whole, and this overrides an unresolved status.
  for (std::uint64_t index = 0; index < groups.size(); ++index) {
    const CheckedGroup& group = groups[index];
    for (std::uint32_t r = 0; r < group.side; ++r) {
      for (std::uint32_t c = 0; c < group.side; ++c) {
        const auto position = planned_position(plan, std::uint64_t{group.origin_x} + c,
                                               std::uint64_t{group.origin_y} + r);
        if (position && owner[*position] != no_group && owner[*position] != index) {
          groups[index].status = StoredStatus::ConflictingFootprint;
          groups[owner[*position]].status = StoredStatus::ConflictingFootprint;
        }
      }
    }
  }

  for (CheckedGroup& group : groups) {
    // A failed group passes its status to every member and places nothing.
    if (group.status != StoredStatus::DecodePending) {
      for (std::uint64_t member : group.members) {
        set_status(plan, member, group.status);
      }
      continue;
    }
    // The game draws a footprint from its left corner; another marker is counted.
    std::uint64_t marked = 0;
    // With several markers only the last one in member order is remembered, and it is dropped
    // below.
    std::optional<GridCell> draw_cell;
    bool marker_at_left_corner = false;
    for (std::uint64_t member : group.members) {
      const StoredCell& cell = plan.cells[member];
      if (cell.subtile && cell.subtile->draw_marker_candidate) {
        ++marked;
        draw_cell = cell.cell;
        // The left corner is x part 0 and y part side - 1, so (0, 1) for side 2 and (0, 3) for
        // side 4.
        marker_at_left_corner = cell.subtile->part_x == 0 && cell.subtile->part_y == group.side - 1;
      }
    }
    if (!(marked == 1 && marker_at_left_corner)) {
      ++plan.marker_deviations;
      // A single marker off the left corner counts as a deviation but is still kept as the draw
      // cell; no marker or several leave none.
      if (marked != 1) {
        draw_cell.reset();
      }
    }
    place_footprint(plan, group.asset_index, GridCell{group.origin_x, group.origin_y},
                    group.side, std::move(group.members), draw_cell,
                    group.side == 4 ? edge_byte_4x4_rule : edge_byte_rule);
  }
}

void place_isolated_footprints(StoredGraphicsPlan& plan, const MapGraphicCandidates& candidates) {
  struct Step {
    std::int64_t dx;
    std::int64_t dy;
  };
  // Four-way neighbours only; diagonal cells never join a component.
  constexpr Step steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const auto neighbour = [](const GridCell& cell, const Step& step) -> std::optional<GridCell> {
    const std::int64_t x = std::int64_t{cell.x} + step.dx;
    const std::int64_t y = std::int64_t{cell.y} + step.dy;
    // Steps are taken in signed arithmetic so that a step left of column 0 or above row 0 is
    // refused instead of wrapping round.
    if (x < 0 || y < 0 || x >= grid_side || y >= grid_side) {
      return std::nullopt;
    }
    return GridCell{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
  };

  std::vector<bool> visited(plan.cells.size(), false);
  for (std::uint64_t seed = 0; seed < plan.cells.size(); ++seed) {
    const StoredCell& seed_cell = plan.cells[seed];
    // Cells are marked visited as they are queued, so each enters at most one component and is not
    // reseeded after its component fails.
    if (visited[seed] || seed_cell.render_status != StoredStatus::MultiTilePlacementUnverified ||
        !seed_cell.asset_index) {
      continue;
    }
    const std::uint64_t asset_index = *seed_cell.asset_index;
    // Only the seed's image is measured; a refused seed takes the status alone, and its neighbours
    // may still seed their own search.
    if (const auto refusal = footprint_shape_refusal(plan.assets[asset_index].record, 2)) {
      set_status(plan, seed, *refusal);
      continue;
    }
    const std::uint32_t stored_id = seed_cell.stored_id;
    std::vector<std::uint64_t> component;
    std::deque<std::uint64_t> queue{seed};
    visited[seed] = true;
    while (!queue.empty()) {
      const std::uint64_t taken = queue.front();
      queue.pop_front();
      component.push_back(taken);
      const StoredCell& cell = plan.cells[taken];
      for (const Step& step : steps) {
        const auto next = neighbour(cell.cell, step);
        if (!next) {
          continue;
        }
        const auto position = plan.cell_index[std::uint64_t{next->y} * grid_side + next->x];
        if (!position || visited[*position]) {
          continue;
        }
        const StoredCell& other = plan.cells[*position];
        // A neighbour joins only with the same pending status, asset and id; cells that already
        // hold another status stay out.
        if (other.render_status == StoredStatus::MultiTilePlacementUnverified &&
            other.asset_index == cell.asset_index && other.stored_id == cell.stored_id) {
          visited[*position] = true;
          queue.push_back(*position);
        }
      }
    }

    // The component always holds at least the seed, so these bounds always come from real cells.
    std::uint32_t min_x = grid_side, min_y = grid_side, max_x = 0, max_y = 0;
    for (std::uint64_t member : component) {
      const GridCell& cell = plan.cells[member].cell;
      min_x = std::min(min_x, cell.x);
      min_y = std::min(min_y, cell.y);
      max_x = std::max(max_x, cell.x);
      max_y = std::max(max_y, cell.y);
    }
    // Exactly four cells in a box two wide and two high make a square: four cells in a row have
    // max_x = min_x + 3 and are ambiguous, while three cells are incomplete.
    if (component.size() != 4 || max_x != min_x + 1 || max_y != min_y + 1) {
      const StoredStatus status = component.size() < 4 ? StoredStatus::IncompleteFootprint
                                                       : StoredStatus::AmbiguousFootprint;
      for (std::uint64_t member : component) {
        set_status(plan, member, status);
      }
      continue;
    }
    // The same id just outside the playable area means the graphic continues there.
    bool continues_off_map = false;
    for (std::uint64_t member : component) {
      for (const Step& step : steps) {
        const auto next = neighbour(plan.cells[member].cell, step);
        // Only neighbours without a plan entry are tested against the id layer; neighbours inside
        // the plan are left out of this test.
        if (next && !plan.cell_index[std::uint64_t{next->y} * grid_side + next->x] &&
            candidates.words[std::uint64_t{next->y} * grid_side + next->x] == stored_id) {
          continues_off_map = true;
        }
      }
    }
    if (continues_off_map) {
      for (std::uint64_t member : component) {
        set_status(plan, member, StoredStatus::AnchorUnresolved);
      }
      continue;
    }
    // The origin is the box's least x and y, and no draw cell is given.
    place_footprint(plan, asset_index, GridCell{min_x, min_y}, 2, std::move(component),
                    std::nullopt, isolated_rule);
  }
}

}  // namespace dunmarrow::maps
