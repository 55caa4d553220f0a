// The map browser's list page, keys and clicks, and opening and closing a map.
#include "viewers/map_browser.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <utility>

#include "maps/stored_map_session.h"
#include "platform/terminal_text.h"

namespace dunmarrow {
namespace {

// Lists the catalog's maps a page at a time and, once one is opened, passes events, updates and
// frames to a MapDebugView until Escape or a failure closes it and the list returns. `selected`
// indexes both `catalog.entries` and `statuses`, which the constructor sizes alike, and
// `last_error` is shown at the foot of the list page until a selection move or a successful open
// clears it. `initialize` must run before `open_selected`, which refuses to open anything without
// a renderer. `close_map` puts back the browser's title, which the open view replaces with its
// own.
constexpr const char* browser_title = "Dunmarrow map browser";
constexpr SDL_Color text_colour{235, 240, 245, 255};
constexpr SDL_Color selected_colour{255, 220, 200, 255};
constexpr SDL_Color row_colour{210, 215, 200, 255};
constexpr SDL_Color error_colour{255, 130, 130, 255};
// Where the list's rows are drawn, which is also where clicks pick them.
constexpr double list_top = 96.0;
// With list_top, turns a click's y into a row: y = 150 gives floor((150 - 96) / 32) = row 1.
constexpr double row_height = 32.0;

// Keeps the length: every byte outside printable ASCII becomes "?".
std::string ascii_label(std::string text) {
  // Each char is compared as unsigned, so bytes from 0x80 up count as above 0x7E instead of
  // negative.
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) c = '?';
  }
  return text;
}

}  // namespace

// One "not_checked" per entry, so statuses[i] exists for every catalog index that `selected` can
// reach.
MapBrowser::MapBrowser(maps::MapCatalog catalog_in, maps::FootprintPolicy policy,
                       maps::StoredGraphicsProfile profile)
    : catalog(std::move(catalog_in)),
      footprint_policy(policy),
      graphics_profile(profile),
      statuses(catalog.entries.size(), "not_checked") {}

// Shuts down any open view before the browser's members are destroyed.
MapBrowser::~MapBrowser() { close_map(); }

void MapBrowser::initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer) {
  window = sdl_window;
  renderer = sdl_renderer;
  if (window != nullptr) SDL_SetWindowTitle(window, browser_title);
}

void MapBrowser::drop_view() {
  if (view) {
    view->shutdown();
    view.reset();
  }
}

void MapBrowser::close_map() {
  drop_view();
  // The open view has set its own title, so the browser's is restored here.
  if (window != nullptr) SDL_SetWindowTitle(window, browser_title);
}

void MapBrowser::shutdown() {
  close_map();
  window = nullptr;
  renderer = nullptr;
}

bool MapBrowser::open_selected() {
  // An empty catalog leaves selected at 0 with no entries, so this also covers it; neither the
  // status nor last_error changes.
  if (selected >= catalog.entries.size() || renderer == nullptr) return false;
  // Only one view is kept, so any open map is shut down before the next load.
  close_map();
  const maps::MapCatalogEntry& entry = catalog.entries[selected];
  if (!entry.map_profile) {
    // An entry without a map profile is marked unsupported_profile when its container was valid
    // and load_failed when it was not.
    statuses[selected] = entry.container_valid ? "unsupported_profile" : "load_failed";
    last_error = entry.error.empty() ? "unsupported map profile" : entry.error;
    return false;
  }
  try {
    maps::StoredMapSession session = maps::load_stored_map_session(
        catalog.root, entry.relative_path, footprint_policy, graphics_profile);
    // The view is always made in StoredGraphicsPreview mode without terrain bindings; its
    // constructor throws when the map's geometry is unsupported, and the handler below catches
    // that.
    auto opened = std::make_unique<MapDebugView>(std::move(session.map), maps::RawLayer::TerrainRaw,
                                                 maps::MapViewMode::StoredGraphicsPreview,
                                                 std::nullopt, std::move(session.plan));
    // The view is stored before initialize, so if initialize throws, close_map in the handler
    // still shuts it down.
    view = std::move(opened);
    view->initialize(window, renderer);
    last_error.clear();
    return true;
  } catch (const std::exception& error) {
    statuses[selected] = "load_failed";
    last_error = error.what();
    std::ostringstream line;
    line << "Map browser load failed: " << std::quoted(entry.relative_path.string()) << ": " << last_error;
    std::cerr << platform::terminal_text(line.str()) << '\n';
    close_map();
    return false;
  }
}

void MapBrowser::handle_event(const SDL_Event& event, bool& running) {
  if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
    running = false;
    return;
  }
  // While a map is open, Escape returns to the list; the view never receives that key, so its own
  // Escape handling, which would stop the program, is not reached from here.
  if (view) {
    if (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE) {
      close_map();
      return;
    }
    try {
      view->handle_event(event, running);
    } catch (const std::exception& error) {
      // An exception from the view marks the selected entry render_failed and drops back to the
      // list.
      statuses[selected] = "render_failed";
      last_error = error.what();
      close_map();
    }
    return;
  }
  const std::uint64_t count = catalog.entries.size();
  if (event.type == SDL_EVENT_KEY_DOWN) {
    // Held keys send repeat events; skipping them moves the selection one row per press.
    if (event.key.repeat) return;
    switch (event.key.key) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER: open_selected(); return;
      case SDLK_ESCAPE: running = false; return;
      case SDLK_PAGEUP:
        // The guard keeps the unsigned subtraction from wrapping: selected 20 goes to 5, selected
        // 10 goes to 0.
        selected = selected < map_browser_page_size ? 0 : selected - map_browser_page_size;
        break;
      case SDLK_PAGEDOWN:
        // Clamps to the last entry: selected 20 of 30 entries gives min(35, 29) = 29.
        if (count > 0) selected = std::min(selected + map_browser_page_size, count - 1);
        break;
      case SDLK_DOWN:
        if (selected + 1 < count) ++selected;
        break;
      case SDLK_UP:
        if (selected > 0) --selected;
        break;
      // Other keys return before the clear below, so an error stays visible until the selection
      // moves.
      default: return;
    }
    last_error.clear();
    return;
  }
  if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN && event.button.button == SDL_BUTTON_LEFT) {
    float x = 0;
    float y = 0;
    if (!SDL_RenderCoordinatesFromWindow(renderer, event.button.x, event.button.y, &x, &y)) return;
    // Written as a negation so a NaN coordinate is rejected too.
    if (!(y >= list_top)) return;
    const double row = std::floor((static_cast<double>(y) - list_top) / row_height);
    // Clicks address the page on screen, which starts at the page boundary below selected:
    // selected 17 gives page_start 15, so row 2 picks index 17.
    const std::uint64_t page_start = selected / map_browser_page_size * map_browser_page_size;
    if (row >= static_cast<double>(map_browser_page_size)) return;
    const std::uint64_t index = page_start + static_cast<std::uint64_t>(row);
    if (index >= count) return;
    selected = index;
    last_error.clear();
    // The first click of a double click has already selected the row, so the second opens that
    // same entry.
    if (event.button.clicks >= 2) open_selected();
  }
}

void MapBrowser::update(double frame_time) {
  if (view) view->update(frame_time);
}

bool MapBrowser::render() {
  if (view) {
    try {
      // A finished frame records whether the stored plan covered every cell.
      if (view->render()) {
        if (const maps::StoredGraphicsPlan* plan = view->stored_plan()) {
          statuses[selected] =
              plan->covered_cells() == plan->cells.size() ? "snapshot_complete" : "snapshot_partial";
        }
        return true;
      }
      // A false render means an SDL call failed, so SDL's error text is kept.
      last_error = SDL_GetError();
    } catch (const std::exception& error) {
      last_error = error.what();
    }
    // Both failure paths mark the entry render_failed and close the map, and the list is drawn in
    // the same frame.
    statuses[selected] = "render_failed";
    close_map();
  }
  return render_list();
}

std::vector<MapBrowser::ListLine> MapBrowser::list_lines(int output_height) const {
  std::vector<ListLine> lines;
  std::string header = "DUNMARROW MAPS | PROFILE ";
  header += maps::stored_graphics_profile_name(graphics_profile);
  header += " | POLICY ";
  header += maps::footprint_policy_name(footprint_policy);
  lines.push_back({12, text_colour, header});
  lines.push_back({36, text_colour, "ARROWS / PAGE UP-DOWN SELECT | ENTER OR DOUBLE CLICK OPEN | ESC QUIT"});
  const std::uint64_t count = catalog.entries.size();
  lines.push_back({60, text_colour,
                   std::to_string(count) + " MAP FILES | " +
                       (count == 0 ? std::string("NO SELECTION")
                                   : "SELECTED " + std::to_string(selected + 1))});
  const std::uint64_t page_start = selected / map_browser_page_size * map_browser_page_size;
  for (std::uint64_t row = 0; row < map_browser_page_size; ++row) {
    const std::uint64_t index = page_start + row;
    if (index >= count) break;
    const maps::MapCatalogEntry& entry = catalog.entries[index];
    const std::string path = entry.relative_path.string();
    std::string line = index == selected ? "> " : "  ";
    // The path is cut to 70 bytes before non-ASCII bytes are replaced.
    line += ascii_label(path.substr(0, 70));
    line += " | SIZE ";
    line += entry.declared_map_size ? std::to_string(*entry.declared_map_size) : "?";
    line += " | " + statuses[index];
    lines.push_back({static_cast<float>(list_top + row_height * static_cast<double>(row)),
                     index == selected ? selected_colour : row_colour, line});
  }
  if (!last_error.empty()) {
    // The error sits 36 px above the bottom of the output, cut to 115 bytes.
    lines.push_back({static_cast<float>(output_height - 36), error_colour,
                     ascii_label(last_error.substr(0, 115))});
  }
  return lines;
}

bool MapBrowser::render_list() {
  int width = 0;
  int height = 0;
  // Any failed SDL step stops the frame and returns false without presenting.
  if (!SDL_GetCurrentRenderOutputSize(renderer, &width, &height)) return false;
  if (!SDL_SetRenderDrawColor(renderer, 17, 21, 28, 255) || !SDL_RenderClear(renderer)) return false;
  for (const ListLine& line : list_lines(height)) {
    if (!SDL_SetRenderDrawColor(renderer, line.colour.r, line.colour.g, line.colour.b, line.colour.a) ||
        !SDL_RenderDebugText(renderer, 16.0f, line.y, line.text.c_str())) {
      return false;
    }
  }
  return SDL_RenderPresent(renderer);
}

}  // namespace dunmarrow
