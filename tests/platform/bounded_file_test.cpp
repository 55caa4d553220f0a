// Bounded whole-file reads: the limit, links, non-regular files and files that lie about
// their size.
#include "platform/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace dunmarrow::platform {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::TempDir;

// The limit is inclusive: ten bytes read at limit 10 and are TooLarge at 9. An empty file reads as
// empty even at limit 0.
TEST(ReadBoundedFile, ReadsUpToTheLimitAndRefusesMore) {
  TempDir dir;
  dir.write("ten", "0123456789");
  dir.write("empty", "");
  const BoundedRead exact = read_bounded_file(dir.path() / "ten", 10);
  EXPECT_EQ(exact.status, BoundedReadStatus::Read);
  EXPECT_EQ(exact.bytes, "0123456789");
  EXPECT_EQ(read_bounded_file(dir.path() / "ten", 9).status, BoundedReadStatus::TooLarge);
  const BoundedRead empty = read_bounded_file(dir.path() / "empty", 0);
  EXPECT_EQ(empty.status, BoundedReadStatus::Read);
  EXPECT_EQ(empty.bytes, "");
}

TEST(ReadBoundedFile, RefusesWhatReadingFindsBeyondTheReportedSize) {
  // Files of /proc report a size of 0 and still hold text.
  const fs::path status = "/proc/self/status";
  if (!fs::exists(status)) GTEST_SKIP() << "no /proc";
  // The limit applies to the bytes actually read, not only to the reported size: the text exceeds
  // 16 bytes but fits in 1 MiB.
  EXPECT_EQ(read_bounded_file(status, 16).status, BoundedReadStatus::TooLarge);
  EXPECT_EQ(read_bounded_file(status, 1 << 20).status, BoundedReadStatus::Read);
}

// Without a FinalLink argument a final link is refused as NotRegular. A path running below a
// regular file counts as NotFound.
TEST(ReadBoundedFile, TellsMissingFilesFromLinksAndOtherKinds) {
  TempDir dir;
  dir.write("real", "x");
  fs::create_symlink(dir.path() / "real", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  // The link's relative target "loop" is itself, so resolving loop/file never ends and is reported
  // as Unreadable.
  fs::create_directory_symlink("loop", dir.path() / "loop");

  struct Case {
    const char* path;
    BoundedReadStatus status;
  };
  const Case cases[] = {
      {"missing", BoundedReadStatus::NotFound},
      {"real/below", BoundedReadStatus::NotFound},
      {"link", BoundedReadStatus::NotRegular},
      {"folder", BoundedReadStatus::NotRegular},
      {"pipe", BoundedReadStatus::NotRegular},  // opened without blocking, then refused
      {"loop/file", BoundedReadStatus::Unreadable},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(read_bounded_file(dir.path() / test.path, 100).status, test.status) << test.path;
  }
}

// With Follow, the link's target must still be a regular file within the limit: limit 0 gives
// TooLarge, a dangling link NotFound, and a link to a folder NotRegular.
TEST(ReadBoundedFile, FollowsAFinalLinkOnlyWhenAsked) {
  TempDir dir;
  dir.write("real", "x");
  fs::create_symlink(dir.path() / "real", dir.path() / "link");
  fs::create_symlink(dir.path() / "absent", dir.path() / "dangling");
  fs::create_directory_symlink(dir.path(), dir.path() / "folder_link");
  const BoundedRead followed = read_bounded_file(dir.path() / "link", 1, FinalLink::Follow);
  EXPECT_EQ(followed.status, BoundedReadStatus::Read);
  EXPECT_EQ(followed.bytes, "x");
  EXPECT_EQ(read_bounded_file(dir.path() / "link", 0, FinalLink::Follow).status, BoundedReadStatus::TooLarge);
  EXPECT_EQ(read_bounded_file(dir.path() / "dangling", 1, FinalLink::Follow).status, BoundedReadStatus::NotFound);
  EXPECT_EQ(read_bounded_file(dir.path() / "folder_link", 1, FinalLink::Follow).status,
            BoundedReadStatus::NotRegular);
  EXPECT_EQ(read_bounded_file(dir.path() / "link", 1, FinalLink::Refuse).status, BoundedReadStatus::NotRegular);
}

}  // namespace
}  // namespace dunmarrow::platform
