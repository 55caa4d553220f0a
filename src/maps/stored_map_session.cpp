// Loading a stored map session and deriving the sandbox buildable mask.
#include "maps/stored_map_session.h"

#include <stdexcept>
#include <utility>

#include "maps/map_catalog.h"
#include "maps/veyrand_container.h"

namespace dunmarrow::maps {

// Each step feeds the next: the resolved path opens the container, part 0 supplies both the map
// and its graphic candidates, and the geometry from the map's declared size governs archive
// registration and plan building. Any refusal throws before a session exists.
StoredMapSession load_stored_map_session(const std::filesystem::path& data_folder,
                                         const std::filesystem::path& map_path,
                                         FootprintPolicy policy, StoredGraphicsProfile profile) {
  const std::filesystem::path resolved = resolve_map_path(data_folder, map_path);
  const VeyrandContainer container = VeyrandContainer::open(resolved);
  // Only a standalone container is accepted, so part 0 is the whole map that the later reads rely
  // on.
  if (container.multipart) {
    throw std::runtime_error("map browser requires standalone map");
  }
  ParsedVeyrandMap map = read_veyrand_map(container, 0);
  const MapGeometry geometry(map.declared_size);
  // An unsupported declared size stops here, before any archive registration or plan is attempted.
  if (!geometry.supported) {
    throw std::runtime_error("unsupported map geometry");
  }
  const MapGraphicCandidates candidates = read_map_graphic_candidates(container, 0);
  // The registrations take the data folder as the caller gave it, not its canonical form.
  const ArchiveRegistrations registrations =
      load_stored_archive_registrations(data_folder, candidates, geometry, profile);
  StoredGraphicsPlan plan =
      make_stored_graphics_plan(map, candidates, geometry, registrations, policy, profile);
  return StoredMapSession{std::move(map), std::move(plan)};
}

std::vector<std::uint8_t> make_sandbox_buildable_mask(const StoredGraphicsPlan& plan,
                                                      const MapGeometry& geometry) {
  // The plan must have been built for this same offset; a plan from another geometry would place
  // its cells against the wrong playable area.
  if (!geometry.supported || plan.offset != geometry.offset) {
    throw std::invalid_argument("sandbox map geometry mismatch");
  }
  // Every cell starts unbuildable, so cells absent from the plan or skipped below stay 0.
  std::vector<std::uint8_t> mask(stored_cell_count, 0);
  for (const StoredCell& cell : plan.cells) {
    // The index must agree with the cell's coordinates on the 228-wide grid, so cell (3, 2) must
    // carry 2 * 228 + 3 = 459. The product is formed in 64 bits so large coordinates cannot wrap
    // into a valid index.
    if (cell.storage_index >= stored_cell_count ||
        cell.storage_index != std::uint64_t{cell.cell.y} * 228 + cell.cell.x) {
      throw std::invalid_argument("invalid stored cell for sandbox placement");
    }
    // A cell with no footprint is not an error; it simply stays 0.
    if (!cell.footprint_index) {
      continue;
    }
    if (*cell.footprint_index >= plan.footprints.size()) {
      throw std::invalid_argument("invalid stored footprint for sandbox placement");
    }
    const PlacedFootprint& footprint = plan.footprints[*cell.footprint_index];
    // Bit 0x80 alone marks plain open land.
    const bool buildable = geometry.contains(cell.cell) &&
                           cell.render_status == StoredStatus::Rendered &&
                           footprint.status == StoredStatus::Rendered && footprint.width == 1 &&
                           footprint.height == 1 && !cell.offmap_bit && cell.terrain == 0x80u &&
                           cell.objects == 0;
    // A later cell with the same storage index can only set the byte to 1 again, never clear it.
    if (buildable) {
      mask[cell.storage_index] = 1;
    }
  }
  return mask;
}

}  // namespace dunmarrow::maps
