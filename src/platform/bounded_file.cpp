// Bounded whole-file reads through one descriptor: open, fstat, read.
#include "platform/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <limits>

namespace dunmarrow::platform {
namespace {

// Reads go through one buffer of this size, so memory beyond the result stays bounded whatever the
// limit.
constexpr std::size_t chunk_bytes = 64 * 1024;

// Owns an open descriptor and closes it on every return path; copying is deleted so it is closed
// only once.
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }

 private:
  int value_;
};

// error stays 0 for statuses that carry no errno, such as NotRegular and TooLarge.
BoundedRead failure(BoundedReadStatus status, int error = 0) {
  BoundedRead result;
  result.status = status;
  result.error = error;
  return result;
}

}  // namespace

BoundedRead read_bounded_file(const std::filesystem::path& path, std::uint64_t limit, FinalLink final_link) {
  const int links = final_link == FinalLink::Refuse ? O_NOFOLLOW : 0;
  // O_NONBLOCK keeps the open of a FIFO from blocking before fstat can reject it as not regular.
  const int opened = ::open(path.c_str(), O_RDONLY | links | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return failure(BoundedReadStatus::NotFound, error);
    // O_NOFOLLOW reports a final symbolic link as ELOOP; so does a loop further up the
    // path, which is a failure to reach the file rather than a file of the wrong kind.
    struct stat link {};
    if (error == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return failure(BoundedReadStatus::NotRegular);
    }
    return failure(BoundedReadStatus::Unreadable, error);
  }
  const Descriptor descriptor(opened);

  struct stat status {};
  // The checks use fstat on the open descriptor, so they judge the very file that is read,
  // whatever the path names later.
  if (::fstat(descriptor.get(), &status) != 0) return failure(BoundedReadStatus::Unreadable, errno);
  if (!S_ISREG(status.st_mode)) return failure(BoundedReadStatus::NotRegular);
  // For example, with a limit of 8 MiB a file of 8 MiB plus one byte is refused here without
  // reading.
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit) {
    return failure(BoundedReadStatus::TooLarge);
  }

  BoundedRead result;
  result.status = BoundedReadStatus::Read;
  // Asking for one byte past the limit detects a file that grew after fstat. The max case avoids
  // limit + 1 wrapping to 0.
  const std::uint64_t wanted =
      limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  std::uint64_t total = 0;
  std::string chunk(chunk_bytes, '\0');
  while (total < wanted) {
    const std::uint64_t room = wanted - total;
    const std::size_t ask = room < chunk_bytes ? static_cast<std::size_t>(room) : chunk_bytes;
    const ssize_t got = ::read(descriptor.get(), chunk.data(), ask);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failure(BoundedReadStatus::Unreadable, errno);
    if (got == 0) break;
    result.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  // For example, with limit 10 and a file grown to 15 bytes, reading stops at 11, and 11 > 10
  // gives TooLarge.
  if (total > limit) return failure(BoundedReadStatus::TooLarge);
  return result;
}

}  // namespace dunmarrow::platform
