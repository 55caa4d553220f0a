// Atomic replacement: contents, permissions, injected faults, refusing checks and name collisions.
#include "platform/atomic_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "support/expect_throw_msg.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace dunmarrow::platform {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::TempDir;

using dunmarrow::testing::folder_names;
using dunmarrow::testing::read_file;

// A check that accepts everything, for tests where the check plays no part.
const std::function<void()> no_check = [] {};

// The target starts with owner-all permissions plus group and others read. Afterwards no group or
// other bits remain and the owner cannot execute it, so the new file does not keep the old mode.
TEST(AtomicReplace, ReplacesContentWithOwnerOnlyPermissions) {
  TempDir temp;
  // The old contents are longer than "new", so the exact match shows that none of the old bytes
  // survive at the tail.
  const auto target = temp.write("save.json", "old contents that are longer");
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  atomic_replace(target, "new", no_check, AtomicWriteFault::none);

  EXPECT_EQ(read_file(target), "new");
  const auto perms = fs::status(target).permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
  // Only the target is left in the folder, so no temporary remains after a successful replace.
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"save.json"});
}

TEST(AtomicReplace, CreatesMissingTargetAndLargeContent) {
  TempDir temp;
  const auto target = temp.path() / "fresh.json";
  // 3 MiB plus 17 bytes, with values i * 31 % 251. These include zero bytes, for example at index
  // 0 and index 251, so the write must not stop at a NUL byte.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);

  atomic_replace(target, bytes, no_check, AtomicWriteFault::none);

  EXPECT_EQ(read_file(target), bytes);
}

// With no bytes to write, the partial-write fault has nothing to cut short, so the empty file
// still replaces "old".
TEST(AtomicReplace, EmptyContentIsWrittenEvenUnderPartialWriteFault) {
  for (const auto fault : {AtomicWriteFault::none, AtomicWriteFault::partial_write_failure}) {
    TempDir temp;
    const auto target = temp.write("save.json", "old");
    atomic_replace(target, "", no_check, fault);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"save.json"});
  }
}

// Each row holds a trace name, the fault to inject and the message expected from it.
struct FaultCase {
  const char* name;
  AtomicWriteFault fault;
  const char* message;
};

TEST(AtomicReplace, EachInjectedFaultKeepsOldFileAndLeavesNoTemporary) {
  const FaultCase cases[] = {
      {"write", AtomicWriteFault::write_failure, "injected save write failure"},
      {"partial", AtomicWriteFault::partial_write_failure, "injected partial save write failure"},
      {"rename", AtomicWriteFault::rename_failure, "injected save rename failure"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir temp;
    const auto target = temp.write("save.json", "old contents");
    bool checked = false;
    EXPECT_THROW_MSG(atomic_replace(target, "new contents", [&] { checked = true; }, row.fault),
                     std::runtime_error, row.message);
    // For each of the three faults the check is never called. The target keeps its old bytes and
    // the folder holds only the target.
    EXPECT_FALSE(checked);
    EXPECT_EQ(read_file(target), "old contents");
    EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"save.json"});
  }
}

TEST(AtomicReplace, CheckSeesCompleteTemporaryAndItsRefusalKeepsOldFile) {
  TempDir temp;
  const auto target = temp.write("save.json", "old contents");
  std::optional<std::string> seen;
  // Temporary names are the target name, then ".tmp-", then two decimal numbers without leading
  // zeros.
  const std::regex sibling(R"(save\.json\.tmp-(0|[1-9][0-9]*)-(0|[1-9][0-9]*))");

  EXPECT_THROW_MSG(atomic_replace(
                       target, "new contents",
                       [&] {
                         // The check runs while the temporary exists, so it can find the temporary
                         // by name and read it.
                         for (const auto& name : folder_names(temp.path())) {
                           if (std::regex_match(name, sibling)) seen = read_file(temp.path() / name);
                         }
                         throw std::runtime_error("refused by caller");
                       },
                       AtomicWriteFault::none),
                   std::runtime_error, "refused by caller");

  // The temporary was complete when the check ran. The check's exception reaches the caller, the
  // target is untouched and the temporary is removed.
  EXPECT_EQ(seen, "new contents");
  EXPECT_EQ(read_file(target), "old contents");
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"save.json"});
}

// Calling an empty std::function throws bad_function_call. The temporary is still removed and the
// old file kept.
TEST(AtomicReplace, EmptyCheckFailsAfterCleanUp) {
  TempDir temp;
  const auto target = temp.write("save.json", "old");
  EXPECT_THROW(atomic_replace(target, "new", std::function<void()>(), AtomicWriteFault::none),
               std::bad_function_call);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"save.json"});
}

TEST(AtomicReplace, MissingParentFolderFailsAtCreate) {
  TempDir temp;
  try {
    atomic_replace(temp.path() / "absent" / "save.json", "x", no_check, AtomicWriteFault::none);
    FAIL() << "expected a system error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::error_code(ENOENT, std::generic_category()));
    // The missing parent folder makes the temporary's creation fail with ENOENT, and the message
    // begins with "create save temp".
    EXPECT_EQ(std::string(error.what()).rfind("create save temp", 0), 0u) << error.what();
  }
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{});
}

TEST(AtomicReplace, TargetThatIsAFolderFailsAtRenameAndCleansUp) {
  TempDir temp;
  // The target is a folder that is not empty, so the rename over it fails with filesystem_error,
  // and the temporary is removed afterwards.
  fs::create_directories(temp.path() / "save.json" / "inside");
  EXPECT_THROW(atomic_replace(temp.path() / "save.json", "x", no_check, AtomicWriteFault::none),
               fs::filesystem_error);
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"save.json"});
}

TEST(AtomicReplace, UnflushableFolderIsReportedWithTheNewFileInPlace) {
  TempDir temp;
  const auto folder = temp.path() / "write-only";
  const auto target = temp.write("write-only/save.json", "old");
  // Without read permission the folder can take the new file but cannot be opened to flush.
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec);
  // If the folder can still be listed without read permission, permissions are not enforced for
  // this user. The test then restores the folder and skips.
  std::error_code listing;
  fs::directory_iterator probe(folder, listing);
  if (!listing) {
    fs::permissions(folder, fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not apply to this user";
  }
  try {
    atomic_replace(target, "new", no_check, AtomicWriteFault::none);
    // ADD_FAILURE rather than FAIL, so the test does not return before the folder permissions are
    // restored below.
    ADD_FAILURE() << "expected a system error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("flush save folder", 0), 0u) << error.what();
  }
  fs::permissions(folder, fs::perms::owner_all);
  // The flush error comes after the rename, so the target already holds the new contents and no
  // temporary is left behind.
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"save.json"});
}

TEST(AtomicReplace, BareFileNameIsReplacedInCurrentFolder) {
  TempDir temp;
  const auto previous = fs::current_path();
  fs::current_path(temp.path());
  // A bare file name has an empty parent path, yet the file is still created in the current
  // folder.
  atomic_replace("bare.json", "here", no_check, AtomicWriteFault::none);
  fs::current_path(previous);
  EXPECT_EQ(read_file(temp.path() / "bare.json"), "here");
  EXPECT_EQ(folder_names(temp.path()), std::vector<std::string>{"bare.json"});
}

// Numbers handed out in order, so a test decides which temporary names are tried.
std::function<std::uint32_t()> numbers(std::vector<std::uint32_t> values, int& draws) {
  // The values are handed out in order, cycling through the list via draws % size. draws counts
  // every call in the caller's variable.
  return [values = std::move(values), &draws]() mutable {
    const auto value = values[static_cast<std::size_t>(draws) % values.size()];
    ++draws;
    return value;
  };
}

// Each temporary name takes two draws. 7-0 is another file, 4294967295-12 a folder and 3-3 a link
// to victim. All three are skipped untouched, and the link is not followed. The fourth pair, 1-2,
// is used, making eight draws.
TEST(AtomicReplace, ExistingTemporaryNamesAreNeverOpened) {
  TempDir temp;
  const auto target = temp.write("save.json", "old");
  const auto victim = temp.write("victim.txt", "victim");
  temp.write("save.json.tmp-7-0", "someone else's file");
  fs::create_directory(temp.path() / "save.json.tmp-4294967295-12");
  fs::create_symlink(victim, temp.path() / "save.json.tmp-3-3");

  int draws = 0;
  std::optional<std::string> used;
  atomic_replace_drawing(
      target, "new",
      [&] {
        // Records whether the 1-2 temporary exists at the moment the check runs.
        used = fs::exists(temp.path() / "save.json.tmp-1-2") ? "save.json.tmp-1-2" : "";
      },
      AtomicWriteFault::none, numbers({7, 0, 4294967295u, 12, 3, 3, 1, 2}, draws));

  EXPECT_EQ(draws, 8);
  EXPECT_EQ(used, "save.json.tmp-1-2");
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(read_file(temp.path() / "save.json.tmp-7-0"), "someone else's file");
  EXPECT_EQ(read_file(victim), "victim");
  EXPECT_TRUE(fs::is_directory(temp.path() / "save.json.tmp-4294967295-12"));
  EXPECT_TRUE(fs::is_symlink(temp.path() / "save.json.tmp-3-3"));
}

// The pair 5, 9 always names the existing file. 16 attempts at two draws each make 32 draws, then
// the replace gives up without creating anything.
TEST(AtomicReplace, GivesUpAfterSixteenCollisions) {
  TempDir temp;
  const auto target = temp.write("save.json", "old");
  temp.write("save.json.tmp-5-9", "taken");
  int draws = 0;
  EXPECT_THROW_MSG(atomic_replace_drawing(target, "new", no_check, AtomicWriteFault::none,
                                          numbers({5, 9}, draws)),
                   std::runtime_error, "cannot allocate unique save temp file");
  EXPECT_EQ(draws, 32);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(read_file(temp.path() / "save.json.tmp-5-9"), "taken");
  EXPECT_EQ(folder_names(temp.path()), (std::vector<std::string>{"save.json", "save.json.tmp-5-9"}));
}

}  // namespace
}  // namespace dunmarrow::platform
