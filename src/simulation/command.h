// Placement commands and the result of checking or executing one.
#pragma once

#include <cstdint>

#include "simulation/types.h"

namespace dunmarrow::simulation {

enum class CommandType : std::int32_t {
  PlaceRoad = 0,
  PlaceWorkshop = 1,
  PlaceWarehouse = 2,
  PlaceClaySource = 3,
  PlacePottery = 4,
  RemoveRoad = 5,
  PlaceHousehold = 6,
};

struct Command {
  CommandType type = CommandType::PlaceRoad;
  Cell cell;
};

struct CommandResult {
  bool accepted = false;
  bool changed = false;
  // A fixed English text with static storage.
  const char* message = "";
  std::uint64_t sequence = 0;
  std::uint64_t tick = 0;
};

}  // namespace dunmarrow::simulation
