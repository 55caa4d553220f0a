// Fixed display texts of the simulation's enumerations.
#include <cstdint>

#include "simulation/types.h"

namespace dunmarrow::simulation {

// The switch is on the underlying number, so any value outside the five listed cases gets the
// default text.
const char* rules_profile_name(RulesProfile rules) {
  switch (static_cast<std::uint32_t>(rules)) {
    case 0: return "sandbox-logistics-v1";
    case 1: return "sandbox-production-v2";
    case 2: return "sandbox-household-v3";
    case 3: return "sandbox-settlement-v4";
    case 4: return "sandbox-industry-v5";
    default: return "unknown";
  }
}

// Courier-specific wording for phases 0 to 2; delivery_phase_name gives general wording for the
// same three values.
const char* courier_phase_name(CourierPhase phase) {
  switch (static_cast<std::uint32_t>(phase)) {
    case 0: return "At workshop";
    case 1: return "To warehouse";
    case 2: return "Returning";
    default: return "Unknown";
  }
}

const char* delivery_phase_name(CourierPhase phase) {
  switch (static_cast<std::uint32_t>(phase)) {
    case 0: return "Idle at source";
    case 1: return "Delivering";
    case 2: return "Returning";
    default: return "Unknown";
  }
}

}  // namespace dunmarrow::simulation
