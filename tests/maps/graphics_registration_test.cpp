// Tests for graphics id lookup, runtime archive layouts and the archive registrations.
#include "maps/graphics_registration.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "stored_inputs.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::maps {
namespace {

namespace fs = std::filesystem;
using testing::graphics_id;
using testing::tile_record;

// Tests four things: how a runtime archive layout is built from an SG3 archive header, how
// graphics ids resolve through per-slot registrations to catalog records, the name and path
// helpers, and loading registrations from a data folder on disk. ArchiveShape, shape and
// archive_of build in-memory archives, and each table case varies a single header field from the
// accepted default. The table-driven tests wrap each case in SCOPED_TRACE so a failure names its
// case. The fixture writes a plain terrain archive and an elevation archive with a system group
// before each test. Its load helper passes the HandMap's candidates and geometry, so changing a
// map cell changes which slots get registered.
struct ArchiveShape {
  std::string first_group;  // empty: no group
  std::uint32_t used_record_count = 250;
  std::uint32_t version = 213;
  std::uint32_t group_records = 200;
  std::uint32_t image_count = 300;
};

// The defaults give a version 213 archive with 250 of its 300 images used and no group.
// image_count is always 300, so a used count of 300 means every record is used.
ArchiveShape shape(std::string first_group = "", std::uint32_t used = 250,
                   std::uint32_t version = 213, std::uint32_t group_records = 200) {
  return ArchiveShape{std::move(first_group), used, version, group_records, 300};
}

// The archive's images vector is sized to image_count so the two counts agree. The miscounted case
// below breaks this on purpose by popping one image.
assets::Sg3Archive archive_of(const ArchiveShape& shape) {
  assets::Sg3Archive archive;
  archive.version = shape.version;
  archive.image_count = shape.image_count;
  archive.used_record_count = shape.used_record_count;
  archive.images.resize(shape.image_count);
  // The group is added only when a name is given, and it always spans records 1 to 200. Only its
  // record_count varies between cases, so a 199-record group can be tested.
  if (!shape.first_group.empty()) {
    assets::Sg3Group group;
    group.name = shape.first_group;
    group.record_count = shape.group_records;
    group.first_record = 1;
    group.last_record = 200;
    archive.groups.push_back(group);
    archive.group_count = 1;
  }
  archive.index_table[0] = 150;
  archive.index_table[1] = 250;
  archive.index_table[2] = 0x8000 | 250;
  return archive;
}

// A layout is returned only for the accepted combinations of slot, evidence and header. For every
// layout that is returned, this loop checks the mapping from local to physical record numbers.
TEST(RuntimeLayoutTest, BuildsLayoutsOnlyForVerifiedArchives) {
  struct Case {
    std::string name;
    std::uint32_t slot;
    RuntimeLayoutEvidence evidence;
    ArchiveShape shape;
    // Holds the expected system_record_skip, where nullopt means no layout may be built.
    std::optional<std::uint32_t> skip;  // none: no layout
  };
  const RuntimeLayoutEvidence none = RuntimeLayoutEvidence::None;
  const RuntimeLayoutEvidence table = RuntimeLayoutEvidence::Slot8Table;
  // Slots 3 and 16 skip 200 records only for a group name that matches exactly, and take skip 0
  // otherwise. Slot 8 also needs Slot8Table evidence, the exact name and a group of exactly 200
  // records. Any other slot, version 214, all 300 records used, or a system group with only 199
  // used each get no layout.
  const std::vector<Case> cases = {
      {"terrain without system group", 3, none, shape(), 0},
      {"terrain with system group", 3, none, shape("Zeus_system.bmp"), 200},
      {"elevation, group name in other case", 16, none, shape("zeus_system.bmp"), 0},
      {"slot 8 with evidence", 8, table, shape("Zeus_system.bmp"), 200},
      {"slot 8 without evidence", 8, none, shape("Zeus_system.bmp"), std::nullopt},
      {"slot 8, group name in other case", 8, table, shape("zeus_system.bmp"),
       std::nullopt},
      {"slot 8, system group of 199 records", 8, table,
       shape("Zeus_system.bmp", 250, 213, 199), std::nullopt},
      {"slot 8 without groups", 8, table, shape(), std::nullopt},
      {"another slot", 5, table, shape(), std::nullopt},
      {"version 214", 3, none, shape("", 250, 214), std::nullopt},
      {"all records used", 3, none, shape("", 300), std::nullopt},
      {"system group, 199 used", 3, none, shape("Zeus_system.bmp", 199), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layout = build_runtime_archive_layout(c.slot, archive_of(c.shape), c.evidence);
    // Presence is asserted before *c.skip is dereferenced below, so a case with no layout never
    // reads the skip.
    ASSERT_EQ(layout.has_value(), c.skip.has_value());
    if (!layout) {
      continue;
    }
    EXPECT_TRUE(layout->verified);
    EXPECT_EQ(layout->slot, c.slot);
    EXPECT_EQ(layout->system_record_skip, *c.skip);
    EXPECT_EQ(layout->system_group, *c.skip == 200);
    EXPECT_EQ(layout->first_group_name, c.shape.first_group);
    // With 250 used records, this is 250 local records without a skip and 50 with the 200-record
    // skip.
    EXPECT_EQ(layout->local_record_count, 250 - *c.skip);
    // Physical numbering starts after the skipped records and at 1, so physical record 0 is never
    // a local record. The first physical record is 1 without a skip or 201 with one.
    EXPECT_EQ(layout->first_physical_record, *c.skip + 1);
    // Local 5 is physical 206 behind the system group and 6 without it.
    EXPECT_EQ(layout->physical_record_for_local(5), *c.skip + 6);
    // Both mappings end on physical record 250, the last used one. For example, 49 + 201 = 250.
    EXPECT_EQ(layout->physical_record_for_local(layout->local_record_count - 1), 250u);
    // local_record_count is one past the last valid local index, so looking it up yields no
    // record.
    EXPECT_FALSE(layout->physical_record_for_local(layout->local_record_count).has_value());
  }
  // After the pop, images.size() is 299 against an image_count of 300, and the layout is refused
  // even though every other field is acceptable.
  assets::Sg3Archive miscounted = archive_of(shape());
  miscounted.images.pop_back();
  EXPECT_FALSE(build_runtime_archive_layout(3, miscounted, none).has_value());

  // The layout reports the system group with group_index 1 and physical record 250. That record
  // maps to local 49, which is 250 minus the first physical record 201.
  const auto layout = build_runtime_archive_layout(3, archive_of(shape("Zeus_system.bmp")), none);
  ASSERT_EQ(layout->groups.size(), 1u);
  EXPECT_EQ(layout->groups[0].group_index, 1u);
  EXPECT_EQ(layout->groups[0].table_offset, 82u);
  EXPECT_EQ(layout->groups[0].physical_record, 250u);
  EXPECT_EQ(layout->groups[0].local_record, 49u);
}

TEST(GraphicsIdLookupTest, ResolvesIdsThroughTheRegistrations) {
  std::vector<assets::AssetRecord> records(6, tile_record(0));
  // Records 2, 3 and 4 each fail one check in turn: zero width, unavailable colour bounds, then
  // not decodable. Records 0, 1 and 5 stay valid.
  records[2].width = 0;
  records[3].color_bounds = assets::AssetRangeStatus::SourceUnavailable;
  records[4].decodable = false;
  // Setting index to the position lets the tests identify which record a lookup returned.
  for (std::uint32_t index = 0; index < records.size(); ++index) {
    records[index].index = index;
  }
  assets::AssetCatalog catalog;
  catalog.root = "/data";
  catalog.records = records;
  const RuntimeArchiveLayout layout = testing::plain_layout(3, 6);  // local L: physical L + 1
  // Each copy differs from the good layout in one field only, and each must make the registration
  // unverified rather than resolve.
  RuntimeArchiveLayout wrong_slot = layout;
  wrong_slot.slot = 16;
  RuntimeArchiveLayout wrong_version = layout;
  wrong_version.version = 214;
  RuntimeArchiveLayout unverified = layout;
  unverified.verified = false;
  RuntimeArchiveLayout miscounted = layout;
  miscounted.image_count = 7;

  struct Case {
    std::string name;
    std::uint32_t id;
    GraphicsArchiveRegistration registration;
    GraphicsIdStatus expected;
    std::uint32_t slot;
    std::uint32_t local;
    std::optional<std::uint32_t> physical;
  };
  // This is the working registration. The archive-missing case sets its third flag to true and
  // passes null pointers instead.
  const GraphicsArchiveRegistration good{&catalog, &layout, false};
  // The cases follow the order of the checks. The high bit wins even over an otherwise good id and
  // reports slot 0 and local 0. Registration checks come before the range check, and the range
  // check comes before the per-record checks. For example, local 5 would be physical 6, which is
  // past the six records. Local 1 becomes physical 2, the zero-width record.
  const std::vector<Case> cases = {
      {"high bit", 0x80000000u, good, GraphicsIdStatus::UnsupportedHighBit, 0, 0, {}},
      {"high bit over a good id", 0x80000000u | graphics_id(3, 0), good,
       GraphicsIdStatus::UnsupportedHighBit, 0, 0, {}},
      {"unregistered slot", 0x00040000u, good, GraphicsIdStatus::UnregisteredSlot, 16, 0, {}},
      {"archive missing", graphics_id(3, 0), {nullptr, nullptr, true},
       GraphicsIdStatus::ArchiveMissing, 3, 0, {}},
      {"no catalog", graphics_id(3, 0), {nullptr, &layout, false},
       GraphicsIdStatus::UnverifiedRegistration, 3, 0, {}},
      {"no layout", graphics_id(3, 0), {&catalog, nullptr, false},
       GraphicsIdStatus::UnverifiedRegistration, 3, 0, {}},
      {"layout of another slot", graphics_id(3, 0), {&catalog, &wrong_slot, false},
       GraphicsIdStatus::UnverifiedRegistration, 3, 0, {}},
      {"layout of another version", graphics_id(3, 0), {&catalog, &wrong_version, false},
       GraphicsIdStatus::UnverifiedRegistration, 3, 0, {}},
      {"unverified layout", graphics_id(3, 0), {&catalog, &unverified, false},
       GraphicsIdStatus::UnverifiedRegistration, 3, 0, {}},
      {"catalog of another size", graphics_id(3, 0), {&catalog, &miscounted, false},
       GraphicsIdStatus::UnverifiedRegistration, 3, 0, {}},
      {"local index past the used records", graphics_id(3, 5), good,
       GraphicsIdStatus::IndexOutOfRange, 3, 5, {}},
      {"empty record", graphics_id(3, 1), good, GraphicsIdStatus::EmptyRecord, 3, 1, 2},
      {"source unavailable", graphics_id(3, 2), good, GraphicsIdStatus::SourceUnavailable, 3, 2, 3},
      {"undecodable", graphics_id(3, 3), good, GraphicsIdStatus::UnsupportedLayout, 3, 3, 4},
      {"decode candidate", graphics_id(3, 4), good, GraphicsIdStatus::DecodeCandidate, 3, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only slot 3 is registered, so an id decoding to slot 16 has no registration.
    const GraphicsRegistrationView view = {{3, c.registration}};
    const GraphicsIdHypothesis hypothesis = resolve_graphics_id_hypothesis(c.id, view);
    EXPECT_EQ(hypothesis.id, c.id);
    EXPECT_EQ(hypothesis.status, c.expected);
    EXPECT_EQ(hypothesis.slot, c.slot);
    EXPECT_EQ(hypothesis.local_index, c.local);
    // physical_record is set only for the record-level statuses, and the record pointer is
    // non-null exactly in those cases.
    EXPECT_EQ(hypothesis.physical_record, c.physical);
    if (c.physical) {
      ASSERT_NE(hypothesis.record, nullptr);
      EXPECT_EQ(hypothesis.record->index, *c.physical);
    } else {
      EXPECT_EQ(hypothesis.record, nullptr);
    }
  }

  // resolve_direct_candidate takes a physical index with no layout. Index 6 is past the six
  // records. Each later candidate passes the previous check and fails the next one: present,
  // non-empty, valid source ranges, then a supported layout.
  const DirectCandidate beyond = resolve_direct_candidate(catalog, 6);
  EXPECT_EQ(beyond.status, DirectCandidateStatus::IndexOutOfRange);
  EXPECT_FALSE(beyond.record_present);
  const DirectCandidate empty = resolve_direct_candidate(catalog, 2);
  EXPECT_TRUE(empty.record_present);
  EXPECT_FALSE(empty.record_nonempty);
  const DirectCandidate unavailable = resolve_direct_candidate(catalog, 3);
  EXPECT_TRUE(unavailable.record_nonempty);
  EXPECT_FALSE(unavailable.source_ranges_valid);
  const DirectCandidate unsupported = resolve_direct_candidate(catalog, 4);
  EXPECT_TRUE(unsupported.source_ranges_valid);
  EXPECT_EQ(unsupported.status, DirectCandidateStatus::UnsupportedLayout);
}

TEST(GraphicsIdLookupTest, NamesProfilesStatusesAndArchivePaths) {
  EXPECT_EQ(stored_graphics_profile_name(StoredGraphicsProfile::RuntimeTable),
            "exe-6373328b-v213-runtime-table");
  EXPECT_EQ(stored_graphics_profile_name(StoredGraphicsProfile::Slot8RuntimeTable),
            "exe-6373328b-v213-slot8-runtime-table");
  // An unknown profile value falls back to the plain runtime-table name. Unknown status values for
  // either status enum name themselves "invalid_status".
  EXPECT_EQ(stored_graphics_profile_name(static_cast<StoredGraphicsProfile>(7)),
            "exe-6373328b-v213-runtime-table");
  EXPECT_EQ(stored_graphics_slot8_profile, "exe-6373328b-v213-slot8-runtime-table");
  EXPECT_EQ(graphics_id_status_name(GraphicsIdStatus::UnverifiedRegistration),
            "unverified_registration");
  EXPECT_EQ(graphics_id_status_name(GraphicsIdStatus::DecodeCandidate), "decode_candidate");
  EXPECT_EQ(graphics_id_status_name(static_cast<GraphicsIdStatus>(9)), "invalid_status");
  EXPECT_EQ(direct_candidate_status_name(DirectCandidateStatus::SourceUnavailable),
            "source_unavailable");
  EXPECT_EQ(direct_candidate_status_name(static_cast<DirectCandidateStatus>(5)), "invalid_status");
  EXPECT_EQ(stored_registered_archive_path(3, StoredGraphicsProfile::RuntimeTable),
            "DATA/China_Terrain.sg3");
  EXPECT_EQ(stored_registered_archive_path(16, StoredGraphicsProfile::RuntimeTable),
            "DATA/China_Elevation.sg3");
  // Slot 8 has an archive path only under the slot-8 profile. Under that profile, slot 4 still has
  // none.
  EXPECT_FALSE(stored_registered_archive_path(8, StoredGraphicsProfile::RuntimeTable));
  EXPECT_EQ(stored_registered_archive_path(8, StoredGraphicsProfile::Slot8RuntimeTable),
            "DATA/China_Mon_Earthen_Greatwall_1.sg3");
  EXPECT_FALSE(stored_registered_archive_path(4, StoredGraphicsProfile::Slot8RuntimeTable));
}

TEST(GraphicsIdLookupTest, AnalysisHelpers) {
  // The candidate adds 1024: 5 gives 1029, and the largest input that fits lands exactly on
  // 0xFFFFFFFF. One more would overflow, so the function returns no value.
  EXPECT_EQ(shifted_control_candidate(5), 1029u);
  EXPECT_EQ(shifted_control_candidate(0xFFFFFFFFu - 1024), 0xFFFFFFFFu);
  EXPECT_FALSE(shifted_control_candidate(0xFFFFFFFFu - 1023));

  const std::vector<std::uint32_t> a = {1, 1, 2, 2, 2};
  const std::vector<std::uint32_t> b = {7, 7, 8, 9, 9};
  const CandidateStructureComparison comparison = compare_candidate_structure(a, b);
  EXPECT_EQ(comparison.count, 5u);
  EXPECT_EQ(comparison.direct_agreement, 4u);  // key 1: 7 twice; key 2: 9 twice
  // Strided keys a[(11 i + 1) mod 5] = a[1], a[2], a[3], a[4], a[0] = 1, 2, 2, 2, 1 against
  // 7, 7, 8, 9, 9: key 1 has 7 and 9 once each, key 2 has 7, 8, 9 once each.
  EXPECT_EQ(comparison.strided_agreement, 2u);
  // Empty arrays are accepted and give a count of zero.
  EXPECT_EQ(compare_candidate_structure({}, {}).count, 0u);
  // With 11 elements, a stride of 11 maps every position to the same index, so the permutation is
  // not bijective and the call throws. With 5 elements, the same stride visits every position
  // once.
  const std::vector<std::uint32_t> eleven(11, 0);
  EXPECT_THROW_MSG(compare_candidate_structure(eleven, eleven), std::invalid_argument,
                   "candidate control requires equal arrays and bijective stride");
  // Arrays of unequal length throw as well.
  EXPECT_THROW(compare_candidate_structure(a, eleven), std::invalid_argument);
}

// Each test starts from a temp folder holding a plain terrain archive and an elevation archive
// with a system group, both with a single tile.
class ArchiveRegistrationTest : public ::testing::Test {
 protected:
  dunmarrow::testing::TempDir temp;
  fs::path root = temp.path() / "game";
  testing::HandMap map;

  ArchiveRegistrationTest() {
    fixtures::RuntimeArchiveSpec terrain;
    terrain.images = {fixtures::synthetic_tile(1, 40, 7)};
    fixtures::write_runtime_archive(root / "DATA/China_Terrain.sg3", terrain);
    fixtures::RuntimeArchiveSpec elevation;
    elevation.system_group = true;
    elevation.images = {fixtures::synthetic_tile(1, 40, 9)};
    fixtures::write_runtime_archive(root / "DATA/China_Elevation.sg3", elevation);
  }

  // The default profile is the slot-8 profile, so slot 8 is registered whenever a playable cell
  // uses it.
  ArchiveRegistrations load(StoredGraphicsProfile profile = StoredGraphicsProfile::Slot8RuntimeTable) {
    return load_stored_archive_registrations(root, map.candidates, map.geometry, profile);
  }
};

TEST_F(ArchiveRegistrationTest, RegistersTheRequiredArchivesAndSlot8WhenUsed) {
  ArchiveRegistrations registrations = load();
  ASSERT_EQ(registrations.size(), 2u);  // no playable cell uses slot 8
  const StoredArchiveRegistration& terrain = registrations.at(3);
  EXPECT_EQ(terrain.archive_path, "DATA/China_Terrain.sg3");
  // Layout, catalog and archive are all checked before being dereferenced below.
  ASSERT_TRUE(terrain.layout && terrain.catalog && terrain.archive);
  EXPECT_EQ(terrain.layout->system_record_skip, 0u);
  EXPECT_EQ(terrain.catalog->records.size(), terrain.layout->image_count);
  EXPECT_EQ(terrain.catalog->root, fs::canonical(root));
  EXPECT_EQ(registrations.at(16).layout->system_record_skip, 200u);

  map.set(0, 0, graphics_id(8, 0));  // outside the playable area: still unused
  EXPECT_EQ(load().count(8), 0u);
  // A playable cell using slot 8 is ignored under the plain profile. Under the slot-8 profile it
  // is registered even though the archive file is absent, and it is flagged as missing instead of
  // throwing the way a required archive would.
  map.set(113, 113, graphics_id(8, 0));
  EXPECT_EQ(load(StoredGraphicsProfile::RuntimeTable).count(8), 0u);
  registrations = load();
  ASSERT_EQ(registrations.count(8), 1u);
  EXPECT_TRUE(registrations.at(8).archive_missing);
  EXPECT_FALSE(registrations.at(8).archive.has_value());

  // A slot-8 archive without the system group is entered without a layout.
  fixtures::RuntimeArchiveSpec wall;
  // The lowercase name does not count as the system group, so the archive loads but slot 8 gets no
  // layout and no catalog.
  wall.first_group_name = "zeus_system.bmp";
  wall.images = {fixtures::synthetic_tile(1, 40, 3)};
  fixtures::write_runtime_archive(root / "DATA/China_Mon_Earthen_Greatwall_1.sg3", wall);
  registrations = load();
  const StoredArchiveRegistration& slot8 = registrations.at(8);
  EXPECT_FALSE(slot8.archive_missing);
  EXPECT_TRUE(slot8.archive.has_value());
  EXPECT_FALSE(slot8.layout.has_value());
  EXPECT_FALSE(slot8.catalog.has_value());
}

// The terrain archive is required, so any header for which no layout can be built makes loading
// throw. Each spec here mirrors one of the refused layout cases above.
TEST_F(ArchiveRegistrationTest, RefusesRequiredArchivesWithoutARuntimeLayout) {
  struct Case {
    std::string name;
    fixtures::RuntimeArchiveSpec spec;
  };
  fixtures::RuntimeArchiveSpec version_214;
  version_214.version = 214;
  fixtures::RuntimeArchiveSpec all_used;
  all_used.used_record_count = 3;  // record 0, the tile and the spare
  fixtures::RuntimeArchiveSpec short_system;
  short_system.system_group = true;
  short_system.used_record_count = 199;
  const std::vector<Case> cases = {
      {"version 214", version_214}, {"every record used", all_used},
      {"system group with 199 used records", short_system}};
  // Each case is taken by copy so the tile can be set on its own spec before writing.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.spec.images = {fixtures::synthetic_tile(1, 40, 7)};
    fixtures::write_runtime_archive(root / "DATA/China_Terrain.sg3", c.spec);
    EXPECT_THROW_MSG(load(), std::runtime_error,
                     "unsupported required v213 runtime layout: DATA/China_Terrain.sg3");
  }
  // Removing the required archive gives the missing-or-escaping error instead of the layout error.
  fs::remove(root / "DATA/China_Terrain.sg3");
  EXPECT_THROW_MSG(load(), std::runtime_error,
                   "stored graphics required archive is missing or escapes data directory: "
                   "DATA/China_Terrain.sg3");
}

TEST_F(ArchiveRegistrationTest, ValidatesArchiveSourcesInsideTheDataFolder) {
  // The checks resolve against the data folder, whatever the working directory is.
  const fs::path working = fs::current_path();
  // The working directory moves into the temp folder and is restored before comparing, so a
  // relative resolution would point elsewhere and be caught.
  fs::current_path(temp.path());
  const fs::path canonical = validate_stored_archive_sources(root, "DATA/China_Terrain.sg3");
  fs::current_path(working);
  EXPECT_EQ(canonical, fs::canonical(root / "DATA/China_Terrain.sg3"));

  // A data folder that cannot be resolved, an absolute archive path, a path climbing out of the
  // folder and a directory in place of a file are all refused.
  EXPECT_THROW_MSG(validate_stored_archive_sources(root / "absent", "DATA/China_Terrain.sg3"),
                   std::runtime_error, "stored graphics data directory cannot be resolved");
  EXPECT_THROW_MSG(validate_stored_archive_sources(root, "/DATA/China_Terrain.sg3"),
                   std::runtime_error, "stored graphics archive must be relative to data directory");
  fixtures::RuntimeArchiveSpec outside;
  fixtures::write_runtime_archive(temp.path() / "outside.sg3", outside);
  EXPECT_THROW_MSG(validate_stored_archive_sources(root, "../outside.sg3"), std::runtime_error,
                   "stored graphics required archive is missing or escapes data directory: "
                   "../outside.sg3");
  EXPECT_THROW(validate_stored_archive_sources(root, "DATA"), std::runtime_error);

  // The archive's own .555 file leads outside through a symbolic link.
  fs::remove(root / "DATA/China_Terrain.555");
  // After the link is made, the archive's companion .555 path leads outside the data folder, and
  // validation refuses it even though the SG3 itself is inside.
  fs::create_symlink(temp.path() / "outside.555", root / "DATA/China_Terrain.555");
  EXPECT_THROW_MSG(validate_stored_archive_sources(root, "DATA/China_Terrain.sg3"),
                   std::runtime_error, "stored graphics SG3/.555 path escapes the data directory");

  // A first group name that climbs out with a backslash-separated parent step is refused as an
  // external .555 name.
  fixtures::RuntimeArchiveSpec unsafe;
  unsafe.first_group_name = "..\\Tiles.bmp";
  fixtures::write_runtime_archive(root / "DATA/China_Elevation.sg3", unsafe);
  EXPECT_THROW_MSG(validate_stored_archive_sources(root, "DATA/China_Elevation.sg3"),
                   std::runtime_error, "stored graphics has unsafe external .555 name");
}

}  // namespace
}  // namespace dunmarrow::maps
