// The settings file: reading with its limits and fallbacks, the exact written bytes, the
// write refusals, and the containment test.
#include "menu/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expect_throw_msg.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace dunmarrow::menu {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::folder_names;
using dunmarrow::testing::read_file;
using dunmarrow::testing::TempDir;
using simulation::RulesProfile;

// The exact text write_settings produces for Settings{}: members in alphabetical order, two-space
// indentation, a space after each colon, and no newline after the closing brace.
const std::string defaults_text =
    "{\n"
    "  \"data_root\": \"\",\n"
    "  \"last_map\": \"\",\n"
    "  \"last_save\": \"\",\n"
    "  \"profile\": \"sandbox-industry-v5\",\n"
    "  \"version\": 1\n"
    "}";

// Builds a one-line version 1 file with fixed last_map and last_save values; data_root and profile
// are pasted in unescaped, so callers pass only text that needs no JSON escaping.
std::string settings_json(const std::string& data_root, const std::string& profile) {
  return R"({"version": 1, "data_root": ")" + data_root +
         R"(", "last_map": "Cities/Xia.map", "last_save": "/s/a.json", "profile": ")" + profile +
         R"("})";
}

// Pads a valid file with blanks to exactly `bytes`.
std::string padded(std::size_t bytes) {
  std::string text = settings_json("/game", "sandbox-logistics-v1");
  // bytes must be at least the unpadded length because the subtraction is unsigned; trailing
  // blanks are JSON whitespace, so only the file size changes.
  text.append(bytes - text.size(), ' ');
  return text;
}

// error holds the exact expected message, an empty string for a read that succeeds, or null when
// the parser's own parse_error text is expected.
struct ReadCase {
  const char* name;
  std::string content;
  const char* error;  // empty when the file reads
};

TEST(ReadSettings, RefusesEachBadFileWithItsReasonAndKeepsTheDefaults) {
  // Rows pin the limits and the order of checks. A 16384-byte file passes and 16385 fails; a
  // 4096-byte member passes and 4097 fails. version must be the integer 1 before any member is
  // examined, so an array reports the version. Members are checked as data_root, last_map,
  // last_save, profile, so a file holding only a version names data_root. Profile names match
  // case-sensitively.
  const ReadCase cases[] = {
      {"exactly the limit", padded(16384), ""},
      {"one byte over", padded(16385), "settings file invalid or too large"},
      {"version 2", R"({"version": 2})", "unknown settings version"},
      {"version 1.0", R"({"version": 1.0})", "unknown settings version"},
      {"version text", R"({"version": "1"})", "unknown settings version"},
      {"version -1", R"({"version": -1})", "unknown settings version"},
      {"no version", R"({"data_root": ""})", "unknown settings version"},
      {"array", R"([1])", "unknown settings version"},
      {"only a version", R"({"version": 1})", "invalid settings field: data_root"},
      {"last_map a number", R"({"version": 1, "data_root": "/g", "last_map": 5})",
       "invalid settings field: last_map"},
      {"last_save missing", R"({"version": 1, "data_root": "/g", "last_map": ""})",
       "invalid settings field: last_save"},
      {"profile null",
       R"({"version": 1, "data_root": "", "last_map": "", "last_save": "", "profile": null})",
       "invalid settings field: profile"},
      {"4096 byte member", settings_json(std::string(4096, 'd'), "sandbox-industry-v5"), ""},
      {"4097 byte member", settings_json(std::string(4097, 'd'), "sandbox-industry-v5"),
       "settings path too long"},
      {"profile in other case", settings_json("/g", "Sandbox-Production-V2"),
       "unknown settings profile"},
      {"unknown profile", settings_json("/g", "sandbox-industry-v6"), "unknown settings profile"},
      {"trailing text", settings_json("/g", "sandbox-industry-v5") + " x", nullptr},
      {"comment", "// c\n" + settings_json("/g", "sandbox-industry-v5"), nullptr},
  };
  for (const ReadCase& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    dir.write("settings.json", test.content);
    const SettingsRead read = read_settings(dir.path());
    // Only an empty message means success; a null message falls through to the failure checks
    // below.
    if (test.error != nullptr && std::string(test.error).empty()) {
      EXPECT_FALSE(read.failed) << read.error;
      EXPECT_EQ(read.error, "");
      continue;
    }
    EXPECT_TRUE(read.failed);
    if (test.error != nullptr) {
      EXPECT_EQ(read.error, test.error);
    } else {
      // Null rows expect the parser's message to be passed through as the error, recognised by its
      // parse_error tag.
      EXPECT_NE(read.error.find("parse_error"), std::string::npos) << read.error;
    }
    // A failure in a later step leaves no member of an earlier one behind.
    EXPECT_EQ(read.settings, Settings{});
  }
}

// An unknown member such as window is tolerated on read, and a known profile name maps to its
// RulesProfile value.
TEST(ReadSettings, TakesAllFourMembersAndIgnoresOthers) {
  TempDir dir;
  dir.write("settings.json",
            R"({"version": 1, "data_root": "/game/Veyrand", "last_map": "Cities/Xia.map",
                "last_save": "/saves/a.json", "profile": "sandbox-production-v2",
                "window": {"w": 3}})");
  const SettingsRead read = read_settings(dir.path());
  ASSERT_FALSE(read.failed) << read.error;
  EXPECT_EQ(read.settings.data_root, "/game/Veyrand");
  EXPECT_EQ(read.settings.last_map, "Cities/Xia.map");
  EXPECT_EQ(read.settings.last_save, "/saves/a.json");
  EXPECT_EQ(read.settings.profile, RulesProfile::ProductionV2);
}

TEST(ReadSettings, FirstStartOnlyWhenTheFileIsNotThere) {
  TempDir dir;
  // Neither the file nor its folder: the normal first start.
  for (const fs::path& folder : {dir.path(), dir.path() / "missing", dir.path() / "file"}) {
    // The regular file is made just before its turn, so settings.json would lie beneath a file;
    // that also reads as a first start with the IndustryV5 profile.
    if (folder.filename() == "file") dir.write("file", "x");
    const SettingsRead read = read_settings(folder);
    EXPECT_FALSE(read.failed) << folder << ": " << read.error;
    EXPECT_EQ(read.settings, Settings{});
    EXPECT_EQ(read.settings.profile, RulesProfile::IndustryV5);
  }
  // Any other failure to reach the file is a failed read, so defaults never replace it.
  fs::create_directory_symlink("loop", dir.path() / "loop");
  const fs::path unreachable[] = {dir.path() / "loop", dir.path() / std::string(300, 'n')};
  for (const fs::path& folder : unreachable) {
    const SettingsRead read = read_settings(folder);
    EXPECT_TRUE(read.failed) << folder;
    EXPECT_EQ(read.error, "settings file unreadable");
  }
}

TEST(ReadSettings, RefusesLinksFoldersAndEmptyFiles) {
  TempDir dir;
  // A symlinked settings.json and a folder named settings.json both get the same message as an
  // oversized file, even though the link's target is a valid file.
  dir.write("real/settings.json", settings_json("/g", "sandbox-industry-v5"));
  fs::create_directories(dir.path() / "linked");
  fs::create_symlink(dir.path() / "real" / "settings.json", dir.path() / "linked" / "settings.json");
  fs::create_directories(dir.path() / "folder" / "settings.json");
  for (const char* folder : {"linked", "folder"}) {
    const SettingsRead read = read_settings(dir.path() / folder);
    EXPECT_TRUE(read.failed) << folder;
    EXPECT_EQ(read.error, "settings file invalid or too large") << folder;
  }
  dir.write("empty/settings.json", "");
  const SettingsRead empty = read_settings(dir.path() / "empty");
  EXPECT_TRUE(empty.failed);
  // An empty file is not a missing one: it fails with the parser's error, and rfind at position 0
  // checks that the message starts with that tag.
  EXPECT_EQ(empty.error.rfind("[json.exception.parse_error.101]", 0), 0u) << empty.error;
}

TEST(WriteSettings, WritesTheDefaultsExactly) {
  TempDir dir;
  // The app folder does not exist yet, so write_settings must create it.
  write_settings(dir.path() / "app", Settings{});
  EXPECT_EQ(read_file(dir.path() / "app" / "settings.json"), defaults_text);
  EXPECT_EQ(settings_text(Settings{}), defaults_text);
  // Only settings.json remains, so no temporary file is left after a successful write.
  EXPECT_EQ(folder_names(dir.path() / "app"), std::vector<std::string>{"settings.json"});
}

TEST(WriteSettings, RoundTripsAndDropsUnknownMembers) {
  TempDir dir;
  // The existing file carries an unknown extra member; the write rebuilds the whole file from
  // Settings, so extra disappears.
  dir.write("settings.json", R"({"version": 1, "data_root": "", "last_map": "", "last_save": "",
                                  "profile": "sandbox-industry-v5", "extra": true})");
  Settings settings;
  settings.data_root = (dir.path() / "no such game").string();  // missing: no containment test
  settings.last_map = "Städte/Xia.map";
  // The embedded quotes must be escaped on write and restored on read for the round trip to
  // compare equal.
  settings.last_save = "/saves/\"quoted\".json";
  settings.profile = RulesProfile::HouseholdV3;
  write_settings(dir.path(), settings);
  const std::string text = read_file(dir.path() / "settings.json");
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_NE(text.find("Städte"), std::string::npos) << "non-ASCII text is written unescaped";
  EXPECT_NE(text.find("\"profile\": \"sandbox-household-v3\""), std::string::npos);
  const SettingsRead read = read_settings(dir.path());
  ASSERT_FALSE(read.failed) << read.error;
  EXPECT_EQ(read.settings, settings);
}

TEST(WriteSettings, RefusesAFolderInsideTheDataFolder) {
  TempDir dir;
  fs::create_directories(dir.path() / "game");
  // data_root names the link rather than the folder, so the containment check has to resolve links
  // to see that game lies inside it.
  fs::create_directory_symlink(dir.path() / "game", dir.path() / "game-link");
  Settings settings;
  settings.data_root = (dir.path() / "game-link").string();
  // Both the data folder itself and a folder two levels below it that does not yet exist are
  // refused.
  for (const fs::path& folder : {dir.path() / "game", dir.path() / "game" / "prefs" / "deeper"}) {
    EXPECT_THROW_MSG(write_settings(folder, settings), std::runtime_error,
                     "preferences folder must be outside original data");
  }
  // Nothing was created under game, not even the prefs folders, so the refusal comes before any
  // folder is made.
  EXPECT_TRUE(folder_names(dir.path() / "game").empty());
  // A sibling whose name only starts like the data folder is outside it.
  write_settings(dir.path() / "game-prefs", settings);
  EXPECT_TRUE(fs::exists(dir.path() / "game-prefs" / "settings.json"));
}

TEST(WriteSettings, RefusesALinkedTargetAndLeavesItsFile) {
  TempDir dir;
  dir.write("elsewhere.json", "keep");
  fs::create_directories(dir.path() / "app");
  fs::create_symlink(dir.path() / "elsewhere.json", dir.path() / "app" / "settings.json");
  // The refusal must not follow the link: afterwards, elsewhere.json still holds keep.
  EXPECT_THROW_MSG(write_settings(dir.path() / "app", Settings{}), std::runtime_error,
                   "settings symlink rejected");
  EXPECT_EQ(read_file(dir.path() / "elsewhere.json"), "keep");
}

TEST(WriteSettings, RefusesALinkPutInPlaceJustBeforeTheRename) {
  TempDir dir;
  dir.write("elsewhere.json", "keep");
  const fs::path app = dir.path() / "app";
  write_settings(app, Settings{});
  // Runs inside write_settings just before the rename. It replaces the settings file from the
  // first write with a link to elsewhere.json.
  const auto swap_in_link = [&] {
    fs::remove(app / "settings.json");
    fs::create_symlink(dir.path() / "elsewhere.json", app / "settings.json");
  };
  EXPECT_THROW_MSG(write_settings(app, Settings{}, swap_in_link), std::runtime_error,
                   "settings symlink rejected");
  // The link stays in place, its target stays untouched, and the temporary file is cleaned up even
  // though the write threw.
  EXPECT_TRUE(fs::is_symlink(app / "settings.json"));
  EXPECT_EQ(read_file(dir.path() / "elsewhere.json"), "keep");
  EXPECT_EQ(folder_names(app), std::vector<std::string>{"settings.json"}) << "temporary removed";
}

TEST(WriteSettings, RefusesTextThatIsNotUtf8NamingThePathAndWritesNothing) {
  TempDir dir;
  // Each row puts the same bad bytes into one string member through a pointer to member. The
  // message names that member in words and shows the bytes escaped as text.
  const struct {
    std::string Settings::*member;
    const char* message;
  } cases[] = {
      {&Settings::data_root,
       R"(the data folder's path is not valid UTF-8, so the settings cannot store it: /g/data\xff\t)"},
      {&Settings::last_map,
       R"(the last map's path is not valid UTF-8, so the settings cannot store it: /g/data\xff\t)"},
      {&Settings::last_save,
       R"(the last save's path is not valid UTF-8, so the settings cannot store it: /g/data\xff\t)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.message);
    Settings settings;
    settings.*row.member = "/g/data\xff\t";
    EXPECT_THROW_MSG(write_settings(dir.path() / "app", settings), std::runtime_error, row.message);
    // The refusal comes before any folder is made, so app still does not exist after each row.
    EXPECT_FALSE(fs::exists(dir.path() / "app"));
  }
}

struct InsideCase {
  const char* root;
  const char* path;
  bool inside;
};

TEST(Inside, ComparesWholePathElements) {
  // Paths are compared element by element, without normalising or case folding. So /a/bc is
  // outside /a/b, /a/b/../c counts as inside, and a relative path is never inside an absolute
  // root. The root /a/b/ ends in an empty element, so /a/b is not inside it.
  const InsideCase cases[] = {
      {"/a/b", "/a/b/c", true},   {"/a/b", "/a/b", true},    {"/a/b", "/a/bc", false},
      {"/a/b", "/a", false},      {"/a/b", "/a/b/c/d", true}, {"/a/b", "a/b/c", false},
      {"a/b", "a/b/c", true},     {"/a/b", "/A/b/c", false},  {"/a/b", "/a/b/../c", true},
      {"/a/b/", "/a/b", false},   {"/", "/x", true},
  };
  for (const InsideCase& test : cases) {
    EXPECT_EQ(inside(test.root, test.path), test.inside) << test.root << " " << test.path;
  }
}

}  // namespace
}  // namespace dunmarrow::menu
