// The menu check's script over a real menu session and the sandbox views it hosts.
#include "checks/menu_check.h"

#include <SDL3/SDL.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "checks/check_environment.h"
#include "menu/menu_dialog.h"
#include "menu/menu_session.h"
#include "menu/settings.h"
#include "platform/terminal_text.h"
#include "render/stored_graphics_renderer.h"
#include "sandbox/sandbox_view.h"
#include "simulation/world.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;

// The scripted run never asks for a chooser; should the menu ask, it shows the refusal in
// its status line and the script goes on without one.
class NoDialog : public menu::DialogAdapter {
 public:
  void open_folder(SDL_Window*, menu::DialogCallback) override {
    throw std::runtime_error("dialog in menu check");
  }
  void open_file(SDL_Window*, menu::DialogCallback) override { throw std::runtime_error("dialog in menu check"); }
  void cancel_pending() override {}
};

// What the check touches in SDL, released in reverse order on every path.
struct SdlRun {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;

  SdlRun() = default;
  SdlRun(const SdlRun&) = delete;
  SdlRun& operator=(const SdlRun&) = delete;
  ~SdlRun() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

void frame(menu::MenuSession& session) {
  if (!session.render()) fail("menu frame failed");
}

void pass_event(menu::MenuSession& session, SDL_Event event) { session.handle_event(event); }

// A press and a release of the left button at one window position.
void click(menu::MenuSession& session, float x, float y) {
  SDL_Event press{};
  press.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = x;
  press.button.y = y;
  pass_event(session, press);
  SDL_Event release = press;
  release.type = SDL_EVENT_MOUSE_BUTTON_UP;
  pass_event(session, release);
}

// Clicks the centre of the state's enabled button with that action, in window coordinates
// (the window asks for no high pixel density, so these are menu units times the scale).
// Without such a button nothing is clicked, and the next step's test reports it.
void click_button(menu::MenuSession& session, std::int32_t action) {
  for (const menu::MenuSession::Button& button : session.buttons) {
    if (button.action != action || !button.enabled) continue;
    const float scale = session.menu_scale();
    click(session, (button.rect.x + button.rect.w / 2) * scale, (button.rect.y + button.rect.h / 2) * scale);
    return;
  }
}

void press_key(menu::MenuSession& session, SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = key;
  pass_event(session, event);
}

// Claims the app folder: creating it is the test that nothing was there, so nothing can be
// put in its place between the test and the first write (a dangling link counts as taken).
void claim_fresh_folder(const fs::path& folder) {
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
  std::error_code error;
  if (!fs::create_directory(folder, error)) {
    if (error && error != std::errc::file_exists) throw fs::filesystem_error("cannot create app folder", folder, error);
    fail("check app root must be fresh");
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// A refused data folder or a failed load leaves its reason only in the status line.
[[noreturn]] void fail_with_status(const menu::MenuSession& session, const char* message) {
  if (session.status.empty()) fail(message);
  std::string text = message;
  text += ": ";
  text += session.status;
  throw std::runtime_error(text);
}

SandboxView& running_view(menu::MenuSession& session, const char* message) {
  if (session.state != menu::MenuSession::State::Running || !session.active_view ||
      !session.active_view->world) {
    fail_with_status(session, message);
  }
  return *session.active_view;
}

void run_industry_script(menu::MenuSession& session) {
  using State = menu::MenuSession::State;
  if (session.state != State::MainMenu) fail_with_status(session, "data menu did not initialize");
  click_button(session, menu::actions::new_sandbox);
  session.advance();
  click_button(session, menu::actions::start_sandbox);
  session.advance();
  frame(session);  // the loading screen
  session.advance();

  SandboxView& started = running_view(session, "Industry sandbox did not open");
  for (int tick = 0; tick < 20; ++tick) started.tick_once();
  if (started.world->ticks < 20) fail("simulation did not advance");
  press_key(session, SDLK_F5);
  session.advance();
  std::error_code error;
  if (!session.active_view || !fs::is_regular_file(session.active_view->save_path, error)) {
    fail("save not written");
  }
  const simulation::WorldSnapshot saved = session.active_view->world->snapshot();

  press_key(session, SDLK_ESCAPE);
  session.advance();
  click_button(session, menu::actions::load_save);
  session.advance();
  click_button(session, menu::actions::open_selected_save);
  session.advance();
  frame(session);  // the loading screen
  session.advance();

  if (session.state != State::Running || !session.active_view || !session.active_view->world ||
      !session.active_view->tick_driver.paused || session.active_view->world->snapshot() != saved) {
    fail_with_status(session, "saved world did not resume");
  }
  SandboxView& resumed = *session.active_view;
  resumed.tick_once();
  if (resumed.world->ticks <= saved.ticks) fail("resumed world did not advance");
}

}  // namespace

int run_menu_check(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err,
                   const MenuCheckSeams& seams) {
  const bool setup_form = arguments.size() == 4;
  const bool industry_form = arguments.size() == 7 && arguments[4] == "--data" &&
                             arguments[6] == "--industry";
  // An empty app root or data folder names no folder, as an empty value names nothing in every
  // other mode.
  if ((!setup_form && !industry_form) || arguments[1] != "--menu-check" ||
      arguments[2] != "--app-root" || arguments[3].empty() ||
      (industry_form && arguments[5].empty())) {
    err << "Usage: dunmarrow --menu-check --app-root <temporary-directory> [--data <directory> --industry]\n";
    return 2;
  }

  try {
    // Declared after SDL, so that the session and the textures it holds go first.
    SdlRun sdl;
    std::unique_ptr<menu::MenuSession> session;
    checks::use_headless_sdl_drivers();
    if (!SDL_Init(SDL_INIT_VIDEO)) fail("SDL dummy init failed");
    if (!SDL_CreateWindowAndRenderer("Dunmarrow check", 1100, 700, SDL_WINDOW_RESIZABLE, &sdl.window,
                                     &sdl.renderer)) {
      fail("SDL window/renderer failed");
    }
    const fs::path app_root = fs::absolute(fs::path(arguments[3]));
    const fs::path data_root = industry_form ? fs::absolute(fs::path(arguments[5])) : fs::path();
    // The settings writer's rule, tested before the app folder and any folder on its way are
    // made, so that a refusal leaves nothing in the data folder.
    if (industry_form && checks::makes_folder_inside(app_root, data_root)) {
      fail("preferences folder must be outside original data");
    }
    claim_fresh_folder(app_root);
    if (industry_form) {
      menu::Settings settings;
      settings.data_root = data_root.string();
      settings.last_map = "Cities/Xia.map";
      settings.profile = simulation::RulesProfile::IndustryV5;
      menu::write_settings(app_root, settings);
    }

    session = std::make_unique<menu::MenuSession>(data_root, app_root, std::make_unique<NoDialog>());
    session->initialize(sdl.window, sdl.renderer);
    for (int count = 0; count < 2; ++count) {
      frame(*session);
      session->advance();
    }
    if (industry_form) {
      run_industry_script(*session);
    } else if (session->state != menu::MenuSession::State::DataSetup) {
      fail("fresh menu did not show data setup");
    }

    session->shutdown();
    session.reset();
    const std::int64_t live =
        seams.live_textures ? seams.live_textures() : StoredGraphicsRenderer::live_texture_count();
    if (live != 0) fail("texture leak");
  } catch (const std::exception& error) {
    err << "Menu check failed: " << platform::terminal_text(error.what()) << '\n';
    return 1;
  }
  const char* line = industry_form ? R"({"menu_industry_save_resume":true})" : R"({"menu_setup":true})";
  if (!checks::write_report_line(out, line)) {
    err << "Menu check failed: the success line could not be written to standard output\n" << std::flush;
    return 1;
  }
  return 0;
}

}  // namespace dunmarrow
