// A closed standard stream keeps its number taken, and using it still fails.
#include "platform/standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace dunmarrow::platform {
namespace {

// In a child, as the shell's `>&-` starts the program: 0 when every step held, else the
// number of the step that failed.
int child_with_standard_output_closed() {
  if (close(STDOUT_FILENO) != 0) return 10;
  reserve_closed_standard_streams();
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) return 11;
  // A file opened later does not become standard output.
  const int opened = open("/dev/null", O_WRONLY);
  if (opened < 0) return 12;
  if (opened == STDOUT_FILENO) return 13;
  // Writing to it fails as writing to a closed stream does.
  if (write(STDOUT_FILENO, "x", 1) != -1 || errno != EBADF) return 14;
  return 0;
}

TEST(StandardStreams, AClosedStandardOutputIsTakenByADescriptorThatRefusesWrites) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(child_with_standard_output_closed());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Open streams are left as they are.
  const int before = fcntl(STDOUT_FILENO, F_GETFL);
  reserve_closed_standard_streams();
  EXPECT_EQ(fcntl(STDOUT_FILENO, F_GETFL), before);
}

}  // namespace
}  // namespace dunmarrow::platform
