// The save reader: every check with its fixed text, schema upgrades, limits and the file read.
#include "persistence/save_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/save_json.h"
#include "support/control_character_paths.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::persistence {
namespace {

namespace fs = std::filesystem;
using dunmarrow::fixtures::save_json;
using dunmarrow::testing::TempDir;
using nlohmann::json;
using simulation::Cell;
using simulation::RulesProfile;

// Some fields must accept the largest 64-bit value (fulfilled_demand, route_checked_revision,
// road_revision), while ticks and command_sequence must refuse it.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// Turning the JSON into text and parsing that text sends every test through the same string path
// that a file read uses.
SaveDocument parse(const json& document) { return parse_save(document.dump()); }

// An array nested `levels` deep, the innermost empty.
json nested_arrays(int levels) {
  // nested_arrays(1) is [] and nested_arrays(3) is [[[]]], because the loop wraps the innermost
  // array levels - 1 times.
  json value = json::array();
  for (int level = 1; level < levels; ++level) value = json::array({value});
  return value;
}

// One refusal: the fixture for a schema and rules ID, an optional edit, and the exact message
// expected. A null edit checks that the unchanged fixture itself is refused, as for a rules ID
// that schema does not allow.
struct MalformedCase {
  const char* name;
  int schema;
  const char* rules;
  std::function<void(json&)> mutate;
  const char* message;
};

// Where a row breaks two things at once, its expected message shows which check the reader runs
// first.
TEST(ReadSave, RefusesEachMalformedSaveWithItsText) {
  const char* production = "sandbox-production-v2";
  const char* industry = "sandbox-industry-v5";
  const char* settlement = "sandbox-settlement-v4";
  const MalformedCase cases[] = {
      {"top level is an array", 4, production, [](json& d) { d = json::array({1}); },
       "missing required save field"},
      {"format missing", 4, production, [](json& d) { d.erase("format"); },
       "missing required save field"},
      {"format not a string", 4, production, [](json& d) { d["format"] = 5; },
       "save string has wrong type"},
      {"format unknown", 4, production, [](json& d) { d["format"] = "dunmarrow-other"; },
       "unknown save format"},
      {"schema written as float", 4, production, [](json& d) { d["schema_version"] = 5.0; },
       "save integer has wrong type"},
      {"schema negative", 4, production, [](json& d) { d["schema_version"] = -1; },
       "save integer exceeds range"},
      {"schema string", 4, production, [](json& d) { d["schema_version"] = "4"; },
       "save integer has wrong type"},
      {"schema 6", 4, production, [](json& d) { d["schema_version"] = 6; },
       "unsupported save schema version"},
      {"schema 0", 4, production, [](json& d) { d["schema_version"] = 0; },
       "unsupported save schema version"},
      {"rules missing", 4, production, [](json& d) { d.erase("rules"); },
       "missing required save field"},
      {"absolute map path", 4, production,
       [](json& d) { d["map"]["relative_path"] = "/Cities/Xia.map"; },
       "map reference must be relative"},
      {"empty map path", 4, production, [](json& d) { d["map"]["relative_path"] = ""; },
       "map reference must be relative"},
      {"map path climbs", 4, production,
       [](json& d) { d["map"]["relative_path"] = "Cities/../../Xia.map"; },
       "unsafe map reference path"},
      {"map path ends in separator", 4, production,
       [](json& d) { d["map"]["relative_path"] = "Cities/"; }, "unsafe map reference path"},
      {"map path checked before fingerprints", 4, production,
       [](json& d) {
         // Both the path and the map fingerprint are bad, and the path message wins, so the path
         // is validated before the fingerprints.
         d["map"]["relative_path"] = "./Xia.map";
         d["map"]["sha256"] = "bad";
       },
       "unsafe map reference path"},
      {"map fingerprint uppercase", 4, production,
       [](json& d) { d["map"]["sha256"] = std::string(64, 'A'); }, "invalid save fingerprint"},
      {"mask fingerprint too short", 4, production,
       [](json& d) { d["profiles"]["buildable_sha256"] = std::string(63, 'b'); },
       "invalid save fingerprint"},
      {"mask fingerprint read before either is checked", 4, production,
       [](json& d) {
         // The map fingerprint has a bad value but the mask fingerprint has the wrong type. The
         // type error wins, so both strings are read before either is validated.
         d["map"]["sha256"] = "bad";
         d["profiles"]["buildable_sha256"] = 1;
       },
       "save string has wrong type"},
      {"part index 1", 4, production, [](json& d) { d["map"]["part_index"] = 1; },
       "unsupported map part index"},
      {"graphics profile", 4, production,
       [](json& d) {
         // With the footprint entry also removed, the expected message still names the profile
         // rather than a missing field.
         d["profiles"]["graphics"] = "exe-6373328b-v213-runtime-table";
         d["profiles"].erase("footprint");
       },
       "unsupported sandbox map or buildability profile"},
      {"footprint profile", 4, production,
       [](json& d) { d["profiles"]["footprint"] = "edge-byte"; },
       "unsupported sandbox map or buildability profile"},
      {"buildability profile", 4, production,
       [](json& d) { d["profiles"]["buildability"] = "sandbox_buildable_v2"; },
       "unsupported sandbox map or buildability profile"},
      {"rules unknown", 4, production, [](json& d) { d["rules"]["id"] = "sandbox-mining-v6"; },
       "unknown sandbox rule ID"},
      {"production version 2 in schema 1", 1, production,
       [](json& d) { d["rules"]["version"] = 2; }, "unsupported sandbox rule version"},
      {"production version 1 in schema 2", 2, production,
       [](json& d) { d["rules"]["version"] = 1; }, "unsupported sandbox rule version"},
      {"logistics in schema 5", 5, "sandbox-logistics-v1", nullptr,
       "unsupported sandbox rule version"},
      {"household in schema 2", 2, "sandbox-household-v3", nullptr,
       "unsupported sandbox rule version"},
      {"settlement in schema 3", 3, settlement, nullptr, "unsupported sandbox rule version"},
      {"industry in schema 4", 4, industry, nullptr, "unsupported sandbox rule version"},
      {"rules version above 32 bits", 4, production,
       [](json& d) { d["rules"]["version"] = 4294967296ull; }, "save integer exceeds range"},
      {"world width 0", 4, production, [](json& d) { d["world"]["width"] = 0; },
       "invalid saved grid dimensions"},
      {"world width 513", 4, production, [](json& d) { d["world"]["width"] = 513; },
       "save integer exceeds range"},
      {"ticks at 2^64-1", 4, production, [](json& d) { d["world"]["ticks"] = max_u64; },
       "save integer exceeds range"},
      {"command sequence at 2^64-1", 4, production,
       [](json& d) { d["world"]["command_sequence"] = max_u64; }, "save integer exceeds range"},
      {"integer beyond 64 bits", 4, production,
       [](json& d) { d["world"]["road_revision"] = json::parse("18446744073709551616"); },
       "save integer has wrong type"},
      {"stock above 2^31-1", 4, production,
       [](json& d) { d["world"]["warehouse_stock"] = 2147483648ull; },
       "save integer exceeds range"},
      {"road totals missing in schema 2", 2, production,
       [](json& d) { d["world"].erase("roads_removed_total"); }, "missing required save field"},
      {"cell coordinate 512", 4, production,
       [](json& d) { d["world"]["workshop"] = json::array({512, 0}); },
       "save integer exceeds range"},
      {"cell of three numbers", 4, production,
       [](json& d) { d["world"]["roads"] = json::array({json::array({1, 2, 3})}); },
       "invalid saved cell"},
      {"cell as object", 4, production,
       [](json& d) { d["world"]["warehouse"] = json::object({{"x", 1}, {"y", 2}}); },
       "invalid saved cell"},
      {"roads longer than the grid", 4, production,
       [](json& d) {
         // 4 * 3 + 1 = 13 entries for the 4 by 3 fixture grid, one more than it has cells. The
         // entries repeat (0,0), and the length message is still what is reported.
         auto roads = json::array();
         for (int i = 0; i < 4 * 3 + 1; ++i) roads.push_back(json::array({0, 0}));
         d["world"]["roads"] = roads;
       },
       "saved cell array exceeds grid"},
      {"roads not an array", 4, production, [](json& d) { d["world"]["roads"] = nullptr; },
       "saved cell array exceeds grid"},
      {"logistics phase 3", 4, production, [](json& d) { d["world"]["phase"] = 3; },
       "save integer exceeds range"},
      {"path vertex beyond the grid", 4, production,
       [](json& d) { d["world"]["path_vertex"] = 13; }, "save integer exceeds range"},
      {"edge progress 11", 4, production, [](json& d) { d["world"]["edge_progress"] = 11; },
       "save integer exceeds range"},
      {"six buildings in schema 4", 4, production,
       [](json& d) { d["world"]["buildings"].erase(6); }, "invalid building or courier array length"},
      {"couriers not an array", 4, production, [](json& d) { d["world"]["couriers"] = 3; },
       "invalid building or courier array length"},
      {"couriers missing", 4, production, [](json& d) { d["world"].erase("couriers"); },
       "missing required save field"},
      {"building id 0", 3, "sandbox-household-v3",
       [](json& d) { d["world"]["buildings"][1]["id"] = 0; }, "duplicate or invalid building ID"},
      {"building ids repeat in schema 4", 4, production,
       [](json& d) { d["world"]["buildings"][6]["id"] = 1; }, "duplicate or invalid building ID"},
      {"building id 8 in schema 4", 4, production,
       [](json& d) { d["world"]["buildings"][6]["id"] = 8; }, "save integer exceeds range"},
      {"building placed as number", 4, production,
       [](json& d) { d["world"]["buildings"][0]["placed"] = 1; }, "save bool has wrong type"},
      {"building not an object", 4, production,
       [](json& d) { d["world"]["buildings"][2] = json::array(); }, "missing required save field"},
      {"demand progress 400", 4, settlement,
       [](json& d) { d["world"]["buildings"][3]["demand_progress"] = 400; },
       "save integer exceeds range"},
      {"household keys missing in schema 3", 3, "sandbox-household-v3",
       [](json& d) { d["world"]["buildings"][3].erase("placed_tick"); },
       "missing required save field"},
      {"next household id 9", 4, settlement, [](json& d) { d["world"]["next_household_id"] = 9; },
       "save integer exceeds range"},
      {"last dispatched household 8", 4, settlement,
       [](json& d) { d["world"]["last_dispatched_household"] = 8; }, "save integer exceeds range"},
      {"next production id 11", 5, industry, [](json& d) { d["world"]["next_production_id"] = 11; },
       "save integer exceeds range"},
      {"courier id 0", 4, production, [](json& d) { d["world"]["couriers"][1]["id"] = 0; },
       "duplicate or invalid courier ID"},
      {"courier ids repeat in schema 5", 5, industry,
       [](json& d) { d["world"]["couriers"][4]["id"] = 2; }, "duplicate or invalid courier ID"},
      {"courier owner beyond schema 4 buildings", 4, production,
       [](json& d) { d["world"]["couriers"][0]["owner"] = 8; }, "save integer exceeds range"},
      {"courier role 4", 5, industry, [](json& d) { d["world"]["couriers"][0]["role"] = 4; },
       "save integer exceeds range"},
      {"courier pottery 10", 5, industry,
       [](json& d) { d["world"]["couriers"][0]["last_dispatched_pottery"] = 10; },
       "save integer exceeds range"},
      {"courier route pending as null", 2, production,
       [](json& d) { d["world"]["couriers"][0]["route_pending"] = nullptr; },
       "save bool has wrong type"},
      {"legacy revision does not match", 1, "sandbox-logistics-v1",
       [](json& d) {
         // Setting a workshop cell and revision 2 leaves the saved revision out of step with the
         // placed objects, which schema 1 logistics saves must agree with.
         d["world"]["workshop"] = json::array({1, 1});
         d["world"]["road_revision"] = 2;
       },
       "legacy placement revision does not match saved objects"},
      {"map grid width differs", 4, production, [](json& d) { d["map"]["grid_width"] = 228; },
       "map grid and world grid disagree"},
      {"map grid height differs", 4, production, [](json& d) { d["map"]["grid_height"] = 2; },
       "map grid and world grid disagree"},
      {"grid height not looked up after width", 4, production,
       [](json& d) {
         // The width disagrees and the height is missing. Getting the disagreement message rather
         // than a missing field shows the width is compared before the height is looked up.
         d["map"]["grid_width"] = 5;
         d["map"].erase("grid_height");
       },
       "map grid and world grid disagree"},
      {"nesting at depth 33", 4, production,
       [](json& d) {
         // "format" is also removed, yet the nesting message is reported, so depth is limited
         // while the text is parsed, before any field is read.
         d["world"]["unused"] = nested_arrays(32);
         d.erase("format");
       },
       "save JSON nesting exceeds 32"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh fixture, so one row's edits never reach another.
    auto document = save_json(row.schema, row.rules);
    if (row.mutate) row.mutate(document);
    EXPECT_THROW_MSG(parse(document), std::runtime_error, row.message);
  }
}

TEST(ReadSave, RefusesMapPathsWithControlCharacters) {
  // Each variant puts control characters into Cities/Xia.map, and every one must get the
  // unsafe-path message.
  for (const auto& path : dunmarrow::testing::control_character_paths("Cities/Xia.map")) {
    SCOPED_TRACE(path.name);
    auto document = save_json(4, "sandbox-production-v2");
    document["map"]["relative_path"] = path.text;
    EXPECT_THROW_MSG(parse(document), std::runtime_error, "unsafe map reference path");
  }
}

// One accepted pair: the schema and rules ID in the file, with the profile and rules version they
// must produce.
struct SchemaCase {
  int schema;
  const char* rules;
  RulesProfile profile;
  std::uint32_t version;
};

// Production reads as rules version 2 and every other profile as version 1, whatever the schema.
TEST(ReadSave, ReadsEveryAllowedSchemaAndRulesPair) {
  const SchemaCase cases[] = {
      {1, "sandbox-logistics-v1", RulesProfile::LogisticsV1, 1},
      {1, "sandbox-production-v2", RulesProfile::ProductionV2, 2},
      {2, "sandbox-logistics-v1", RulesProfile::LogisticsV1, 1},
      {2, "sandbox-production-v2", RulesProfile::ProductionV2, 2},
      {3, "sandbox-household-v3", RulesProfile::HouseholdV3, 1},
      {4, "sandbox-logistics-v1", RulesProfile::LogisticsV1, 1},
      {4, "sandbox-production-v2", RulesProfile::ProductionV2, 2},
      {4, "sandbox-household-v3", RulesProfile::HouseholdV3, 1},
      {4, "sandbox-settlement-v4", RulesProfile::SettlementV4, 1},
      {5, "sandbox-industry-v5", RulesProfile::IndustryV5, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.schema) + " " + row.rules);
    const auto document = parse(save_json(row.schema, row.rules));
    EXPECT_EQ(document.schema_version, static_cast<std::uint32_t>(row.schema));
    // Only schema 1 input is flagged as migrated.
    EXPECT_EQ(document.migrated, row.schema == 1);
    EXPECT_EQ(document.relative_path, fs::path("Cities/Xia.map"));
    EXPECT_EQ(document.sha256, fixtures::fixture_map_sha256);
    EXPECT_EQ(document.buildable_sha256, fixtures::fixture_mask_sha256);
    EXPECT_EQ(document.snapshot.rules, row.profile);
    EXPECT_EQ(document.snapshot.rules_version, row.version);
    // The fixture grid is 4 wide and 3 high.
    EXPECT_EQ(document.snapshot.width, 4);
    EXPECT_EQ(document.snapshot.height, 3);
    // Every slot holds its own id, whether the schema carries it or it is preset.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(document.snapshot.buildings[i].id, i + 1);
    // The snapshot always has five courier slots, even for schemas that store fewer.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(document.snapshot.couriers[i].id, i + 1);
  }
}

// After the buildings are reversed, array positions no longer match ids, and schema 4 must place
// each entry by its id field. Ids 8 and 9 are not in schema 4, so those slots get presets.
TEST(ReadSave, SchemaFourPlacesBuildingsByIdAndPresetsTheRest) {
  auto document = save_json(4, "sandbox-settlement-v4");
  auto& buildings = document["world"]["buildings"];
  std::reverse(buildings.begin(), buildings.end());
  buildings[0]["kind"] = 6;  // id 7
  buildings[0]["placed"] = true;
  buildings[0]["cell"] = json::array({3, 2});
  buildings[0]["demand_progress"] = 399;
  // fulfilled_demand accepts the largest 64-bit value, unlike ticks.
  buildings[0]["fulfilled_demand"] = max_u64;
  document["world"]["clay_extracted_total"] = 7;
  document["world"]["next_household_id"] = 8;
  document["world"]["last_dispatched_household"] = 7;
  document["world"]["couriers"][2]["target"] = 7;
  // route_checked_revision is optional in the snapshot, and the largest value is kept as a present
  // value.
  document["world"]["couriers"][2]["route_checked_revision"] = max_u64;
  // The largest value minus one is accepted for ticks; the table refuses the largest value itself.
  document["world"]["ticks"] = max_u64 - 1;
  document["world"]["road_revision"] = max_u64;
  // 2^31 - 1 is the largest stock accepted; 2^31 is refused in the table.
  document["world"]["warehouse_stock"] = 2147483647;

  const auto world = parse(document).snapshot;

  const auto& household = world.buildings[6];
  // The entry written first in the file lands in slot index 6 because its id is 7.
  EXPECT_EQ(household.id, 7);
  EXPECT_EQ(household.kind, simulation::Object::Household);
  EXPECT_TRUE(household.placed);
  EXPECT_EQ(household.cell, (Cell{3, 2}));
  EXPECT_EQ(household.demand_progress, 399);
  EXPECT_EQ(household.fulfilled_demand, max_u64);
  EXPECT_FALSE(world.buildings[0].placed);
  // Schema 4 has no per-source extraction; the first clay source takes the world total.
  EXPECT_EQ(world.buildings[0].clay_extracted, 7u);
  EXPECT_EQ(world.next_household_id, 8);
  EXPECT_EQ(world.last_dispatched_household, std::optional<simulation::BuildingId>(7));
  EXPECT_EQ(world.couriers[2].target, 7);
  EXPECT_EQ(world.couriers[2].route_checked_revision, std::optional<std::uint64_t>(max_u64));
  EXPECT_EQ(world.ticks, max_u64 - 1);
  EXPECT_EQ(world.road_revision, max_u64);
  EXPECT_EQ(world.warehouse_stock, 2147483647);

  // Slot 9 equals a default building whose only set field is its id.
  simulation::BuildingSnapshot preset_building;
  preset_building.id = 9;
  EXPECT_EQ(world.buildings[8], preset_building);
  // The preset courier 5 belongs to building 9 and is otherwise default.
  simulation::CourierSnapshot preset_courier;
  preset_courier.id = 5;
  preset_courier.owner = 9;
  EXPECT_EQ(world.couriers[4], preset_courier);
  // Schema 4 couriers come back with these roles by slot: 1 clay, 2 pottery, 3 house supply.
  EXPECT_EQ(world.couriers[0].role, simulation::CourierRole::Clay);
  EXPECT_EQ(world.couriers[1].role, simulation::CourierRole::Pottery);
  EXPECT_EQ(world.couriers[2].role, simulation::CourierRole::HouseSupply);
  // 8 is one past the seven building ids that schema 4 holds (id 8 is refused there).
  EXPECT_EQ(world.next_production_id, 8);
  EXPECT_EQ(world.next_courier_id, 4);
}

// Couriers 1 and 5 swap positions in the file, and schema 5 puts each back into the slot given by
// its id.
TEST(ReadSave, SchemaFiveReadsIndustryFieldsBySlot) {
  auto document = save_json(5, "sandbox-industry-v5");
  auto& couriers = document["world"]["couriers"];
  std::swap(couriers[0], couriers[4]);  // courier 5 first, courier 1 last
  // Only the courier with id 5 is edited, and its role and pottery land in slot index 4.
  couriers[0]["role"] = 2;
  couriers[0]["last_dispatched_pottery"] = 9;
  // Index 7 is building 8, which schema 5 carries along with its own extraction count.
  document["world"]["buildings"][7]["clay_extracted"] = max_u64;
  document["world"]["clay_extracted_total"] = 3;
  document["world"]["next_production_id"] = 10;
  document["world"]["next_courier_id"] = 6;

  const auto world = parse(document).snapshot;

  EXPECT_EQ(world.couriers[4].id, 5);
  EXPECT_EQ(world.couriers[4].role, simulation::CourierRole::Pottery);
  EXPECT_EQ(world.couriers[4].last_dispatched_pottery, std::optional<simulation::BuildingId>(9));
  EXPECT_EQ(world.couriers[0].role, simulation::CourierRole::Clay);
  EXPECT_EQ(world.buildings[7].clay_extracted, max_u64);
  // Schema 5 carries each source's extraction; the total is not copied into slot 1.
  EXPECT_EQ(world.buildings[0].clay_extracted, 0u);
  EXPECT_EQ(world.next_production_id, 10);
  EXPECT_EQ(world.next_courier_id, 6);
}

// Schema 3 still refuses id 0 (see the table) but accepts a repeated id, storing each entry at its
// array position.
TEST(ReadSave, OlderSchemasChooseSlotsByPosition) {
  auto document = save_json(3, "sandbox-household-v3");
  document["world"]["buildings"][2]["id"] = 2;
  document["world"]["couriers"][2]["id"] = 1;
  const auto world = parse(document).snapshot;
  EXPECT_EQ(world.buildings[1].id, 2);
  EXPECT_EQ(world.buildings[2].id, 2);
  EXPECT_EQ(world.couriers[2].id, 1);
  // With no household placed, the next household id is 4.
  EXPECT_EQ(world.next_household_id, 4);
}

// Index 3 is the household slot in schema 3. Placing it raises the next household id from 4 to 5,
// one past the placed building's id.
TEST(ReadSave, SchemaThreeHouseholdRaisesNextHouseholdId) {
  auto document = save_json(3, "sandbox-household-v3");
  document["world"]["buildings"][3]["placed"] = true;
  EXPECT_EQ(parse(document).snapshot.next_household_id, 5);
}

// Two roads plus two placed buildings make 4 placements, which the saved revision must equal.
TEST(ReadSave, SchemaOneProductionIsUpgraded) {
  auto document = save_json(1, "sandbox-production-v2");
  document["world"]["roads"] = json::array({json::array({0, 0}), json::array({1, 0})});
  document["world"]["buildings"][0]["placed"] = true;
  document["world"]["buildings"][1]["placed"] = true;
  document["world"]["road_revision"] = 4;
  document["world"]["clay_extracted_total"] = 2;

  const auto read = parse(document);

  EXPECT_TRUE(read.migrated);
  EXPECT_EQ(read.schema_version, 1u);
  EXPECT_EQ(read.snapshot.rules_version, 2u);
  EXPECT_EQ(read.snapshot.roads_placed_total, 2u);
  EXPECT_EQ(read.snapshot.roads_removed_total, 0u);
  // The schema 1 world total for clay goes to the first clay source.
  EXPECT_EQ(read.snapshot.buildings[0].clay_extracted, 2u);
  EXPECT_EQ(read.snapshot.roads, (std::vector<Cell>{{0, 0}, {1, 0}}));
  // Schema 1 keeps no re-route state: the couriers keep their defaults.
  EXPECT_FALSE(read.snapshot.couriers[0].route_pending);

  // Revision 3 no longer matches the four placements, so the upgrade refuses the save.
  document["world"]["road_revision"] = 3;
  EXPECT_THROW(parse(document), std::runtime_error);
}

// One road plus a workshop and a warehouse make revision 3.
TEST(ReadSave, SchemaOneLogisticsCountsWorkshopAndWarehouse) {
  auto document = save_json(1, "sandbox-logistics-v1");
  document["world"]["roads"] = json::array({json::array({1, 0})});
  document["world"]["workshop"] = json::array({0, 0});
  document["world"]["warehouse"] = json::array({2, 0});
  document["world"]["road_revision"] = 3;
  const auto read = parse(document);
  EXPECT_TRUE(read.migrated);
  EXPECT_EQ(read.snapshot.rules_version, 1u);
  EXPECT_EQ(read.snapshot.roads_placed_total, 1u);
  EXPECT_EQ(read.snapshot.workshop, (std::optional<Cell>(Cell{0, 0})));
  EXPECT_EQ(read.snapshot.warehouse, (std::optional<Cell>(Cell{2, 0})));
}

// 31 nested arrays are just inside the depth limit, one level below the refused case. Unknown keys
// are ignored at top level, in the world and in a building.
TEST(ReadSave, NestingAtDepthThirtyTwoAndUnknownKeysAreAccepted) {
  auto document = save_json(4, "sandbox-production-v2");
  document["world"]["unused"] = nested_arrays(31);
  document["world"]["buildings"][0]["note"] = "ignored";
  document["comment"] = {{"any", "thing"}};
  EXPECT_NO_THROW(parse(document));
}

// When a key repeats, the parser keeps its last value. A bogus format placed before the real one
// is therefore ignored, while one placed after it is what gets checked.
TEST(ReadSave, RepeatedKeyKeepsItsLastValue) {
  const auto text = save_json(4, "sandbox-production-v2").dump();
  ASSERT_EQ(text.front(), '{');
  const auto bogus_first = "{\"format\":\"bogus\"," + text.substr(1);
  EXPECT_EQ(parse_save(bogus_first).schema_version, 4u);
  const auto bogus_last = text.substr(0, text.size() - 1) + ",\"format\":\"bogus\"}";
  EXPECT_THROW_MSG(parse_save(bogus_last), std::runtime_error, "unknown save format");
}

// Comments, trailing content and truncated text are refused by the JSON library itself, so they
// surface as json::parse_error rather than the reader's runtime_error.
TEST(ReadSave, OnlyStandardJsonIsParsed) {
  const auto text = save_json(4, "sandbox-production-v2").dump();
  // The text still parses with these three bytes placed in front of it.
  EXPECT_EQ(parse_save("\xEF\xBB\xBF" + text).schema_version, 4u);
  EXPECT_THROW(parse_save("// comment\n" + text), json::parse_error);
  EXPECT_THROW(parse_save(text + " {}"), json::parse_error);
  EXPECT_THROW(parse_save(text.substr(0, text.size() - 1)), json::parse_error);
}

TEST(ReadSave, BadSavesAreCaughtAsStdException) {
  // Schema 2 with the industry rules is refused as an unsupported rules version.
  const std::string texts[] = {"[]", "{", save_json(2, "sandbox-industry-v5").dump()};
  const char* messages[] = {"missing required save field", nullptr,
                            "unsupported sandbox rule version"};
  // Callers can catch every failure as std::exception. The middle text's message comes from the
  // JSON library, so it is not compared.
  for (std::size_t i = 0; i < 3; ++i) {
    try {
      parse_save(texts[i]);
      ADD_FAILURE() << "expected a failure for " << texts[i];
    } catch (const std::exception& error) {
      if (messages[i]) {
        EXPECT_EQ(std::string(error.what()), messages[i]);
      }
    }
  }
}

TEST(ReadSave, FileSizeIsBoundedBeforeOpening) {
  TempDir temp;
  const auto text = save_json(4, "sandbox-production-v2").dump();
  // Padding with spaces brings the file to exactly max_save_bytes; trailing spaces are JSON
  // whitespace, so it still parses.
  const auto exact = temp.write("exact.json", text + std::string(max_save_bytes - text.size(), ' '));
  ASSERT_EQ(fs::file_size(exact), 8388608u);
  EXPECT_EQ(read_save(exact).schema_version, 4);

  // One byte over the limit is refused on size alone.
  const auto over = temp.write("over.json", text + std::string(max_save_bytes + 1 - text.size(), ' '));
  const auto empty = temp.write("empty.json", "");
  fs::create_directory(temp.path() / "folder.json");
  // A file over the limit, an empty file, a missing file and a folder all get the same message.
  for (const auto& path : {over, empty, temp.path() / "missing.json", temp.path() / "folder.json"}) {
    SCOPED_TRACE(path.string());
    EXPECT_THROW_MSG(read_save(path), std::runtime_error,
                     "save file is missing, empty or exceeds 8 MiB");
  }
}

TEST(ReadSave, UnreadableFileCannotBeOpened) {
  TempDir temp;
  const auto path = temp.write("locked.json", save_json(4, "sandbox-production-v2").dump());
  fs::permissions(path, fs::perms::none);
  // If the process can still open a file with no permissions, this check cannot be made, so the
  // test is skipped.
  if (std::ifstream(path)) GTEST_SKIP() << "permissions do not apply to this user";
  EXPECT_THROW_MSG(read_save(path), std::runtime_error, "cannot open save file");
}

}  // namespace
}  // namespace dunmarrow::persistence
