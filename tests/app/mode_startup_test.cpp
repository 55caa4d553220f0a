// Choosing the mode of an accepted command line, and the data folder test of each mode.
#include "app/mode_startup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {

// Builds the command line the same way as in the other tests: it puts the program name first and
// throws logic_error if parse_command_line refuses it.
CommandLine accepted(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "dunmarrow");
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  auto parsed = parse_command_line(views);
  if (!std::holds_alternative<CommandLine>(parsed)) throw std::logic_error("the test's command line is refused");
  return std::get<CommandLine>(std::move(parsed));
}

// One row of the table: the arguments after the program name and the mode they must choose.
struct Choice {
  std::vector<std::string> arguments;
  Mode mode;
};

// Rows that add --render-check, --sandbox-check or --sandbox-routing-check also carry --map-debug
// or --sandbox. Their check mode must win over the plain mode those options would choose alone.
TEST(ChooseMode, ChecksComeBeforeTheOptionsTheyRequire) {
  const std::string profile(maps::stored_graphics_base_profile);
  // With no mode option at all, even with --data or --app-root, the menu is chosen.
  const std::vector<Choice> choices = {
      {{}, Mode::Menu},
      {{"--data", "d"}, Mode::Menu},
      {{"--data", "d", "--app-root", "a"}, Mode::Menu},
      {{"--data", "d", "--list-maps"}, Mode::ListMaps},
      {{"--data", "d", "--map-debug", "m", "--view", "stored-graphics", "--graphics-profile", profile,
        "--render-check", "--report-json"},
       Mode::RenderCheck},
      {{"--data", "d", "--sandbox", "m", "--sandbox-check", "--report-json"}, Mode::SandboxCheck},
      {{"--data", "d", "--sandbox", "m", "--sandbox-rules", "sandbox-production-v2", "--sandbox-routing-check",
        "--report-json"},
       Mode::SandboxRoutingCheck},
      {{"--data", "d", "--sandbox", "m"}, Mode::Sandbox},
      {{"--data", "d", "--load-sandbox", "s.json"}, Mode::Sandbox},
      {{"--preview", "p.png"}, Mode::Preview},
      {{"--sg3", "a.sg3", "--image", "1"}, Mode::Sg3Image},
      {{"--data", "d", "--browse-assets"}, Mode::AssetBrowser},
      {{"--data", "d", "--scene", "s.json"}, Mode::SceneView},
      {{"--data", "d", "--browse-maps", "--view", "stored-graphics", "--graphics-profile", profile}, Mode::MapBrowser},
      {{"--data", "d", "--map-debug", "m"}, Mode::MapDebug},
  };
  for (const Choice& choice : choices) {
    // The printed arguments identify which row failed.
    EXPECT_EQ(choose_mode(accepted(choice.arguments)), choice.mode) << ::testing::PrintToString(choice.arguments);
  }
}

TEST(TestDataFolder, AnAccessibleFolderIsNamedUnlessAReportIsAsked) {
  testing::TempDir dir;
  // The "/./" ending is normalized to a trailing "/", which the expected line at 342 keeps.
  const std::string data = (dir.path() / "." / "").string();
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(test_data_folder(accepted({"--data", data}), Mode::Menu, out, err), std::nullopt);
  EXPECT_EQ(test_data_folder(accepted({"--data", data, "--list-maps", "--report-json"}), Mode::ListMaps, out, err),
            std::nullopt);
  EXPECT_EQ(test_data_folder(accepted({}), Mode::Menu, out, err), std::nullopt);
  EXPECT_EQ(out.str(), "Data directory: " + dir.path().string() + "/\n");
  EXPECT_EQ(err.str(), "");
}

TEST(TestDataFolder, AnInaccessibleFolderStopsEveryModeButTheMenuAndTheRenderCheck) {
  testing::TempDir dir;
  const std::string file = dir.write("file.txt", "x").string();
  const std::string profile(maps::stored_graphics_base_profile);
  // Three unusable spellings: a regular file, a missing path and an empty string.
  for (const std::string& data : {file, (dir.path() / "absent").string(), std::string()}) {
    SCOPED_TRACE(data);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(test_data_folder(accepted({"--data", data}), Mode::Menu, out, err), std::nullopt);
    // The menu still goes on (nullopt), but it reports on err that it is showing setup, echoing
    // the spelling as given.
    EXPECT_EQ(err.str(), "Data directory invalid; showing setup: " + data + "\n");

    err.str("");
    const CommandLine render_check = accepted({"--data", data, "--map-debug", "m", "--view", "stored-graphics",
                                               "--graphics-profile", profile, "--render-check", "--report-json"});
    // The render check goes on without writing anything.
    EXPECT_EQ(test_data_folder(render_check, Mode::RenderCheck, out, err), std::nullopt);
    EXPECT_EQ(err.str(), "");

    // Other modes stop with status 2 and the access message, and out stays empty through every
    // case.
    EXPECT_EQ(test_data_folder(accepted({"--data", data, "--scene", "s.json"}), Mode::SceneView, out, err), 2);
    EXPECT_EQ(err.str(), "Data directory does not exist or cannot be accessed: " + data + "\n");
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace dunmarrow::app
