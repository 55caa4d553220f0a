// The menu session's state machine, its actions and the hosting of sandbox views.
#include "menu/menu_session.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "maps/stored_map_session.h"
#include "persistence/save_document.h"
#include "persistence/save_reader.h"
#include "persistence/save_target.h"

namespace dunmarrow::menu {

namespace fs = std::filesystem;

namespace {

bool is_quit_event(const SDL_Event& event) {
  return event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED;
}

bool contains(const SDL_FRect& rect, SDL_FPoint point) {
  return rect.x <= point.x && point.x <= rect.x + rect.w && rect.y <= point.y &&
         point.y <= rect.y + rect.h;
}

}  // namespace

std::string data_error(const std::exception& error) {
  return std::string(
             "That folder is not an installed or extracted Veyrand data folder. Select the game "
             "folder, not the installer file. Details: ") +
         error.what();
}

MenuSession::MenuSession(fs::path requested_data_folder, fs::path app_folder,
                         std::unique_ptr<DialogAdapter> dialog_adapter)
    : requested_data_root(std::move(requested_data_folder)),
      app_root(std::move(app_folder)),
      dialogs(std::move(dialog_adapter)),
      inbox(std::make_shared<Inbox>()) {}

MenuSession::~MenuSession() { shutdown(); }

// Order matters here: the app folder must be known before the settings are read from it, and the
// settings before the data folder, because a folder given at start overrides the remembered
// `settings.data_root`. A failed read still keeps `read.settings` but sets the reset flag, so
// nothing is written back until the user confirms. If `accept_data` throws, the state stays as it
// was (DataSetup on a first start) and only the status reports it.
void MenuSession::initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer) {
  window = sdl_window;
  renderer = sdl_renderer;
  if (app_root.empty()) {
    // SDL allocates this string, so it is copied into `app_root` and then released with
    // `SDL_free`.
    char* folder = SDL_GetPrefPath("Dunmarrow", "Dunmarrow");
    if (folder == nullptr) throw std::runtime_error(std::string("SDL_GetPrefPath: ") + SDL_GetError());
    app_root = folder;
    SDL_free(folder);
  }
  const SettingsRead read = read_settings(app_root);
  settings = read.settings;
  settings_reset_required = read.failed;
  if (read.failed) {
    settings_error = read.error;
    status = "Settings unavailable: " + read.error + ". Confirm reset to save new settings.";
  }
  const fs::path folder = requested_data_root.empty() ? fs::path(settings.data_root)
                                                      : requested_data_root;
  if (!folder.empty()) {
    try {
      accept_data(folder);
    } catch (const std::exception& error) {
      status = data_error(error);
    }
  }
  // Last, so the buttons match whatever state `accept_data` left.
  rebuild_buttons();
}

// Only a real change of state drops an open chooser; raising `generation` makes `advance` skip any
// result the old chooser still posts. Clearing the pressed and queued actions keeps a click or key
// from the previous screen from firing on the new one.
void MenuSession::set_state(State next) {
  if (next != state && dialog_kind != DialogKind::None) {
    ++generation;
    if (dialogs) dialogs->cancel_pending();
    dialog_kind = DialogKind::None;
  }
  state = next;
  pressed_action = -1;
  queued_action.reset();
  rebuild_buttons();
}

void MenuSession::accept_data(const fs::path& path) {
  // Throws on a refused folder before anything changes, so the catalog and settings keep their
  // previous values.
  maps::MapCatalog checked = validate_data_root(path);
  // Visual profiles are dropped only when an already stored root is replaced by a different one;
  // the first accepted folder keeps them.
  if (!settings.data_root.empty() && fs::path(settings.data_root) != checked.root) {
    walker_visuals_path.clear();
    building_visuals_path.clear();
    road_visuals_path.clear();
  }
  catalog = std::move(checked);
  settings.data_root = catalog.root.string();

  const std::vector<maps::MapCatalogEntry>& entries = catalog.entries;
  const auto remembered = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
    return entry.map_profile && entry.relative_path.string() == settings.last_map;
  });
  const auto first_supported = std::find_if(entries.begin(), entries.end(),
                                            [](const auto& entry) { return entry.map_profile; });
  // The remembered map wins only if it is still supported. If no entry is supported, `chosen` is
  // `end()`, so `selected_map` equals the entry count (5 for 5 entries), which `start_new`
  // refuses.
  const auto chosen = remembered != entries.end() ? remembered : first_supported;
  selected_map = static_cast<std::uint64_t>(chosen - entries.begin());
  first_map_row = 0;
  set_state(State::MainMenu);

  const auto unusable = std::count_if(entries.begin(), entries.end(),
                                      [](const auto& entry) { return !entry.map_profile; });
  // For example, 2 entries without a map profile give "2 map entries unreadable or unsupported".
  status = unusable == 0 ? std::string("Original data ready")
                         : std::to_string(unusable) + " map entries unreadable or unsupported";
  // Runs after the status is set, so a pending reset replaces the ready message with the reset
  // request.
  persist_settings();
}

void MenuSession::persist_settings() {
  // While a reset is pending nothing is written, so the settings file that could not be read is
  // not overwritten without the user's confirmation.
  if (settings_reset_required) {
    // Keeps why the settings were refused in view, or the first accepted folder would hide it.
    status = "Confirm settings reset before saving preferences";
    if (!settings_error.empty()) status = "Settings unavailable: " + settings_error + ". " + status;
    return;
  }
  try {
    write_settings(app_root, settings);
  } catch (const std::exception& error) {
    status = std::string("Preferences could not be saved: ") + error.what();
  }
}

// Every refresh puts the selection and the scroll back at the top. A failure leaves an empty list
// rather than the old one.
void MenuSession::refresh_saves() {
  try {
    saves = list_saves(app_root);
    selected_save = 0;
    first_save_row = 0;
  } catch (const std::exception& error) {
    saves = SaveList{};
    status = std::string("Save list could not be read: ") + error.what();
  }
}

void MenuSession::open_dialog(DialogKind kind) {
  // A chooser that never reported back would otherwise block every later one, and a screen
  // that can only be left by choosing could never be left: drop it and open anew.
  if (dialog_kind != DialogKind::None) {
    ++generation;
    if (dialogs) dialogs->cancel_pending();
    dialog_kind = DialogKind::None;
  }
  dialog_kind = kind;
  // `opened` is the number the callback carries back. For example, with `generation` at 4 and a
  // chooser open, dropping it makes 5 and the new one gets 6, so results tagged 4 are ignored.
  const std::uint64_t opened = ++generation;
  DialogCallback callback = post_to_inbox(inbox, opened);
  try {
    if (!dialogs) throw std::runtime_error("no dialog adapter");
    switch (kind) {
      case DialogKind::DataFolder: dialogs->open_folder(window, std::move(callback)); break;
      case DialogKind::WalkerProfile:
      case DialogKind::BuildingProfile:
      case DialogKind::RoadProfile:
        dialogs->open_visual_profile(window, std::move(callback));
        break;
      case DialogKind::SaveFile: dialogs->open_file(window, std::move(callback)); break;
      // Nothing is opened for None, so the kind is cleared and `advance` does not wait for a
      // result.
      case DialogKind::None: dialog_kind = DialogKind::None; break;
    }
  } catch (const std::exception& error) {
    // Cleared so that no result is awaited from a chooser that never opened.
    dialog_kind = DialogKind::None;
    status = std::string("File chooser could not open: ") + error.what();
  }
}

void MenuSession::start_new() {
  // Also catches the "no supported map" case, where `selected_map` equals the entry count.
  if (selected_map >= catalog.entries.size() || !catalog.entries[selected_map].map_profile) {
    status = "Selected map is unsupported";
    return;
  }
  // Refused here, before the loading screen and the save name, so that nothing is made for a
  // sandbox that could never be kept.
  try {
    persistence::require_savable_map(settings.data_root, catalog.entries[selected_map].relative_path);
  } catch (const std::exception& error) {
    status = std::string("Sandbox not started: ") + error.what();
    return;
  }
  // An empty `pending_save` tells `finish_loading` to build a new sandbox rather than read a save.
  pending_save.clear();
  load_return_state = State::NewSandbox;
  set_state(State::Loading);
  // Set after `set_state`; `finish_loading` waits until a Loading frame has been presented.
  loading_frame_drawn = false;
}

void MenuSession::start_load(const fs::path& path) {
  std::error_code error;
  // The `error_code` overload does not throw. If the path cannot be resolved, the given path is
  // kept and the load reports the failure.
  fs::path canonical = fs::canonical(path, error);
  pending_save = error ? path : std::move(canonical);
  load_return_state = State::LoadSave;
  set_state(State::Loading);
  loading_frame_drawn = false;
}

void MenuSession::finish_loading() {
  // Nobody would see a load after a completed quit, and it would remember a session that
  // was never played.
  if (!running || state != State::Loading || !loading_frame_drawn) return;
  // A load is slow main-thread work, so the host restarts its frame clock.
  ++frame_clock_restarts;
  try {
    simulation::RulesProfile rules = settings.profile;
    std::optional<persistence::SaveDocument> document;
    fs::path save_path = pending_save;
    fs::path map_path;
    const fs::path data_root = settings.data_root;
    if (!save_path.empty()) {
      persistence::validate_save_target(save_path, data_root);
      document = persistence::read_save(save_path);
      map_path = document->relative_path;
      // A loaded save brings its own map and rules, which override the menu's map and rules
      // selection.
      rules = document->snapshot.rules;
    } else {
      if (selected_map >= catalog.entries.size()) throw std::runtime_error("Selected map is unsupported");
      map_path = catalog.entries[selected_map].relative_path;
      save_path = new_save_target(app_root, data_root);
    }
    maps::StoredMapSession session =
        maps::load_stored_map_session(data_root, map_path, maps::FootprintPolicy::EdgeByte4x4,
                                      maps::StoredGraphicsProfile::Slot8RuntimeTable);
    // The demo layout applies only to new sandboxes, never to a loaded save.
    const bool demo_layout = document ? false : demo;
    auto view = std::make_unique<SandboxView>(std::move(session), demo_layout, rules);
    view->menu_mode = true;
    view->input = view_input;
    view->configure_save(data_root, map_path, save_path, std::move(document));
    if (!walker_visuals_path.empty()) view->set_walker_visuals(walker_visuals_path);
    if (!building_visuals_path.empty()) view->set_building_visuals(building_visuals_path);
    if (!road_visuals_path.empty()) view->set_road_visuals(road_visuals_path);
    // The new view is fully built and initialized before the active view is touched, so any
    // failure above leaves the current session as it was.
    view->initialize(window, renderer);
    candidate_view = std::move(view);
    candidate_map = map_path;
    candidate_rules = rules;
    // Coming from Loading, `confirm_or` sets the return state to MainMenu, so cancelling lands on
    // the main menu.
    if (active_view && unsaved_progress(*active_view)) {
      confirm_or(AfterConfirm::ReplaceSession);
    } else {
      commit_candidate();
    }
  } catch (const std::exception& error) {
    candidate_view.reset();
    status = std::string(pending_save.empty() ? "Map or optional visual preview" : "Save") +
             " could not be loaded: " + error.what() + ". Check the selected file and try again.";
    // Back to NewSandbox or LoadSave, whichever started the load.
    set_state(load_return_state);
  }
}

void MenuSession::confirm_or(AfterConfirm next) {
  // ChangeData asks whenever a session exists, since the session is discarded even without unsaved
  // progress. With nothing to lose, the follow-up runs at once through the guarded `perform`.
  if (!active_view || (next != AfterConfirm::ChangeData && !unsaved_progress(*active_view))) {
    after_confirm = next;
    perform(actions::complete_without_saving);
    return;
  }
  // A quit sent from the hosted view returns to it on cancel; every other state returns to the
  // main menu.
  confirm_return_state = state == State::Running ? State::Running : State::MainMenu;
  after_confirm = next;
  set_state(State::Confirm);
  status = unsaved_progress(*active_view)
               ? "Unsaved world progress. Save, discard, or cancel."
               : "Changing data folder discards this session. Save, discard, or cancel.";
}

void MenuSession::commit_candidate() {
  if (!candidate_view) return;
  if (active_view) {
    // The old view is shut down before the candidate takes its place.
    active_view->shutdown();
    active_view.reset();
  }
  active_view = std::move(candidate_view);
  // The counters are taken from the new view, so `advance` does not mistake its earlier saves for
  // a new one.
  seen_saves_written = active_view->saves_written;
  seen_save_load_requests = active_view->save_load_requests;
  settings.last_map = candidate_map.string();
  settings.profile = candidate_rules;
  // Only a loaded save updates `last_save`; a new sandbox keeps the previous value.
  if (!pending_save.empty()) settings.last_save = active_view->save_path.string();
  persist_settings();
  set_state(State::Running);
}

bool MenuSession::reread_candidate() {
  // Rereading is needed only when a loaded save replaces a session; every other case passes.
  if (after_confirm != AfterConfirm::ReplaceSession || !candidate_view || !active_view ||
      pending_save.empty()) {
    return true;
  }
  std::error_code error;
  // With the `error_code` overload a missing file or error yields false here, and the candidate is
  // kept as read.
  if (!fs::equivalent(candidate_view->save_path, active_view->save_path, error)) return true;
  // The candidate was read from this file before the save just written into it; opened as
  // read, it would show the older state as saved and overwrite the newer one on its next save.
  try {
    candidate_view->load_now();
    return true;
  } catch (const std::exception& failure) {
    candidate_view->shutdown();
    candidate_view.reset();
    // Cleared so that the caller's `complete_confirm` is skipped and the active session stays.
    after_confirm = AfterConfirm::None;
    // The save just written changed the file, so its row must be read again.
    refresh_saves();
    set_state(load_return_state);
    status = std::string("Save could not be loaded: ") + failure.what() +
             ". Check the selected file and try again.";
    return false;
  }
}

// Runs after an explicit save and whenever `advance` sees the view's `saves_written` change.
void MenuSession::record_save() {
  if (!active_view) return;
  settings.last_save = active_view->save_path.string();
  status = "Saved tick " + std::to_string(active_view->world ? active_view->world->ticks : 0);
  if (settings_reset_required) {
    status += "; preferences not saved until reset";
  } else {
    try {
      // Written directly rather than through `persist_settings`, so that the "Saved tick" status
      // is extended instead of replaced.
      write_settings(app_root, settings);
    } catch (const std::exception& error) {
      status += std::string("; preferences update failed: ") + error.what();
    }
  }
  // Taken last so the same save is not recorded again on the next `advance`.
  seen_saves_written = active_view->saves_written;
}

void MenuSession::complete_confirm() {
  const AfterConfirm completed = after_confirm;
  // Cleared before acting, so the follow-up runs once.
  after_confirm = AfterConfirm::None;
  switch (completed) {
    case AfterConfirm::ChangeData:
      if (active_view) {
        active_view->shutdown();
        active_view.reset();
      }
      set_state(State::DataSetup);
      status = "Choose your original data directory";
      break;
    case AfterConfirm::ReplaceSession: commit_candidate(); break;
    // `finish_loading` checks this flag and starts no load after a quit.
    case AfterConfirm::Quit: running = false; break;
    case AfterConfirm::None: break;
  }
}

void MenuSession::perform(std::int32_t action) {
  try {
    // A thrown error only sets the status; if `save_now` throws, the state stays Confirm and the
    // session is kept.
    perform_unguarded(action);
  } catch (const std::exception& error) {
    status = std::string(action == actions::save_and_complete ? "Save failed: " : "Action failed: ") +
             error.what();
  }
}

void MenuSession::perform_unguarded(std::int32_t action) {
  namespace a = actions;
  const std::uint64_t map_count = catalog.entries.size();
  const std::uint64_t save_count = saves.entries.size();
  // Row actions are screen rows. For example, 1003 is row 3 and selects entry `first_map_row + 3`
  // if it exists; a row past the list's end changes nothing.
  if (action >= a::first_map_row && action < a::first_save_row) {
    const std::uint64_t row = static_cast<std::uint64_t>(action - a::first_map_row);
    if (first_map_row + row < map_count) selected_map = first_map_row + row;
    rebuild_buttons();
    return;
  }
  if (action >= a::first_save_row) {
    const std::uint64_t row = static_cast<std::uint64_t>(action - a::first_save_row);
    if (first_save_row + row < save_count) selected_save = first_save_row + row;
    rebuild_buttons();
    return;
  }
  switch (action) {
    case a::choose_data_folder: open_dialog(DialogKind::DataFolder); break;
    case a::new_sandbox: set_state(State::NewSandbox); break;
    case a::load_save:
      refresh_saves();
      set_state(State::LoadSave);
      break;
    case a::continue_session:
      if (active_view) set_state(State::Running);
      break;
    case a::change_data_folder: confirm_or(AfterConfirm::ChangeData); break;
    case a::quit: confirm_or(AfterConfirm::Quit); break;
    case a::previous_map:
      if (selected_map != 0) --selected_map;
      rebuild_buttons();
      break;
    case a::next_map:
      if (selected_map + 1 < map_count) ++selected_map;
      rebuild_buttons();
      break;
    case a::previous_rules:
    case a::next_rules: {
      const auto found = std::find(profiles.begin(), profiles.end(), settings.profile);
      const auto position = static_cast<std::int64_t>(found - profiles.begin());
      const std::int64_t stepped =
          std::clamp<std::int64_t>(position + (action == a::next_rules ? 1 : -1), 0, 4);
      settings.profile = profiles[static_cast<std::size_t>(stepped)];
      rebuild_buttons();
      break;
    }
    case a::toggle_demo:
      demo = !demo;
      rebuild_buttons();
      break;
    case a::start_sandbox: start_new(); break;
    case a::back: set_state(State::MainMenu); break;
    case a::previous_save:
      if (selected_save != 0) --selected_save;
      rebuild_buttons();
      break;
    case a::next_save:
      if (selected_save + 1 < save_count) ++selected_save;
      rebuild_buttons();
      break;
    case a::open_selected_save: {
      if (selected_save >= save_count) break;
      const SaveEntry& entry = saves.entries[selected_save];
      // Opening resolves the path, so a link would be followed and the file it leads to,
      // wherever that is, would take every later save.
      if (entry.error == unsafe_save_error || unsafe_save_file(entry.path)) {
        status = "Load failed: unsafe save file";
        break;
      }
      start_load(entry.path);
      break;
    }
    case a::open_save_file: open_dialog(DialogKind::SaveFile); break;
    case a::save_and_complete:
      if (active_view) {
        ++frame_clock_restarts;
        active_view->save_now();
        record_save();
        if (!reread_candidate()) break;
      }
      complete_confirm();
      break;
    case a::complete_without_saving: complete_confirm(); break;
    // Drops a candidate built by a load and returns to the state the question was asked from.
    case a::cancel_confirm:
      if (candidate_view) {
        candidate_view->shutdown();
        candidate_view.reset();
      }
      after_confirm = AfterConfirm::None;
      set_state(confirm_return_state);
      break;
    case a::reset_preferences:
      // The flag stays cleared even if the write fails, and the buttons follow it.
      settings_reset_required = false;
      settings_error.clear();
      rebuild_buttons();
      // A throw here reaches `perform`, which shows "Action failed: ...".
      write_settings(app_root, settings);
      status = "Preferences reset";
      break;
    // The active view is kept; `continue_session` returns to it.
    case a::return_to_menu:
      set_state(State::MainMenu);
      status = "Session retained in memory";
      break;
    case a::choose_walker_profile: open_dialog(DialogKind::WalkerProfile); break;
    // Clearing affects only views built later; the running view keeps its visuals.
    case a::clear_walker_profile:
      walker_visuals_path.clear();
      status = "Walker visuals disabled for next session";
      rebuild_buttons();
      break;
    case a::choose_building_profile: open_dialog(DialogKind::BuildingProfile); break;
    case a::clear_building_profile:
      building_visuals_path.clear();
      status = "Building visuals disabled for next session";
      rebuild_buttons();
      break;
    case a::choose_road_profile: open_dialog(DialogKind::RoadProfile); break;
    case a::clear_road_profile:
      road_visuals_path.clear();
      status = "Road visuals disabled for next session";
      rebuild_buttons();
      break;
    default: break;
  }
}

// A second call before `advance` replaces the first, so only the latest action runs.
void MenuSession::activate_button(std::int32_t action) { queued_action = action; }

float MenuSession::menu_scale() const {
  const float density = window != nullptr ? SDL_GetWindowPixelDensity(window) : 1.0F;
  // For example, density 2 gives scale 3, and density 0.5 is raised to 1, giving 1.5.
  return std::max(density, 1.0F) * 1.5F;
}

// For example, a rendered point of (300, 150) at scale 3 becomes (100, 50) in menu units.
std::optional<SDL_FPoint> MenuSession::point(float window_x, float window_y) const {
  SDL_FPoint rendered{};
  if (renderer == nullptr ||
      !SDL_RenderCoordinatesFromWindow(renderer, window_x, window_y, &rendered.x, &rendered.y)) {
    return std::nullopt;
  }
  const float scale = menu_scale();
  return SDL_FPoint{rendered.x / scale, rendered.y / scale};
}

// No world counts as no progress. A change in either the tick count or the command sequence counts
// as unsaved.
bool MenuSession::unsaved_progress(const SandboxView& view) {
  return view.world &&
         (view.world->ticks != view.saved_ticks ||
          view.world->command_sequence != view.saved_command_sequence);
}

std::optional<std::int32_t> MenuSession::key_action(SDL_Keycode key) const {
  namespace a = actions;
  const bool new_sandbox = state == State::NewSandbox;
  const bool load_save = state == State::LoadSave;
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (new_sandbox) return a::start_sandbox;
      if (load_save) return a::open_selected_save;
      return std::nullopt;
    case SDLK_ESCAPE:
      if (new_sandbox || load_save) return a::back;
      if (state == State::Confirm) return a::cancel_confirm;
      // A load cannot be interrupted by Escape. On the main menu or data setup, Escape asks to
      // quit.
      if (state == State::Loading) return std::nullopt;
      return a::quit;
    case SDLK_DOWN:
      if (new_sandbox) return a::next_map;
      if (load_save) return a::next_save;
      return std::nullopt;
    case SDLK_UP:
      if (new_sandbox) return a::previous_map;
      if (load_save) return a::previous_save;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Requires `active_view`, which `handle_event` checks. The view signals a return to the menu
// through `menu_requested`, not through `view_running`.
void MenuSession::route_to_view(const SDL_Event& event) {
  SandboxView& view = *active_view;
  bool view_running = true;
  view.handle_event(event, view_running);
  if (view.save_load_requests != seen_save_load_requests) {
    seen_save_load_requests = view.save_load_requests;
    ++frame_clock_restarts;
  }
  const bool requested = view.menu_requested;
  view.menu_requested = false;
  // A window close while playing goes through `quit`, so unsaved progress is asked about first.
  if (requested) activate_button(is_quit_event(event) ? actions::quit : actions::return_to_menu);
}

void MenuSession::handle_event(const SDL_Event& event) {
  // While playing, every event, quit events included, goes to the view first.
  if (state == State::Running && active_view) {
    route_to_view(event);
    return;
  }
  if (is_quit_event(event)) {
    activate_button(actions::quit);
    return;
  }
  switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
      // Key repeats are ignored, so holding a key steps the list only once.
      if (!event.key.repeat) {
        if (const auto action = key_action(event.key.key)) activate_button(*action);
      }
      break;
    case SDL_EVENT_MOUSE_WHEEL:
      if (state == State::LoadSave) {
        // A positive wheel value (scrolling up) moves the selection up.
        activate_button(event.wheel.y > 0 ? actions::previous_save : actions::next_save);
      } else if (state == State::NewSandbox) {
        activate_button(event.wheel.y > 0 ? actions::previous_map : actions::next_map);
      }
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
      if (event.button.button != SDL_BUTTON_LEFT) break;
      // A press records the first enabled button under the pointer. A release fires only if that
      // same button is still under the pointer, so dragging off cancels the click.
      pressed_action = -1;
      const auto at = point(event.button.x, event.button.y);
      if (!at) break;
      for (const Button& button : buttons) {
        if (button.enabled && contains(button.rect, *at)) {
          pressed_action = button.action;
          break;
        }
      }
      break;
    }
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      if (event.button.button != SDL_BUTTON_LEFT) break;
      const std::int32_t pressed = pressed_action;
      pressed_action = -1;
      if (pressed < 0) break;
      const auto at = point(event.button.x, event.button.y);
      if (!at) break;
      for (const Button& button : buttons) {
        if (button.enabled && button.action == pressed && contains(button.rect, *at)) {
          activate_button(pressed);
          break;
        }
      }
      break;
    }
    default: break;
  }
}

void MenuSession::apply_result(DialogKind kind, const DialogResult& result) {
  if (result.status == DialogStatus::Failed) {
    // The result's `path` text is shown as the failure's detail.
    status = "File chooser failed: " + result.path;
    return;
  }
  if (result.status == DialogStatus::Cancelled) {
    status = "Selection cancelled";
    return;
  }
  const fs::path path = result.path;
  try {
    switch (kind) {
      case DialogKind::DataFolder: accept_data(path); break;
      case DialogKind::WalkerProfile:
      case DialogKind::BuildingProfile:
      case DialogKind::RoadProfile:
        // Only the extension is checked, case-sensitively; the file is read when a view is built.
        if (path.extension().string() != ".json") {
          throw std::runtime_error("visual profile must be a .json file");
        }
        if (kind == DialogKind::WalkerProfile) {
          walker_visuals_path = path;
          status = "Walker profile selected for this session";
        } else if (kind == DialogKind::BuildingProfile) {
          building_visuals_path = path;
          status = "Building profile selected for this session";
        } else {
          road_visuals_path = path;
          status = "Road profile selected for this session";
        }
        rebuild_buttons();
        break;
      case DialogKind::SaveFile: start_load(path); break;
      case DialogKind::None: break;
    }
  } catch (const std::exception& error) {
    status = kind == DialogKind::DataFolder
                 ? data_error(error)
                 : std::string("Selected file could not be used: ") + error.what();
  }
}

void MenuSession::advance() {
  if (!inbox) return;
  for (const auto& [result_generation, result] : take_results(*inbox)) {
    // Results from an earlier generation are skipped, as are results that arrive when no chooser
    // is open. The first matching result clears `dialog_kind`, so any duplicate is skipped too.
    if (result_generation != generation || dialog_kind == DialogKind::None) continue;
    const DialogKind kind = dialog_kind;
    dialog_kind = DialogKind::None;
    apply_result(kind, result);
  }
  if (queued_action) {
    const std::int32_t action = *queued_action;
    queued_action.reset();
    perform(action);
  }
  if (active_view && active_view->saves_written != seen_saves_written) record_save();
  // Runs last: a load started earlier in this call waits, because `loading_frame_drawn` was just
  // cleared.
  finish_loading();
}

void MenuSession::update(double frame_seconds) {
  // The world advances only while the view is shown; in the menu it is paused.
  if (state == State::Running && active_view) active_view->update(frame_seconds);
}

void MenuSession::shutdown() {
  if (dialogs) {
    // Also runs from the destructor, where nothing may leave.
    try {
      dialogs->cancel_pending();
    } catch (...) {
    }
  }
  // After this, `advance` returns at once and ignores any later chooser results.
  inbox.reset();
  ++generation;
  dialog_kind = DialogKind::None;
  if (active_view) {
    active_view->shutdown();
    active_view.reset();
  }
  if (candidate_view) {
    candidate_view->shutdown();
    candidate_view.reset();
  }
  // Each step checks or resets its own state, so a second call does nothing more.
  window = nullptr;
  renderer = nullptr;
}

}  // namespace dunmarrow::menu
