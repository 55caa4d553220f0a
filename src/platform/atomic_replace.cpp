// Atomic replacement of a whole file: exclusive temporary sibling, flush, check, rename.
#include "platform/atomic_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dunmarrow::platform {
namespace {

constexpr int create_attempts = 16;

[[noreturn]] void throw_errno(const char* message) {
  throw std::system_error(errno, std::generic_category(), message);
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target,
                                        const std::function<std::uint32_t()>& draw_number) {
  // Drawn into variables so that A is always the first number taken.
  const std::uint32_t first = draw_number();
  const std::uint32_t second = draw_number();
  auto name = target.filename().string() + ".tmp-" + std::to_string(first) + "-" +
              std::to_string(second);
  // The sibling shares the target's folder so the rename never crosses a file system.
  return target.parent_path() / name;
}

void write_all(int descriptor, std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + offset, bytes.size() - offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw_errno("write save temp");
    offset += static_cast<std::size_t>(written);
  }
}

void write_first_byte(int descriptor, std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(descriptor, bytes.data(), 1);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw_errno("write save temp");
    return;
  }
}

// Without this the rename may still sit only in the folder's cache when power is lost,
// and a save reported as written would vanish.
void flush_folder(const std::filesystem::path& target) {
  auto folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) throw_errno("flush save folder");
  if (::fsync(descriptor) != 0) {
    const int error = errno;
    ::close(descriptor);
    throw std::system_error(error, std::generic_category(), "flush save folder");
  }
  ::close(descriptor);
}

}  // namespace

void atomic_replace(const std::filesystem::path& target, std::string_view bytes,
                    const std::function<void()>& before_rename, AtomicWriteFault fault) {
  std::random_device device("/dev/urandom");
  atomic_replace_drawing(target, bytes, before_rename, fault,
                         [&device] { return static_cast<std::uint32_t>(device()); });
}

void atomic_replace_drawing(const std::filesystem::path& target, std::string_view bytes,
                            const std::function<void()>& before_rename, AtomicWriteFault fault,
                            const std::function<std::uint32_t()>& draw_number) {
  std::filesystem::path temporary;
  int descriptor = -1;
  for (int attempt = 1; descriptor < 0; ++attempt) {
    temporary = temporary_sibling(target, draw_number);
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    if (descriptor >= 0) break;
    if (errno != EEXIST) throw_errno("create save temp");
    if (attempt == create_attempts) {
      throw std::runtime_error("cannot allocate unique save temp file");
    }
  }

  bool descriptor_open = true;
  try {
    if (fault == AtomicWriteFault::write_failure) {
      throw std::runtime_error("injected save write failure");
    }
    if (!bytes.empty()) {
      if (fault == AtomicWriteFault::partial_write_failure) {
        write_first_byte(descriptor, bytes);
        throw std::runtime_error("injected partial save write failure");
      }
      write_all(descriptor, bytes);
    }
    if (::fsync(descriptor) != 0) throw_errno("flush save temp");
    // A failed close may already have released the descriptor; closing it again could
    // close an unrelated file, so it counts as closed either way.
    descriptor_open = false;
    if (::close(descriptor) != 0) throw_errno("close save temp");
    if (fault == AtomicWriteFault::rename_failure) {
      throw std::runtime_error("injected save rename failure");
    }
    before_rename();
    std::filesystem::rename(temporary, target);
  } catch (...) {
    if (descriptor_open) ::close(descriptor);
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }

  flush_folder(target);
}

}  // namespace dunmarrow::platform
