// Save files end to end: checked writes that keep the old file, and world → file → world.
#include "persistence/save_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/save_json.h"
#include "persistence/save_reader.h"
#include "persistence/test_worlds.h"
#include "platform/terminal_text.h"
#include "support/expect_throw_msg.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace dunmarrow::persistence {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::TempDir;
using nlohmann::json;
using platform::AtomicWriteFault;
using simulation::RulesProfile;
using testing::advance;
using testing::busy_world;
using testing::open_mask;

using dunmarrow::testing::folder_names;
using dunmarrow::testing::read_file;

struct SaveFolders {
  TempDir temp;
  fs::path data = temp.path() / "data";
  fs::path map = temp.write("data/Cities/Xia.map", "veyrand map bytes");
  fs::path saves = temp.path() / "saves";
};

// Each profile is saved at several tick counts into the same target, so every pass after the first
// also replaces an existing save file.
TEST(SaveRoundTrip, EveryProfileRestoresExactlyAtSeveralPointsOfARun) {
  SaveFolders folders;
  const auto target = folders.saves / "round.json";
  for (const auto rules : testing::all_profiles) {
    SCOPED_TRACE(simulation::rules_profile_name(rules));
    auto world = busy_world(rules);
    std::uint64_t previous = 0;
    // The points are cumulative ticks, and advance is given only the gap from the previous point.
    // For example, going from 97 to 263 runs 166 ticks, so one world reaches each point in turn
    // without being rebuilt; point 0 saves the untouched world.
    for (const std::uint64_t point : {0u, 1u, 97u, 263u, 540u, 1210u}) {
      SCOPED_TRACE(point);
      advance(world, point - previous);
      previous = point;
      // A new document is made at each point because the world's snapshot has changed since the
      // last one.
      const auto document = make_document(folders.data, "Cities/Xia.map", open_mask(), world);
      write_save(target, document, folders.data, open_mask(), AtomicWriteFault::none);

      const auto read = read_save(target);
      EXPECT_EQ(read.snapshot, document.snapshot);
      // The schema follows the profile: IndustryV5 is written as schema 5 and the other profiles
      // here as schema 4.
      EXPECT_EQ(read.schema_version, rules == RulesProfile::IndustryV5 ? 5 : 4);
      // A save written by the current writer reads back unmigrated; only schema 1 input is marked
      // as migrated.
      EXPECT_FALSE(read.migrated);
      // Restoring uses the same data folder and mask that the document was made with.
      auto restored = restore_save(read, folders.data, open_mask());
      ASSERT_EQ(restored.snapshot(), world.snapshot());

      // The restored world goes on exactly as the original does.
      auto original = world;
      advance(original, 150);
      advance(restored, 150);
      // Matching snapshots 150 ticks later show that restore brought back every piece of state
      // that affects how the world goes on.
      EXPECT_EQ(restored.snapshot(), original.snapshot());
    }
  }
}

// The fixture's schema 1 production save is edited into a small consistent world, and its
// fingerprints are replaced so that they match the data folder's map and the 12-byte mask below.
TEST(SaveRoundTrip, SchemaOneFileIsUpgradedAndRestores) {
  SaveFolders folders;
  // Clay source and pottery beside two roads; 2 roads + 2 buildings = revision 4.
  auto save = fixtures::save_json(1, "sandbox-production-v2");
  save["map"]["sha256"] = "988713fbd17a6b1e75b88abe4d98a3a396d6adb3495c65db49e50d494e63ce53";
  save["profiles"]["buildable_sha256"] =  // 12 bytes of 1, from sha256sum
      "3ee5f0d83bf791f0fb4d750a5719ce19d6d352ef7e5a4264e4b760f0f9c15014";
  auto& world = save["world"];
  world["roads"] = json::array({json::array({1, 0}), json::array({2, 0})});
  world["command_sequence"] = 4;
  world["road_revision"] = 4;
  // Cells (0,0) and (3,0) sit at either end of the road cells (1,0) and (2,0), so both buildings
  // touch the roads along row 0.
  world["buildings"][0].update({{"kind", 4}, {"placed", true}, {"cell", {0, 0}}});
  world["buildings"][1].update({{"kind", 5}, {"placed", true}, {"cell", {3, 0}}});
  world["couriers"][0]["enabled"] = true;
  world["couriers"][1]["enabled"] = true;
  // The edited save is written outside the saves folder, so only the reader touches it.
  const auto path = folders.temp.write("old.json", save.dump());
  // The mask has one byte per cell of the fixture's 4 by 3 grid, all set to 1; its fingerprint is
  // the buildable_sha256 set above.
  const std::vector<unsigned char> mask(12, 1);

  const auto read = read_save(path);
  ASSERT_TRUE(read.migrated);
  auto restored = restore_save(read, folders.data, mask);
  EXPECT_EQ(restored.snapshot(), read.snapshot);
  // Schema 1 stores no road totals, so the upgrade derives them: two saved roads give 2 placed and
  // 0 removed.
  EXPECT_EQ(restored.roads_placed_total, 2u);
  EXPECT_EQ(restored.roads_removed_total, 0u);
  EXPECT_EQ(restored.snapshot().rules_version, 2u);

  // Written again it becomes a schema-4 save that is no longer migrated.
  const auto again = folders.saves / "again.json";
  // The read document itself, still flagged as migrated, is written back in the current layout.
  write_save(again, read, folders.data, mask, AtomicWriteFault::none);
  const auto reread = read_save(again);
  EXPECT_EQ(reread.schema_version, 4);
  EXPECT_FALSE(reread.migrated);
  EXPECT_EQ(reread.snapshot, read.snapshot);
}

// Removing the map after the document is made means any attempt to hash it would fail in a
// different way, so getting the directory message shows that the target is checked first.
TEST(WriteSave, TargetInsideDataIsRefusedBeforeTheMapIsHashed) {
  SaveFolders folders;
  auto document = make_document(folders.data, "Cities/Xia.map", open_mask(),
                                busy_world(RulesProfile::ProductionV2));
  fs::remove(folders.map);
  EXPECT_THROW_MSG(write_save(folders.data / "save.json", document, folders.data, open_mask(),
                              AtomicWriteFault::none),
                   std::runtime_error, "save target is inside original data directory");
}

// Both a link to a file and a linked folder part way along the path are refused.
TEST(WriteSave, LinkedTargetOrFolderIsRefusedAndLeftAlone) {
  SaveFolders folders;
  const auto document = make_document(folders.data, "Cities/Xia.map", open_mask(),
                                      busy_world(RulesProfile::LogisticsV1));
  const auto victim = folders.temp.write("elsewhere/victim.json", "victim");
  fs::create_directories(folders.saves);
  fs::create_symlink(victim, folders.saves / "linked.json");
  fs::create_directory_symlink(folders.temp.path() / "elsewhere", folders.saves / "linked-folder");
  for (const auto& target : {folders.saves / "linked.json", folders.saves / "linked-folder" / "new.json"}) {
    SCOPED_TRACE(target.string());
    EXPECT_THROW_MSG(write_save(target, document, folders.data, open_mask(), AtomicWriteFault::none),
                     std::runtime_error, "save target path contains a symlink");
  }
  // The victim's text and its folder listing are checked so that nothing was written or created
  // through either link.
  EXPECT_EQ(read_file(victim), "victim");
  EXPECT_EQ(folder_names(folders.temp.path() / "elsewhere"), std::vector<std::string>{"victim.json"});
}

// After one good save, every later failure must leave the earlier save text in place.
TEST(WriteSave, ChangedMapOrFaultKeepsTheOldSave) {
  SaveFolders folders;
  const auto target = folders.saves / "keep.json";
  const auto world = busy_world(RulesProfile::SettlementV4);
  const auto document = make_document(folders.data, "Cities/Xia.map", open_mask(), world);
  write_save(target, document, folders.data, open_mask(), AtomicWriteFault::none);
  const auto old_text = read_file(target);

  auto later = world;
  advance(later, 50);
  const auto later_document = make_document(folders.data, "Cities/Xia.map", open_mask(), later);
  // Each fault makes the atomic write fail at its own stage. After each one, the saves folder
  // still holds only keep.json, so no temporary file is left behind.
  for (const auto fault : {AtomicWriteFault::write_failure, AtomicWriteFault::partial_write_failure,
                           AtomicWriteFault::rename_failure}) {
    EXPECT_THROW(write_save(target, later_document, folders.data, open_mask(), fault),
                 std::runtime_error);
    EXPECT_EQ(read_file(target), old_text);
    EXPECT_EQ(folder_names(folders.saves), std::vector<std::string>{"keep.json"});
  }

  // One changed byte makes the map's hash differ from the one recorded in later_document, which
  // was made from the old bytes.
  folders.temp.write("data/Cities/Xia.map", "veyrand map bytez");
  EXPECT_THROW_MSG(write_save(target, later_document, folders.data, open_mask(),
                              AtomicWriteFault::none),
                   std::runtime_error, "original map SHA-256 differs from save");
  EXPECT_EQ(read_file(target), old_text);
}

// A relative target is resolved against the current folder. Only "deeper" is created, and "new"
// never appears even though the path names it.
TEST(WriteSave, RelativeTargetMakesItsFoldersBelowTheCurrentFolder) {
  SaveFolders folders;
  const auto document = make_document(folders.data, "Cities/Xia.map", open_mask(),
                                      busy_world(RulesProfile::IndustryV5));
  const auto previous = fs::current_path();
  fs::create_directories(folders.saves);
  // This changes the current folder for the whole process, so it is put back right after the
  // write.
  fs::current_path(folders.saves);
  write_save("new/../deeper/save.json", document, folders.data, open_mask(), AtomicWriteFault::none);
  fs::current_path(previous);
  // IndustryV5 is written as schema 5.
  EXPECT_EQ(read_save(folders.saves / "deeper" / "save.json").schema_version, 5);
  EXPECT_FALSE(fs::exists(folders.saves / "new"));
}

// Each reference is first given to safe_relative to capture its refusal text. Then make_document
// and write_save must both fail with exactly that text.
TEST(WriteSave, RefusesEveryReferenceTheRuleRefusesWithTheRulesText) {
  SaveFolders folders;
  const auto world = busy_world(RulesProfile::ProductionV2);
  auto document = make_document(folders.data, "Cities/Xia.map", open_mask(), world);
  for (const std::string reference : {"Cities/tab\tXia.map", "Cities/lat\xe9.map", "Cities/\xff.map",
                                      "Cities/cut\xe2\x82", "Cities/../Cities/Xia.map"}) {
    // References that are not valid UTF-8 are tested only where the data folder's file system can
    // hold such names.
    if (!platform::is_valid_utf8(reference) && !dunmarrow::testing::takes_names_that_are_not_utf8(folders.data)) continue;
    SCOPED_TRACE(reference);
    // The referenced file exists on disk, so the refusal comes from the reference rule and not
    // from a missing map.
    folders.temp.write("data/" + reference, "veyrand map bytes");
    std::string rule;
    try {
      safe_relative(reference);
    } catch (const std::runtime_error& refusal) {
      rule = refusal.what();
    }
    // Every reference in the list must be refused by safe_relative; an empty rule would mean one
    // of them was accepted.
    ASSERT_FALSE(rule.empty());
    EXPECT_THROW_MSG(make_document(folders.data, reference, open_mask(), world), std::runtime_error, rule);
    // A document made otherwise is refused by the writer too, in the rule's words rather than
    // the JSON library's.
    document.relative_path = reference;
    EXPECT_THROW_MSG(write_save(folders.saves / "save.json", document, folders.data, open_mask(),
                                AtomicWriteFault::none),
                     std::runtime_error, rule);
  }
  // None of the refusals created the saves folder.
  EXPECT_FALSE(fs::exists(folders.saves));
}

TEST(WriteSave, TextAbove8MiBIsRefusedBeforeAnythingIsMade) {
  SaveFolders folders;
  // Every cell of the largest grid a road: well over 8 MiB once indented.
  simulation::World world(512, 512, std::vector<unsigned char>(512 * 512, 1),
                          RulesProfile::LogisticsV1);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      // This issues 262,144 road placements, one per cell.
      world.execute({simulation::CommandType::PlaceRoad, {x, y}});
    }
  }
  const std::vector<unsigned char> mask(512 * 512, 1);
  const auto document = make_document(folders.data, "Cities/Xia.map", mask, world);
  EXPECT_THROW_MSG(write_save(folders.saves / "big" / "save.json", document, folders.data, mask,
                              AtomicWriteFault::none),
                   std::runtime_error, "save JSON exceeds 8 MiB");
  // The size check runs before any folder is made, so neither saves nor saves/big exists.
  EXPECT_FALSE(fs::exists(folders.saves));
}

}  // namespace
}  // namespace dunmarrow::persistence
