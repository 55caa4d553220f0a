// The asset browser, map browser and map debug modes through the application: their load
// failures through the built program, SDL failing under them, and a headless run ended by a
// quit request.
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
#include "fixtures/synthetic_data_folder.h"
#include "maps/graphics_registration.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {
namespace fs = std::filesystem;

const fs::path program = DUNMARROW_PROGRAM;

CommandLine accepted(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "dunmarrow");
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  auto parsed = parse_command_line(views);
  if (!std::holds_alternative<CommandLine>(parsed)) throw std::logic_error("the test's command line is refused");
  return std::get<CommandLine>(std::move(parsed));
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Sets an environment variable for the child processes of one test.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScreenModes : public ::testing::Test {
 protected:
  void SetUp() override { folder = fixtures::write_synthetic_data_folder(dir.path() / "game"); }
  std::string data() const { return folder.root.string(); }
  std::string map() const { return folder.map_path.generic_string(); }

  testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;
};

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
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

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
  const testing::ProgramRun assets = testing::run_program(program, cases[0]);
  EXPECT_NE(assets.out.find("\nAsset catalog: "), std::string::npos) << assets.out;
  const testing::ProgramRun debug = testing::run_program(program, cases[2]);
  EXPECT_NE(debug.out.find("\nOriginal map: "), std::string::npos) << debug.out;
}

// The application's SDL start finds SDL already up with a quit request waiting, so the
// first frame's events end the run.
int run_until_quit(const CommandLine& options, std::ostream& out, std::ostream& err) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(SDL_GetError());
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  if (!SDL_PushEvent(&quit)) throw std::runtime_error(SDL_GetError());
  const std::vector<std::string_view> none;
  const int status = start_mode(options, none, out, err);
  SDL_Quit();
  return status;
}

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_until_quit(accepted(c.arguments), out, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(starts_with(out.str(), "Data directory: ")) << out.str();
    EXPECT_NE(out.str().find(c.expected_line), std::string::npos) << out.str();
  }
}

}  // namespace
}  // namespace dunmarrow::app
