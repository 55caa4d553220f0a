// Save documents: the map reference rule, fingerprints bound at making, and checked restoring.
#include "persistence/save_document.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <type_traits>

#include "persistence/test_worlds.h"
#include "platform/terminal_text.h"
#include "support/expect_throw_msg.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace dunmarrow::persistence {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::TempDir;
using simulation::RulesProfile;
using testing::busy_world;
using testing::open_mask;

// Digests from `sha256sum` of the same bytes.
constexpr const char* map_bytes = "veyrand map bytes";
constexpr const char* map_bytes_sha256 =
    "988713fbd17a6b1e75b88abe4d98a3a396d6adb3495c65db49e50d494e63ce53";
constexpr const char* open_mask_sha256 =  // 160 bytes of 1
    "e1dbadd789b6721b7b73ce1429d0733f0909163d7aaf56e898919c0cf563fa52";

// Members initialise in declaration order, so temp exists before data and map are built from it;
// write creates data/Cities and returns the map file's path.
struct DataFolder {
  TempDir temp;
  fs::path data = temp.path() / "data";
  fs::path map = temp.write("data/Cities/Xia.map", map_bytes);
};

// fault is what map_reference_fault must report for path, and message is the text safe_relative
// must throw.
struct ReferenceCase {
  std::string path;
  MapReferenceFault fault;
  const char* message;  // the writer's refusal; empty when accepted
};

TEST(SafeRelative, OneRuleSaysWhichReferencesASaveCanHoldAndWhy) {
  using enum MapReferenceFault;
  // The rows show the rule. .. is refused only as a whole element, so ..hidden passes. A doubled
  // separator passes, but a trailing one counts as a dot element. The empty path is not relative.
  // Control characters and dot elements share one message. Invalid or cut-off UTF-8 anywhere in
  // the path is NotUtf8.
  const ReferenceCase cases[] = {
      {"Cities/Xia.map", None, ""},
      {"Xia.map", None, ""},
      {"..hidden/Xia.map", None, ""},
      {"Cities//Xia.map", None, ""},
      {"Maps/Caf\xc3\xa9.map", None, ""},
      {"Maps/Nested/Deeper/Xia.map", None, ""},
      {"", NotRelative, "map reference must be relative"},
      {"/Cities/Xia.map", NotRelative, "map reference must be relative"},
      {"../Xia.map", DotElement, "unsafe map reference path"},
      {"Cities/../Xia.map", DotElement, "unsafe map reference path"},
      {"./Xia.map", DotElement, "unsafe map reference path"},
      {"Cities/", DotElement, "unsafe map reference path"},
      {"Maps/tab\tx.map", ControlCharacter, "unsafe map reference path"},
      {"Maps/new\nline.map", ControlCharacter, "unsafe map reference path"},
      {"Maps/lat\xe9.map", NotUtf8, "map reference is not valid UTF-8"},
      {"Maps/\xff.map", NotUtf8, "map reference is not valid UTF-8"},
      {"Maps/cut\xe2\x82", NotUtf8, "map reference is not valid UTF-8"},
      {"Maps/Nested/lat\xe9/Xia.map", NotUtf8, "map reference is not valid UTF-8"},
      // A control character is named before the bytes around it.
      {"Maps/\xff\t.map", ControlCharacter, "unsafe map reference path"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(map_reference_fault(row.path), row.fault);
    if (std::string(row.message).empty()) {
      EXPECT_NO_THROW(safe_relative(row.path));
    } else {
      EXPECT_THROW_MSG(safe_relative(row.path), std::runtime_error, row.message);
    }
  }
}

TEST(RequireSavableMap, RefusesAMapWhoseSavedReferenceASaveCannotHold) {
  DataFolder folder;
  TempDir& temp = folder.temp;
  temp.write("data/Maps/tab\tx.map", map_bytes);
  // Whether the filesystem accepts names that are not UTF-8 decides if that map file is created;
  // where it does not, rows whose map is not UTF-8 are skipped.
  const bool any_bytes = dunmarrow::testing::takes_names_that_are_not_utf8(folder.data / "Maps");
  if (any_bytes) temp.write("data/Maps/lat\xe9.map", map_bytes);
  temp.write("data/Maps/Caf\xc3\xa9.map", map_bytes);
  // Relative maps are resolved against the data folder, and an absolute map inside it is accepted.
  // Refusals quote the map with control characters and stray bytes written as escapes, and state
  // which kind of problem blocks it.
  const struct {
    std::string map;
    std::string message;  // empty when accepted
  } cases[] = {
      {"Maps/tab\tx.map",
       R"(map "Maps/tab\tx.map" cannot be named in a save (control character in its path); rename the file)"},
      {"Maps/lat\xe9.map",
       R"(map "Maps/lat\xe9.map" cannot be named in a save (byte that is not UTF-8 in its path); rename the file)"},
      // Spelled otherwise, the canonical reference is what a save would hold; the map is
      // named as given.
      {"Maps/../Maps/tab\tx.map",
       R"(map "Maps/../Maps/tab\tx.map" cannot be named in a save (control character in its path); rename the file)"},
      {(folder.data / "Maps/lat\xe9.map").string(),
       R"(map ")" + (folder.data / "Maps/lat").string() +
           R"(\xe9.map" cannot be named in a save (byte that is not UTF-8 in its path); rename the file)"},
      {"Maps/Caf\xc3\xa9.map", ""},
      {"Maps/../Cities/Xia.map", ""},
      {folder.map.string(), ""},
  };
  for (const auto& row : cases) {
    if (!any_bytes && !platform::is_valid_utf8(row.map)) continue;
    SCOPED_TRACE(row.map);
    if (row.message.empty()) {
      EXPECT_NO_THROW(require_savable_map(folder.data, row.map));
    } else {
      EXPECT_THROW_MSG(require_savable_map(folder.data, row.map), std::runtime_error, row.message);
    }
  }
  // A spelling with .. is reduced to the canonical reference, and a valid UTF-8 name is kept as
  // given.
  EXPECT_EQ(saved_map_reference(folder.data, "Maps/../Cities/Xia.map"), fs::path("Cities/Xia.map"));
  EXPECT_EQ(saved_map_reference(folder.data, "Maps/Caf\xc3\xa9.map"), fs::path("Maps/Caf\xc3\xa9.map"));
}

// The schema a document was read from is an unsigned 32-bit number.
static_assert(std::is_same_v<decltype(SaveDocument::schema_version), std::uint32_t>);

TEST(MakeDocument, BindsMapFileMaskAndSnapshot) {
  DataFolder folder;
  const auto world = busy_world(RulesProfile::SettlementV4);
  const auto before = world.snapshot();

  const auto document = make_document(folder.data, "Cities/Xia.map", open_mask(), world);

  EXPECT_EQ(document.relative_path, fs::path("Cities/Xia.map"));
  EXPECT_EQ(document.sha256, map_bytes_sha256);
  EXPECT_EQ(document.buildable_sha256, open_mask_sha256);
  EXPECT_EQ(document.snapshot, before);
  // A newly made document is not migrated and reports schema 0; making it leaves the world's
  // snapshot unchanged.
  EXPECT_FALSE(document.migrated);
  EXPECT_EQ(document.schema_version, 0u);
  EXPECT_EQ(world.snapshot(), before);
}

TEST(MakeDocument, RefusesReferencesAndWorldsThatWouldNotLoad) {
  DataFolder folder;
  const auto world = busy_world(RulesProfile::ProductionV2);
  // An absolute map path is refused here, even though it lies inside the data folder and
  // require_savable_map accepts such paths.
  EXPECT_THROW_MSG(make_document(folder.data, folder.map, open_mask(), world), std::runtime_error,
                   "map reference must be relative");
  // A missing map only has to throw runtime_error; its message is not pinned here.
  EXPECT_THROW(make_document(folder.data, "Cities/Absent.map", open_mask(), world),
               std::runtime_error);

  auto broken = world;
  // The world check also runs when a document is made: a tick counter at its maximum is refused
  // with invalid_argument.
  broken.ticks = std::numeric_limits<std::uint64_t>::max();
  EXPECT_THROW_MSG(make_document(folder.data, "Cities/Xia.map", open_mask(), broken),
                   std::invalid_argument, "invalid sandbox counters or road count");
}

TEST(RestoreSave, RebuildsTheWorldWhenBothFingerprintsMatch) {
  DataFolder folder;
  auto world = busy_world(RulesProfile::IndustryV5);
  // The world is advanced before saving, so the restored snapshot is compared against a later
  // state.
  testing::advance(world, 420);
  const auto document = make_document(folder.data, "Cities/Xia.map", open_mask(), world);
  const auto restored = restore_save(document, folder.data, open_mask());
  EXPECT_EQ(restored.snapshot(), world.snapshot());
}

TEST(RestoreSave, ChecksTheMapBeforeTheMaskAndBothBeforeTheWorld) {
  DataFolder folder;
  const auto document =
      make_document(folder.data, "Cities/Xia.map", open_mask(), busy_world(RulesProfile::HouseholdV3));
  auto other_mask = open_mask();
  // Changing a single byte of the mask is enough to change its digest.
  other_mask[17] = 0;

  EXPECT_THROW_MSG(restore_save(document, folder.data, other_mask), std::runtime_error,
                   "sandbox buildable mask SHA-256 differs from save");

  auto uppercase = document;
  // The digest comparison is case-sensitive: the same digest in uppercase hex is a mismatch.
  for (auto& digit : uppercase.sha256) digit = static_cast<char>(std::toupper(digit));
  EXPECT_THROW_MSG(restore_save(uppercase, folder.data, open_mask()), std::runtime_error,
                   "original map SHA-256 differs from save");

  auto broken = document;
  // A rules version of 2 passes both fingerprints, since map and mask are unchanged, and is
  // refused with invalid_argument when the world is rebuilt.
  broken.snapshot.rules_version = 2;
  EXPECT_THROW_MSG(restore_save(broken, folder.data, open_mask()), std::invalid_argument,
                   "unsupported sandbox rule version");

  // One changed byte of the map outranks a changed mask and a broken world.
  folder.temp.write("data/Cities/Xia.map", "veyrand map bytez");
  EXPECT_THROW_MSG(restore_save(broken, folder.data, other_mask), std::runtime_error,
                   "original map SHA-256 differs from save");
}

TEST(RestoreSave, EveryFailureIsAStdExceptionWithItsText) {
  DataFolder folder;
  const auto document =
      make_document(folder.data, "Cities/Xia.map", open_mask(), busy_world(RulesProfile::ProductionV2));
  auto duplicate_road = document;
  // Repeating the first road makes the saved world hold a duplicate object.
  duplicate_road.snapshot.roads.push_back(duplicate_road.snapshot.roads.front());
  auto bad_path = document;
  // restore_save rechecks the stored reference, so a .. element is refused even when the rest of
  // the document matches.
  bad_path.relative_path = "Cities/../Xia.map";
  struct FailureCase {
    const char* name;
    SaveDocument document;
    fs::path data;
    const char* message;  // null where another area owns the text
  };
  // In the missing map row, the temp root is passed as the data folder, so Cities/Xia.map is
  // looked up where it was never written.
  const FailureCase cases[] = {
      {"unsafe reference", bad_path, folder.data, "unsafe map reference path"},
      {"world refused", duplicate_road, folder.data, "overlapping or duplicate saved objects"},
      {"missing map", document, folder.temp.path(), nullptr},
      {"missing data folder", document, folder.temp.path() / "absent", nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      restore_save(row.document, row.data, open_mask());
      ADD_FAILURE() << "expected a failure";
    } catch (const std::exception& error) {
      if (row.message) {
        EXPECT_EQ(std::string(error.what()), row.message);
      }
    }
  }
}

}  // namespace
}  // namespace dunmarrow::persistence
