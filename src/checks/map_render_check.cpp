// The map render check's stages, cross-checks and report.
#include "checks/map_render_check.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "checks/check_environment.h"
#include "maps/map_catalog.h"
#include "maps/map_geometry.h"
#include "maps/stored_map_session.h"
#include "maps/veyrand_container.h"
#include "maps/veyrand_map.h"
#include "platform/terminal_text.h"
#include "render/sdl_handles.h"
#include "viewers/map_debug_view.h"

namespace dunmarrow {
namespace {

// The hidden window's size in pixels; the zoom event aims at its centre, and the report records
// both values as render_width and render_height.
constexpr int check_width = 1280;
constexpr int check_height = 720;
// Caps the stored_ids list written for each unregistered slot; stored_ids_truncated tells when the
// slot held more distinct ids than this.
constexpr std::size_t reported_id_limit = 256;
// At most this many example cells per unregistered slot, taken in plan cell order.
constexpr std::size_t example_limit = 4;

// Sends std::cout to standard error while the view prints its summaries, so that the
// report stays the only line on standard output.
class QuietStdout {
 public:
  // Points std::cout at standard error's buffer and keeps the old one; clear() drops any error
  // flags left from earlier output.
  QuietStdout() : saved_buffer(std::cout.rdbuf(std::cerr.rdbuf())) { std::cout.clear(); }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;
  ~QuietStdout() {
    // Runs on every exit from the scope, a throw included, so the report line in
    // run_map_render_check always goes to the real standard output.
    std::cout.rdbuf(saved_buffer);
    std::cout.clear();
  }

  std::streambuf* saved_buffer;
};

// The check's own SDL: window and renderer go before SDL is quit, in every path.
struct SdlCheck {
  SdlCheck() = default;
  SdlCheck(const SdlCheck&) = delete;
  SdlCheck& operator=(const SdlCheck&) = delete;
  // The renderer goes before the window it draws to, and both go before SDL_Quit; sdl_started is
  // set only after SDL_Init succeeds, so a failed init is never followed by a quit.
  ~SdlCheck() {
    renderer.reset();
    window.reset();
    if (sdl_started) SDL_Quit();
  }

  WindowHandle window;
  RendererHandle renderer;
  bool sdl_started = false;
};

// SDL's own error text becomes the exception message, which the catch in run_map_render_check
// copies into the report's error field.
[[noreturn]] void fail_with_sdl_error() { throw std::runtime_error(SDL_GetError()); }

// Lists the footprint sides each policy can place; for example EdgeByte4x4 gives [1, 2, 4]. A
// value outside the enum gives an empty array.
nlohmann::json supported_sides(maps::FootprintPolicy policy) {
  switch (policy) {
    case maps::FootprintPolicy::Disabled: return nlohmann::json::array({1});
    case maps::FootprintPolicy::Isolated:
    case maps::FootprintPolicy::EdgeByte: return nlohmann::json::array({1, 2});
    case maps::FootprintPolicy::EdgeByte4x4: return nlohmann::json::array({1, 2, 4});
  }
  return nlohmann::json::array();
}

// Checks that the footprints, their cells and the plan's counters tell one story, and
// writes the plan's counters into the report.
void cross_check(const maps::StoredGraphicsPlan& plan, nlohmann::json& report) {
  // Three tallies must agree: the status counts must add up to the cell count, the size histogram
  // to the footprint count, and the claimed cells to both the Rendered status count and
  // covered_cells().
  const std::map<std::string, std::uint64_t> status_counts = plan.status_counts();
  std::uint64_t status_sum = 0;
  for (const auto& [name, count] : status_counts) status_sum += count;
  const auto rendered_entry = status_counts.find(std::string(maps::stored_status_name(maps::StoredStatus::Rendered)));
  // A plan with no Rendered entry in its status counts counts as zero rendered cells.
  const std::uint64_t rendered_count = rendered_entry == status_counts.end() ? 0 : rendered_entry->second;
  const std::map<std::uint32_t, std::uint64_t> histogram = plan.footprint_histogram();
  std::uint64_t histogram_sum = 0;
  for (const auto& [side, count] : histogram) histogram_sum += count;

  std::set<std::uint64_t> claimed;
  std::set<std::uint64_t> required_assets;
  std::uint64_t footprints_rendered = 0;
  for (const maps::PlacedFootprint& footprint : plan.footprints) {
    required_assets.insert(footprint.asset_index);
    // A footprint must be square with side*side cells: a 2 by 2 footprint needs exactly 4 cell
    // positions.
    const std::uint64_t side = footprint.width;
    if (footprint.width != footprint.height || footprint.cells.size() != side * side) {
      throw std::runtime_error("stored graphics footprint shape disagrees");
    }
    // Only rendered footprints claim cells; the others still count toward the shape check and the
    // required assets.
    if (footprint.status != maps::StoredStatus::Rendered) continue;
    ++footprints_rendered;
    for (const std::uint64_t position : footprint.cells) {
      // A position past the end of plan.cells, or one that an earlier footprint already claimed
      // (insert returns false), throws.
      if (position >= plan.cells.size() || !claimed.insert(position).second) {
        throw std::runtime_error("stored graphics cell ownership disagrees");
      }
      const maps::StoredCell& cell = plan.cells[position];
      // Each claimed cell must point back at this footprint's instance and be marked Rendered
      // itself.
      if (cell.footprint_index != footprint.instance || cell.render_status != maps::StoredStatus::Rendered) {
        throw std::runtime_error("stored graphics cell ownership disagrees");
      }
    }
  }
  const std::uint64_t covered = plan.covered_cells();
  if (status_sum != plan.cells.size() || histogram_sum != plan.footprints.size() ||
      claimed.size() != rendered_count || rendered_count != covered) {
    throw std::runtime_error("stored graphics report counters disagree");
  }

  // covered equals the Rendered count, one of the status counts, which add up to the cell count,
  // so diagnostic_cells cannot underflow.
  const std::uint64_t candidates = plan.cells.size();
  report["candidate_cells"] = candidates;
  report["covered_cells"] = covered;
  report["diagnostic_cells"] = candidates - covered;
  report["status_counts"] = status_counts;

  // Evidence for each slot, gathered only from cells whose lookup found an unregistered slot; the
  // min starts at the largest value so the first cell sets it.
  struct SlotEvidence {
    std::uint64_t candidate_cells = 0;
    std::set<std::uint32_t> stored_ids;
    std::uint32_t min_local_index = 0xFFFFFFFFu;
    std::uint32_t max_local_index = 0;
    nlohmann::json examples = nlohmann::json::array();
  };
  std::map<std::uint32_t, SlotEvidence> slots;
  for (const maps::StoredCell& cell : plan.cells) {
    if (cell.lookup_status != maps::GraphicsIdStatus::UnregisteredSlot) continue;
    SlotEvidence& evidence = slots[cell.slot];
    ++evidence.candidate_cells;
    evidence.stored_ids.insert(cell.stored_id);
    evidence.min_local_index = std::min(evidence.min_local_index, cell.local_index);
    evidence.max_local_index = std::max(evidence.max_local_index, cell.local_index);
    if (evidence.examples.size() < example_limit) {
      evidence.examples.push_back({{"x", static_cast<std::uint32_t>(cell.cell.x)},
                                   {"y", static_cast<std::uint32_t>(cell.cell.y)},
                                   {"raw", cell.stored_id}});
    }
  }
  nlohmann::json unregistered = nlohmann::json::array();
  for (const auto& [slot, evidence] : slots) {
    nlohmann::json ids = nlohmann::json::array();
    for (const std::uint32_t id : evidence.stored_ids) {
      // stored_ids is ordered, so the 256 smallest ids are the ones kept.
      if (ids.size() == reported_id_limit) break;
      ids.push_back(id);
    }
    const bool truncated = ids.size() < evidence.stored_ids.size();
    unregistered.push_back({{"slot", slot},
                            {"candidate_cells", evidence.candidate_cells},
                            {"distinct_stored_ids", static_cast<std::uint64_t>(evidence.stored_ids.size())},
                            {"min_local_index", evidence.min_local_index},
                            {"max_local_index", evidence.max_local_index},
                            {"stored_ids", std::move(ids)},
                            {"stored_ids_truncated", truncated},
                            {"examples", evidence.examples}});
  }
  report["unregistered_slots"] = std::move(unregistered);

  nlohmann::json sizes = nlohmann::json::object();
  for (const auto& [side, count] : histogram) sizes[std::to_string(side)] = count;
  report["one_by_one_instances"] = plan.footprint_count(1);
  report["two_by_two_instances"] = plan.footprint_count(2);
  report["footprint_instances_planned"] = static_cast<std::uint64_t>(plan.footprints.size());
  report["footprint_instances_rendered"] = footprints_rendered;
  report["footprint_size_histogram"] = std::move(sizes);
  report["supported_footprint_sides"] = supported_sides(plan.footprint_policy);
  report["distinct_referenced_assets"] = static_cast<std::uint64_t>(plan.assets.size());
  report["distinct_required_assets"] = static_cast<std::uint64_t>(required_assets.size());
  report["decoded_assets"] = plan.decoded_assets;
  report["texture_uploads"] = plan.texture_uploads;
  report["logical_rgba_texture_bytes"] = plan.logical_texture_bytes;
  report["marker_deviations"] = plan.marker_deviations;
  report["unknown_bit_cells"] = plan.unknown_bit_cells;
  report["mask_mismatches"] = plan.mask_comparison.inside_offmap + plan.mask_comparison.outside_onmap;
  // These two stages hold only when each distinct asset that a footprint needs was decoded and
  // uploaded exactly once.
  report["stages"]["assets_decoded"] = plan.decoded_assets == required_assets.size();
  report["stages"]["textures_uploaded"] = plan.texture_uploads == required_assets.size();
}

// A wheel step of 6 at the window centre, (640, 360), handed to the view between the two frames so
// that the second frame is drawn after it.
SDL_Event zoom_event() {
  SDL_Event event{};
  event.type = SDL_EVENT_MOUSE_WHEEL;
  event.wheel.x = 0.0f;
  event.wheel.y = 6.0f;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouse_x = check_width / 2.0f;
  event.wheel.mouse_y = check_height / 2.0f;
  return event;
}

}  // namespace

int run_map_render_check(const std::filesystem::path& data_folder, const std::filesystem::path& map_path,
                         maps::FootprintPolicy policy, maps::StoredGraphicsProfile profile, std::ostream& out,
                         std::ostream& err) {
  // Every stage starts false and status starts as not_checked; each stage turns true only after
  // its call returns, so after a throw the stages show how far the run got.
  nlohmann::json report = {
      {"schema", "dunmarrow-map-render-check-v2"},
      {"relative_path", map_path.string()},
      {"status", "not_checked"},
      {"graphics_profile", maps::stored_graphics_profile_name(profile)},
      {"footprint_policy", maps::footprint_policy_name(policy)},
      {"original_game_comparison", false},
      {"stages",
       {{"file_discovered", false},
        {"container_valid", false},
        {"map_profile_read", false},
        {"geometry_supported", false},
        {"graphics_plan_created", false},
        {"assets_decoded", false},
        {"textures_uploaded", false},
        {"render_frames", false}}},
  };
  nlohmann::json& stages = report["stages"];

  try {
    const std::filesystem::path resolved = maps::resolve_map_path(data_folder, map_path);
    stages["file_discovered"] = true;
    const maps::VeyrandContainer container = maps::VeyrandContainer::open(resolved);
    stages["container_valid"] = true;
    // A multipart map leaves container_valid true and map_profile_read false, which the catch
    // turns into unsupported_profile.
    if (container.multipart) throw std::runtime_error("render check requires standalone map");
    const maps::ParsedVeyrandMap parsed = maps::read_veyrand_map(container, 0);
    stages["map_profile_read"] = true;
    report["declared_map_size"] = parsed.declared_size;
    const maps::MapGeometry geometry(parsed.declared_size);
    stages["geometry_supported"] = geometry.supported;
    if (!geometry.supported) {
      // Status is set before the throw so that the catch keeps it.
      report["status"] = "unsupported_profile";
      throw std::runtime_error("unsupported map geometry");
    }
    std::optional<maps::StoredMapSession> session =
        maps::load_stored_map_session(data_folder, map_path, policy, profile);
    stages["graphics_plan_created"] = true;

    SdlCheck sdl;
    // This one hint is checked: unlike use_headless_sdl_drivers, a refusal stops the run here.
    if (!SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE)) {
      throw std::runtime_error("cannot select SDL dummy video driver");
    }
    if (!SDL_Init(SDL_INIT_VIDEO)) fail_with_sdl_error();
    sdl.sdl_started = true;
    sdl.window.reset(SDL_CreateWindow("Dunmarrow render check", check_width, check_height, SDL_WINDOW_HIDDEN));
    if (!sdl.window) fail_with_sdl_error();
    sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), "software"));
    if (!sdl.renderer) fail_with_sdl_error();
    report["render_backend"] = SDL_GetRendererName(sdl.renderer.get());
    report["render_width"] = check_width;
    report["render_height"] = check_height;

    // The session's map and plan move into the view; the session is not used after this.
    MapDebugView view(std::move(session->map), maps::RawLayer::TerrainRaw, maps::MapViewMode::StoredGraphicsPreview,
                      std::nullopt, std::move(session->plan));
    {
      // Everything the view prints from initialize through shutdown goes to standard error; the
      // scope ends before any catch runs.
      QuietStdout quiet;
      view.initialize(sdl.window.get(), sdl.renderer.get());
      const maps::StoredGraphicsPlan* plan = view.stored_plan();
      if (plan == nullptr) throw std::logic_error("map debug view holds no stored graphics plan");
      cross_check(*plan, report);

      // The overview frame; its draw counts are read before the zoom changes them.
      if (!view.render()) fail_with_sdl_error();
      report["overview_texture_draws"] = view.stored_texture_draws();
      report["overview_diagnostic_draws"] = view.stored_diagnostic_draws();

      bool running = true;
      // handle_event needs a running flag; its value is not read afterwards.
      view.handle_event(zoom_event(), running);
      if (!view.render()) fail_with_sdl_error();
      report["zoom_texture_draws"] = view.stored_texture_draws();
      report["zoom_diagnostic_draws"] = view.stored_diagnostic_draws();
      stages["render_frames"] = true;

      const std::uint64_t covered = plan->covered_cells();
      // A plan with no cells at all is not a failure: 0 of 0 covered gives snapshot_complete.
      if (covered == 0 && !plan->cells.empty()) {
        // Not one cell drew: no snapshot to speak of, whatever the frames did.
        report["status"] = "render_failed";
        throw std::runtime_error("no stored graphics cell rendered");
      }
      // For example, 900 covered of 1000 cells gives snapshot_partial.
      report["status"] = covered == plan->cells.size() ? "snapshot_complete" : "snapshot_partial";
      view.shutdown();
    }
  } catch (const std::exception& failure) {
    // Used only when nothing set the status. A failed path lookup or open gives load_failed, a
    // failed map read gives unsupported_profile, a failed session load after the read gives
    // load_failed, and any failure after the plan exists gives render_failed.
    if (report["status"] == "not_checked") {
      if (stages["graphics_plan_created"] == true) {
        report["status"] = "render_failed";
      } else if (stages["container_valid"] == false || stages["map_profile_read"] == true) {
        report["status"] = "load_failed";
      } else {
        report["status"] = "unsupported_profile";
      }
    }
    // The raw text goes into the JSON, and the terminal line gets the filtered form.
    report["error"] = failure.what();
    err << "Map render check: " << platform::terminal_text(failure.what()) << '\n';
    err.flush();
  }

  // Compact output on one line; the replace handler turns invalid UTF-8 in the path or error text
  // into replacement characters instead of throwing.
  if (!checks::write_report_line(out, report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    err << "Map render check: the report could not be written to standard output\n" << std::flush;
    return 1;
  }
  // Only the two snapshot statuses exit with 0; every other status, and an unwritten report, exits
  // with 1.
  const std::string status = report["status"];
  return status == "snapshot_complete" || status == "snapshot_partial" ? 0 : 1;
}

}  // namespace dunmarrow
