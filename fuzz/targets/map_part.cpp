// Fuzzes the map part probe and the layer readers on whole containers.
#include <cstddef>
#include <cstdint>

#include "maps/veyrand_container.h"
#include "maps/veyrand_map.h"
#include "support/catch_expected.h"

// Treats the whole input as a container and runs the probe and both layer readers on each of its
// parts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmarrow::fuzz::expect_refusal_only([&] {
    const auto container = dunmarrow::maps::VeyrandContainer::from_bytes({data, data + size});
    for (std::size_t part = 0; part < container.parts.size(); ++part) {
      (void)dunmarrow::maps::probe_map_part(container, part);
      // The probe runs outside these inner wrappers, so an exception from it leaves the loop and
      // skips every later part. The two readers each have their own wrapper.
      dunmarrow::fuzz::expect_refusal_only([&] { (void)dunmarrow::maps::read_veyrand_map(container, part); });
      dunmarrow::fuzz::expect_refusal_only(
          [&] { (void)dunmarrow::maps::read_map_graphic_candidates(container, part); });
    }
  });
  return 0;
}
