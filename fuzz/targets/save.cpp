// Fuzzes the save reader, and restores every world it accepts.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "persistence/save_reader.h"
#include "simulation/world.h"
#include "support/catch_expected.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    dunmarrow::fuzz::expect_refusal_only([&] {
      const auto document = dunmarrow::persistence::parse_save(text);
      const auto& snapshot = document.snapshot;
      std::vector<std::uint8_t> mask;
      if (snapshot.width > 0 && snapshot.width <= 512 && snapshot.height > 0 && snapshot.height <= 512) {
        mask.assign(static_cast<std::size_t>(snapshot.width) * static_cast<std::size_t>(snapshot.height), 1);
      }
      auto world = dunmarrow::simulation::World::restore(snapshot, std::move(mask));
      // A restored world must also survive a few ticks without breaking its own rules.
      for (int tick = 0; tick < 4; ++tick) world.tick();
    });
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
