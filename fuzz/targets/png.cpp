// Fuzzes the exported PNG decoder.
#include <cstddef>
#include <cstdint>

#include "assets/exported_png.h"
#include "support/catch_expected.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input is passed as the PNG bytes; no header or options are taken from it.
  dunmarrow::fuzz::expect_refusal_only([&] { (void)dunmarrow::assets::decode_exported_png({data, size}); });
  return 0;
}
