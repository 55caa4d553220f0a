// Curated building visual profiles: one isometric picture per building role.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/rgba_image.h"

namespace dunmarrow::assets {

enum class BuildingVisualRole : std::uint8_t { ClaySource = 0, Pottery = 1, Warehouse = 2, Household = 3 };

inline constexpr std::size_t building_role_count = 4;

// "clay_source", "pottery", "warehouse", "household"; "unknown" for any other value.
std::string_view building_role_name(BuildingVisualRole role);

struct BuildingVisualEntry {
  std::string archive;  // lexically normal, relative to the game data folder
  std::uint32_t image_index = 0;
  std::size_t image_slot = 0;    // index into the profile's images
  double ground_anchor_x = 0.0;  // image pixels from the left
  double ground_anchor_y = 0.0;  // image pixels from the top
  std::string evidence;
};

struct BuildingVisualProfile {
  std::array<std::optional<BuildingVisualEntry>, building_role_count> entries;
  // One picture per distinct asset, in order of first use.
  std::vector<RgbaImage> images;
};

// Reads and checks a "curated_building_preview" file and decodes its pictures from archives
// inside the data folder. Throws std::runtime_error; archive and image errors pass unchanged.
BuildingVisualProfile load_building_visual_profile(const std::filesystem::path& data_root,
                                                   const std::filesystem::path& profile_path);

}  // namespace dunmarrow::assets
