// The menu builds on the areas below it only: nothing under src/menu/ includes a header of
// the areas that use the menu (the entry point and the self-checks).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dunmarrow::menu {
namespace {

namespace fs = std::filesystem;

TEST(MenuIncludes, PointOnlyDownTheTree) {
  const fs::path folder = fs::path(DUNMARROW_TEST_SOURCE_DIR) / ".." / "src" / "menu";
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#include \"", 0) != 0) continue;
      EXPECT_EQ(line.find("\"app/"), std::string::npos) << entry.path().filename() << ": " << line;
      EXPECT_EQ(line.find("\"checks/"), std::string::npos) << entry.path().filename() << ": " << line;
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace dunmarrow::menu
