// Probing container parts and reading the layers of the supported map part.
#include "maps/veyrand_map.h"

#include <algorithm>
#include <array>
#include <string>

namespace dunmarrow::maps {
namespace {

// Compared against the first 8 bytes of the part.
constexpr std::array<std::uint8_t, 8> map_signature{0x05, 0x00, 0xFE, 0xCA, 0x00, 0x00, 0x02, 0x00};
// A layer of 228 x 228 little-endian words is 207936 bytes.
constexpr std::uint64_t layer_word_bytes = stored_grid_cells * 4;

// No bounds check is made here; callers pass spans already sized to hold the word.
std::uint32_t word_at_offset(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::vector<std::uint32_t> decode_words(std::span<const std::uint8_t> bytes) {
  // Any trailing bytes short of a whole word are dropped.
  std::vector<std::uint32_t> words(bytes.size() / 4);
  for (std::size_t index = 0; index < words.size(); ++index) {
    words[index] = word_at_offset(bytes, index * 4);
  }
  return words;
}

MapLayer read_layer(std::span<const std::uint8_t> part, std::uint64_t offset) {
  // Written as a subtraction so that a large offset cannot overflow.
  if (offset > part.size() || part.size() - offset < layer_word_bytes) {
    throw UnsupportedMapProfile("declared map profile has a truncated 228x228 uint32 layer");
  }
  return {offset, decode_words(part.subspan(static_cast<std::size_t>(offset),
                                            static_cast<std::size_t>(layer_word_bytes)))};
}

std::size_t storage_index(std::uint32_t x, std::uint32_t y, const char* message) {
  if (x >= stored_grid_width || y >= stored_grid_height) throw std::out_of_range(message);
  // Row-major in x, e.g. (3, 1) maps to 3 + 228 * 1 = 231. Coordinates are checked against storage
  // size, not against the declared map size.
  return static_cast<std::size_t>(x) + static_cast<std::size_t>(stored_grid_width) * y;
}

std::size_t map_cell(std::uint32_t x, std::uint32_t y) {
  return storage_index(x, y, "storage-grid cell is outside 228x228");
}

std::size_t candidate_cell(std::uint32_t x, std::uint32_t y) {
  return storage_index(x, y, "candidate storage cell is outside 228x228");
}

// A layer that was built short by hand is an invariant break, not an input fault.
template <typename Value>
Value layer_value(const std::vector<Value>& values, std::size_t index) {
  if (index >= values.size()) throw std::logic_error("map layer is shorter than the storage grid");
  return values[index];
}

}  // namespace

std::string part_profile_name(PartProfile profile) {
  switch (profile) {
    case PartProfile::VeyrandMapV1StorageGrid: return "veyrand_map_v1_storage_grid";
    case PartProfile::SavedGameUnsupported: return "saved_game_unsupported";
    case PartProfile::UnknownPart: return "unknown_part";
    case PartProfile::UnsupportedMapProfile: return "unsupported_map_profile";
  }
  // Reached only for a value cast into the enumeration from outside its enumerators.
  return "unknown_part";
}

PartProbe probe_map_part(const VeyrandContainer& container, std::size_t part_index) {
  if (part_index >= container.parts.size()) throw ContainerError("part index is outside container");
  const std::uint64_t part_size = container.parts[part_index].uncompressed_size;
  // A part shorter than 88 bytes yields a shorter header rather than a read error.
  const std::vector<std::uint8_t> header =
      container.read_range(part_index, 0, std::min(part_size, map_header_bytes));
  if (header.size() < 2) return {PartProfile::UnknownPart, 0, "map signature absent"};
  // The savegame prefix is tested before the signature, so such parts get their own profile
  // instead of being reported as unknown.
  if (header[0] == 0x13 && header[1] == 0x00) {
    return {PartProfile::SavedGameUnsupported, 0, "savegame prefix; outside current scope"};
  }
  if (header.size() < map_signature.size() ||
      !std::equal(map_signature.begin(), map_signature.end(), header.begin())) {
    return {PartProfile::UnknownPart, 0, "map signature absent"};
  }
  if (header.size() < map_header_bytes) {
    return {PartProfile::UnsupportedMapProfile, 0, "map header is shorter than 88 bytes"};
  }
  // The declared size is the last word of the 88-byte header.
  const std::uint32_t declared = word_at_offset(header, map_declared_size_offset);
  if (declared == 0 || declared > stored_grid_width) {
    return {PartProfile::UnsupportedMapProfile, declared, "declared map size is outside 1..228"};
  }
  // Only the terrain and object layers are covered by this size; the graphics and auxiliary ranges
  // are bounded later by read_range.
  if (part_size < map_min_part_bytes) {
    return {PartProfile::UnsupportedMapProfile, declared,
            "terrain or object layer exceeds uncompressed part"};
  }
  return {PartProfile::VeyrandMapV1StorageGrid, declared,
          "signature, map size, and layer ranges match supported profile"};
}

ParsedVeyrandMap read_veyrand_map(const VeyrandContainer& container, std::size_t part_index) {
  const PartProbe probe = probe_map_part(container, part_index);
  if (probe.profile != PartProfile::VeyrandMapV1StorageGrid) {
    throw UnsupportedMapProfile("part " + std::to_string(part_index) + ": " + probe.reason);
  }
  // The whole part is inflated. read_layer repeats the range check, so a short part throws
  // UnsupportedMapProfile.
  const std::vector<std::uint8_t> part = container.read_part(part_index);
  ParsedVeyrandMap map;
  map.part_index = part_index;
  map.part_size = part.size();
  map.declared_size = probe.declared_size;
  map.terrain = read_layer(part, map_terrain_offset);
  map.objects = read_layer(part, map_object_offset);
  return map;
}

MapGraphicCandidates read_map_graphic_candidates(const VeyrandContainer& container,
                                                 std::size_t part_index) {
  const PartProbe probe = probe_map_part(container, part_index);
  if (probe.profile != PartProfile::VeyrandMapV1StorageGrid) {
    throw UnsupportedMapProfile("candidate layers require the supported map profile: " +
                                probe.reason);
  }
  // Both ranges end before the terrain layer, inside the minimum part size the probe has already
  // confirmed.
  const std::vector<std::uint8_t> ids =
      container.read_range(part_index, map_graphics_id_offset, layer_word_bytes);
  const std::vector<std::uint8_t> bytes =
      container.read_range(part_index, map_candidate_byte_offset, stored_grid_cells);
  return decode_map_graphic_candidates(ids, bytes);
}

MapGraphicCandidates decode_map_graphic_candidates(std::span<const std::uint8_t> id_layer,
                                                   std::span<const std::uint8_t> byte_layer) {
  if (id_layer.size() != layer_word_bytes || byte_layer.size() != stored_grid_cells) {
    throw UnsupportedMapProfile("truncated candidate-layer range");
  }
  return {decode_words(id_layer), std::vector<std::uint8_t>(byte_layer.begin(), byte_layer.end())};
}

std::uint8_t read_auxiliary_map_byte(const VeyrandContainer& container, std::size_t part_index,
                                     std::uint32_t x, std::uint32_t y) {
  const PartProbe probe = probe_map_part(container, part_index);
  if (probe.profile != PartProfile::VeyrandMapV1StorageGrid) {
    throw UnsupportedMapProfile("auxiliary byte requires the supported map profile: " +
                                probe.reason);
  }
  const std::size_t index = storage_index(x, y, "auxiliary byte cell is outside 228x228");
  // The auxiliary layer extends past the probe's minimum part size, so a shorter part fails here
  // with a ContainerError from read_range.
  return container.read_range(part_index, map_auxiliary_byte_offset + index, 1).front();
}

// layer_value turns a hand-built short layer into a logic_error instead of an out-of-bounds read.
std::uint32_t ParsedVeyrandMap::terrain_at(std::uint32_t x, std::uint32_t y) const {
  return layer_value(terrain.words, map_cell(x, y));
}

std::uint32_t ParsedVeyrandMap::object_at(std::uint32_t x, std::uint32_t y) const {
  return layer_value(objects.words, map_cell(x, y));
}

std::uint64_t ParsedVeyrandMap::terrain_cell_offset(std::uint32_t x, std::uint32_t y) const {
  // The word's byte offset within the part, e.g. terrain (0, 1) is at 261455 + 4 * 228 = 262367.
  return terrain.offset + 4 * static_cast<std::uint64_t>(map_cell(x, y));
}

std::uint64_t ParsedVeyrandMap::object_cell_offset(std::uint32_t x, std::uint32_t y) const {
  return objects.offset + 4 * static_cast<std::uint64_t>(map_cell(x, y));
}

std::size_t MapGraphicCandidates::cell_index(std::uint32_t x, std::uint32_t y) const {
  return candidate_cell(x, y);
}

std::uint32_t MapGraphicCandidates::word_at(std::uint32_t x, std::uint32_t y) const {
  return layer_value(words, candidate_cell(x, y));
}

std::uint8_t MapGraphicCandidates::byte_at(std::uint32_t x, std::uint32_t y) const {
  return layer_value(bytes, candidate_cell(x, y));
}

std::uint64_t MapGraphicCandidates::word_offset(std::uint32_t x, std::uint32_t y) const {
  return map_graphics_id_offset + 4 * static_cast<std::uint64_t>(candidate_cell(x, y));
}

std::uint64_t MapGraphicCandidates::byte_offset(std::uint32_t x, std::uint32_t y) const {
  return map_candidate_byte_offset + static_cast<std::uint64_t>(candidate_cell(x, y));
}

}  // namespace dunmarrow::maps
