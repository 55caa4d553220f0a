// The map browser: every standalone map of the data folder in pages of fifteen with a
// status word each, and the selected map opened in a stored-graphics map debug view.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maps/graphics_registration.h"
#include "maps/map_catalog.h"
#include "maps/stored_graphics_plan.h"
#include "viewers/map_debug_view.h"

namespace dunmarrow {

inline constexpr std::uint64_t map_browser_page_size = 15;

class MapBrowser {
 public:
  // One text line of the list page, drawn at x = 16.
  struct ListLine {
    float y = 0;
    SDL_Color colour{};
    std::string text;
  };

  MapBrowser(maps::MapCatalog catalog, maps::FootprintPolicy footprint_policy,
             maps::StoredGraphicsProfile graphics_profile);
  MapBrowser(const MapBrowser&) = delete;
  MapBrowser& operator=(const MapBrowser&) = delete;
  ~MapBrowser();

  void initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer);
  void handle_event(const SDL_Event& event, bool& running);
  void update(double frame_time);
  // The open map's frame, or the list page; false when an SDL call of the list page failed.
  bool render();
  // True when a map was opened; a failure is recorded in the entry's status and last_error.
  bool open_selected();
  void close_map();
  void shutdown();

  // The list page's text for an output of the given height.
  std::vector<ListLine> list_lines(int output_height) const;

  maps::MapCatalog catalog;
  maps::FootprintPolicy footprint_policy;
  maps::StoredGraphicsProfile graphics_profile;
  std::vector<std::string> statuses;
  std::uint64_t selected = 0;
  std::string last_error;
  std::unique_ptr<MapDebugView> view;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;

 private:
  void drop_view();
  bool render_list();
};

}  // namespace dunmarrow
