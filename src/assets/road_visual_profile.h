// Curated road visual profiles: one isometric picture per road connection mask.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/rgba_image.h"

namespace dunmarrow::assets {

inline constexpr std::size_t road_mask_count = 16;

struct RoadVisualEntry {
  std::string archive;  // lexically normal, relative to the game data folder
  std::uint32_t image_index = 0;
  std::size_t image_slot = 0;    // index into the profile's images
  double ground_anchor_x = 0.0;  // image pixels from the left
  double ground_anchor_y = 0.0;  // image pixels from the top
  std::string evidence;
};

struct RoadVisualProfile {
  // Indexed by the connection mask of a road cell, 0 to 15.
  std::array<std::optional<RoadVisualEntry>, road_mask_count> entries;
  // One picture per distinct asset, in order of first use.
  std::vector<RgbaImage> images;

  std::size_t configured_count() const;
};

// Reads and checks a "curated_road_preview" file and decodes its pictures from archives
// inside the data folder. Throws std::runtime_error; archive and image errors pass unchanged.
RoadVisualProfile load_road_visual_profile(const std::filesystem::path& data_root,
                                           const std::filesystem::path& profile_path);

}  // namespace dunmarrow::assets
