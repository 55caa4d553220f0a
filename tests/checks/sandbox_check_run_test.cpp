// The sandbox check's passes and the routing scenario over a stand-in view on a synthetic
// all-buildable map, with the real worlds, saves and rules profiles.
#include "checks/sandbox_check_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "check_view_fake.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::checks {
namespace {

using simulation::RulesProfile;
using testing::FakeView;

// Fixture for the pass-level tests: each test gets a fresh temporary folder holding the synthetic
// data folder, a fake view built on it, and a save path inside the same folder, so no test sees
// another's files.
class SandboxCheckRunTest : public ::testing::Test {
 protected:
  // All cells are made buildable so that every rules profile can find a straight demo row on the
  // synthetic map.
  static fixtures::SyntheticDataFolder write_folder(const std::filesystem::path& root) {
    fixtures::SyntheticDataOptions options;
    options.all_buildable = true;
    return fixtures::write_synthetic_data_folder(root, options);
  }

  // The save file always lives in the fixture's temporary folder as resume.json; whether it is
  // written depends on the resume flag and on the passes.
  SandboxCheckInputs inputs(RulesProfile rules, bool resume) const {
    SandboxCheckInputs in;
    in.rules = rules;
    in.resume = resume;
    in.data_folder = folder.root;
    in.save_file = temp.path() / "resume.json";
    return in;
  }

  // Builds the result the way a full check would, from the inputs, the tally the passes returned
  // and the view's final world. This lets sandbox_check_passes and sandbox_check_report be judged
  // on a fake-view run. take_world_state fills the world-derived fields, so it must run on the
  // world after the last pass.
  SandboxCheckResult result_of(const FakeView& view, const SandboxCheckInputs& in,
                               const SandboxCheckTally& tally) const {
    SandboxCheckResult result;
    result.rules = in.rules;
    result.map = folder.map_path.string();
    result.resume_requested = in.resume;
    result.tally = tally;
    result.demo_origin = view.demo_origin;
    take_world_state(*view.world, result);
    return result;
  }

  // temp is declared before folder, so it is built first and folder's initializer can write into
  // temp.path(); swapping the two members would use a folder that does not exist yet.
  dunmarrow::testing::TempDir temp;
  fixtures::SyntheticDataFolder folder = write_folder(temp.path() / "game");
};

// One parametrised run: a rules profile and whether the resume pass saves and restores the world.
struct ProfileCase {
  RulesProfile rules;
  bool resume;
};

// gtest calls PrintTo to show the parameter in failure messages, for example the profile name
// followed by " with resume".
void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << simulation::rules_profile_name(c.rules) << (c.resume ? " with resume" : "");
}

class SandboxCheckProfileTest : public SandboxCheckRunTest,
                                public ::testing::WithParamInterface<ProfileCase> {};

// Runs every pass of the profile's plan against the fake view, then checks the counters the view
// kept alongside the tally's flags.
TEST_P(SandboxCheckProfileTest, PassesWithItsMilestonesFramesAndResume) {
  const ProfileCase c = GetParam();
  const SandboxCheckInputs in = inputs(c.rules, c.resume);
  FakeView view(folder, c.rules, in.save_file);
  const SandboxCheckTally tally = run_sandbox_check_passes(view, in, {});
  const SandboxCheckPlan plan = sandbox_check_plan(c.rules);
  const SandboxCheckResult result = result_of(view, in, tally);
  EXPECT_TRUE(sandbox_check_passes(result)) << sandbox_check_report(result);
  // Each pass ticks the world exactly once, so the tick count equals the plan's pass count.
  EXPECT_EQ(view.world->ticks, plan.passes);
  // One frame is drawn every 20 passes plus one more; for instance, 700 passes would give 700 / 20
  // + 1 = 36 frames.
  EXPECT_EQ(view.frames, plan.passes / 20 + 1);
  // The view saves only when resume is requested, and then exactly once.
  EXPECT_EQ(view.saves, c.resume ? 1u : 0u);
  EXPECT_EQ(tally.resumed, c.resume);
  // direct_equal compares the restored world with the live one right after the save, so it can
  // only be true when a resume happened.
  EXPECT_EQ(tally.direct_equal, c.resume);
  // The continued comparison must hold whether or not a resume took place.
  EXPECT_TRUE(tally.continued_equal);
  EXPECT_TRUE(tally.balances_valid);
  // Each profile has its own milestones on top of the shared flags; only the logistics and
  // production milestones are asserted here.
  if (c.rules == RulesProfile::LogisticsV1) {
    EXPECT_TRUE(tally.delivered && tally.returning && tally.returned);
  }
  if (c.rules == RulesProfile::ProductionV2) {
    EXPECT_TRUE(tally.pottery_courier_returning && tally.pottery_courier_returned);
  }
}

// The household and settlement profiles run only with resume; the other three run both ways.
INSTANTIATE_TEST_SUITE_P(
    Profiles, SandboxCheckProfileTest,
    ::testing::Values(ProfileCase{RulesProfile::LogisticsV1, false},
                      ProfileCase{RulesProfile::LogisticsV1, true},
                      ProfileCase{RulesProfile::ProductionV2, false},
                      ProfileCase{RulesProfile::ProductionV2, true},
                      ProfileCase{RulesProfile::HouseholdV3, true},
                      ProfileCase{RulesProfile::SettlementV4, true},
                      ProfileCase{RulesProfile::IndustryV5, false},
                      ProfileCase{RulesProfile::IndustryV5, true}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) {
      // gtest names may hold only letters, digits and underscores, so each '-' in the profile name
      // becomes '_' and resume runs get a "_resume" suffix.
      std::string name(simulation::rules_profile_name(info.param.rules));
      name.append(info.param.resume ? "_resume" : "");
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// The before_pass seam throws before pass 201. The save file left behind then shows the state in
// which the resume pass saved the world.
TEST_F(SandboxCheckRunTest, ResumeSavesTheWorldAfterTheResumePassTick) {
  const SandboxCheckInputs in = inputs(RulesProfile::LogisticsV1, true);
  FakeView view(folder, in.rules, in.save_file);
  CheckSeams seams;
  // before_pass is called with each pass number before that pass runs. Throwing from it aborts the
  // whole run.
  seams.before_pass = [&](std::uint64_t pass) {
    if (pass == 201) throw std::runtime_error("stop after the resume pass");
  };
  // run_sandbox_check_passes lets the exception out rather than catching it, so the throw shows up
  // here.
  EXPECT_THROW(run_sandbox_check_passes(view, in, seams), std::runtime_error);
  // 201 ticks means the resume pass's own tick had already run when the save was taken, for
  // example passes 0 through 200 ticking once each.
  EXPECT_EQ(persistence::read_save(in.save_file).snapshot.ticks, 201u);
}

// A failed frame at pass 0 must stop all later drawing while the simulation keeps going, so the
// milestones are still reached but the check fails.
TEST_F(SandboxCheckRunTest, AFailedFirstFrameStopsDrawingAndFailsTheRule) {
  const SandboxCheckInputs in = inputs(RulesProfile::ProductionV2, false);
  FakeView view(folder, in.rules, in.save_file);
  CheckSeams seams;
  // fail_frame is asked with the pass number before drawing; returning true makes that frame count
  // as failed.
  seams.fail_frame = [](std::uint64_t pass) { return pass == 0; };
  const SandboxCheckTally tally = run_sandbox_check_passes(view, in, seams);
  EXPECT_FALSE(tally.frames_ok);
  EXPECT_EQ(view.frames, 0u);
  // The view drew nothing, so no frame counted.
  EXPECT_EQ(tally.frame_counter, 0);
  const SandboxCheckResult result = result_of(view, in, tally);
  EXPECT_FALSE(sandbox_check_passes(result));
  // The production milestones are all reached even though nothing was drawn, which shows drawing
  // and simulation are independent.
  EXPECT_TRUE(tally.clay_delivered && tally.pottery_processed && tally.pottery_delivered);
}

// A view whose drawing changes its world, as a faulty visual profile could.
struct MeddlingView : FakeView {
  using FakeView::FakeView;
  // At tick 1001 this render places a road before drawing, so the simulated world drifts from a
  // world that is only ticked. The test relies on the passes calling this render.
  bool render() {
    if (world->ticks == 1001) world->execute({simulation::CommandType::PlaceRoad, {113, 130}});
    return FakeView::render();
  }
};

// The control world is a second world ticked without drawing. Its comparison must fail the check
// under the production profile too, even though that report has no field for it.
TEST_F(SandboxCheckRunTest, TheControlWorldCatchesASimulationChangeUnderEveryProfile) {
  // Not only under the industry profile, where the report shows the comparison.
  {
    // The honest view runs first to show that enabling the control world alone does not fail a
    // clean run.
    const RulesProfile rules = RulesProfile::ProductionV2;
    SandboxCheckInputs in = inputs(rules, false);
    in.control_world = true;
    FakeView honest(folder, rules, in.save_file);
    const SandboxCheckTally clean = run_sandbox_check_passes(honest, in, {});
    EXPECT_TRUE(clean.control_equal);
    EXPECT_TRUE(sandbox_check_passes(result_of(honest, in, clean)));
    std::ostringstream clean_out;
    std::ostringstream clean_err;
    // An outcome status of 0 with empty err is what a passing check writes.
    EXPECT_EQ(write_sandbox_check_outcome(result_of(honest, in, clean), clean_out, clean_err), 0);
    EXPECT_EQ(clean_err.str(), "");

    // Same inputs and save path as the honest run, so the meddling render is the only difference.
    MeddlingView meddling(folder, rules, in.save_file);
    const SandboxCheckTally tally = run_sandbox_check_passes(meddling, in, {});
    EXPECT_FALSE(tally.control_equal);
    EXPECT_FALSE(sandbox_check_passes(result_of(meddling, in, tally)));
    // The production report has no key for the comparison, so the failure is named on err.
    std::ostringstream out;
    std::ostringstream err;
    // A failed check still prints its full report line on out and returns status 1.
    EXPECT_EQ(write_sandbox_check_outcome(result_of(meddling, in, tally), out, err), 1);
    EXPECT_EQ(out.str(), sandbox_check_report(result_of(meddling, in, tally)) + "\n");
    // Proves the comparison is absent from the production report, which is why the message on err
    // is the only place it appears.
    EXPECT_EQ(out.str().find("control"), std::string::npos);
    EXPECT_EQ(err.str(), "Sandbox check failed: simulation differs from the control world\n");
  }
}

// A view whose world moves on its own once the save has been taken, so that only the
// world restored from the save stays on the undisturbed course.
struct DriftingView : FakeView {
  using FakeView::FakeView;
  // Ticks as usual, then places a road at tick 400, after the save has been taken. Only the live
  // world drifts, while the world restored from the save keeps the original course.
  void tick_once() {
    FakeView::tick_once();
    if (world->ticks == 400) world->execute({simulation::CommandType::PlaceRoad, {113, 130}});
  }
};

// The direct comparison right after the save still holds, but the continued comparison at the end
// must catch the drift and fail the check.
TEST_F(SandboxCheckRunTest, AResumedWorldThatFallsBehindFailsTheContinuedComparison) {
  const SandboxCheckInputs in = inputs(RulesProfile::LogisticsV1, true);
  DriftingView view(folder, in.rules, in.save_file);
  const SandboxCheckTally tally = run_sandbox_check_passes(view, in, {});
  EXPECT_TRUE(tally.resumed);
  EXPECT_TRUE(tally.direct_equal);
  EXPECT_FALSE(tally.continued_equal);
  // The other logistics flags are unaffected, so continued_equal alone fails the check.
  EXPECT_TRUE(tally.delivered && tally.returned && tally.balances_valid && tally.frames_ok);
  const SandboxCheckResult result = result_of(view, in, tally);
  EXPECT_FALSE(sandbox_check_passes(result));
  // The report's keys are in alphabetical order, so continued_equal and direct_equal sit side by
  // side inside the resume object.
  EXPECT_NE(sandbox_check_report(result).find(R"("continued_equal":false,"direct_equal":true)"),
            std::string::npos);
}

// A view that gets one step of the routing scenario wrong.
enum class RoutingFault { ProtectedRemovalAccepted, RoadAheadKept, DriftAfterSave, RepairRefused };

// Always uses the production rules and breaks exactly one routing step, chosen by fault.
struct FaultyRoutingView : FakeView {
  FaultyRoutingView(const fixtures::SyntheticDataFolder& folder, std::filesystem::path save,
                    RoutingFault made)
      : FakeView(folder, RulesProfile::ProductionV2, std::move(save)), fault(made) {}

  // Dereferences demo_origin, so the view must have found a demo row before any command is sent.
  simulation::CommandResult execute(simulation::Command command) {
    const simulation::Cell o = *demo_origin;
    const bool removal = command.type == simulation::CommandType::RemoveRoad;
    // Claims the removal of the road one cell past the origin was accepted without changing the
    // world, so the scenario believes a protected removal went through.
    if (fault == RoutingFault::ProtectedRemovalAccepted && removal &&
        command.cell == simulation::Cell{o.x + 1, o.y}) {
      simulation::CommandResult claimed;
      claimed.accepted = true;
      return claimed;
    }
    // RoadAheadKept answers every removal with a default CommandResult and RepairRefused answers
    // every placement with one. The world is left unchanged and the step reads as not accepted.
    if ((fault == RoutingFault::RoadAheadKept && removal) ||
        (fault == RoutingFault::RepairRefused && !removal)) {
      return {};
    }
    // Every other command goes to the fake view unchanged.
    return FakeView::execute(command);
  }

  // With DriftAfterSave the live world ticks once more after the save, so the waiting courier no
  // longer matches the saved and restored state.
  void save_now() {
    FakeView::save_now();
    if (fault == RoutingFault::DriftAfterSave) world->tick();
  }

  RoutingFault fault;
};

// Each fault must stop the scenario with the message for its step.
TEST_F(SandboxCheckRunTest, RoutingScenarioNamesTheStepThatWentWrong) {
  const std::filesystem::path save = temp.path() / "routing.json";
  const struct {
    RoutingFault fault;
    const char* message;
  } cases[] = {
      {RoutingFault::ProtectedRemovalAccepted, "road protection, wait or reservation failed"},
      // Nothing is cut, so the courier walks on and never waits.
      {RoutingFault::RoadAheadKept, "road protection, wait or reservation failed"},
      {RoutingFault::DriftAfterSave, "waiting state changed across save/load"},
      {RoutingFault::RepairRefused, "road repair failed"},
  };
  for (const auto& c : cases) {
    // Puts the expected message in any failure report, so a failing case can be told apart from
    // the others in the loop.
    SCOPED_TRACE(c.message);
    FaultyRoutingView view(folder, save, c.fault);
    // The five-argument run_routing_scenario fills reloaded with the world restored from the save;
    // here it only has to be provided.
    std::optional<simulation::World> reloaded;
    EXPECT_THROW_MSG(run_routing_scenario(view, folder.root, save, {}, reloaded), std::runtime_error,
                     c.message);
    // No lockstep tick ran after a failed step.
    EXPECT_EQ(view.frames, 0u);
  }
}

// A fault-free run must set every step flag and pass routing_check_passes.
TEST_F(SandboxCheckRunTest, RoutingScenarioWaitsKeepsItsCargoAndResumesInLockstep) {
  const std::filesystem::path save = temp.path() / "routing.json";
  FakeView view(folder, RulesProfile::ProductionV2, save);
  const simulation::Cell o = *view.demo_origin;
  // The four-argument form returns the report without handing back the reloaded world.
  RoutingReport report = run_routing_scenario(view, folder.root, save, {});
  EXPECT_EQ(report.demo_origin, o);
  EXPECT_TRUE(report.protected_rejected && report.future_removed && report.wait_reached &&
              report.cargo_and_reservation_preserved && report.saved_reparsed_restored &&
              report.road_repaired);
  EXPECT_TRUE(routing_check_passes(report));
  // 26 frames and a single save are the counts of one complete scenario run with the fake view.
  EXPECT_EQ(view.frames, 26u);
  EXPECT_EQ(view.saves, 1u);
}

// Three ways the scenario ends early: no demo row at all, a demo row whose first road is missing,
// and a failed first frame. The first two throw, while the third runs to the end but fails the
// check.
TEST_F(SandboxCheckRunTest, RoutingScenarioStopsAtItsFirstFailedStep) {
  const std::filesystem::path save = temp.path() / "routing.json";
  {
    FakeView view(folder, RulesProfile::ProductionV2, save);
    // Clearing demo_origin simulates a map on which no demo row was found.
    view.demo_origin.reset();
    EXPECT_THROW_MSG(run_routing_scenario(view, folder.root, save, {}), std::runtime_error,
                     "no buildable v2 demo row");
  }
  {
    // Without the first road the courier never leaves the clay source.
    FakeView view(folder, RulesProfile::ProductionV2, save);
    const simulation::Cell o = *view.demo_origin;
    // The road is removed on the world itself, bypassing the view, so the scenario starts from a
    // layout it did not build. ASSERT stops the case if that road did not exist.
    ASSERT_TRUE(view.world->execute({simulation::CommandType::RemoveRoad, {o.x + 1, o.y}}).accepted);
    EXPECT_THROW_MSG(run_routing_scenario(view, folder.root, save, {}), std::runtime_error,
                     "no outbound clay edge on demo row");
  }
  {
    FakeView view(folder, RulesProfile::ProductionV2, save);
    CheckSeams seams;
    // Only step 0's frame fails, and drawing then stops for the rest of the run.
    seams.fail_frame = [](std::uint64_t step) { return step == 0; };
    const RoutingReport report = run_routing_scenario(view, folder.root, save, seams);
    EXPECT_FALSE(report.frames_rendered);
    EXPECT_EQ(view.frames, 0u);
    EXPECT_FALSE(routing_check_passes(report));
    // Every simulation flag still holds, so frames_rendered alone fails the routing check.
    EXPECT_TRUE(report.per_tick_equal && report.delivery_completed && report.return_completed);
  }
}

}  // namespace
}  // namespace dunmarrow::checks
