// Bounded whole-file reads through one checked descriptor.
#include "platform/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace dunmarrow::platform {
namespace {

bool regular_within(const struct stat& info, std::uint64_t limit) {
  return S_ISREG(info.st_mode) && info.st_size >= 0 && static_cast<std::uint64_t>(info.st_size) <= limit;
}

class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  int get() const { return value_; }

 private:
  int value_;
};

}  // namespace

BoundedRead read_bounded_file(const std::filesystem::path& path, std::uint64_t limit) {
  const BoundedRead too_large{BoundedReadStatus::MissingOrTooLarge, {}};
  const BoundedRead unreadable{BoundedReadStatus::Unreadable, {}};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !regular_within(info, limit)) return too_large;

  // O_NONBLOCK keeps a FIFO put in the file's place from stalling the open; it has no
  // effect on reading a regular file.
  Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (descriptor.get() < 0) return unreadable;
  if (::fstat(descriptor.get(), &info) != 0) return unreadable;
  if (!regular_within(info, limit)) return too_large;

  BoundedRead result;
  // Sized for what the descriptor reports; a file that grows is read on in chunks until
  // it passes the limit.
  result.bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
  char chunk[65536];
  for (;;) {
    // Never more than one byte past the limit.
    const std::uint64_t wanted = std::min<std::uint64_t>(sizeof chunk - 1, limit - result.bytes.size()) + 1;
    const ssize_t count = ::read(descriptor.get(), chunk, static_cast<std::size_t>(wanted));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return unreadable;
    if (count == 0) break;
    result.bytes.append(chunk, static_cast<std::size_t>(count));
    if (result.bytes.size() > limit) return too_large;
  }
  return result;
}

}  // namespace dunmarrow::platform
