// Fuzzes the plain RGB555 decoder: record fields first, then the payload.
#include <cstddef>
#include <cstdint>

#include "assets/sg3_decoders.h"
#include "support/catch_expected.h"
#include "support/fuzz_input.h"

// Fills an image record straight from the input, with no limits, and passes the rest of the input
// as its payload.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmarrow::fuzz::InputReader input({data, size});
  dunmarrow::assets::Sg3Image image;
  // The cast to int16_t turns raw values of 0x8000 and above into negative sizes; for example,
  // 0xFFFF becomes -1.
  image.width = static_cast<std::int16_t>(input.u16());
  image.height = static_cast<std::int16_t>(input.u16());
  image.type = input.u16();
  // The stated data length is independent of the payload's real size, so the two can disagree.
  image.data_length = input.u32();
  const auto payload = input.rest();
  // Both calls share one lambda, so if the size computation throws, the decode is not attempted
  // for that input.
  dunmarrow::fuzz::expect_refusal_only([&] {
    (void)dunmarrow::assets::required_uncompressed_payload_size(image);
    (void)dunmarrow::assets::decode_uncompressed_rgba(image, payload);
  });
  return 0;
}
