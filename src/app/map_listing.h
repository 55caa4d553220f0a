// The map listing mode: the maps of a data folder as one compact JSON line.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "maps/map_catalog.h"

namespace dunmarrow::app {

inline constexpr const char* map_catalog_schema = "dunmarrow-map-catalog-v1";

nlohmann::json map_catalog_report(const maps::MapCatalog& catalog);

// Writes the report line and returns the exit status: 1 when the scan met errors or when the
// output fails, else 0. Text that is not UTF-8 shows its bad bytes as U+FFFD.
int write_map_listing(const maps::MapCatalog& catalog, std::ostream& out, std::ostream& err);

// Scans the folder and writes its listing; a failed scan writes its message alone.
int run_map_listing(const std::filesystem::path& data_folder, std::ostream& out, std::ostream& err);

}  // namespace dunmarrow::app
