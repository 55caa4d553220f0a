// Turns frame time into whole world ticks: 0.05 s per tick at speed 1, 2 or 4, with pause and single step.
#pragma once

#include <cstdint>

#include "simulation/world.h"

namespace dunmarrow::simulation {

struct TickDriver {
  // Game time in seconds (already multiplied by the speed) not yet turned into ticks.
  double accumulator = 0.0;
  bool paused = false;
  std::int32_t speed = 1;

  void update(double frame_seconds, World& world);
  void toggle_pause();
  void set_speed(int new_speed);
  void step_once(World& world);
};

}  // namespace dunmarrow::simulation
