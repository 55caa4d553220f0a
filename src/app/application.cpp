// The application's window set-up, main loop, drawing and teardown, and the adapters that
// let it drive each kind of screen.
#include "app/application.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "version/version.h"
#include "menu/menu_session.h"
#include "platform/terminal_text.h"
#include "render/title_screen.h"
#include "sandbox/sandbox_view.h"
#include "viewers/asset_browser.h"
#include "viewers/map_browser.h"
#include "viewers/map_debug_view.h"
#include "viewers/scene_view.h"

namespace dunmarrow::app {
namespace {

// Adapts an AssetBrowser to Screen. Events, drawing and shutdown are forwarded to the browser,
// while update ignores the frame time.
class AssetBrowserScreen final : public Screen {
 public:
  explicit AssetBrowserScreen(std::unique_ptr<AssetBrowser> browser) : browser_(std::move(browser)) {}
  ScreenKind kind() const override { return ScreenKind::AssetBrowser; }
  void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream&) override {
    browser_->initialize(window, renderer);
  }
  void handle_event(const SDL_Event& event, bool& running) override { browser_->handle_event(event, running); }
  void update(double) override {}
  bool render() override { return browser_->render(); }
  void shutdown() override { browser_->shutdown(); }
  // run calls this only after its loop ends normally, so the counters cover the whole session.
  void write_statistics(std::ostream& out) const override {
    out << "Browser decode attempts: " << browser_->decode_attempts
        << ", failures: " << browser_->decode_failures << ", cache misses: " << browser_->cache_misses
        << ", peak cache: " << browser_->peak_cache_entries << " textures / "
        << browser_->peak_cache_bytes << " bytes\n";
  }

 private:
  std::unique_ptr<AssetBrowser> browser_;
};

// The map browser, map debug view, scene view and sandbox view share one life cycle: event
// and running flag, frame time, drawing.
template <typename View, ScreenKind Kind>
class ViewerScreen : public Screen {
 public:
  explicit ViewerScreen(std::unique_ptr<View> view) : view_(std::move(view)) {}
  // The kind comes from the template argument, so each instantiation reports a fixed ScreenKind
  // without storing one.
  ScreenKind kind() const override { return Kind; }
  void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream&) override {
    view_->initialize(window, renderer);
  }
  void handle_event(const SDL_Event& event, bool& running) override { view_->handle_event(event, running); }
  void update(double frame_time) override { view_->update(frame_time); }
  bool render() override { return view_->render(); }
  void shutdown() override { view_->shutdown(); }

 protected:
  // The view is protected so that SceneScreen and SandboxScreen can read its counters.
  std::unique_ptr<View> view_;
};

class SceneScreen final : public ViewerScreen<SceneView, ScreenKind::SceneView> {
 public:
  using ViewerScreen::ViewerScreen;
  // Replaces the base initialize only to report the texture count. The count is read after the
  // view's initialize, so it reflects the textures that call loaded.
  void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream& out) override {
    view_->initialize(window, renderer);
    out << "Scene loaded " << view_->scene_renderer.textures.size() << " distinct assets\n";
  }
  void write_statistics(std::ostream& out) const override {
    out << "Scene final frame: " << view_->scene_renderer.drawn_instances << " drawn instances, "
        << view_->scene_renderer.textures.size() << " textures\n";
  }
};

class SandboxScreen final : public ViewerScreen<SandboxView, ScreenKind::SandboxView> {
 public:
  using ViewerScreen::ViewerScreen;
  // Reports the view's count of save and load requests. run restarts its frame clock when this
  // number changes during event handling.
  std::uint64_t blocking_work() const override { return view_->save_load_requests; }
};

// The menu decides itself when the program ends: its running flag is read after advance.
class MenuScreen final : public Screen {
 public:
  explicit MenuScreen(std::unique_ptr<menu::MenuSession> session) : session_(std::move(session)) {}
  ScreenKind kind() const override { return ScreenKind::Menu; }
  void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream&) override {
    session_->initialize(window, renderer);
  }
  // The running flag is ignored here, because advance copies session_->running after each advance
  // call.
  void handle_event(const SDL_Event& event, bool&) override { session_->handle_event(event); }
  // Only run's Menu branch calls advance, once per frame after all pending events are handled.
  void advance(bool& running) override {
    session_->advance();
    running = session_->running;
  }
  void update(double frame_time) override { session_->update(frame_time); }
  bool render() override { return session_->render(); }
  void shutdown() override { session_->shutdown(); }
  // Finished loads, saves and the hosted view's save and load keys.
  std::uint64_t blocking_work() const override { return session_->frame_clock_restarts; }

 private:
  std::unique_ptr<menu::MenuSession> session_;
};

// What ends a preview or the title screen, which have no screen to decide.
bool ends_preview(const SDL_Event& event) {
  // A quit event, a window close request or Escape ends the preview; every other event is dropped.
  return event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED ||
         (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE);
}

std::string window_title() {
  std::string title = "Dunmarrow - ";
  title.append(version::display);
  return title;
}

// Builds the start of a failure report; for example, ScreenKind::Menu with "update" gives "Menu
// update failed: ".
std::string failure_prefix(ScreenKind kind, std::string_view stage) {
  std::string prefix(screen_label(kind));
  prefix.append(" ");
  prefix.append(stage);
  prefix.append(" failed: ");
  return prefix;
}

}  // namespace

std::string_view screen_label(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::AssetBrowser: return "Asset browser";
    case ScreenKind::MapBrowser: return "Map browser";
    case ScreenKind::SceneView: return "Scene";
    case ScreenKind::MapDebugView: return "Map debug";
    case ScreenKind::SandboxView: return "Sandbox";
    case ScreenKind::Menu: return "Menu";
  }
  // Reached only for a value outside the listed enumerators, such as one made by a cast.
  return "Screen";
}

// No kind means the title screen or an image preview, which get 800 × 450 with default flags.
// Every screen gets 1100 × 700, and all but the asset browser get a resizable high-density window.
// Only the menu sets a 900 × 600 minimum, which initialize applies when minimum_width is above
// zero.
WindowSpec window_spec(std::optional<ScreenKind> kind) {
  WindowSpec spec;
  if (!kind) {
    spec.width = 800;
    spec.height = 450;
    return spec;
  }
  spec.width = 1100;
  spec.height = 700;
  if (*kind != ScreenKind::AssetBrowser) spec.flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
  if (*kind == ScreenKind::Menu) {
    spec.minimum_width = 900;
    spec.minimum_height = 600;
  }
  return spec;
}

std::unique_ptr<Screen> make_screen(std::unique_ptr<AssetBrowser> browser) {
  // Each make_screen overload rejects a null pointer with invalid_argument before wrapping it, so
  // a Screen never holds an empty view.
  if (!browser) throw std::invalid_argument("no asset browser to show");
  return std::make_unique<AssetBrowserScreen>(std::move(browser));
}

std::unique_ptr<Screen> make_screen(std::unique_ptr<MapBrowser> browser) {
  if (!browser) throw std::invalid_argument("no map browser to show");
  return std::make_unique<ViewerScreen<MapBrowser, ScreenKind::MapBrowser>>(std::move(browser));
}

std::unique_ptr<Screen> make_screen(std::unique_ptr<MapDebugView> view) {
  if (!view) throw std::invalid_argument("no map debug view to show");
  return std::make_unique<ViewerScreen<MapDebugView, ScreenKind::MapDebugView>>(std::move(view));
}

std::unique_ptr<Screen> make_screen(std::unique_ptr<SceneView> view) {
  if (!view) throw std::invalid_argument("no scene view to show");
  return std::make_unique<SceneScreen>(std::move(view));
}

std::unique_ptr<Screen> make_screen(std::unique_ptr<SandboxView> view) {
  if (!view) throw std::invalid_argument("no sandbox view to show");
  return std::make_unique<SandboxScreen>(std::move(view));
}

std::unique_ptr<Screen> make_screen(std::unique_ptr<menu::MenuSession> session) {
  if (!session) throw std::invalid_argument("no menu to show");
  return std::make_unique<MenuScreen>(std::move(session));
}

// The clock reads SDL's nanosecond ticks and delay sleeps through SDL_Delay. Both are stored as
// callables, and run reaches SDL timing only through them.
Application::Application(std::unique_ptr<Screen> shown, std::ostream& out, std::ostream& err)
    : screen(std::move(shown)),
      clock([] { return static_cast<std::uint64_t>(SDL_GetTicksNS()); }),
      delay([](std::uint32_t milliseconds) { SDL_Delay(milliseconds); }),
      out_(out),
      err_(err) {
  // A null screen is refused here; the image constructor covers the title screen and the preview.
  if (!screen) throw std::invalid_argument("no screen to show");
}

// Builds an application with no screen. With an image it shows that preview, and with nullopt it
// shows the title screen.
Application::Application(std::optional<assets::RgbaImage> image, std::ostream& out, std::ostream& err)
    : preview_image(std::move(image)),
      clock([] { return static_cast<std::uint64_t>(SDL_GetTicksNS()); }),
      delay([](std::uint32_t milliseconds) { SDL_Delay(milliseconds); }),
      out_(out),
      err_(err) {}

// These overloads delegate through make_screen, which throws on a null pointer before the main
// constructor runs.
Application::Application(std::unique_ptr<AssetBrowser> browser, std::ostream& out, std::ostream& err)
    : Application(make_screen(std::move(browser)), out, err) {}

Application::Application(std::unique_ptr<MapBrowser> browser, std::ostream& out, std::ostream& err)
    : Application(make_screen(std::move(browser)), out, err) {}

Application::Application(std::unique_ptr<MapDebugView> view, std::ostream& out, std::ostream& err)
    : Application(make_screen(std::move(view)), out, err) {}

// shutdown runs first so that the screen releases its resources while the renderer and window
// still exist; the screen and image are dropped afterwards.
Application::~Application() {
  shutdown();
  screen.reset();
  preview_image.reset();
}

void Application::report(std::string_view what, std::string_view message) {
  // The message passes through platform::terminal_text, while the label is written unchanged. The
  // flush makes each report appear at once.
  err_ << what << platform::terminal_text(message) << '\n';
  err_.flush();
}

// Sets up SDL, then the window and renderer, then the screen, then any preview, in that order. It
// returns false when SDL_Init, window creation, screen initialization or the preview upload fails;
// in every failure after SDL_Init, shutdown has already run.
bool Application::initialize() {
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    report("SDL initialization failed: ", SDL_GetError());
    return false;
  }
  // The flag is recorded so that shutdown calls SDL_Quit only after a successful SDL_Init.
  sdl_started = true;

  // A screen chooses the window by its kind; without a screen, window_spec gets nullopt.
  const WindowSpec spec = window_spec(screen ? std::optional<ScreenKind>(screen->kind()) : std::nullopt);
  SDL_Window* made_window = nullptr;
  SDL_Renderer* made_renderer = nullptr;
  if (!SDL_CreateWindowAndRenderer(window_title().c_str(), spec.width, spec.height, spec.flags, &made_window,
                                   &made_renderer)) {
    report("SDL window/renderer creation failed: ", SDL_GetError());
    shutdown();
    return false;
  }
  // The handles pass into the owning members only after creation has succeeded.
  window.reset(made_window);
  renderer.reset(made_renderer);
  if (spec.minimum_width > 0 &&
      !SDL_SetWindowMinimumSize(window.get(), spec.minimum_width, spec.minimum_height)) {
    // The window still works without its minimum size; say so and go on.
    report("SDL window minimum size failed: ", SDL_GetError());
  }

  if (screen) {
    try {
      // A throwing initialize is reported, for example as "Scene initialization failed: " followed
      // by its message, and SDL is then shut down.
      screen->initialize(window.get(), renderer.get(), out_);
    } catch (const std::exception& failure) {
      report(failure_prefix(screen->kind(), "initialization"), failure.what());
      shutdown();
      return false;
    }
  }
  // The preview needs the renderer, so it is uploaded last.
  if (preview_image && !upload_preview()) {
    shutdown();
    return false;
  }
  return true;
}

bool Application::upload_preview() {
  assets::RgbaImage& image = *preview_image;
  // The row size and the total are computed in 64 bits. For example, a 3 × 2 image must hold
  // exactly 3 × 4 × 2 = 24 bytes.
  const std::uint64_t row_bytes = std::uint64_t{image.width} * 4;
  if (image.pixels.size() != row_bytes * image.height) {
    report("SDL preview texture creation failed: ", "the image's bytes do not match its size");
    return false;
  }
  preview_texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                          image.width, image.height));
  // The calls run in order and stop at the first failure, so the reported SDL error belongs to
  // that call. The pitch passed is row_bytes.
  if (!preview_texture || !SDL_UpdateTexture(preview_texture.get(), nullptr, image.pixels.data(),
                                             static_cast<int>(row_bytes)) ||
      !SDL_SetTextureBlendMode(preview_texture.get(), SDL_BLENDMODE_BLEND) ||
      !SDL_SetTextureScaleMode(preview_texture.get(), SDL_SCALEMODE_NEAREST)) {
    report("SDL preview texture creation failed: ", SDL_GetError());
    return false;
  }
  // Swapping with an empty vector frees the pixel memory once the texture holds the image; the
  // width and height stay in place for drawing.
  std::vector<std::uint8_t>().swap(image.pixels);
  return true;
}

int Application::run() {
  // A failing screen call ends the program at once with its own line, and SDL goes down
  // before the caller writes anything else.
  auto fail = [&](std::string_view stage, const std::exception& failure) {
    report(failure_prefix(screen->kind(), stage), failure.what());
    shutdown();
    return 1;
  };

  bool running = true;
  std::uint64_t stamp = clock();
  while (true) {
    // Sampled before events, so that a change made by event handling or by advance is caught
    // below.
    const std::uint64_t work_before = screen ? screen->blocking_work() : 0;
    try {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        if (screen) {
          screen->handle_event(event, running);
        } else if (ends_preview(event)) {
          running = false;
        }
      }
    } catch (const std::exception& failure) {
      return fail("event", failure);
    }
    // Only a menu screen gets advance. It runs after every pending event and may clear running.
    if (screen && screen->kind() == ScreenKind::Menu) {
      try {
        screen->advance(running);
      } catch (const std::exception& failure) {
        return fail("advance", failure);
      }
    }
    // A stop request leaves the loop before update and render, so no frame is drawn after
    // quitting.
    if (!running) break;

    // When blocking work finished during this frame, the stamp is reset so that the time spent
    // blocked does not reach update as one long frame.
    if (screen && screen->blocking_work() != work_before) stamp = clock();
    const std::uint64_t now = clock();
    // Converts nanoseconds to seconds; for example, a 16,000,000 ns gap gives 0.016.
    const double frame_time = static_cast<double>(now - stamp) / 1'000'000'000.0;
    if (screen) {
      try {
        screen->update(frame_time);
      } catch (const std::exception& failure) {
        return fail("update", failure);
      }
    }
    if (!render()) {
      report("SDL rendering failed: ", SDL_GetError());
      shutdown();
      return 1;
    }
    delay(frame_pause_ms);
    // stamp takes the time read before update, so the next frame time covers this frame's update,
    // render and pause.
    stamp = now;
  }

  // Statistics are written only on a normal exit; shutting SDL down is left to the destructor.
  if (screen) screen->write_statistics(out_);
  out_.flush();
  return 0;
}

// Without a screen, the preview is drawn when both its texture and its image exist; otherwise the
// title screen is drawn.
bool Application::render() {
  if (!screen) {
    if (preview_texture && preview_image) {
      return render_image_preview(renderer.get(), preview_texture.get(), preview_image->width,
                                  preview_image->height);
    }
    return render_title_screen(renderer.get());
  }
  // A screen render that throws is reported and turned into false, so run treats it as a failed
  // frame.
  try {
    return screen->render();
  } catch (const std::exception& failure) {
    report(failure_prefix(screen->kind(), "render"), failure.what());
    return false;
  }
}

// Screen shutdown errors are reported but not rethrown, so the preview texture, renderer and
// window are still released, in that order, before SDL itself.
void Application::shutdown() {
  if (screen) {
    try {
      screen->shutdown();
    } catch (const std::exception& failure) {
      report(failure_prefix(screen->kind(), "shutdown"), failure.what());
    }
  }
  preview_texture.reset();
  renderer.reset();
  window.reset();
  // The flag lets shutdown be called again, as the destructor does after a failed initialize,
  // without a second SDL_Quit.
  if (sdl_started) {
    SDL_Quit();
    sdl_started = false;
  }
}

}  // namespace dunmarrow::app
