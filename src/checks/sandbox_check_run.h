// The passes of the sandbox check and the routing scenario, written over any view that
// offers the sandbox view's members, so that a test can drive them with a world of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "checks/sandbox_check_report.h"
#include "persistence/save_document.h"
#include "persistence/save_reader.h"
#include "simulation/world.h"

namespace dunmarrow::checks {

// Test seams: a frame that is to fail instead of being drawn, a hook called before each
// pass (a lockstep tick in the routing check) that may throw, and where the checks' own
// temporary folders are made and numbered (the system temporary folder and random numbers
// when left empty).
struct CheckSeams {
  std::function<bool(std::uint64_t pass)> fail_frame;
  std::function<void(std::uint64_t pass)> before_pass;
  std::filesystem::path temp_parent;
  std::function<std::uint32_t()> folder_number;
};

// The worlds a sandbox check runs beside the view's; the caller owns them so that they go
// before the view in every way out.
struct SandboxCheckWorlds {
  std::optional<simulation::World> control;
  std::optional<simulation::World> resumed;
};

struct SandboxCheckInputs {
  simulation::RulesProfile rules = simulation::RulesProfile::LogisticsV1;
  bool resume = false;
  bool control_world = false;  // some visual profile was given
  std::filesystem::path data_folder;
  std::filesystem::path save_file;  // "resume.json" in the run's folder, with resume
};

template <typename View>
bool draw_check_frame(View& view, const CheckSeams& seams, std::uint64_t pass) {
  if (seams.fail_frame && seams.fail_frame(pass)) {
    return false;
  }
  return view.render();
}

// Every pass of a sandbox check over an initialised view whose world holds the demo.
template <typename View>
SandboxCheckTally run_sandbox_check_passes(View& view, const SandboxCheckInputs& inputs,
                                           const CheckSeams& seams, SandboxCheckWorlds& worlds) {
  using simulation::World;
  const SandboxCheckPlan plan = sandbox_check_plan(inputs.rules);
  SandboxCheckTally tally;
  tally.control_world = inputs.control_world;
  std::optional<World>& control = worlds.control;
  if (inputs.control_world) {
    control.emplace(World::restore(view.world->snapshot(), view.buildable_mask));
  }
  std::optional<World>& resumed = worlds.resumed;
  for (std::uint64_t pass = 0; pass < plan.passes; ++pass) {
    if (seams.before_pass) {
      seams.before_pass(pass);
    }
    const PassStart start = observe_before_tick(inputs.rules, *view.world);
    view.tick_once();
    const World& world = *view.world;
    if (control) {
      control->tick();
      if (tally.control_equal) {
        tally.control_equal = control->snapshot() == world.snapshot();
      }
    }
    count_arrivals(inputs.rules, start, world, tally);
    const bool resume_pass = inputs.resume && pass == plan.resume_pass;
    if (resume_pass) {
      view.save_now();
      const persistence::SaveDocument document = persistence::read_save(inputs.save_file);
      resumed.emplace(persistence::restore_save(document, inputs.data_folder, view.buildable_mask));
      tally.direct_equal = resumed->snapshot() == world.snapshot();
      tally.resumed = true;
    } else if (resumed) {
      resumed->tick();
      if (tally.continued_equal) {
        tally.continued_equal = resumed->snapshot() == world.snapshot();
      }
    }
    test_balances(inputs.rules, world, resumed && !resume_pass ? &*resumed : nullptr, tally);
    test_milestones(inputs.rules, world, tally);
    if (pass % 20 == 0 || pass + 1 == plan.passes) {
      if (tally.frames_ok) {
        tally.frames_ok = draw_check_frame(view, seams, pass);
      }
      if (frame_counts(inputs.rules, view.couriers_drawn)) {
        ++tally.frame_counter;
      }
    }
  }
  return tally;
}

template <typename View>
SandboxCheckTally run_sandbox_check_passes(View& view, const SandboxCheckInputs& inputs,
                                           const CheckSeams& seams) {
  SandboxCheckWorlds worlds;
  return run_sandbox_check_passes(view, inputs, seams, worlds);
}

// The routing scenario's outcome; the six step flags are all true once a report exists.
struct RoutingReport {
  std::string map;
  simulation::Cell demo_origin;
  bool protected_rejected = false;
  bool future_removed = false;
  bool wait_reached = false;
  bool cargo_and_reservation_preserved = false;
  bool saved_reparsed_restored = false;
  bool road_repaired = false;
  bool per_tick_equal = false;
  bool balances_valid = false;
  bool delivery_completed = false;
  bool return_completed = false;
  bool frames_rendered = false;
};

std::string routing_report_line(const RoutingReport& report);
bool routing_check_passes(const RoutingReport& report);

// The scripted road removal and repair under a walking courier, over an initialised
// production view with its demo. Every failed step throws its fixed message.
// The reloaded world is the caller's, so that it goes before the view in every way out.
template <typename View>
RoutingReport run_routing_scenario(View& view, const std::filesystem::path& data_folder,
                                   const std::filesystem::path& save_file, const CheckSeams& seams,
                                   std::optional<simulation::World>& reloaded_world) {
  using simulation::Cell;
  using simulation::Command;
  using simulation::CommandType;
  using simulation::CourierPhase;
  using simulation::World;
  if (!view.demo_origin) {
    throw std::runtime_error("no buildable v2 demo row");
  }
  const Cell origin = *view.demo_origin;
  RoutingReport report;
  report.demo_origin = origin;

  bool outbound = false;
  for (int tick = 0; tick < 300 && !outbound; ++tick) {
    view.tick_once();
    const simulation::CourierState& courier = view.world->courier(1);
    outbound = courier.phase == CourierPhase::Delivering && courier.edge_progress >= 1 &&
               courier.path_vertex < courier.path.size() &&
               courier.path[courier.path_vertex] == origin;
  }
  if (!outbound) {
    throw std::runtime_error("no outbound clay edge on demo row");
  }

  const std::uint64_t revision = view.world->road_revision;
  const Cell walked{origin.x + 1, origin.y};
  const Cell ahead{origin.x + 2, origin.y};
  const simulation::CommandResult protected_road = view.execute(Command{CommandType::RemoveRoad, walked});
  report.protected_rejected = !protected_road.accepted && view.world->road_revision == revision;
  const simulation::CommandResult removed = view.execute(Command{CommandType::RemoveRoad, ahead});
  report.future_removed = removed.accepted && view.world->road_revision == revision + 1;

  for (int tick = 0; tick < 30 && !report.wait_reached; ++tick) {
    view.tick_once();
    const simulation::CourierState& courier = view.world->courier(1);
    report.wait_reached = courier.edge_progress == 0 && courier.route_pending;
  }
  const World& world = *view.world;
  const simulation::CourierState& courier = world.courier(1);
  const std::optional<simulation::Position> position = world.courier_position(1);
  report.cargo_and_reservation_preserved =
      report.wait_reached && courier.cargo >= 1 && courier.cargo == courier.reserved &&
      world.building(2).reserved_incoming == courier.reserved && position &&
      position->x == static_cast<double>(walked.x) && position->y == static_cast<double>(walked.y) &&
      report.protected_rejected && report.future_removed;
  if (!report.cargo_and_reservation_preserved) {
    throw std::runtime_error("road protection, wait or reservation failed");
  }

  view.save_now();
  const persistence::SaveDocument document = persistence::read_save(save_file);
  World& reloaded =
      reloaded_world.emplace(persistence::restore_save(document, data_folder, view.buildable_mask));
  if (!(reloaded.snapshot() == view.world->snapshot())) {
    throw std::runtime_error("waiting state changed across save/load");
  }
  report.saved_reparsed_restored = true;

  const Command repair{CommandType::PlaceRoad, ahead};
  const bool view_repaired = view.execute(repair).accepted;
  const bool reloaded_repaired = reloaded.execute(repair).accepted;
  if (!view_repaired || !reloaded_repaired) {
    throw std::runtime_error("road repair failed");
  }
  report.road_repaired = true;

  report.per_tick_equal = reloaded.snapshot() == view.world->snapshot();
  report.balances_valid = true;
  report.frames_rendered = true;
  for (std::uint64_t step = 0; step < 500; ++step) {
    if (seams.before_pass) {
      seams.before_pass(step);
    }
    const CourierPhase before = view.world->courier(1).phase;
    view.tick_once();
    reloaded.tick();
    const World& current = *view.world;
    if (report.per_tick_equal) {
      report.per_tick_equal = reloaded.snapshot() == current.snapshot();
    }
    if (report.balances_valid) {
      report.balances_valid = current.production_balance_valid() && current.navigation_valid() &&
                              reloaded.production_balance_valid() && reloaded.navigation_valid();
    }
    const CourierPhase after = current.courier(1).phase;
    const bool delivered_before = report.delivery_completed;
    if (before == CourierPhase::Delivering && after == CourierPhase::Returning) {
      report.delivery_completed = true;
    }
    if (before == CourierPhase::Returning && after == CourierPhase::Idle && delivered_before) {
      report.return_completed = true;
    }
    if ((step % 20 == 0 || step == 499) && report.frames_rendered) {
      report.frames_rendered = draw_check_frame(view, seams, step);
    }
  }
  return report;
}

template <typename View>
RoutingReport run_routing_scenario(View& view, const std::filesystem::path& data_folder,
                                   const std::filesystem::path& save_file,
                                   const CheckSeams& seams) {
  std::optional<simulation::World> reloaded;
  return run_routing_scenario(view, data_folder, save_file, seams, reloaded);
}

}  // namespace dunmarrow::checks
