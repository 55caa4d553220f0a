// A map file made ready for the stored-graphics views and the sandbox, and the sandbox's
// buildable cells derived from a decoded plan.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "maps/graphics_registration.h"
#include "maps/map_geometry.h"
#include "maps/veyrand_map.h"
#include "maps/stored_graphics_plan.h"

namespace dunmarrow::maps {

// Saves record this name; a change of the buildable rule is a change of the name.
inline constexpr std::string_view sandbox_buildable_profile = "sandbox_buildable_v1";

struct StoredMapSession {
  ParsedVeyrandMap map;
  StoredGraphicsPlan plan;
};

// Part 0 of a standalone map file with its stored graphics plan.
StoredMapSession load_stored_map_session(const std::filesystem::path& data_folder,
                                         const std::filesystem::path& map_path,
                                         FootprintPolicy policy, StoredGraphicsProfile profile);

// 51984 bytes by storage index, 1 where the sandbox may build: a decoded single-cell graphic
// on plain open land inside the playable area.
std::vector<std::uint8_t> make_sandbox_buildable_mask(const StoredGraphicsPlan& plan,
                                                      const MapGeometry& geometry);

}  // namespace dunmarrow::maps
