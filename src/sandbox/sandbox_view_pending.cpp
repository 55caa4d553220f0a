// Plain bodies for the sandbox view's event handling, frame drawing and visual profile
// setters, enough to run the view and its save keys until the full input, drawing and
// profile code replaces them.
#include "sandbox/sandbox_view.h"

namespace dunmarrow {

void SandboxView::set_walker_visuals(const std::filesystem::path& path) { walker_visuals_path = path; }
void SandboxView::set_building_visuals(const std::filesystem::path& path) {
  building_visuals_path = path;
}
void SandboxView::set_road_visuals(const std::filesystem::path& path) { road_visuals_path = path; }

void SandboxView::handle_event(const SDL_Event& event, bool& running) {
  switch (event.type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      cancel_gesture();
      if (menu_mode) {
        menu_requested = true;
      } else {
        running = false;
      }
      break;
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      cancel_gesture();
      update_layout(true);
      break;
    case SDL_EVENT_KEY_DOWN:
      if (event.key.repeat) break;
      if (event.key.key == SDLK_F5) perform_action(sandbox_ui::Action::Save);
      if (event.key.key == SDLK_F9) perform_action(sandbox_ui::Action::Load);
      break;
    default:
      break;
  }
}

bool SandboxView::render() {
  update_layout(true);
  if (!SDL_SetRenderDrawColor(renderer, 22, 26, 32, 255) || !SDL_RenderClear(renderer)) return false;
  if (SDL_GetRenderTarget(renderer) != nullptr) return true;
  return SDL_RenderPresent(renderer);
}

}  // namespace dunmarrow
