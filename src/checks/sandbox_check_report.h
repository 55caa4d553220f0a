// What a headless sandbox check saw, its pass rule per rules profile and its one-line JSON
// report, kept apart from the run so that both can be checked without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sandbox/sandbox_view.h"
#include "simulation/types.h"
#include "simulation/world.h"

namespace dunmarrow::checks {

// Ticks of a run, the pass whose world is saved and resumed, and the report schema.
struct SandboxCheckPlan {
  std::uint64_t passes = 0;
  std::uint64_t resume_pass = 0;
  const char* schema = "";
};
SandboxCheckPlan sandbox_check_plan(simulation::RulesProfile rules);

// The values a run keeps while it ticks; the milestones only ever become true.
struct SandboxCheckTally {
  bool balances_valid = true;
  bool frames_ok = true;
  bool control_world = false;  // visual profiles were given, so a control world ran beside
  bool control_equal = true;
  bool resumed = false;
  bool direct_equal = false;
  bool continued_equal = true;
  bool delivered = false;
  bool returning = false;
  bool returned = false;
  bool clay_delivered = false;
  bool pottery_processed = false;
  bool pottery_delivered = false;
  bool pottery_courier_returning = false;
  bool pottery_courier_returned = false;
  bool house_delivered = false;
  std::int32_t frame_counter = 0;
  std::array<std::int32_t, 5> courier_arrivals{};  // couriers 1 to 5
  std::array<std::int32_t, 4> house_arrivals{};    // households 4 to 7
};

// What one pass must remember of the world before its tick.
struct PassStart {
  std::optional<simulation::CourierState> supplier;  // courier 3, settlement and industry
  std::array<bool, 5> delivering{};                  // couriers 1 to 5, industry
};
PassStart observe_before_tick(simulation::RulesProfile rules, const simulation::World& world);
// The arrivals of couriers and at households seen across the tick.
void count_arrivals(simulation::RulesProfile rules, const PassStart& start,
                    const simulation::World& world, SandboxCheckTally& tally);
// The balance tests of the profile; the resumed world is tested first when there is one.
void test_balances(simulation::RulesProfile rules, const simulation::World& world,
                   const simulation::World* resumed, SandboxCheckTally& tally);
void test_milestones(simulation::RulesProfile rules, const simulation::World& world,
                     SandboxCheckTally& tally);
// Whether a drawn frame counts under the profile, given how many couriers it drew.
bool frame_counts(simulation::RulesProfile rules, std::int32_t couriers_drawn);

// The view's painter counters after its last world drawing.
struct DepthPainterStats {
  bool unified = true;
  std::uint64_t stored_items_visited = 0;
  std::uint64_t sandbox_items = 0;
  std::uint64_t stored_before_sandbox_count = 0;
  std::uint64_t sandbox_before_stored_count = 0;
  std::uint64_t stored_order_builds = 0;
};

// Everything a report is made from: the run's arguments and tally, the world after the last
// pass and what the view tells of its drawing.
struct SandboxCheckResult {
  simulation::RulesProfile rules = simulation::RulesProfile::LogisticsV1;
  std::string map;  // the map argument, unchanged
  bool resume_requested = false;
  SandboxCheckTally tally;
  std::optional<simulation::Cell> demo_origin;
  std::uint64_t ticks = 0;
  std::int32_t courier_cargo = 0;
  std::uint64_t total_produced = 0;
  std::int32_t warehouse_stock = 0;
  std::int32_t workshop_stock = 0;
  std::uint64_t clay_extracted_total = 0;
  std::uint64_t pottery_completed_total = 0;
  std::optional<simulation::BuildingId> last_dispatched_household;
  std::array<simulation::BuildingState, 9> buildings{};  // building i + 1
  std::array<simulation::CourierState, 5> couriers{};    // courier i + 1
  DepthPainterStats depth_painter;
  // Each present only when the run was given the matching visual profile.
  std::optional<SandboxView::WalkerDisplayStats> walker;
  std::optional<SandboxView::BuildingDisplayStats> building;
  std::optional<SandboxView::RoadDisplayStats> road;
};

// The world's part of a result: its counters, buildings and couriers.
void take_world_state(const simulation::World& world, SandboxCheckResult& result);

// The report as one compact JSON line with its keys sorted, without the newline. Throws
// when the map text is not valid UTF-8.
std::string sandbox_check_report(const SandboxCheckResult& result);

// The profile's pass rule, with the control world's equality required under every profile.
bool sandbox_check_passes(const SandboxCheckResult& result);

// Whether the control world's difference alone fails the check under a profile whose report
// has no key for it (every profile but the industry one).
bool control_difference_unreported(const SandboxCheckResult& result);

// Writes the report line on out, then on err the control world's difference when the report
// cannot show it, and returns the exit status. Throws when out does not take the line, after
// that line on err.
int write_sandbox_check_outcome(const SandboxCheckResult& result, std::ostream& out, std::ostream& err);

}  // namespace dunmarrow::checks
