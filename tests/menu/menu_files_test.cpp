// The data folder check, the save list and new save names.
#include "menu/menu_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/save_json.h"
#include "support/expect_throw_msg.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace dunmarrow::menu {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::folder_names;
using dunmarrow::testing::TempDir;

// The four archive paths that validate_data_root requires, relative to the data folder; tests
// remove them one at a time.
const char* const archives[] = {"DATA/China_Terrain.sg3", "DATA/China_Elevation.sg3",
                                "DATA/China_Terrain.555", "DATA/China_Elevation.555"};

// 84 is the default declared size; the tests below also use 112 (a supported geometry), 100 (no
// geometry) and 228.
void write_map(const fs::path& path, std::uint32_t declared_size = 84) {
  fixtures::MapPartDescription description;
  description.declared_size = declared_size;
  fixtures::write_map_file(path, fixtures::write_standalone_map(description));
}

// Two parts in a container; the test below shows such a file does not count as a usable standalone
// map.
void write_multipart_map(const fs::path& path) {
  fixtures::MapContainerDescription multipart;
  multipart.parts = {fixtures::split_into_blocks(fixtures::write_map_part({})),
                     fixtures::split_into_blocks(fixtures::write_map_part({}))};
  fixtures::write_map_file(path, fixtures::write_map_container(multipart));
}

// The archives are only opened, never read, so any bytes serve.
fs::path write_archives(const TempDir& dir, const std::string& root = "game") {
  // Writes all four archives under root and returns that folder, ready for maps to be added.
  for (const char* archive : archives) dir.write(root + "/" + archive, "archive");
  return dir.path() / root;
}

// --- validate_data_root ---

TEST(ValidateDataRoot, AcceptsTheArchivesAndASupportedMap) {
  // Through a link, with one usable map, one supported part without geometry and one saved-game
  // map; entries come sorted by relative path.
  TempDir dir;
  const fs::path game = write_archives(dir);
  write_map(game / "Cities" / "Xia.map", 112);
  write_map(game / "Cities" / "Odd.map", 100);  // a supported part, but no geometry for 100
  fixtures::write_map_file(game / "saved.map",
                           fixtures::write_standalone_map(fixtures::saved_game_part()));
  fs::create_directory_symlink(game, dir.path() / "game-link");

  const maps::MapCatalog catalog = validate_data_root(dir.path() / "game-link");
  EXPECT_EQ(catalog.root, game) << "the canonical folder, not the link";
  // Three entries: the two city maps and saved.map are listed, while the archives are not.
  ASSERT_EQ(catalog.entries.size(), 3u);
  EXPECT_EQ(catalog.entries[0].relative_path, "Cities/Odd.map");
  EXPECT_FALSE(catalog.entries[0].map_profile);
  // The unusable part is still listed, with no profile and its reason as the error.
  EXPECT_EQ(catalog.entries[0].error, "unsupported map geometry");
  EXPECT_EQ(catalog.entries[1].relative_path, "Cities/Xia.map");
  EXPECT_TRUE(catalog.entries[1].map_profile);
  EXPECT_EQ(catalog.entries[1].declared_map_size, 112u);
  // The saved-game map is listed without a profile; it does not count as the usable map.
  EXPECT_FALSE(catalog.entries[2].map_profile);
}

// For each archive, a missing file, a folder in its place and a link leading outside the data
// folder all give the same message; only a link that stays inside passes.
TEST(ValidateDataRoot, RefusesEachMissingOrEscapingArchive) {
  for (const char* archive : archives) {
    const std::string message =
        std::string("required archive missing or escapes data root: ") + archive;
    SCOPED_TRACE(archive);
    TempDir dir;
    const fs::path game = write_archives(dir);
    write_map(game / "Xia.map");
    // A target outside the data folder, so a link to it escapes the root.
    dir.write("outside.bin", "archive");
    const fs::path target = game / archive;

    fs::remove(target);
    EXPECT_THROW_MSG(validate_data_root(game), std::runtime_error, message);
    fs::create_directory(target);
    EXPECT_THROW_MSG(validate_data_root(game), std::runtime_error, message);
    fs::remove(target);
    fs::create_symlink(dir.path() / "outside.bin", target);
    EXPECT_THROW_MSG(validate_data_root(game), std::runtime_error, message);
    fs::remove(target);
    fs::create_symlink(game / "Xia.map", target);  // a link that stays inside is fine
    EXPECT_NO_THROW(validate_data_root(game));
  }
}

// Archives with no map, then a multipart map, a saved game and an unsupported size, still leave no
// usable map; a missing path or a plain file is refused earlier.
TEST(ValidateDataRoot, RefusesFoldersWithoutAUsableMap) {
  TempDir dir;
  const fs::path game = write_archives(dir);
  EXPECT_THROW_MSG(validate_data_root(game), std::runtime_error, "no supported standalone map found");
  write_multipart_map(game / "multi.map");
  fixtures::write_map_file(game / "saved.map",
                           fixtures::write_standalone_map(fixtures::saved_game_part()));
  write_map(game / "odd.map", 228);
  EXPECT_THROW_MSG(validate_data_root(game), std::runtime_error, "no supported standalone map found");

  dir.write("plain-file", "x");
  for (const fs::path& folder : {dir.path() / "absent", dir.path() / "plain-file"}) {
    EXPECT_THROW_MSG(validate_data_root(folder), std::runtime_error,
                     "invalid original data directory");
  }
}

// --- list_saves ---

std::string valid_save(int ticks = 0) {
  // The check below expects this fixture to give map Cities/Xia.map and schema and rules version
  // 2; only the tick count is changed.
  nlohmann::json save = fixtures::save_json(2, "sandbox-production-v2");
  save["world"]["ticks"] = ticks;
  return save.dump();
}

// list_saves looks in the saves folder under the app folder it is given; when that folder is
// missing it reports nothing and creates nothing.
TEST(ListSaves, MissingSavesFolderIsAnEmptyListAndCreatesNothing) {
  TempDir dir;
  const SaveList list = list_saves(dir.path() / "app");
  EXPECT_TRUE(list.entries.empty());
  EXPECT_FALSE(list.limited);
  EXPECT_FALSE(fs::exists(dir.path() / "app"));
}

// A saves entry that is a plain file, or a link even to a real folder, is refused as a whole
// rather than listed.
TEST(ListSaves, RefusesASavesFolderThatIsAFileOrALink) {
  TempDir dir;
  dir.write("file-app/saves", "x");
  fs::create_directories(dir.path() / "real-saves");
  fs::create_directories(dir.path() / "link-app");
  fs::create_directory_symlink(dir.path() / "real-saves", dir.path() / "link-app" / "saves");
  for (const char* app : {"file-app", "link-app"}) {
    EXPECT_THROW_MSG(list_saves(dir.path() / app), std::runtime_error, "save directory invalid");
  }
}

// Only names ending in lowercase .json are listed, sorted by name; bad files stay in the list with
// their error, and folders and links are listed as unsafe.
TEST(ListSaves, SummarisesEachSaveAndListsBadOnesWithTheirError) {
  TempDir dir;
  dir.write("app/saves/b.json", valid_save(42));
  dir.write("app/saves/a-corrupt.json", "{\"format\": ");
  dir.write("app/saves/c-empty.json", "");
  dir.write("app/saves/upper.JSON", valid_save());
  dir.write("app/saves/x.json.bak", valid_save());
  dir.write("app/saves/notes.txt", "");
  dir.write("outside.json", valid_save());
  fs::create_directories(dir.path() / "app" / "saves" / "d-folder.json");
  fs::create_symlink(dir.path() / "outside.json", dir.path() / "app" / "saves" / "e-link.json");

  const SaveList list = list_saves(dir.path() / "app");
  EXPECT_FALSE(list.limited);
  struct Expected {
    const char* file_name;
    const char* error;  // nullptr: any text of the JSON parser
  };
  const Expected expected[] = {
      {"a-corrupt.json", nullptr},
      {"b.json", ""},
      {"c-empty.json", "save file is missing, empty or exceeds 8 MiB"},
      {"d-folder.json", "unsafe save file"},
      {"e-link.json", "unsafe save file"},
  };
  ASSERT_EQ(list.entries.size(), std::size(expected));
  for (std::size_t index = 0; index < std::size(expected); ++index) {
    const SaveEntry& entry = list.entries[index];
    SCOPED_TRACE(expected[index].file_name);
    EXPECT_EQ(entry.file_name, expected[index].file_name);
    // Each path is the full path inside the saves folder, not the file name alone.
    EXPECT_EQ(entry.path, (dir.path() / "app" / "saves" / entry.file_name).string());
    if (expected[index].error == nullptr) {
      EXPECT_NE(entry.error.find("parse_error"), std::string::npos) << entry.error;
    } else {
      EXPECT_EQ(entry.error, expected[index].error);
    }
    // An entry with an error keeps every summary field empty or zero.
    if (!entry.error.empty()) {
      EXPECT_EQ(entry.map, "");
      EXPECT_EQ(entry.profile, "");
      EXPECT_EQ(entry.ticks, 0u);
      EXPECT_EQ(entry.schema_version, 0u);
      EXPECT_EQ(entry.rules_version, 0u);
    }
  }
  // b.json sorts second, after a-corrupt.json.
  const SaveEntry& good = list.entries[1];
  EXPECT_EQ(good.map, "Cities/Xia.map");
  EXPECT_EQ(good.profile, "sandbox-production-v2");
  EXPECT_EQ(good.ticks, 42u);
  EXPECT_EQ(good.schema_version, 2u);
  EXPECT_EQ(good.rules_version, 2u);
}

// Written in descending order, so the result's order comes from sorting; 64 entries are kept
// either way, and limited is set only when a 65th was dropped.
TEST(ListSaves, KeepsTheFirst64SavesByName) {
  for (const int count : {64, 65}) {
    TempDir dir;
    const std::string save = valid_save();
    for (int index = count - 1; index >= 0; --index) {
      char name[32];
      std::snprintf(name, sizeof name, "app/saves/s%03d.json", index);
      dir.write(name, save);
    }
    const SaveList list = list_saves(dir.path() / "app");
    ASSERT_EQ(list.entries.size(), 64u) << count;
    EXPECT_EQ(list.limited, count > 64);
    EXPECT_EQ(list.entries.front().file_name, "s000.json");
    EXPECT_EQ(list.entries.back().file_name, "s063.json");
    EXPECT_EQ(list.entries.back().error, "");
  }
}

// 4096 entries in all, only one of them a .json file; limited is set only when a 4097th exists,
// and only.json may be missed, since the order of directory entries is not fixed.
TEST(ListSaves, StopsAfter4096EntriesOfAnyKind) {
  for (const int count : {4096, 4097}) {
    TempDir dir;
    fs::create_directories(dir.path() / "app" / "saves");
    dir.write("app/saves/only.json", valid_save());
    for (int index = 1; index < count; ++index) {
      std::ofstream(dir.path() / "app" / "saves" / std::to_string(index));
    }
    const SaveList list = list_saves(dir.path() / "app");
    EXPECT_EQ(list.limited, count > 4096) << count;
    EXPECT_LE(list.entries.size(), 1u);
  }
}

// --- new_save_target ---

// Counts its draws and repeats a short cycle of names, so collisions can be arranged.
struct CountingSource {
  // The clock gives 1000, 1001 and so on, and the numbers 0, 7, 14 and so on, one of each per
  // attempt.
  int clock_reads = 0;
  int numbers_drawn = 0;

  SaveNameSource source() {
    return {[this] { return static_cast<std::int64_t>(1000 + clock_reads++); },
            [this] { return static_cast<std::uint32_t>(7 * numbers_drawn++); }};
  }
};

// The name attempt n should produce: attempt 2 gives sandbox-1002-14.json.
std::string attempt_name(int attempt) {
  return "sandbox-" + std::to_string(1000 + attempt) + "-" + std::to_string(7 * attempt) + ".json";
}

// With no collision, one clock read and one number give the first name; the file itself is not
// created.
TEST(NewSaveTarget, NamesAFreshFileInTheSavesFolder) {
  TempDir dir;
  fs::create_directories(dir.path() / "game");
  CountingSource counting;
  const fs::path target = new_save_target(dir.path() / "app", dir.path() / "game", counting.source());
  EXPECT_EQ(target, dir.path() / "app" / "saves" / attempt_name(0));
  EXPECT_FALSE(fs::exists(target)) << "the first save writes the file";
  EXPECT_EQ(counting.clock_reads, 1);
  EXPECT_EQ(counting.numbers_drawn, 1);

  // The default source also yields names of the form sandbox-<digits>-<digits>.json in the saves
  // folder.
  const fs::path first = new_save_target(dir.path() / "app", dir.path() / "game");
  EXPECT_TRUE(std::regex_match(first.filename().string(),
                               std::regex(R"(sandbox-[0-9]+-[0-9]+\.json)")))
      << first;
  EXPECT_EQ(first.parent_path(), dir.path() / "app" / "saves");
}

// With 63 names taken, the 64th attempt (index 63) succeeds after 64 draws; once that name is
// taken too, all 64 attempts collide and the call throws.
TEST(NewSaveTarget, TriesAgainOnEachCollisionUpToItsLimit) {
  TempDir dir;
  fs::create_directories(dir.path() / "game");
  for (int attempt = 0; attempt < 63; ++attempt) dir.write("app/saves/" + attempt_name(attempt), "");
  CountingSource counting;
  EXPECT_EQ(new_save_target(dir.path() / "app", dir.path() / "game", counting.source()),
            dir.path() / "app" / "saves" / attempt_name(63));
  EXPECT_EQ(counting.clock_reads, 64);
  EXPECT_EQ(counting.numbers_drawn, 64);

  // Any kind of entry takes the name, a dangling link too.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "app" / "saves" / attempt_name(63));
  CountingSource exhausted;
  EXPECT_THROW_MSG(new_save_target(dir.path() / "app", dir.path() / "game", exhausted.source()),
                   std::runtime_error, "cannot reserve unique save filename");
  EXPECT_EQ(exhausted.clock_reads, 64);
}

// An unresolvable data folder, an app folder inside the data folder, and a saves link into it are
// each refused before any name is drawn, and nothing is created in the data folder.
TEST(NewSaveTarget, KeepsSavesOutOfTheDataFolder) {
  TempDir dir;
  fs::create_directories(dir.path() / "game" / "inner");
  CountingSource counting;
  EXPECT_THROW_MSG(new_save_target(dir.path() / "app", dir.path() / "absent", counting.source()),
                   std::runtime_error, "original data root cannot be resolved");
  EXPECT_THROW_MSG(new_save_target(dir.path() / "game" / "app", dir.path() / "game", counting.source()),
                   std::runtime_error, "app folder must be outside original data");
  EXPECT_FALSE(fs::exists(dir.path() / "game" / "app"));

  fs::create_directories(dir.path() / "app");
  fs::create_directory_symlink(dir.path() / "game" / "inner", dir.path() / "app" / "saves");
  EXPECT_THROW_MSG(new_save_target(dir.path() / "app", dir.path() / "game", counting.source()),
                   std::runtime_error, "save folder must be outside original data");
  EXPECT_TRUE(folder_names(dir.path() / "game" / "inner").empty());
  EXPECT_EQ(counting.clock_reads, 0);
}

}  // namespace
}  // namespace dunmarrow::menu
