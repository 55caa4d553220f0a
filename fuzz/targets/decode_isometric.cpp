// Fuzzes the isometric tile decoder with its overlay.
#include <cstddef>
#include <cstdint>

#include "assets/sg3_decoders.h"
#include "support/catch_expected.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmarrow::fuzz::InputReader input({data, size});
  dunmarrow::assets::Sg3Image image;
  image.type = 30;
  image.width = static_cast<std::int16_t>(input.u16() % 2048);
  image.height = static_cast<std::int16_t>(input.u16() % 2048);
  image.size_flag = input.u8();
  image.uncompressed_length = input.u32();
  const std::uint32_t declared_length = input.u32();
  const auto payload = input.rest();
  // The record's length describes the payload unless the input asks otherwise.
  image.data_length = (image.size_flag & 0x80) != 0 ? declared_length : static_cast<std::uint32_t>(payload.size());
  image.size_flag &= 0x7F;
  dunmarrow::fuzz::expect_refusal_only([&] { (void)dunmarrow::assets::decode_isometric_rgba(image, payload); });
  return 0;
}
