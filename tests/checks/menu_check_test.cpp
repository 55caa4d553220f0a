// The menu check: its command-line forms, the fresh app folder it insists on, the setup run
// without data, the whole new-sandbox, save and reload script on a synthetic data folder,
// and a leaked texture failing an otherwise clean run.
#include "checks/menu_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "support/files.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::ScopedEnvironment;

// The exact text every refused command line must leave on the error stream, together with status
// 2.
constexpr std::string_view usage_line =
    "Usage: dunmarrow --menu-check --app-root <temporary-directory> [--data <directory> --industry]\n";

struct CheckRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The views in arguments point into words, which the caller keeps alive for the whole call; both
// streams are local, so nothing global is captured. Default seams are empty.
CheckRun run_check(const std::vector<std::string>& words, const MenuCheckSeams& seams = {}) {
  std::vector<std::string_view> arguments;
  for (const std::string& word : words) arguments.emplace_back(word);
  std::ostringstream out;
  std::ostringstream err;
  CheckRun run;
  run.status = run_menu_check(arguments, out, err, seams);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(MenuCheck, RefusesEveryOtherCommandLineBeforeTouchingAnything) {
  testing::TempDir temp;
  const std::string app = (temp.path() / "app").string();
  const std::string data = temp.path().string();
  // Each form breaks the grammar once: missing values, flags out of order, --data without
  // --industry, a trailing word, misspelt flags, a "--data" with a trailing NUL (7 characters), or
  // an empty path.
  const std::vector<std::vector<std::string>> forms = {
      {},
      {"dunmarrow"},
      {"dunmarrow", "--menu-check", "--app-root"},
      {"dunmarrow", "--menu-check", "--app-root", app, "--data"},
      {"dunmarrow", "--menu-check", "--app-root", app, "--data", data},
      {"dunmarrow", "--menu-check", "--app-root", app, "--industry", "--data", data},
      {"dunmarrow", "--menu-check", "--app-root", app, "--data", data, "--industry", "extra"},
      {"dunmarrow", "--menu-checks", "--app-root", app},
      {"dunmarrow", "--menu-check", "--app-roo", app},
      {"dunmarrow", "--menu-check", "--app-root", app, "--data", data, "--industryX"},
      {"dunmarrow", "--menu-check", "--app-root", app, std::string("--data\0", 7), data, "--industry"},
      {"dunmarrow", "--menu-check", "--app-root", ""},
      {"dunmarrow", "--menu-check", "--app-root", "", "--data", data, "--industry"},
      {"dunmarrow", "--menu-check", "--app-root", app, "--data", "", "--industry"},
  };
  for (const std::vector<std::string>& form : forms) {
    const CheckRun run = run_check(form);
    EXPECT_EQ(run.status, 2) << form.size() << " words";
    EXPECT_EQ(run.err, usage_line);
    EXPECT_EQ(run.out, "");
  }
  // Refusal happens before any folder is created, for every form.
  EXPECT_FALSE(fs::exists(temp.path() / "app")) << "a refused command line makes nothing";
}

TEST(MenuCheck, InsistsOnAnAppFolderThatDoesNotExistYet) {
  testing::TempDir temp;
  fs::create_directory(temp.path() / "empty");
  temp.write("file", "not a folder");
  fs::create_symlink(temp.path() / "nowhere", temp.path() / "dangling");
  // An empty folder, a plain file and a dangling link all count as existing and are refused with
  // status 1.
  for (const char* name : {"empty", "file", "dangling"}) {
    const fs::path app = temp.path() / name;
    const CheckRun run = run_check({"dunmarrow", "--menu-check", "--app-root", app.string()});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, "Menu check failed: check app root must be fresh\n") << name;
    EXPECT_EQ(run.out, "") << name;
  }
  // The refused paths are left as found: the empty folder stays empty, the file keeps its text,
  // and the link's target is not created.
  EXPECT_EQ(testing::folder_names(temp.path() / "empty"), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(temp.path() / "file"), "not a folder");
  EXPECT_FALSE(fs::exists(temp.path() / "nowhere")) << "a dangling link is not followed";
}

TEST(MenuCheck, FreshAppFolderWithoutDataShowsTheSetupScreen) {
  testing::TempDir temp;
  // The environment naming other drivers has no say over the check's own.
  ScopedEnvironment video("SDL_VIDEO_DRIVER", "no-such-driver");
  // Both variables name drivers that do not exist, yet the run succeeds.
  ScopedEnvironment render("SDL_RENDER_DRIVER", "no-such-renderer");
  // The parent folder does not exist either; the check creates both levels.
  const fs::path app = temp.path() / "nested" / "app";
  const CheckRun run = run_check({"dunmarrow", "--menu-check", "--app-root", app.string()});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "{\"menu_setup\":true}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(testing::folder_names(app), std::vector<std::string>{}) << "no settings file without data";
  // Only the permission bits are compared: the app folder must be 0700, owner read, write and
  // search only.
  EXPECT_EQ(fs::status(app).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The menu's refusal, with its details, follows the check's line.
TEST(MenuCheck, RefusedDataFolderLeavesTheMenuInSetupAndSaysWhy) {
  testing::TempDir temp;
  fs::create_directory(temp.path() / "empty");
  // A synthetic folder with its one map removed, so archives are found but no standalone map is.
  const fixtures::SyntheticDataFolder mapless = fixtures::write_synthetic_data_folder(temp.path() / "mapless");
  fs::remove(mapless.root / mapless.map_path);
  const std::pair<fs::path, std::string> cases[] = {
      {temp.path() / "empty", "required archive missing or escapes data root: DATA/China_Terrain.sg3"},
      {mapless.root, "no supported standalone map found"},
  };
  for (const auto& [data, details] : cases) {
    // Each case gets its own app folder, app-empty or app-mapless, since a used app root would be
    // refused as not fresh.
    const fs::path app = temp.path() / ("app-" + data.filename().string());
    const CheckRun run =
        run_check({"dunmarrow", "--menu-check", "--app-root", app.string(), "--data", data.string(), "--industry"});
    EXPECT_EQ(run.status, 1) << data;
    // The menu's user-facing text is the same for both folders; only the details after it differ.
    EXPECT_EQ(run.err,
              "Menu check failed: data menu did not initialize: That folder is not an installed or extracted "
              "Veyrand data folder. Select the game folder, not the installer file. Details: " +
                  details + "\n");
    EXPECT_EQ(run.out, "") << data;
  }
}

TEST(MenuCheck, StartsSavesAndReloadsAnIndustrySandbox) {
  testing::TempDir temp;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(temp.path() / "data");
  const fs::path app = temp.path() / "app";
  const CheckRun run =
      run_check({"dunmarrow", "--menu-check", "--app-root", app.string(), "--data", data.root.string(), "--industry"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "{\"menu_industry_save_resume\":true}\n");
  EXPECT_EQ(run.status, 0);
  // A full run leaves exactly the saves folder and the settings file, with one save inside.
  EXPECT_EQ(testing::folder_names(app), (std::vector<std::string>{"saves", "settings.json"}));
  const std::vector<std::string> saves = testing::folder_names(app / "saves");
  ASSERT_EQ(saves.size(), 1U);
  // The settings remember the save made from the menu and the map it runs on.
  const std::string settings = testing::read_file(app / "settings.json");
  EXPECT_NE(settings.find(saves[0]), std::string::npos) << settings;
  // The map is looked up in its generic form, with forward slashes.
  EXPECT_NE(settings.find(data.map_path.generic_string()), std::string::npos) << settings;
}

TEST(MenuCheck, AMapThatFailsToLoadNamesTheLoadersReason) {
  testing::TempDir temp;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(temp.path() / "data");
  // Listed as supported, as only its first block is read for that, and chosen as the first
  // such map; its last block does not inflate, which only loading finds.
  fixtures::MapPartDescription description;
  description.terrain = fixtures::diamond_terrain(84, 0x80);
  fixtures::MapContainerDescription container;
  container.parts.push_back(fixtures::split_into_blocks(fixtures::write_map_part(description)));
  fixtures::MapBlock& last = container.parts[0].blocks.back();
  // The last block becomes its compressed content with every byte from the third on set to 0xFF:
  // the two-byte zlib header stays, so inflating starts and then fails.
  fixtures::Bytes garbage = fixtures::zlib_compress(last.content);
  for (std::size_t index = 2; index < garbage.size(); ++index) garbage[index] = 0xFF;
  last.payload = garbage;
  fixtures::write_map_file(data.root / "Maps" / "Broken.map", fixtures::write_map_container(container));

  const CheckRun run = run_check({"dunmarrow", "--menu-check", "--app-root", (temp.path() / "app").string(),
                                  "--data", data.root.string(), "--industry"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The loader's own message, naming where inflating failed, sits between the menu's prefix and
  // its advice.
  EXPECT_EQ(run.err, "Menu check failed: Industry sandbox did not open: Map or optional visual preview could not be loaded: "
                     "part 0 block 20 physical offset 1932: damaged zlib stream or uncompressed length exceeded. "
                     "Check the selected file and try again.\n");
}

TEST(MenuCheck, TextureLeftAliveFailsAnOtherwiseCleanRun) {
  testing::TempDir temp;
  MenuCheckSeams seams;
  // The seam reports one texture still alive at the end of a setup run that would otherwise print
  // its success line; that line is withheld.
  seams.live_textures = [] { return std::int64_t{1}; };
  const CheckRun run =
      run_check({"dunmarrow", "--menu-check", "--app-root", (temp.path() / "app").string()}, seams);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Menu check failed: texture leak\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace dunmarrow
