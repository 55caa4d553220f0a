// The sandbox check's observations, pass rules and reports.
#include "checks/sandbox_check_report.h"

#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/building_visual_profile.h"
#include "assets/walker_visual_profile.h"
#include "checks/check_environment.h"

namespace dunmarrow::checks {
namespace {

using simulation::BuildingState;
using simulation::CourierPhase;
using simulation::Object;
using simulation::RulesProfile;
using nlohmann::json;

// These two profiles are the ones whose milestones include clay reaching the pottery
// (clay_delivered).
bool production(RulesProfile rules) {
  return rules == RulesProfile::ProductionV2 || rules == RulesProfile::HouseholdV3;
}

// Building ids are 1-based: id 1 is slot 0. The id must lie within the result's building list.
const BuildingState& building(const SandboxCheckResult& result, int id) {
  return result.buildings[static_cast<std::size_t>(id - 1)];
}

// Only households 4 to 7 have arrival counters. For example, id 6 reads house_arrivals[2], while
// any other id gives 0.
std::int32_t house_arrivals(const SandboxCheckTally& tally, simulation::BuildingId id) {
  return id >= 4 && id <= 7 ? tally.house_arrivals[id - 4] : 0;
}

// A missing origin becomes JSON null rather than being left out of the report.
json origin(const std::optional<simulation::Cell>& cell) {
  return cell ? json::array({cell->x, cell->y}) : json(nullptr);
}

// Index 0 to 3 of the view's direction arrays.
using Directions = std::array<bool, 4>;

// Names come out in index order. For example, {true, false, false, true} gives ["pos_x", "neg_y"].
json direction_names(const Directions& directions) {
  static constexpr const char* names[4] = {"pos_x", "neg_x", "pos_y", "neg_y"};
  json list = json::array();
  for (std::size_t index = 0; index < directions.size(); ++index) {
    if (directions[index]) {
      list.push_back(names[index]);
    }
  }
  return list;
}

// The complement of the configured set. For example, configured {true, true, false, false} gives
// ["pos_y", "neg_y"].
json unmapped_names(const Directions& configured) {
  Directions unmapped{};
  for (std::size_t index = 0; index < configured.size(); ++index) {
    unmapped[index] = !configured[index];
  }
  return direction_names(unmapped);
}

// Lists the indices 0 to 15 that are set. For example, only masks 3 and 12 set gives [3, 12].
json mask_numbers(const std::array<bool, 16>& masks) {
  json list = json::array();
  for (unsigned mask = 0; mask < masks.size(); ++mask) {
    if (masks[mask]) {
      list.push_back(mask);
    }
  }
  return list;
}

// Null when no resume was requested, so "not tested" differs from false. Otherwise true only when
// both the direct and the continued comparisons matched.
json save_resume_equal(const SandboxCheckResult& result) {
  if (!result.resume_requested) {
    return nullptr;
  }
  return result.tally.direct_equal && result.tally.continued_equal;
}

// The caller picks the cargo key, so courier_a shows cargo_clay and courier_b shows cargo_pottery.
json courier_object(const simulation::CourierState& courier, const char* cargo_key) {
  return {{cargo_key, courier.cargo},
          {"edge_progress", courier.edge_progress},
          {"phase", simulation::delivery_phase_name(courier.phase)},
          {"reserved", courier.reserved}};
}

// decode_errors is always written as 0 and manual_visual_review as false. simulation_neutral
// carries the control-world comparison.
json walker_report(const SandboxView::WalkerDisplayStats& stats, const SandboxCheckResult& result) {
  json assets = json::array();
  for (const assets::AssetId& asset : stats.decoded_frame_assets) {
    assets.push_back({{"archive", asset.archive}, {"physical_image_index", asset.image_index}});
  }
  return {{"configured_directions", direction_names(stats.configured_directions)},
          {"decode_errors", 0},
          {"decoded_asset_count", stats.unique_assets},
          {"decoded_frame_assets", std::move(assets)},
          {"invalid_edge_fallbacks", stats.invalid_edge_fallbacks},
          {"manual_visual_review", false},
          {"moving_directions_drawn", direction_names(stats.moving_directions_drawn)},
          {"save_resume_equal", save_resume_equal(result)},
          {"simulation_neutral", result.tally.control_equal},
          {"texture_uploads", stats.texture_uploads},
          {"unmapped_directions", unmapped_names(stats.configured_directions)},
          {"unmapped_fallbacks", stats.unmapped_fallbacks}};
}

// Role i is named by WalkerVisualRole i. Every role gets an entry keyed by that name, configured
// or not, while configured_roles lists only the configured ones in index order.
json walker_visuals_report(const SandboxView::WalkerDisplayStats& stats, const SandboxCheckResult& result) {
  json configured = json::array();
  json roles = json::object();
  for (std::size_t index = 0; index < stats.roles.size(); ++index) {
    const SandboxView::WalkerRoleDisplayStats& role = stats.roles[index];
    const std::string name(assets::walker_role_name(static_cast<assets::WalkerVisualRole>(index)));
    if (role.configured) {
      configured.push_back(name);
    }
    roles[name] = {{"configured", role.configured},
                   {"directions_configured", direction_names(role.directions_configured)},
                   {"directions_drawn", direction_names(role.directions_drawn)},
                   {"draws", role.draws},
                   {"fallback_invalid_edge", role.fallback_invalid_edge},
                   {"fallback_unmapped", role.fallback_unmapped}};
  }
  return {{"configured_roles", std::move(configured)},
          {"manual_visual_review", false},
          {"roles", std::move(roles)},
          {"save_resume_equal", save_resume_equal(result)},
          {"schema_version", stats.schema_version},
          {"simulation_equal_to_control", result.tally.control_equal},
          {"texture_uploads", stats.texture_uploads},
          {"unique_assets", stats.unique_assets}};
}

// Walks the configured-role array by BuildingVisualRole index. Draws and placeholder fallbacks are
// written for every role, configured or not.
json building_visuals_report(const SandboxView::BuildingDisplayStats& stats, const SandboxCheckResult& result) {
  json configured = json::array();
  json draws = json::object();
  json fallbacks = json::object();
  for (std::size_t index = 0; index < stats.configured_roles.size(); ++index) {
    const std::string name(
        assets::building_role_name(static_cast<assets::BuildingVisualRole>(index)));
    if (stats.configured_roles[index]) {
      configured.push_back(name);
    }
    draws[name] = stats.draws_by_role[index];
    fallbacks[name] = stats.placeholder_fallbacks_by_role[index];
  }
  return {{"configured_roles", std::move(configured)},
          {"decoded_unique_assets", stats.decoded_unique_assets},
          {"draws_by_role", std::move(draws)},
          {"manual_visual_review", false},
          {"placeholder_fallbacks_by_role", std::move(fallbacks)},
          {"simulation_equal_to_control", result.tally.control_equal},
          {"texture_uploads", stats.texture_uploads}};
}

// Masks are written as lists of the mask numbers that were configured or actually seen.
json road_visuals_report(const SandboxView::RoadDisplayStats& stats, const SandboxCheckResult& result) {
  return {{"configured", stats.configured},
          {"configured_masks", mask_numbers(stats.configured_masks)},
          {"draws", stats.draws},
          {"fallback_draws", stats.fallback_draws},
          {"manual_visual_review", false},
          {"masks_seen", mask_numbers(stats.masks_seen)},
          {"simulation_equal_to_control", result.tally.control_equal},
          {"texture_uploads", stats.texture_uploads},
          {"unique_assets", stats.unique_assets}};
}

// mode is "unified" when the view's depth painter was unified, else "legacy".
json depth_painter_report(const DepthPainterStats& painter) {
  return {{"manual_visual_review", false},
          {"mode", painter.unified ? "unified" : "legacy"},
          {"sandbox_before_stored_count", painter.sandbox_before_stored_count},
          {"sandbox_items", painter.sandbox_items},
          {"stored_before_sandbox_count", painter.stored_before_sandbox_count},
          {"stored_items_visited", painter.stored_items_visited},
          {"stored_order_builds", painter.stored_order_builds}};
}

// The households of a settlement (ids 4 to 7) or of an industry (every slot), with the two
// distinct counts that the pass rules read too.
struct Households {
  json entries = json::array();
  // Each count is of houses, not events: supplied counts houses with at least one arrival,
  // consumed counts houses with a nonzero consumed_total, and placed counts placed household
  // slots.
  std::int32_t supplied = 0;
  std::int32_t consumed = 0;
  std::int32_t placed = 0;
};

// A settlement scans ids 4 to 7 and an industry scans ids 1 to 9, so an industry result needs at
// least nine building slots. Unplaced slots and non-households are skipped. Arrivals exist only
// for ids 4 to 7, so an industry household at id 2 reports 0 arrivals and never counts as
// supplied. Industry entries omit position, stock, reservation and demand progress.
Households households(const SandboxCheckResult& result, bool industry) {
  Households houses;
  const int first = industry ? 1 : 4;
  const int last = industry ? 9 : 7;
  for (int id = first; id <= last; ++id) {
    const BuildingState& house = building(result, id);
    if (!house.placed || house.kind != Object::Household) {
      continue;
    }
    const std::int32_t arrivals = house_arrivals(result.tally, house.id);
    ++houses.placed;
    houses.supplied += arrivals > 0 ? 1 : 0;
    houses.consumed += house.consumed_total != 0 ? 1 : 0;
    if (industry) {
      houses.entries.push_back({{"arrivals", arrivals},
                                {"consumed", house.consumed_total},
                                {"fulfilled", house.fulfilled_demand},
                                {"id", house.id},
                                {"missed", house.missed_demand}});
    } else {
      houses.entries.push_back({{"arrivals", arrivals},
                                {"consumed", house.consumed_total},
                                {"demand_progress", house.demand_progress},
                                {"fulfilled", house.fulfilled_demand},
                                {"id", house.id},
                                {"missed", house.missed_demand},
                                {"position", json::array({house.cell.x, house.cell.y})},
                                {"pottery", house.pottery_stock},
                                {"reserved", house.reserved_incoming}});
    }
  }
  return houses;
}

// Counts over every slot in the result, not just a fixed id range.
std::int32_t placed_of_kind(const SandboxCheckResult& result, Object kind) {
  std::int32_t count = 0;
  for (const BuildingState& slot : result.buildings) {
    count += slot.placed && slot.kind == kind ? 1 : 0;
  }
  return count;
}

// Shared keys come first, then the keys of the rules profile. fresh_world, reparsed and saved all
// copy tally.resumed. The rules name is added only for profiles other than LogisticsV1, so the v1
// line keeps its shape.
json report_object(const SandboxCheckResult& result) {
  const SandboxCheckTally& tally = result.tally;
  const SandboxCheckPlan plan = sandbox_check_plan(result.rules);
  json report = {
      {"demo_origin", origin(result.demo_origin)},
      {"frames_rendered", tally.frames_ok},
      {"goods_balance_valid", tally.balances_valid},
      {"map", result.map},
      {"resume",
       {{"continued_equal", tally.continued_equal},
        {"direct_equal", tally.direct_equal},
        {"fresh_world", tally.resumed},
        {"reparsed", tally.resumed},
        {"requested", result.resume_requested},
        {"saved", tally.resumed}}},
      {"schema", plan.schema},
      {"ticks", result.ticks},
  };
  if (result.rules != RulesProfile::LogisticsV1) {
    report["rules"] = simulation::rules_profile_name(result.rules);
  }
  // Read for every profile, including LogisticsV1, so the result must hold at least four buildings
  // and three couriers.
  const BuildingState& source = building(result, 1);
  const BuildingState& pottery = building(result, 2);
  const BuildingState& warehouse = building(result, 3);
  const BuildingState& household = building(result, 4);
  // Index 2 is courier id 3, the same supplier that observe_before_tick records.
  const simulation::CourierState& supplier = result.couriers[2];
  switch (result.rules) {
    case RulesProfile::LogisticsV1:
      report["courier_cargo"] = result.courier_cargo;
      report["delivered"] = tally.delivered;
      report["produced"] = result.total_produced;
      report["returned"] = tally.returned;
      report["returning"] = tally.returning;
      report["warehouse_stock"] = result.warehouse_stock;
      report["workshop_stock"] = result.workshop_stock;
      break;
    case RulesProfile::ProductionV2:
      report["clay_delivered"] = tally.clay_delivered;
      report["clay_extracted_total"] = result.clay_extracted_total;
      report["clay_source_output"] = source.output;
      report["courier_a"] = courier_object(result.couriers[0], "cargo_clay");
      report["courier_b"] = courier_object(result.couriers[1], "cargo_pottery");
      // frame_counter is one counter whose key name tells what frame_counts required under each
      // profile.
      report["frames_with_two_couriers"] = tally.frame_counter;
      report["pottery_active_recipe_clay"] = pottery.active_recipe_clay;
      report["pottery_completed_total"] = result.pottery_completed_total;
      report["pottery_courier_returned"] = tally.pottery_courier_returned;
      report["pottery_delivered"] = tally.pottery_delivered;
      report["pottery_input_clay"] = pottery.input_clay;
      report["pottery_input_reserved"] = pottery.reserved_incoming;
      report["pottery_output"] = pottery.output;
      report["pottery_processed"] = tally.pottery_processed;
      report["pottery_recipe_progress"] = pottery.progress;
      report["warehouse_pottery"] = warehouse.pottery_stock;
      report["warehouse_reserved"] = warehouse.reserved_incoming;
      break;
    case RulesProfile::HouseholdV3:
      report["consumed_total"] = household.consumed_total;
      report["frames_with_three_couriers"] = tally.frame_counter;
      report["fulfilled_demand"] = household.fulfilled_demand;
      report["house_delivered"] = tally.house_delivered;
      report["household_pottery"] = household.pottery_stock;
      report["household_reserved"] = household.reserved_incoming;
      report["missed_demand"] = household.missed_demand;
      report["pottery_completed_total"] = result.pottery_completed_total;
      report["supplier_cargo"] = supplier.cargo;
      report["warehouse_pottery"] = warehouse.pottery_stock;
      break;
    case RulesProfile::SettlementV4: {
      Households houses = households(result, false);
      report["distinct_consumed"] = houses.consumed;
      report["distinct_supplied"] = houses.supplied;
      report["frames_with_three_couriers"] = tally.frame_counter;
      report["houses"] = std::move(houses.entries);
      report["last_dispatched_household"] =
          result.last_dispatched_household ? json(*result.last_dispatched_household) : json(nullptr);
      report["pottery_completed_total"] = result.pottery_completed_total;
      // The target is meaningful only while the supplier is busy, so an idle supplier reports
      // null.
      report["supplier_target"] =
          supplier.phase != CourierPhase::Idle ? json(supplier.target) : json(nullptr);
      break;
    }
    case RulesProfile::IndustryV5: {
      Households houses = households(result, true);
      json producers = json::array();
      for (const BuildingState& slot : result.buildings) {
        if (!slot.placed || (slot.kind != Object::ClaySource && slot.kind != Object::Pottery)) {
          continue;
        }
        producers.push_back({{"clay_extracted", slot.clay_extracted},
                             {"id", slot.id},
                             {"input_clay", slot.input_clay},
                             {"kind", slot.kind == Object::ClaySource ? "ClaySource" : "Pottery"},
                             {"output", slot.output},
                             {"recipes_completed", slot.recipes_completed}});
      }
      report["clay_extracted_total"] = result.clay_extracted_total;
      report["courier_arrivals"] = tally.courier_arrivals;
      report["distinct_consumed"] = houses.consumed;
      report["distinct_supplied"] = houses.supplied;
      report["frames_with_five_couriers"] = tally.frame_counter;
      report["houses"] = std::move(houses.entries);
      report["pottery_completed_total"] = result.pottery_completed_total;
      report["producers"] = std::move(producers);
      report["warehouse_pottery"] = warehouse.pottery_stock;
      report["warehouse_reserved"] = warehouse.reserved_incoming;
      // Only IndustryV5 reports the depth painter and the optional visual sections. Each visual
      // section appears only when its statistics were taken.
      report["depth_painter"] = depth_painter_report(result.depth_painter);
      if (result.walker) {
        report["walker"] = walker_report(*result.walker, result);
        report["walker_visuals"] = walker_visuals_report(*result.walker, result);
      }
      if (result.building) {
        report["building_visuals"] = building_visuals_report(*result.building, result);
      }
      if (result.road) {
        report["road_visuals"] = road_visuals_report(*result.road, result);
      }
      break;
    }
  }
  return report;
}

}  // namespace

// Each plan carries a profile's tick count, a second count and its report schema. A value outside
// the enumeration throws invalid_argument.
SandboxCheckPlan sandbox_check_plan(RulesProfile rules) {
  switch (rules) {
    case RulesProfile::LogisticsV1: return {700, 200, "dunmarrow-sandbox-check-v1"};
    case RulesProfile::ProductionV2: return {3000, 1000, "dunmarrow-sandbox-check-v2"};
    case RulesProfile::HouseholdV3: return {3000, 1000, "dunmarrow-sandbox-check-v3"};
    case RulesProfile::SettlementV4: return {6000, 1000, "dunmarrow-sandbox-check-v4"};
    case RulesProfile::IndustryV5: return {8000, 1000, "dunmarrow-sandbox-check-v5"};
  }
  throw std::invalid_argument("unknown rules profile");
}

// Snapshot taken before a tick. It keeps the supplier courier (id 3) for the v4 and v5 profiles,
// and which of couriers 1 to 5 are delivering for v5.
PassStart observe_before_tick(RulesProfile rules, const simulation::World& world) {
  PassStart start;
  if (rules == RulesProfile::SettlementV4 || rules == RulesProfile::IndustryV5) {
    start.supplier = world.courier(3);
  }
  if (rules == RulesProfile::IndustryV5) {
    for (simulation::CourierId id = 1; id <= 5; ++id) {
      start.delivering[id - 1] = world.courier(id).phase == CourierPhase::Delivering;
    }
  }
  return start;
}

// An arrival is a Delivering state before the tick and Returning after it. For example, courier 2
// delivering before and returning after adds one to courier_arrivals[1]. A supplier delivering to
// target 6 that turns to Returning adds to house_arrivals[2]. The supplier part runs only when the
// snapshot holds a supplier, which means v4 or v5.
void count_arrivals(RulesProfile rules, const PassStart& start, const simulation::World& world,
                    SandboxCheckTally& tally) {
  if (rules == RulesProfile::IndustryV5) {
    for (simulation::CourierId id = 1; id <= 5; ++id) {
      if (start.delivering[id - 1] && world.courier(id).phase == CourierPhase::Returning) {
        ++tally.courier_arrivals[id - 1];
      }
    }
  }
  if (start.supplier && start.supplier->phase == CourierPhase::Delivering &&
      start.supplier->target >= 4 && start.supplier->target <= 7 &&
      world.courier(3).phase == CourierPhase::Returning) {
    ++tally.house_arrivals[start.supplier->target - 4];
  }
}

// Once false, the flag stays false and later ticks are not tested. A resumed world, when given,
// must hold the same balance. Profiles other than v1 also require valid navigation in the main
// world.
void test_balances(RulesProfile rules, const simulation::World& world,
                   const simulation::World* resumed, SandboxCheckTally& tally) {
  if (!tally.balances_valid) {
    return;
  }
  if (rules == RulesProfile::LogisticsV1) {
    tally.balances_valid = (resumed == nullptr || resumed->goods_balance_valid()) &&
                           world.goods_balance_valid();
    return;
  }
  tally.balances_valid = (resumed == nullptr || resumed->production_balance_valid()) &&
                         world.production_balance_valid() && world.navigation_valid();
}

// Every milestone latches once true. returned needs returning to have been seen on an earlier call
// and Idle now. For example, Returning at tick 300 and Idle at tick 340 sets it at 340, but not at
// 300.
void test_milestones(RulesProfile rules, const simulation::World& world, SandboxCheckTally& tally) {
  if (rules == RulesProfile::LogisticsV1) {
    const bool was_returning = tally.returning;
    tally.delivered = tally.delivered || world.warehouse_stock > 0;
    tally.returning = tally.returning || (tally.delivered && world.phase == CourierPhase::Returning);
    tally.returned = tally.returned || (was_returning && world.phase == CourierPhase::Idle);
    return;
  }
  // Slot 2 is the pottery and slot 3 the warehouse in these profiles.
  const BuildingState& pottery = world.building(2);
  if (production(rules)) {
    tally.clay_delivered =
        tally.clay_delivered || pottery.input_clay > 0 || pottery.active_recipe_clay > 0;
  }
  // IndustryV5 skips these milestones, and its pass rule does not read them.
  if (rules != RulesProfile::IndustryV5) {
    tally.pottery_processed = tally.pottery_processed || world.pottery_completed_total != 0;
    tally.pottery_delivered = tally.pottery_delivered || world.building(3).pottery_stock > 0;
  }
  if (rules == RulesProfile::ProductionV2) {
    const bool was_returning = tally.pottery_courier_returning;
    const CourierPhase phase = world.courier(2).phase;
    tally.pottery_courier_returning = tally.pottery_courier_returning || phase == CourierPhase::Returning;
    tally.pottery_courier_returned =
        tally.pottery_courier_returned || (was_returning && phase == CourierPhase::Idle);
  }
  if (rules == RulesProfile::HouseholdV3) {
    tally.house_delivered = tally.house_delivered || world.building(4).pottery_stock > 0;
  }
}

// Whether a rendered frame adds to frame_counter: never under v1, two or more couriers drawn under
// v2, exactly three under v3 and v4, and exactly five under v5.
bool frame_counts(RulesProfile rules, std::int32_t couriers_drawn) {
  switch (rules) {
    case RulesProfile::LogisticsV1: return false;
    case RulesProfile::ProductionV2: return couriers_drawn > 1;
    case RulesProfile::HouseholdV3:
    case RulesProfile::SettlementV4: return couriers_drawn == 3;
    case RulesProfile::IndustryV5: return couriers_drawn == 5;
  }
  return false;
}

// Copies the world's counters, along with all buildings and couriers, into the result. The report
// is built from this copy, not from the live world.
void take_world_state(const simulation::World& world, SandboxCheckResult& result) {
  result.ticks = world.ticks;
  result.courier_cargo = world.courier_cargo;
  result.total_produced = world.total_produced;
  result.warehouse_stock = world.warehouse_stock;
  result.workshop_stock = world.workshop_stock;
  result.clay_extracted_total = world.clay_extracted_total;
  result.pottery_completed_total = world.pottery_completed_total;
  result.last_dispatched_household = world.last_dispatched_household;
  result.buildings = world.buildings;
  result.couriers = world.couriers;
}

std::string sandbox_check_report(const SandboxCheckResult& result) {
  // A map given by a path that is not UTF-8 (a data folder so named) can still be played and
  // saved; its report names it with U+FFFD for the bad bytes, as the map listing does.
  return report_object(result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The shared rules come first: balances, frames, the resume comparison when requested, and the
// control comparison when a control world ran. Then come the profile's own rules.
bool sandbox_check_passes(const SandboxCheckResult& result) {
  const SandboxCheckTally& tally = result.tally;
  const bool resume_held = !result.resume_requested ||
                           (tally.resumed && tally.direct_equal && tally.continued_equal);
  // A visual profile must never change the simulation, under any rules profile.
  const bool control_held = !tally.control_world || tally.control_equal;
  const bool common = tally.balances_valid && tally.frames_ok && resume_held && control_held;
  if (!common) {
    return false;
  }
  // At least one rendered frame must have counted under the profile's courier rule.
  const bool drawn = tally.frame_counter >= 1;
  switch (result.rules) {
    case RulesProfile::LogisticsV1:
      return tally.delivered && tally.returned;
    case RulesProfile::ProductionV2:
      return tally.clay_delivered && tally.pottery_processed && tally.pottery_delivered && drawn;
    case RulesProfile::HouseholdV3:
      return tally.clay_delivered && tally.pottery_processed && tally.pottery_delivered &&
             tally.house_delivered && building(result, 4).consumed_total != 0 && drawn;
    case RulesProfile::SettlementV4: {
      const Households houses = households(result, false);
      return houses.supplied >= 2 && houses.consumed >= 2 && houses.placed >= 3 &&
             tally.pottery_processed && tally.pottery_delivered && drawn;
    }
    case RulesProfile::IndustryV5: {
      const Households houses = households(result, true);
      // Ids 1 and 8 are the two clay sources and ids 2 and 9 the two potteries.
      // courier_arrivals[1] and [4] are couriers 2 and 5.
      return placed_of_kind(result, Object::ClaySource) == 2 &&
             placed_of_kind(result, Object::Pottery) == 2 && houses.placed >= 3 &&
             building(result, 1).clay_extracted != 0 && building(result, 8).clay_extracted != 0 &&
             building(result, 2).recipes_completed != 0 &&
             building(result, 9).recipes_completed != 0 && tally.courier_arrivals[1] >= 1 &&
             tally.courier_arrivals[4] >= 1 && houses.supplied >= 2 && houses.consumed >= 2 && drawn;
    }
  }
  return false;
}

// True when the control comparison is the only reason the check fails. A copy with control_equal
// forced true is run through the pass rule. IndustryV5 is excluded, since its report already
// carries simulation_equal_to_control, and so are runs without a control world or with equal
// worlds.
bool control_difference_unreported(const SandboxCheckResult& result) {
  if (result.rules == RulesProfile::IndustryV5 || !result.tally.control_world || result.tally.control_equal) {
    return false;
  }
  SandboxCheckResult agreed = result;
  agreed.tally.control_equal = true;
  return sandbox_check_passes(agreed);
}

// Writes the report first, then any control-difference message, and only then throws if the write
// failed. The exit status comes from the pass rule.
int write_sandbox_check_outcome(const SandboxCheckResult& result, std::ostream& out, std::ostream& err) {
  const bool written = write_report_line(out, sandbox_check_report(result));
  // Written before a failed report is thrown, so that the comparison is not lost with it.
  if (control_difference_unreported(result)) {
    err << "Sandbox check failed: simulation differs from the control world\n" << std::flush;
  }
  if (!written) throw std::runtime_error("the report could not be written to standard output");
  return sandbox_check_passes(result) ? 0 : 1;
}

}  // namespace dunmarrow::checks
