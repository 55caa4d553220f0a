// Tool numbering, commands, names, button labels and availability per rules profile.
#include "sandbox/sandbox_tools.h"

#include <gtest/gtest.h>

#include <vector>

namespace dunmarrow::sandbox_ui {
namespace {

using simulation::Cell;
using simulation::CommandType;
using simulation::RulesProfile;
using simulation::World;

// A 32 x 32 world with every cell buildable.
World open_world(RulesProfile rules) {
  return World(32, 32, std::vector<std::uint8_t>(32 * 32, 1), rules);
}

// Logistics has no pottery tool, so store and select sit on 3 and 4. The other profiles share one
// numbering, with select on 5.
TEST(SandboxTools, NumberingUnderEachProfile) {
  EXPECT_EQ(select_tool(RulesProfile::LogisticsV1), 4);
  for (RulesProfile rules : {RulesProfile::ProductionV2, RulesProfile::HouseholdV3,
                             RulesProfile::SettlementV4, RulesProfile::IndustryV5}) {
    EXPECT_EQ(select_tool(rules), 5);
    EXPECT_EQ(action_for_digit(rules, 3), Action::Pottery);
    EXPECT_EQ(action_for_digit(rules, 4), Action::Store);
    EXPECT_EQ(tool_for_action(rules, Action::Store), 4);
  }
  const RulesProfile logistics = RulesProfile::LogisticsV1;
  EXPECT_EQ(action_for_digit(logistics, 3), Action::Store);
  EXPECT_EQ(action_for_digit(logistics, 4), Action::Select);
  EXPECT_EQ(tool_for_action(logistics, Action::Store), 3);
  EXPECT_EQ(tool_for_action(logistics, Action::Select), 4);
  // A digit past the profile's tools, or 0, maps to no action.
  EXPECT_EQ(action_for_digit(logistics, 8), std::nullopt);
  EXPECT_EQ(action_for_digit(logistics, 0), std::nullopt);

  struct Name {
    RulesProfile rules;
    std::int32_t tool;
    const char* name;
  };
  const Name names[] = {
      {RulesProfile::ProductionV2, 1, "Road"},        {RulesProfile::ProductionV2, 2, "Clay source"},
      {RulesProfile::ProductionV2, 3, "Pottery"},     {RulesProfile::ProductionV2, 4, "Warehouse"},
      {RulesProfile::ProductionV2, 5, "Select"},      {RulesProfile::ProductionV2, 6, "Remove road"},
      {RulesProfile::ProductionV2, 7, "Household"},   {logistics, 1, "Road"},
      {logistics, 2, "Workshop"},                     {logistics, 3, "Warehouse"},
      {logistics, 4, "Select"},
  };
  // Names are looked up by tool number, so the same number can differ between profiles: 2 is Clay
  // source under production and Workshop under logistics.
  for (const Name& n : names) EXPECT_STREQ(tool_name(n.rules, n.tool), n.name) << n.tool;
}

TEST(SandboxTools, CommandTypes) {
  const RulesProfile production = RulesProfile::HouseholdV3;
  // Tools without a placement, such as 0 and Select on 5, are expected to give PlaceHousehold
  // here.
  const CommandType production_types[] = {CommandType::PlaceHousehold, CommandType::PlaceRoad,
                                          CommandType::PlaceClaySource, CommandType::PlacePottery,
                                          CommandType::PlaceWarehouse, CommandType::PlaceHousehold,
                                          CommandType::RemoveRoad,      CommandType::PlaceHousehold};
  for (std::int32_t tool = 0; tool < 8; ++tool) {
    EXPECT_EQ(command_type(production, tool), production_types[tool]) << tool;
  }
  const RulesProfile logistics = RulesProfile::LogisticsV1;
  EXPECT_EQ(command_type(logistics, 1), CommandType::PlaceRoad);
  EXPECT_EQ(command_type(logistics, 2), CommandType::PlaceWorkshop);
  EXPECT_EQ(command_type(logistics, 3), CommandType::PlaceWarehouse);
  // Under logistics, tool 7 is expected to give PlaceWarehouse.
  EXPECT_EQ(command_type(logistics, 7), CommandType::PlaceWarehouse);
}

TEST(SandboxTools, BuildingLimitsEnableAndCount) {
  World industry = open_world(RulesProfile::IndustryV5);
  EXPECT_TRUE(action_enabled(industry, RulesProfile::IndustryV5, Action::Source, false));
  // The label form is digit, name, placed / limit. Industry allows two clay sources and four
  // houses.
  EXPECT_EQ(button_label(industry, RulesProfile::IndustryV5, Action::Source, {}), "2 Clay 0/2");
  ASSERT_TRUE(industry.execute({CommandType::PlaceClaySource, Cell{1, 1}}).accepted);
  EXPECT_TRUE(action_enabled(industry, RulesProfile::IndustryV5, Action::Source, false));
  EXPECT_EQ(button_label(industry, RulesProfile::IndustryV5, Action::Source, {}), "2 Clay 1/2");
  ASSERT_TRUE(industry.execute({CommandType::PlaceClaySource, Cell{3, 1}}).accepted);
  // At 2 of 2 the source tool turns off, while the label keeps showing the count.
  EXPECT_FALSE(action_enabled(industry, RulesProfile::IndustryV5, Action::Source, false));
  EXPECT_EQ(button_label(industry, RulesProfile::IndustryV5, Action::Source, {}), "2 Clay 2/2");
  EXPECT_EQ(button_label(industry, RulesProfile::IndustryV5, Action::House, {}), "7 House 0/4");

  World production = open_world(RulesProfile::ProductionV2);
  ASSERT_TRUE(production.execute({CommandType::PlaceClaySource, Cell{1, 1}}).accepted);
  // Production allows one clay source and offers no household tool, while road removal stays
  // available.
  EXPECT_FALSE(action_enabled(production, RulesProfile::ProductionV2, Action::Source, false));
  EXPECT_TRUE(action_enabled(production, RulesProfile::ProductionV2, Action::Pottery, false));
  EXPECT_FALSE(action_enabled(production, RulesProfile::ProductionV2, Action::House, false));
  EXPECT_TRUE(action_enabled(production, RulesProfile::ProductionV2, Action::RemoveRoad, false));

  World household = open_world(RulesProfile::HouseholdV3);
  EXPECT_TRUE(action_enabled(household, RulesProfile::HouseholdV3, Action::House, false));
  EXPECT_EQ(button_label(household, RulesProfile::HouseholdV3, Action::House, {}), "7 House 0/1");
  // A next_household_id of 8 turns House off, even though no household was placed.
  household.next_household_id = 8;
  EXPECT_FALSE(action_enabled(household, RulesProfile::HouseholdV3, Action::House, false));

  // Under logistics the workshop and the warehouse take no slot, so the counts stay 0.
  World logistics = open_world(RulesProfile::LogisticsV1);
  ASSERT_TRUE(logistics.execute({CommandType::PlaceWorkshop, Cell{1, 1}}).accepted);
  EXPECT_TRUE(action_enabled(logistics, RulesProfile::LogisticsV1, Action::Source, false));
  EXPECT_EQ(button_label(logistics, RulesProfile::LogisticsV1, Action::Source, {}), "2 Workshop 0/1");
  EXPECT_EQ(button_label(logistics, RulesProfile::LogisticsV1, Action::Store, {}), "3 Store 0/1");
  // Logistics offers no pottery, road removal or household tool.
  EXPECT_FALSE(action_enabled(logistics, RulesProfile::LogisticsV1, Action::Pottery, false));
  EXPECT_FALSE(action_enabled(logistics, RulesProfile::LogisticsV1, Action::RemoveRoad, false));
  EXPECT_FALSE(action_enabled(logistics, RulesProfile::LogisticsV1, Action::House, false));

  // Save is off and Load is on for the last argument values given here, and Pause is on with
  // false.
  EXPECT_FALSE(action_enabled(logistics, RulesProfile::LogisticsV1, Action::Save, false));
  EXPECT_TRUE(action_enabled(logistics, RulesProfile::LogisticsV1, Action::Load, true));
  EXPECT_TRUE(action_enabled(logistics, RulesProfile::LogisticsV1, Action::Pause, false));
}

TEST(SandboxTools, Labels) {
  const World world = open_world(RulesProfile::ProductionV2);
  const RulesProfile p = RulesProfile::ProductionV2;
  // Select and Remove carry only their digit. Stores and buildings add their count.
  EXPECT_EQ(button_label(world, p, Action::Select, {}), "5 Select");
  EXPECT_EQ(button_label(world, RulesProfile::LogisticsV1, Action::Select, {}), "4 Select");
  EXPECT_EQ(button_label(world, p, Action::Store, {}), "4 Store 0/1");
  EXPECT_EQ(button_label(world, p, Action::Pottery, {}), "3 Pottery 0/1");
  EXPECT_EQ(button_label(world, p, Action::RemoveRoad, {}), "6 Remove");
  // A default state shows Pause, Hide info and Debug, and each named field flips its own label.
  EXPECT_EQ(button_label(world, p, Action::Pause, {}), "Pause");
  EXPECT_EQ(button_label(world, p, Action::Pause, {.paused = true}), "Continue");
  EXPECT_EQ(button_label(world, p, Action::Speed4, {}), "4x");
  EXPECT_EQ(button_label(world, p, Action::Save, {}), "Save F5");
  EXPECT_EQ(button_label(world, p, Action::Load, {}), "Load F9");
  EXPECT_EQ(button_label(world, p, Action::ToggleInfo, {}), "Hide info");
  EXPECT_EQ(button_label(world, p, Action::ToggleInfo, {.panel_visible = false}), "Show info");
  EXPECT_EQ(button_label(world, p, Action::ToggleDebug, {}), "Debug");
  EXPECT_EQ(button_label(world, p, Action::ToggleDebug, {.debug_overlay = true}), "Hide debug");
}

TEST(SandboxTools, ActiveButtons) {
  const RulesProfile logistics = RulesProfile::LogisticsV1;
  // A button is active when the tool number maps to its action under the profile: 3 is the store
  // under logistics but the pottery under settlement.
  EXPECT_TRUE(tool_button_active(logistics, 3, Action::Store));
  EXPECT_FALSE(tool_button_active(logistics, 3, Action::Pottery));
  EXPECT_TRUE(tool_button_active(logistics, 4, Action::Select));
  EXPECT_FALSE(tool_button_active(logistics, 4, Action::Store));
  const RulesProfile production = RulesProfile::SettlementV4;
  EXPECT_TRUE(tool_button_active(production, 3, Action::Pottery));
  EXPECT_TRUE(tool_button_active(production, 6, Action::RemoveRoad));
  EXPECT_TRUE(tool_button_active(production, 7, Action::House));
  // Pause is not active for tool 1.
  EXPECT_FALSE(tool_button_active(production, 1, Action::Pause));
}

TEST(SandboxTools, ObjectNames) {
  const char* names[] = {"Empty", "Road", "Workshop", "Warehouse", "Clay source", "Pottery", "Household"};
  for (int i = 0; i < 7; ++i) {
    // Names follow the Object order that the demo picture letters also use.
    EXPECT_STREQ(object_name(static_cast<simulation::Object>(i)), names[i]);
  }
  // The value past Household reads Unknown.
  EXPECT_STREQ(object_name(static_cast<simulation::Object>(7)), "Unknown");
}

}  // namespace
}  // namespace dunmarrow::sandbox_ui
