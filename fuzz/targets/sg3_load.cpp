// Fuzzes image loading through a scratch archive and its .555 file: the input holds the
// .sg3 bytes and the .555 bytes, and the request's options.
#include <cstddef>
#include <cstdint>

#include "assets/sg3_image_loader.h"
#include "support/catch_expected.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmarrow::fuzz::InputReader input({data, size});
  const std::uint32_t index_length = input.u32();
  const std::uint8_t options = input.u8();
  const std::uint32_t image_index = input.u16();
  const auto rest = input.rest();
  const std::size_t split = index_length < rest.size() ? index_length : rest.size();
  const auto archive = dunmarrow::fuzz::write_scratch("data/archive.sg3", rest.first(split));
  dunmarrow::fuzz::write_scratch("data/archive.555", rest.subspan(split));

  dunmarrow::assets::Sg3ImageRequest request;
  request.archive = archive;
  request.image_index = image_index;
  request.ignore_alpha = (options & 1) != 0;
  if ((options & 6) != 0) {
    request.alpha_addressing = static_cast<dunmarrow::assets::AlphaAddressing>(((options >> 1) & 3) - 1);
  }
  dunmarrow::fuzz::expect_refusal_only([&] { (void)dunmarrow::assets::load_sg3_image_with_source(request); });
  return 0;
}
