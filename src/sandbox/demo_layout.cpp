// Finding and placing the demo layout of each rules profile.
#include "sandbox/demo_layout.h"

#include <cstddef>
#include <stdexcept>

namespace dunmarrow::sandbox_ui {

using simulation::Cell;
using simulation::CommandType;
using simulation::RulesProfile;

namespace {

// For every cell, the number of buildable cells from it to the right, itself included, so
// that every row segment of a pattern is one lookup.
class BuildableRuns {
 public:
  // Each row is scanned right to left, so a cell's run is one more than its right neighbour's, or
  // 0 when it is not buildable: a row of buildable, buildable, blocked, buildable gives 2, 1, 0,
  // 1. Non-positive sizes give an empty grid.
  explicit BuildableRuns(const simulation::World& world)
      : width_(world.width > 0 ? world.width : 0), height_(world.height > 0 ? world.height : 0) {
    runs_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    for (std::int32_t y = 0; y < height_; ++y) {
      std::int32_t run = 0;
      for (std::int32_t x = width_ - 1; x >= 0; --x) {
        run = world.buildable(Cell{x, y}) ? run + 1 : 0;
        runs_[index(x, y)] = run;
      }
    }
  }

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

  // True when the `length` cells from (x, y) to the right are all buildable; the caller
  // keeps (x, y) inside the grid.
  bool free(std::int32_t x, std::int32_t y, std::int32_t length) const {
    // A run never reaches past the right edge, so a true answer also means all `length` cells lie
    // inside the row.
    return runs_[index(x, y)] >= length;
  }

 private:
  std::size_t index(std::int32_t x, std::int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::int32_t> runs_;
};

// Cells used by the straight patterns of demo_commands: six by default, seven for production_row,
// and three more for the household row.
std::int32_t row_length(RulesProfile rules) {
  switch (rules) {
    case RulesProfile::ProductionV2: return 7;
    case RulesProfile::HouseholdV3: return 10;
    default: return 6;
  }
}

// Rows top to bottom, then x left to right; the first fit wins, and a length wider than the grid
// finds nothing.
std::optional<Cell> find_row(const BuildableRuns& runs, std::int32_t length) {
  for (std::int32_t y = 0; y < runs.height(); ++y) {
    for (std::int32_t x = 0; x + length <= runs.width(); ++x) {
      if (runs.free(x, y, length)) return Cell{x, y};
    }
  }
  return std::nullopt;
}

std::optional<Cell> find_settlement(const BuildableRuns& runs) {
  for (std::int32_t t = 0; t + 3 <= runs.height(); ++t) {
    for (std::int32_t x = 0; x + 11 <= runs.width(); ++x) {
      // Main row t + 1 spans x to x + 10; rows t and t + 2 hold the roads and the house at x + 7
      // to x + 9 that settlement_houses places above and below it.
      if (runs.free(x, t + 1, 11) && runs.free(x + 7, t, 3) && runs.free(x + 7, t + 2, 3)) {
        return Cell{x, t + 1};
      }
    }
  }
  return std::nullopt;
}

std::optional<Cell> find_industry(const BuildableRuns& runs) {
  // The top row holds nothing but must lie inside the grid.
  for (std::int32_t t = 0; t + 5 <= runs.height(); ++t) {
    for (std::int32_t x = 0; x + 11 <= runs.width(); ++x) {
      // Row t + 2 is the main row and t + 1 holds the upper houses. Row t + 3 holds the link road
      // at x + 2, plus the link road and lower houses at x + 6 to x + 9. Row t + 4 holds the
      // second clay-to-pottery row from x to x + 6.
      if (runs.free(x, t + 2, 11) && runs.free(x + 7, t + 1, 3) && runs.free(x + 2, t + 3, 1) &&
          runs.free(x + 6, t + 3, 4) && runs.free(x, t + 4, 7)) {
        return Cell{x, t + 2};
      }
    }
  }
  return std::nullopt;
}

// The failure pointer is stored as is; every caller here passes a string literal.
void add(std::vector<DemoCommand>& commands, CommandType type, std::int32_t x, std::int32_t y,
         const char* failure) {
  commands.push_back(DemoCommand{simulation::Command{type, Cell{x, y}}, failure});
}

// Clay source, two roads, pottery, two roads, warehouse along the main row.
void production_row(std::vector<DemoCommand>& commands, Cell o, const char* failure) {
  add(commands, CommandType::PlaceClaySource, o.x, o.y, failure);
  add(commands, CommandType::PlaceRoad, o.x + 1, o.y, failure);
  add(commands, CommandType::PlaceRoad, o.x + 2, o.y, failure);
  add(commands, CommandType::PlacePottery, o.x + 3, o.y, failure);
  add(commands, CommandType::PlaceRoad, o.x + 4, o.y, failure);
  add(commands, CommandType::PlaceRoad, o.x + 5, o.y, failure);
  add(commands, CommandType::PlaceWarehouse, o.x + 6, o.y, failure);
}

void settlement_houses(std::vector<DemoCommand>& commands, Cell o, const char* failure) {
  // Continues the main row past production_row's warehouse at x + 6 with three roads and a house
  // at x + 10.
  add(commands, CommandType::PlaceRoad, o.x + 7, o.y, failure);
  add(commands, CommandType::PlaceRoad, o.x + 8, o.y, failure);
  add(commands, CommandType::PlaceRoad, o.x + 9, o.y, failure);
  add(commands, CommandType::PlaceHousehold, o.x + 10, o.y, failure);
  // One row above and one below the main row, each with roads at x + 7 and x + 8 and a house at x
  // + 9.
  for (const std::int32_t y : {o.y - 1, o.y + 1}) {
    add(commands, CommandType::PlaceRoad, o.x + 7, y, failure);
    add(commands, CommandType::PlaceRoad, o.x + 8, y, failure);
    add(commands, CommandType::PlaceHousehold, o.x + 9, y, failure);
  }
}

}  // namespace

std::optional<Cell> find_demo_origin(const simulation::World& world, RulesProfile rules) {
  // Built once per search and shared by the pattern scan.
  const BuildableRuns runs(world);
  switch (rules) {
    case RulesProfile::SettlementV4: return find_settlement(runs);
    case RulesProfile::IndustryV5: return find_industry(runs);
    default: return find_row(runs, row_length(rules));
  }
}

// Each text names the pattern that find_demo_origin searched for under the profile.
const char* demo_search_failure(RulesProfile rules) {
  switch (rules) {
    case RulesProfile::SettlementV4:
      return "no suitable 11x3 sandbox-buildable branch pattern for settlement demo";
    case RulesProfile::IndustryV5: return "no suitable 11x5 sandbox-buildable industry branch pattern";
    default: return "no suitable straight sandbox-buildable row for demo";
  }
}

// Every branch starts from the same origin, the leftmost cell of the main row; the larger profiles
// reuse production_row and settlement_houses, so their patterns extend the smaller ones.
std::vector<DemoCommand> demo_commands(RulesProfile rules, Cell o) {
  std::vector<DemoCommand> commands;
  switch (rules) {
    case RulesProfile::ProductionV2:
      production_row(commands, o, "production demo command failed");
      break;
    case RulesProfile::HouseholdV3: {
      const char* failure = "production demo command failed";
      production_row(commands, o, failure);
      add(commands, CommandType::PlaceRoad, o.x + 7, o.y, failure);
      add(commands, CommandType::PlaceRoad, o.x + 8, o.y, failure);
      add(commands, CommandType::PlaceHousehold, o.x + 9, o.y, failure);
      break;
    }
    case RulesProfile::SettlementV4: {
      const char* failure = "settlement demo command failed";
      production_row(commands, o, failure);
      settlement_houses(commands, o, failure);
      break;
    }
    case RulesProfile::IndustryV5: {
      const char* failure = "industry demo command failed";
      production_row(commands, o, failure);
      settlement_houses(commands, o, failure);
      // The second row lies two below the main row; the roads at x + 2 and x + 6 on the row
      // between join it to the main row.
      const std::int32_t y = o.y + 2;
      add(commands, CommandType::PlaceClaySource, o.x, y, failure);
      add(commands, CommandType::PlacePottery, o.x + 3, y, failure);
      add(commands, CommandType::PlaceRoad, o.x + 1, y, failure);
      add(commands, CommandType::PlaceRoad, o.x + 2, y, failure);
      add(commands, CommandType::PlaceRoad, o.x + 2, o.y + 1, failure);
      add(commands, CommandType::PlaceRoad, o.x + 4, y, failure);
      add(commands, CommandType::PlaceRoad, o.x + 5, y, failure);
      add(commands, CommandType::PlaceRoad, o.x + 6, y, failure);
      add(commands, CommandType::PlaceRoad, o.x + 6, o.y + 1, failure);
      break;
    }
    // Workshop, four roads and warehouse fill the six cells row_length gives by default.
    default:
      add(commands, CommandType::PlaceWorkshop, o.x, o.y, "demo workshop placement failed");
      for (std::int32_t k = 1; k <= 4; ++k) {
        add(commands, CommandType::PlaceRoad, o.x + k, o.y, "demo road placement failed");
      }
      add(commands, CommandType::PlaceWarehouse, o.x + 5, o.y, "demo warehouse placement failed");
      break;
  }
  return commands;
}

// ProductionV2 and HouseholdV3 share one status line.
const char* demo_status(RulesProfile rules) {
  switch (rules) {
    case RulesProfile::ProductionV2:
    case RulesProfile::HouseholdV3: return "Production demo placed through normal commands";
    case RulesProfile::SettlementV4: return "Three-house settlement demo placed through normal commands";
    case RulesProfile::IndustryV5: return "Two-source, two-pottery industry demo placed";
    default: return "Demo placed through normal commands";
  }
}

Cell place_demo_layout(simulation::World& world, RulesProfile rules) {
  const std::optional<Cell> origin = find_demo_origin(world, rules);
  // A failed search throws runtime_error; a refused command throws logic_error with that command's
  // text, and commands accepted before it are not undone here.
  if (!origin) throw std::runtime_error(demo_search_failure(rules));
  for (const DemoCommand& demo : demo_commands(rules, *origin)) {
    if (!world.execute(demo.command).accepted) throw std::logic_error(demo.failure);
  }
  return *origin;
}

}  // namespace dunmarrow::sandbox_ui
