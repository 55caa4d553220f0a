// The headless sandbox check and the sandbox routing check: a demo sandbox on a real map in
// a hidden window, one JSON report line on out and an exit status.
#pragma once

#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>

#include "checks/sandbox_check_run.h"
#include "simulation/types.h"

namespace dunmarrow {

// Runs the profile's fixed number of ticks with frames, milestones and balance tests, with
// a save and resume part way when resume is set; an empty profile path gives no profile.
// Writes the report line to out, or "Sandbox check failed: " and the message to err after a
// failure; returns 0 when the profile's pass rule holds, else 1. Nothing escapes it.
int run_sandbox_check(const std::filesystem::path& data_folder, const std::string& map,
                      simulation::RulesProfile rules, bool resume,
                      const std::filesystem::path& walker_profile,
                      const std::filesystem::path& building_profile,
                      const std::filesystem::path& road_profile, std::ostream& out = std::cout,
                      std::ostream& err = std::cerr);

// The road removal and repair under a walking courier on the production demo. Writes the
// report line to out, or "Sandbox routing check failed: " and the message to err; returns 0
// when the lockstep run stayed equal and valid and the courier delivered and came back.
int run_sandbox_routing_check(const std::filesystem::path& data_folder, const std::string& map,
                              std::ostream& out = std::cout, std::ostream& err = std::cerr);

namespace checks {

struct SandboxCheckRequest {
  std::filesystem::path data_folder;
  std::string map;  // relative to the data folder, as given; also the report's "map"
  simulation::RulesProfile rules = simulation::RulesProfile::LogisticsV1;
  bool resume = false;
  std::filesystem::path walker_profile;
  std::filesystem::path building_profile;
  std::filesystem::path road_profile;
};

// The entry points with their test seams.
int run_sandbox_check(const SandboxCheckRequest& request, std::ostream& out, std::ostream& err,
                      const CheckSeams& seams);
int run_sandbox_routing_check(const std::filesystem::path& data_folder, const std::string& map,
                              std::ostream& out, std::ostream& err, const CheckSeams& seams);

}  // namespace checks
}  // namespace dunmarrow
