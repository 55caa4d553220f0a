// The menu in a real window: a private X server, the x11 video driver, the menu session on a
// synthetic data folder, and screenshots of the window taken by the X server's dump tool,
// checked against the layout the session hit-tests with: every button's fill and label,
// every text line, and nothing drawn anywhere else.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "version/version.h"
#include "fixtures/synthetic_data_folder.h"
#include "menu/menu_session.h"
#include "support/files.h"
#include "support/headless_sdl.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::ScopedEnvironment;
using testing::RgbPixel;
using testing::Screenshot;

constexpr RgbPixel background{18, 27, 40};
constexpr RgbPixel text_colour{230, 237, 244};
constexpr RgbPixel enabled_fill{45, 84, 104};
constexpr RgbPixel disabled_fill{42, 45, 50};

class RefusingDialog : public menu::DialogAdapter {
 public:
  void open_folder(SDL_Window*, menu::DialogCallback) override { throw std::runtime_error("no chooser here"); }
  void open_file(SDL_Window*, menu::DialogCallback) override { throw std::runtime_error("no chooser here"); }
  void cancel_pending() override {}
};

// The X libraries keep what SDL's x11 driver makes them allocate at start-up (input method
// and locale data) and at presenting past SDL_Quit; plain SDL calls show the same. What is
// allocated under this guard is left out of the leak report; the menu's own drawing is
// checked for leaks on the dummy driver.
class SystemLibraryAllocations {
 public:
  SystemLibraryAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~SystemLibraryAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  SystemLibraryAllocations(const SystemLibraryAllocations&) = delete;
  SystemLibraryAllocations& operator=(const SystemLibraryAllocations&) = delete;
};

// A real SDL window on the given X server, with the software renderer.
class X11Window {
 public:
  explicit X11Window(const std::string& display) : display_("DISPLAY", display) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    // Present through the X server's own image calls, so that no OpenGL driver is needed.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    const SystemLibraryAllocations guard;
    if (!SDL_Init(SDL_INIT_VIDEO)) fail("SDL_Init");
    if (!SDL_CreateWindowAndRenderer("Dunmarrow menu window test", 1100, 700, SDL_WINDOW_RESIZABLE, &window,
                                     &renderer)) {
      fail("SDL_CreateWindowAndRenderer");
    }
  }
  ~X11Window() {
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  std::uint64_t x_window() const {
    return static_cast<std::uint64_t>(
        SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
  }

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;

 private:
  ScopedEnvironment display_;
  // The private server has no session bus; without an address the bus library would try to
  // launch one for the display (and keeps memory from the failed attempt).
  ScopedEnvironment bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dunmarrow-test-bus"};

  [[noreturn]] static void fail(const char* call) { throw std::runtime_error(std::string(call) + ": " + SDL_GetError()); }
};

// Which pixels the layout allows to be other than background: each rectangle of menu units
// grown by one pixel, since edges at fractional pixels may blend either way.
class Coverage {
 public:
  Coverage(int width, int height, float scale)
      : width_(width), height_(height), scale_(scale), covered_(static_cast<std::size_t>(width * height)) {}

  void add(float x, float y, float w, float h) {
    const int left = std::max(0, static_cast<int>(x * scale_) - 1);
    const int top = std::max(0, static_cast<int>(y * scale_) - 1);
    const int right = std::min(width_, static_cast<int>((x + w) * scale_) + 2);
    const int bottom = std::min(height_, static_cast<int>((y + h) * scale_) + 2);
    for (int py = top; py < bottom; ++py) {
      for (int px = left; px < right; ++px) covered_[static_cast<std::size_t>(py * width_ + px)] = true;
    }
  }
  bool covered(int x, int y) const { return covered_[static_cast<std::size_t>(y * width_ + x)]; }

 private:
  int width_;
  int height_;
  float scale_;
  std::vector<bool> covered_;
};

// The pixel at the centre of a point in menu units.
RgbPixel pixel_at(const Screenshot& shot, float scale, float x, float y) {
  return shot.at(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

// Whether any text-coloured pixel lies inside the 8 x 8 cell of a character.
bool glyph_drawn(const Screenshot& shot, float scale, float x, float y) {
  for (int py = static_cast<int>(y * scale) + 1; py < static_cast<int>((y + 8) * scale); ++py) {
    for (int px = static_cast<int>(x * scale) + 1; px < static_cast<int>((x + 8) * scale); ++px) {
      if (shot.at(px, py) == text_colour) return true;
    }
  }
  return false;
}

void expect_text(const Screenshot& shot, float scale, int x, int y, const std::string& text, Coverage& coverage) {
  coverage.add(static_cast<float>(x), static_cast<float>(y), static_cast<float>(8 * text.size()), 8);
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == ' ') continue;
    EXPECT_TRUE(glyph_drawn(shot, scale, static_cast<float>(x) + 8.0F * static_cast<float>(index), static_cast<float>(y)))
        << "character " << index << " of \"" << text << "\" at (" << x << ", " << y << ")";
  }
}

// Every button filled in its colour over its rectangle and labelled 8 units in, every
// text line of the frame drawn at its place, and background everywhere else.
void expect_layout_drawn(const Screenshot& shot, const std::vector<menu::MenuSession::Button>& buttons,
                         const std::vector<menu::MenuSession::TextLine>& lines, float scale,
                         int width = 1100, int height = 700) {
  ASSERT_EQ(shot.width, width);
  ASSERT_EQ(shot.height, height);
  Coverage coverage(shot.width, shot.height, scale);
  for (const menu::MenuSession::Button& button : buttons) {
    const SDL_FRect& r = button.rect;
    coverage.add(r.x, r.y, r.w, r.h);
    const RgbPixel fill = button.enabled ? enabled_fill : disabled_fill;
    // The label starts 8 units in, so the corners are plain fill.
    for (const SDL_FPoint inside : {SDL_FPoint{r.x + 2, r.y + 2}, SDL_FPoint{r.x + r.w - 2, r.y + 2},
                                    SDL_FPoint{r.x + 2, r.y + r.h - 2}, SDL_FPoint{r.x + r.w - 2, r.y + r.h - 2}}) {
      EXPECT_EQ(pixel_at(shot, scale, inside.x, inside.y), fill)
          << "\"" << button.label << "\" at (" << inside.x << ", " << inside.y << ")";
    }
    // The label is centred as a 10-unit line: 11 units down on a 32-unit button.
    const int label_y = static_cast<int>(r.y) + (static_cast<int>(r.h) - 10) / 2;
    expect_text(shot, scale, static_cast<int>(r.x) + 8, label_y, button.label, coverage);
  }
  for (const menu::MenuSession::TextLine& line : lines) expect_text(shot, scale, line.x, line.y, line.text, coverage);

  int stray = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!coverage.covered(x, y) && shot.at(x, y) != background && stray++ < 5) {
        ADD_FAILURE() << "drawn outside the layout at pixel (" << x << ", " << y << "): " << shot.at(x, y);
      }
    }
  }
  EXPECT_EQ(stray, 0);
}

// The layout of the session's current state, its title first at (40, 40).
void expect_session_drawn(const Screenshot& shot, const menu::MenuSession& session) {
  const float scale = session.menu_scale();
  const int width = static_cast<int>(static_cast<float>(shot.width) / scale);
  const int height = static_cast<int>(static_cast<float>(shot.height) / scale);
  const std::vector<menu::MenuSession::TextLine> lines = session.text_lines(width, height);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().text, menu::state_title(session.state));
  EXPECT_EQ(lines.front().x, 40);
  EXPECT_EQ(lines.front().y, 40);
  expect_layout_drawn(shot, session.buttons, lines, scale, shot.width, shot.height);
}

// Presents frames until the server shows the menu's background in the window's corners, and
// then dumps it; a window that is not mapped yet shows black.
Screenshot screenshot_after_frames(menu::MenuSession& session, const X11Window& x, const std::string& display,
                                   const std::string& name, int width = 1100, int height = 700) {
  std::string dump;
  for (int attempt = 0; attempt < 100; ++attempt) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    {
      const SystemLibraryAllocations guard;
      EXPECT_TRUE(session.render()) << SDL_GetError();
    }
    SDL_Delay(20);
    dump = testing::dump_window(display, x.x_window());
    const Screenshot shot = testing::parse_xwd(dump);
    if (shot.width == width && shot.height == height && shot.at(2, 2) == background &&
        shot.at(width - 3, height - 3) == background && attempt >= 2) {
      break;
    }
  }
  // Kept for looking at when asked for: convert the .xwd files to PNG with any viewer.
  if (const char* folder = std::getenv("DUNMARROW_SCREENSHOT_FOLDER")) {
    std::ofstream(fs::path(folder) / (name + ".xwd"), std::ios::binary) << dump;
  }
  return testing::parse_xwd(dump);
}

void click(menu::MenuSession& session, float window_x, float window_y) {
  SDL_Event press{};
  press.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  press.button.button = SDL_BUTTON_LEFT;
  press.button.x = window_x;
  press.button.y = window_y;
  session.handle_event(press);
  SDL_Event release = press;
  release.type = SDL_EVENT_MOUSE_BUTTON_UP;
  session.handle_event(release);
}

const menu::MenuSession::Button& button_with(const menu::MenuSession& session, std::int32_t action) {
  for (const menu::MenuSession::Button& button : session.buttons) {
    if (button.action == action) return button;
  }
  throw std::runtime_error("no button for action " + std::to_string(action));
}

// CI installs both tools and asks for these tests to run; elsewhere they may be skipped.
#define SKIP_WITHOUT_WINDOW_TOOLS()                                                   \
  do {                                                                                \
    if (!testing::find_on_path("Xvfb") || !testing::find_on_path("xwd")) {            \
      if (std::getenv("DUNMARROW_REQUIRE_WINDOW_TESTS") != nullptr) {                 \
        FAIL() << "Xvfb and xwd are needed for the window tests";                     \
      }                                                                               \
      GTEST_SKIP() << "Xvfb or xwd not installed";                                    \
    }                                                                                 \
  } while (false)

TEST(MenuWindow, DrawsTitleButtonsAndTextsWhereTheLayoutSays) {
  SKIP_WITHOUT_WINDOW_TOOLS();
  testing::TempDir temp;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(temp.path() / "data");
  testing::XvfbServer server;
  X11Window x(server.display());
  ASSERT_NE(x.x_window(), 0U);
  ASSERT_EQ(std::string(SDL_GetCurrentVideoDriver()), "x11");

  menu::MenuSession session(data.root, temp.path() / "app", std::make_unique<RefusingDialog>());
  session.initialize(x.window, x.renderer);
  ASSERT_EQ(session.state, menu::MenuSession::State::MainMenu) << session.status;
  EXPECT_FLOAT_EQ(session.menu_scale(), 1.5F);
  expect_session_drawn(screenshot_after_frames(session, x, server.display(), "menu-main"), session);

  // A click in the real window on the drawn "New Sandbox" button opens the new-sandbox screen.
  const SDL_FRect target = button_with(session, menu::actions::new_sandbox).rect;
  click(session, (target.x + target.w / 2) * 1.5F, (target.y + target.h / 2) * 1.5F);
  session.advance();
  ASSERT_EQ(session.state, menu::MenuSession::State::NewSandbox);
  expect_session_drawn(screenshot_after_frames(session, x, server.display(), "menu-new-sandbox"), session);
  session.shutdown();
}

// A refused data folder's status, longer than a line, wrapped whole into the band above the
// footer at the default window and at the smallest one.
TEST(MenuWindow, LongStatusIsDrawnWholeAtBothWindowSizes) {
  SKIP_WITHOUT_WINDOW_TOOLS();
  testing::TempDir temp;
  testing::XvfbServer server;
  X11Window x(server.display());
  ASSERT_NE(x.x_window(), 0U);

  menu::MenuSession session(temp.path() / "no-data-here", temp.path() / "app", std::make_unique<RefusingDialog>());
  session.initialize(x.window, x.renderer);
  ASSERT_EQ(session.state, menu::MenuSession::State::DataSetup);
  ASSERT_EQ(session.status, menu::data_error(std::runtime_error("invalid original data directory")));
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1100, 700}, Size{900, 600}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    ASSERT_TRUE(SDL_SetWindowSize(x.window, size.width, size.height)) << SDL_GetError();
    SDL_SyncWindow(x.window);
    const Screenshot shot = screenshot_after_frames(session, x, server.display(),
                                                    "menu-long-status-" + std::to_string(size.width),
                                                    size.width, size.height);
    menu::MenuSession::StatusFit fit;
    session.text_lines(static_cast<int>(static_cast<float>(size.width) / 1.5F),
                       static_cast<int>(static_cast<float>(size.height) / 1.5F), &fit);
    EXPECT_GE(fit.lines, 2u);
    EXPECT_FALSE(fit.cut);
    expect_session_drawn(shot, session);
  }
  session.shutdown();
}

// The program itself started without a mode: its window, found by its title, shows the
// main menu exactly as a session on the same folders lays it out, and SIGTERM ends it as a
// quit request does.
TEST(MenuWindow, ProgramStartsInTheMainMenuWhereTheLayoutSays) {
  SKIP_WITHOUT_WINDOW_TOOLS();
  testing::TempDir temp;
  const fixtures::SyntheticDataFolder data = fixtures::write_synthetic_data_folder(temp.path() / "data");
  testing::XvfbServer server;
  testing::BackgroundProgram program(
      DUNMARROW_PROGRAM, {"--data", data.root.string(), "--app-root", (temp.path() / "app").string()},
      {{"DISPLAY", server.display()},
       {"SDL_VIDEODRIVER", "x11"},
       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dunmarrow-test-bus"},
       // What the X libraries keep past SDL_Quit is theirs; the program's own allocations
       // are checked for leaks on the dummy driver.
       {"ASAN_OPTIONS", "detect_leaks=0"}},
      temp.path() / "program.log");

  // The layout a session on the same data folder gives at the program's window size.
  testing::HeadlessSdl sdl(1100, 700);
  menu::MenuSession expected(data.root, temp.path() / "expected-app", std::make_unique<RefusingDialog>());
  expected.initialize(sdl.window(), sdl.renderer());
  ASSERT_EQ(expected.state, menu::MenuSession::State::MainMenu) << expected.status;
  const float scale = 1.5F;  // the virtual screen's pixel density is 1
  const std::vector<menu::MenuSession::TextLine> lines = expected.text_lines(static_cast<int>(1100 / scale), static_cast<int>(700 / scale));

  std::string title = "Dunmarrow - ";
  title.append(version::display);
  std::optional<Screenshot> shot;
  for (int attempt = 0; attempt < 300 && program.running(); ++attempt) {
    try {
      const std::string dump = testing::dump_named_window(server.display(), title);
      const Screenshot candidate = testing::parse_xwd(dump);
      if (candidate.width == 1100 && candidate.height == 700 && candidate.at(2, 2) == background &&
          candidate.at(1097, 697) == background && candidate.at(62, 62) != background) {
        if (const char* folder = std::getenv("DUNMARROW_SCREENSHOT_FOLDER")) {
          std::ofstream(fs::path(folder) / "program-menu.xwd", std::ios::binary) << dump;
        }
        shot = candidate;
        break;
      }
    } catch (const std::runtime_error&) {
      // No window of that title yet.
    }
    SDL_Delay(100);
  }
  ASSERT_TRUE(shot) << "no menu frame within 30 s:\n" << testing::read_file(temp.path() / "program.log");
  expect_layout_drawn(*shot, expected.buttons, lines, scale);
  expected.shutdown();
  EXPECT_EQ(program.stop(), 0) << testing::read_file(temp.path() / "program.log");
}

}  // namespace
}  // namespace dunmarrow
