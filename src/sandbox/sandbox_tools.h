// Tools of the sandbox screen under each rules profile: numbering, commands, names, button
// labels and which actions are available.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sandbox/sandbox_ui.h"
#include "simulation/command.h"
#include "simulation/types.h"
#include "simulation/world.h"

namespace dunmarrow::sandbox_ui {

// Profiles 1 to 4 share the production tools; the logistics profile (and any value outside
// 1 to 4) numbers them differently.
bool production_rules(simulation::RulesProfile rules);

// The Select tool: 5 under the production profiles, 4 under logistics.
std::int32_t select_tool(simulation::RulesProfile rules);

// The command a map click with the tool issues; the Select tool never reaches it.
simulation::CommandType command_type(simulation::RulesProfile rules, std::int32_t tool);

// The status text naming a tool once chosen; "" for a number the profile does not use.
const char* tool_name(simulation::RulesProfile rules, std::int32_t tool);

// The tool a tool action (Select to House) chooses.
std::int32_t tool_for_action(simulation::RulesProfile rules, Action action);

// The action a digit key asks for; empty for a digit that names no tool.
std::optional<Action> action_for_digit(simulation::RulesProfile rules, std::int32_t digit);

// True when the tool button is drawn as the active one.
bool tool_button_active(simulation::RulesProfile rules, std::int32_t tool, Action button);

// Buildings of the kind in the world's slots 1 to 9 that are placed.
std::int32_t placed_count(const simulation::World& world, simulation::Object kind);

// The kind a building button places: clay source (or workshop under logistics), pottery,
// warehouse, household; Empty for the other buttons.
simulation::Object button_kind(simulation::RulesProfile rules, Action button);

// Whether the action may run now, with the building count rule of the Source, Pottery and
// Store buttons and the household id rule of House.
bool action_enabled(const simulation::World& world, simulation::RulesProfile rules, Action action,
                    bool has_save_path);

// What the HUD writes inside the button.
struct LabelState {
  bool paused = false;
  bool panel_visible = true;
  bool debug_overlay = false;
};
std::string button_label(const simulation::World& world, simulation::RulesProfile rules,
                         Action button, LabelState state);

// "Empty", "Road", "Workshop", ...; "Unknown" for any other value.
const char* object_name(simulation::Object object);

}  // namespace dunmarrow::sandbox_ui
