// What a courier looks like in a frame: its curated walker role, walking direction and frame.
#pragma once

#include <cstdint>
#include <optional>

#include "assets/walker_visual_profile.h"
#include "simulation/types.h"
#include "simulation/world.h"

namespace dunmarrow {

struct WalkerPose {
  bool moving = false;
  bool carrying = false;
  // 0 pos_x (x + 1), 1 neg_x (x - 1), 2 pos_y (y + 1), 3 neg_y (y - 1): the clip order.
  std::optional<std::int32_t> direction;
  // Position in WalkerRoleVisual::frames; empty when nothing can be drawn.
  std::optional<std::uint64_t> frame;
  std::optional<assets::WalkerVisualRole> role;
  // 0 ok, 1 the direction's clip has no frames, 2 the route step is not orthogonal.
  std::int32_t status = 0;
};

inline constexpr std::int32_t walker_pose_ok = 0;
inline constexpr std::int32_t walker_pose_unmapped = 1;
inline constexpr std::int32_t walker_pose_invalid_edge = 2;

// Clay, pottery and house supply couriers map to the profile's clay, pottery and household
// roles; an unassigned courier has none and is drawn as a marker.
std::optional<assets::WalkerVisualRole> walker_visual_role(simulation::CourierRole role);

// The pose follows the world tick, so the animation stops while the world is paused.
WalkerPose walker_pose(const simulation::CourierState& courier, std::uint64_t tick,
                       const assets::WalkerRoleVisual& visual);
// The same for the profile's visual of the courier's role, with `role` filled in; an empty
// pose when the profile does not configure that role.
WalkerPose walker_pose(const simulation::CourierState& courier, std::uint64_t tick,
                       const assets::WalkerVisualProfile& profile);

}  // namespace dunmarrow
