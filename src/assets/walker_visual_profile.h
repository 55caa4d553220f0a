// Curated walker visual profiles: courier frames, direction clips and their decoded pictures.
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

enum class WalkerVisualRole : std::uint8_t { Clay = 0, Pottery = 1, Household = 2 };

inline constexpr std::size_t walker_role_count = 3;

// "clay", "pottery", "household"; "unknown" for any other value.
std::string_view walker_role_name(WalkerVisualRole role);

struct WalkerFrame {
  std::string alias;
  std::string archive;  // the profile's text, not normalised
  std::uint32_t image_index = 0;
  double foot_anchor_x = 0.0;  // image pixels from the left
  double foot_anchor_y = 0.0;  // image pixels from the top
  std::size_t image_slot = 0;  // index into WalkerVisualProfile::images
};

struct WalkerRoleVisual {
  std::uint32_t ticks_per_frame = 1;
  std::string evidence;
  std::vector<WalkerFrame> frames;
  // Frame indices per direction (pos_x, neg_x, pos_y, neg_y); empty means no clip.
  std::array<std::vector<std::size_t>, 4> clips;
  std::size_t idle = 0;
};

struct WalkerVisualProfile {
  std::uint32_t schema_version = 0;
  std::array<std::optional<WalkerRoleVisual>, walker_role_count> roles;
  // One picture per distinct (archive text, image index), in order of first use.
  std::vector<RgbaImage> images;
};

// Reads and checks a "curated_walker_preview" file and decodes its pictures from archives
// inside the data folder. Throws std::runtime_error; archive and image errors pass unchanged.
WalkerVisualProfile load_walker_visual_profile(const std::filesystem::path& data_root,
                                               const std::filesystem::path& profile_path);

}  // namespace dunmarrow::assets
