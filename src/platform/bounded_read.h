// Reading a whole small file with its size limit enforced on the bytes actually read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dunmarrow::platform {

enum class BoundedReadStatus {
  Read = 0,
  // Missing, not a regular file, or larger than the limit (before or while reading).
  MissingOrTooLarge = 1,
  // The file was there but could not be opened or read.
  Unreadable = 2,
};

struct BoundedRead {
  BoundedReadStatus status = BoundedReadStatus::Read;
  std::string bytes;  // the whole file when status is Read, else empty
};

// Looks the size up first, then opens the file (following links, never blocking on a
// FIFO), checks the opened descriptor again and reads at most limit + 1 bytes, so a file
// that is swapped or grows after the first look is still refused. Never throws for a bad
// path; only std::bad_alloc escapes.
BoundedRead read_bounded_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace dunmarrow::platform
