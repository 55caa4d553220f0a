// What each state of the menu shows: its buttons, its texts and the drawing of a frame.
#include "menu/menu_session.h"

namespace dunmarrow::menu {

void MenuSession::rebuild_buttons() { buttons.clear(); }
std::vector<MenuSession::TextLine> MenuSession::text_lines(std::int32_t, std::int32_t) const {
  return {};
}
bool MenuSession::render() { return true; }

std::string selection_label(const char* name, const std::filesystem::path&) { return name; }
const char* rules_description(simulation::RulesProfile) { return ""; }
const char* state_title(MenuSession::State) { return ""; }
std::string footer_text() { return {}; }

}  // namespace dunmarrow::menu
