// What each state of the menu shows: its buttons, its texts and the drawing of a frame.
//
// Everything is in menu units (render pixels / menu scale) and must fit the smallest window,
// 900 x 600 pixels or 600 x 400 units, above the status line (at least y 366 there). So the
// map and save screens keep their long texts in full-width lines at the top and put the
// list in a column of its own beside the buttons.
#include <algorithm>
#include <iostream>
#include <string_view>

#include "version/version.h"
#include "menu/menu_session.h"
#include "platform/terminal_text.h"

namespace dunmarrow::menu {

namespace {

using State = MenuSession::State;
using Button = MenuSession::Button;
using TextLine = MenuSession::TextLine;

// Each character advances 8 units, so fitted and the status wrap turn a width in units into
// columns by dividing by this value, and a text line is taken to be 8 units tall.
constexpr std::int32_t character = 8;  // SDL's debug text is 8 x 8
// Lines of a wrapped status, and the least space left above its first line.
constexpr std::int32_t status_pitch = 10;
// status_pitch exceeds the character height by 2, leaving a gap between wrapped lines; status_gap
// keeps the first status line off the lowest button or text.
constexpr std::int32_t status_gap = 2;

// The list column of the map and save screens, and the column of buttons beside it.
constexpr float list_x = 310.0F;
// Also the top of the visual-profile rows, so the list and those buttons start level at y 140.
constexpr float list_top = 140.0F;
constexpr float list_width = 280.0F;
constexpr float list_row_height = 18.0F;
// A pitch of 20 against a row height of 18 leaves 2 units between list rows; small buttons
// likewise get 4 between 20-unit rows at a pitch of 24.
constexpr float list_row_pitch = 20.0F;
constexpr float small_height = 20.0F;
constexpr float small_pitch = 24.0F;
// From x 40 a wide button ends at 288, short of the list column at 310.
constexpr float wide_button = 248.0F;

constexpr SDL_Color background{18, 27, 40, 255};
constexpr SDL_Color text_colour{230, 237, 244, 255};
// Buttons with enabled false, such as rows of unusable maps, are filled with disabled_colour.
constexpr SDL_Color enabled_colour{45, 84, 104, 255};
constexpr SDL_Color disabled_colour{42, 45, 50, 255};

// Drawn at y 124, just above the first visual row at 140.
constexpr std::string_view visual_heading = "Advanced visual previews (optional diagnostics)";

Button button(float x, float y, float w, float h, std::string label, std::int32_t action,
              bool enabled = true) {
  return Button{SDL_FRect{x, y, w, h}, std::move(label), action, enabled};
}

// The visual-profile rows shared by the map and save screens: each chooser above the
// button that clears its choice.
void append_visual_buttons(std::vector<Button>& out, const MenuSession& session) {
  namespace a = actions;
  // row(0) is 140 and row(5) is 260, so the last button ends at 280, above the Demo button at 284.
  const auto row = [](int index) { return list_top + small_pitch * static_cast<float>(index); };
  out.push_back(button(40, row(0), wide_button, small_height, "Choose walker JSON...",
                       a::choose_walker_profile));
  out.push_back(button(40, row(1), wide_button, small_height,
                       selection_label("Walker", session.walker_visuals_path),
                       a::clear_walker_profile));
  out.push_back(button(40, row(2), wide_button, small_height, "Building JSON...",
                       a::choose_building_profile));
  out.push_back(button(40, row(3), wide_button, small_height,
                       selection_label("Buildings", session.building_visuals_path),
                       a::clear_building_profile));
  out.push_back(
      button(40, row(4), wide_button, small_height, "Road JSON...", a::choose_road_profile));
  out.push_back(button(40, row(5), wide_button, small_height,
                       selection_label("Roads", session.road_visuals_path),
                       a::clear_road_profile));
}

// Row names are cut to 32 bytes, the last three replaced by "...".
std::string row_name(std::string name) {
  // A 40-byte name keeps its first 29 bytes plus "...", 32 in all.
  if (name.size() > 32) name = name.substr(0, 29) + "...";
  return name;
}

// A text cut to what fits between x and the right edge of the window, the last three kept
// characters replaced by "..." when it was cut.
std::string fitted(std::string text, std::int32_t x, std::int32_t width) {
  // Columns between x and the right edge: width 600 at x 280 leaves 40 characters; a negative room
  // is clamped to 0.
  const std::int64_t room = std::max<std::int64_t>(width - x, 0) / character;
  if (static_cast<std::int64_t>(text.size()) <= room) return text;
  const auto kept = static_cast<std::size_t>(room);
  // With fewer than 3 columns the text is cut without "...", and a room of 0 gives an empty
  // string.
  if (kept < 3) return text.substr(0, kept);
  return text.substr(0, kept - 3) + "...";
}

std::string first_characters(const std::string& text, std::int64_t count) {
  // A negative count gives an empty string rather than a huge size_t.
  return text.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
}

struct WrappedText {
  std::vector<std::string> lines;  // at least one
  // Set when part of the text was not shown; render reads it to decide whether to echo the status
  // to the terminal.
  bool cut = false;
};

// The text broken at spaces into lines of at most `columns` characters (a longer word is
// broken where the line ends), at most `room` lines; what does not fit ends the last line
// in "...".
WrappedText wrap_status(const std::string& text, std::int64_t columns, std::int64_t room) {
  WrappedText out;
  // No columns at all: one empty line, marked cut whenever there was anything to show.
  if (columns <= 0) {
    out.lines.emplace_back();
    out.cut = !text.empty();
    return out;
  }
  const auto width = static_cast<std::size_t>(columns);
  std::size_t start = 0;
  while (start < text.size()) {
    // On the last allowed line with more left than fits, the rest is cut: with 10 columns,
    // "abcdefghijklmno" becomes "abcdefg...".
    if (static_cast<std::int64_t>(out.lines.size()) + 1 == room && text.size() - start > width) {
      const std::string rest = text.substr(start);
      out.lines.push_back(width < 3 ? rest.substr(0, width) : rest.substr(0, width - 3) + "...");
      out.cut = true;
      return out;
    }
    std::size_t end = std::min(text.size(), start + width);
    std::size_t next = end;
    if (end < text.size()) {
      // rfind starts at end itself, so a space just past a full line still breaks there: "hello
      // world" with 5 columns gives "hello" and "world", the space dropped.
      const std::size_t space = text.rfind(' ', end);
      // Requiring the space after start keeps each line non-empty; a word longer than the line has
      // no such space and is broken at the width.
      if (space != std::string::npos && space > start) {
        end = space;
        next = space + 1;
      } else if (text[end] == ' ') {
        next = end + 1;
      }
    }
    out.lines.push_back(text.substr(start, end - start));
    start = next;
  }
  // Empty text still yields one line, keeping WrappedText's promise of at least one.
  if (out.lines.empty()) out.lines.emplace_back();
  return out;
}

}  // namespace

const char* rules_description(simulation::RulesProfile rules) {
  switch (rules) {
    case simulation::RulesProfile::LogisticsV1: return "Legacy prototype: goods delivery";
    case simulation::RulesProfile::ProductionV2: return "Legacy prototype: clay and pottery";
    case simulation::RulesProfile::HouseholdV3: return "Legacy prototype: one household";
    case simulation::RulesProfile::SettlementV4: return "Legacy prototype: four households";
    case simulation::RulesProfile::IndustryV5: return "Alpha default: complete industry loop";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

const char* state_title(State state) {
  switch (state) {
    case State::DataSetup:
    case State::MainMenu: return "Dunmarrow";
    case State::NewSandbox: return "New sandbox";
    case State::LoadSave: return "Load sandbox";
    case State::Loading: return "Loading...";
    // The default covers Confirm and Running.
    default: return "Unsaved progress";
  }
}

// Rebuilt on every call; text_lines cuts it to the status columns without "...".
std::string footer_text() {
  std::string footer = "Dunmarrow ";
  footer += version::display;
  footer += " | ";
  footer += version::target;
  footer += " | Clean-room reimplementation | rev ";
  footer += version::revision;
  footer += " | ";
  footer += version::build_type;
  return footer;
}

std::string selection_label(const char* name, const std::filesystem::path& path) {
  std::string value = "not selected";
  if (!path.empty()) {
    value = path.filename().string();
    // A 27-character file name keeps its first 15 characters plus "...", 18 in all.
    if (value.size() > 18) value = value.substr(0, 15) + "...";
  }
  return std::string(name) + ": " + value;
}

void MenuSession::append_list_rows(std::uint64_t selected, std::uint64_t& first,
                                   std::uint64_t count, std::int32_t first_action) {
  // The selected entry is the fifth row whenever it can be.
  first = selected >= 4 ? selected - 4 : 0;
  // Any other first_action is taken to mean the saves list.
  const bool maps_list = first_action == actions::first_map_row;
  // Stops after list_rows rows or at the end of the list; the window is not pulled back, so near
  // the end fewer rows appear.
  for (std::uint64_t i = 0; i < list_rows && first + i < count; ++i) {
    const std::uint64_t entry = first + i;
    std::string name = maps_list ? catalog.entries[entry].relative_path.string()
                                 : saves.entries[entry].file_name;
    std::string label = (entry == selected ? "> " : "  ") + row_name(std::move(name));
    // Save rows are always enabled; map rows follow the map_profile flag validate_data_root left.
    const bool enabled = !maps_list || catalog.entries[entry].map_profile;
    // The action is first_action plus the row's place on screen, not the entry's index; adding
    // first maps it back to the entry.
    buttons.push_back(button(list_x, list_top + list_row_pitch * static_cast<float>(i),
                             list_width, list_row_height, std::move(label),
                             first_action + static_cast<std::int32_t>(i), enabled));
  }
}

void MenuSession::rebuild_buttons() {
  namespace a = actions;
  // Buttons depend only on the current state and fields; text_lines reads them to place the status
  // band.
  buttons.clear();
  switch (state) {
    case State::DataSetup:
      buttons.push_back(button(40, 135, 230, 32, "Choose Game Data Folder", a::choose_data_folder));
      if (settings_reset_required) {
        buttons.push_back(button(40, 185, 210, 32, "Reset preferences", a::reset_preferences));
      }
      buttons.push_back(button(40, 235, 180, 32, "Quit", a::quit));
      // Back is offered only when the catalog already holds entries.
      if (!catalog.entries.empty()) buttons.push_back(button(230, 235, 180, 32, "Back", a::back));
      break;
    case State::MainMenu: {
      // Rows start at y 100 and step 45: Quit lands at 280 with Continue and at 235 without it.
      float y = 100;
      const auto next_row = [&y] {
        const float row = y;
        y += 45;
        return row;
      };
      if (active_view) buttons.push_back(button(40, next_row(), 210, 32, "Continue", a::continue_session));
      buttons.push_back(button(40, next_row(), 210, 32, "New Sandbox", a::new_sandbox));
      buttons.push_back(button(40, next_row(), 210, 32, "Load Save", a::load_save));
      buttons.push_back(button(40, next_row(), 210, 32, "Original Data Folder", a::change_data_folder));
      buttons.push_back(button(40, next_row(), 210, 32, "Quit", a::quit));
      if (settings_reset_required) {
        // Placed in a second column at x 280, below the data and tick lines at y 105 and 125.
        buttons.push_back(button(280, 235, 210, 32, "Reset preferences", a::reset_preferences));
      }
      break;
    }
    case State::NewSandbox:
      buttons.push_back(button(40, 94, 120, small_height, "Previous map", a::previous_map));
      buttons.push_back(button(168, 94, 120, small_height, "Next map", a::next_map));
      buttons.push_back(button(list_x, 94, 136, small_height, "Previous rules", a::previous_rules));
      buttons.push_back(button(454, 94, 136, small_height, "Next rules", a::next_rules));
      // The Demo, Start and Back buttons sit below the visual rows; their bottom edge at 328
      // leaves room above the status line.
      buttons.push_back(
          button(40, 284, 120, small_height, demo ? "Demo: ON" : "Demo: OFF", a::toggle_demo));
      buttons.push_back(button(40, 308, 120, small_height, "Start sandbox", a::start_sandbox));
      buttons.push_back(button(168, 308, 120, small_height, "Back", a::back));
      append_visual_buttons(buttons, *this);
      append_list_rows(selected_map, first_map_row, catalog.entries.size(), a::first_map_row);
      break;
    case State::LoadSave:
      buttons.push_back(button(40, 94, 120, small_height, "Previous save", a::previous_save));
      buttons.push_back(button(168, 94, 120, small_height, "Next save", a::next_save));
      buttons.push_back(button(40, 308, 120, small_height, "Open selected", a::open_selected_save));
      buttons.push_back(button(list_x, 94, 160, small_height, "Open save file...", a::open_save_file));
      buttons.push_back(button(168, 308, 120, small_height, "Back", a::back));
      append_visual_buttons(buttons, *this);
      append_list_rows(selected_save, first_save_row, saves.entries.size(), a::first_save_row);
      break;
    case State::Confirm: {
      // Only the labels depend on after_confirm; the actions are the same for quitting and for
      // continuing.
      const bool quit = after_confirm == AfterConfirm::Quit;
      buttons.push_back(button(40, 160, 210, 32, quit ? "Save and Quit" : "Save and Continue",
                               a::save_and_complete));
      buttons.push_back(button(40, 205, 210, 32, quit ? "Quit Without Saving" : "Discard Changes",
                               a::complete_without_saving));
      buttons.push_back(button(40, 250, 210, 32, "Cancel", a::cancel_confirm));
      break;
    }
    case State::Loading:
    // No buttons while loading or running.
    case State::Running: break;
  }
}

std::vector<TextLine> MenuSession::text_lines(std::int32_t width, std::int32_t height,
                                              StatusFit* fit) const {
  std::vector<TextLine> lines;
  const auto add = [&](std::int32_t x, std::int32_t y, std::string text) {
    // Every title and state line is cut to the window width; the status and footer bypass this and
    // are sized by columns instead.
    lines.push_back(TextLine{x, y, fitted(std::move(text), x, width)});
  };
  add(40, 40, state_title(state));
  const std::uint64_t map_count = catalog.entries.size();
  switch (state) {
    case State::DataSetup:
      add(40, 56, std::string(version::display) + " | Clean-room reimplementation");
      add(40, 72, "Original game data setup");
      add(40, 88, "Dunmarrow requires files from a legally obtained Veyrand installation.");
      add(40, 103, "Do not select the installer file itself.");
      break;
    case State::MainMenu:
      add(40, 56, std::string(version::display));
      add(40, 70, "Experimental sandbox using your own Veyrand game data");
      add(280, 105, "Data: " + settings.data_root);
      if (active_view && active_view->world) {
        add(280, 125, "Retained tick " + std::to_string(active_view->world->ticks) +
                          (unsaved_progress(*active_view) ? " (unsaved)" : " (saved)"));
      }
      break;
    case State::NewSandbox:
      // With an empty catalog or an out-of-range selection, only the title is shown.
      if (selected_map < map_count) {
        const maps::MapCatalogEntry& entry = catalog.entries[selected_map];
        add(40, 58, "Map " + std::to_string(selected_map + 1) + " / " + std::to_string(map_count) +
                        ": " + entry.relative_path.string());
        std::string size = "Declared size: " + (entry.declared_map_size
                                                    ? std::to_string(*entry.declared_map_size)
                                                    : std::string("unsupported"));
        if (!entry.error.empty()) size += " - " + entry.error;
        add(40, 70, std::move(size));
        add(40, 82, std::string(simulation::rules_profile_name(settings.profile)) + " - " +
                        rules_description(settings.profile));
        add(40, 124, std::string(visual_heading));
      }
      break;
    case State::LoadSave: {
      add(40, 58, "Saves: " + std::to_string(saves.entries.size()) +
                      (saves.limited ? " (list limited)" : ""));
      if (selected_save < saves.entries.size()) {
        const SaveEntry& save = saves.entries[selected_save];
        add(40, 70, save.file_name + " | " + (save.error.empty() ? save.map : save.error));
        if (save.error.empty()) {
          add(40, 82, save.profile + " | tick " + std::to_string(save.ticks) + " | schema " +
                          std::to_string(save.schema_version) + " rule " +
                          std::to_string(save.rules_version));
        }
      }
      add(40, 124, std::string(visual_heading));
      break;
    }
    case State::Loading: {
      std::string name;
      // A pending save path takes precedence, and an out-of-range map selection also falls back to
      // it; an empty name ends up as "sandbox".
      if (!pending_save.empty() || selected_map >= map_count) {
        name = pending_save.filename().string();
      } else {
        name = catalog.entries[selected_map].relative_path.filename().string();
      }
      if (name.empty()) name = "sandbox";
      add(40, 72, "Loading " + name + "...");
      add(40, 88, "Reading map and original graphics. This may take a moment.");
      break;
    }
    case State::Confirm:
      add(40, 80, "This sandbox has unsaved changes.");
      add(40, 96, "Choose whether to save before leaving the current session.");
      break;
    case State::Running: break;
  }
  // Status and footer keep to the last 12 columns' margin and hold their place at the
  // bottom however small the window is. A long status wraps upwards from there into the
  // free band below the lowest button or text.
  const std::int64_t columns = std::max<std::int64_t>(width / character, 12) - 12;
  // Reset first, so a frame with no status reports zero lines and nothing cut.
  if (fit != nullptr) *fit = StatusFit{};
  if (!status.empty()) {
    // Height is clamped to at least 59, so the bottom status line is never above y 25; a height of
    // 400 puts it at 366.
    const std::int32_t last_y = std::max(height, 59) - 34;
    std::int32_t band_top = 0;
    // band_top becomes the lowest bottom edge of any button or text line drawn so far.
    for (const Button& item : buttons) {
      band_top = std::max(band_top, static_cast<std::int32_t>(item.rect.y + item.rect.h));
    }
    for (const TextLine& line : lines) band_top = std::max(band_top, line.y + character);
    // With last_y 366 and band_top 328, room is 1 + (366 - 328 - 2) / 10 = 4 lines. It is always
    // at least 1, so the last line keeps its place even when it overlaps.
    const std::int64_t room =
        1 + std::max<std::int64_t>(last_y - band_top - status_gap, 0) / status_pitch;
    // At width 600, columns is 600 / 8 - 12 = 63 characters per status line; below width 192 it is
    // 0.
    const WrappedText wrapped = wrap_status(status, columns, room);
    if (fit != nullptr) *fit = StatusFit{wrapped.lines.size(), wrapped.cut};
    // Lines are laid upwards so the last one always sits at last_y: three lines with last_y 366
    // start at 346.
    auto y = last_y - status_pitch * static_cast<std::int32_t>(wrapped.lines.size() - 1);
    for (const std::string& text : wrapped.lines) {
      lines.push_back(TextLine{40, y, text});
      y += status_pitch;
    }
  }
  // The footer sits 18 units above the bottom; the height clamp keeps it at y 12 or lower down.
  lines.push_back(TextLine{40, std::max(height, 30) - 18, first_characters(footer_text(), columns)});
  return lines;
}

bool MenuSession::render() {
  // A running session draws its own frame; the menu draws nothing then.
  if (state == State::Running && active_view) return active_view->render();
  if (renderer == nullptr) return false;
  int output_width = 0;
  int output_height = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &output_width, &output_height)) return false;
  const float density = SDL_GetWindowPixelDensity(window);
  // A non-positive pixel density makes the frame fail before anything is cleared.
  if (density <= 0.0F) return false;
  if (!SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, background.a) ||
      !SDL_RenderClear(renderer)) {
    return false;
  }
  const float scale = menu_scale();
  if (!SDL_SetRenderScale(renderer, scale, scale)) return false;

  const auto draw_text = [this](std::int32_t x, std::int32_t y, const std::string& text) {
    return SDL_SetRenderDrawColor(renderer, text_colour.r, text_colour.g, text_colour.b,
                                  text_colour.a) &&
           SDL_RenderDebugText(renderer, static_cast<float>(x), static_cast<float>(y), text.c_str());
  };
  // Output pixels become menu units: 1800 x 1200 pixels at scale 3 give 600 x 400.
  const auto width = static_cast<std::int32_t>(static_cast<float>(output_width) / scale);
  const auto height = static_cast<std::int32_t>(static_cast<float>(output_height) / scale);
  StatusFit fit;
  const std::vector<TextLine> lines = text_lines(width, height, &fit);
  // reported_status remembers the status last echoed to the terminal, so a cut status is printed
  // once rather than on every frame.
  if (!fit.cut) {
    // Forgotten once shown whole, so that a long status coming back is written again.
    reported_status.clear();
  } else if (status != reported_status) {
    // What the window cannot show in full stays readable on the terminal.
    std::cerr << platform::terminal_text(status) << '\n';
    reported_status = status;
  }
  // The title and the state's lines lie under the buttons; the status lines and the footer,
  // the last lines, over them.
  const std::size_t bottom = lines.size() - 1 - fit.lines;
  for (std::size_t i = 0; i < bottom; ++i) {
    if (!draw_text(lines[i].x, lines[i].y, lines[i].text)) return false;
  }
  for (const Button& item : buttons) {
    const SDL_Color fill = item.enabled ? enabled_colour : disabled_colour;
    if (!SDL_SetRenderDrawColor(renderer, fill.r, fill.g, fill.b, fill.a) ||
        !SDL_RenderFillRect(renderer, &item.rect)) {
      return false;
    }
    // A 32-unit button has its label 11 units down; smaller ones centre it the same way.
    const auto x = static_cast<std::int32_t>(item.rect.x);
    const auto y = static_cast<std::int32_t>(item.rect.y);
    // A height of 32 gives an inset of 11, 20 gives 5 and 18 gives 4.
    const auto inset = (static_cast<std::int32_t>(item.rect.h) - 10) / 2;
    if (!draw_text(x + 8, y + inset, item.label)) return false;
  }
  for (std::size_t i = bottom; i < lines.size(); ++i) {
    if (!draw_text(lines[i].x, lines[i].y, lines[i].text)) return false;
  }
  if (!SDL_SetRenderScale(renderer, 1.0F, 1.0F) || !SDL_RenderPresent(renderer)) return false;
  // Set only after a Loading frame has been presented in full.
  if (state == State::Loading) loading_frame_drawn = true;
  return true;
}

}  // namespace dunmarrow::menu
