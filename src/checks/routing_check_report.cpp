// The routing check's report line and exit rule.
#include <nlohmann/json.hpp>

#include "checks/sandbox_check_run.h"

namespace dunmarrow::checks {

// Builds one JSON object for the routing check. demo_origin is written as an [x, y] array, and
// schema is always the fixed routing-v1 name. nlohmann::json keeps object keys sorted, so the
// dumped line lists the keys in this order.
std::string routing_report_line(const RoutingReport& report) {
  const nlohmann::json line = {
      {"balances_valid", report.balances_valid},
      {"cargo_and_reservation_preserved", report.cargo_and_reservation_preserved},
      {"delivery_completed", report.delivery_completed},
      {"demo_origin", nlohmann::json::array({report.demo_origin.x, report.demo_origin.y})},
      {"frames_rendered", report.frames_rendered},
      {"future_removed", report.future_removed},
      {"map", report.map},
      {"per_tick_equal", report.per_tick_equal},
      {"protected_rejected", report.protected_rejected},
      {"return_completed", report.return_completed},
      {"road_repaired", report.road_repaired},
      {"saved_reparsed_restored", report.saved_reparsed_restored},
      {"schema", "dunmarrow-sandbox-routing-check-v1"},
      {"wait_reached", report.wait_reached},
  };
  // As the sandbox check's report: bad bytes of the map's path become U+FFFD.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only five fields decide the exit status. protected_rejected, road_repaired, future_removed,
// wait_reached, saved_reparsed_restored and cargo_and_reservation_preserved are reported but never
// fail the check.
bool routing_check_passes(const RoutingReport& report) {
  return report.per_tick_equal && report.balances_valid && report.delivery_completed &&
         report.return_completed && report.frames_rendered;
}

}  // namespace dunmarrow::checks
