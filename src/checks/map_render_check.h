// The headless map render check: one standalone map drawn in the stored-graphics map debug
// view on a hidden software-rendered window, its plan cross-checked, one JSON report line.
#pragma once

#include <filesystem>
#include <iostream>
#include <ostream>

#include "maps/graphics_registration.h"
#include "maps/stored_graphics_plan.h"

namespace dunmarrow {

// Writes the report line to out in every case and, after a failure, one line to err; the
// result is 0 for a complete or partial snapshot, else 1. Nothing escapes it.
int run_map_render_check(const std::filesystem::path& data_folder, const std::filesystem::path& map_path,
                         maps::FootprintPolicy policy, maps::StoredGraphicsProfile profile,
                         std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace dunmarrow
