// Fuzzes the .map container frame and range reads: the first eight bytes choose the range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "maps/veyrand_container.h"
#include "support/catch_expected.h"
#include "support/fuzz_input.h"

// Splits the input into a read position, a read length and the container bytes, then tries a
// ranged read and a whole-part read on every part the container reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmarrow::fuzz::InputReader input({data, size});
  const std::uint64_t position = input.u32();
  // The length is kept below 1 MiB: a raw value of 0x00300005 becomes 5. The position keeps its
  // full 32-bit range, so it can lie far past the end of the file.
  const std::uint64_t length = input.u32() % (1u << 20);
  const auto file = input.rest();
  dunmarrow::fuzz::expect_refusal_only([&] {
    const auto container = dunmarrow::maps::VeyrandContainer::from_bytes({file.begin(), file.end()});
    for (std::size_t part = 0; part < container.parts.size(); ++part) {
      // Each read is checked by its own expect_refusal_only call, nested inside the call that
      // guards from_bytes.
      dunmarrow::fuzz::expect_refusal_only([&] { (void)container.read_range(part, position, length); });
      dunmarrow::fuzz::expect_refusal_only([&] { (void)container.read_part(part); });
    }
  });
  return 0;
}
