// The save writer's JSON: schema by rules, slot counts, layout, and reading it back.
#include "persistence/save_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "persistence/save_reader.h"
#include "support/expect_throw_msg.h"

namespace dunmarrow::persistence {
namespace {

using nlohmann::json;
using simulation::Cell;
using simulation::RulesProfile;

// The largest 64-bit unsigned value. It and max_u64 - 1 round to the same double, so the checks on
// ticks and revisions below pass only if the save keeps these counters as exact integers.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// A document as the reader would preset it, with values in every kind of field.
SaveDocument busy_document(RulesProfile rules) {
  // Each of the five profiles builds from this one function. Fields that only the industry profile
  // writes get their non-default values only when rules is IndustryV5.
  SaveDocument document;
  document.relative_path = "Cities/Xia.map";
  document.sha256 = std::string(64, 'c');
  document.buildable_sha256 = std::string(64, 'd');
  auto& world = document.snapshot;
  world.width = 228;
  world.height = 228;
  world.rules = rules;
  // Only ProductionV2 gets rules version 2; every other profile, IndustryV5 included, gets 1, and
  // the industry test expects exactly that.
  world.rules_version = rules == RulesProfile::ProductionV2 ? 2 : 1;
  world.ticks = max_u64 - 1;
  world.command_sequence = 40;
  world.road_revision = max_u64;
  world.roads_placed_total = 12;
  world.roads_removed_total = 3;
  world.roads = {{0, 0}, {1, 0}, {227, 227}};
  world.clay_extracted_total = 9;
  world.pottery_completed_total = 4;
  // All nine building slots get ids 1 to 9, although the production save writes only seven
  // buildings.
  for (std::size_t i = 0; i < 9; ++i) world.buildings[i].id = static_cast<std::uint8_t>(i + 1);
  world.buildings[0].kind = simulation::Object::ClaySource;
  world.buildings[0].placed = true;
  world.buildings[0].cell = {5, 6};
  world.buildings[0].clay_extracted = 9;
  // 2147483647 is the largest signed 32-bit value, so this field must come back at the top of its
  // range.
  world.buildings[1].input_clay = 2147483647;
  world.buildings[3].consumed_total = max_u64;
  // Slots 3 and 4 start Unassigned. Only the industry branch changes slot 3, and only the industry
  // save writes more than three couriers.
  const simulation::CourierRole roles[] = {
      simulation::CourierRole::Clay, simulation::CourierRole::Pottery,
      simulation::CourierRole::HouseSupply, simulation::CourierRole::Unassigned,
      simulation::CourierRole::Unassigned};
  for (std::size_t i = 0; i < 5; ++i) {
    world.couriers[i].id = static_cast<std::uint8_t>(i + 1);
    world.couriers[i].role = roles[i];
  }
  // The third courier is the last one in a three-courier save, so its owner, target and good are
  // all written. The owners 8 and 9 of slots 3 and 4 name buildings that only a nine-building save
  // contains.
  world.couriers[2].owner = 3;
  world.couriers[2].target = 4;
  world.couriers[2].good = simulation::Good::Pottery;
  world.couriers[3].owner = 8;
  world.couriers[4].owner = 9;
  // The first courier is mid-route: two path cells, standing at vertex 1, with a route check at
  // the full 64-bit maximum.
  world.couriers[0].phase = simulation::CourierPhase::Delivering;
  world.couriers[0].path = {{0, 0}, {1, 0}};
  world.couriers[0].path_vertex = 1;
  world.couriers[0].route_checked_revision = max_u64;
  world.next_household_id = 6;
  world.last_dispatched_household = 5;
  if (rules == RulesProfile::IndustryV5) {
    world.buildings[7].kind = simulation::Object::ClaySource;
    world.buildings[7].clay_extracted = 1;
    world.couriers[3].role = simulation::CourierRole::Clay;
    world.couriers[0].last_dispatched_pottery = 9;
    world.next_production_id = 10;
    world.next_courier_id = 6;
  }
  return document;
}

// Counting keys pins the schema-4 layout: 25 world fields, 17 per building and 14 per courier.
// Adding or dropping a field fails here.
TEST(SaveText, ProductionWorldIsSchemaFourWithSevenBuildingsAndThreeCouriers) {
  const auto save = json::parse(save_text(busy_document(RulesProfile::ProductionV2)));
  EXPECT_EQ(save["format"], "dunmarrow-sandbox-save");
  EXPECT_EQ(save["schema_version"], 4);
  EXPECT_EQ(save["rules"], (json{{"id", "sandbox-production-v2"}, {"version", 2}}));
  EXPECT_EQ(save["map"], (json{{"relative_path", "Cities/Xia.map"},
                               {"sha256", std::string(64, 'c')},
                               {"part_index", 0},
                               {"grid_width", 228},
                               {"grid_height", 228}}));
  EXPECT_EQ(save["profiles"], (json{{"graphics", "exe-6373328b-v213-slot8-runtime-table"},
                                    {"footprint", "edge-byte-4x4"},
                                    {"buildability", "sandbox_buildable_v1"},
                                    {"buildable_sha256", std::string(64, 'd')}}));
  const auto& world = save["world"];
  EXPECT_EQ(world.size(), 25u);
  EXPECT_EQ(world["buildings"].size(), 7u);
  EXPECT_EQ(world["couriers"].size(), 3u);
  EXPECT_EQ(world["buildings"][0].size(), 17u);
  EXPECT_EQ(world["couriers"][0].size(), 14u);
  // An empty workshop is written as null rather than being left out.
  EXPECT_EQ(world["workshop"], nullptr);
  // Cells are written as two-element arrays, [x, y].
  EXPECT_EQ(world["roads"], json::parse("[[0,0],[1,0],[227,227]]"));
  EXPECT_EQ(world["buildings"][0]["cell"], json::parse("[5,6]"));
  // A courier whose route was never checked writes null, while a set revision keeps all 64 bits.
  EXPECT_EQ(world["couriers"][1]["route_checked_revision"], nullptr);
  EXPECT_EQ(world["couriers"][0]["route_checked_revision"], max_u64);
  EXPECT_EQ(world["ticks"], max_u64 - 1);
}

// The schema version and the rules version are separate numbers: this save is schema 5 with rules
// version 1. It has two world fields more than schema 4, and all nine buildings and five couriers
// appear.
TEST(SaveText, IndustryWorldIsSchemaFiveWithEverySlot) {
  const auto save = json::parse(save_text(busy_document(RulesProfile::IndustryV5)));
  EXPECT_EQ(save["schema_version"], 5);
  EXPECT_EQ(save["rules"], (json{{"id", "sandbox-industry-v5"}, {"version", 1}}));
  const auto& world = save["world"];
  EXPECT_EQ(world.size(), 27u);
  EXPECT_EQ(world["next_production_id"], 10);
  EXPECT_EQ(world["next_courier_id"], 6);
  EXPECT_EQ(world["buildings"].size(), 9u);
  EXPECT_EQ(world["couriers"].size(), 5u);
  EXPECT_EQ(world["buildings"][7]["clay_extracted"], 1);
  // Courier roles are written as numbers; Clay is written as 1.
  EXPECT_EQ(world["couriers"][3]["role"], 1);
  EXPECT_EQ(world["couriers"][0]["last_dispatched_pottery"], 9);
  EXPECT_EQ(world["couriers"][1]["last_dispatched_pottery"], nullptr);
}

// Every profile must read back to an equal snapshot and map reference. Only the industry profile
// reads as schema 5, and none of them needs migration.
TEST(SaveText, ReadsBackToTheSameSnapshot) {
  for (const auto rules : {RulesProfile::LogisticsV1, RulesProfile::ProductionV2,
                           RulesProfile::HouseholdV3, RulesProfile::SettlementV4,
                           RulesProfile::IndustryV5}) {
    SCOPED_TRACE(simulation::rules_profile_name(rules));
    const auto document = busy_document(rules);
    const auto read = parse_save(save_text(document));
    EXPECT_EQ(read.snapshot, document.snapshot);
    EXPECT_EQ(read.relative_path, document.relative_path);
    EXPECT_EQ(read.sha256, document.sha256);
    EXPECT_EQ(read.buildable_sha256, document.buildable_sha256);
    EXPECT_EQ(read.schema_version, rules == RulesProfile::IndustryV5 ? 5u : 4u);
    EXPECT_FALSE(read.migrated);
  }
}

// The save text is written with two-space indentation, keys in alphabetical order and no trailing
// newline.
TEST(SaveText, SortedKeysTwoSpaceIndentNoFinalNewline) {
  const auto text = save_text(busy_document(RulesProfile::ProductionV2));
  std::vector<std::string> top_level;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    // A line that starts with exactly two spaces and a quote holds a top-level key, because nested
    // keys sit four or more spaces in; rfind(..., 0) == 0 tests for a prefix.
    if (line.rfind("  \"", 0) == 0) top_level.push_back(line.substr(3, line.find('"', 3) - 3));
    start = end + 1;
  }
  EXPECT_EQ(top_level,
            (std::vector<std::string>{"format", "map", "profiles", "rules", "schema_version", "world"}));
  // The opening bytes pin the layout: the brace, a newline, the indent, the ": " separator, and
  // grid_height sorted first inside map.
  EXPECT_EQ(text.rfind("{\n  \"format\": \"dunmarrow-sandbox-save\",\n  \"map\": {\n    \"grid_height\"", 0),
            0u);
  // The text ends on the closing brace, so no newline follows it.
  EXPECT_EQ(text.back(), '}');
}

// Non-ASCII text is written as raw UTF-8 rather than as escapes. A bad byte in the map reference
// gets a map-specific message, while one in any other string gets the general one.
TEST(SaveText, NonAsciiIsKeptAndInvalidUtf8Refused) {
  auto document = busy_document(RulesProfile::ProductionV2);
  document.relative_path = "Städte/Xiá.map";
  EXPECT_NE(save_text(document).find("\"Städte/Xiá.map\""), std::string::npos);
  document.relative_path = std::string("Cities/\xff.map");
  EXPECT_THROW_MSG(save_text(document), std::runtime_error, "map reference is not valid UTF-8");
  // Any other string that is not UTF-8 is refused in the save's words too.
  document.relative_path = "Cities/Xia.map";
  document.sha256.assign(1, '\xff');  // a literal here trips GCC 12's -Wrestrict at -O3
  EXPECT_THROW_MSG(save_text(document), std::runtime_error, "save text is not valid UTF-8");
}

}  // namespace
}  // namespace dunmarrow::persistence
