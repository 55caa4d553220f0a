// The checks through the built program: a report or success line that cannot be written
// fails with a line on standard error, a refused menu check or a temporary folder in the
// data folder leaves the data folder as it was, and no sandbox starts on a map whose name a
// save cannot hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "platform/terminal_text.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using testing::StandardOutput;

// Every test below runs the built program at this path as a separate process and judges it only by
// its exit status, standard output and standard error.
const fs::path program = DUNMARROW_PROGRAM;

// Each test gets a fresh temporary folder with a synthetic data folder written into its "data"
// subfolder.
class CheckProgramTest : public ::testing::Test {
 protected:
  // Asks for the all-buildable variant of the synthetic data folder, which every test here shares.
  static fixtures::SyntheticDataFolder write_folder(const fs::path& root) {
    fixtures::SyntheticDataOptions options;
    options.all_buildable = true;
    return fixtures::write_synthetic_data_folder(root, options);
  }

  dunmarrow::testing::TempDir temp;
  // Members are initialized in declaration order, so temp already exists when its path is used
  // here; swapping the two declarations would read an unconstructed TempDir.
  fixtures::SyntheticDataFolder data = write_folder(temp.path() / "data");
};

// Six commands run with standard output unwritable in two ways; each must exit with status 1 and
// report the failed write on standard error rather than exit quietly.
TEST_F(CheckProgramTest, AnOutputThatTakesNothingFailsWithALineOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string line;
    bool line_alone;  // false: the render check's view writes its own lines to err first
  };
  const std::string root = data.root.string();
  const std::string map = data.map_path.generic_string();
  // The menu check's app folder is not made beforehand, so the program has to create it itself.
  const fs::path app = temp.path() / "app";
  const Case cases[] = {
      {"map listing", {"--data", root, "--list-maps", "--report-json"},
       "The map listing could not be written to standard output", true},
      {"render check",
       {"--data", root, "--map-debug", map, "--view", "stored-graphics", "--graphics-profile",
        "exe-6373328b-v213-runtime-table", "--render-check", "--report-json"},
       "Map render check: the report could not be written to standard output", false},
      {"sandbox check", {"--data", root, "--sandbox", map, "--sandbox-check", "--report-json"},
       "Sandbox check failed: the report could not be written to standard output", true},
      {"routing check",
       {"--data", root, "--sandbox", map, "--sandbox-rules", "sandbox-production-v2", "--sandbox-routing-check",
        "--report-json"},
       "Sandbox routing check failed: the report could not be written to standard output", true},
      {"menu check", {"--menu-check", "--app-root", app.string()},
       "Menu check failed: the success line could not be written to standard output", true},
      {"version", {"--version"}, "The version could not be written to standard output", true},
  };
  // /dev/full accepts the open but fails every write for lack of space, so it tests a write error
  // rather than a closed descriptor.
  const bool full_device = fs::exists("/dev/full");
  for (const StandardOutput output : {StandardOutput::Full, StandardOutput::Closed}) {
    if (output == StandardOutput::Full && !full_device) continue;  // a device of Linux only
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (output == StandardOutput::Full ? " to /dev/full" : " to a closed stream"));
      // Removes the app folder the previous menu-check run may have made, so every run starts with
      // none; remove_all on a missing path does nothing.
      fs::remove_all(app);
      const testing::ProgramRun run = testing::run_program(program, c.arguments, {}, output);
      EXPECT_EQ(run.status, 1);
      // When the line stands alone, standard error must be exactly that line; otherwise only its
      // tail has to match.
      if (c.line_alone) {
        EXPECT_EQ(run.err, c.line + "\n");
      } else {
        // Guards the substr below: if err were shorter, the start index would wrap round as size_t
        // and substr would throw. A 60-character line needs at least 61 bytes of err.
        ASSERT_GE(run.err.size(), c.line.size() + 1);
        EXPECT_EQ(run.err.substr(run.err.size() - c.line.size() - 1), c.line + "\n") << run.err;
      }
    }
  }
}

// Every app root names the data folder somewhere in its path: directly, below a subfolder that
// does not exist, through the symlink, as the data folder itself, or on a .. path through that
// missing subfolder. Each must get the same refusal and leave the listing unchanged.
TEST_F(CheckProgramTest, AMenuCheckWithItsAppFolderInTheDataFolderWritesNothingThere) {
  fs::create_directory_symlink(data.root, temp.path() / "link");
  const fs::path app_roots[] = {data.root / "app", data.root / "new" / "app", temp.path() / "link" / "app",
                                data.root, data.root / "new" / ".." / ".." / "outside"};
  // The digest is taken once, before any run, and compared after each one, so a refused check that
  // made even an empty folder would fail.
  const std::string before = testing::listing_digest(data.root);
  for (const fs::path& app_root : app_roots) {
    SCOPED_TRACE(app_root.string());
    const testing::ProgramRun run = testing::run_program(
        program, {"--menu-check", "--app-root", app_root.string(), "--data", data.root.string(), "--industry"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Menu check failed: preferences folder must be outside original data\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing::listing_digest(data.root), before);
  }
}

// The two checks that make a temporary folder, given the map.
std::vector<std::vector<std::string>> folder_making_checks(const fixtures::SyntheticDataFolder& data) {
  // generic_string writes the map's relative path with forward slashes on every platform.
  const std::string root = data.root.string();
  const std::string map = data.map_path.generic_string();
  return {
      {"--data", root, "--sandbox", map, "--sandbox-check", "--sandbox-resume-check", "--report-json"},
      {"--data", root, "--sandbox", map, "--sandbox-rules", "sandbox-production-v2", "--sandbox-routing-check",
       "--report-json"},
  };
}

// TMPDIR pointing into the data folder (itself, a subfolder, or a subfolder reached through the
// symlink) or at something that is not a usable folder (a missing path, a plain file) must make
// both folder-making checks fail with status 1 and change nothing.
TEST_F(CheckProgramTest, ATemporaryFolderInTheDataFolderOrMissingIsRefusedBeforeAnythingIsMade) {
  fs::create_directory_symlink(data.root, temp.path() / "link");
  temp.write("plain-file", "not a folder");
  // The inside message names the canonical path, so the symlinked row expects the real data
  // folder's path rather than the link's.
  const auto inside = [](const fs::path& place) {
    return "temporary folder \"" + fs::canonical(place).string() +
           "\" is inside original data directory; set TMPDIR to a folder outside it\n";
  };
  // The missing message names the place as given, since fs::canonical would throw on a path that
  // does not exist.
  const auto missing = [](const fs::path& place) {
    return "temporary folder \"" + place.string() +
           "\" does not exist or cannot be accessed; set TMPDIR to a folder that does\n";
  };
  const struct {
    fs::path place;
    std::string reason;
  } places[] = {
      {data.root, inside(data.root)},
      {data.root / "Maps", inside(data.root / "Maps")},
      {temp.path() / "link" / "Maps", inside(temp.path() / "link" / "Maps")},
      {temp.path() / "missing", missing(temp.path() / "missing")},
      {temp.path() / "plain-file", missing(temp.path() / "plain-file")},
  };
  const std::string before = testing::listing_digest(data.root);
  for (const auto& row : places) {
    // Held for the whole row, so both checks in the inner loop see the same TMPDIR.
    const testing::ScopedEnvironment tmpdir("TMPDIR", row.place.string());
    const std::vector<std::vector<std::string>> checks = folder_making_checks(data);
    for (std::size_t index = 0; index < checks.size(); ++index) {
      SCOPED_TRACE(row.place.string() + (index == 0 ? " sandbox check" : " routing check"));
      const testing::ProgramRun run = testing::run_program(program, checks[index]);
      EXPECT_EQ(run.status, 1);
      // Index 0 is the sandbox check and 1 the routing check, in the order folder_making_checks
      // returns them; only the prefix differs.
      EXPECT_EQ(run.err, (index == 0 ? "Sandbox check failed: " : "Sandbox routing check failed: ") + row.reason);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(testing::listing_digest(data.root), before);
    }
  }
  // A refused check must not create the missing temporary folder either.
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

// TMPDIR is empty and TMP names a fresh folder; both checks must succeed and leave that folder
// empty after making and removing their own folder in it.
TEST_F(CheckProgramTest, AnEmptyTmpdirCountsAsUnset) {
  const fs::path system = temp.path() / "system";
  fs::create_directory(system);
  const testing::ScopedEnvironment tmpdir("TMPDIR", "");
  const testing::ScopedEnvironment tmp("TMP", system.string());
  for (const std::vector<std::string>& check : folder_making_checks(data)) {
    SCOPED_TRACE(check[6]);
    const testing::ProgramRun run = testing::run_program(program, check);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_empty(system)) << "the check's folder is made there and removed";
  }
}

// Copies of the map under names no save can hold: the sandbox starts refuse them before
// any world is built, naming the map in its terminal spelling and why; the listing and the
// render check, which save nothing, still take them; the data folder is left as it was.
TEST_F(CheckProgramTest, ASandboxOnAMapASaveCannotNameIsRefusedBeforeItStarts) {
  const std::string root = data.root.string();
  const struct {
    std::string map;
    std::string refusal;
  } maps[] = {
      {"Maps/tab\tx.map",
       R"(map "Maps/tab\tx.map" cannot be named in a save (control character in its path); rename the file)"},
      {"Maps/lat\xe9.map",
       R"(map "Maps/lat\xe9.map" cannot be named in a save (byte that is not UTF-8 in its path); rename the file)"},
  };
  // Some file systems refuse names that are not UTF-8; there only the tab name is copied, because
  // a tab is still valid UTF-8.
  const bool any_bytes = testing::takes_names_that_are_not_utf8(data.root / "Maps");
  for (const auto& row : maps) {
    if (any_bytes || platform::is_valid_utf8(row.map)) fs::copy_file(data.root / data.map_path, data.root / row.map);
  }
  // The digest is taken after the copies, so only the program runs below are checked for changes.
  const std::string before = testing::listing_digest(data.root);

  const testing::ProgramRun listing = testing::run_program(program, {"--data", root, "--list-maps", "--report-json"});
  EXPECT_EQ(listing.status, 0) << listing.err;
  // The raw string holds the two characters backslash and t, so the listing must write the tab as
  // a JSON escape.
  EXPECT_NE(listing.out.find(R"("relative_path":"Maps/tab\tx.map")"), std::string::npos) << listing.out;
  if (any_bytes) {
    // Only the prefix is matched; how the byte that is not UTF-8 appears after it is left open
    // here.
    EXPECT_NE(listing.out.find(R"("relative_path":"Maps/lat)"), std::string::npos) << listing.out;
  }

  for (const auto& row : maps) {
    // Skips a map the file system would not take, so it was never copied.
    if (!fs::exists(data.root / row.map)) continue;
    SCOPED_TRACE(row.refusal);
    const struct {
      std::vector<std::string> arguments;
      const char* prefix;
    } starts[] = {
        {{"--data", root, "--sandbox", row.map, "--sandbox-check", "--report-json"}, "Sandbox check failed: "},
        {{"--data", root, "--sandbox", row.map, "--sandbox-check", "--sandbox-resume-check", "--report-json"},
         "Sandbox check failed: "},
        {{"--data", root, "--sandbox", row.map, "--sandbox-rules", "sandbox-production-v2",
          "--sandbox-routing-check", "--report-json"},
         "Sandbox routing check failed: "},
        // Refused before its window opens, so the dummy video driver serves.
        {{"--data", root, "--sandbox", row.map, "--sandbox-save", (temp.path() / "s.json").string()},
         "Sandbox load failed: "},
    };
    for (const auto& start : starts) {
      SCOPED_TRACE(start.arguments[4]);
      const testing::ProgramRun run = testing::run_program(program, start.arguments);
      EXPECT_EQ(run.status, 1);
      // The refusal spells the path with escapes (\t, \xe9), so standard error never carries the
      // raw control character or byte.
      EXPECT_EQ(run.err, start.prefix + row.refusal + "\n");
      EXPECT_EQ(run.out.find("json.exception"), std::string::npos) << run.out;
      // Standard output must not name the map with its raw tab or byte.
      EXPECT_EQ(run.out.find(row.map), std::string::npos) << "written raw";
    }
    // The render check saves nothing, so it takes the same map and must succeed.
    const testing::ProgramRun render = testing::run_program(
        program, {"--data", root, "--map-debug", row.map, "--view", "stored-graphics", "--graphics-profile",
                  "exe-6373328b-v213-runtime-table", "--render-check", "--report-json"});
    EXPECT_EQ(render.status, 0) << render.err;
  }
  // The save start was refused before it wrote its save file.
  EXPECT_FALSE(fs::exists(temp.path() / "s.json"));
  EXPECT_EQ(testing::listing_digest(data.root), before);
}

// A data folder whose path a settings file cannot hold: the menu check says so in its own
// words and fails.
TEST_F(CheckProgramTest, AMenuCheckOnADataFolderPathThatIsNotUtf8NamesIt) {
  if (!testing::takes_names_that_are_not_utf8(temp.path())) GTEST_SKIP() << "this file system refuses names that are not UTF-8";
  const fs::path odd = temp.path() / "data\xff";
  fs::rename(data.root, odd);
  const testing::ProgramRun run = testing::run_program(
      program, {"--menu-check", "--app-root", (temp.path() / "app").string(), "--data", odd.string(), "--industry"});
  EXPECT_EQ(run.status, 1);
  // Standard error shows the readable part of the path and then the four characters \xff in place
  // of the byte.
  EXPECT_EQ(run.err, "Menu check failed: the data folder's path is not valid UTF-8, so the settings cannot store it: " +
                         (temp.path() / "data").string() + "\\xff\n");
  EXPECT_EQ(run.out, "");
}

// A map given by its absolute path in such a folder is saved under its relative name, so
// the checks play and save it; their reports name it with U+FFFD for the bad byte.
TEST_F(CheckProgramTest, ChecksOnAMapInADataFolderPathThatIsNotUtf8ReportIt) {
  if (!testing::takes_names_that_are_not_utf8(temp.path())) GTEST_SKIP() << "this file system refuses names that are not UTF-8";
  const fs::path odd = temp.path() / "data\xff";
  fs::rename(data.root, odd);
  const std::string map = (odd / data.map_path).string();
  // Only this prefix is matched: the data folder's path with the bytes EF BF BD (U+FFFD) in place
  // of the bad byte, then a slash.
  const std::string reported = "\"map\":\"" + (temp.path() / "data").string() + "\xef\xbf\xbd/";
  const std::vector<std::string> checks[] = {
      {"--data", odd.string(), "--sandbox", map, "--sandbox-check", "--sandbox-resume-check", "--report-json"},
      {"--data", odd.string(), "--sandbox", map, "--sandbox-rules", "sandbox-production-v2",
       "--sandbox-routing-check", "--report-json"},
  };
  for (const std::vector<std::string>& check : checks) {
    SCOPED_TRACE(check[4]);
    const testing::ProgramRun run = testing::run_program(program, check);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(reported), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace dunmarrow
