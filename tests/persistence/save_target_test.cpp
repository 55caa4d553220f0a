// Save target checks: the data folder, symbolic links on the way, and what the target is.
#include "persistence/save_target.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::persistence {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::TempDir;

// data/ is the game data; outside/ is where saves go; links lead into both.
struct SaveTargetLayout {
  // The TempDir member is declared before data, so it already exists when data's initializer calls
  // temp.path(); members are initialized in declaration order.
  TempDir temp;
  fs::path data = temp.path() / "data";

  // data-old shares the "data" prefix without being inside data, outside/folder is a directory
  // where a file is expected, and the links cover a link to outside, a link from outside into
  // data/Maps, and a link to a regular file.
  SaveTargetLayout() {
    temp.write("data/Maps/Xia.map", "map");
    temp.write("data-old/keep.txt", "");
    temp.write("outside/real.json", "{}");
    fs::create_directories(temp.path() / "outside" / "folder");
    fs::create_directory_symlink(temp.path() / "outside", temp.path() / "link-out");
    // outside/link-in/save.json is refused for the link and not for the data folder, so
    // containment is judged on the target as written, without following its links.
    fs::create_directory_symlink(data / "Maps", temp.path() / "outside" / "link-in");
    fs::create_symlink(temp.path() / "outside" / "real.json", temp.path() / "outside" / "file-link");
  }
};

struct TargetCase {
  const char* target;  // below the layout's temporary folder
  const char* message;  // empty when the target is accepted
};

TEST(ValidateSaveTarget, RefusesInOrderAndAcceptsPlainTargets) {
  // Rows follow the refusal order: data-folder containment, then links, then the target's kind.
  // data-old and data2 pass, so containment compares whole path components rather than a string
  // prefix. "outside/../data/new/save.json" is refused although data/new does not exist, while
  // "outside/folder/../new.json" lands in outside and passes.
  const TargetCase cases[] = {
      {"data", "save target is inside original data directory"},
      {"data/save.json", "save target is inside original data directory"},
      {"data/Maps/Xia.map", "save target is inside original data directory"},
      {"outside/../data/new/save.json", "save target is inside original data directory"},
      {"link-out/save.json", "save target path contains a symlink"},
      {"outside/link-in/save.json", "save target path contains a symlink"},
      {"outside/file-link", "save target path contains a symlink"},
      {"outside/folder", "save target is not a regular file"},
      {"outside/real.json", ""},
      {"outside/new.json", ""},
      {"outside/not/yet/made/new.json", ""},
      {"data-old/save.json", ""},
      {"data2/save.json", ""},
      {"outside/folder/../new.json", ""},
  };
  SaveTargetLayout layout;
  for (const auto& row : cases) {
    // Each failure inside the loop is reported together with the row's target.
    SCOPED_TRACE(row.target);
    const auto target = layout.temp.path() / row.target;
    // An empty message marks an accepted row; any other row must throw runtime_error carrying that
    // message.
    if (std::string(row.message).empty()) {
      EXPECT_NO_THROW(validate_save_target(target, layout.data));
    } else {
      EXPECT_THROW_MSG(validate_save_target(target, layout.data), std::runtime_error, row.message);
    }
  }
}

// The data folder here does not exist, yet the empty-path message comes out instead of a
// filesystem_error, so emptiness is checked before the data folder is looked up.
TEST(ValidateSaveTarget, EmptyTargetIsRefusedFirst) {
  EXPECT_THROW_MSG(validate_save_target("", "/definitely/not/a/data/folder"), std::runtime_error,
                   "save path is empty");
}

// The data folder is given through a link while the target names the real folder, so containment
// holds only if the data folder is resolved through the link first.
TEST(ValidateSaveTarget, DataFolderNamedThroughALinkIsResolved) {
  SaveTargetLayout layout;
  fs::create_directory_symlink(layout.data, layout.temp.path() / "outside" / "data-alias");
  EXPECT_THROW_MSG(
      validate_save_target(layout.data / "save.json", layout.temp.path() / "outside" / "data-alias"),
      std::runtime_error, "save target is inside original data directory");
}

// With the current folder at outside/, a relative target is joined to it and its ".." steps are
// folded on the path alone.
TEST(ValidateSaveTarget, RelativeTargetIsTakenFromCurrentFolderWithoutTheDisk) {
  SaveTargetLayout layout;
  const auto previous = fs::current_path();
  fs::current_path(layout.temp.path() / "outside");
  // "missing/.." folds lexically although "missing" does not exist.
  EXPECT_NO_THROW(validate_save_target("missing/../relative.json", layout.data));
  // "../data/Maps/../save.json" folds to data/save.json under the temporary folder, which is
  // inside data.
  EXPECT_THROW_MSG(validate_save_target("../data/Maps/../save.json", layout.data),
                   std::runtime_error, "save target is inside original data directory");
  // EXPECT macros do not leave the test, so the previous current folder is always restored here.
  fs::current_path(previous);
}

// A missing data folder surfaces as filesystem_error, so the data folder, unlike the target, is
// looked up on disk.
TEST(ValidateSaveTarget, MissingDataFolderIsAFileSystemError) {
  TempDir temp;
  EXPECT_THROW(validate_save_target(temp.path() / "save.json", temp.path() / "no-data"),
               fs::filesystem_error);
  // Even a target that would be refused later fails on the data folder first.
  EXPECT_THROW(validate_save_target(temp.path(), temp.path() / "no-data"), fs::filesystem_error);
}

}  // namespace
}  // namespace dunmarrow::persistence
