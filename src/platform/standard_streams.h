// Guarding the numbers of the standard streams when the program is started without them.
#pragma once

namespace dunmarrow::platform {

// Puts "/dev/null", opened the other way round, in place of each standard stream that is
// closed (a shell's `>&-`), so that no file opened later takes its number: a report meant
// for standard output can then never land in a save or the settings, and writing to the
// stream still fails as it would have. Call first thing in main.
void reserve_closed_standard_streams() noexcept;

}  // namespace dunmarrow::platform
