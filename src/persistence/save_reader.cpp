// The save reader: bounded file read, depth-limited parse, then every key in a fixed order.
#include "persistence/save_reader.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace dunmarrow::persistence {
namespace {

using nlohmann::json;
using simulation::Cell;
using simulation::RulesProfile;

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t max_u32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t max_i32 = std::numeric_limits<std::int32_t>::max();
// Grid sides run from 1 to 512 and cell coordinates from 0 to 511.
constexpr std::uint64_t max_grid = 512;
constexpr std::uint64_t max_coordinate = 511;
// Deepest object or array nesting the parse callback lets through, as the library counts depth.
constexpr int max_depth = 32;

// Being [[noreturn]], fail can end a value-returning helper with no return after it.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// A parent that is not an object gets the same message as an absent key, so a wrong-typed section
// reads as a missing field.
const json& field(const json& object, const char* key) {
  if (!object.is_object()) fail("missing required save field");
  const auto found = object.find(key);
  if (found == object.end()) fail("missing required save field");
  return *found;
}

std::uint64_t number(const json& value, std::uint64_t maximum) {
  std::uint64_t result = 0;
  if (value.is_number_unsigned()) {
    result = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value < 0) fail("save integer exceeds range");
    result = static_cast<std::uint64_t>(signed_value);
  } else {
    fail("save integer has wrong type");
  }
  if (result > maximum) fail("save integer exceeds range");
  return result;
}

// The stocks, progress and cargo fields: nonnegative and within int32.
std::int32_t int32_number(const json& value) {
  // The int32 cap makes the narrowing cast exact.
  return static_cast<std::int32_t>(number(value, max_i32));
}

// Only an explicit null is empty; an absent key has already failed in field.
std::optional<std::uint64_t> optional_number(const json& value, std::uint64_t maximum) {
  if (value.is_null()) return std::nullopt;
  return number(value, maximum);
}

// Returns a reference into the parsed document, valid while it lives; interpret copies what it
// keeps.
const std::string& string_value(const json& value) {
  if (!value.is_string()) fail("save string has wrong type");
  return value.get_ref<const std::string&>();
}

bool bool_value(const json& value) {
  if (!value.is_boolean()) fail("save bool has wrong type");
  return value.get<bool>();
}

// Exactly two elements, each from 0 to 511: [3, 7] gives Cell{3, 7}, and [3, 512] fails the range.
Cell cell(const json& value) {
  if (!value.is_array() || value.size() != 2) fail("invalid saved cell");
  return Cell{static_cast<std::int32_t>(number(value[0], max_coordinate)),
              static_cast<std::int32_t>(number(value[1], max_coordinate))};
}

std::optional<Cell> optional_cell(const json& value) {
  if (value.is_null()) return std::nullopt;
  return cell(value);
}

// The count is checked before reserve, so the reservation never exceeds the grid's cell count, at
// most 512 × 512 = 262144. A non-array gets the same message.
std::vector<Cell> cells(const json& value, std::uint64_t max_count) {
  if (!value.is_array() || value.size() > max_count) fail("saved cell array exceeds grid");
  std::vector<Cell> result;
  result.reserve(value.size());
  for (const auto& element : value) result.push_back(cell(element));
  return result;
}

// Exactly 64 lowercase hex digits, the form finish produces; uppercase letters are refused.
bool is_fingerprint(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char character : text) {
    const bool digit = character >= '0' && character <= '9';
    const bool letter = character >= 'a' && character <= 'f';
    if (!digit && !letter) return false;
  }
  return true;
}

// The result is the name's position in this list cast to RulesProfile, so the list's order is the
// mapping.
std::optional<RulesProfile> rules_from_name(const std::string& name) {
  static constexpr std::array<const char*, 5> names = {
      "sandbox-logistics-v1", "sandbox-production-v2", "sandbox-household-v3",
      "sandbox-settlement-v4", "sandbox-industry-v5"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (name == names[i]) return static_cast<RulesProfile>(i);
  }
  return std::nullopt;
}

// Only ProductionV2 in schema 2 or later expects rule version 2; every other pairing expects 1.
// Examples: ProductionV2 version 2 in schema 3 fits; HouseholdV3 in schema 2 fails whatever its
// version; IndustryV5 fits schema 5 alone. The final return covers values outside the enumerators.
bool rules_fit_schema(RulesProfile rules, std::uint64_t version, std::uint64_t schema) {
  const std::uint64_t expected = rules == RulesProfile::ProductionV2 && schema >= 2 ? 2 : 1;
  if (version != expected) return false;
  switch (rules) {
    case RulesProfile::LogisticsV1:
    case RulesProfile::ProductionV2:
      return schema <= 4;
    case RulesProfile::HouseholdV3:
      return schema == 3 || schema == 4;
    case RulesProfile::SettlementV4:
      return schema == 4;
    case RulesProfile::IndustryV5:
      return schema == 5;
  }
  return false;
}

// The exact array lengths and the largest ids each schema allows, for buildings and couriers.
struct SchemaShape {
  std::size_t buildings;
  std::uint64_t building_id_max;
  std::size_t couriers;
  std::uint64_t courier_id_max;
};

// interpret refuses schemas outside 1 to 5 before calling this, so default serves schema 5.
SchemaShape shape_of(std::uint64_t schema) {
  switch (schema) {
    case 1:
    case 2:
      return {3, 4, 2, 3};
    case 3:
      return {4, 4, 3, 3};
    case 4:
      return {7, 7, 3, 3};
    default:
      return {9, 9, 5, 5};
  }
}

// The snapshot a reader starts from: fields an older schema lacks keep these values.
simulation::WorldSnapshot preset_snapshot() {
  simulation::WorldSnapshot snapshot;
  // Building ids start as slot plus one, so slot 0 holds id 1.
  for (std::size_t i = 0; i < snapshot.buildings.size(); ++i) {
    snapshot.buildings[i].id = static_cast<simulation::BuildingId>(i + 1);
  }
  // Couriers 3 to 5 carry presets that a schema with only two or three couriers never overwrites;
  // roles also stay preset below schema 5, because read_courier reads the role only there.
  auto& couriers = snapshot.couriers;
  couriers[0].id = 1;
  couriers[0].role = simulation::CourierRole::Clay;
  couriers[1].id = 2;
  couriers[1].role = simulation::CourierRole::Pottery;
  couriers[2].id = 3;
  couriers[2].role = simulation::CourierRole::HouseSupply;
  couriers[2].owner = 3;
  couriers[2].target = 4;
  couriers[2].good = simulation::Good::Pottery;
  couriers[3].id = 4;
  couriers[3].owner = 8;
  couriers[4].id = 5;
  couriers[4].owner = 9;
  return snapshot;
}

// The fields of every schema come first; schema 3 adds the demand fields and schema 5 the
// per-building clay count. Ranges: kind 0 to 6, demand_progress 0 to 399, last_demand_status 0 to
// 2, each checked before its cast.
void read_building(const json& object, std::uint64_t schema, simulation::BuildingSnapshot& slot) {
  slot.kind = static_cast<simulation::Object>(number(field(object, "kind"), 6));
  slot.cell = cell(field(object, "cell"));
  slot.placed = bool_value(field(object, "placed"));
  slot.input_clay = int32_number(field(object, "input_clay"));
  slot.output = int32_number(field(object, "output"));
  slot.pottery_stock = int32_number(field(object, "pottery_stock"));
  slot.reserved_incoming = int32_number(field(object, "reserved_incoming"));
  slot.progress = int32_number(field(object, "progress"));
  slot.active_recipe_clay = int32_number(field(object, "active_recipe_clay"));
  slot.recipes_completed = number(field(object, "recipes_completed"), max_u64);
  if (schema >= 3) {
    slot.placed_tick = number(field(object, "placed_tick"), max_u64);
    slot.demand_progress = static_cast<std::int32_t>(number(field(object, "demand_progress"), 399));
    slot.fulfilled_demand = number(field(object, "fulfilled_demand"), max_u64);
    slot.missed_demand = number(field(object, "missed_demand"), max_u64);
    slot.consumed_total = number(field(object, "consumed_total"), max_u64);
    slot.last_demand_status =
        static_cast<std::int32_t>(number(field(object, "last_demand_status"), 2));
  }
  if (schema == 5) slot.clay_extracted = number(field(object, "clay_extracted"), max_u64);
}

// Owner and target may be 0 or any id up to the schema's building maximum; path_vertex runs from 0
// to the grid's cell count.
void read_courier(const json& object, std::uint64_t schema, std::uint64_t building_id_max,
                  std::uint64_t cell_count, simulation::CourierSnapshot& slot) {
  slot.owner = static_cast<simulation::BuildingId>(number(field(object, "owner"), building_id_max));
  slot.target =
      static_cast<simulation::BuildingId>(number(field(object, "target"), building_id_max));
  if (schema == 5) {
    slot.role = static_cast<simulation::CourierRole>(number(field(object, "role"), 3));
    const auto pottery = optional_number(field(object, "last_dispatched_pottery"), 9);
    // Cleared first, so that a null in the file leaves no pottery id behind.
    slot.last_dispatched_pottery.reset();
    if (pottery) slot.last_dispatched_pottery = static_cast<simulation::BuildingId>(*pottery);
  }
  slot.good = static_cast<simulation::Good>(number(field(object, "good"), 2));
  slot.enabled = bool_value(field(object, "enabled"));
  slot.phase = static_cast<simulation::CourierPhase>(number(field(object, "phase"), 2));
  slot.cargo = int32_number(field(object, "cargo"));
  slot.reserved = int32_number(field(object, "reserved"));
  slot.path = cells(field(object, "path"), cell_count);
  slot.path_vertex = number(field(object, "path_vertex"), cell_count);
  slot.edge_progress = static_cast<std::int32_t>(number(field(object, "edge_progress"), 10));
  // Schema 1 has no route fields, so they keep the preset values.
  if (schema >= 2) {
    slot.route_pending = bool_value(field(object, "route_pending"));
    slot.route_checked_revision = optional_number(field(object, "route_checked_revision"), max_u64);
    slot.reroute_attempts = number(field(object, "reroute_attempts"), max_u64);
  }
}

// Schema 1 kept no road totals; they can be recovered only while every placement is
// accounted for by the saved objects.
void upgrade_schema_one(simulation::WorldSnapshot& world, RulesProfile rules) {
  // ProductionV2 counts the placed flags of its first three buildings; other rules count the
  // workshop and warehouse cells. Example: 5 roads plus both objects placed require road_revision
  // 7, and the totals then become 5 placed and 0 removed.
  std::uint64_t placed = 0;
  if (rules == RulesProfile::ProductionV2) {
    for (std::size_t i = 0; i < 3; ++i) placed += world.buildings[i].placed ? 1 : 0;
  } else {
    placed = (world.workshop ? 1 : 0) + (world.warehouse ? 1 : 0);
  }
  if (world.road_revision != world.roads.size() + placed) {
    fail("legacy placement revision does not match saved objects");
  }
  world.roads_placed_total = world.roads.size();
  world.roads_removed_total = 0;
}

SaveDocument interpret(const json& document) {
  // The format and schema are checked before any other key, so a foreign JSON file or an unknown
  // schema is refused for that alone.
  if (string_value(field(document, "format")) != "dunmarrow-sandbox-save") {
    fail("unknown save format");
  }
  const auto schema = number(field(document, "schema_version"), max_u64);
  if (schema < 1 || schema > 5) fail("unsupported save schema version");
  const auto& map = field(document, "map");
  const auto& profiles = field(document, "profiles");
  const auto& rules_object = field(document, "rules");

  SaveDocument result;
  result.relative_path = std::filesystem::path(string_value(field(map, "relative_path")));
  // Refuses any reference that map_reference_fault rejects, with safe_relative's messages.
  safe_relative(result.relative_path);
  result.sha256 = string_value(field(map, "sha256"));
  result.buildable_sha256 = string_value(field(profiles, "buildable_sha256"));
  if (!is_fingerprint(result.sha256) || !is_fingerprint(result.buildable_sha256)) {
    fail("invalid save fingerprint");
  }
  if (number(field(map, "part_index"), max_u64) != 0) fail("unsupported map part index");
  const std::pair<const char*, const char*> profile_keys[] = {
      {"graphics", "exe-6373328b-v213-slot8-runtime-table"},
      {"footprint", "edge-byte-4x4"},
      {"buildability", "sandbox_buildable_v1"}};
  for (const auto& [key, expected] : profile_keys) {
    if (string_value(field(profiles, key)) != expected) {
      fail("unsupported sandbox map or buildability profile");
    }
  }
  const auto rules = rules_from_name(string_value(field(rules_object, "id")));
  if (!rules) fail("unknown sandbox rule ID");
  const auto version = number(field(rules_object, "version"), max_u32);
  if (!rules_fit_schema(*rules, version, schema)) fail("unsupported sandbox rule version");

  const auto& world_object = field(document, "world");
  auto world = preset_snapshot();
  const auto width = number(field(world_object, "width"), max_grid);
  const auto height = number(field(world_object, "height"), max_grid);
  // Both sides run from 1 to 512; their product, at most 262144, bounds every cell array and
  // path_vertex.
  if (width == 0 || height == 0) fail("invalid saved grid dimensions");
  world.width = static_cast<std::int32_t>(width);
  world.height = static_cast<std::int32_t>(height);
  const std::uint64_t cell_count = width * height;

  // ticks and command_sequence stop one below the uint64 maximum, while road_revision may reach
  // it.
  world.ticks = number(field(world_object, "ticks"), max_u64 - 1);
  world.command_sequence = number(field(world_object, "command_sequence"), max_u64 - 1);
  world.road_revision = number(field(world_object, "road_revision"), max_u64);
  if (schema >= 2) {
    world.roads_placed_total = number(field(world_object, "roads_placed_total"), max_u64);
    world.roads_removed_total = number(field(world_object, "roads_removed_total"), max_u64);
  }
  world.roads = cells(field(world_object, "roads"), cell_count);
  world.workshop = optional_cell(field(world_object, "workshop"));
  world.warehouse = optional_cell(field(world_object, "warehouse"));
  world.total_produced = number(field(world_object, "total_produced"), max_u64);
  world.clay_extracted_total = number(field(world_object, "clay_extracted_total"), max_u64);
  world.pottery_completed_total = number(field(world_object, "pottery_completed_total"), max_u64);
  world.workshop_stock = int32_number(field(world_object, "workshop_stock"));
  world.production_progress = int32_number(field(world_object, "production_progress"));
  world.courier_cargo = int32_number(field(world_object, "courier_cargo"));
  world.warehouse_stock = int32_number(field(world_object, "warehouse_stock"));
  world.phase = static_cast<simulation::CourierPhase>(number(field(world_object, "phase"), 2));
  world.path = cells(field(world_object, "path"), cell_count);
  world.path_vertex = number(field(world_object, "path_vertex"), cell_count);
  world.edge_progress = static_cast<std::int32_t>(number(field(world_object, "edge_progress"), 10));

  // Lengths must equal the schema's shape exactly; a shorter or longer array fails before any
  // building is read.
  const auto shape = shape_of(schema);
  const auto& buildings = field(world_object, "buildings");
  const auto& couriers = field(world_object, "couriers");
  if (!buildings.is_array() || buildings.size() != shape.buildings || !couriers.is_array() ||
      couriers.size() != shape.couriers) {
    fail("invalid building or courier array length");
  }

  // From schema 4 on a building's slot is its id, so ids must be unique.
  std::array<bool, 10> building_seen{};
  for (std::size_t position = 0; position < buildings.size(); ++position) {
    const auto& object = buildings[position];
    const auto id = number(field(object, "id"), shape.building_id_max);
    // Id 0 is refused in every schema. Below schema 4 an object goes to its position and repeated
    // ids are not refused; from 4 on it goes to slot id − 1, so in schema 4 ids [3, 1, …] put the
    // first object in slot 2. building_seen has room for ids up to 9, the largest any shape
    // allows.
    if (id == 0 || (schema >= 4 && building_seen[id])) fail("duplicate or invalid building ID");
    building_seen[id] = true;
    auto& slot = world.buildings[schema >= 4 ? id - 1 : position];
    slot.id = static_cast<simulation::BuildingId>(id);
    read_building(object, schema, slot);
  }
  // Schemas up to 4 kept only the world total, which is assigned to the first building.
  if (schema <= 4) world.buildings[0].clay_extracted = world.clay_extracted_total;
  // Schema 3 stored no next household id; with the fourth building placed it becomes 5, otherwise
  // the preset stays.
  if (schema == 3 && world.buildings[3].placed) world.next_household_id = 5;
  if (schema >= 4) {
    world.next_household_id =
        static_cast<simulation::BuildingId>(number(field(world_object, "next_household_id"), 8));
    // A null leaves last_dispatched_household at its preset.
    const auto household = optional_number(field(world_object, "last_dispatched_household"), 7);
    if (household) world.last_dispatched_household = static_cast<simulation::BuildingId>(*household);
  }
  if (schema == 5) {
    world.next_production_id =
        static_cast<std::uint8_t>(number(field(world_object, "next_production_id"), 10));
    world.next_courier_id =
        static_cast<simulation::CourierId>(number(field(world_object, "next_courier_id"), 6));
  }

  // The same scheme as for buildings, but slots follow ids only in schema 5; courier ids reach at
  // most 5, so six flags suffice.
  std::array<bool, 6> courier_seen{};
  for (std::size_t position = 0; position < couriers.size(); ++position) {
    const auto& object = couriers[position];
    const auto id = number(field(object, "id"), shape.courier_id_max);
    if (id == 0 || (schema == 5 && courier_seen[id])) fail("duplicate or invalid courier ID");
    courier_seen[id] = true;
    auto& slot = world.couriers[schema == 5 ? id - 1 : position];
    slot.id = static_cast<simulation::CourierId>(id);
    read_courier(object, schema, shape.building_id_max, cell_count, slot);
  }

  // Runs after every object is read, because it counts the roads, workshop, warehouse and building
  // placements.
  if (schema == 1) upgrade_schema_one(world, *rules);
  world.rules = *rules;
  world.rules_version = static_cast<std::uint32_t>(version);
  // rules_fit_schema demanded version 1 for ProductionV2 in schema 1; the world stores it as 2,
  // the version ProductionV2 has from schema 2 on.
  if (schema == 1 && *rules == RulesProfile::ProductionV2) world.rules_version = 2;

  // The map section must repeat the world's grid size; this is checked only after the whole world
  // has been read.
  if (number(field(map, "grid_width"), max_grid) != width ||
      number(field(map, "grid_height"), max_grid) != height) {
    fail("map grid and world grid disagree");
  }

  result.snapshot = std::move(world);
  result.schema_version = static_cast<std::uint32_t>(schema);
  result.migrated = schema == 1;
  return result;
}

}  // namespace

// The callback runs on every parse event, and throwing from it aborts the parse with fail's
// message; returning true keeps every value. The last two arguments make parse errors throw and
// treat comments as syntax errors.
SaveDocument parse_save(std::string_view text) {
  const json::parser_callback_t limit_depth = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth > max_depth) {
      fail("save JSON nesting exceeds 32");
    }
    return true;
  };
  const auto document = json::parse(text.begin(), text.end(), limit_depth, true, false);
  return interpret(document);
}

SaveDocument read_save(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // A file_size error, an empty file and one over max_save_bytes share one message.
  if (error || size == 0 || size > max_save_bytes) {
    fail("save file is missing, empty or exceeds 8 MiB");
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream) fail("cannot open save file");
  // Exactly size bytes are read: fewer means the file shrank since file_size, and a byte still
  // there for peek means it grew.
  std::string text(static_cast<std::size_t>(size), '\0');
  stream.read(text.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(stream.gcount()) != size || stream.bad()) {
    fail("truncated save file");
  }
  if (stream.peek() != std::ifstream::traits_type::eof()) fail("save file changed while reading");
  return parse_save(text);
}

}  // namespace dunmarrow::persistence
