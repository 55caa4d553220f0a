// The system temporary folder as the environment names it, an empty value counting as unset.
#include "platform/temporary_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_environment.h"

namespace dunmarrow::platform {
namespace {

using testing::ScopedEnvironment;

TEST(TemporaryFolder, TakesTheFirstNameThatIsSetAndNotEmpty) {
  struct Case {
    const char* name;
    const char* tmpdir;
    const char* tmp;
    const char* chosen;
  };
  const Case cases[] = {
      {"TMPDIR", "/a", "/b", "/a"},
      {"empty TMPDIR", "", "/b", "/b"},
      {"all empty", "", "", "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnvironment tmpdir("TMPDIR", c.tmpdir);
    const ScopedEnvironment tmp("TMP", c.tmp);
    const ScopedEnvironment temp("TEMP", "");
    const ScopedEnvironment tempdir("TEMPDIR", "");
    EXPECT_EQ(temporary_folder(), std::filesystem::path(c.chosen));
  }
}

}  // namespace
}  // namespace dunmarrow::platform
