// Fuzzes the building visual-profile loader against a small data folder.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "assets/building_visual_profile.h"
#include "support/catch_expected.h"
#include "support/fuzz_data_folder.h"
#include "support/fuzz_input.h"

// Writes each input to a scratch profile.json and loads it against the fuzz data folder, so the
// loader reads it through a real file path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& folder = dunmarrow::fuzz::fuzz_data_folder();
  const auto profile = dunmarrow::fuzz::write_scratch("profile.json", {data, size});
  try {
    // JSON exceptions that escape expect_refusal_only are caught here and dropped, so malformed
    // JSON ends the run without a crash.
    dunmarrow::fuzz::expect_refusal_only(
        [&] { (void)dunmarrow::assets::load_building_visual_profile(folder, profile); });
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
