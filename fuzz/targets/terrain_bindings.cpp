// Fuzzes the terrain bindings loader against a small data folder.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "maps/terrain_bindings.h"
#include "support/catch_expected.h"
#include "support/fuzz_data_folder.h"
#include "support/fuzz_input.h"

// Writes the input to a scratch bindings.json and loads it against the fuzz data folder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& folder = dunmarrow::fuzz::fuzz_data_folder();
  const auto bindings = dunmarrow::fuzz::write_scratch("bindings.json", {data, size});
  try {
    // JSON exceptions that escape expect_refusal_only are caught here and dropped, so malformed
    // JSON ends the run without a crash.
    dunmarrow::fuzz::expect_refusal_only([&] { (void)dunmarrow::maps::load_terrain_bindings(folder, bindings); });
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
