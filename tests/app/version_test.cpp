/*
 * Runs run_main in this process with string streams in place of the real ones. "--version" alone
 * must print four fixed lines, with the build's revision, and succeed. The word combined with any
 * other argument, or misspelled, gives status 2 and a "not recognised" error.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/version.h"

namespace dunmarrow::app {
namespace {

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// Collects the status and both streams' text from a single run_main call.
ProgramRun run(std::vector<std::string_view> arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_main(arguments, out, err);
  return {status, out.str(), err.str()};
}

TEST(VersionTest, PrintsTheFourLinesAndSucceeds) {
  const ProgramRun result = run({"dunmarrow", "--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Dunmarrow 0.1.0-alpha.1\nproject 0.1.0\nrevision " +
                            std::string(version::revision) + " clean\nbuild Release macOS arm64\n");
  EXPECT_EQ(result.err, "");
  // Also requires the revision text itself to be non-empty, which the line comparison above would
  // not catch.
  EXPECT_FALSE(version::revision.empty());
}

TEST(VersionTest, VersionWithOtherArgumentsIsNotRecognised) {
  for (const auto& arguments : std::vector<std::vector<std::string_view>>{
           {"dunmarrow", "--version", "--data"},
           {"dunmarrow", "--data", "--version"},
           {"dunmarrow", "--versions"},
       }) {
    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("not recognised"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace dunmarrow::app
