// The checks through the built program: a report or success line that cannot be written
// fails with a line on standard error, and a refused menu check leaves the data folder as
// it was.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using testing::StandardOutput;

const fs::path program = DUNMARROW_PROGRAM;

std::string sha256_hex(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    ADD_FAILURE() << "EVP_Digest failed";
  }
  static const char* const hex = "0123456789abcdef";
  std::string text;
  for (unsigned int index = 0; index < length; ++index) {
    text += hex[digest[index] >> 4];
    text += hex[digest[index] & 15];
  }
  return text;
}

// Every entry below the folder and the folder itself: path, kind, modification time and,
// for files, the digest of the contents, so that a folder made and removed again shows too.
std::string listing_digest(const fs::path& root) {
  std::vector<std::string> lines;
  const auto describe = [&](const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    std::string line = path.lexically_relative(root).generic_string() + "\t" +
                       std::to_string(static_cast<int>(status.type())) + "\t" +
                       std::to_string(fs::last_write_time(path).time_since_epoch().count());
    if (fs::is_regular_file(status)) {
      line += '\t';
      line += sha256_hex(testing::read_file(path));
    }
    lines.push_back(line);
  };
  describe(root);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) describe(entry.path());
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return sha256_hex(text);
}

class CheckProgramTest : public ::testing::Test {
 protected:
  static fixtures::SyntheticDataFolder write_folder(const fs::path& root) {
    fixtures::SyntheticDataOptions options;
    options.all_buildable = true;
    return fixtures::write_synthetic_data_folder(root, options);
  }

  dunmarrow::testing::TempDir temp;
  fixtures::SyntheticDataFolder data = write_folder(temp.path() / "data");
};

TEST_F(CheckProgramTest, AnOutputThatTakesNothingFailsWithALineOnStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string line;
    bool line_alone;  // false: the render check's view writes its own lines to err first
  };
  const std::string root = data.root.string();
  const std::string map = data.map_path.generic_string();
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
  };
  const bool full_device = fs::exists("/dev/full");
  for (const StandardOutput output : {StandardOutput::Full, StandardOutput::Closed}) {
    if (output == StandardOutput::Full && !full_device) continue;  // a device of Linux only
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (output == StandardOutput::Full ? " to /dev/full" : " to a closed stream"));
      fs::remove_all(app);
      const testing::ProgramRun run = testing::run_program(program, c.arguments, {}, output);
      EXPECT_EQ(run.status, 1);
      if (c.line_alone) {
        EXPECT_EQ(run.err, c.line + "\n");
      } else {
        ASSERT_GE(run.err.size(), c.line.size() + 1);
        EXPECT_EQ(run.err.substr(run.err.size() - c.line.size() - 1), c.line + "\n") << run.err;
      }
    }
  }
}

TEST_F(CheckProgramTest, AMenuCheckWithItsAppFolderInTheDataFolderWritesNothingThere) {
  fs::create_directory_symlink(data.root, temp.path() / "link");
  const fs::path app_roots[] = {data.root / "app", data.root / "new" / "app", temp.path() / "link" / "app",
                                data.root, data.root / "new" / ".." / ".." / "outside"};
  const std::string before = listing_digest(data.root);
  for (const fs::path& app_root : app_roots) {
    SCOPED_TRACE(app_root.string());
    const testing::ProgramRun run = testing::run_program(
        program, {"--menu-check", "--app-root", app_root.string(), "--data", data.root.string(), "--industry"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Menu check failed: preferences folder must be outside original data\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(listing_digest(data.root), before);
  }
}

}  // namespace
}  // namespace dunmarrow
