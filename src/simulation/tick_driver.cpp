// The tick driver: frame time to whole world ticks.
#include "simulation/tick_driver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dunmarrow::simulation {

namespace {

// That is 20 ticks per second of game time at speed 1.
constexpr double seconds_per_tick = 0.05;
constexpr double max_frame_seconds = 0.25;
// At speed 4 a clamped 0.25 s frame gives 1.0 s, which this cap cuts to 0.4 s: exactly eight
// ticks, matching max_ticks_per_update.
constexpr double max_held_seconds = 0.4;
// Makes three updates of 1/60 s at speed 1 yield exactly one tick.
constexpr double tolerance = 1e-12;
constexpr int max_ticks_per_update = 8;

}  // namespace

// Ignores the frame while paused, or when its time is non-finite or not positive; otherwise adds
// the clamped frame time multiplied by the speed, then runs at most eight ticks.
void TickDriver::update(double frame_seconds, World& world) {
  if (paused || !std::isfinite(frame_seconds) || frame_seconds <= 0.0) {
    return;
  }
  accumulator = std::min(max_held_seconds, std::fma(std::min(frame_seconds, max_frame_seconds),
                                                    static_cast<double>(speed), accumulator));
  for (int i = 0; i < max_ticks_per_update; ++i) {
    // Three 1/60 s sums can land just below 0.05, and the tolerance still lets that tick run.
    if (accumulator + tolerance < seconds_per_tick) {
      break;
    }
    accumulator -= seconds_per_tick;
    world.tick();
  }
  // A subtraction made within the tolerance can leave a tiny negative remainder, which is clamped
  // to zero here.
  accumulator = std::max(accumulator, 0.0);
}

void TickDriver::toggle_pause() {
  // Pausing and resuming both discard leftover time, so resuming never starts with a burst of
  // ticks.
  paused = !paused;
  accumulator = 0.0;
}

void TickDriver::set_speed(int new_speed) {
  if (new_speed != 1 && new_speed != 2 && new_speed != 4) {
    throw std::invalid_argument("sandbox speed must be 1, 2 or 4");
  }
  speed = new_speed;
}

void TickDriver::step_once(World& world) {
  // Single steps happen only while paused; a running driver ignores the call.
  if (paused) {
    world.tick();
  }
}

}  // namespace dunmarrow::simulation
