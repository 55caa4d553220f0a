// The built program run as a child process: the version record, the usage text, the refusal
// lines and exit statuses, and the data folder test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "version/version.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {
namespace fs = std::filesystem;

// DUNMARROW_PROGRAM names the built program, so these tests run the real executable as a child
// process.
const fs::path program = DUNMARROW_PROGRAM;

// Every run uses the same program path. The working folder is passed through for tests that give
// relative paths.
testing::ProgramRun run(const std::vector<std::string>& arguments, const fs::path& working_folder = {}) {
  return testing::run_program(program, arguments, working_folder);
}

// The 13 lines with the program name as the child received it.
std::string usage_text() {
  const std::vector<std::string> lines = {
      " [--data <directory>] [--app-root <test-directory>] [--preview <exported.png>]",
      " [--data <directory>] --sg3 <file.sg3> --image <index> [--ignore-alpha]",
      " --sg3 <file.sg3> --image <index> --alpha-addressing spec|contiguous|legacy (diagnostic)",
      " --data <directory> --browse-assets [--kind plain|sprite|isometric] [--ignore-alpha]",
      " --data <directory> --scene <scene.json>",
      " --data <directory> --map-debug <relative.map> [--part <index>] [--layer terrain_raw|objects_raw] [--view storage|semantic|projected|textured|stored-graphics] [--terrain-bindings <preview.json>] [--graphics-profile exe-6373328b-v213-runtime-table|exe-6373328b-v213-slot8-runtime-table] [--multi-tile-preview [--footprint-policy isolated|edge-byte|edge-byte-4x4]]",
      " --data <directory> --browse-maps --view stored-graphics --graphics-profile <base-or-slot8-runtime-table> [--multi-tile-preview [--footprint-policy isolated|edge-byte|edge-byte-4x4]]",
      " --data <directory> --list-maps --report-json",
      " --data <directory> --map-debug <relative.map> --view stored-graphics --graphics-profile <base-or-slot8-runtime-table> [--multi-tile-preview [--footprint-policy isolated|edge-byte|edge-byte-4x4]] --render-check --report-json",
      " --data <directory> --sandbox <relative.map> [--sandbox-rules sandbox-logistics-v1|sandbox-production-v2|sandbox-household-v3|sandbox-settlement-v4|sandbox-industry-v5] [--sandbox-demo] [--sandbox-visuals <walker-profile.json>] [--building-visuals <building-profile.json>] [--road-visuals <road-profile.json>] [--sandbox-check [--sandbox-resume-check] --report-json]",
      " --data <directory> --sandbox <relative.map> [--sandbox-rules sandbox-logistics-v1|sandbox-production-v2|sandbox-household-v3|sandbox-settlement-v4|sandbox-industry-v5] [--sandbox-demo] [--sandbox-save <save.json>]",
      " --data <directory> --load-sandbox <save.json>",
      " --data <directory> --sandbox <relative.map> --sandbox-rules sandbox-production-v2 --sandbox-routing-check --report-json",
  };
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    // "Usage: " is seven characters, so the following lines start with seven spaces to line up the
    // program names.
    text += (index == 0 ? "Usage: " : "       ") + program.string() + lines[index] + "\n";
  }
  return text;
}

TEST(Program, VersionAloneWritesTheFourLines) {
  const testing::ProgramRun result = run({"--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Dunmarrow 0.1.0-alpha.1\nproject 0.1.0\nrevision " + std::string(version::revision) +
                            " clean\nbuild Release macOS arm64\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(version::revision.empty());
}

struct Refusal {
  std::vector<std::string> arguments;
  // An empty text means the expected stderr is the full usage text.
  std::string err;  // empty: the usage text
};

TEST(Program, RefusesWithTheFixedLinesAndStatusTwo) {
  testing::TempDir folder;
  const std::string data = folder.path().string();
  // Options that are wrong on their own (repeats, unknown names, --version with anything else, a
  // missing value, case-sensitive values) give the usage text, while a bad option value gives its
  // own line. 4294967296 is one more than the largest 32-bit unsigned value. With "--part" first
  // its message wins, and with "--bogus" first the usage text wins, so the first error in argument
  // order decides. The last two rows echo the data path as it was spelled, not normalized.
  const std::vector<Refusal> cases = {
      {{"--version", "--data", data}, ""},
      {{"--data", data, "--version"}, ""},
      {{"--version", "--version"}, ""},
      {{"--data", data, "--menu-check"}, ""},
      {{"--data", data, "--list-maps", "--bogus"}, ""},
      {{"--data", data, "--data", data, "--list-maps"}, ""},
      {{"--data", data, "--sandbox"}, ""},
      {{"--data", data, "--sandbox", "m.map", "--sandbox-routing-check", "--report-json"}, ""},
      {{"--data", data, "--map-debug", "m.map", "--view", "textured"}, ""},
      {{"--data", data, "--map-debug", "m.map", "--layer", "Terrain_raw"}, ""},
      {{"--app-root", data, "--preview", "x.png"}, ""},
      {{"--sandbox-rules", "sandbox-production"}, "Unknown sandbox rules profile: sandbox-production\n"},
      {{"--graphics-profile", "exe"}, "Unsupported stored graphics profile\n"},
      {{"--image", "-1"}, "Image index must be a nonnegative integer\n"},
      {{"--part", "4294967296", "--bogus"}, "Map part must be a nonnegative integer\n"},
      {{"--bogus", "--part", "4294967296"}, ""},
      {{"--data", data + "/absent", "--list-maps"},
       "Data directory does not exist or cannot be accessed: " + data + "/absent\n"},
      {{"--data", data + "/absent/../x", "--list-maps", "--report-json"},
       "Data directory does not exist or cannot be accessed: " + data + "/absent/../x\n"},
  };
  for (const Refusal& refusal : cases) {
    const testing::ProgramRun result = run(refusal.arguments);
    SCOPED_TRACE(::testing::PrintToString(refusal.arguments));
    // Every refusal exits with status 2 and writes nothing to stdout.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, refusal.err.empty() ? usage_text() : refusal.err);
  }
}

TEST(Program, DataDirectoryLineIsAbsoluteAndLexicallyNormal) {
  testing::TempDir folder;
  fs::create_directories(folder.path() / "game" / "sub");
  const std::string game = (folder.path() / "game").string();
  struct Spelling {
    std::string data;
    std::string line;
  };
  // The normal form keeps a trailing separator, also the one left where ".." ends the path.
  const std::vector<Spelling> spellings = {
      {"game", "Data directory: " + game + "\n"},
      {"./game/sub/../", "Data directory: " + game + "/\n"},
      {"game/./sub/..", "Data directory: " + game + "/\n"},
      {"game//sub/../../game", "Data directory: " + game + "\n"},
  };
  for (const Spelling& spelling : spellings) {
    // The child runs in the temporary folder, so the relative spellings resolve against it.
    const testing::ProgramRun result = run({"--data", spelling.data, "--list-maps"}, folder.path());
    SCOPED_TRACE(spelling.data);
    EXPECT_EQ(result.status, 0) << result.err;
    // Only the first output line is compared. The map listing that follows it is not part of this
    // test.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), spelling.line);
  }
}

TEST(Program, TheMenuCheckTakesTheWholeCommandLine) {
  // Nothing of it is refused here: the menu check reads its own arguments.
  const testing::ProgramRun refused = run({"--menu-check", "--bogus", "--version"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Usage: dunmarrow --menu-check --app-root <temporary-directory> [--data <directory> --industry]\n");

  testing::TempDir folder;
  // The app root is a folder that does not exist yet under the temporary folder. The check
  // succeeds and prints one JSON line.
  const testing::ProgramRun passed = run({"--menu-check", "--app-root", (folder.path() / "app").string()});
  EXPECT_EQ(passed.status, 0) << passed.err;
  EXPECT_EQ(passed.out, "{\"menu_setup\":true}\n");
}

}  // namespace
}  // namespace dunmarrow::app
