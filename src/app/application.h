// The application: the one SDL window and renderer, the one screen shown in it, the main
// loop with its frame clock, and the ordered shutdown.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assets/rgba_image.h"
#include "render/sdl_handles.h"

namespace dunmarrow {
class AssetBrowser;
class MapBrowser;
class MapDebugView;
class SandboxView;
class SceneView;
}

namespace dunmarrow::menu {
class MenuSession;
}

namespace dunmarrow::app {

// The kinds of screen in the order the application looks for them when it initialises one.
enum class ScreenKind : std::uint8_t {
  AssetBrowser,
  MapBrowser,
  SceneView,
  MapDebugView,
  SandboxView,
  Menu,
};

// The name that starts every failure line of a screen, such as "Map debug" in
// "Map debug event failed: ".
std::string_view screen_label(ScreenKind kind);

// Window size and flags for a screen kind, or for no screen.
struct WindowSpec {
  int width = 0;
  int height = 0;
  SDL_WindowFlags flags = 0;
  // 0 by 0 when the window has no minimum size.
  int minimum_width = 0;
  int minimum_height = 0;
};
WindowSpec window_spec(std::optional<ScreenKind> kind);

// The application's view of the screen it runs. Each real screen has an adapter made by
// make_screen; tests put their own in its place.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual ScreenKind kind() const = 0;
  // Lines the screen writes once it is up (such as the scene's asset count) go to out.
  virtual void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream& out) = 0;
  // Clearing running ends the program; the menu ignores it and reports through advance.
  virtual void handle_event(const SDL_Event& event, bool& running) = 0;
  // The menu's step after the frame's events; running takes its running flag.
  virtual void advance(bool& running) { (void)running; }
  virtual void update(double frame_time) = 0;
  // Draws and presents one frame; false when an SDL drawing call failed.
  virtual bool render() = 0;
  // Safe to call more than once and without a successful initialize.
  virtual void shutdown() = 0;
  // Changes whenever the screen blocked on a save or a load; the frame clock then restarts,
  // so that the blocked time never becomes game time.
  virtual std::uint64_t blocking_work() const { return 0; }
  // The statistics lines written after a normal end of the main loop.
  virtual void write_statistics(std::ostream& out) const { (void)out; }
};

std::unique_ptr<Screen> make_screen(std::unique_ptr<AssetBrowser> browser);
std::unique_ptr<Screen> make_screen(std::unique_ptr<MapBrowser> browser);
std::unique_ptr<Screen> make_screen(std::unique_ptr<MapDebugView> view);
std::unique_ptr<Screen> make_screen(std::unique_ptr<SceneView> view);
std::unique_ptr<Screen> make_screen(std::unique_ptr<SandboxView> view);
std::unique_ptr<Screen> make_screen(std::unique_ptr<menu::MenuSession> session);

class Application {
 public:
  // Nanoseconds of a monotonic clock, and a pause of the given milliseconds.
  using Clock = std::function<std::uint64_t()>;
  using Delay = std::function<void(std::uint32_t)>;

  static constexpr std::uint32_t frame_pause_ms = 16;

  // Takes the screen, which must be set. Nothing of SDL is touched until initialize.
  explicit Application(std::unique_ptr<Screen> shown, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);
  // No screen: the image is previewed, or the title screen is shown without one. Escape, a
  // quit request and the window's close button end the program.
  explicit Application(std::optional<assets::RgbaImage> image, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);
  explicit Application(std::unique_ptr<AssetBrowser> browser, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);
  explicit Application(std::unique_ptr<MapBrowser> browser, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);
  explicit Application(std::unique_ptr<MapDebugView> view, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  Application(Application&&) = delete;
  Application& operator=(Application&&) = delete;
  ~Application();

  // Starts SDL, makes the window and renderer and initialises the screen; false after a
  // failure, which has been reported and cleaned up.
  bool initialize();
  // The main loop: 0 when the user ends the program, 1 after a failure during the loop
  // (reported, and SDL already shut down).
  int run();
  // Draws one frame; false when drawing failed.
  bool render();
  // Shuts the screen down and releases every SDL object, then quits SDL; safe to repeat.
  void shutdown();

  WindowHandle window;
  RendererHandle renderer;
  TextureHandle preview_texture;
  // Its pixel bytes are released once uploaded; width and height remain.
  std::optional<assets::RgbaImage> preview_image;
  std::unique_ptr<Screen> screen;  // empty for a preview or the title screen
  bool sdl_started = false;
  Clock clock;
  Delay delay;

 private:
  // The message may name files or quote their strings, so it is spelled for the terminal.
  void report(std::string_view what, std::string_view message);
  bool upload_preview();

  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace dunmarrow::app
