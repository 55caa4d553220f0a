/*
 * Checks walker_pose, which turns a courier's state, the tick and a role visual (or a whole
 * profile) into a pose: moving flag, direction index, frame, status, carrying flag and role. The
 * table shows that the direction comes from the step from the current path cell to the next one,
 * that a moving frame is clip[(tick / ticks_per_frame) % clip length], and that a still courier
 * shows the idle frame. Status is 1 for a direction with no clip and 2 for a step that is not one
 * cell along an axis. It also checks how each courier role maps to a visual role.
 */
#include "sandbox/walker_pose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunmarrow {
namespace {

using simulation::Cell;
using simulation::CourierPhase;
using simulation::CourierRole;
using simulation::CourierState;

// Frames 0..10 exist; pos_x runs 7, 8, 9, 10, neg_x is unmapped, pos_y and neg_y have one frame.
assets::WalkerRoleVisual test_visual() {
  // Clip slots 0 to 3 are taken here as pos_x, neg_x, pos_y and neg_y; slot 1 is left empty on
  // purpose.
  assets::WalkerRoleVisual visual;
  visual.ticks_per_frame = 5;
  visual.frames.resize(11);
  visual.clips[0] = {7, 8, 9, 10};
  visual.clips[2] = {3};
  visual.clips[3] = {4};
  visual.idle = 2;
  return visual;
}

// Builds an enabled clay courier delivering along path; vertex is the index of its current cell.
CourierState walking(std::vector<Cell> path, std::uint64_t vertex = 0) {
  CourierState courier;
  courier.role = CourierRole::Clay;
  courier.enabled = true;
  courier.phase = CourierPhase::Delivering;
  courier.path = std::move(path);
  courier.path_vertex = vertex;
  return courier;
}

// An empty direction or frame means the pose must have none.
struct PoseCase {
  std::string name;
  CourierState courier;
  std::uint64_t tick;
  bool moving;
  std::optional<std::int32_t> direction;
  std::optional<std::uint64_t> frame;
  std::int32_t status;
};

TEST(WalkerPose, ChoosesDirectionFrameAndStatus) {
  const std::vector<Cell> east = {{5, 5}, {6, 5}, {7, 5}};
  CourierState idle_phase = walking(east);
  idle_phase.phase = CourierPhase::Idle;
  CourierState disabled = walking(east);
  disabled.enabled = false;
  CourierState pending_still = walking(east);
  pending_still.route_pending = true;
  CourierState pending_moving = walking(east);
  // route_pending alone keeps the courier still, but edge progress 3 makes it move: at tick 12, 12
  // / 5 = 2 gives clip frame 9.
  pending_moving.route_pending = true;
  pending_moving.edge_progress = 3;

  // At tick 14, 14 / 5 = 2 gives 9; at tick 20, 4 % 4 = 0 wraps back to 7. The second step at tick
  // 5 gives 8, so the frame depends on the tick and not on the vertex. Single-frame clips give 3
  // or 4 at any tick.
  const std::vector<PoseCase> cases = {
      {"idle phase", idle_phase, 12, false, {}, 2, 0},
      {"disabled", disabled, 12, false, {}, 2, 0},
      {"single cell path", walking({{5, 5}}), 12, false, {}, 2, 0},
      {"on the last cell", walking(east, 2), 12, false, {}, 2, 0},
      {"route pending, no progress", pending_still, 12, false, {}, 2, 0},
      {"route pending, progress 3", pending_moving, 12, true, 0, 9, 0},
      {"pos_x tick 0", walking(east), 0, true, 0, 7, 0},
      {"pos_x tick 4", walking(east), 4, true, 0, 7, 0},
      {"pos_x tick 5", walking(east), 5, true, 0, 8, 0},
      {"pos_x tick 14", walking(east), 14, true, 0, 9, 0},
      {"pos_x tick 19", walking(east), 19, true, 0, 10, 0},
      {"pos_x tick 20 wraps", walking(east), 20, true, 0, 7, 0},
      {"second step", walking(east, 1), 5, true, 0, 8, 0},
      {"neg_x unmapped", walking({{5, 5}, {4, 5}}), 0, true, 1, {}, 1},
      {"pos_y", walking({{5, 5}, {5, 6}}), 99, true, 2, 3, 0},
      {"neg_y", walking({{5, 5}, {5, 4}}), 99, true, 3, 4, 0},
      {"diagonal", walking({{5, 5}, {6, 6}}), 0, false, {}, {}, 2},
      {"jump of two", walking({{5, 5}, {7, 5}}), 0, false, {}, {}, 2},
  };
  const assets::WalkerRoleVisual visual = test_visual();
  for (const PoseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WalkerPose pose = walker_pose(c.courier, c.tick, visual);
    EXPECT_EQ(pose.moving, c.moving);
    EXPECT_EQ(pose.direction, c.direction);
    EXPECT_EQ(pose.frame, c.frame);
    EXPECT_EQ(pose.status, c.status);
    // The form that takes a single visual never fills in a role.
    EXPECT_FALSE(pose.role);
  }
}

TEST(WalkerPose, CarryingFollowsCargo) {
  const assets::WalkerRoleVisual visual = test_visual();
  // carrying is true exactly when cargo is above zero: false for 0, true for 1 and 4.
  for (const std::int32_t cargo : {0, 1, 4}) {
    CourierState courier = walking({{5, 5}, {6, 5}});
    courier.cargo = cargo;
    EXPECT_EQ(walker_pose(courier, 0, visual).carrying, cargo > 0) << cargo;
  }
}

TEST(WalkerPose, ProfileFormUsesTheCouriersRole) {
  assets::WalkerVisualProfile profile;
  // Only slot 1 is filled, so the clay courier below finds no visual and gets an empty pose.
  profile.roles[1] = test_visual();  // pottery only

  CourierState courier = walking({{5, 5}, {6, 5}});
  courier.cargo = 2;
  courier.role = CourierRole::Pottery;
  // The profile form picks the pottery visual by the courier's role; tick 5 gives 5 / 5 = 1, which
  // is clip frame 8.
  const WalkerPose pottery = walker_pose(courier, 5, profile);
  EXPECT_EQ(pottery.role, assets::WalkerVisualRole::Pottery);
  EXPECT_EQ(pottery.frame, 8u);
  EXPECT_TRUE(pottery.carrying);

  // The out-of-range value 9, like Clay and Unassigned, must give a pose with nothing set and
  // status 0.
  for (const CourierRole role : {CourierRole::Clay, CourierRole::Unassigned, CourierRole{9}}) {
    courier.role = role;
    const WalkerPose empty = walker_pose(courier, 5, profile);
    EXPECT_FALSE(empty.moving);
    EXPECT_FALSE(empty.carrying);
    EXPECT_FALSE(empty.direction);
    EXPECT_FALSE(empty.frame);
    EXPECT_FALSE(empty.role);
    EXPECT_EQ(empty.status, 0);
  }
}

TEST(WalkerPose, VisualRoleOfEachCourierRole) {
  EXPECT_EQ(walker_visual_role(CourierRole::Clay), assets::WalkerVisualRole::Clay);
  EXPECT_EQ(walker_visual_role(CourierRole::Pottery), assets::WalkerVisualRole::Pottery);
  // HouseSupply maps to Household; Unassigned and the raw value 4 map to no visual role.
  EXPECT_EQ(walker_visual_role(CourierRole::HouseSupply), assets::WalkerVisualRole::Household);
  EXPECT_FALSE(walker_visual_role(CourierRole::Unassigned));
  EXPECT_FALSE(walker_visual_role(CourierRole{4}));
}

}  // namespace
}  // namespace dunmarrow
