// Fuzzes the .sg3 index parser on whole files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/sg3_archive.h"
#include "support/catch_expected.h"

// Passes the whole input as the archive, with its own size as the file size, to the table-size
// check and to the full parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  dunmarrow::fuzz::expect_refusal_only([&] {
    (void)dunmarrow::assets::required_sg3_table_size(bytes, size);
  });
  // This is a separate wrapper, so the parser is still tried after the table-size call; each
  // parsed image's type is then classified.
  dunmarrow::fuzz::expect_refusal_only([&] {
    const auto archive = dunmarrow::assets::parse_sg3(bytes, size);
    for (const auto& image : archive.images) {
      (void)dunmarrow::assets::classify_sg3_image_type(image.type);
    }
  });
  return 0;
}
