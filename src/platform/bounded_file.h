// Reading a whole small file without following a link at its end and without trusting
// a size checked beforehand by path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dunmarrow::platform {

enum class BoundedReadStatus {
  Read,        // `bytes` holds the whole file
  NotFound,    // nothing at the path, or a path element is not a folder
  NotRegular,  // a symbolic link, a folder, a device or any other non-regular file
  TooLarge,    // more than the limit, by its size or by what reading found
  Unreadable,  // any other failure to open, inspect or read
};

struct BoundedRead {
  BoundedReadStatus status = BoundedReadStatus::Unreadable;
  std::string bytes;
  int error = 0;  // errno of the failing call for NotFound and Unreadable, else 0
};

// Whether a symbolic link at the end of the path is refused or followed to its target.
enum class FinalLink { Refuse, Follow };

// Opens the path without following a final symbolic link (unless asked to) and without
// blocking on a pipe, checks the open file (regular, at most `limit` bytes) and reads at
// most `limit` + 1 bytes, so that a file that grows after the check is still refused.
// Never throws for a file system failure; only for allocation.
BoundedRead read_bounded_file(const std::filesystem::path& path, std::uint64_t limit,
                              FinalLink final_link = FinalLink::Refuse);

}  // namespace dunmarrow::platform
