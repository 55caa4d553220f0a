// Fuzzes the Omega run-length alpha stream, applied and inspected.
#include <cstddef>
#include <cstdint>

#include "assets/sg3_decoders.h"
#include "support/catch_expected.h"
#include "support/fuzz_input.h"

// Reads a width and a height, then passes the remaining bytes as one alpha stream to both the
// syntax inspector and the mask applier.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmarrow::fuzz::InputReader input({data, size});
  // Both sizes are reduced below 256, so the image holds at most 255 × 255 × 4 = 260,100 bytes.
  const auto width = static_cast<std::uint16_t>(input.u16() % 256);
  const auto height = static_cast<std::uint16_t>(input.u16() % 256);
  const auto stream = input.rest();
  (void)dunmarrow::assets::inspect_omega_alpha_syntax(stream, width, height);
  dunmarrow::fuzz::expect_refusal_only([&] {
    dunmarrow::assets::RgbaImage image;
    image.width = width;
    image.height = height;
    // The image starts fully opaque at the stated size; for example, 10 × 3 gives 120 bytes of
    // 0xFF.
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
    dunmarrow::assets::apply_omega_alpha_mask(stream, image);
  });
  return 0;
}
