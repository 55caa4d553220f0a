// The save writer: the JSON form of a document, and the checked atomic write of a save file.
#include "persistence/save_writer.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "persistence/save_reader.h"
#include "persistence/save_target.h"
#include "simulation/types.h"

namespace dunmarrow::persistence {
namespace {

using nlohmann::json;
using simulation::Cell;

// A cell is stored as the two-element array [x, y].
json cell_json(const Cell& cell) { return json::array({cell.x, cell.y}); }

json cells_json(const std::vector<Cell>& cells) {
  auto result = json::array();
  for (const auto& cell : cells) result.push_back(cell_json(cell));
  return result;
}

// An empty optional becomes JSON null; otherwise convert decides the form of the value. That is
// how the same helper writes cells through cell_json and plain numbers through a generic lambda.
template <typename Value, typename Convert>
json optional_json(const std::optional<Value>& value, Convert convert) {
  return value ? convert(*value) : json(nullptr);
}

// With `industry` false (schema 4), clay_extracted is left out, so a schema-4 building has exactly
// the keys in the list. The enum kind is stored as its integer value.
json building_json(const simulation::BuildingSnapshot& building, bool industry) {
  json object = {
      {"id", building.id},
      {"kind", static_cast<int>(building.kind)},
      {"cell", cell_json(building.cell)},
      {"placed", building.placed},
      {"input_clay", building.input_clay},
      {"output", building.output},
      {"pottery_stock", building.pottery_stock},
      {"reserved_incoming", building.reserved_incoming},
      {"progress", building.progress},
      {"active_recipe_clay", building.active_recipe_clay},
      {"recipes_completed", building.recipes_completed},
      {"placed_tick", building.placed_tick},
      {"demand_progress", building.demand_progress},
      {"fulfilled_demand", building.fulfilled_demand},
      {"missed_demand", building.missed_demand},
      {"consumed_total", building.consumed_total},
      {"last_demand_status", building.last_demand_status},
  };
  if (industry) object["clay_extracted"] = building.clay_extracted;
  return object;
}

json courier_json(const simulation::CourierSnapshot& courier, bool industry) {
  // Generic lambda so that optional_json can turn an optional of any numeric type into a JSON
  // number.
  const auto number = [](auto value) { return json(value); };
  json object = {
      {"id", courier.id},
      {"owner", courier.owner},
      {"target", courier.target},
      {"good", static_cast<int>(courier.good)},
      {"enabled", courier.enabled},
      {"phase", static_cast<int>(courier.phase)},
      {"cargo", courier.cargo},
      {"reserved", courier.reserved},
      {"path", cells_json(courier.path)},
      {"path_vertex", courier.path_vertex},
      {"edge_progress", courier.edge_progress},
      {"route_pending", courier.route_pending},
      {"route_checked_revision", optional_json(courier.route_checked_revision, number)},
      {"reroute_attempts", courier.reroute_attempts},
  };
  // role and last_dispatched_pottery exist only in schema 5; schema-4 couriers carry neither key.
  if (industry) {
    object["role"] = static_cast<int>(courier.role);
    object["last_dispatched_pottery"] = optional_json(courier.last_dispatched_pottery, number);
  }
  return object;
}

json world_json(const simulation::WorldSnapshot& world) {
  // The rules profile alone picks the schema. IndustryV5 writes the schema-5 fields, and every
  // other profile writes schema 4.
  const bool industry = world.rules == simulation::RulesProfile::IndustryV5;
  const auto number = [](auto value) { return json(value); };
  json object = {
      {"width", world.width},
      {"height", world.height},
      {"ticks", world.ticks},
      {"command_sequence", world.command_sequence},
      {"road_revision", world.road_revision},
      {"roads_placed_total", world.roads_placed_total},
      {"roads_removed_total", world.roads_removed_total},
      {"next_household_id", world.next_household_id},
      {"last_dispatched_household", optional_json(world.last_dispatched_household, number)},
      {"roads", cells_json(world.roads)},
      {"workshop", optional_json(world.workshop, cell_json)},
      {"warehouse", optional_json(world.warehouse, cell_json)},
      {"total_produced", world.total_produced},
      {"clay_extracted_total", world.clay_extracted_total},
      {"pottery_completed_total", world.pottery_completed_total},
      {"workshop_stock", world.workshop_stock},
      {"production_progress", world.production_progress},
      {"courier_cargo", world.courier_cargo},
      {"warehouse_stock", world.warehouse_stock},
      {"phase", static_cast<int>(world.phase)},
      {"path", cells_json(world.path)},
      {"path_vertex", world.path_vertex},
      {"edge_progress", world.edge_progress},
  };
  // The production and courier id counters are written only for schema 5.
  if (industry) {
    object["next_production_id"] = world.next_production_id;
    object["next_courier_id"] = world.next_courier_id;
  }
  // Schema 4 leaves out the industry slots; its reader fills them from presets.
  const std::size_t building_count = industry ? 9 : 7;
  const std::size_t courier_count = industry ? 5 : 3;
  auto buildings = json::array();
  // Array position i holds snapshot slot i, so slot order is kept; slots past these counts are not
  // written.
  for (std::size_t i = 0; i < building_count; ++i) {
    buildings.push_back(building_json(world.buildings[i], industry));
  }
  auto couriers = json::array();
  for (std::size_t i = 0; i < courier_count; ++i) {
    couriers.push_back(courier_json(world.couriers[i], industry));
  }
  object["buildings"] = std::move(buildings);
  object["couriers"] = std::move(couriers);
  return object;
}

}  // namespace

// Builds the whole save object from the document and its snapshot, then serializes it.
// schema_version uses the same rules test as world_json, so the header's schema always matches the
// fields the world object carries.
std::string save_text(const SaveDocument& document) {
  // The map reference is the one string of a save from outside the program: one that is not
  // UTF-8 is refused with the rule's text, not the JSON library's.
  if (map_reference_fault(document.relative_path) == MapReferenceFault::NotUtf8) {
    // This call exists for its check: with a reference that is not UTF-8 it raises the map
    // reference's own error before dump can fail on that string.
    safe_relative(document.relative_path);
  }
  const auto& world = document.snapshot;
  const bool industry = world.rules == simulation::RulesProfile::IndustryV5;
  // part_index is always written as 0, and grid_width and grid_height copy the world's width and
  // height.
  const json save = {
      {"format", "dunmarrow-sandbox-save"},
      {"schema_version", industry ? 5 : 4},
      {"map",
       {{"relative_path", document.relative_path.string()},
        {"sha256", document.sha256},
        {"part_index", 0},
        {"grid_width", world.width},
        {"grid_height", world.height}}},
      {"profiles",
       {{"graphics", "exe-6373328b-v213-slot8-runtime-table"},
        {"footprint", "edge-byte-4x4"},
        {"buildability", "sandbox_buildable_v1"},
        {"buildable_sha256", document.buildable_sha256}}},
      {"rules",
       {{"id", simulation::rules_profile_name(world.rules)}, {"version", world.rules_version}}},
      {"world", world_json(world)},
  };
  try {
    // Two-space indent, with ensure_ascii off so UTF-8 is written unescaped. The strict handler
    // makes invalid UTF-8 throw instead of being replaced, and the library's default object type
    // keeps keys sorted.
    return save.dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    // Every other string is the program's own; should one not be UTF-8, the library's text
    // must still not reach the user.
    throw std::runtime_error("save text is not valid UTF-8");
  }
}

// The order matters: the target check, the restore and the size bound all run before anything
// touches the disk, so a refused document creates no folder.
void write_save(const std::filesystem::path& target, const SaveDocument& document,
                const std::filesystem::path& data_folder,
                const std::vector<unsigned char>& buildable_mask, platform::AtomicWriteFault fault) {
  validate_save_target(target, data_folder);
  // Nothing is written that would not load again.
  restore_save(document, data_folder, buildable_mask);
  const auto text = save_text(document);
  // The reader refuses files longer than max_save_bytes, so a longer text would produce a save
  // that cannot load. A text of exactly 8,388,608 bytes is still written.
  if (text.size() > max_save_bytes) throw std::runtime_error("save JSON exceeds 8 MiB");
  // From here on, the normalized absolute path is what gets created, checked and replaced.
  const auto normal = std::filesystem::absolute(target).lexically_normal();
  std::filesystem::create_directories(normal.parent_path());
  // Checked again because the folders now exist: links along the way and where the path really
  // resolves can only be judged once they do.
  validate_save_target(normal, data_folder);
  // The last check runs inside before_rename, after the temporary file is flushed and closed. A
  // path changed during the write is then still refused, and the temporary file is removed.
  platform::atomic_replace(
      normal, text, [&] { validate_save_target(normal, data_folder); }, fault);
}

}  // namespace dunmarrow::persistence
