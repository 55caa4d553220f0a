// Building the stored graphics plan: lookup, classification, assets, order and footprints.
#include "maps/stored_graphics_plan.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "maps/footprints.h"
#include "maps/terrain_projection.h"

namespace dunmarrow::maps {
namespace {

// Side of the storage grid; 228 * 228 equals stored_cell_count.
constexpr std::uint32_t grid_side = 228;

// Each lookup failure maps to the plan status of the same name; a decode candidate becomes
// DecodePending.
StoredStatus initial_status(GraphicsIdStatus status) {
  switch (status) {
    case GraphicsIdStatus::UnsupportedHighBit: return StoredStatus::UnsupportedHighBit;
    case GraphicsIdStatus::UnregisteredSlot: return StoredStatus::UnregisteredSlot;
    case GraphicsIdStatus::UnverifiedRegistration: return StoredStatus::UnverifiedRegistration;
    case GraphicsIdStatus::ArchiveMissing: return StoredStatus::ArchiveMissing;
    case GraphicsIdStatus::IndexOutOfRange: return StoredStatus::IndexOutOfRange;
    case GraphicsIdStatus::EmptyRecord: return StoredStatus::EmptyRecord;
    case GraphicsIdStatus::SourceUnavailable: return StoredStatus::SourceUnavailable;
    case GraphicsIdStatus::UnsupportedLayout: return StoredStatus::UnsupportedLayout;
    case GraphicsIdStatus::DecodeCandidate: return StoredStatus::DecodePending;
  }
  // Reached only for a GraphicsIdStatus value outside the enumeration.
  throw std::logic_error("unknown graphics id status");
}

// The status of a cell whose lookup returned a record; a single-cell tile also gets its
// image origin.
StoredStatus classify(const assets::AssetRecord& record, GraphicsIdStatus lookup,
                      bool multi_tile_preview, StoredCell& cell) {
  // Checks run in order and the first match wins. A layout rejection becomes an unsupported
  // footprint size only with the multi-tile preview on and a type 30 record at least 79 wide.
  if (lookup == GraphicsIdStatus::UnsupportedLayout) {
    return multi_tile_preview && record.type == 30 && record.width >= 79
               ? StoredStatus::UnsupportedFootprintSize
               : StoredStatus::UnsupportedLayout;
  }
  if (lookup != GraphicsIdStatus::DecodeCandidate) {
    return initial_status(lookup);
  }
  // From here on the lookup accepted the record, and only type 30 continues.
  if (record.type != 30) {
    return StoredStatus::UnsupportedLayout;
  }
  // Wider records are left to the footprint placers; the single-cell path below never takes them.
  if (record.width >= 79) {
    return StoredStatus::MultiTilePlacementUnverified;
  }
  // A longer payload or a size flag above 1 also sends the record to multi-tile placement.
  if (record.uncompressed_length > 3200 || record.size_flag > 1) {
    return StoredStatus::MultiTilePlacementUnverified;
  }
  // Past the checks above, a single-cell tile must be exactly 78 wide with a 3200-byte payload and
  // at least 40 high; any other record is an unsupported layout.
  if (record.width != 78 || record.uncompressed_length != 3200 || record.height < 40) {
    return StoredStatus::UnsupportedLayout;
  }
  if (record.mirror_offset != 0) {
    return StoredStatus::MirrorUnverified;
  }
  // Only this path marks the footprint as supported. It also replaces the terrain image origin
  // that build_plan set: width 78 and height 60 at world (500, 300) give origin (461, 280).
  cell.footprint_supported = true;
  cell.image_origin = stored_image_origin(cell.world, static_cast<std::uint32_t>(record.width),
                                          static_cast<std::uint32_t>(record.height));
  return StoredStatus::DecodePending;
}

// Colour ranges must be in bounds; alpha may be absent, but if present it must be in bounds too.
bool sources_valid(const assets::AssetRecord& record) {
  return record.color_bounds == assets::AssetRangeStatus::InBounds &&
         (record.alpha_bounds == assets::AssetRangeStatus::NotPresent ||
          record.alpha_bounds == assets::AssetRangeStatus::InBounds);
}

StoredGraphicsPlan build_plan(const ParsedVeyrandMap& map, const MapGraphicCandidates& candidates,
                              const MapGeometry& geometry, const GraphicsRegistrationView& view,
                              const std::filesystem::path& root, FootprintPolicy policy,
                              StoredGraphicsProfile profile) {
  // Every grid must hold exactly 228 x 228 entries, because cells are read by storage index below
  // with no further check.
  if (!geometry.supported || geometry.mask.size() != stored_cell_count ||
      map.terrain.words.size() != stored_cell_count ||
      map.objects.words.size() != stored_cell_count ||
      candidates.words.size() != stored_cell_count ||
      candidates.bytes.size() != stored_cell_count) {
    throw std::invalid_argument("stored graphics require complete supported map grids");
  }
  // A slot counts as verified only when its registration has both a catalog and a layout.
  const auto verified = [&view](std::uint32_t slot) {
    const auto found = view.find(slot);
    return found != view.end() && found->second.catalog != nullptr &&
           found->second.layout != nullptr;
  };
  // The root must be non-empty and both Terrain and Elevation must be verified; slot 8 is never
  // required here.
  if (root.empty() || !verified(terrain_slot) || !verified(elevation_slot)) {
    throw std::invalid_argument("stored graphics require verified Terrain/Elevation registrations");
  }

  StoredGraphicsPlan plan;
  plan.root = root.string();
  plan.profile = profile;
  // Any policy other than Disabled turns the multi-tile preview on, which classify reads.
  plan.multi_tile_preview = policy != FootprintPolicy::Disabled;
  plan.footprint_policy = policy;
  plan.offset = geometry.offset;
  plan.mask_comparison = compare_masks(map, geometry);
  // Storage cells outside the diamond keep Excluded and have no cell index.
  plan.statuses.assign(stored_cell_count, StoredStatus::Excluded);
  plan.cell_index.assign(stored_cell_count, std::nullopt);

  // There is one playable cell per mask bit, so the vector is sized once before the loop.
  plan.cells.reserve(static_cast<std::size_t>(
      std::count(geometry.mask.begin(), geometry.mask.end(), std::uint8_t{1})));
  // Distinct assets are keyed by archive path and record index; the map below keys them by record
  // address as a faster first lookup.
  std::map<std::pair<std::string, std::uint32_t>, std::uint64_t> asset_positions;
  std::unordered_map<const assets::AssetRecord*, std::uint64_t> assets_by_record;
  // Cells are pushed in storage order, row by row, and re-sorted into drawing order afterwards.
  for (std::uint32_t y = 0; y < grid_side; ++y) {
    for (std::uint32_t x = 0; x < grid_side; ++x) {
      const GridCell grid_cell{x, y};
      if (!geometry.contains(grid_cell)) {
        ++plan.excluded;
        continue;
      }
      const std::uint64_t index = std::uint64_t{y} * grid_side + x;
      StoredCell cell;
      cell.cell = grid_cell;
      cell.storage_index = index;
      cell.stored_id = candidates.words[index];
      // Example: cell (1, 1) has index 229 and logical offset 1535 + 916 = 2451.
      cell.logical_offset = 1535 + 4 * index;
      cell.terrain = map.terrain.words[index];
      cell.objects = map.objects.words[index];
      cell.candidate_byte = candidates.bytes[index];
      // The same bit as terrain_offmap_bit.
      cell.offmap_bit = (cell.terrain & 0x80000u) != 0;
      cell.world = terrain_world(grid_cell, plan.offset);
      // Default image origin; classify overwrites it for a supported single-cell tile.
      cell.image_origin = terrain_image_origin(cell.world);

      const GraphicsIdHypothesis hypothesis = resolve_graphics_id_hypothesis(cell.stored_id, view);
      cell.slot = hypothesis.slot;
      cell.local_index = hypothesis.local_index;
      cell.physical_record = hypothesis.physical_record;
      cell.lookup_status = hypothesis.status;
      // system_record_skip stays 0 when the slot has no registration or no layout.
      if (const auto found = view.find(hypothesis.slot);
          found != view.end() && found->second.layout != nullptr) {
        cell.system_record_skip = found->second.layout->system_record_skip;
      }
      // A decode candidate keeps Excluded here until classify gives it a status from its record.
      if (hypothesis.status != GraphicsIdStatus::DecodeCandidate) {
        cell.render_status = initial_status(hypothesis.status);
      }
      if (hypothesis.record != nullptr) {
        const assets::AssetRecord& record = *hypothesis.record;
        cell.record_present = true;
        cell.source_ranges_valid = sources_valid(record);
        // classify replaces the status set above and may fill footprint_supported and
        // image_origin.
        cell.render_status = classify(record, hypothesis.status, plan.multi_tile_preview, cell);
        // Most cells repeat a record already met; its address answers without the text key.
        if (const auto seen = assets_by_record.find(&record); seen != assets_by_record.end()) {
          cell.asset_index = seen->second;
        } else {
          // Two record addresses with the same archive and index still share one asset entry.
          auto key = std::make_pair(record.archive.string(), record.index);
          auto found = asset_positions.find(key);
          if (found == asset_positions.end()) {
            // The check runs before the asset is added, so 2048 distinct assets are allowed and
            // the next distinct one throws.
            if (plan.assets.size() >= stored_asset_limit) {
              throw std::runtime_error("stored graphics exceeds 2048 distinct referenced assets");
            }
            found = asset_positions.emplace(std::move(key), plan.assets.size()).first;
            // The asset starts with the status of the first cell that referenced it.
            plan.assets.push_back(StoredAsset{record, cell.render_status, false, false, {}});
          }
          assets_by_record.emplace(&record, found->second);
          cell.asset_index = found->second;
        }
      }
      // statuses is written by storage index, so the sort below leaves it valid.
      plan.statuses[index] = cell.render_status;
      plan.cells.push_back(std::move(cell));
    }
  }

  // World y grows with x + y and, within one such row, world x with x, so sorting by
  // (x + y, x) is sorting by (world y, world x); no two cells share a world point. Sorting
  // small keys and moving each cell once keeps the large records out of the sort.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
  order.reserve(plan.cells.size());
  for (std::uint32_t position = 0; position < plan.cells.size(); ++position) {
    const GridCell& cell = plan.cells[position].cell;
    // x is below 256, so it fits the low 8 bits, and x + y is at most 454, so the key fits 32
    // bits. Cell (3, 5) gets 8 * 256 + 3 = 2051, (4, 4) gets 2052 and (0, 9) gets 2304.
    order.emplace_back(((cell.x + cell.y) << 8) | cell.x, position);
  }
  std::sort(order.begin(), order.end());
  std::vector<StoredCell> sorted;
  sorted.reserve(plan.cells.size());
  for (const auto& [key, position] : order) {
    sorted.push_back(std::move(plan.cells[position]));
  }
  plan.cells = std::move(sorted);
  // The sort changed every position, so the index is rebuilt here; the placers below and each
  // footprint's cell list use these final positions.
  for (std::uint64_t position = 0; position < plan.cells.size(); ++position) {
    plan.cell_index[plan.cells[position].storage_index] = position;
  }

  // Multi-cell placement runs before the single-cell pass, so cells it claims already carry a
  // footprint index and are skipped there. Disabled places no multi-cell footprints.
  if (policy == FootprintPolicy::EdgeByte || policy == FootprintPolicy::EdgeByte4x4) {
    place_edge_byte_footprints(plan);
  } else if (policy == FootprintPolicy::Isolated) {
    place_isolated_footprints(plan, candidates);
  }

  for (std::uint64_t position = 0; position < plan.cells.size(); ++position) {
    StoredCell& cell = plan.cells[position];
    // Only pending cells that have an asset and no footprint yet get a 1 x 1 footprint of their
    // own.
    if (cell.render_status != StoredStatus::DecodePending || cell.footprint_index ||
        !cell.asset_index) {
      continue;
    }
    // Instances are numbered by their position in footprints.
    const std::uint64_t instance = plan.footprints.size();
    cell.footprint_index = instance;
    plan.footprints.push_back(PlacedFootprint{instance, *cell.asset_index, cell.cell, 1, 1,
                                              {position}, std::nullopt, cell.image_origin,
                                              single_cell_rule, StoredStatus::DecodePending});
  }

  // Every storage cell must be counted exactly once, either as excluded or as a playable cell.
  if (plan.excluded + plan.cells.size() != stored_cell_count) {
    throw std::logic_error("stored graphics candidate accounting mismatch");
  }
  return plan;
}

}  // namespace

std::string_view stored_status_name(StoredStatus status) {
  switch (status) {
    case StoredStatus::Excluded: return "excluded";
    case StoredStatus::DecodePending: return "decode_pending";
    case StoredStatus::Rendered: return "rendered";
    case StoredStatus::UnsupportedHighBit: return "unsupported_high_bit";
    case StoredStatus::UnregisteredSlot: return "unregistered_slot";
    case StoredStatus::UnverifiedRegistration: return "unverified_registration";
    case StoredStatus::ArchiveMissing: return "archive_missing";
    case StoredStatus::IndexOutOfRange: return "index_out_of_range";
    case StoredStatus::EmptyRecord: return "empty_record";
    case StoredStatus::SourceUnavailable: return "source_unavailable";
    case StoredStatus::UnsupportedLayout: return "unsupported_layout";
    case StoredStatus::MultiTilePlacementUnverified: return "multi_tile_placement_unverified";
    case StoredStatus::AmbiguousFootprint: return "ambiguous_footprint";
    case StoredStatus::IncompleteFootprint: return "incomplete_footprint";
    case StoredStatus::AnchorUnresolved: return "anchor_unresolved";
    case StoredStatus::UnsupportedFootprintSize: return "unsupported_footprint_size";
    case StoredStatus::MirrorUnverified: return "mirror_unverified";
    case StoredStatus::DecodeFailed: return "decode_failed";
    case StoredStatus::SubtilePositionInvalid: return "subtile_position_invalid";
    case StoredStatus::ConflictingFootprint: return "conflicting_footprint";
  }
  // Reached only for a value outside the enumeration.
  return "invalid_status";
}

std::string_view footprint_policy_name(FootprintPolicy policy) {
  switch (policy) {
    case FootprintPolicy::Disabled: return "disabled";
    case FootprintPolicy::Isolated: return "isolated";
    case FootprintPolicy::EdgeByte: return "edge-byte";
    case FootprintPolicy::EdgeByte4x4: return "edge-byte-4x4";
  }
  return "invalid";
}

const StoredCell* StoredGraphicsPlan::at(GridCell cell) const {
  if (cell.x >= grid_side || cell.y >= grid_side) {
    return nullptr;
  }
  const std::uint64_t index = std::uint64_t{cell.y} * grid_side + cell.x;
  // Also guards a cell_index entry that points past cells, returning null instead of reading out
  // of range.
  if (index >= cell_index.size() || !cell_index[index] || *cell_index[index] >= cells.size()) {
    return nullptr;
  }
  return &cells[*cell_index[index]];
}

std::map<std::string, std::uint64_t> StoredGraphicsPlan::status_counts() const {
  // Keyed by status name, so the map is in alphabetical order. Storage cells outside the diamond
  // are not counted, though a playable cell may still report excluded.
  std::map<std::string, std::uint64_t> counts;
  for (const StoredCell& cell : cells) {
    ++counts[std::string(stored_status_name(cell.render_status))];
  }
  return counts;
}

std::uint64_t StoredGraphicsPlan::covered_cells() const {
  return static_cast<std::uint64_t>(
      std::count_if(cells.begin(), cells.end(), [this](const StoredCell& cell) {
        // A cell without a footprint, or with an index past footprints, is not covered.
        if (!cell.footprint_index || *cell.footprint_index >= footprints.size()) {
          return false;
        }
        const StoredStatus status = footprints[*cell.footprint_index].status;
        return (status == StoredStatus::DecodePending || status == StoredStatus::Rendered) &&
               status == cell.render_status;
      }));
}

// Only width is compared, so a footprint is counted under its width whatever its height.
std::uint64_t StoredGraphicsPlan::footprint_count(std::uint32_t side) const {
  return static_cast<std::uint64_t>(
      std::count_if(footprints.begin(), footprints.end(),
                    [side](const PlacedFootprint& footprint) { return footprint.width == side; }));
}

std::map<std::uint32_t, std::uint64_t> StoredGraphicsPlan::footprint_histogram() const {
  std::map<std::uint32_t, std::uint64_t> histogram;
  for (const PlacedFootprint& footprint : footprints) {
    ++histogram[footprint.width];
  }
  return histogram;
}

StoredGraphicsPlan make_stored_graphics_plan(const ParsedVeyrandMap& map,
                                             const MapGraphicCandidates& candidates,
                                             const MapGeometry& geometry,
                                             const ArchiveRegistrations& registrations,
                                             FootprintPolicy policy,
                                             StoredGraphicsProfile profile) {
  GraphicsRegistrationView view;
  std::filesystem::path root;
  bool have_root = false;
  // Each registration is checked, and one failure rejects the whole set.
  for (const auto& [slot, registration] : registrations) {
    // Terrain and Elevation are always allowed; slot8 is allowed only under the Slot8RuntimeTable
    // profile.
    const bool slot_allowed =
        slot == terrain_slot || slot == elevation_slot ||
        (slot == slot8 && profile == StoredGraphicsProfile::Slot8RuntimeTable);
    // The map key must equal the slot the registration itself records.
    if (slot != registration.slot || !slot_allowed) {
      throw std::invalid_argument("unverified stored graphics registration");
    }
    // All catalogs must share one root. Registrations without a catalog add no root, and if none
    // has one the root stays empty and build_plan throws.
    if (registration.catalog) {
      if (have_root && root != registration.catalog->root) {
        throw std::invalid_argument("stored graphics catalogs have different roots");
      }
      root = registration.catalog->root;
      have_root = true;
    }
    // The view holds addresses into registrations, used only during build_plan; records are copied
    // into the plan's assets.
    view.emplace(slot, GraphicsArchiveRegistration{
                           registration.catalog ? &*registration.catalog : nullptr,
                           registration.layout ? &*registration.layout : nullptr,
                           registration.archive_missing});
  }
  return build_plan(map, candidates, geometry, view, root, policy, profile);
}

StoredGraphicsPlan make_stored_graphics_plan(const ParsedVeyrandMap& map,
                                             const MapGraphicCandidates& candidates,
                                             const MapGeometry& geometry,
                                             const assets::AssetCatalog& terrain_catalog,
                                             const RuntimeArchiveLayout& terrain_layout,
                                             const assets::AssetCatalog& elevation_catalog,
                                             const RuntimeArchiveLayout& elevation_layout,
                                             FootprintPolicy policy) {
  // Both catalogs must name the same non-empty root, and each layout must carry its own slot.
  if (terrain_catalog.root.empty() || terrain_catalog.root != elevation_catalog.root ||
      terrain_layout.slot != terrain_slot || elevation_layout.slot != elevation_slot) {
    throw std::invalid_argument("stored graphics require verified Terrain/Elevation registrations");
  }
  // Neither archive is marked missing in this overload.
  const GraphicsRegistrationView view = {
      {terrain_slot, GraphicsArchiveRegistration{&terrain_catalog, &terrain_layout, false}},
      {elevation_slot, GraphicsArchiveRegistration{&elevation_catalog, &elevation_layout, false}},
  };
  return build_plan(map, candidates, geometry, view, terrain_catalog.root, policy,
                    StoredGraphicsProfile::RuntimeTable);
}

StoredGraphicsPlan make_stored_graphics_plan(const ParsedVeyrandMap& map,
                                             const MapGraphicCandidates& candidates,
                                             const MapGeometry& geometry,
                                             const assets::AssetCatalog& terrain_catalog,
                                             const RuntimeArchiveLayout& terrain_layout,
                                             const assets::AssetCatalog& elevation_catalog,
                                             const RuntimeArchiveLayout& elevation_layout,
                                             bool multi_tile_preview) {
  return make_stored_graphics_plan(
      map, candidates, geometry, terrain_catalog, terrain_layout, elevation_catalog,
      elevation_layout, multi_tile_preview ? FootprintPolicy::Isolated : FootprintPolicy::Disabled);
}

scene::Point stored_image_origin(scene::Point world, std::uint32_t width, std::uint32_t height) {
  return stored_square_image_origin(world, width, height, 1);
}

scene::Point stored_two_by_two_image_origin(scene::Point world, std::uint32_t width,
                                            std::uint32_t height) {
  return stored_square_image_origin(world, width, height, 2);
}

scene::Point stored_square_image_origin(scene::Point world, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t side) {
  // Only sides 1, 2 and 4 are accepted.
  if (side != 1 && side != 2 && side != 4) {
    throw std::invalid_argument("unsupported stored graphics footprint side");
  }
  // The image is centred on world x, and its bottom sits 40 * side below world y. Example: side 2,
  // width 156 and height 120 at (500, 300) give (422, 260).
  return {world.x - static_cast<double>(width) / 2.0,
          world.y - (static_cast<double>(height) - 40.0 * side)};
}

bool stored_rect_visible(scene::Point origin, std::uint32_t width, std::uint32_t height,
                         const scene::Camera2D& camera) {
  const scene::Point screen = camera.world_to_screen(origin);
  // Compares the image's screen rectangle with the viewport; width and height scale with zoom. The
  // strict comparisons make a rectangle that only touches an edge count as hidden.
  return screen.x + width * camera.zoom > 0.0 && screen.y + height * camera.zoom > 0.0 &&
         screen.x < camera.viewport_width && screen.y < camera.viewport_height;
}

}  // namespace dunmarrow::maps
