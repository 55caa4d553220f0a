// Reserving closed standard stream numbers with descriptors that refuse their use.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dunmarrow::platform {

void reserve_closed_standard_streams() noexcept {
  for (int number = STDIN_FILENO; number <= STDERR_FILENO; ++number) {
    if (fcntl(number, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", number == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened < 0 || opened == number) continue;
    dup2(opened, number);
    close(opened);
  }
}

}  // namespace dunmarrow::platform
