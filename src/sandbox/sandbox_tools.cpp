// Tool numbering, commands, names, labels and availability of the sandbox actions.
#include "sandbox/sandbox_tools.h"

namespace dunmarrow::sandbox_ui {

using simulation::CommandType;
using simulation::Object;
using simulation::RulesProfile;

bool production_rules(RulesProfile rules) {
  return rules == RulesProfile::ProductionV2 || rules == RulesProfile::HouseholdV3 ||
         rules == RulesProfile::SettlementV4 || rules == RulesProfile::IndustryV5;
}

namespace {

// Matches the profiles that can enable the House action; ProductionV2 numbers its tools like the
// other production profiles but never enables households.
bool household_rules(RulesProfile rules) {
  return rules == RulesProfile::HouseholdV3 || rules == RulesProfile::SettlementV4 ||
         rules == RulesProfile::IndustryV5;
}

// How many buildings of the button's kind the profile allows.
std::int32_t label_limit(RulesProfile rules, Action button) {
  // Only Source, Pottery and House change with the profile. IndustryV5 allows 2 clay sources, 2
  // potteries and 4 households, SettlementV4 allows 4 households but only 1 pottery, and every
  // other button and profile, Store included, gets 1.
  switch (button) {
    case Action::Source:
    case Action::Pottery:
      return rules == RulesProfile::IndustryV5 ? 2 : 1;
    case Action::House:
      return rules == RulesProfile::SettlementV4 || rules == RulesProfile::IndustryV5 ? 4 : 1;
    default:
      return 1;
  }
}

}  // namespace

// tool_for_action(Select), tool_button_active and the "5 Select" or "4 Select" label all rely on
// this number.
std::int32_t select_tool(RulesProfile rules) { return production_rules(rules) ? 5 : 4; }

CommandType command_type(RulesProfile rules, std::int32_t tool) {
  if (production_rules(rules)) {
    switch (tool) {
      // Tool 7, House, has no case of its own and reaches PlaceHousehold through the default.
      case 1: return CommandType::PlaceRoad;
      case 2: return CommandType::PlaceClaySource;
      case 3: return CommandType::PlacePottery;
      case 4: return CommandType::PlaceWarehouse;
      case 5: return CommandType::PlaceHousehold;
      case 6: return CommandType::RemoveRoad;
      default: return CommandType::PlaceHousehold;
    }
  }
  // Logistics numbering: 1 road, 2 workshop, 3 warehouse. Every other number, Select's 4 included,
  // falls to PlaceWarehouse, so the caller's Select check must come before this call.
  switch (tool) {
    case 1: return CommandType::PlaceRoad;
    case 2: return CommandType::PlaceWorkshop;
    default: return CommandType::PlaceWarehouse;
  }
}

// These texts become the status line once perform_action picks a tool. The numbers follow
// tool_for_action: 1 to 7 under production, 1 to 4 under logistics.
const char* tool_name(RulesProfile rules, std::int32_t tool) {
  if (production_rules(rules)) {
    switch (tool) {
      case 1: return "Road";
      case 2: return "Clay source";
      case 3: return "Pottery";
      case 4: return "Warehouse";
      case 5: return "Select";
      case 6: return "Remove road";
      case 7: return "Household";
      default: return "";
    }
  }
  switch (tool) {
    case 1: return "Road";
    case 2: return "Workshop";
    case 3: return "Warehouse";
    case 4: return "Select";
    default: return "";
  }
}

// Road, Source, Pottery, RemoveRoad and House keep one number under every profile; only Select and
// Store move. Pottery's 3 is used only under production, because action_enabled refuses Pottery
// otherwise and perform_action never gets here.
std::int32_t tool_for_action(RulesProfile rules, Action action) {
  const bool production = production_rules(rules);
  switch (action) {
    case Action::Select: return production ? 5 : 4;
    case Action::Road: return 1;
    case Action::Source: return 2;
    case Action::Pottery: return 3;
    case Action::Store: return production ? 4 : 3;
    case Action::RemoveRoad: return 6;
    case Action::House: return 7;
    // Non-tool actions such as Pause fall back to the Select tool.
    default: return select_tool(rules);
  }
}

// Digits match the number at the start of each button label. Under logistics 3 is Store and 4 is
// Select. Digits 6 and 7 still map there, but action_enabled refuses RemoveRoad and House, so
// set_tool ignores them.
std::optional<Action> action_for_digit(RulesProfile rules, std::int32_t digit) {
  const bool production = production_rules(rules);
  switch (digit) {
    case 1: return Action::Road;
    case 2: return Action::Source;
    case 3: return production ? Action::Pottery : Action::Store;
    case 4: return production ? Action::Store : Action::Select;
    case 5: return Action::Select;
    case 6: return Action::RemoveRoad;
    case 7: return Action::House;
    default: return std::nullopt;
  }
}

bool tool_button_active(RulesProfile rules, std::int32_t tool, Action button) {
  const bool production = production_rules(rules);
  switch (button) {
    case Action::Select: return tool == select_tool(rules);
    case Action::Road: return tool == 1;
    case Action::Source: return tool == 2;
    // Under logistics tool 3 is the warehouse, so Pottery never lights there.
    case Action::Pottery: return production && tool == 3;
    case Action::Store: return production ? tool == 4 : tool == 3;
    case Action::RemoveRoad: return tool == 6;
    case Action::House: return tool == 7;
    default: return false;
  }
}

// Only slots marked placed are counted, so unplaced entries in world.buildings never use up a
// limit, whatever kind they hold.
std::int32_t placed_count(const simulation::World& world, Object kind) {
  std::int32_t count = 0;
  for (const simulation::BuildingState& building : world.buildings) {
    if (building.placed && building.kind == kind) ++count;
  }
  return count;
}

Object button_kind(RulesProfile rules, Action button) {
  switch (button) {
    // The same button counts clay sources under production and workshops under logistics, so its
    // count and label follow the profile.
    case Action::Source: return production_rules(rules) ? Object::ClaySource : Object::Workshop;
    case Action::Pottery: return Object::Pottery;
    case Action::Store: return Object::Warehouse;
    case Action::House: return Object::Household;
    default: return Object::Empty;
  }
}

bool action_enabled(const simulation::World& world, RulesProfile rules, Action action,
                    bool has_save_path) {
  const bool production = production_rules(rules);
  switch (action) {
    // Pottery joins the count test only under production profiles. Example: under IndustryV5 with
    // 2 placed potteries, 2 < 2 is false and the button is disabled.
    case Action::Pottery:
      if (!production) return false;
      [[fallthrough]];
    case Action::Source:
    case Action::Store:
      // Under logistics the workshop and warehouse take no slot: the world refuses a second.
      return placed_count(world, button_kind(rules, action)) < label_limit(rules, action);
    case Action::RemoveRoad:
      return production;
    case Action::House:
      // This rule is separate from the 4-house label limit: once the world's next household id
      // reaches 8, House stays off even if fewer households stand.
      return household_rules(rules) && world.next_household_id < 8;
    case Action::Save:
    case Action::Load:
      return has_save_path;
    default:
      return true;
  }
}

std::string button_label(const simulation::World& world, RulesProfile rules, Action button,
                         LabelState state) {
  const bool production = production_rules(rules);
  // Builds "name placed/limit". Example: "7 House 2/4" with two placed households under
  // SettlementV4.
  const auto counted = [&](const char* name) {
    return std::string(name) + " " + std::to_string(placed_count(world, button_kind(rules, button))) +
           "/" + std::to_string(label_limit(rules, button));
  };
  switch (button) {
    case Action::Select: return production ? "5 Select" : "4 Select";
    case Action::Road: return "1 Road";
    case Action::Source: return counted(production ? "2 Clay" : "2 Workshop");
    case Action::Pottery: return counted("3 Pottery");
    case Action::Store: return counted(production ? "4 Store" : "3 Store");
    case Action::RemoveRoad: return "6 Remove";
    case Action::House: return counted("7 House");
    case Action::Pause: return state.paused ? "Continue" : "Pause";
    case Action::Step: return "Step";
    case Action::Speed1: return "1x";
    case Action::Speed2: return "2x";
    case Action::Speed4: return "4x";
    case Action::ResetCamera: return "Reset";
    case Action::Save: return "Save F5";
    case Action::Load: return "Load F9";
    case Action::ToggleInfo: return state.panel_visible ? "Hide info" : "Show info";
    case Action::ToggleDebug: return state.debug_overlay ? "Hide debug" : "Debug";
  }
  // Reached only for a value outside the listed actions.
  return "";
}

const char* object_name(Object object) {
  switch (object) {
    case Object::Empty: return "Empty";
    case Object::Road: return "Road";
    case Object::Workshop: return "Workshop";
    case Object::Warehouse: return "Warehouse";
    case Object::ClaySource: return "Clay source";
    case Object::Pottery: return "Pottery";
    case Object::Household: return "Household";
  }
  // Reached only for a value outside the listed objects.
  return "Unknown";
}

}  // namespace dunmarrow::sandbox_ui
