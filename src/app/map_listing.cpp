// The map listing report of a data folder.
#include "app/map_listing.h"

#include <exception>
#include <string>

#include "checks/check_environment.h"
#include "platform/terminal_text.h"

namespace dunmarrow::app {
namespace {

template <typename Number>
nlohmann::json number_or_null(const std::optional<Number>& number) {
  return number ? nlohmann::json(*number) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json map_catalog_report(const maps::MapCatalog& catalog) {
  nlohmann::json entries = nlohmann::json::array();
  for (const maps::MapCatalogEntry& entry : catalog.entries) {
    entries.push_back({
        {"container_valid", entry.container_valid},
        {"declared_map_size", number_or_null(entry.declared_map_size)},
        {"error", entry.error},
        {"file_bytes", number_or_null(entry.file_bytes)},
        {"map_profile", entry.map_profile},
        {"relative_path", entry.relative_path.string()},
        {"render_status", "not_checked"},
    });
  }
  // nlohmann's objects keep their keys in std::string order, which is byte order.
  return {{"entries", std::move(entries)}, {"scan_errors", catalog.scan_errors}, {"schema", map_catalog_schema}};
}

int write_map_listing(const maps::MapCatalog& catalog, std::ostream& out, std::ostream& err) {
  std::string line;
  try {
    // Compact, and UTF-8 written as it is; a name that is not UTF-8 is still listed, with
    // U+FFFD for its bad bytes, rather than losing the whole listing.
    line = map_catalog_report(catalog).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& failure) {
    err << platform::terminal_text(failure.what()) << '\n';
    return 1;
  }
  if (!checks::write_report_line(out, line)) {
    err << "The map listing could not be written to standard output\n";
    return 1;
  }
  return catalog.scan_errors.empty() ? 0 : 1;
}

int run_map_listing(const std::filesystem::path& data_folder, std::ostream& out, std::ostream& err) {
  maps::MapCatalog catalog;
  try {
    catalog = maps::discover_standalone_maps(data_folder);
  } catch (const std::exception& failure) {
    err << platform::terminal_text(failure.what()) << '\n';
    return 1;
  }
  return write_map_listing(catalog, out, err);
}

}  // namespace dunmarrow::app
