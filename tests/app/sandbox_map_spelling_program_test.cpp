// The sandbox checks through the built program with a map path that names a map inside the
// data folder in another spelling: they save and reload at their save step, report the map
// as it was written, and leave the data folder as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {
namespace fs = std::filesystem;

const fs::path program = DUNMARROW_PROGRAM;

TEST(SandboxMapSpelling, ChecksSaveAMapPathThatClimbsOrIsAbsolute) {
  testing::TempDir dir;
  fixtures::SyntheticDataOptions options;
  options.all_buildable = true;
  const fixtures::SyntheticDataFolder folder = fixtures::write_synthetic_data_folder(dir.path() / "game", options);
  const fs::path map = folder.map_path;
  const std::vector<std::string> spellings = {
      (map.parent_path() / ".." / map).generic_string(),
      (folder.root / map).string(),
      ("./" + map.generic_string()),
  };
  const std::string before = testing::listing_digest(folder.root);
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    const std::vector<std::vector<std::string>> runs = {
        {"--data", folder.root.string(), "--sandbox", spelling, "--sandbox-check", "--sandbox-resume-check",
         "--report-json"},
        {"--data", folder.root.string(), "--sandbox", spelling, "--sandbox-rules", "sandbox-production-v2",
         "--sandbox-routing-check", "--report-json"},
    };
    for (const std::vector<std::string>& arguments : runs) {
      const testing::ProgramRun run = testing::run_program(program, arguments);
      EXPECT_EQ(run.status, 0) << run.err << run.out;
      EXPECT_EQ(run.err, "");
      if (arguments[4] == "--sandbox-check") {
        EXPECT_NE(run.out.find("\"map\":\"" + spelling + "\""), std::string::npos) << run.out;
      }
    }
  }
  EXPECT_EQ(testing::listing_digest(folder.root), before);
}

}  // namespace
}  // namespace dunmarrow::app
