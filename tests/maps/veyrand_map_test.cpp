// Probing parts, and reading the terrain, object and candidate layers of the map part.
#include "maps/veyrand_map.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/map_writer.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::maps {
namespace {

using fixtures::Bytes;

// Wraps one part as a standalone container, so the probe and the readers are called with part
// index 0.
VeyrandContainer standalone(const Bytes& part) {
  return VeyrandContainer::from_bytes(fixtures::write_standalone_map(part));
}

// Writes a part of exactly size bytes carrying the given declared size, so each case can cut the
// header or the layers at a chosen length.
Bytes signed_header(std::size_t size, std::uint32_t declared) {
  fixtures::MapPartDescription description;
  description.declared_size = declared;
  description.part_bytes = size;
  return fixtures::write_map_part(description);
}

// Each cell's word is base plus its storage index, so reading a wrong cell or layer shows in the
// value.
std::vector<std::uint32_t> numbered(std::uint32_t base) {
  std::vector<std::uint32_t> words(fixtures::map_grid_cells);
  for (std::size_t cell = 0; cell < words.size(); ++cell) words[cell] = base + static_cast<std::uint32_t>(cell);
  return words;
}

struct ProbeCase {
  std::string name;
  Bytes part;
  PartProfile profile;
  std::uint32_t declared_size;
  std::string reason;
};

TEST(ProbeMapPart, ClassifiesPartsByTheirHeader) {
  Bytes saved = fixtures::saved_game_part(100);
  saved[2] = 0x05;
  // wrong_signature below changes one byte that lies within the signature, since even seven
  // signature bytes are not enough.
  Bytes wrong_signature = signed_header(200, 84);
  wrong_signature[3] = 0xCB;
  // Declared size 0 reports 0 and 229 reports 229, so an out-of-range size is still returned.
  // 677327 is the object layer's end, 469391 + 4 * 51984, and one byte less is refused. Size 100
  // passes, since probing checks only the 1..228 range and not the sizes the textured view
  // supports.
  const std::vector<ProbeCase> cases = {
      {"saved game", saved, PartProfile::SavedGameUnsupported, 0, "savegame prefix; outside current scope"},
      {"one byte", Bytes{0x05}, PartProfile::UnknownPart, 0, "map signature absent"},
      {"seven signature bytes", signed_header(7, 84), PartProfile::UnknownPart, 0, "map signature absent"},
      {"other signature", wrong_signature, PartProfile::UnknownPart, 0, "map signature absent"},
      {"87-byte header", signed_header(87, 84), PartProfile::UnsupportedMapProfile, 0,
       "map header is shorter than 88 bytes"},
      {"declared size 0", signed_header(88, 0), PartProfile::UnsupportedMapProfile, 0,
       "declared map size is outside 1..228"},
      {"declared size 229", signed_header(88, 229), PartProfile::UnsupportedMapProfile, 229,
       "declared map size is outside 1..228"},
      {"one byte short of the object layer", signed_header(677326, 112), PartProfile::UnsupportedMapProfile, 112,
       "terrain or object layer exceeds uncompressed part"},
      {"ends with the object layer", signed_header(677327, 228), PartProfile::VeyrandMapV1StorageGrid, 228,
       "signature, map size, and layer ranges match supported profile"},
      {"unsupported declared size", signed_header(677327, 100), PartProfile::VeyrandMapV1StorageGrid, 100,
       "signature, map size, and layer ranges match supported profile"},
  };
  for (const auto& probe_case : cases) {
    SCOPED_TRACE(probe_case.name);
    const PartProbe probe = probe_map_part(standalone(probe_case.part), 0);
    EXPECT_EQ(probe.profile, probe_case.profile);
    EXPECT_EQ(probe.declared_size, probe_case.declared_size);
    EXPECT_EQ(probe.reason, probe_case.reason);
  }
  // A standalone container has only part 0.
  EXPECT_THROW_MSG(probe_map_part(standalone(saved), 1), ContainerError, "part index is outside container");
}

TEST(ProbeMapPart, NamesProfiles) {
  EXPECT_EQ(part_profile_name(PartProfile::VeyrandMapV1StorageGrid), "veyrand_map_v1_storage_grid");
  EXPECT_EQ(part_profile_name(PartProfile::SavedGameUnsupported), "saved_game_unsupported");
  EXPECT_EQ(part_profile_name(PartProfile::UnknownPart), "unknown_part");
  EXPECT_EQ(part_profile_name(PartProfile::UnsupportedMapProfile), "unsupported_map_profile");
  // An enumerator value with no name falls back to unknown_part.
  EXPECT_EQ(part_profile_name(static_cast<PartProfile>(9)), "unknown_part");
}

TEST(ReadVeyrandMap, ReadsTerrainAndObjectWordsByCell) {
  fixtures::MapPartDescription description;
  description.declared_size = 140;
  description.terrain = numbered(0x10000000);
  description.objects = numbered(0x20000000);
  const auto map = read_veyrand_map(standalone(fixtures::write_map_part(description)), 0);

  EXPECT_EQ(map.part_index, 0u);
  // A full part is 677327 bytes, ending with the object layer.
  EXPECT_EQ(map.part_size, 677327u);
  EXPECT_EQ(map.storage_width, 228u);
  EXPECT_EQ(map.storage_height, 228u);
  EXPECT_EQ(map.declared_size, 140u);
  // Terrain words start at 261455 and run 4 * 51984 bytes to 469391, where the object words start.
  EXPECT_EQ(map.terrain.offset, 261455u);
  EXPECT_EQ(map.objects.offset, 469391u);
  EXPECT_EQ(map.terrain.words, description.terrain);
  // Cell (5, 3) is storage index 5 + 228 * 3 = 689.
  EXPECT_EQ(map.terrain_at(5, 3), 0x10000000u + 5 + 228 * 3);
  EXPECT_EQ(map.object_at(227, 227), 0x20000000u + 51983);
  EXPECT_EQ(map.terrain_cell_offset(0, 0), 261455u);
  // A cell's byte offset is its layer offset plus 4 times its storage index; (227, 227) is the
  // last index, 51983.
  EXPECT_EQ(map.object_cell_offset(227, 227), 469391u + 4 * 51983);
  // Coordinates range over 0..227, and 228 in either one is refused.
  EXPECT_THROW_MSG(map.terrain_at(228, 0), std::out_of_range, "storage-grid cell is outside 228x228");
  EXPECT_THROW(map.object_at(0, 228), std::out_of_range);
  EXPECT_THROW(map.terrain_cell_offset(0, 228), std::out_of_range);
}

TEST(ReadVeyrandMap, RefusesOtherProfilesWithThePartIndex) {
  fixtures::MapContainerDescription description;
  // Part 0 is a default map part with declared size 84, and part 1 is a saved game.
  description.parts = {fixtures::split_into_blocks(fixtures::write_map_part({})),
                       fixtures::split_into_blocks(fixtures::saved_game_part())};
  const auto container = VeyrandContainer::from_bytes(fixtures::write_map_container(description));
  EXPECT_EQ(read_veyrand_map(container, 0).declared_size, 84u);
  // Each reader repeats why the part was refused: read_veyrand_map prefixes the part index, and
  // the candidate and auxiliary readers name what they require.
  EXPECT_THROW_MSG(read_veyrand_map(container, 1), UnsupportedMapProfile,
                   "part 1: savegame prefix; outside current scope");
  EXPECT_THROW_MSG(read_map_graphic_candidates(container, 1), UnsupportedMapProfile,
                   "candidate layers require the supported map profile: savegame prefix; outside current scope");
  EXPECT_THROW_MSG(read_auxiliary_map_byte(container, 1, 0, 0), UnsupportedMapProfile,
                   "auxiliary byte requires the supported map profile: savegame prefix; outside current scope");
}

TEST(ReadMapGraphicCandidates, ReadsOnlyTheBlocksUnderItsLayers) {
  fixtures::MapPartDescription description;
  description.graphics_ids = numbered(0x30000000);
  description.candidate_bytes.resize(fixtures::map_grid_cells);
  for (std::size_t cell = 0; cell < fixtures::map_grid_cells; ++cell) {
    description.candidate_bytes[cell] = static_cast<std::uint8_t>(cell * 7);
  }
  auto part = fixtures::split_into_blocks(fixtures::write_map_part(description));
  // Block 10 lies inside the terrain layer only (bytes 327680..360448).
  part.blocks[10].payload = Bytes(20, 0xFF);
  fixtures::MapContainerDescription frame;
  frame.parts.push_back(part);
  const auto container = VeyrandContainer::from_bytes(fixtures::write_map_container(frame));

  // The candidate words and bytes lie below the terrain layer, so the damaged block is never read
  // here.
  const auto candidates = read_map_graphic_candidates(container, 0);
  EXPECT_EQ(candidates.words, description.graphics_ids);
  EXPECT_EQ(candidates.bytes, description.candidate_bytes);
  // (3, 2) is storage index 3 + 228 * 2 = 459.
  EXPECT_EQ(candidates.cell_index(3, 2), 3u + 456);
  EXPECT_EQ(candidates.word_at(3, 2), 0x30000000u + 459);
  // The byte at cell 1 is 1 * 7.
  EXPECT_EQ(candidates.byte_at(1, 0), 7u);
  // Candidate words start at 1535, so cell 1's word sits at 1535 + 4. The byte layer follows at
  // 1535 + 4 * 51984 = 209471 and ends at 261455, where terrain begins.
  EXPECT_EQ(candidates.word_offset(1, 0), 1539u);
  EXPECT_EQ(candidates.byte_offset(0, 1), 209471u + 228);
  EXPECT_THROW_MSG(candidates.word_at(0, 228), std::out_of_range, "candidate storage cell is outside 228x228");
  EXPECT_THROW(candidates.byte_offset(228, 0), std::out_of_range);
  // Reading the map itself inflates the terrain layer and so reaches the damaged block.
  EXPECT_THROW(read_veyrand_map(container, 0), ContainerError);
}

TEST(ReadMapGraphicCandidates, DecodingNeedsWholeLayers) {
  // Whole layers are 4 * 51984 = 207936 id bytes and 51984 candidate bytes.
  const Bytes ids(207936, 0);
  const Bytes bytes(51984, 0);
  EXPECT_EQ(decode_map_graphic_candidates(ids, bytes).words.size(), 51984u);
  EXPECT_THROW_MSG(decode_map_graphic_candidates(Bytes(207935, 0), bytes), UnsupportedMapProfile,
                   "truncated candidate-layer range");
  // One byte over is refused, just as one byte short is.
  EXPECT_THROW(decode_map_graphic_candidates(ids, Bytes(51985, 0)), UnsupportedMapProfile);
}

TEST(ReadAuxiliaryMapByte, NeedsTheAuxiliaryLayer) {
  fixtures::MapPartDescription description;
  description.auxiliary_bytes.assign(fixtures::map_grid_cells, 0);
  // Cell (5, 6) is storage index 5 + 228 * 6 = 1373.
  description.auxiliary_bytes[5 + 228 * 6] = 0xAB;
  EXPECT_EQ(read_auxiliary_map_byte(standalone(fixtures::write_map_part(description)), 0, 5, 6), 0xAB);
  EXPECT_THROW_MSG(read_auxiliary_map_byte(standalone(fixtures::write_map_part(description)), 0, 228, 0),
                   std::out_of_range, "auxiliary byte cell is outside 228x228");

  // A part without auxiliary bytes ends at the object layer. Its candidates still read, but the
  // auxiliary byte lies past the part's end.
  const auto without = standalone(fixtures::write_map_part({}));
  EXPECT_EQ(read_map_graphic_candidates(without, 0).bytes.size(), 51984u);
  EXPECT_THROW_MSG(read_auxiliary_map_byte(without, 0, 0, 0), ContainerError, "logical read range exceeds part 0");
}

}  // namespace
}  // namespace dunmarrow::maps
