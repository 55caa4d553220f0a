// Finding the demo place on crafted buildable masks and placing each profile's pattern.
#include "sandbox/demo_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_throw_msg.h"

namespace dunmarrow::sandbox_ui {
namespace {

using simulation::Cell;
using simulation::Object;
using simulation::RulesProfile;
using simulation::World;

constexpr int size = 228;

// A buildable mask for a size x size world, stored row by row. Byte y * size + x is 1 for a
// buildable cell, and every cell starts closed.
struct Mask {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(size * size, 0);
  // Opens one row from x0 to x1 with both ends included, so open(0, 5, 3) opens 6 cells.
  void open(int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) bytes[static_cast<std::size_t>(y) * size + x] = 1;
  }
  void close(int x, int y) { bytes[static_cast<std::size_t>(y) * size + x] = 0; }
};

// Builds a world whose buildable map is the mask.
World world_with(const Mask& mask, RulesProfile rules) { return World(size, size, mask.bytes, rules); }

// Rows are searched from the lowest y, so the first row with a long enough run wins. Logistics
// needs 6 cells and takes row 3. Production needs 7, so it skips row 3 for row 9. The household
// pattern needs 10, so it passes over 40..46 on row 12 and takes 50..59.
TEST(DemoSearch, RowPatternsTakeTheFirstRunThatIsLongEnough) {
  Mask mask;
  mask.open(0, 5, 3);    // 6 cells: enough for logistics only
  mask.open(30, 38, 9);  // 9 cells: enough for production only
  mask.open(40, 46, 12);
  mask.open(50, 59, 12);  // 10 cells, later in the row
  EXPECT_EQ(find_demo_origin(world_with(mask, RulesProfile::LogisticsV1), RulesProfile::LogisticsV1),
            (Cell{0, 3}));
  EXPECT_EQ(find_demo_origin(world_with(mask, RulesProfile::ProductionV2), RulesProfile::ProductionV2),
            (Cell{30, 9}));
  EXPECT_EQ(find_demo_origin(world_with(mask, RulesProfile::HouseholdV3), RulesProfile::HouseholdV3),
            (Cell{50, 12}));
}

TEST(DemoSearch, ProductionDemoOnTheFirstRunOfSeven) {
  Mask mask;
  mask.open(0, 5, 3);
  mask.open(40, 46, 12);
  World world = world_with(mask, RulesProfile::ProductionV2);
  // The production row reads C R R P R R S, so its three buildings sit at offsets 0, 3 and 6 from
  // the origin.
  EXPECT_EQ(place_demo_layout(world, RulesProfile::ProductionV2), (Cell{40, 12}));
  EXPECT_EQ(world.object_at(Cell{40, 12}), Object::ClaySource);
  EXPECT_EQ(world.object_at(Cell{43, 12}), Object::Pottery);
  EXPECT_EQ(world.object_at(Cell{46, 12}), Object::Warehouse);
  // One command per non-empty cell of the pattern: 3 buildings and 4 roads.
  EXPECT_EQ(world.command_sequence, 7u);
}

// With origin x0, the branches occupy x0 + 7 to x0 + 9 on rows y - 1 and y + 1. The closed cell
// (19, 4) therefore rules out x0 = 10, 11 and 12, and the first fit is x0 = 13.
TEST(DemoSearch, SettlementSkipsAPlaceWithABlockedBranch) {
  Mask mask;
  mask.open(10, 30, 5);
  mask.open(17, 40, 4);
  mask.open(17, 40, 6);
  mask.close(19, 4);  // a branch household of x = 10; the roads of x = 11 and x = 12
  EXPECT_EQ(find_demo_origin(world_with(mask, RulesProfile::SettlementV4), RulesProfile::SettlementV4),
            (Cell{13, 5}));
}

// The industry pattern spans rows y - 2 to y + 2. Its top row is empty but must still lie in the
// grid, so on open rows 0..4 the origin row is 2.
TEST(DemoSearch, IndustryNeedsItsEmptyTopRowInsideTheGrid) {
  Mask mask;
  for (int y = 0; y < 5; ++y) mask.open(0, 20, y);
  EXPECT_EQ(find_demo_origin(world_with(mask, RulesProfile::IndustryV5), RulesProfile::IndustryV5),
            (Cell{0, 2}));
  // A height of 4 leaves no row y with both y - 2 and y + 2 inside the grid. The 5-wide world
  // cannot hold the 6-cell logistics row.
  const World short_world(20, 4, std::vector<std::uint8_t>(80, 1), RulesProfile::IndustryV5);
  EXPECT_EQ(find_demo_origin(short_world, RulesProfile::IndustryV5), std::nullopt);
  const World narrow_world(5, 20, std::vector<std::uint8_t>(100, 1), RulesProfile::LogisticsV1);
  EXPECT_EQ(find_demo_origin(narrow_world, RulesProfile::LogisticsV1), std::nullopt);
}

// Every profile meets an all-closed mask. Placement must throw that profile's message before
// issuing any command, so the command count stays 0.
TEST(DemoSearch, NoPlaceGivesTheProfilesMessage) {
  const Mask closed;
  struct Case {
    RulesProfile rules;
    const char* message;
  };
  const Case cases[] = {
      {RulesProfile::LogisticsV1, "no suitable straight sandbox-buildable row for demo"},
      {RulesProfile::ProductionV2, "no suitable straight sandbox-buildable row for demo"},
      {RulesProfile::HouseholdV3, "no suitable straight sandbox-buildable row for demo"},
      {RulesProfile::SettlementV4,
       "no suitable 11x3 sandbox-buildable branch pattern for settlement demo"},
      {RulesProfile::IndustryV5, "no suitable 11x5 sandbox-buildable industry branch pattern"},
  };
  for (const Case& c : cases) {
    World world = world_with(closed, c.rules);
    EXPECT_THROW_MSG(place_demo_layout(world, c.rules), std::runtime_error, c.message);
    EXPECT_EQ(world.command_sequence, 0u);
  }
}

// The objects of the 11 x 5 cells from (x0, y0 - 2), one string per row: W workshop,
// S warehouse, C clay source, P pottery, H household, R road, '.' empty.
std::vector<std::string> picture(const World& world, Cell origin) {
  std::vector<std::string> rows;
  // Spans y0 - 2 to y0 + 2 so the five rows of the industry pattern fit. Smaller patterns leave
  // rows of dots.
  for (int y = origin.y - 2; y <= origin.y + 2; ++y) {
    std::string row;
    for (int x = origin.x; x < origin.x + 11; ++x) {
      // Picks the letter by the Object value, whose order Empty, Road, Workshop, Warehouse, Clay
      // source, Pottery, Household matches '.', R, W, S, C, P, H.
      row += ".RWSCPH"[static_cast<int>(world.object_at(Cell{x, y}))];
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(DemoPlacement, EveryPatternThroughNormalCommands) {
  struct Case {
    RulesProfile rules;
    std::vector<std::string> rows;
    std::uint64_t commands;
    const char* status;
  };
  // Each command count equals the pattern's non-empty cells. For example, settlement has 3 + 11 +
  // 3 = 17, and industry has 3 + 11 + 5 + 7 = 26.
  const Case cases[] = {
      {RulesProfile::LogisticsV1,
       {"...........", "...........", "WRRRRS.....", "...........", "..........."},
       6, "Demo placed through normal commands"},
      {RulesProfile::ProductionV2,
       {"...........", "...........", "CRRPRRS....", "...........", "..........."},
       7, "Production demo placed through normal commands"},
      {RulesProfile::HouseholdV3,
       {"...........", "...........", "CRRPRRSRRH.", "...........", "..........."},
       10, "Production demo placed through normal commands"},
      {RulesProfile::SettlementV4,
       {"...........", ".......RRH.", "CRRPRRSRRRH", ".......RRH.", "..........."},
       17, "Three-house settlement demo placed through normal commands"},
      {RulesProfile::IndustryV5,
       {"...........", ".......RRH.", "CRRPRRSRRRH", "..R...RRRH.", "CRRPRRR...."},
       26, "Two-source, two-pottery industry demo placed"},
  };
  for (const Case& c : cases) {
    Mask mask;
    // Columns 30 to 60 of rows 20 to 39 are open, which is room for every pattern; row 19 stays
    // closed.
    for (int y = 20; y < 40; ++y) mask.open(30, 60, y);
    World world = world_with(mask, c.rules);
    const Cell origin = place_demo_layout(world, c.rules);
    // The industry pattern's empty top row may lie on unbuildable row 19.
    const Cell expected_origin =
        c.rules == RulesProfile::IndustryV5 || c.rules == RulesProfile::SettlementV4 ? Cell{30, 21}
                                                                                     : Cell{30, 20};
    // Settlement also starts on row 21, because its upper branch on y - 1 must be buildable and
    // row 19 is not.
    EXPECT_EQ(origin, expected_origin) << simulation::rules_profile_name(c.rules);
    EXPECT_EQ(picture(world, origin), c.rows) << simulation::rules_profile_name(c.rules);
    EXPECT_EQ(world.command_sequence, c.commands);
    // The road revision is expected to rise once per command, buildings included, and so ends
    // equal to the command count.
    EXPECT_EQ(world.road_revision, c.commands);
    // HouseholdV3 shares the production status text.
    EXPECT_STREQ(demo_status(c.rules), c.status);
  }
}

TEST(DemoPlacement, ARefusedCommandIsAnInternalError) {
  Mask mask;
  mask.open(0, 20, 0);
  World world = world_with(mask, RulesProfile::LogisticsV1);
  // A refused command is reported as a logic_error, unlike the runtime_error thrown when no place
  // exists.
  ASSERT_TRUE(world.execute({simulation::CommandType::PlaceWorkshop, Cell{15, 0}}).accepted);
  // The search sees free cells, but the world already has its one workshop.
  EXPECT_THROW_MSG(place_demo_layout(world, RulesProfile::LogisticsV1), std::logic_error,
                   "demo workshop placement failed");
}

}  // namespace
}  // namespace dunmarrow::sandbox_ui
