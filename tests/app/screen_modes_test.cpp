// The screen modes and the render check through the application: their load failures and
// summary lines through the built program, SDL failing under them, and headless runs ended
// by a quit request.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/mode_startup.h"
#include "fixtures/png_writer.h"
#include "fixtures/map_writer.h"
#include "fixtures/save_json.h"
#include "fixtures/scene_folder.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/graphics_registration.h"
#include "maps/stored_map_session.h"
#include "sandbox/sandbox_view.h"
#include "support/files.h"
#include "support/headless_sdl.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {
namespace fs = std::filesystem;
using dunmarrow::testing::ScopedEnvironment;

// The built program's path comes from the DUNMARROW_PROGRAM define; each run_program call starts
// it as its own process and returns its exit status, standard output and standard error.
const fs::path program = DUNMARROW_PROGRAM;

// Puts "dunmarrow" in front as argument zero, because parse_command_line takes the whole argument
// list including the program name. Any result other than a CommandLine throws, so a mistake in a
// test's own arguments fails the test instead of quietly running some other mode.
CommandLine accepted(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "dunmarrow");
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  auto parsed = parse_command_line(views);
  if (!std::holds_alternative<CommandLine>(parsed)) throw std::logic_error("the test's command line is refused");
  return std::get<CommandLine>(std::move(parsed));
}

// rfind starting at position 0 can only match at index 0, so this is a prefix test. For example,
// text "Sandbox load failed: x" with prefix "Sandbox load failed: " gives 0, which is true. An
// empty prefix is always true.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Copied into a std::string so it can be joined into expected lines and passed as a program
// argument.
const std::string slot8(maps::stored_graphics_slot8_profile);

// Each test gets a fresh temporary folder: a synthetic data folder under "game" with a scene
// folder and a 4 by 3 scene manifest, a 3 by 2 PNG under "shots", and a save under "saves". The
// helpers below return the path strings the tests put on the command line.
class ScreenModes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first, because every later step and helper reads folder.root or folder.map_path.
    folder = fixtures::write_synthetic_data_folder(dir.path() / "game");
    fixtures::write_scene_folder(folder.root);
    fixtures::write_text(folder.root / "scene.json", fixtures::scene_manifest(4, 3).dump());
    // 3 * 2 pixels at 4 bytes each gives 24 bytes, all 0x7F; the preview summary later expects
    // "(3x2)" from this image.
    fixtures::write_map_file(dir.path() / "shots" / "shot.png",
                             fixtures::exported_png(3, 2, fixtures::Bytes(3 * 2 * 4, 0x7F)));
    // A save outside the data folder, of the synthetic map under other rules than the default.
    nlohmann::json save = fixtures::save_json(5, "sandbox-industry-v5");
    // Points the save at the synthetic map, so loading it finds a map that exists. Its
    // "sandbox-industry-v5" rules are what the summary line must then report instead of the
    // default.
    save["map"]["relative_path"] = map();
    fixtures::write_text(dir.path() / "saves" / "old.json", save.dump());
  }
  // Gives the data folder exactly as the "Data directory: " line is expected to print it.
  std::string data() const { return folder.root.string(); }
  // generic_string keeps forward slashes, so the expected "Sandbox: " line does not depend on the
  // platform's separator.
  std::string map() const { return folder.map_path.generic_string(); }
  std::string png() const { return (dir.path() / "shots" / "shot.png").string(); }
  std::string sg3() const { return (folder.root / "DATA" / "China_Terrain.sg3").string(); }
  std::string scene() const { return (folder.root / "scene.json").string(); }
  std::string save() const { return (dir.path() / "saves" / "old.json").string(); }
  // Builds the full summary line the sandbox modes print: the map, the slot8 graphics profile, the
  // fixed footprint and buildable names, the given rules word, and a final newline.
  std::string sandbox_line(const std::string& rules) const {
    return "Sandbox: " + map() + " | graphics=" + slot8 + " | footprint=edge-byte-4x4 | buildable=sandbox_buildable_v1" +
           " | rules=" + rules + "\n";
  }

  // Declared before folder; SetUp writes folder under dir's path.
  testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;
};

// Each case passes argument parsing and fails while loading: a map that does not exist, a --part
// the synthetic map rejects, and a bindings file that does not exist.
TEST_F(ScreenModes, MapDebugLoadFailuresEndWithTheirPrefixAndStatusOne) {
  const std::vector<std::vector<std::string>> cases = {
      {"--data", data(), "--map-debug", "Maps/absent.map"},
      {"--data", data(), "--map-debug", map(), "--part", "3"},
      {"--data", data(), "--map-debug", map(), "--view", "textured", "--terrain-bindings", "absent.json"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const testing::ProgramRun run = testing::run_program(program, arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(starts_with(run.err, "Map debug load failed: ")) << run.err;
    // find('\n') equals size() - 1 only when the first newline is also the last character, so the
    // error is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// Every load failure must end with status 1 and a single error line under its own prefix. Standard
// output must not hold a "Sandbox: " line, so each failure comes before the sandbox summary is
// printed.
TEST_F(ScreenModes, EachModeLoadFailureEndsWithItsPrefixAndStatusOne) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_start;
  };
  // A save path inside the data folder. It is refused with the same exact message whether it is
  // named as a save target or given to load.
  const std::string inside = (folder.root / "inside.json").string();
  fixtures::write_text(inside, "not a save");
  const std::vector<Case> cases = {
      {{"--preview", (dir.path() / "absent.png").string()}, "PNG preview failed: "},
      {{"--preview", sg3()}, "PNG preview failed: "},
      {{"--sg3", (dir.path() / "absent.sg3").string(), "--image", "1"}, "SG3 image load failed: "},
      {{"--sg3", sg3(), "--image", "4000"}, "SG3 image load failed: "},
      {{"--data", data(), "--scene", (folder.root / "absent.json").string()}, "Scene load failed: "},
      {{"--data", data(), "--scene", png()}, "Scene load failed: "},
      {{"--data", data(), "--sandbox", "Maps/absent.map"}, "Sandbox load failed: "},
      {{"--data", data(), "--sandbox", map(), "--sandbox-save", inside},
       "Sandbox load failed: save target is inside original data directory\n"},
      {{"--data", data(), "--load-sandbox", inside},
       "Sandbox load failed: save target is inside original data directory\n"},
      {{"--data", data(), "--load-sandbox", (dir.path() / "absent.json").string()}, "Sandbox load failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const testing::ProgramRun run = testing::run_program(program, c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(starts_with(run.err, c.expected_start)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out.find("Sandbox: "), std::string::npos) << run.out;
  }
}

// run.out is compared exactly, so standard output holds only the summary lines. They must all be
// printed before SDL starts and fails.
TEST_F(ScreenModes, SummaryLinesComeBeforeTheWindowOpens) {
  // SDL cannot start on a driver that does not exist, so each run ends right after its
  // summary line with the SDL failure.
  const ScopedEnvironment driver("SDL_VIDEODRIVER", "no-such-driver");
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_out;
  };
  // Every --data case here prints this line first; the scene mode prints nothing else before SDL.
  const std::string data_line = "Data directory: " + data() + "\n";
  const std::vector<Case> cases = {
      {{"--preview", png()}, "Preview image: " + png() + " (3x2)\n"},
      {{"--sg3", sg3(), "--image", "1"}, "SG3 image: " + sg3() + " index 1 (78x40)\n"},
      {{"--data", data(), "--sandbox", map()}, data_line + sandbox_line("sandbox-logistics-v1")},
      {{"--data", data(), "--sandbox", map(), "--sandbox-rules", "sandbox-production-v2", "--sandbox-demo"},
       data_line + sandbox_line("sandbox-production-v2")},
      // A loaded save names its own map and rules.
      {{"--data", data(), "--load-sandbox", save()}, data_line + sandbox_line("sandbox-industry-v5")},
      {{"--data", data(), "--scene", scene()}, data_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const testing::ProgramRun run = testing::run_program(program, c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.expected_out);
    EXPECT_TRUE(starts_with(run.err, "SDL initialization failed: ")) << run.err;
  }
}

// The dummy video driver and software renderer let SDL start, so the failure comes from the road
// visuals file, which holds cut-off JSON. The summary lines are already out when initialization
// fails.
TEST_F(ScreenModes, ABrokenVisualProfileFailsTheSandboxInitialization) {
  const ScopedEnvironment video("SDL_VIDEODRIVER", "dummy");
  const ScopedEnvironment render("SDL_RENDER_DRIVER", "software");
  const fs::path broken = dir.path() / "roads.json";
  fixtures::write_text(broken, "{\"schema\": ");
  const testing::ProgramRun run =
      testing::run_program(program, {"--data", data(), "--sandbox", map(), "--road-visuals", broken.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Data directory: " + data() + "\n" + sandbox_line("sandbox-logistics-v1"));
  EXPECT_TRUE(starts_with(run.err, "Sandbox initialization failed: ")) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// Runs the same render-check arguments against the fixture folder (status 0, "snapshot_partial")
// and against a folder that does not exist (status 1, "load_failed"). In both cases standard
// output is one JSON line that names the footprint policy.
TEST_F(ScreenModes, TheRenderCheckWritesOneReportLineAndItsStatus) {
  struct Case {
    std::string data;
    int status;
    std::string status_word;
  };
  const std::vector<Case> cases = {
      {data(), 0, "\"status\":\"snapshot_partial\""},
      // An inaccessible data folder is the check's to report.
      {(dir.path() / "absent").string(), 1, "\"status\":\"load_failed\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const testing::ProgramRun run = testing::run_program(
        program, {"--data", c.data, "--map-debug", map(), "--view", "stored-graphics", "--graphics-profile", slot8,
                  "--multi-tile-preview", "--footprint-policy", "edge-byte-4x4", "--render-check", "--report-json"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    EXPECT_NE(run.out.find(c.status_word), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"footprint_policy\":\"edge-byte-4x4\""), std::string::npos) << run.out;
  }
}

// Each screen prints a first line starting with "Data directory: " before SDL fails. The menu runs
// follow, then reruns of two cases that check their second line.
TEST_F(ScreenModes, SdlFailingUnderAScreenIsReportedWithStatusOne) {
  // The data loads first; then SDL cannot start on a driver that does not exist.
  const ScopedEnvironment driver("SDL_VIDEODRIVER", "no-such-driver");
  const std::vector<std::vector<std::string>> cases = {
      {"--data", data(), "--browse-assets"},
      {"--data", data(), "--browse-maps", "--view", "stored-graphics", "--graphics-profile",
       std::string(maps::stored_graphics_slot8_profile)},
      {"--data", data(), "--map-debug", map()},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const testing::ProgramRun run = testing::run_program(program, arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(starts_with(run.err, "SDL initialization failed: ")) << run.err;
    EXPECT_TRUE(starts_with(run.out, "Data directory: ")) << run.out;
  }
  // No mode option is the menu, also with no argument at all.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--data", data(), "--app-root", (dir.path() / "app").string()}}) {
    const testing::ProgramRun run = testing::run_program(program, arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(starts_with(run.err, "SDL initialization failed: ")) << run.err;
  }
  // SDL fails before the menu runs, so the app root given on the command line must still not
  // exist.
  EXPECT_FALSE(fs::exists(dir.path() / "app")) << "the menu reads its settings only once it runs";
  const testing::ProgramRun assets = testing::run_program(program, cases[0]);
  // The leading "\n" in the search means "Asset catalog: " must start a later line, not the first
  // one.
  EXPECT_NE(assets.out.find("\nAsset catalog: "), std::string::npos) << assets.out;
  const testing::ProgramRun debug = testing::run_program(program, cases[2]);
  EXPECT_NE(debug.out.find("\nOriginal map: "), std::string::npos) << debug.out;
}

// The application's SDL start finds SDL already up with a quit request waiting, so the
// first frame's events end the run.
int run_until_quit(const CommandLine& options, std::ostream& out, std::ostream& err) {
  // Override priority makes these hints win over any SDL_VIDEODRIVER in the environment, so the
  // dummy and software drivers run without a display.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  // SDL3's SDL_Init returns false on failure; the test then stops with SDL's own message.
  if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(SDL_GetError());
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  // The quit is queued before start_mode runs, so the mode's first event poll already finds it.
  if (!SDL_PushEvent(&quit)) throw std::runtime_error(SDL_GetError());
  const int status = start_mode(options, out, err);
  // Shuts SDL down after the mode returns, so the next case starts from scratch.
  SDL_Quit();
  return status;
}

// Every screen runs in this process until the queued quit, and must give status 0 with nothing on
// standard error. Cases whose first argument is "--data" must also start their output with the
// data directory line.
TEST_F(ScreenModes, EachScreenRunsHeadlessUntilAQuitRequest) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_line;
  };
  const std::vector<Case> cases = {
      {{"--data", data(), "--browse-assets"}, "Browser decode attempts: 0, failures: 0, cache misses: 0"},
      {{"--data", data(), "--browse-maps", "--view", "stored-graphics", "--graphics-profile",
        std::string(maps::stored_graphics_slot8_profile)},
       ""},
      {{"--data", data(), "--map-debug", map(), "--view", "semantic"}, "Original map: "},
      {{"--data", data(), "--scene", scene()}, "Scene loaded 1 distinct assets\nScene final frame: 0 drawn instances, 1 textures\n"},
      {{"--data", data(), "--sandbox", map()}, sandbox_line("sandbox-logistics-v1")},
      {{"--preview", png()}, "Preview image: "},
      {{"--sg3", sg3(), "--image", "1"}, "SG3 image: "},
      // The menu decides on the quit request itself and ends in its next advance.
      {{"--data", data(), "--app-root", (dir.path() / "app").string()}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_until_quit(accepted(c.arguments), out, err), 0);
    EXPECT_EQ(err.str(), "");
    if (c.arguments[0] == "--data") {
      EXPECT_TRUE(starts_with(out.str(), "Data directory: ")) << out.str();
    }
    EXPECT_NE(out.str().find(c.expected_line), std::string::npos) << out.str();
  }
}

// A data folder that does not exist still lets the menu start: status 0, nothing on standard
// output, and one setup line on standard error that names the folder.
TEST_F(ScreenModes, TheMenuStartsOnAFolderThatIsNoDataFolder) {
  std::ostringstream out;
  std::ostringstream err;
  const std::string absent = (dir.path() / "absent").string();
  EXPECT_EQ(run_until_quit(accepted({"--data", absent, "--app-root", (dir.path() / "app").string()}), out, err), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "Data directory invalid; showing setup: " + absent + "\n");
}

// The block scope ends HeadlessSdl and the view before run_until_quit calls SDL_Init again. The
// view saves after three ticks under ProductionV2 rules, so the reloaded save must report
// "sandbox-production-v2" rather than the default logistics rules.
TEST_F(ScreenModes, ALoadedSandboxRestoresItsSaveAndRefusesOneOfAnotherMask) {
  // A real save of the synthetic map, written by a sandbox view three ticks in.
  const fs::path written = dir.path() / "saves" / "real.json";
  {
    testing::HeadlessSdl sdl;
    SandboxView view(maps::load_stored_map_session(folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                                   maps::StoredGraphicsProfile::Slot8RuntimeTable),
                     false, simulation::RulesProfile::ProductionV2);
    // configure_save comes before initialize and the ticks, so save_now has a target.
    view.configure_save(folder.root, folder.map_path, written, std::nullopt);
    view.initialize(sdl.window(), sdl.renderer());
    for (int tick = 0; tick < 3; ++tick) view.tick_once();
    view.save_now();
    view.shutdown();
  }
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_until_quit(accepted({"--data", data(), "--load-sandbox", written.string()}), out, err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find(sandbox_line("sandbox-production-v2")), std::string::npos) << out.str();

  // The fingerprints are checked when the view restores the world, after the summary line.
  nlohmann::json other = nlohmann::json::parse(testing::read_file(written));
  // Puts the fixture mask's hash in the save's buildable fingerprint. The summary line still
  // prints, then the world restore refuses it with status 1.
  other["profiles"]["buildable_sha256"] = fixtures::fixture_mask_sha256;
  const fs::path tampered = dir.path() / "saves" / "other-mask.json";
  fixtures::write_text(tampered, other.dump());
  // Clears both streams, so the second run's checks see only its own output.
  out.str("");
  err.str("");
  EXPECT_EQ(run_until_quit(accepted({"--data", data(), "--load-sandbox", tampered.string()}), out, err), 1);
  EXPECT_NE(out.str().find(sandbox_line("sandbox-production-v2")), std::string::npos) << out.str();
  EXPECT_TRUE(starts_with(err.str(), "Sandbox initialization failed: ")) << err.str();
}

// Drives the scene view one step at a time: prepare_application, then initialize prints the asset
// count, render draws one frame, and run ends on the queued quit with the final-frame line.
TEST_F(ScreenModes, TheSceneViewCountsItsAssetsAndItsLastFrame) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  const CommandLine options = accepted({"--data", data(), "--scene", scene()});
  std::ostringstream out;
  std::ostringstream err;
  const std::unique_ptr<Application> application = prepare_application(options, Mode::SceneView, out, err);
  // The ASSERTs stop the test if preparing or initializing fails, before application is used
  // again.
  ASSERT_TRUE(application);
  ASSERT_TRUE(application->initialize()) << err.str();
  EXPECT_EQ(out.str(), "Scene loaded 1 distinct assets\n");
  ASSERT_TRUE(application->render());
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  ASSERT_TRUE(SDL_PushEvent(&quit));
  EXPECT_EQ(application->run(), 0);
  // The 4 x 3 grid of grass tiles, all in view.
  EXPECT_EQ(out.str(), "Scene loaded 1 distinct assets\nScene final frame: 12 drawn instances, 1 textures\n");
  EXPECT_EQ(err.str(), "");
}

// Builds its own data folder with every tile buildable and runs the sandbox checks through the
// built program. Expected statuses are 0 for success, 1 for a failed check and 2 for an unusable
// data folder.
TEST(CheckModes, TheSandboxChecksRunThroughTheProgramWithTheirStatus) {
  testing::TempDir dir;
  fixtures::SyntheticDataOptions options;
  options.all_buildable = true;
  const fixtures::SyntheticDataFolder folder = fixtures::write_synthetic_data_folder(dir.path() / "game", options);
  const std::string data = folder.root.string();
  const std::string map = folder.map_path.generic_string();
  const std::string absent = (dir.path() / "absent").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out_part;  // empty: nothing on standard output
    std::string err_start;
  };
  const std::vector<std::string> routing = {"--sandbox-rules", "sandbox-production-v2", "--sandbox-routing-check",
                                            "--report-json"};
  // Returns a copy of first with rest added at its end, so the routing options can be appended to
  // any prefix.
  auto with = [](std::vector<std::string> first, const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const std::vector<Case> cases = {
      {{"--data", data, "--sandbox", map, "--sandbox-check", "--sandbox-resume-check", "--report-json"}, 0,
       "\"requested\":true,\"saved\":true},\"returned\":true,\"returning\":true,\"schema\":\"dunmarrow-sandbox-check-v1\"", ""},
      {with({"--data", data, "--sandbox", map}, routing), 0, "\"schema\":\"dunmarrow-sandbox-routing-check-v1\"", ""},
      {{"--data", data, "--sandbox", "Maps/absent.map", "--sandbox-check", "--report-json"}, 1, "",
       "Sandbox check failed: "},
      {with({"--data", data, "--sandbox", "Maps/absent.map"}, routing), 1, "", "Sandbox routing check failed: "},
      // Unlike the render check, the sandbox checks need the data folder to exist.
      {{"--data", absent, "--sandbox", map, "--sandbox-check", "--report-json"}, 2, "",
       "Data directory does not exist or cannot be accessed: " + absent + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const testing::ProgramRun run = testing::run_program(program, c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // An empty out_part means standard output must be exactly empty. Otherwise it must be one line
    // holding out_part.
    if (c.out_part.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
      EXPECT_NE(run.out.find(c.out_part), std::string::npos) << run.out;
    }
    // For the successful cases err_start is empty, so this check always passes for them.
    EXPECT_TRUE(starts_with(run.err, c.err_start)) << run.err;
  }
}

}  // namespace
}  // namespace dunmarrow::app
