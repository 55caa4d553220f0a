// The sandbox check's report lines, byte for byte, and its pass rules.
#include "checks/sandbox_check_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>
#include <string>

#include "support/expect_throw_msg.h"

namespace dunmarrow::checks {
namespace {

using simulation::CourierPhase;
using simulation::Object;
using simulation::RulesProfile;

// A placed building of the given kind at (x, y); every other field keeps its default.
simulation::BuildingState slot(simulation::BuildingId id, Object kind, int x, int y) {
  simulation::BuildingState building;
  building.id = id;
  building.kind = kind;
  building.cell = {x, y};
  building.placed = true;
  return building;
}

// A result for one rules profile with no events, ticks from that profile's plan (700 for
// logistics, 3000 for production and household, 6000 for settlement, as the expected lines show),
// and building and courier ids numbered in array order, so index i holds id i + 1, which the
// slot() calls below keep.
SandboxCheckResult base(RulesProfile rules) {
  SandboxCheckResult result;
  result.rules = rules;
  result.map = "Maps/Synthetic.map";
  result.demo_origin = simulation::Cell{109, 78};
  result.ticks = sandbox_check_plan(rules).passes;
  for (std::size_t index = 0; index < result.buildings.size(); ++index) {
    result.buildings[index].id = static_cast<simulation::BuildingId>(index + 1);
  }
  for (std::size_t index = 0; index < result.couriers.size(); ++index) {
    result.couriers[index].id = static_cast<simulation::CourierId>(index + 1);
  }
  return result;
}

// The resume object as written when no resume was asked for; continued_equal is already true here.
const std::string resume_off =
    R"("resume":{"continued_equal":true,"direct_equal":false,"fresh_world":false,"reparsed":false,"requested":false,"saved":false})";
// The resume object when resume was requested and every step of it held.
const std::string resume_on =
    R"("resume":{"continued_equal":true,"direct_equal":true,"fresh_world":true,"reparsed":true,"requested":true,"saved":true})";

// Keys come out sorted alphabetically, as nlohmann::json objects keep them, which is why
// courier_cargo leads; the logistics profile writes no rules key.
TEST(SandboxCheckReportTest, LogisticsReportHasNoRulesKeyAndStartsWithTheCourierCargo) {
  SandboxCheckResult result = base(RulesProfile::LogisticsV1);
  result.courier_cargo = 1;
  result.total_produced = 9;
  result.warehouse_stock = 7;
  // A negative stock is written as it is.
  result.workshop_stock = -1;
  result.tally.delivered = true;
  result.tally.returning = true;
  const std::string line = sandbox_check_report(result);
  EXPECT_EQ(line,
            R"({"courier_cargo":1,"delivered":true,"demo_origin":[109,78],"frames_rendered":true,)"
            R"("goods_balance_valid":true,"map":"Maps/Synthetic.map","produced":9,)" +
                resume_off +
                R"(,"returned":false,"returning":true,"schema":"dunmarrow-sandbox-check-v1","ticks":700,)"
                R"("warehouse_stock":7,"workshop_stock":-1})");
  // 14 keys: courier_cargo, delivered, demo_origin, frames_rendered, goods_balance_valid, map,
  // produced, resume, returned, returning, schema, ticks, warehouse_stock, workshop_stock.
  EXPECT_EQ(nlohmann::json::parse(line).size(), 14u);
  // The line is one line.
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Building indexes 0 to 2 hold source, pottery and warehouse; courier index 0 is written as
// courier_a with clay cargo, index 1 as courier_b with pottery cargo.
TEST(SandboxCheckReportTest, ProductionReportDescribesBothCouriers) {
  SandboxCheckResult result = base(RulesProfile::ProductionV2);
  result.resume_requested = true;
  // Requested, resumed and directly equal give the all-true resume object; continued_equal keeps
  // its default.
  result.tally.resumed = result.tally.direct_equal = true;
  result.tally.clay_delivered = true;
  // For this profile the frame counter is written as frames_with_two_couriers.
  result.tally.frame_counter = 140;
  result.clay_extracted_total = 30;
  result.pottery_completed_total = 12;
  result.buildings[0] = slot(1, Object::ClaySource, 109, 78);
  result.buildings[0].output = 2;
  result.buildings[1] = slot(2, Object::Pottery, 112, 78);
  result.buildings[1].input_clay = 3;
  result.buildings[1].reserved_incoming = 1;
  result.buildings[1].progress = 40;
  result.buildings[1].active_recipe_clay = 2;
  result.buildings[1].output = 1;
  result.buildings[2] = slot(3, Object::Warehouse, 115, 78);
  result.buildings[2].pottery_stock = 11;
  result.couriers[0].phase = CourierPhase::Delivering;
  result.couriers[0].cargo = 1;
  result.couriers[0].reserved = 1;
  result.couriers[0].edge_progress = 5;
  // 7 is not a named phase and is written as "Unknown" rather than rejected.
  result.couriers[1].phase = static_cast<CourierPhase>(7);
  const std::string line = sandbox_check_report(result);
  EXPECT_EQ(line,
            R"({"clay_delivered":true,"clay_extracted_total":30,"clay_source_output":2,)"
            R"("courier_a":{"cargo_clay":1,"edge_progress":5,"phase":"Delivering","reserved":1},)"
            R"("courier_b":{"cargo_pottery":0,"edge_progress":0,"phase":"Unknown","reserved":0},)"
            R"("demo_origin":[109,78],"frames_rendered":true,"frames_with_two_couriers":140,)"
            R"("goods_balance_valid":true,"map":"Maps/Synthetic.map","pottery_active_recipe_clay":2,)"
            R"("pottery_completed_total":12,"pottery_courier_returned":false,"pottery_delivered":false,)"
            R"("pottery_input_clay":3,"pottery_input_reserved":1,"pottery_output":1,)"
            R"("pottery_processed":false,"pottery_recipe_progress":40,)" +
                resume_on +
                R"(,"rules":"sandbox-production-v2","schema":"dunmarrow-sandbox-check-v2",)"
                R"("ticks":3000,"warehouse_pottery":11,"warehouse_reserved":0})");
  // 25 keys, with pottery state read from index 1 and warehouse state from index 2.
  EXPECT_EQ(nlohmann::json::parse(line).size(), 25u);
}

TEST(SandboxCheckReportTest, HouseholdReportReadsTheHouseAndItsSupplier) {
  SandboxCheckResult result = base(RulesProfile::HouseholdV3);
  // An empty demo origin becomes null, and frames_ok false shows as frames_rendered false.
  result.demo_origin.reset();
  result.tally.frames_ok = false;
  result.tally.house_delivered = true;
  result.tally.frame_counter = 3;
  result.pottery_completed_total = 4;
  result.buildings[2].pottery_stock = 1;
  // The household profile reads the house from index 3 and the supplier's cargo from courier index
  // 2; the frame counter becomes frames_with_three_couriers.
  result.buildings[3] = slot(4, Object::Household, 118, 78);
  result.buildings[3].consumed_total = 2;
  result.buildings[3].fulfilled_demand = 2;
  result.buildings[3].missed_demand = 5;
  result.buildings[3].pottery_stock = 1;
  result.buildings[3].reserved_incoming = 1;
  result.couriers[2].cargo = 1;
  const std::string line = sandbox_check_report(result);
  EXPECT_EQ(line,
            R"({"consumed_total":2,"demo_origin":null,"frames_rendered":false,)"
            R"("frames_with_three_couriers":3,"fulfilled_demand":2,"goods_balance_valid":true,)"
            R"("house_delivered":true,"household_pottery":1,"household_reserved":1,)"
            R"("map":"Maps/Synthetic.map","missed_demand":5,"pottery_completed_total":4,)" +
                resume_off +
                R"(,"rules":"sandbox-household-v3","schema":"dunmarrow-sandbox-check-v3",)"
                R"("supplier_cargo":1,"ticks":3000,"warehouse_pottery":1})");
  EXPECT_EQ(nlohmann::json::parse(line).size(), 18u);
}

// Three houses at indexes 3, 4 and 5 (ids 4, 5, 6); house_arrivals pairs with them in order, so
// house 4 has 3 arrivals, house 5 has 1 and house 6 none, and the fourth entry has no placed
// house.
SandboxCheckResult settlement() {
  SandboxCheckResult result = base(RulesProfile::SettlementV4);
  result.buildings[0] = slot(1, Object::ClaySource, 109, 78);
  result.buildings[1] = slot(2, Object::Pottery, 112, 78);
  result.buildings[2] = slot(3, Object::Warehouse, 115, 78);
  result.buildings[3] = slot(4, Object::Household, 119, 78);
  result.buildings[4] = slot(5, Object::Household, 118, 77);
  result.buildings[5] = slot(6, Object::Household, 118, 79);
  result.buildings[3].consumed_total = 3;
  result.buildings[3].fulfilled_demand = 3;
  result.buildings[3].demand_progress = 17;
  result.buildings[4].consumed_total = 1;
  result.buildings[4].missed_demand = 2;
  result.buildings[5].pottery_stock = 1;
  result.buildings[5].reserved_incoming = 1;
  result.tally.house_arrivals = {3, 1, 0, 0};
  result.tally.pottery_processed = result.tally.pottery_delivered = true;
  result.tally.frame_counter = 12;
  result.pottery_completed_total = 9;
  return result;
}

TEST(SandboxCheckReportTest, SettlementReportListsPlacedHousesWithTheirArrivals) {
  SandboxCheckResult result = settlement();
  // The supplier is courier index 2; its target, 6, is written as supplier_target.
  result.last_dispatched_household = 6;
  result.couriers[2].phase = CourierPhase::Returning;
  result.couriers[2].target = 6;
  const std::string line = sandbox_check_report(result);
  // Two houses have consumed goods and two have had arrivals, which is what distinct_consumed and
  // distinct_supplied show here.
  EXPECT_EQ(line,
            R"({"demo_origin":[109,78],"distinct_consumed":2,"distinct_supplied":2,)"
            R"("frames_rendered":true,"frames_with_three_couriers":12,"goods_balance_valid":true,"houses":[)"
            R"({"arrivals":3,"consumed":3,"demand_progress":17,"fulfilled":3,"id":4,"missed":0,"position":[119,78],"pottery":0,"reserved":0},)"
            R"({"arrivals":1,"consumed":1,"demand_progress":0,"fulfilled":0,"id":5,"missed":2,"position":[118,77],"pottery":0,"reserved":0},)"
            R"({"arrivals":0,"consumed":0,"demand_progress":0,"fulfilled":0,"id":6,"missed":0,"position":[118,79],"pottery":1,"reserved":1}],)"
            R"("last_dispatched_household":6,"map":"Maps/Synthetic.map","pottery_completed_total":9,)" +
                resume_off +
                R"(,"rules":"sandbox-settlement-v4","schema":"dunmarrow-sandbox-check-v4",)"
                R"("supplier_target":6,"ticks":6000})");
  EXPECT_EQ(nlohmann::json::parse(line).size(), 15u);

  // An idle supplier and no dispatch yet are nulls; no households an empty list.
  SandboxCheckResult empty = base(RulesProfile::SettlementV4);
  const nlohmann::json report = nlohmann::json::parse(sandbox_check_report(empty));
  EXPECT_TRUE(report["supplier_target"].is_null());
  EXPECT_TRUE(report["last_dispatched_household"].is_null());
  EXPECT_EQ(report["houses"], nlohmann::json::array());
  // With no arrivals, no house counts as supplied.
  EXPECT_EQ(report["distinct_supplied"], 0);
}

// Adds a second source and pottery at indexes 7 and 8 (ids 8 and 9), leaving index 6 empty, plus
// five courier arrival counts and depth-painter figures; the settlement houses stay.
SandboxCheckResult industry() {
  SandboxCheckResult result = settlement();
  result.rules = RulesProfile::IndustryV5;
  result.ticks = 8000;
  result.buildings[0].clay_extracted = 40;
  result.buildings[1].recipes_completed = 6;
  result.buildings[1].input_clay = 1;
  result.buildings[7] = slot(8, Object::ClaySource, 109, 80);
  result.buildings[7].clay_extracted = 38;
  result.buildings[7].output = 1;
  result.buildings[8] = slot(9, Object::Pottery, 112, 80);
  result.buildings[8].recipes_completed = 5;
  result.tally.courier_arrivals = {9, 6, 12, 8, 5};
  result.clay_extracted_total = 78;
  // In field order: unified, stored items visited 9000, sandbox items 40, stored-before-sandbox 3,
  // sandbox-before-stored 2, stored order builds 1, as the expected line shows.
  result.depth_painter = {true, 9000, 40, 3, 2, 1};
  return result;
}

// Industry house entries drop position, pottery, reserved and demand progress; producers lists
// each placed source and pottery in index order, ids 1, 2, 8, 9, with their counters.
TEST(SandboxCheckReportTest, IndustryReportWithoutProfilesHoldsNineteenKeys) {
  const std::string line = sandbox_check_report(industry());
  EXPECT_EQ(line,
            R"({"clay_extracted_total":78,"courier_arrivals":[9,6,12,8,5],"demo_origin":[109,78],)"
            R"("depth_painter":{"manual_visual_review":false,"mode":"unified","sandbox_before_stored_count":2,)"
            R"("sandbox_items":40,"stored_before_sandbox_count":3,"stored_items_visited":9000,"stored_order_builds":1},)"
            R"("distinct_consumed":2,"distinct_supplied":2,"frames_rendered":true,"frames_with_five_couriers":12,)"
            R"("goods_balance_valid":true,"houses":[)"
            R"({"arrivals":3,"consumed":3,"fulfilled":3,"id":4,"missed":0},)"
            R"({"arrivals":1,"consumed":1,"fulfilled":0,"id":5,"missed":2},)"
            R"({"arrivals":0,"consumed":0,"fulfilled":0,"id":6,"missed":0}],)"
            R"("map":"Maps/Synthetic.map","pottery_completed_total":9,"producers":[)"
            R"({"clay_extracted":40,"id":1,"input_clay":0,"kind":"ClaySource","output":0,"recipes_completed":0},)"
            R"({"clay_extracted":0,"id":2,"input_clay":1,"kind":"Pottery","output":0,"recipes_completed":6},)"
            R"({"clay_extracted":38,"id":8,"input_clay":0,"kind":"ClaySource","output":1,"recipes_completed":0},)"
            R"({"clay_extracted":0,"id":9,"input_clay":0,"kind":"Pottery","output":0,"recipes_completed":5}],)" +
                resume_off +
                R"(,"rules":"sandbox-industry-v5","schema":"dunmarrow-sandbox-check-v5",)"
                R"("ticks":8000,"warehouse_pottery":0,"warehouse_reserved":0})");
  EXPECT_EQ(nlohmann::json::parse(line).size(), 19u);
}

TEST(SandboxCheckReportTest, IndustryReportShowsEachGivenVisualProfile) {
  SandboxCheckResult result = industry();
  // unified false turns the mode to "legacy".
  result.depth_painter.unified = false;
  // A control world that differs shows as simulation_equal_to_control false in each visual object.
  result.tally.control_world = true;
  result.tally.control_equal = false;
  SandboxView::WalkerDisplayStats walker;
  walker.schema_version = 2;
  walker.roles[0].configured = true;
  // Direction flags are ordered pos_x, neg_x, pos_y, neg_y, as the expected names show; neg_x is
  // the one unconfigured, so it alone is listed as unmapped.
  walker.roles[0].directions_configured = {true, false, true, true};
  walker.roles[0].directions_drawn = {true, false, false, true};
  walker.roles[0].draws = 70;
  // Role index 2 is written under "household"; roles not configured keep empty direction lists.
  walker.roles[2].fallback_unmapped = 4;
  walker.roles[2].fallback_invalid_edge = 1;
  walker.configured_directions = walker.roles[0].directions_configured;
  walker.moving_directions_drawn = walker.roles[0].directions_drawn;
  walker.unique_assets = 2;
  walker.texture_uploads = 2;
  walker.decoded_frame_assets = {{"DATA/Walk.sg3", 12}, {"DATA/Walk.sg3", 14}};
  walker.unmapped_fallbacks = 4;
  walker.invalid_edge_fallbacks = 1;
  result.walker = walker;
  SandboxView::BuildingDisplayStats building;
  building.configured = true;
  building.decoded_unique_assets = 1;
  building.texture_uploads = 1;
  // Building role flags are ordered clay_source, pottery, warehouse, household: the fallbacks {40,
  // 0, 20, 60} come out as clay_source 40, pottery 0, warehouse 20, household 60.
  building.configured_roles = {false, true, false, false};
  building.draws_by_role = {0, 40, 0, 0};
  building.placeholder_fallbacks_by_role = {40, 0, 20, 60};
  result.building = building;
  SandboxView::RoadDisplayStats road;
  road.configured = true;
  // Road masks are written as the list of indexes whose flag is set: 5 and 10 configured, 2 and 10
  // seen.
  road.configured_masks[5] = road.configured_masks[10] = true;
  road.masks_seen[2] = road.masks_seen[10] = true;
  road.unique_assets = 2;
  road.texture_uploads = 2;
  road.draws = 100;
  road.fallback_draws = 7;
  result.road = road;
  const nlohmann::json report = nlohmann::json::parse(sandbox_check_report(result));
  // The four visual objects raise the industry report from 19 keys to 23.
  EXPECT_EQ(report.size(), 23u);
  EXPECT_EQ(report["depth_painter"]["mode"], "legacy");
  // Without a resume request save_resume_equal is null.
  EXPECT_EQ(report["walker"].dump(),
            R"({"configured_directions":["pos_x","pos_y","neg_y"],"decode_errors":0,"decoded_asset_count":2,)"
            R"("decoded_frame_assets":[{"archive":"DATA/Walk.sg3","physical_image_index":12},)"
            R"({"archive":"DATA/Walk.sg3","physical_image_index":14}],"invalid_edge_fallbacks":1,)"
            R"("manual_visual_review":false,"moving_directions_drawn":["pos_x","neg_y"],)"
            R"("save_resume_equal":null,"simulation_neutral":false,"texture_uploads":2,)"
            R"("unmapped_directions":["neg_x"],"unmapped_fallbacks":4})");
  EXPECT_EQ(report["walker_visuals"].dump(),
            R"({"configured_roles":["clay"],"manual_visual_review":false,"roles":{)"
            R"("clay":{"configured":true,"directions_configured":["pos_x","pos_y","neg_y"],"directions_drawn":["pos_x","neg_y"],"draws":70,"fallback_invalid_edge":0,"fallback_unmapped":0},)"
            R"("household":{"configured":false,"directions_configured":[],"directions_drawn":[],"draws":0,"fallback_invalid_edge":1,"fallback_unmapped":4},)"
            R"("pottery":{"configured":false,"directions_configured":[],"directions_drawn":[],"draws":0,"fallback_invalid_edge":0,"fallback_unmapped":0}},)"
            R"("save_resume_equal":null,"schema_version":2,"simulation_equal_to_control":false,"texture_uploads":2,"unique_assets":2})");
  EXPECT_EQ(report["building_visuals"].dump(),
            R"({"configured_roles":["pottery"],"decoded_unique_assets":1,)"
            R"("draws_by_role":{"clay_source":0,"household":0,"pottery":40,"warehouse":0},"manual_visual_review":false,)"
            R"("placeholder_fallbacks_by_role":{"clay_source":40,"household":60,"pottery":0,"warehouse":20},)"
            R"("simulation_equal_to_control":false,"texture_uploads":1})");
  EXPECT_EQ(report["road_visuals"].dump(),
            R"({"configured":true,"configured_masks":[5,10],"draws":100,"fallback_draws":7,)"
            R"("manual_visual_review":false,"masks_seen":[2,10],"simulation_equal_to_control":false,)"
            R"("texture_uploads":2,"unique_assets":2})");

  // With resume the walker objects carry both resume equalities.
  result.resume_requested = true;
  result.tally.direct_equal = true;
  // With the direct comparison equal, save_resume_equal follows continued_equal: false now, true
  // once it is set.
  result.tally.continued_equal = false;
  const nlohmann::json resumed = nlohmann::json::parse(sandbox_check_report(result));
  EXPECT_EQ(resumed["walker"]["save_resume_equal"], false);
  result.tally.continued_equal = true;
  EXPECT_EQ(nlohmann::json::parse(sandbox_check_report(result))["walker_visuals"]["save_resume_equal"], true);
}

TEST(SandboxCheckReportTest, AMapTextThatIsNotUtf8IsReportedWithReplacementCharacters) {
  SandboxCheckResult result = base(RulesProfile::LogisticsV1);
  // 0xFF never occurs in UTF-8, so it is replaced by U+FFFD, the bytes EF BF BD.
  result.map = "/data\xff/Maps/x.map";
  EXPECT_NE(sandbox_check_report(result).find("\"map\":\"/data\xef\xbf\xbd/Maps/x.map\""),
            std::string::npos);
  // Text that is UTF-8 is written as it is, without escapes.
  result.map = "Maps/K\xc3\xa4rte.map";
  EXPECT_NE(sandbox_check_report(result).find("\"map\":\"Maps/K\xc3\xa4rte.map\""), std::string::npos);
}

// Each row breaks one condition of a passing result.
struct RuleCase {
  // breaks is a plain function pointer, which the captureless lambdas below convert to.
  const char* name;
  RulesProfile rules;
  void (*breaks)(SandboxCheckResult&);
};

// Picks the richest base for the profile and sets every tally flag, so one builder satisfies all
// five profiles; each case then breaks one thing.
SandboxCheckResult passing(RulesProfile rules) {
  SandboxCheckResult result = rules == RulesProfile::IndustryV5     ? industry()
                              : rules == RulesProfile::SettlementV4 ? settlement()
                                                                    : base(rules);
  result.tally.delivered = result.tally.returned = true;
  result.tally.clay_delivered = result.tally.pottery_processed = true;
  result.tally.pottery_delivered = result.tally.house_delivered = true;
  result.tally.frame_counter = 1;
  // Index 3 is made a placed household with at least one consumed item, the house the household
  // profile checks; max keeps settlement's 3.
  result.buildings[3].kind = Object::Household;
  result.buildings[3].placed = true;
  result.buildings[3].consumed_total = std::max<std::uint64_t>(result.buildings[3].consumed_total, 1);
  return result;
}

TEST(SandboxCheckPassRuleTest, EachConditionOfEachProfileIsNeeded) {
  for (const RulesProfile rules :
       {RulesProfile::LogisticsV1, RulesProfile::ProductionV2, RulesProfile::HouseholdV3,
        RulesProfile::SettlementV4, RulesProfile::IndustryV5}) {
    // The unbroken result must pass for every profile first, or the failing rows below would prove
    // nothing.
    EXPECT_TRUE(sandbox_check_passes(passing(rules))) << simulation::rules_profile_name(rules);
  }
  // Each row starts from a fresh passing result: asking for resume without a resumed, equal tally
  // fails; both assignments of each control comma expression run; unplacing index 5 leaves two
  // houses; an extra clay source at the empty index 6 is rejected; "extracted 8" and "recipes 9"
  // name building ids 8 and 9, and "courier 2" and "courier 5" zero the second and fifth arrival
  // counts.
  const RuleCase cases[] = {
      {"balances", RulesProfile::LogisticsV1, [](SandboxCheckResult& r) { r.tally.balances_valid = false; }},
      {"frames", RulesProfile::LogisticsV1, [](SandboxCheckResult& r) { r.tally.frames_ok = false; }},
      {"returned", RulesProfile::LogisticsV1, [](SandboxCheckResult& r) { r.tally.returned = false; }},
      {"resume", RulesProfile::LogisticsV1, [](SandboxCheckResult& r) { r.resume_requested = true; }},
      {"continued", RulesProfile::ProductionV2,
       [](SandboxCheckResult& r) {
         r.resume_requested = r.tally.resumed = r.tally.direct_equal = true;
         r.tally.continued_equal = false;
       }},
      {"control v2", RulesProfile::ProductionV2,
       [](SandboxCheckResult& r) { r.tally.control_world = true, r.tally.control_equal = false; }},
      {"no two-courier frame", RulesProfile::ProductionV2, [](SandboxCheckResult& r) { r.tally.frame_counter = 0; }},
      {"clay", RulesProfile::ProductionV2, [](SandboxCheckResult& r) { r.tally.clay_delivered = false; }},
      {"house", RulesProfile::HouseholdV3, [](SandboxCheckResult& r) { r.tally.house_delivered = false; }},
      {"consumed", RulesProfile::HouseholdV3, [](SandboxCheckResult& r) { r.buildings[3].consumed_total = 0; }},
      {"two supplied", RulesProfile::SettlementV4, [](SandboxCheckResult& r) { r.tally.house_arrivals = {1, 0, 0, 0}; }},
      {"two consumed", RulesProfile::SettlementV4, [](SandboxCheckResult& r) { r.buildings[4].consumed_total = 0; }},
      {"three houses", RulesProfile::SettlementV4, [](SandboxCheckResult& r) { r.buildings[5].placed = false; }},
      {"control v4", RulesProfile::SettlementV4,
       [](SandboxCheckResult& r) { r.tally.control_world = true, r.tally.control_equal = false; }},
      {"third source", RulesProfile::IndustryV5, [](SandboxCheckResult& r) { r.buildings[6] = slot(7, Object::ClaySource, 1, 1); }},
      {"second pottery", RulesProfile::IndustryV5, [](SandboxCheckResult& r) { r.buildings[8].placed = false; }},
      {"extracted 8", RulesProfile::IndustryV5, [](SandboxCheckResult& r) { r.buildings[7].clay_extracted = 0; }},
      {"recipes 9", RulesProfile::IndustryV5, [](SandboxCheckResult& r) { r.buildings[8].recipes_completed = 0; }},
      {"courier 2", RulesProfile::IndustryV5, [](SandboxCheckResult& r) { r.tally.courier_arrivals[1] = 0; }},
      {"courier 5", RulesProfile::IndustryV5, [](SandboxCheckResult& r) { r.tally.courier_arrivals[4] = 0; }},
      {"control v5", RulesProfile::IndustryV5,
       [](SandboxCheckResult& r) { r.tally.control_world = true, r.tally.control_equal = false; }},
  };
  for (const RuleCase& c : cases) {
    SandboxCheckResult result = passing(c.rules);
    c.breaks(result);
    EXPECT_FALSE(sandbox_check_passes(result)) << c.name;
  }
  // A control world that agreed passes, and returning takes no part.
  SandboxCheckResult agreed = passing(RulesProfile::ProductionV2);
  agreed.tally.control_world = true;
  EXPECT_TRUE(sandbox_check_passes(agreed));
}

TEST(SandboxCheckPassRuleTest, OnlyAControlDifferenceAloneIsLeftForStandardError) {
  for (const RulesProfile rules :
       {RulesProfile::LogisticsV1, RulesProfile::ProductionV2, RulesProfile::HouseholdV3,
        RulesProfile::SettlementV4, RulesProfile::IndustryV5}) {
    SCOPED_TRACE(simulation::rules_profile_name(rules));
    SandboxCheckResult result = passing(rules);
    result.tally.control_world = true;
    // An agreeing control world leaves nothing to explain.
    EXPECT_FALSE(control_difference_unreported(result));
    // Only the industry report carries the comparison itself; for the other profiles a differing
    // control, with all else passing, must be named on standard error.
    result.tally.control_equal = false;
    // The industry report shows the comparison under its own key.
    EXPECT_EQ(control_difference_unreported(result), rules != RulesProfile::IndustryV5);
    // With another condition failing the report explains the exit status by itself.
    result.tally.frames_ok = false;
    EXPECT_FALSE(control_difference_unreported(result));
  }
}

// With no report on standard output, the line naming the comparison still reaches standard
// error, beside the failure the caller writes for the report.
TEST(SandboxCheckPassRuleTest, AControlDifferenceIsNamedEvenWhenTheReportCannotBeWritten) {
  SandboxCheckResult result = passing(RulesProfile::ProductionV2);
  result.tally.control_world = true;
  result.tally.control_equal = false;
  // An ostream built with no buffer has badbit set, so every write to it fails.
  std::ostream closed(nullptr);
  std::ostringstream err;
  EXPECT_THROW_MSG(write_sandbox_check_outcome(result, closed, err), std::runtime_error,
                   "the report could not be written to standard output");
  // The comparison line still reaches err, even though writing the report throws.
  EXPECT_EQ(err.str(), "Sandbox check failed: simulation differs from the control world\n");
}

}  // namespace
}  // namespace dunmarrow::checks
