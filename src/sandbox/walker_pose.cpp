// Courier poses: the walking direction from the current route step, the frame from the tick.
#include "sandbox/walker_pose.h"

#include <algorithm>

namespace dunmarrow {

// Any courier role other than these three gets no visual role.
std::optional<assets::WalkerVisualRole> walker_visual_role(simulation::CourierRole role) {
  switch (role) {
    case simulation::CourierRole::Clay:
      return assets::WalkerVisualRole::Clay;
    case simulation::CourierRole::Pottery:
      return assets::WalkerVisualRole::Pottery;
    case simulation::CourierRole::HouseSupply:
      return assets::WalkerVisualRole::Household;
    default:
      return std::nullopt;
  }
}

namespace {

// A courier walks only when it is enabled, not idle, and has at least one route vertex after
// path_vertex. For example, with a path of 3 cells and path_vertex 2 it stands.
bool walks(const simulation::CourierState& courier) {
  if (!courier.enabled || courier.phase == simulation::CourierPhase::Idle) return false;
  const std::uint64_t length = courier.path.size();
  // The size check comes first, so length - 1 is never taken on an empty path, where the unsigned
  // value would wrap.
  if (length < 2 || courier.path_vertex >= length - 1) return false;
  // A courier waiting for a new route finishes the step it has begun, else it stands.
  return !(courier.route_pending && courier.edge_progress == 0);
}

// The coordinates are subtracted in 64 bits. Only a single orthogonal step yields a direction,
// numbered in the clip order of WalkerPose, and a diagonal, longer step or repeated cell yields
// none.
std::optional<std::int32_t> step_direction(simulation::Cell a, simulation::Cell b) {
  const std::int64_t dx = std::int64_t{b.x} - a.x;
  const std::int64_t dy = std::int64_t{b.y} - a.y;
  if (dx == 1 && dy == 0) return 0;
  if (dx == -1 && dy == 0) return 1;
  if (dx == 0 && dy == 1) return 2;
  if (dx == 0 && dy == -1) return 3;
  return std::nullopt;
}

}  // namespace

// Every outcome sets carrying. A standing courier gets the idle frame with no direction, a
// non-orthogonal step gets status 2 and no frame, and a direction whose clip is empty is moving
// but frameless with status 1.
WalkerPose walker_pose(const simulation::CourierState& courier, std::uint64_t tick,
                       const assets::WalkerRoleVisual& visual) {
  WalkerPose pose;
  pose.carrying = courier.cargo > 0;
  if (!walks(courier)) {
    pose.frame = visual.idle;
    return pose;
  }
  const std::optional<std::int32_t> direction =
      step_direction(courier.path[courier.path_vertex], courier.path[courier.path_vertex + 1]);
  if (!direction) {
    pose.status = walker_pose_invalid_edge;
    return pose;
  }
  pose.direction = direction;
  pose.moving = true;
  const auto& clip = visual.clips[static_cast<std::size_t>(*direction)];
  if (clip.empty()) {
    pose.status = walker_pose_unmapped;
    return pose;
  }
  // Profiles that load keep ticks_per_frame in 1..1000; a hand-made zero must not divide.
  const std::uint64_t step = tick / std::max<std::uint64_t>(visual.ticks_per_frame, 1);
  // For example, ticks_per_frame 3 at tick 10 gives step 3, and a clip of 2 frames then shows
  // clip[1]; the frame cycles through the clip forever.
  pose.frame = clip[step % clip.size()];
  return pose;
}

WalkerPose walker_pose(const simulation::CourierState& courier, std::uint64_t tick,
                       const assets::WalkerVisualProfile& profile) {
  // The role index is the courier role's numeric value minus one, and both the profile lookup and
  // the role filled in below rely on that order. A value of 0 or one beyond walker_role_count
  // gives an empty pose.
  const std::int32_t r = static_cast<std::int32_t>(courier.role) - 1;
  if (r < 0 || r >= static_cast<std::int32_t>(assets::walker_role_count)) return WalkerPose{};
  const auto& visual = profile.roles[static_cast<std::size_t>(r)];
  if (!visual) return WalkerPose{};
  WalkerPose pose = walker_pose(courier, tick, *visual);
  pose.role = static_cast<assets::WalkerVisualRole>(r);
  return pose;
}

}  // namespace dunmarrow
