// The menu session driven as the application drives it: real SDL events, advance and render,
// over a synthetic data folder, with a scripted chooser adapter.
#include "menu/menu_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/synthetic_data_folder.h"
#include "menu/menu_layout_check.h"
#include "render/stored_graphics_renderer.h"
#include "support/files.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow::menu {
namespace {

namespace fs = std::filesystem;
using State = MenuSession::State;
using AfterConfirm = MenuSession::AfterConfirm;

// What the menu asked of the choosers. The callbacks are kept so that a test can answer
// late, twice, or from another thread, as a platform might.
struct DialogLog {
  // Guards the log, because answers and cancels may arrive from a thread other than the test's.
  std::mutex mutex;
  std::vector<std::string> calls;  // "folder", "file", "profile"
  // One callback per opened chooser, in opening order. A cancelled chooser's callback stays here,
  // so a test can still answer it late by its index.
  std::vector<DialogCallback> callbacks;
  // Counts the calls to cancel_pending.
  int cancels = 0;
  // When set, every open throws instead of recording.
  bool refuse = false;
};

// A chooser adapter that shows nothing. Each open records its kind and callback, and the session
// hears a result only when a test calls that callback through answer. The window argument is
// ignored.
class ScriptedDialogs : public DialogAdapter {
 public:
  explicit ScriptedDialogs(std::shared_ptr<DialogLog> shared) : log(std::move(shared)) {}
  void open_folder(SDL_Window*, DialogCallback callback) override { record("folder", std::move(callback)); }
  void open_file(SDL_Window*, DialogCallback callback) override { record("file", std::move(callback)); }
  void open_visual_profile(SDL_Window*, DialogCallback callback) override {
    record("profile", std::move(callback));
  }
  void cancel_pending() override {
    const std::lock_guard lock(log->mutex);
    ++log->cancels;
  }

 private:
  // The throw comes before anything is recorded, so a refused open adds neither a call nor a
  // callback, and the exception reaches the session's call into the adapter.
  void record(const char* kind, DialogCallback callback) {
    const std::lock_guard lock(log->mutex);
    if (log->refuse) throw std::runtime_error("no choosers here");
    log->calls.emplace_back(kind);
    log->callbacks.push_back(std::move(callback));
  }
  // Shared with the fixture, which keeps reading it after the session has taken ownership of the
  // adapter.
  std::shared_ptr<DialogLog> log;
};

// A left-button event at window pixel coordinates, with the rest of the event zeroed.
SDL_Event mouse_event(SDL_EventType type, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// A key press as SDL 3 reports it from a US keyboard, the key's own scancode with it.
SDL_Event us_key(SDL_Keycode key, SDL_Keymod modifiers = SDL_KMOD_NONE) {
  // Keycode and scancode agree, as they would for a real key.
  return testing::key_event(key, SDL_GetScancodeFromKey(key, nullptr), modifiers);
}

class MenuSessionTest : public ::testing::Test {
 protected:
  // Makes the session (the data folder given on the command line, or none) and initializes it.
  MenuSession& open(fs::path data = {}) {
    // The new adapter shares log, so chooser indexes keep counting across sessions made by the
    // same test. initialize decides the first state and status, which tests read at once.
    session = std::make_unique<MenuSession>(std::move(data), app, std::make_unique<ScriptedDialogs>(log));
    session->initialize(sdl.window(), sdl.renderer());
    return *session;
  }

  // Window position of a menu point: the window is not high density, so the scale is 1.5.
  static float window_at(float menu) { return menu * 1.5F; }

  // Matches the whole label, so a list row must be named with its "> " or two-space prefix.
  // Returns the first match, or null when none matches.
  const MenuSession::Button* find(const std::string& label) const {
    for (const auto& button : session->buttons) {
      if (button.label == label) return &button;
    }
    return nullptr;
  }

  // Press and release positions are given separately, so a test can release somewhere other than
  // where it pressed. Both are scaled from menu units to window pixels.
  void press_release(float x, float y, float release_x, float release_y) {
    session->handle_event(mouse_event(SDL_EVENT_MOUSE_BUTTON_DOWN, window_at(x), window_at(y)));
    session->handle_event(mouse_event(SDL_EVENT_MOUSE_BUTTON_UP, window_at(release_x), window_at(release_y)));
  }

  // Clicks the middle of the button with the label, then advances one frame.
  void click(const std::string& label) {
    const MenuSession::Button* button = find(label);
    // A fatal failure here returns only from click, not from the test.
    ASSERT_NE(button, nullptr) << label;
    const float x = button->rect.x + button->rect.w / 2;
    const float y = button->rect.y + button->rect.h / 2;
    press_release(x, y, x, y);
    // Events only queue; advance applies them, so without it the session does not change.
    session->advance();
  }

  // One key event and one frame.
  void key(SDL_Keycode code, SDL_Keymod modifiers = SDL_KMOD_NONE) {
    session->handle_event(us_key(code, modifiers));
    session->advance();
  }

  // From the main menu to a running new sandbox, presenting the one Loading frame.
  void start_sandbox() {
    // The second click finds the sandbox screen's buttons, which the first click's frame rebuilt.
    click("New Sandbox");
    click("Start sandbox");
    ASSERT_EQ(session->state, State::Loading);
    // The load runs on the advance after a Loading frame has been rendered, not before it.
    ASSERT_TRUE(session->render());
    session->advance();
  }

  // Copies of the synthetic map under further names, and a file that is no map at all.
  void add_map_copy(const std::string& relative) {
    // The copy holds the fixture map's bytes, so it is a supported map under another name.
    fs::create_directories((data.root / relative).parent_path());
    fs::copy_file(data.root / data.map_path, data.root / relative);
  }

  // Answers the chooser opened as number `index` (from 0), from another thread as the
  // platform may, and waits until the answer is in the inbox.
  void answer(std::size_t index, DialogResult result) {
    // The callback is copied under the lock and called after the lock is released, on a thread
    // that is joined before answer returns. The result has therefore been handed over on return,
    // and the session applies it on its next advance. Capturing by reference works because of the
    // join.
    DialogCallback callback;
    {
      const std::lock_guard lock(log->mutex);
      ASSERT_LT(index, log->callbacks.size());
      callback = log->callbacks[index];
    }
    std::thread platform([&] { callback(std::move(result)); });
    platform.join();
  }

  // The whole status is on screen at the default and the smallest window, wrapped into the
  // band above the footer, and nothing overlaps.
  void expect_status_shown_whole() const {
    // Wrapping breaks at spaces and drops them, so the shown text and the whole status are
    // compared with all spaces removed.
    const auto without_spaces = [](std::string text) {
      std::erase(text, ' ');
      return text;
    };
    // The default and the smallest window, in menu units.
    for (const auto& [width, height] : {std::pair{733, 466}, std::pair{600, 400}}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      MenuSession::StatusFit fit;
      const std::vector<MenuSession::TextLine> lines = session->text_lines(width, height, &fit);
      EXPECT_FALSE(fit.cut);
      ASSERT_GE(lines.size(), fit.lines + 1);
      std::string shown;
      // Joins the fit.lines lines that end just before the footer.
      for (std::size_t i = lines.size() - 1 - fit.lines; i + 1 < lines.size(); ++i) shown += lines[i].text;
      EXPECT_EQ(without_spaces(shown), without_spaces(session->status));
      layout::expect_frame_fits(*session, width, height);
    }
  }

  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& button : session->buttons) out.push_back(button.label);
    return out;
  }

  // Members are built in declaration order. temp comes first, since data and app are paths under
  // it, and the data folder is written before any session opens it.
  testing::TempDir temp;
  fixtures::SyntheticDataFolder data =
      fixtures::write_synthetic_data_folder(temp.path() / "data", {.declared_size = 226});
  fs::path app = temp.path() / "app";
  std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
  // A headless 1100 x 700 window and renderer.
  testing::HeadlessSdl sdl{1100, 700};
  // Null until open, so a test can build the session itself and set fields such as view_input
  // before initialize.
  std::unique_ptr<MenuSession> session;
};

TEST_F(MenuSessionTest, NewSandboxRunsAfterOneLoadingFrame) {
  open(data.root);
  ASSERT_EQ(session->state, State::MainMenu);
  EXPECT_EQ(session->status, "Original data ready");
  click("New Sandbox");
  click("Start sandbox");
  ASSERT_EQ(session->state, State::Loading);
  // Without a rendered Loading frame, this advance does not load yet.
  session->advance();
  EXPECT_EQ(session->state, State::Loading);
  EXPECT_FALSE(session->active_view);
  ASSERT_TRUE(session->render());
  EXPECT_TRUE(session->loading_frame_drawn);
  // loading_frame_drawn is now set, so this advance builds the view and switches to Running.
  session->advance();
  ASSERT_EQ(session->state, State::Running);
  ASSERT_TRUE(session->active_view);
  // The view runs inside the menu session, as menu_mode shows.
  EXPECT_TRUE(session->active_view->menu_mode);
  EXPECT_TRUE(session->render());
}


TEST_F(MenuSessionTest, FreshStartShowsDataSetupAndWritesNothing) {
  // No data folder and no settings: the setup screen appears with an empty status, and no settings
  // file is written.
  open();
  EXPECT_EQ(session->state, State::DataSetup);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Choose Game Data Folder", "Quit"}));
  EXPECT_TRUE(session->status.empty());
  EXPECT_FALSE(fs::exists(app / "settings.json"));
  // Escape on the setup screen ends the session.
  key(SDLK_ESCAPE);
  EXPECT_FALSE(session->running);
}

TEST_F(MenuSessionTest, ChosenFolderIsCheckedAndRemembered) {
  // A missing folder given at start leaves the setup screen up with the reason. That reason is
  // long, so it must wrap whole at both window sizes.
  open(temp.path() / "missing");
  EXPECT_EQ(session->state, State::DataSetup);
  EXPECT_EQ(session->status,
            "That folder is not an installed or extracted Veyrand data folder. Select the game "
            "folder, not the installer file. Details: invalid original data directory");
  expect_status_shown_whole();

  click("Choose Game Data Folder");
  ASSERT_EQ(log->calls, (std::vector<std::string>{"folder"}));
  // Choosing the same missing folder in the chooser is refused again, with details.
  answer(0, {DialogStatus::Selected, (temp.path() / "missing").string()});
  session->advance();
  EXPECT_EQ(session->state, State::DataSetup);
  EXPECT_NE(session->status.find("Details: "), std::string::npos);

  click("Choose Game Data Folder");
  // Index 1 is the second chooser opened.
  answer(1, {DialogStatus::Selected, data.root.string()});
  session->advance();
  EXPECT_EQ(session->state, State::MainMenu);
  EXPECT_EQ(session->status, "Original data ready");
  // The settings hold the canonical form of the folder, not the path as chosen.
  EXPECT_EQ(read_settings(app).settings.data_root, fs::canonical(data.root).string());

  // Without a sandbox the data folder changes at once; Back leads home again.
  click("Original Data Folder");
  EXPECT_EQ(session->state, State::DataSetup);
  EXPECT_EQ(session->status, "Choose your original data directory");
  click("Back");
  EXPECT_EQ(session->state, State::MainMenu);
}

TEST_F(MenuSessionTest, RememberedMapIsPreselectedAndUnusableMapsCounted) {
  // A second valid map under the name the settings remember, plus a file that is no map.
  add_map_copy("Maps/Second.map");
  write_settings(app, Settings{fs::canonical(data.root).string(), "Maps/Second.map", "",
                               simulation::RulesProfile::IndustryV5});
  temp.write("data/Maps/Broken.map", "not a map");
  open();
  ASSERT_EQ(session->state, State::MainMenu);
  // Broken.map counts as one unreadable or unsupported entry in the status.
  EXPECT_EQ(session->status, "1 map entries unreadable or unsupported");
  ASSERT_LT(session->selected_map, session->catalog.entries.size());
  EXPECT_EQ(session->catalog.entries[session->selected_map].relative_path, "Maps/Second.map");

  // A remembered map that is gone: the first supported one.
  session.reset();
  // The previous session has been destroyed; the settings now name a map that does not exist.
  write_settings(app, Settings{fs::canonical(data.root).string(), "Maps/Gone.map", "",
                               simulation::RulesProfile::IndustryV5});
  open();
  EXPECT_EQ(session->catalog.entries[session->selected_map].relative_path, "Maps/Second.map");
  // The fallback entry is one the catalog marks as supported.
  EXPECT_TRUE(session->catalog.entries[session->selected_map].map_profile);
}

TEST_F(MenuSessionTest, ChooserResultsCountOnlyForTheOpenChooser) {
  open();
  // The first chooser, which is never answered.
  click("Choose Game Data Folder");
  // The platform never answers; asking again drops the first chooser and opens anew.
  click("Choose Game Data Folder");
  // Opening again cancels the first chooser through cancel_pending and records a second open.
  ASSERT_EQ(log->calls.size(), 2u);
  EXPECT_EQ(log->cancels, 1);
  // The answer to the cancelled first chooser changes nothing, so the state stays at setup.
  answer(0, {DialogStatus::Selected, data.root.string()});
  session->advance();
  EXPECT_EQ(session->state, State::DataSetup) << "a stale generation was applied";

  // A cancel sets the status and closes the chooser, so the same chooser's second answer below is
  // ignored.
  answer(1, {DialogStatus::Cancelled, {}});
  session->advance();
  EXPECT_EQ(session->status, "Selection cancelled");
  // The same chooser answering twice: nothing is open any more.
  answer(1, {DialogStatus::Selected, data.root.string()});
  session->advance();
  EXPECT_EQ(session->state, State::DataSetup);

  click("Choose Game Data Folder");
  // A failure's text is shown after "File chooser failed: ".
  answer(2, {DialogStatus::Failed, "Native dialog failed"});
  session->advance();
  EXPECT_EQ(session->status, "File chooser failed: Native dialog failed");

  // With refuse set, the adapter throws. The status takes the exception's message, and no chooser
  // kind is left pending.
  log->refuse = true;
  click("Choose Game Data Folder");
  EXPECT_EQ(session->status, "File chooser could not open: no choosers here");
  EXPECT_EQ(session->dialog_kind, MenuSession::DialogKind::None);
}

TEST_F(MenuSessionTest, VisualProfileChoices) {
  // Choosers opened from the visual-profile buttons go through open_visual_profile.
  open(data.root);
  click("New Sandbox");
  click("Choose walker JSON...");
  ASSERT_EQ(log->calls, (std::vector<std::string>{"profile"}));
  // Leaving the screen cancels the chooser; its late answer is ignored.
  key(SDLK_ESCAPE);
  EXPECT_EQ(session->state, State::MainMenu);
  // This answers chooser 0, which was cancelled when Escape left the screen, so nothing is set.
  answer(0, {DialogStatus::Selected, "/profiles/walker.json"});
  session->advance();
  EXPECT_TRUE(session->walker_visuals_path.empty());

  struct Case {
    const char* button;
    const char* path;
    const char* status;
    const char* label;
  };
  // The extension check is case-sensitive, so ".JSON" is refused and the walker stays unset. Long
  // file names are cut in the button label the way selection_label cuts them.
  const Case cases[] = {
      {"Choose walker JSON...", "/p/walker.JSON",
       "Selected file could not be used: visual profile must be a .json file", "Walker: not selected"},
      {"Choose walker JSON...", "/p/walker.json", "Walker profile selected for this session",
       "Walker: walker.json"},
      {"Building JSON...", "/p/a-long-building-name.json",
       "Building profile selected for this session", "Buildings: a-long-building..."},
      {"Road JSON...", "/p/roads.json", "Road profile selected for this session", "Roads: roads.json"},
  };
  click("New Sandbox");
  // Chooser 0 was the cancelled one, so these answers start at index 1.
  std::size_t opened = 1;
  for (const Case& item : cases) {
    click(item.button);
    answer(opened++, {DialogStatus::Selected, item.path});
    session->advance();
    EXPECT_EQ(session->status, item.status) << item.path;
    // The clear button's label now names the chosen file.
    EXPECT_NE(find(item.label), nullptr) << item.label;
  }
  // Clicking the walker's label clears that one profile only; the building profile stays.
  click("Walker: walker.json");
  EXPECT_EQ(session->status, "Walker visuals disabled for next session");
  EXPECT_TRUE(session->walker_visuals_path.empty());
  EXPECT_EQ(session->building_visuals_path, "/p/a-long-building-name.json");
}

TEST_F(MenuSessionTest, AnotherDataFolderClearsTheProfilesTheSameOneKeepsThem) {
  // A recursive copy: the same content at another path.
  fs::copy(data.root, temp.path() / "other", fs::copy_options::recursive);
  open(data.root);
  click("New Sandbox");
  click("Road JSON...");
  answer(0, {DialogStatus::Selected, "/p/roads.json"});
  session->advance();
  click("Back");
  click("Original Data Folder");
  click("Choose Game Data Folder");
  // Choosing the same folder again keeps the road profile chosen before.
  answer(1, {DialogStatus::Selected, data.root.string()});
  session->advance();
  EXPECT_EQ(session->road_visuals_path, "/p/roads.json");
  click("Original Data Folder");
  click("Choose Game Data Folder");
  // The copy differs only by its path, and the profiles are cleared.
  answer(2, {DialogStatus::Selected, (temp.path() / "other").string()});
  session->advance();
  EXPECT_EQ(session->state, State::MainMenu);
  EXPECT_TRUE(session->road_visuals_path.empty());
}

TEST_F(MenuSessionTest, ClicksNeedPressAndReleaseOverOneEnabledButton) {
  // A file that is no map, listed as an unsupported entry.
  temp.write("data/Maps/A-broken.map", "not a map");
  open(data.root);
  const MenuSession::Button* fresh = find("New Sandbox");
  const MenuSession::Button* load = find("Load Save");
  ASSERT_TRUE(fresh && load);
  // Pressed on New Sandbox and released on Load Save: neither button acts.
  press_release(fresh->rect.x + 5, fresh->rect.y + 5, load->rect.x + 5, load->rect.y + 5);
  session->advance();
  EXPECT_EQ(session->state, State::MainMenu);
  // A release without a press, and the right button, do nothing either.
  session->handle_event(mouse_event(SDL_EVENT_MOUSE_BUTTON_UP, window_at(45), window_at(110)));
  SDL_Event right = mouse_event(SDL_EVENT_MOUSE_BUTTON_DOWN, window_at(45), window_at(110));
  right.button.button = SDL_BUTTON_RIGHT;
  session->handle_event(right);
  right.type = SDL_EVENT_MOUSE_BUTTON_UP;
  session->handle_event(right);
  session->advance();
  EXPECT_EQ(session->state, State::MainMenu);
  // Edges count as inside.
  press_release(fresh->rect.x, fresh->rect.y + fresh->rect.h, fresh->rect.x, fresh->rect.y);
  session->advance();
  ASSERT_EQ(session->state, State::NewSandbox);

  // The broken map sorts first and is listed disabled: its row cannot be chosen.
  ASSERT_EQ(session->selected_map, 1u);
  // The first supported entry, at index 1, was preselected.
  const MenuSession::Button* broken = find("  Maps/A-broken.map");
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->enabled);
  // A click on a disabled row leaves the selection where it was.
  click("  Maps/A-broken.map");
  EXPECT_EQ(session->selected_map, 1u);
  // Keys still step onto the unsupported entry. Return there keeps the screen and sets a status
  // instead of loading.
  key(SDLK_UP);
  EXPECT_EQ(session->selected_map, 0u);
  key(SDLK_RETURN);
  EXPECT_EQ(session->state, State::NewSandbox);
  EXPECT_EQ(session->status, "Selected map is unsupported");
}

TEST_F(MenuSessionTest, KeysAndWheelPerState) {
  // Three maps in all, counting the fixture's own.
  add_map_copy("Maps/Second.map");
  add_map_copy("Maps/Third.map");
  open(data.root);
  click("New Sandbox");
  ASSERT_EQ(session->selected_map, 0u);
  key(SDLK_DOWN);
  EXPECT_EQ(session->selected_map, 1u);
  SDL_Event repeat = us_key(SDLK_DOWN);
  // Repeats from a held key are ignored.
  repeat.key.repeat = true;
  session->handle_event(repeat);
  session->advance();
  EXPECT_EQ(session->selected_map, 1u);
  // Wheel events step the selection like the arrow keys.
  SDL_Event wheel{};
  wheel.type = SDL_EVENT_MOUSE_WHEEL;
  wheel.wheel.y = 0.0F;  // counts as "next"
  session->handle_event(wheel);
  session->advance();
  EXPECT_EQ(session->selected_map, 2u);
  // The list does not wrap, so Down at the last entry stays there.
  key(SDLK_DOWN);
  EXPECT_EQ(session->selected_map, 2u);
  // A positive wheel y steps back.
  wheel.wheel.y = 1.0F;
  session->handle_event(wheel);
  session->advance();
  EXPECT_EQ(session->selected_map, 1u);
  // Keys arrive as typed with Shift held too; Shift+/ ("?") means nothing here.
  key(SDLK_UP, SDL_KMOD_LSHIFT);
  EXPECT_EQ(session->selected_map, 0u);
  key(SDLK_SLASH, SDL_KMOD_LSHIFT);
  EXPECT_EQ(session->state, State::NewSandbox);
  key(SDLK_DOWN);
  EXPECT_EQ(session->selected_map, 1u);
  // Only one action per frame: the later event wins.
  session->handle_event(us_key(SDLK_UP));
  // Both events queue before a single advance. Starting from 1, Up then Down ends at 2, as if only
  // Down had come.
  session->handle_event(us_key(SDLK_DOWN));
  session->advance();
  EXPECT_EQ(session->selected_map, 2u);

  // Escape leaves the lists; Return in the save list with no saves does nothing.
  key(SDLK_ESCAPE);
  EXPECT_EQ(session->state, State::MainMenu);
  click("Load Save");
  ASSERT_EQ(session->state, State::LoadSave);
  // Return with an empty save list does nothing.
  key(SDLK_RETURN);
  EXPECT_EQ(session->state, State::LoadSave);
  key(SDLK_ESCAPE);
  EXPECT_EQ(session->state, State::MainMenu);
  // Escape from the main menu ends the session.
  key(SDLK_ESCAPE);
  EXPECT_FALSE(session->running);
}

TEST_F(MenuSessionTest, RulesStepWithoutWrapping) {
  open(data.root);
  click("New Sandbox");
  // The rules line is the fourth text line of the sandbox screen.
  const auto rules_line = [this] { return session->text_lines(733, 466)[3].text; };
  EXPECT_EQ(rules_line(), "sandbox-industry-v5 - Alpha default: complete industry loop");
  // IndustryV5 is the last profile, so Next leaves it unchanged.
  click("Next rules");
  EXPECT_EQ(session->settings.profile, simulation::RulesProfile::IndustryV5);
  // Five Previous presses end on LogisticsV1 rather than wrapping round, and Next from there gives
  // ProductionV2.
  for (int i = 0; i < 5; ++i) click("Previous rules");
  EXPECT_EQ(session->settings.profile, simulation::RulesProfile::LogisticsV1);
  EXPECT_EQ(rules_line(), "sandbox-logistics-v1 - Legacy prototype: goods delivery");
  click("Next rules");
  EXPECT_EQ(session->settings.profile, simulation::RulesProfile::ProductionV2);
  // Toggling demo also relabels its button on rebuild.
  click("Demo: OFF");
  EXPECT_TRUE(session->demo);
  EXPECT_NE(find("Demo: ON"), nullptr);
}

TEST_F(MenuSessionTest, NoLoadRunsAfterAQuitDuringLoading) {
  open(data.root);
  click("New Sandbox");
  click("Start sandbox");
  ASSERT_EQ(session->state, State::Loading);
  // Escape is ignored while loading.
  key(SDLK_ESCAPE);  // nothing in Loading
  EXPECT_EQ(session->state, State::Loading);
  ASSERT_TRUE(session->render());
  // A quit event arrives before the load has run. That advance ends the session without loading:
  // no view is made and no saves folder appears.
  session->handle_event(testing::make_event(SDL_EVENT_QUIT));
  session->advance();
  EXPECT_FALSE(session->running);
  EXPECT_FALSE(session->active_view);
  EXPECT_FALSE(fs::exists(app / "saves"));
}

TEST_F(MenuSessionTest, AFailedLoadReturnsWithItsReason) {
  open(data.root);
  click("New Sandbox");
  // A walker profile path that does not exist, so the load below fails.
  click("Choose walker JSON...");
  answer(0, {DialogStatus::Selected, (temp.path() / "absent.json").string()});
  session->advance();
  // The restart count before the load attempt; it must rise afterwards.
  const std::uint64_t restarts = session->frame_clock_restarts;
  click("Start sandbox");
  ASSERT_TRUE(session->render());
  session->advance();
  // The failure returns to the sandbox screen with neither an active nor a candidate view.
  EXPECT_EQ(session->state, State::NewSandbox);
  EXPECT_FALSE(session->active_view);
  EXPECT_FALSE(session->candidate_view);
  EXPECT_EQ(session->status.rfind("Map or optional visual preview could not be loaded: ", 0), 0u);
  EXPECT_NE(session->status.find(". Check the selected file and try again."), std::string::npos);
  expect_status_shown_whole();
  EXPECT_GT(session->frame_clock_restarts, restarts);
  // Every texture the failed load made has been released.
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), 0);

  // A chosen save that is no save.
  const fs::path bad = temp.write("elsewhere/bad.json", "{}");
  // Clears the missing walker profile before leaving the screen.
  click("Walker: absent.json");
  click("Back");
  click("Load Save");
  click("Open save file...");
  // A "{}" file chosen through the file chooser goes straight to Loading. The failure comes on the
  // frame after the render and leads back to the load screen.
  answer(1, {DialogStatus::Selected, bad.string()});
  session->advance();
  ASSERT_EQ(session->state, State::Loading);
  ASSERT_TRUE(session->render());
  session->advance();
  EXPECT_EQ(session->state, State::LoadSave);
  EXPECT_EQ(session->status.rfind("Save could not be loaded: ", 0), 0u) << session->status;
}

// A map whose name no save can hold stays listed, but no sandbox is started on it: the
// screen stays, nothing is made in the saves folder and the status says why.
TEST_F(MenuSessionTest, NewSandboxOnAMapASaveCannotNameStaysWithTheReason) {
  // The tab name is always made. The name with byte \xe9 is made only where the file system takes
  // names that are not UTF-8, and rows whose file is absent are skipped below.
  add_map_copy("Maps/tab\tx.map");
  const bool any_bytes = testing::takes_names_that_are_not_utf8(data.root / "Maps");
  if (any_bytes) add_map_copy("Maps/lat\xe9.map");
  open(data.root);
  // The raw strings hold a backslash followed by "t" or "xe9", so the status shows these bytes
  // escaped as text, not raw.
  const struct {
    const char* map;
    const char* status;
  } cases[] = {
      {"Maps/tab\tx.map", R"(Sandbox not started: map "Maps/tab\tx.map" cannot be named in a save )"
                          R"((control character in its path); rename the file)"},
      {"Maps/lat\xe9.map", R"(Sandbox not started: map "Maps/lat\xe9.map" cannot be named in a save )"
                           R"((byte that is not UTF-8 in its path); rename the file)"},
  };
  for (const auto& row : cases) {
    if (!fs::exists(data.root / row.map)) continue;
    SCOPED_TRACE(row.map);
    const auto& entries = session->catalog.entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.relative_path == row.map; });
    ASSERT_NE(found, entries.end());
    // The map itself is supported; only its name is refused.
    EXPECT_TRUE(found->map_profile);
    click("New Sandbox");
    // The index is set directly and the buttons rebuilt, so the marked row and Start act on this
    // entry.
    session->selected_map = static_cast<std::uint64_t>(found - entries.begin());
    session->rebuild_buttons();
    click("Start sandbox");
    // The refusal comes on the click itself, without passing through Loading.
    EXPECT_EQ(session->state, State::NewSandbox);
    EXPECT_EQ(session->status, row.status);
    expect_status_shown_whole();
    EXPECT_FALSE(session->active_view);
    EXPECT_FALSE(session->candidate_view);
    // Nothing is made in the saves folder.
    EXPECT_FALSE(fs::exists(app / "saves"));
    click("Back");
  }
}

// A data folder whose path a settings file cannot hold still opens; the status names it.
TEST_F(MenuSessionTest, ADataFolderPathThatIsNotUtf8IsNamedWhenPreferencesCannotBeSaved) {
  // The file system must accept the byte 0xFF in a name.
  if (!testing::takes_names_that_are_not_utf8(temp.path())) GTEST_SKIP() << "this file system refuses names that are not UTF-8";
  const fs::path odd = temp.path() / "data\xff";
  fs::rename(data.root, odd);
  open(odd);
  EXPECT_EQ(session->state, State::MainMenu);
  // The folder still opens to the main menu. The status shows the odd byte as the text "\xff"
  // after the canonical parent path, and no settings file is written.
  EXPECT_EQ(session->status, "Preferences could not be saved: the data folder's path is not valid UTF-8, so "
                             "the settings cannot store it: " +
                                 (fs::canonical(temp.path()) / "data").string() + "\\xff");
  expect_status_shown_whole();
  EXPECT_FALSE(fs::exists(app / "settings.json"));
}

// What the window cannot show whole is cut with "..." and written whole to standard error,
// once however many frames show it.
TEST_F(MenuSessionTest, AStatusTooLongForTheWindowGoesToStandardErrorOnce) {
  // The parser quotes the unterminated string it read in its message.
  temp.write("app/settings.json", "{\"" + std::string(2000, 'x'));
  // With no data folder, reading the damaged settings fails, and the status carries the parser's
  // message.
  open();
  ASSERT_EQ(session->status.rfind("Settings unavailable: ", 0), 0u);
  ASSERT_GT(session->status.size(), 2000u) << session->status;
  MenuSession::StatusFit fit;
  const std::vector<MenuSession::TextLine> lines = session->text_lines(733, 466, &fit);
  // At 733 x 466 this status cannot be shown whole.
  ASSERT_TRUE(fit.cut);
  const std::string& last = lines[lines.size() - 2].text;
  EXPECT_EQ(last.substr(last.size() - 3), "...");
  layout::expect_frame_fits(*session, 733, 466);
  layout::expect_frame_fits(*session, 600, 400);

  ::testing::internal::CaptureStderr();
  // Two renders write the whole status to standard error only once, ending in a newline.
  ASSERT_TRUE(session->render());
  ASSERT_TRUE(session->render());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), session->status + "\n");
  // A status that fits is not repeated there.
  click("Choose Game Data Folder");
  // A short status replaces the long one and writes nothing.
  answer(0, {DialogStatus::Cancelled, ""});
  session->advance();
  ASSERT_EQ(session->status, "Selection cancelled");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(session->render());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // The same long status coming back after one shown whole is written again, once.
  const std::string reason(2000, 'y');
  // Each round opens two choosers, so round r answers chooser 1 + 2r with the long failure and
  // chooser 2 + 2r with a cancel. The long status is written again each time it returns after a
  // short one.
  for (std::size_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    click("Choose Game Data Folder");
    answer(1 + 2 * round, {DialogStatus::Failed, reason});
    session->advance();
    ASSERT_EQ(session->status, "File chooser failed: " + reason);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(session->render());
    ASSERT_TRUE(session->render());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), session->status + "\n");
    click("Choose Game Data Folder");
    answer(2 + 2 * round, {DialogStatus::Cancelled, ""});
    session->advance();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(session->render());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// With a full list (11 rows, ending at y 358) only one status line fits above the footer at
// the smallest window (600 x 400 units): a failed load's reason is cut there with "..." and
// written whole to standard error, and the default window still shows it whole.
TEST_F(MenuSessionTest, AFullListLeavesOneCutStatusLineAtTheSmallestWindow) {
  // Ten copies plus the fixture make 11 maps, and 11 "{}" files fill the save list. Both lists
  // therefore show 11 rows, the last at y 140 + 20 * 10 = 340, reaching down to 358.
  for (int i = 0; i < 10; ++i) add_map_copy("Maps/Copy" + std::to_string(i) + ".map");
  for (int i = 0; i < 11; ++i) temp.write("app/saves/junk" + std::to_string(i) + ".json", "{}");
  const fs::path bad = temp.write("elsewhere/bad.json", "{}");
  open(data.root);
  const auto expect_cut_at_the_smallest_only = [&](State state, const std::string& prefix) {
    ASSERT_EQ(session->state, state);
    ASSERT_EQ(session->status.rfind(prefix, 0), 0u) << session->status;
    // Exactly one button, the last row, sits at y 340.
    EXPECT_EQ(std::count_if(session->buttons.begin(), session->buttons.end(),
                            [](const auto& button) { return button.rect.y == 340.0F; }),
              1);
    MenuSession::StatusFit fit;
    const std::vector<MenuSession::TextLine> lines = session->text_lines(600, 400, &fit);
    EXPECT_EQ(fit.lines, 1u);
    EXPECT_TRUE(fit.cut);
    const MenuSession::TextLine& line = lines[lines.size() - 2];
    EXPECT_EQ(line.y, 366);
    EXPECT_EQ(line.text.size(), 63u);
    EXPECT_EQ(line.text.substr(60), "...");
    layout::expect_frame_fits(*session, 600, 400);

    // At 466 high, lines run up from 432 with room down to about 362, so the same reason fits.
    session->text_lines(733, 466, &fit);
    EXPECT_FALSE(fit.cut);
    layout::expect_frame_fits(*session, 733, 466);
    ::testing::internal::CaptureStderr();
    // use_target renders into a target of the given pixel size. Only the 900 x 600 frame, which is
    // 600 x 400 units, writes the status to standard error.
    sdl.use_target(1100, 700);
    ASSERT_TRUE(session->render());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    sdl.use_target(900, 600);
    ASSERT_TRUE(session->render());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), session->status + "\n");
    // Back to the window for later renders.
    SDL_SetRenderTarget(sdl.renderer(), nullptr);
  };

  click("New Sandbox");
  click("Choose walker JSON...");
  // A missing walker profile makes the load fail with a long reason.
  answer(0, {DialogStatus::Selected, (temp.path() / "absent.json").string()});
  session->advance();
  click("Start sandbox");
  ASSERT_TRUE(session->render());
  session->advance();
  {
    SCOPED_TRACE("maps");
    expect_cut_at_the_smallest_only(State::NewSandbox, "Map or optional visual preview could not be loaded: ");
  }

  click("Back");
  click("Load Save");
  ASSERT_EQ(session->saves.entries.size(), 11u);
  click("Open save file...");
  // A "{}" file is not a save, so this load fails too.
  answer(1, {DialogStatus::Selected, bad.string()});
  session->advance();
  ASSERT_TRUE(session->render());
  session->advance();
  {
    SCOPED_TRACE("saves");
    expect_cut_at_the_smallest_only(State::LoadSave, "Save could not be loaded: ");
  }
}

TEST_F(MenuSessionTest, SavesInTheSandboxAreRecordedAndReopened) {
  open(data.root);
  start_sandbox();
  ASSERT_EQ(session->state, State::Running);
  SandboxView* view = session->active_view.get();
  // Three ticks, so F5 below saves tick 3.
  for (int i = 0; i < 3; ++i) view->tick_once();
  const std::uint64_t restarts = session->frame_clock_restarts;
  key(SDLK_F5);
  EXPECT_EQ(session->status, "Saved tick 3");
  // Saving restarts the frame clock.
  EXPECT_GT(session->frame_clock_restarts, restarts);
  ASSERT_TRUE(fs::is_regular_file(view->save_path));
  const Settings stored = read_settings(app).settings;
  // The settings remember both the last save and the map it was made on.
  EXPECT_EQ(stored.last_save, view->save_path.string());
  EXPECT_EQ(stored.last_map, data.map_path.string());
  const simulation::WorldSnapshot saved = view->world->snapshot();

  // Escape keeps the sandbox in memory. The main menu gains a Continue, which moves Quit from y
  // 235 to 280.
  key(SDLK_ESCAPE);
  ASSERT_EQ(session->state, State::MainMenu);
  EXPECT_EQ(session->status, "Session retained in memory");
  EXPECT_EQ(find("Quit")->rect.y, 280.0F);
  EXPECT_EQ(session->text_lines(733, 466)[4].text, "Retained tick 3 (saved)");
  click("Load Save");
  ASSERT_EQ(session->saves.entries.size(), 1u);
  // The retained sandbox has no unsaved progress, so the save opens without a confirmation.
  click("Open selected");
  ASSERT_EQ(session->state, State::Loading);
  EXPECT_EQ(session->text_lines(733, 466)[1].text,
            "Loading " + fs::path(session->saves.entries[0].file_name).string() + "...");
  ASSERT_TRUE(session->render());
  session->advance();
  ASSERT_EQ(session->state, State::Running);
  // A new view replaces the old one; it starts paused, with a world equal to the saved one.
  ASSERT_NE(session->active_view.get(), view);
  EXPECT_TRUE(session->active_view->tick_driver.paused);
  EXPECT_EQ(session->active_view->world->snapshot(), saved);
  EXPECT_EQ(read_settings(app).settings.last_save, session->active_view->save_path.string());

  // shutdown releases every texture, and a second call is accepted.
  session->shutdown();
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), 0);
  session->shutdown();
}

// Loading the save the running, unsaved sandbox writes to, then saving it first: the new
// view holds what the file holds after that save, and its own saves go on from there.
TEST_F(MenuSessionTest, SaveAndContinueIntoTheSameSaveOpensWhatWasJustWritten) {
  open(data.root);
  start_sandbox();
  SandboxView* first = session->active_view.get();
  // One tick saved, then four more ticks not saved.
  first->tick_once();
  key(SDLK_F5);
  const fs::path save = first->save_path;
  for (int i = 0; i < 4; ++i) first->tick_once();
  const simulation::WorldSnapshot newer = first->world->snapshot();
  key(SDLK_ESCAPE);
  click("Load Save");
  ASSERT_EQ(session->saves.entries.size(), 1u);
  // The list still reads tick 1 from the file.
  EXPECT_EQ(session->saves.entries[0].ticks, 1u);
  click("Open selected");
  ASSERT_TRUE(session->render());
  session->advance();
  // The unsaved progress makes the session ask first.
  ASSERT_EQ(session->state, State::Confirm);
  // Save and Continue writes tick 5 into this same file before it is read. The opened view
  // therefore holds 5 ticks, not the listed 1, and counts as saved.
  click("Save and Continue");
  ASSERT_EQ(session->state, State::Running);
  SandboxView& opened = *session->active_view;
  ASSERT_NE(&opened, first);
  EXPECT_EQ(opened.world->snapshot(), newer);
  EXPECT_EQ(opened.world->ticks, 5u);
  EXPECT_FALSE(MenuSession::unsaved_progress(opened));
  EXPECT_TRUE(opened.tick_driver.paused);
  EXPECT_EQ(opened.status, "Loaded tick 5 (paused)");
  key(SDLK_F5);
  // The new view's saves go to the same file.
  EXPECT_EQ(list_saves(app).entries.at(0).ticks, 5u);
  EXPECT_TRUE(fs::equivalent(opened.save_path, save));
}

// The same, when the file no longer fits the save chosen from the list: a save of other rules
// was copied over the running sandbox's file. Read again after the confirmation's save, it is
// refused; the running sandbox stays, saved, and the list shows what the file now holds.
TEST_F(MenuSessionTest, AFailedRereadAfterSaveAndContinueKeepsTheSandboxAndRereadsTheList) {
  open(data.root);
  click("New Sandbox");
  // Previous from IndustryV5 gives SettlementV4 for the first sandbox, and Next below sets it back
  // for the second.
  click("Previous rules");
  click("Back");
  start_sandbox();
  ASSERT_EQ(session->active_view->rules, simulation::RulesProfile::SettlementV4);
  key(SDLK_F5);
  const fs::path other_rules = session->active_view->save_path;
  key(SDLK_ESCAPE);
  click("New Sandbox");
  click("Next rules");
  click("Back");
  start_sandbox();
  SandboxView* running = session->active_view.get();
  ASSERT_EQ(running->rules, simulation::RulesProfile::IndustryV5);
  running->tick_once();
  key(SDLK_F5);
  const fs::path save = running->save_path;
  // The running sandbox's file now holds the settlement save, while its world moves on to tick 3,
  // unsaved.
  fs::copy_file(other_rules, save, fs::copy_options::overwrite_existing);
  for (int i = 0; i < 2; ++i) running->tick_once();

  key(SDLK_ESCAPE);
  click("Load Save");
  // Finds the row by file equivalence, since the list may spell the path differently. Returns the
  // list size when the file is absent.
  const auto row_of_save = [&] {
    for (std::size_t i = 0; i < session->saves.entries.size(); ++i) {
      if (fs::equivalent(session->saves.entries[i].path, save)) return i;
    }
    return session->saves.entries.size();
  };
  const std::size_t row = row_of_save();
  ASSERT_LT(row, 2u);
  // The selection starts at row 0; Next save steps down to the file's row.
  for (std::size_t i = 0; i < row; ++i) click("Next save");
  ASSERT_EQ(session->saves.entries[row].profile, "sandbox-settlement-v4");
  click("Open selected");
  ASSERT_TRUE(session->render());
  session->advance();
  ASSERT_EQ(session->state, State::Confirm);
  // The confirmation's save writes the industry world at tick 3 over the file, and the file is
  // then read again and refused.
  click("Save and Continue");

  EXPECT_EQ(session->state, State::LoadSave);
  EXPECT_EQ(session->status,
            "Save could not be loaded: Save map or rules differ from current sandbox. Check the "
            "selected file and try again.");
  EXPECT_FALSE(session->candidate_view);
  // The running view stays, now saved, and the list is reread to show the file's new content.
  EXPECT_EQ(session->active_view.get(), running);
  EXPECT_EQ(running->world->ticks, 3u);
  EXPECT_FALSE(MenuSession::unsaved_progress(*running));
  ASSERT_EQ(row_of_save(), row);
  const SaveEntry& entry = session->saves.entries[row];
  EXPECT_EQ(entry.profile, "sandbox-industry-v5");
  EXPECT_EQ(entry.ticks, 3u);
  for (std::size_t i = 0; i < row; ++i) click("Next save");
  // The detail line of the selected save.
  EXPECT_EQ(session->text_lines(733, 466)[3].text, "sandbox-industry-v5 | tick 3 | schema " +
                                                        std::to_string(entry.schema_version) + " rule " +
                                                        std::to_string(entry.rules_version));
}

// A listed save that is a link is not opened from the list; picked in the file chooser, the
// same path is loaded as before.
TEST_F(MenuSessionTest, ListedLinkSavesAreNotOpened) {
  open(data.root);
  start_sandbox();
  key(SDLK_F5);
  // The save is moved outside the saves folder and linked back into it.
  const fs::path outside = temp.path() / "outside" / "elsewhere.json";
  fs::create_directories(outside.parent_path());
  fs::rename(session->active_view->save_path, outside);
  const fs::path link = app / "saves" / "link.json";
  fs::create_symlink(outside, link);
  key(SDLK_ESCAPE);
  click("Load Save");
  ASSERT_EQ(session->saves.entries.size(), 1u);
  // The listing already marks the link.
  EXPECT_EQ(session->saves.entries[0].error, "unsafe save file");
  click("Open selected");
  EXPECT_EQ(session->state, State::LoadSave);
  EXPECT_EQ(session->status, "Load failed: unsafe save file");
  EXPECT_TRUE(session->pending_save.empty());
  // The status is cleared, so the Return below shows it being set again.
  session->status.clear();
  session->handle_event(us_key(SDLK_RETURN));
  session->advance();
  EXPECT_EQ(session->state, State::LoadSave);
  EXPECT_EQ(session->status, "Load failed: unsafe save file");

  // A listed save that turned into a link after the list was read.
  fs::remove(link);
  // A plain copy is listed without error. Replaced by a link after the listing, it is still
  // refused when opened, so opening checks the file again.
  fs::copy_file(outside, link);
  click("Back");
  click("Load Save");
  ASSERT_TRUE(session->saves.entries[0].error.empty()) << session->saves.entries[0].error;
  fs::remove(link);
  fs::create_symlink(outside, link);
  click("Open selected");
  EXPECT_EQ(session->state, State::LoadSave);
  EXPECT_EQ(session->status, "Load failed: unsafe save file");

  // Chosen through the file chooser, the link path loads.
  click("Open save file...");
  answer(0, {DialogStatus::Selected, link.string()});
  session->advance();
  EXPECT_EQ(session->state, State::Loading);
}

// A sandbox whose tick counter runs full stops with the message; the session, and the
// sandbox retained in it, go on.
TEST_F(MenuSessionTest, AFullTickCounterPausesTheSandboxAndKeepsTheSession) {
  open(data.root);
  start_sandbox();
  ASSERT_EQ(session->state, State::Running);
  SandboxView* view = session->active_view.get();
  // One tick short of the largest value.
  view->world->ticks = std::numeric_limits<std::uint64_t>::max() - 1;
  // A 0.2 second update takes the counter to its largest value. The view then pauses with a status
  // instead of throwing.
  ASSERT_NO_THROW(session->update(0.2));
  EXPECT_EQ(view->world->ticks, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(view->tick_driver.paused);
  EXPECT_EQ(view->status, "sandbox tick counter exhausted");
  ASSERT_TRUE(session->render());

  key(SDLK_ESCAPE);
  ASSERT_EQ(session->state, State::MainMenu);
  EXPECT_TRUE(session->running);
  // Continue returns to the same view.
  click("Continue");
  ASSERT_EQ(session->state, State::Running);
  EXPECT_EQ(session->active_view.get(), view);
  // Even after Space and another update the view stays paused, and the session keeps running.
  key(SDLK_SPACE);
  ASSERT_NO_THROW(session->update(0.1));
  EXPECT_TRUE(view->tick_driver.paused);
  EXPECT_TRUE(session->running);
}

TEST_F(MenuSessionTest, QuitAsksOnlyWithUnsavedProgress) {
  open(data.root);
  start_sandbox();
  key(SDLK_ESCAPE);
  // With a retained sandbox, Continue takes the top slot at y 100.
  ASSERT_EQ(find("Continue")->rect.y, 100.0F);
  // Saved (a new sandbox has not moved): Quit ends at once.
  click("Quit");
  EXPECT_FALSE(session->running);
}

TEST_F(MenuSessionTest, QuitConfirmationCancelReturnsWhereTheQuitCameFrom) {
  open(data.root);
  start_sandbox();
  // One tick counts as unsaved progress.
  session->active_view->tick_once();
  // From the running sandbox: a window close asks, and Escape (Cancel) returns to it.
  session->handle_event(testing::make_event(SDL_EVENT_WINDOW_CLOSE_REQUESTED));
  session->advance();
  ASSERT_EQ(session->state, State::Confirm);
  EXPECT_EQ(session->after_confirm, AfterConfirm::Quit);
  EXPECT_EQ(session->status, "Unsaved world progress. Save, discard, or cancel.");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Save and Quit", "Quit Without Saving", "Cancel"}));
  key(SDLK_ESCAPE);
  EXPECT_EQ(session->state, State::Running);
  // From the menu: Cancel returns to the menu.
  key(SDLK_ESCAPE);
  ASSERT_EQ(session->state, State::MainMenu);
  EXPECT_EQ(session->text_lines(733, 466)[4].text, "Retained tick 1 (unsaved)");
  // A long data path and the reset button together must still fit both windows alongside Continue.
  session->settings.data_root = std::string(200, 'd');
  session->settings_reset_required = true;
  session->rebuild_buttons();
  layout::expect_frame_fits(*session, 733, 466);
  layout::expect_frame_fits(*session, 600, 400);
  // The flag is cleared again before the quit path is walked.
  session->settings_reset_required = false;
  session->rebuild_buttons();
  click("Quit");
  click("Cancel");
  EXPECT_EQ(session->state, State::MainMenu);
  EXPECT_TRUE(session->running);
  click("Quit");
  click("Quit Without Saving");
  EXPECT_FALSE(session->running);
}

TEST_F(MenuSessionTest, SaveAndQuitSavesFirstAndStaysWhenTheSaveFails) {
  open(data.root);
  start_sandbox();
  SandboxView& view = *session->active_view;
  view.tick_once();
  key(SDLK_ESCAPE);
  click("Quit");
  // Something that is no file stands where the save goes.
  fs::create_directories(view.save_path);
  // A directory at the save path makes the save fail.
  click("Save and Quit");
  EXPECT_EQ(session->state, State::Confirm);
  EXPECT_TRUE(session->running);
  // The confirmation stays up and the session keeps running.
  EXPECT_EQ(session->status.rfind("Save failed: ", 0), 0u) << session->status;
  fs::remove(view.save_path);
  // With the directory removed, the same button saves and then quits.
  click("Save and Quit");
  EXPECT_FALSE(session->running);
  EXPECT_TRUE(fs::is_regular_file(view.save_path));
  EXPECT_EQ(read_settings(app).settings.last_save, view.save_path.string());
}

TEST_F(MenuSessionTest, ReplacingAnUnsavedSandboxAsks) {
  open(data.root);
  start_sandbox();
  // Texture count of one loaded view, used as the baseline.
  const std::int64_t one_view_textures = StoredGraphicsRenderer::live_texture_count();
  ASSERT_GT(one_view_textures, 0);
  // A saved sandbox is replaced without a question.
  SandboxView* saved = session->active_view.get();
  key(SDLK_ESCAPE);
  start_sandbox();
  ASSERT_EQ(session->state, State::Running);
  EXPECT_NE(session->active_view.get(), saved);
  EXPECT_FALSE(session->candidate_view);
  // The replaced view's textures went with it.
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), one_view_textures);

  SandboxView* first = session->active_view.get();
  first->tick_once();
  key(SDLK_ESCAPE);
  start_sandbox();
  // With unsaved progress, the new sandbox is loaded as a candidate and the confirmation asks
  // before it replaces the running one.
  ASSERT_EQ(session->state, State::Confirm);
  EXPECT_EQ(session->after_confirm, AfterConfirm::ReplaceSession);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Save and Continue", "Discard Changes", "Cancel"}));
  ASSERT_TRUE(session->candidate_view);
  // Cancel drops the candidate and keeps the first view.
  click("Cancel");
  EXPECT_EQ(session->state, State::MainMenu);
  EXPECT_FALSE(session->candidate_view);
  EXPECT_EQ(session->active_view.get(), first);

  start_sandbox();
  // Discard replaces the view without saving, and the new world starts at tick 0.
  click("Discard Changes");
  EXPECT_EQ(session->state, State::Running);
  EXPECT_NE(session->active_view.get(), first);
  EXPECT_EQ(session->active_view->world->ticks, 0u);

  // Save and Continue saves the running sandbox before the new one takes its place.
  SandboxView* second = session->active_view.get();
  second->tick_once();
  const fs::path second_save = second->save_path;
  key(SDLK_ESCAPE);
  start_sandbox();
  // The running sandbox is saved first, then the candidate takes its place.
  click("Save and Continue");
  EXPECT_EQ(session->state, State::Running);
  EXPECT_NE(session->active_view.get(), second);
  EXPECT_TRUE(fs::is_regular_file(second_save));
  // Only the running view's textures are alive: the replaced and dropped ones let theirs go.
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), one_view_textures);
}

TEST_F(MenuSessionTest, HostedViewsReadTheSessionsInputSeam) {
  // Built by hand so that view_input can be set before initialize. The hosted view then reads the
  // mouse through this seam.
  session = std::make_unique<MenuSession>(data.root, app, std::make_unique<ScriptedDialogs>(log));
  session->view_input.mouse_state = [](float* x, float* y) {
    *x = 12.0F;
    *y = 34.0F;
    return SDL_MouseButtonFlags{0};
  };
  session->initialize(sdl.window(), sdl.renderer());
  start_sandbox();
  ASSERT_TRUE(session->active_view);
  float x = 0;
  float y = 0;
  session->active_view->input.mouse_state(&x, &y);
  EXPECT_EQ(x, 12.0F);
  EXPECT_EQ(y, 34.0F);
  // Unsaved progress makes changing the data folder say so.
  session->active_view->tick_once();
  key(SDLK_ESCAPE);
  click("Original Data Folder");
  // The confirmation's status names the unsaved progress.
  EXPECT_EQ(session->status, "Unsaved world progress. Save, discard, or cancel.");
}

TEST_F(MenuSessionTest, SaveRowsSelectBetweenSaves) {
  open(data.root);
  // Two sandboxes, each saved once, give two saves.
  for (int i = 0; i < 2; ++i) {
    start_sandbox();
    key(SDLK_F5);
    key(SDLK_ESCAPE);
  }
  click("Load Save");
  ASSERT_EQ(session->saves.entries.size(), 2u);
  // The second row is found by its action rather than its label.
  const auto second = std::find_if(session->buttons.begin(), session->buttons.end(), [](const auto& button) {
    return button.action == actions::first_save_row + 1;
  });
  ASSERT_NE(second, session->buttons.end());
  click(second->label);
  EXPECT_EQ(session->selected_save, 1u);
  key(SDLK_UP);
  EXPECT_EQ(session->selected_save, 0u);
  click("Next save");
  EXPECT_EQ(session->selected_save, 1u);
  // Keypad Enter opens like Return. The sandbox is saved, so the session goes straight to Loading
  // with pending_save set to the selected save's path.
  key(SDLK_KP_ENTER);
  EXPECT_EQ(session->state, State::Loading);
  EXPECT_EQ(session->pending_save, fs::path(session->saves.entries[1].path));
}

TEST_F(MenuSessionTest, ChangingDataAlwaysAsksWithASandbox) {
  open(data.root);
  start_sandbox();
  key(SDLK_ESCAPE);
  // Even a saved sandbox makes a data change ask first.
  click("Original Data Folder");
  ASSERT_EQ(session->state, State::Confirm);
  EXPECT_EQ(session->status, "Changing data folder discards this session. Save, discard, or cancel.");
  click("Cancel");
  EXPECT_EQ(session->state, State::MainMenu);
  click("Original Data Folder");
  // Discard drops the view and its textures and goes to setup.
  click("Discard Changes");
  EXPECT_EQ(session->state, State::DataSetup);
  EXPECT_FALSE(session->active_view);
  EXPECT_EQ(session->status, "Choose your original data directory");
  EXPECT_EQ(StoredGraphicsRenderer::live_texture_count(), 0);
}

TEST_F(MenuSessionTest, DamagedSettingsAreKeptUntilReset) {
  const fs::path file = temp.write("app/settings.json", "{ damaged");
  open(data.root);
  ASSERT_EQ(session->state, State::MainMenu);
  EXPECT_TRUE(session->settings_reset_required);
  // Accepting the data folder keeps the reason in view.
  const std::string reason = read_settings(app).error;
  ASSERT_FALSE(reason.empty());
  // The status quotes the same reason read_settings gives.
  EXPECT_EQ(session->status,
            "Settings unavailable: " + reason + ". Confirm settings reset before saving preferences");
  expect_status_shown_whole();
  const MenuSession::Button* reset = find("Reset preferences");
  ASSERT_NE(reset, nullptr);
  // Reset preferences sits on Quit's row at x 280.
  EXPECT_EQ(reset->rect.x, 280.0F);

  start_sandbox();
  key(SDLK_F5);
  // F5 saves the world but not the preferences, and the damaged file stays byte for byte.
  EXPECT_EQ(session->status, "Saved tick 0; preferences not saved until reset");
  EXPECT_EQ(testing::read_file(file), "{ damaged");

  key(SDLK_ESCAPE);
  // Reset writes fresh settings holding the data root and removes the button.
  click("Reset preferences");
  EXPECT_EQ(session->status, "Preferences reset");
  EXPECT_FALSE(session->settings_reset_required);
  EXPECT_EQ(find("Reset preferences"), nullptr);
  const SettingsRead reread = read_settings(app);
  EXPECT_FALSE(reread.failed);
  EXPECT_EQ(reread.settings.data_root, fs::canonical(data.root).string());
}

TEST_F(MenuSessionTest, DamagedSettingsWithoutDataOfferTheResetInSetup) {
  // Readable JSON of the wrong shape is refused as well.
  temp.write("app/settings.json", "[]");
  open();
  EXPECT_EQ(session->status.rfind("Settings unavailable: ", 0), 0u);
  EXPECT_NE(session->status.find(". Confirm reset to save new settings."), std::string::npos);
  expect_status_shown_whole();
  // Without data, Reset preferences appears on the setup screen between the chooser and Quit.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Choose Game Data Folder", "Reset preferences", "Quit"}));
}

TEST_F(MenuSessionTest, ResultsAfterShutdownGoNowhere) {
  open();
  click("Choose Game Data Folder");
  // shutdown cancels the pending chooser, so its later answer changes nothing.
  session->shutdown();
  answer(0, {DialogStatus::Selected, data.root.string()});
  session->advance();
  EXPECT_EQ(session->state, State::DataSetup);
  EXPECT_GE(log->cancels, 1);
}

TEST_F(MenuSessionTest, TheMenuIsDrawnAtItsScaleAndResetsIt) {
  temp.write("data/Maps/A-broken.map", "not a map");
  open(data.root);
  ASSERT_TRUE(session->render());
  // Pixels are menu units times 1.5. The point 240 x 104 inside New Sandbox's rectangle is pixel
  // 360 x 156, and pixel 5 x 5 lies outside every button.
  const testing::Readback frame = sdl.read();
  float scale_x = 0;
  float scale_y = 0;
  ASSERT_TRUE(SDL_GetRenderScale(sdl.renderer(), &scale_x, &scale_y));
  // The menu draws at scale 1.5, and the render scale is back to 1 afterwards.
  EXPECT_EQ(scale_x, 1.0F);
  // "New Sandbox" at (40, 100, 210, 32) menu units; a point right of its label.
  EXPECT_EQ(frame.at(static_cast<int>(240 * 1.5), static_cast<int>(104 * 1.5)),
            (testing::Rgba{45, 84, 104, 255}));
  EXPECT_EQ(frame.at(5, 5), (testing::Rgba{18, 27, 40, 255}));

  click("New Sandbox");
  ASSERT_TRUE(session->render());
  const MenuSession::Button* broken = find("  Maps/A-broken.map");
  ASSERT_NE(broken, nullptr);
  const testing::Readback list = sdl.read();
  // A point 2 units inside the top right corner of the disabled row.
  EXPECT_EQ(list.at(static_cast<int>((broken->rect.x + broken->rect.w - 2) * 1.5F),
                    static_cast<int>((broken->rect.y + 2) * 1.5F)),
            (testing::Rgba{42, 45, 50, 255}));
}

TEST_F(MenuSessionTest, ButtonsLieOverTheStateTextsAndUnderTheStatusLine) {
  open(data.root);
  ASSERT_FALSE(session->status.empty());
  // Unlabelled buttons over the title (40, 40) and over the status line (40, 466 - 34).
  session->buttons = {{SDL_FRect{36, 36, 120, 16}, "", 990, true},
                      {SDL_FRect{36, 428, 200, 16}, "", 991, true}};
  // Buttons with no label and the actions 990 and 991, placed over the title and over the status
  // line.
  ASSERT_TRUE(session->render());
  const testing::Readback frame = sdl.read();
  // Counts the pixels of one text colour in a box given in pixels.
  const auto text_pixels = [&](int x, int y, int w, int h) {
    int count = 0;
    for (int py = y; py < y + h; ++py) {
      for (int px = x; px < x + w; ++px) {
        if (frame.at(px, py) == testing::Rgba{230, 237, 244, 255}) ++count;
      }
    }
    return count;
  };
  // The title at 40 units is pixel 60. Buttons drawn over it must leave none of its text showing.
  EXPECT_EQ(text_pixels(60, 60, 108, 12), 0) << "the title was drawn over a button";
  // The status at 466 - 34 = 432 units is pixel 648. It is drawn after the buttons, so its text
  // must show.
  EXPECT_GT(text_pixels(60, 648, 240, 12), 0) << "a button covered the status line";
}

}  // namespace
}  // namespace dunmarrow::menu
