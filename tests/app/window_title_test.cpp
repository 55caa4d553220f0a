// The program in whatever locale it is started: window titles beyond ASCII reach the window
// manager of a real X server, and what it prints stays the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "fixtures/synthetic_data_folder.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace dunmarrow::app {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;

// The built program's path, from the DUNMARROW_PROGRAM define.
const fs::path program = DUNMARROW_PROGRAM;

// An empty locale variable counts as unset.
const std::vector<std::string> environment_locales = {"", "C", "POSIX", "C.UTF-8"};

// Runs the map listing once under each locale value and requires status 0 and the same report
// every time. The first run's output is the reference for the others.
TEST(ProgramLocale, ItsReportsAreTheSameInEveryEnvironmentLocale) {
  testing::TempDir temp;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(temp.path() / "data");
  std::optional<std::string> first;
  for (const std::string& locale : environment_locales) {
    SCOPED_TRACE(locale);
    const ScopedEnvironment all("LC_ALL", locale);
    // Clearing LANG and LC_CTYPE leaves LC_ALL as the only locale setting for each run.
    const ScopedEnvironment lang("LANG", "");
    const ScopedEnvironment ctype("LC_CTYPE", "");
    const testing::ProgramRun run = testing::run_program(program, {"--data", data.root.string(), "--list-maps",
                                                                   "--report-json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"declared_map_size\":84"), std::string::npos) << run.out;
    if (!first) first = run.out;
    EXPECT_EQ(run.out, *first);
  }
}

// Needs an Xvfb server and is skipped without one, unless DUNMARROW_REQUIRE_WINDOW_TESTS is set,
// in which case it fails. The asset browser runs under an unset LC_ALL and under "C", and its
// window title must reach the X server intact.
TEST(ProgramLocale, AnEmDashTitleReachesTheWindowManagerInTheCLocale) {
  if (!testing::find_on_path("Xvfb")) {
    if (std::getenv("DUNMARROW_REQUIRE_WINDOW_TESTS") != nullptr) FAIL() << "Xvfb is needed for the window tests";
    GTEST_SKIP() << "Xvfb not installed";
  }
  testing::TempDir temp;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(temp.path() / "data");
  testing::XvfbServer server;
  for (const std::string& locale : {std::string(), std::string("C")}) {
    SCOPED_TRACE("LC_ALL=" + locale);
    const fs::path log = temp.path() / ("program" + locale + ".log");
    testing::BackgroundProgram browser(program, {"--data", data.root.string(), "--browse-assets"},
                                       {{"DISPLAY", server.display()},
                                        {"SDL_VIDEODRIVER", "x11"},
                                        {"LC_ALL", locale},
                                        {"LC_CTYPE", ""},
                                        {"LANG", ""},
                                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dunmarrow-test-bus"},
                                        // What the X libraries keep past SDL_Quit is theirs.
                                        {"ASAN_OPTIONS", "detect_leaks=0"}},
                                       log);
    // The browser retitles its window with the selected record once it runs.
    const std::string prefix = "Dunmarrow Assets \xE2\x80\x94 ";
    std::optional<testing::WindowTitle> shown;
    // Polls up to 300 times with 100 ms between tries, about 30 s in all. It stops early if the
    // browser exits or a title matches.
    for (int attempt = 0; attempt < 300 && browser.running() && !shown; ++attempt) {
      for (const testing::WindowTitle& window : testing::window_titles(server.display())) {
        // Only a title starting with the prefix counts; rfind from position 0 is a prefix test.
        if (window.title.rfind(prefix, 0) == 0) shown = window;
      }
      if (!shown) SDL_Delay(100);
    }
    ASSERT_TRUE(shown) << "no browser title within 30 s:\n" << testing::read_file(log);
    EXPECT_NE(shown->title.find(" #"), std::string::npos) << shown->title;
    // The older property holds the same text, not labelled as Latin-1.
    EXPECT_EQ(shown->legacy, shown->title);
    EXPECT_NE(shown->legacy_type, "STRING");
    // The browser must stop with status 0 and must have written its decode counts line to the log.
    EXPECT_EQ(browser.stop(), 0) << testing::read_file(log);
    EXPECT_NE(testing::read_file(log).find("Browser decode attempts: "), std::string::npos);
  }
}

}  // namespace
}  // namespace dunmarrow::app
