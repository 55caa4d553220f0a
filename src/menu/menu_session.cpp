// The menu session's state machine, its actions and the hosting of sandbox views.
#include "menu/menu_session.h"

namespace dunmarrow::menu {

MenuSession::MenuSession(std::filesystem::path requested_data_folder,
                         std::filesystem::path app_folder,
                         std::unique_ptr<DialogAdapter> dialog_adapter)
    : requested_data_root(std::move(requested_data_folder)),
      app_root(std::move(app_folder)),
      dialogs(std::move(dialog_adapter)),
      inbox(std::make_shared<Inbox>()) {}

MenuSession::~MenuSession() { shutdown(); }

void MenuSession::initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer) {
  window = sdl_window;
  renderer = sdl_renderer;
}

void MenuSession::handle_event(const SDL_Event&) {}
void MenuSession::advance() {}
void MenuSession::update(double) {}
void MenuSession::shutdown() {}
void MenuSession::activate_button(std::int32_t action) { queued_action = action; }
std::optional<SDL_FPoint> MenuSession::point(float, float) const { return std::nullopt; }
float MenuSession::menu_scale() const { return 1.5F; }
bool MenuSession::unsaved_progress(const SandboxView&) { return false; }

std::string data_error(const std::exception& error) { return error.what(); }

}  // namespace dunmarrow::menu
