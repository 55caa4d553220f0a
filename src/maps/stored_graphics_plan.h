// The stored graphics plan: how every storage cell of a map is drawn with the game's own
// graphics, the distinct images to decode, the footprints that draw them and the order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_catalog.h"
#include "maps/graphics_registration.h"
#include "maps/map_geometry.h"
#include "maps/veyrand_map.h"
#include "scene/camera.h"
#include "scene/projection.h"

namespace dunmarrow::maps {

inline constexpr std::uint64_t stored_cell_count = 51984;
inline constexpr std::uint64_t stored_asset_limit = 2048;

enum class StoredStatus : std::uint32_t {
  Excluded = 0,
  DecodePending = 1,
  Rendered = 2,
  UnsupportedHighBit = 3,
  UnregisteredSlot = 4,
  UnverifiedRegistration = 5,
  ArchiveMissing = 6,
  IndexOutOfRange = 7,
  EmptyRecord = 8,
  SourceUnavailable = 9,
  UnsupportedLayout = 10,
  MultiTilePlacementUnverified = 11,
  AmbiguousFootprint = 12,
  IncompleteFootprint = 13,
  AnchorUnresolved = 14,
  UnsupportedFootprintSize = 15,
  MirrorUnverified = 16,
  DecodeFailed = 17,
  SubtilePositionInvalid = 18,
  ConflictingFootprint = 19,
};

std::string_view stored_status_name(StoredStatus status);

enum class FootprintPolicy : std::uint32_t { Disabled = 0, Isolated = 1, EdgeByte = 2, EdgeByte4x4 = 3 };

std::string_view footprint_policy_name(FootprintPolicy policy);

// A cell's candidate byte: its position inside its footprint and the draw marker.
struct MapSubtileMetadata {
  std::uint8_t raw = 0;
  std::uint8_t part_x = 0;
  std::uint8_t part_y = 0;
  bool draw_marker_candidate = false;
  std::uint8_t unknown_bits = 0;  // bit 7 kept in place: 0 or 0x80
};

struct StoredCell {
  GridCell cell{};
  std::uint64_t storage_index = 0;
  std::uint32_t stored_id = 0;
  std::uint64_t logical_offset = 0;
  std::uint32_t terrain = 0;
  std::uint32_t objects = 0;
  std::uint8_t candidate_byte = 0;
  std::optional<MapSubtileMetadata> subtile;
  std::optional<GridCell> metadata_origin;
  bool offmap_bit = false;
  std::uint32_t slot = 0;
  std::uint32_t local_index = 0;
  std::uint32_t system_record_skip = 0;
  std::optional<std::uint32_t> physical_record;
  std::optional<std::uint64_t> asset_index;
  std::optional<std::uint64_t> footprint_index;
  GraphicsIdStatus lookup_status = GraphicsIdStatus::UnregisteredSlot;
  bool record_present = false;
  bool source_ranges_valid = false;
  bool footprint_supported = false;
  StoredStatus render_status = StoredStatus::Excluded;
  scene::Point world{};         // top corner of the cell's diamond
  scene::Point image_origin{};  // top-left corner of the image that draws the cell
};

struct StoredAsset {
  assets::AssetRecord record;  // a copy, so the plan outlives the catalogs
  StoredStatus status = StoredStatus::Excluded;
  bool decode_attempted = false;
  bool decode_success = false;
  std::string decode_error;
};

struct PlacedFootprint {
  std::uint64_t instance = 0;
  std::uint64_t asset_index = 0;
  GridCell origin{};  // the square's corner with the smallest x and y
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint64_t> cells;  // positions in the plan's cells
  std::optional<GridCell> draw_cell_candidate;
  scene::Point image_origin{};
  std::string_view placement_rule;
  StoredStatus status = StoredStatus::DecodePending;
};

struct StoredGraphicsPlan {
  std::string root;  // the canonical data folder
  StoredGraphicsProfile profile = StoredGraphicsProfile::RuntimeTable;
  std::vector<StoredCell> cells;  // playable cells in drawing order
  std::vector<StoredAsset> assets;
  std::vector<PlacedFootprint> footprints;
  bool multi_tile_preview = false;
  FootprintPolicy footprint_policy = FootprintPolicy::Disabled;
  std::uint64_t marker_deviations = 0;
  std::uint64_t unknown_bit_cells = 0;
  std::vector<StoredStatus> statuses;                 // by storage index
  std::vector<std::optional<std::uint64_t>> cell_index;  // by storage index
  std::uint32_t offset = 0;
  MaskComparison mask_comparison;
  std::uint64_t excluded = 0;
  std::uint64_t texture_uploads = 0;
  std::uint64_t decoded_assets = 0;
  std::uint64_t logical_texture_bytes = 0;

  // The playable cell at a storage cell, or null.
  const StoredCell* at(GridCell cell) const;
  std::map<std::string, std::uint64_t> status_counts() const;
  // Cells whose status agrees with their footprint's, while that is pending or rendered.
  std::uint64_t covered_cells() const;
  std::uint64_t footprint_count(std::uint32_t side) const;
  std::map<std::uint32_t, std::uint64_t> footprint_histogram() const;
};

StoredGraphicsPlan make_stored_graphics_plan(const ParsedVeyrandMap& map,
                                             const MapGraphicCandidates& candidates,
                                             const MapGeometry& geometry,
                                             const ArchiveRegistrations& registrations,
                                             FootprintPolicy policy,
                                             StoredGraphicsProfile profile);

// Builds from the Terrain and Elevation registrations alone, under the base profile.
StoredGraphicsPlan make_stored_graphics_plan(const ParsedVeyrandMap& map,
                                             const MapGraphicCandidates& candidates,
                                             const MapGeometry& geometry,
                                             const assets::AssetCatalog& terrain_catalog,
                                             const RuntimeArchiveLayout& terrain_layout,
                                             const assets::AssetCatalog& elevation_catalog,
                                             const RuntimeArchiveLayout& elevation_layout,
                                             FootprintPolicy policy);

// As above; true means the isolated policy, false disabled.
StoredGraphicsPlan make_stored_graphics_plan(const ParsedVeyrandMap& map,
                                             const MapGraphicCandidates& candidates,
                                             const MapGeometry& geometry,
                                             const assets::AssetCatalog& terrain_catalog,
                                             const RuntimeArchiveLayout& terrain_layout,
                                             const assets::AssetCatalog& elevation_catalog,
                                             const RuntimeArchiveLayout& elevation_layout,
                                             bool multi_tile_preview);

// Top-left corner of an image whose bottom edge lies on the bottom corner of the diamond
// of one cell, of a 2 x 2 square, or of a square of the given side, drawn from its top
// corner at the world point.
scene::Point stored_image_origin(scene::Point world, std::uint32_t width, std::uint32_t height);
scene::Point stored_two_by_two_image_origin(scene::Point world, std::uint32_t width,
                                            std::uint32_t height);
scene::Point stored_square_image_origin(scene::Point world, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t side);

// Whether any of a width x height image at the world point can be on screen.
bool stored_rect_visible(scene::Point origin, std::uint32_t width, std::uint32_t height,
                         const scene::Camera2D& camera);

}  // namespace dunmarrow::maps
