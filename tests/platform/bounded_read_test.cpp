// Tests of bounded whole-file reads.
#include "platform/bounded_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace dunmarrow::platform {
namespace {

TEST(BoundedReadTest, ReadsUpToTheLimitAndRefusesWhatIsNotAFittingRegularFile) {
  const testing::TempDir dir;
  const auto exact = dir.write("exact.txt", "12345");
  // A file of exactly the limit, 5 bytes for a limit of 5, is read whole, so the limit is
  // inclusive.
  const BoundedRead read = read_bounded_file(exact, 5);
  EXPECT_EQ(read.status, BoundedReadStatus::Read);
  EXPECT_EQ(read.bytes, "12345");
  EXPECT_EQ(read_bounded_file(dir.write("empty.txt", ""), 5).bytes, "");

  // One byte over the limit (5 bytes against 4) gets the same status as a missing path or a
  // directory, so a caller cannot tell these cases apart.
  EXPECT_EQ(read_bounded_file(exact, 4).status, BoundedReadStatus::MissingOrTooLarge);
  EXPECT_EQ(read_bounded_file(dir.path() / "absent", 5).status, BoundedReadStatus::MissingOrTooLarge);
  EXPECT_EQ(read_bounded_file(dir.path(), 5).status, BoundedReadStatus::MissingOrTooLarge);
  // A FIFO is refused without blocking on a writer that never comes.
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_bounded_file(fifo, 5).status, BoundedReadStatus::MissingOrTooLarge);
  // A refused read hands back no bytes at all.
  EXPECT_TRUE(read_bounded_file(fifo, 5).bytes.empty());
}

}  // namespace
}  // namespace dunmarrow::platform
