// The menu: the screen shown when the program starts without a mode. It sets up the game
// data folder, starts a new sandbox or loads a save, hosts the sandbox view while the user
// switches between it and the menu, and asks before unsaved progress is lost.
//
// menu_session.cpp holds the state machine, the actions and the hosting of sandbox views;
// menu_screens.cpp the buttons of each state and the drawing.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maps/map_catalog.h"
#include "menu/menu_dialog.h"
#include "menu/menu_files.h"
#include "menu/settings.h"
#include "sandbox/sandbox_view.h"
#include "simulation/types.h"

namespace dunmarrow::menu {

// The rules profiles in the order the previous and next rules buttons step through.
inline constexpr std::array<simulation::RulesProfile, 5> profiles = {
    simulation::RulesProfile::LogisticsV1, simulation::RulesProfile::ProductionV2,
    simulation::RulesProfile::HouseholdV3, simulation::RulesProfile::SettlementV4,
    simulation::RulesProfile::IndustryV5};

// Action numbers of the buttons, keys and events; the menu check clicks by them too.
namespace actions {
inline constexpr std::int32_t choose_data_folder = 1;
inline constexpr std::int32_t new_sandbox = 2;
inline constexpr std::int32_t load_save = 3;
inline constexpr std::int32_t continue_session = 4;
inline constexpr std::int32_t change_data_folder = 5;
inline constexpr std::int32_t quit = 6;
inline constexpr std::int32_t previous_map = 7;
inline constexpr std::int32_t next_map = 8;
inline constexpr std::int32_t previous_rules = 9;
inline constexpr std::int32_t next_rules = 10;
inline constexpr std::int32_t toggle_demo = 11;
inline constexpr std::int32_t start_sandbox = 12;
inline constexpr std::int32_t back = 13;
inline constexpr std::int32_t previous_save = 14;
inline constexpr std::int32_t next_save = 15;
inline constexpr std::int32_t open_selected_save = 16;
inline constexpr std::int32_t open_save_file = 17;
inline constexpr std::int32_t save_and_complete = 18;
inline constexpr std::int32_t complete_without_saving = 19;
inline constexpr std::int32_t cancel_confirm = 20;
inline constexpr std::int32_t reset_preferences = 21;
inline constexpr std::int32_t return_to_menu = 22;
inline constexpr std::int32_t choose_walker_profile = 23;
inline constexpr std::int32_t clear_walker_profile = 24;
inline constexpr std::int32_t choose_building_profile = 25;
inline constexpr std::int32_t clear_building_profile = 26;
inline constexpr std::int32_t choose_road_profile = 27;
inline constexpr std::int32_t clear_road_profile = 28;
// Row i of the list on screen, not the entry's index.
inline constexpr std::int32_t first_map_row = 1000;
inline constexpr std::int32_t first_save_row = 2000;
}  // namespace actions

// Rows of the map or save list shown at once.
inline constexpr std::uint64_t list_rows = 11;

class MenuSession {
 public:
  using Inbox = DialogInbox;

  enum class State : std::int32_t {
    DataSetup = 0,
    MainMenu = 1,
    NewSandbox = 2,
    LoadSave = 3,
    Loading = 4,
    Running = 5,
    Confirm = 6,
  };

  enum class DialogKind : std::int32_t {
    None = 0,
    DataFolder = 1,
    SaveFile = 2,
    WalkerProfile = 3,
    BuildingProfile = 4,
    RoadProfile = 5,
  };

  enum class AfterConfirm : std::int32_t {
    None = 0,
    Quit = 1,
    ReplaceSession = 2,
    ChangeData = 3,
  };

  // One clickable rectangle of the current state, in menu units.
  struct Button {
    SDL_FRect rect{};
    std::string label;
    std::int32_t action = 0;
    bool enabled = true;
  };

  // One line of debug text of a frame, its top left corner in menu units.
  struct TextLine {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string text;
  };

  // Only remembers its arguments; `initialize` reads the settings and checks the folder.
  MenuSession(std::filesystem::path requested_data_root, std::filesystem::path app_root,
              std::unique_ptr<DialogAdapter> dialogs);
  MenuSession(const MenuSession&) = delete;
  MenuSession& operator=(const MenuSession&) = delete;
  MenuSession(MenuSession&&) = delete;
  MenuSession& operator=(MenuSession&&) = delete;
  ~MenuSession();

  // Throws std::runtime_error "SDL_GetPrefPath: ..." only when no app folder was given and
  // SDL finds no preferences folder; every other failure goes to the status line.
  void initialize(SDL_Window* sdl_window, SDL_Renderer* sdl_renderer);
  void handle_event(const SDL_Event& event);
  // Once per frame after the events: chooser results, the queued action, a save made in
  // the hosted view, and a pending load once one Loading frame was presented.
  void advance();
  void update(double frame_seconds);
  // Draws and presents one frame; false on an SDL failure.
  bool render();
  // Safe to call more than once and without `initialize`.
  void shutdown();

  // Queues the action for the next `advance`.
  void activate_button(std::int32_t action);
  // A window position in menu units; nothing when SDL cannot convert it.
  std::optional<SDL_FPoint> point(float window_x, float window_y) const;
  // max(window pixel density, 1) x 1.5.
  float menu_scale() const;

  // The buttons of the current state (see menu_screens.cpp for the layout).
  void rebuild_buttons();
  // How the status of a frame was laid out.
  struct StatusFit {
    std::size_t lines = 0;  // the status lines, just before the footer
    bool cut = false;       // the status did not fit whole and ends in "..."
  };

  // Every text of a frame of the current state (title, state lines, status, footer) for an
  // output of the given size in menu units, each cut to the window's width.
  // The status lines (when set), wrapped into the band below the buttons, and the footer
  // always come last.
  std::vector<TextLine> text_lines(std::int32_t width, std::int32_t height,
                                   StatusFit* fit = nullptr) const;

  // Whether the view's world moved on since its last save or load.
  static bool unsaved_progress(const SandboxView& view);

  std::filesystem::path requested_data_root;
  std::filesystem::path app_root;
  std::filesystem::path pending_save;
  std::filesystem::path candidate_map;
  std::filesystem::path walker_visuals_path;
  std::filesystem::path building_visuals_path;
  std::filesystem::path road_visuals_path;
  simulation::RulesProfile candidate_rules = simulation::RulesProfile::IndustryV5;
  std::unique_ptr<DialogAdapter> dialogs;
  std::shared_ptr<Inbox> inbox;
  std::uint64_t generation = 0;
  std::uint64_t seen_saves_written = 0;
  DialogKind dialog_kind = DialogKind::None;
  State state = State::DataSetup;
  State load_return_state = State::MainMenu;
  State confirm_return_state = State::MainMenu;
  AfterConfirm after_confirm = AfterConfirm::None;
  Settings settings;
  maps::MapCatalog catalog;
  SaveList saves;
  std::unique_ptr<SandboxView> active_view;
  std::unique_ptr<SandboxView> candidate_view;
  std::uint64_t selected_map = 0;
  std::uint64_t selected_save = 0;
  std::uint64_t first_map_row = 0;
  std::uint64_t first_save_row = 0;
  bool demo = false;
  bool running = true;
  bool loading_frame_drawn = false;
  bool settings_reset_required = false;
  // Why the settings file could not be read; shown again while the reset is pending.
  std::string settings_error;
  std::int32_t pressed_action = -1;
  std::optional<std::int32_t> queued_action;
  std::vector<Button> buttons;
  std::string status;
  // The status written to standard error because the window could not show it whole, until
  // a frame shows its status whole.
  std::string reported_status;
  SDL_Window* window = nullptr;      // not owned
  SDL_Renderer* renderer = nullptr;  // not owned

  // Raised whenever the session did slow work on the main thread (a load, a save, or a
  // save or load key in the hosted view): the host restarts its frame clock when it
  // changes, so that the time spent does not become game time.
  std::uint64_t frame_clock_restarts = 0;
  // `SandboxView::save_load_requests` of the active view as last seen.
  std::uint64_t seen_save_load_requests = 0;
  // Where every view the session builds reads the pointer and the held keys; tests put
  // their own in, as SDL's dummy driver cannot move the mouse or hold a key.
  SandboxView::InputSource view_input;

 private:
  void set_state(State next);
  void accept_data(const std::filesystem::path& path);
  void persist_settings();
  void refresh_saves();
  void open_dialog(DialogKind kind);
  void start_new();
  void start_load(const std::filesystem::path& path);
  void finish_loading();
  void confirm_or(AfterConfirm next);
  void commit_candidate();
  void perform(std::int32_t action);
  void perform_unguarded(std::int32_t action);
  void complete_confirm();
  void record_save();
  bool reread_candidate();
  void apply_result(DialogKind kind, const DialogResult& result);
  void append_list_rows(std::uint64_t selected, std::uint64_t& first, std::uint64_t count,
                        std::int32_t first_action);
  void route_to_view(const SDL_Event& event);
  std::optional<std::int32_t> key_action(SDL_Keycode key) const;
};

// The status text for a refused data folder, ending in the exception's text.
std::string data_error(const std::exception& error);

// "<name>: <file name or not selected>", a long file name cut to 15 characters and "...".
std::string selection_label(const char* name, const std::filesystem::path& path);

// The description shown beside a rules profile's name; empty for an unknown value.
const char* rules_description(simulation::RulesProfile rules);

// The title of a state's screen.
const char* state_title(MenuSession::State state);

// The menu's footer line: version, target, revision and build type.
std::string footer_text();

}  // namespace dunmarrow::menu
