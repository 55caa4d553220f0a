// Fuzzes the Omega run-length colour decoder.
#include <cstddef>
#include <cstdint>

#include "assets/sg3_decoders.h"
#include "support/catch_expected.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmarrow::fuzz::InputReader input({data, size});
  // Sizes stay small so that each run is quick; the size limit has its own tests.
  const auto width = static_cast<std::uint16_t>(input.u16() % 256);
  const auto height = static_cast<std::uint16_t>(input.u16() % 256);
  const auto stream = input.rest();
  dunmarrow::fuzz::expect_refusal_only([&] {
    (void)dunmarrow::assets::decode_omega_color_rgba(stream, width, height);
  });
  return 0;
}
