// Outside text on the built program's standard streams: arguments, the program's own name,
// strings read from a scene and map file names reach the terminal with their control
// characters and bad bytes spelled, never raw.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/scene_folder.h"
#include "fixtures/synthetic_data_folder.h"
#include "platform/terminal_text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {
namespace fs = std::filesystem;

const fs::path program = DUNMARROW_PROGRAM;

// Whether the text holds something a terminal would act on or garble: a C0 control other than
// a line's own newline, DEL, a C1 control in its UTF-8 form, or a byte that is not UTF-8.
bool raw_control(std::string_view text) {
  if (!platform::is_valid_utf8(text)) return true;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool c1 = byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) return true;
  }
  return false;
}

void expect_spelled(const std::string& written, const std::string& spelled) {
  EXPECT_FALSE(raw_control(written)) << written;
  EXPECT_NE(written.find(spelled), std::string::npos) << written;
}

TEST(TerminalTextProgram, OutsideTextOnStandardErrorIsSpelled) {
  testing::TempDir dir;
  const std::string absent = (dir.path() / "nx").string();
  fixtures::write_scene_folder(dir.path());
  nlohmann::json scene = fixtures::scene_manifest();
  scene["objects"] = nlohmann::json::array(
      {{{"id", "o"}, {"asset", "\x1b]0;T\x07"}, {"x", 0}, {"y", 0}}});
  fixtures::write_text(dir.path() / "scene.json", scene.dump());
  const fs::path renamed = dir.path() / "dun\x1b[2Jmarrow";
  fs::create_symlink(program, renamed);

  struct Run {
    const char* name;
    fs::path program;
    std::vector<std::string> arguments;
    int status;
    std::string spelled;
  };
  const Run runs[] = {
      {"data folder", program, {"--data", absent + "\x1b]0;T\x07", "--list-maps"}, 2,
       "Data directory does not exist or cannot be accessed: " + absent + "\\x1b]0;T\\x07\n"},
      {"C1 control and bad byte", program, {"--data", absent + "\xc2\x9b" "2J\xff", "--list-maps"}, 2,
       absent + "\\x9b2J\\xff\n"},
      {"rules word", program, {"--sandbox-rules", "x\x1b[2J"}, 2, "Unknown sandbox rules profile: x\\x1b[2J\n"},
      {"program name", renamed, {"--bogus"}, 2, "Usage: " + (dir.path() / "dun\\x1b[2Jmarrow").string() + " "},
      {"scene string", program, {"--data", dir.path().string(), "--scene", (dir.path() / "scene.json").string()}, 1,
       "Scene load failed: unknown object asset: \\x1b]0;T\\x07\n"},
      {"render check", program,
       {"--data", dir.path().string(), "--map-debug", "Maps/x\x1b[2J.map", "--view", "stored-graphics",
        "--graphics-profile", "exe-6373328b-v213-runtime-table", "--render-check", "--report-json"},
       1, "Map render check: map file is missing or escapes data directory: Maps/x\\x1b[2J.map\n"},
      {"sandbox check", program,
       {"--data", dir.path().string(), "--sandbox", "Maps/x\x1b[2J.map", "--sandbox-check", "--report-json"}, 1,
       "Maps/x\\x1b[2J.map"},
      {"sg3 file", program, {"--sg3", (dir.path() / "a\x1b[2J.sg3").string(), "--image", "0"}, 1, "a\\x1b[2J.sg3"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    const testing::ProgramRun result = testing::run_program(run.program, run.arguments);
    EXPECT_EQ(result.status, run.status) << result.err;
    expect_spelled(result.err, run.spelled);
    EXPECT_FALSE(raw_control(result.out)) << result.out;
  }
}

TEST(TerminalTextProgram, MapNameOnStandardOutputIsSpelled) {
  testing::TempDir dir;
  const fixtures::SyntheticDataFolder folder = fixtures::write_synthetic_data_folder(dir.path() / "game");
  fs::copy_file(folder.root / folder.map_path, folder.root / "Maps" / "B\x1bz.map");
  // The map is read and its line written before the bindings fail, so the run ends without
  // a window.
  const testing::ProgramRun result = testing::run_program(
      program, {"--data", folder.root.string(), "--map-debug", "Maps/B\x1bz.map", "--view", "textured",
                "--terrain-bindings", "absent\x1b[2J.json"});
  EXPECT_EQ(result.status, 1) << result.err;
  expect_spelled(result.out, "Original map: \"" + (fs::canonical(folder.root) / "Maps").string() +
                                 "/B\\x1bz.map\" part 0 ");
  expect_spelled(result.err, "Map debug load failed: ");
}

}  // namespace
}  // namespace dunmarrow::app
