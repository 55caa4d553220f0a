// Atomic replacement of a whole file through a flushed temporary sibling.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace dunmarrow::platform {

// Makes one step of a replacement fail so that tests can prove the old file survives.
// Every caller in the program passes `none`.
enum class AtomicWriteFault {
  none = 0,
  // Fails right after the temporary file is created, before anything is written.
  write_failure = 1,
  // Writes only the first byte, then fails.
  partial_write_failure = 2,
  // Fails after the temporary file is flushed and closed, before the check and the rename.
  rename_failure = 3,
};

// Replaces the content of `target` with `bytes` so that the path names, at every moment,
// either the old file or the complete new one. The new bytes go to a sibling named
// "<name>.tmp-<A>-<B>" (created exclusively, mode 0600, never through a link), are flushed
// and closed; `before_rename` runs next and refuses by throwing; a rename then puts the
// new file in place and the parent folder is flushed so the rename survives a power loss.
//
// Throws std::runtime_error, std::system_error or std::filesystem::filesystem_error with
// fixed texts ("create save temp", "write save temp", "flush save temp", "close save temp",
// "flush save folder", the injected faults), or whatever `before_rename` throws. On every
// failure before the rename the target is untouched and the temporary file is removed; a
// "flush save folder" failure comes after the rename, with the new file already in place.
void atomic_replace(const std::filesystem::path& target, std::string_view bytes,
                    const std::function<void()>& before_rename, AtomicWriteFault fault);

// The same replacement with the two numbers of each temporary name taken from
// `draw_number` instead of the system random device, so that tests can make names collide.
void atomic_replace_drawing(const std::filesystem::path& target, std::string_view bytes,
                            const std::function<void()>& before_rename, AtomicWriteFault fault,
                            const std::function<std::uint32_t()>& draw_number);

}  // namespace dunmarrow::platform
