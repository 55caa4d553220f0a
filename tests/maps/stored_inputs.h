// Hand-built maps, catalogs and registrations for the stored graphics tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_catalog.h"
#include "maps/graphics_registration.h"
#include "maps/map_geometry.h"
#include "maps/stored_graphics_plan.h"
#include "maps/veyrand_map.h"

namespace dunmarrow::maps::testing {

inline constexpr std::uint32_t plain_land = 0x80;
inline constexpr std::uint32_t offmap_land = 0x80000;

// Graphics id of a local record index in a slot.
constexpr std::uint32_t graphics_id(std::uint32_t slot, std::uint32_t local) {
  return (slot << 14) | local;
}

// A map of a declared size: plain land inside the playable area, the off-map bit outside,
// every graphics id 0 (slot 0, unregistered) until set.
struct HandMap {
  ParsedVeyrandMap map;
  MapGraphicCandidates candidates;
  MapGeometry geometry;

  explicit HandMap(std::uint32_t declared_size = 84) : geometry(declared_size) {
    map.declared_size = declared_size;
    map.terrain.offset = 261455;
    map.objects.offset = 469391;
    map.terrain.words.assign(51984, offmap_land);
    map.objects.words.assign(51984, 0);
    candidates.words.assign(51984, 0);
    candidates.bytes.assign(51984, 0);
    for (std::uint32_t y = 0; y < 228; ++y) {
      for (std::uint32_t x = 0; x < 228; ++x) {
        if (geometry.contains(GridCell{x, y})) {
          map.terrain.words[y * 228 + x] = plain_land;
        }
      }
    }
  }

  void set(std::uint32_t x, std::uint32_t y, std::uint32_t id, std::uint8_t byte = 0) {
    candidates.words[y * 228 + x] = id;
    candidates.bytes[y * 228 + x] = byte;
  }
  void set_terrain(std::uint32_t x, std::uint32_t y, std::uint32_t terrain, std::uint32_t objects) {
    map.terrain.words[y * 228 + x] = terrain;
    map.objects.words[y * 228 + x] = objects;
  }
};

// A catalogued type-30 tile that passes the single-cell rule and every source test.
inline assets::AssetRecord tile_record(std::uint32_t index, std::int16_t width = 78,
                                       std::int16_t height = 40,
                                       std::uint32_t uncompressed_length = 3200,
                                       std::uint8_t size_flag = 1) {
  assets::AssetRecord record;
  record.archive = std::string(terrain_archive_path);
  record.index = index;
  record.version = 213;
  record.type = 30;
  record.kind = assets::Sg3ImageKind::Isometric;
  record.width = width;
  record.height = height;
  record.data_length = uncompressed_length;
  record.uncompressed_length = uncompressed_length;
  record.size_flag = size_flag;
  record.color_bounds = assets::AssetRangeStatus::InBounds;
  record.alpha_bounds = assets::AssetRangeStatus::NotPresent;
  record.color_in_bounds = true;
  record.metadata_consistent = true;
  record.decodable = true;
  return record;
}

inline assets::AssetRecord two_by_two_record(std::uint32_t index) {
  return tile_record(index, 158, 80, 12800, 2);
}
inline assets::AssetRecord four_by_four_record(std::uint32_t index) {
  return tile_record(index, 318, 160, 51200, 4);
}

// A verified layout without the system group: local index L is physical record L + 1.
inline RuntimeArchiveLayout plain_layout(std::uint32_t slot, std::uint32_t image_count) {
  RuntimeArchiveLayout layout;
  layout.slot = slot;
  layout.verified = true;
  layout.version = 213;
  layout.image_count = image_count;
  layout.used_record_count = image_count - 1;
  layout.local_record_count = image_count - 1;
  layout.first_physical_record = 1;
  return layout;
}

// Registrations of slots 3 and 16 whose catalogs hold the given records; record 0 of
// each archive is never reached by an id.
struct HandRegistrations {
  ArchiveRegistrations registrations;

  explicit HandRegistrations(std::vector<assets::AssetRecord> terrain_records,
                             std::vector<assets::AssetRecord> elevation_records = {}) {
    add(terrain_slot, terrain_archive_path, std::move(terrain_records));
    for (assets::AssetRecord& record : elevation_records) {
      record.archive = std::string(elevation_archive_path);
    }
    add(elevation_slot, elevation_archive_path, std::move(elevation_records));
  }

  void add(std::uint32_t slot, std::string_view path, std::vector<assets::AssetRecord> records) {
    // Slot 0 of every archive stays unreachable, and one record past the used ones.
    records.insert(records.begin(), tile_record(0));
    records.push_back(tile_record(static_cast<std::uint32_t>(records.size())));
    for (std::size_t index = 0; index < records.size(); ++index) {
      records[index].index = static_cast<std::uint32_t>(index);
      records[index].archive = std::string(path);
    }
    StoredArchiveRegistration registration;
    registration.slot = slot;
    registration.archive_path = std::string(path);
    registration.layout = plain_layout(slot, static_cast<std::uint32_t>(records.size()));
    registration.catalog = assets::AssetCatalog{};
    registration.catalog->root = "/data";
    registration.catalog->archive_count = 1;
    registration.catalog->records = std::move(records);
    registrations[slot] = std::move(registration);
  }
};

}  // namespace dunmarrow::maps::testing
