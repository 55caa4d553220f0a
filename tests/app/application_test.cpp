// The application's window set-up, main loop, frame clock and teardown, driven with a
// counting fake screen on SDL's dummy video driver.
#include "app/application.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "version/version.h"
#include "assets/asset_catalog.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "sandbox/sandbox_view.h"
#include "support/temp_dir.h"
#include "viewers/asset_browser.h"

namespace dunmarrow::app {
namespace {

// Names the FakeScreen method that throws. RenderFalse instead makes render return false, and None
// fails nothing.
enum class Stage { None, Initialize, Event, Advance, Update, Render, RenderFalse, Shutdown };

// Pushed user event codes: a blocking save that the screen counts, and a block it does not.
constexpr Sint32 blocking_save = 1;
// User event code 0, used elsewhere, neither moves the clock nor counts as work.
constexpr Sint32 silent_block = 2;

// Owned by the fixture, so the counts outlive the FakeScreen, which the Application owns and
// destroys.
struct Counts {
  int initializes = 0;
  int events = 0;
  int user_events = 0;
  int advances = 0;
  int updates = 0;
  int renders = 0;
  int shutdowns = 0;
  std::vector<double> frame_times;
};

// Every call is counted in the shared Counts. The screen holds the fixture's clock value so that
// an event can move time on, as a slow save would.
class FakeScreen final : public Screen {
 public:
  FakeScreen(ScreenKind kind, Counts& counts, std::uint64_t& now) : kind_(kind), counts_(counts), now_(now) {}

  ScreenKind kind() const override { return kind_; }
  // Writes "fake up" to the output stream, which tests expect as the first output line.
  void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream& out) override {
    ++counts_.initializes;
    EXPECT_NE(window, nullptr);
    EXPECT_NE(renderer, nullptr);
    if (fail_in == Stage::Initialize) throw std::runtime_error("broken set-up");
    out << "fake up\n";
  }
  void handle_event(const SDL_Event& event, bool& running) override {
    ++counts_.events;
    if (fail_in == Stage::Event) throw std::logic_error("broken event");
    if (event.type == SDL_EVENT_USER) {
      ++counts_.user_events;
      // Both codes move the shared clock on by 2,000,000,000 ns (2 s) while the event is handled.
      if (event.user.code == blocking_save || event.user.code == silent_block) now_ += 2'000'000'000;
      // Only a blocking save raises the count that blocking_work reports. This is how the tests
      // tell a counted block from a silent one.
      if (event.user.code == blocking_save) ++work_;
    }
    // The menu ends the program only through advance.
    if (event.type == SDL_EVENT_QUIT && kind_ != ScreenKind::Menu) running = false;
  }
  // Running stays true while fewer than menu_frames advances have run. With menu_frames = 3, the
  // third advance ends the loop.
  void advance(bool& running) override {
    ++counts_.advances;
    if (fail_in == Stage::Advance) throw std::runtime_error("broken advance");
    running = counts_.advances < menu_frames;
  }
  void update(double frame_time) override {
    ++counts_.updates;
    counts_.frame_times.push_back(frame_time);
    if (fail_in == Stage::Update) throw std::out_of_range("broken update");
  }
  bool render() override {
    ++counts_.renders;
    if (fail_in == Stage::Render) throw std::runtime_error("broken drawing");
    if (fail_in == Stage::RenderFalse) return false;
    // The quit is pushed during the chosen render, so it is read in the next frame's event pass
    // and that frame neither updates nor draws.
    if (counts_.renders == quit_after_renders) push_quit();
    return true;
  }
  void shutdown() override {
    ++counts_.shutdowns;
    if (fail_in == Stage::Shutdown) throw std::runtime_error("broken teardown");
  }
  std::uint64_t blocking_work() const override { return work_; }
  void write_statistics(std::ostream& out) const override { out << "fake statistics\n"; }

  static void push_quit() {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    ASSERT_TRUE(SDL_PushEvent(&quit)) << SDL_GetError();
  }

  Stage fail_in = Stage::None;
  int quit_after_renders = 0;
  int menu_frames = 1000;

 private:
  ScreenKind kind_;
  Counts& counts_;
  std::uint64_t& now_;
  std::uint64_t work_ = 0;
};

// Pushes a user event with the given code onto SDL's queue.
void push_user(Sint32 code) {
  SDL_Event event{};
  event.type = SDL_EVENT_USER;
  event.user.code = code;
  ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
}

// Every test runs on SDL's dummy video driver with the software renderer, forced by override
// hints.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { use_drivers("dummy", "software"); }
  void TearDown() override {
    // The Application is destroyed first so that its teardown runs. The check then proves SDL's
    // video subsystem is down.
    app.reset();
    use_drivers("dummy", "software");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  }

  static void use_drivers(const char* video, const char* render) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, video, SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, render, SDL_HINT_OVERRIDE);
  }

  FakeScreen& make(ScreenKind kind) {
    auto screen = std::make_unique<FakeScreen>(kind, counts, now);
    FakeScreen& fake = *screen;
    app = std::make_unique<Application>(std::move(screen), out, err);
    // The clock reads the fixture's nanosecond counter. The pause adds milliseconds × 1,000,000
    // instead of sleeping, so a 16 ms pause advances the clock by exactly 16,000,000 ns.
    app->clock = [this] { return now; };
    app->delay = [this](std::uint32_t milliseconds) { now += std::uint64_t{milliseconds} * 1'000'000; };
    return fake;
  }

  Counts counts;
  // The clock starts at 5 s, not 0.
  std::uint64_t now = 5'000'000'000;
  std::ostringstream out;
  std::ostringstream err;
  std::unique_ptr<Application> app;
};

// The three user events and the quit are all read in the first frame's event pass. The quit stops
// that frame before update and render, and a normal exit still writes statistics.
TEST_F(ApplicationTest, EventsGoToTheScreenAndAQuittingFrameNeitherUpdatesNorDraws) {
  make(ScreenKind::SandboxView);
  ASSERT_TRUE(app->initialize());
  for (int i = 0; i < 3; ++i) push_user(0);
  FakeScreen::push_quit();
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(counts.user_events, 3);
  EXPECT_EQ(counts.updates, 0);
  EXPECT_EQ(counts.renders, 0);
  EXPECT_EQ(out.str(), "fake up\nfake statistics\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(ApplicationTest, FrameTimeSpansTheFrameAndRestartsAfterABlockingSaveOrLoad) {
  struct Case {
    const char* name;
    Sint32 first_frame_event;
    double first_frame_time;
  };
  // The first frame time is 0 for a plain frame and for a counted 2 s save, but the full 2 s when
  // the screen does not report the block as work.
  const Case cases[] = {
      {"plain frame", 0, 0.0},
      {"a counted 2 s save", blocking_save, 0.0},
      {"a 2 s block the screen does not count", silent_block, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_drivers("dummy", "software");  // SDL_Quit forgets the hints
    counts = {};
    FakeScreen& fake = make(ScreenKind::SandboxView);
    // Quitting after the third render gives exactly three update calls to inspect.
    fake.quit_after_renders = 3;
    ASSERT_TRUE(app->initialize());
    push_user(c.first_frame_event);
    EXPECT_EQ(app->run(), 0);
    ASSERT_EQ(counts.frame_times.size(), 3u);
    EXPECT_DOUBLE_EQ(counts.frame_times[0], c.first_frame_time);
    // Each later frame spans the 16 ms pause after the previous one.
    EXPECT_DOUBLE_EQ(counts.frame_times[1], 0.016);
    EXPECT_DOUBLE_EQ(counts.frame_times[2], 0.016);
    // Resetting here shuts SDL down before the next case starts it again.
    app.reset();
  }
}

TEST_F(ApplicationTest, TheMenuEndsOnlyThroughItsAdvanceAndItsBlockingWorkRestartsTheClock) {
  FakeScreen& menu = make(ScreenKind::Menu);
  // With three frames allowed, the third advance ends the run. That leaves two updates and two
  // renders, and the queued quit is passed on without stopping the menu.
  menu.menu_frames = 3;
  ASSERT_TRUE(app->initialize());
  // The quit request is the menu's to decide on; this one runs on until its third frame.
  FakeScreen::push_quit();
  push_user(blocking_save);
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(counts.advances, 3);
  EXPECT_EQ(counts.updates, 2);
  EXPECT_EQ(counts.renders, 2);
  ASSERT_EQ(counts.frame_times.size(), 2u);
  // The save's 2 s was counted as blocking work, so the first frame reports 0 rather than 2.
  EXPECT_DOUBLE_EQ(counts.frame_times[0], 0.0);
  EXPECT_DOUBLE_EQ(counts.frame_times[1], 0.016);
}

TEST_F(ApplicationTest, WindowSizeFlagsAndMinimumSizeFollowTheScreenKind) {
  struct Case {
    ScreenKind kind;
    bool resizable;
    int minimum_width;
    int minimum_height;
  };
  // Every kind opens at 1100 × 700. Only the asset browser is fixed-size, and only the menu sets a
  // minimum size, 900 × 600.
  const Case cases[] = {
      {ScreenKind::AssetBrowser, false, 0, 0}, {ScreenKind::MapBrowser, true, 0, 0},
      {ScreenKind::SceneView, true, 0, 0},     {ScreenKind::MapDebugView, true, 0, 0},
      {ScreenKind::SandboxView, true, 0, 0},   {ScreenKind::Menu, true, 900, 600},
  };
  // The expected title is "Dunmarrow - " followed by the build's display version.
  std::string title = "Dunmarrow - ";
  title.append(version::display);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(screen_label(c.kind)));
    use_drivers("dummy", "software");
    make(c.kind);
    ASSERT_TRUE(app->initialize()) << err.str();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(SDL_GetWindowSize(app->window.get(), &width, &height));
    EXPECT_EQ(width, 1100);
    EXPECT_EQ(height, 700);
    const SDL_WindowFlags flags = SDL_GetWindowFlags(app->window.get());
    EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, c.resizable);
    // High pixel density is expected exactly when the window is resizable.
    EXPECT_EQ((flags & SDL_WINDOW_HIGH_PIXEL_DENSITY) != 0, c.resizable);
    int minimum_width = -1;
    int minimum_height = -1;
    ASSERT_TRUE(SDL_GetWindowMinimumSize(app->window.get(), &minimum_width, &minimum_height));
    EXPECT_EQ(minimum_width, c.minimum_width);
    EXPECT_EQ(minimum_height, c.minimum_height);
    EXPECT_EQ(SDL_GetWindowTitle(app->window.get()), title);
    app.reset();
  }
  // With no screen kind, the window spec is the image preview's: 800 × 450 with no flags.
  const WindowSpec preview = window_spec(std::nullopt);
  EXPECT_EQ(preview.width, 800);
  EXPECT_EQ(preview.height, 450);
  EXPECT_EQ(preview.flags, SDL_WindowFlags{0});
}

TEST_F(ApplicationTest, ShutdownReleasesSdlAndCanBeRepeatedUpToTheDestructor) {
  make(ScreenKind::MapBrowser);
  ASSERT_TRUE(app->initialize());
  EXPECT_TRUE(app->sdl_started);
  app->shutdown();
  EXPECT_FALSE(app->window);
  EXPECT_FALSE(app->renderer);
  EXPECT_FALSE(app->sdl_started);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  app->shutdown();
  app.reset();
  // Three screen shutdowns are counted: two explicit calls and the destructor. The screen is shut
  // down each time, even after SDL is already down.
  EXPECT_EQ(counts.shutdowns, 3);
}

TEST_F(ApplicationTest, EachInitializationFailureIsReportedWithItsPrefixAndCleanedUp) {
  struct Case {
    const char* name;
    const char* video;
    const char* render;
    bool screen_fails;
    ScreenKind kind;
    std::string expected_start;
    int screen_initializes;
    int screen_shutdowns;
  };
  // When SDL itself fails to start, the screen is neither initialised nor shut down. After a
  // renderer failure it is shut down once, although it was never initialised.
  const Case cases[] = {
      {"SDL", "no-such-video", "software", false, ScreenKind::Menu, "SDL initialization failed: ", 0, 0},
      {"renderer", "dummy", "no-such-renderer", false, ScreenKind::Menu,
       "SDL window/renderer creation failed: ", 0, 1},
      {"scene", "dummy", "software", true, ScreenKind::SceneView, "Scene initialization failed: broken set-up\n", 1, 1},
      {"map debug", "dummy", "software", true, ScreenKind::MapDebugView,
       "Map debug initialization failed: broken set-up\n", 1, 1},
      {"sandbox", "dummy", "software", true, ScreenKind::SandboxView,
       "Sandbox initialization failed: broken set-up\n", 1, 1},
      {"menu", "dummy", "software", true, ScreenKind::Menu, "Menu initialization failed: broken set-up\n", 1, 1},
      {"asset browser", "dummy", "software", true, ScreenKind::AssetBrowser,
       "Asset browser initialization failed: broken set-up\n", 1, 1},
      {"map browser", "dummy", "software", true, ScreenKind::MapBrowser,
       "Map browser initialization failed: broken set-up\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    counts = {};
    err.str("");
    use_drivers(c.video, c.render);
    FakeScreen& fake = make(c.kind);
    if (c.screen_fails) fake.fail_in = Stage::Initialize;
    EXPECT_FALSE(app->initialize());
    EXPECT_EQ(err.str().substr(0, c.expected_start.size()), c.expected_start);
    EXPECT_EQ(err.str().back(), '\n');
    // Each failure is reported as exactly one line: the only newline is the last character.
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
    EXPECT_EQ(counts.initializes, c.screen_initializes);
    EXPECT_EQ(counts.shutdowns, c.screen_shutdowns);
    EXPECT_FALSE(app->window);
    EXPECT_FALSE(app->sdl_started);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    app.reset();
  }
}

TEST_F(ApplicationTest, AScreenThatThrowsEndsTheProgramWithItsMessageAndSdlShutDown) {
  struct Case {
    ScreenKind kind;
    Stage stage;
    std::string expected_start;
  };
  // A throw during rendering is reported with the screen label, then followed by the generic "SDL
  // rendering failed: " line, which is all a false render produces.
  const Case cases[] = {
      {ScreenKind::SandboxView, Stage::Event, "Sandbox event failed: broken event\n"},
      {ScreenKind::AssetBrowser, Stage::Event, "Asset browser event failed: broken event\n"},
      {ScreenKind::Menu, Stage::Advance, "Menu advance failed: broken advance\n"},
      {ScreenKind::SceneView, Stage::Update, "Scene update failed: broken update\n"},
      {ScreenKind::MapBrowser, Stage::Update, "Map browser update failed: broken update\n"},
      {ScreenKind::Menu, Stage::Render, "Menu render failed: broken drawing\nSDL rendering failed: "},
      {ScreenKind::MapDebugView, Stage::Event, "Map debug event failed: broken event\n"},
      {ScreenKind::MapDebugView, Stage::Render, "Map debug render failed: broken drawing\nSDL rendering failed: "},
      {ScreenKind::SandboxView, Stage::RenderFalse, "SDL rendering failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_start);
    use_drivers("dummy", "software");
    counts = {};
    err.str("");
    out.str("");
    FakeScreen& fake = make(c.kind);
    ASSERT_TRUE(app->initialize());
    fake.fail_in = c.stage;
    push_user(0);
    EXPECT_EQ(app->run(), 1);
    EXPECT_EQ(err.str().substr(0, c.expected_start.size()), c.expected_start);
    // After a failure, the output holds only the set-up line, because statistics are written only
    // on a clean exit.
    EXPECT_EQ(out.str(), "fake up\n") << "no statistics after a failure";
    EXPECT_FALSE(app->window);
    EXPECT_FALSE(app->sdl_started);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // The count is checked only as at least one, since shutdown can run both from the failing run
    // and from the destructor.
    EXPECT_GE(counts.shutdowns, 1);
    app.reset();
  }
}

TEST_F(ApplicationTest, AFailingScreenShutdownIsReportedAndSdlStillGoesDown) {
  FakeScreen& fake = make(ScreenKind::SandboxView);
  ASSERT_TRUE(app->initialize());
  fake.fail_in = Stage::Shutdown;
  app->shutdown();
  // The shutdown error is prefixed with the screen's label, and SDL is still shut down afterwards.
  EXPECT_EQ(err.str(), "Sandbox shutdown failed: broken teardown\n");
  EXPECT_FALSE(app->sdl_started);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  // Clearing the failure keeps the destructor's shutdown in TearDown from throwing and reporting
  // again.
  fake.fail_in = Stage::None;
}

TEST_F(ApplicationTest, TheAssetBrowserWindowClosesOnQuitAndWritesItsStatistics) {
  // A real asset browser with an empty catalogue, so its statistics line is all zeros.
  auto browser = std::make_unique<AssetBrowser>(assets::AssetCatalog{}, false, std::nullopt);
  app = std::make_unique<Application>(std::move(browser), out, err);
  ASSERT_TRUE(app->initialize()) << err.str();
  EXPECT_EQ(SDL_GetWindowFlags(app->window.get()) & SDL_WINDOW_RESIZABLE, SDL_WindowFlags{0});
  FakeScreen::push_quit();
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(out.str(), "Browser decode attempts: 0, failures: 0, cache misses: 0, peak cache: 0 textures / 0 bytes\n");
  EXPECT_EQ(err.str(), "");
}

// A 3 × 2 RGBA image: 24 bytes, each 0x80.
assets::RgbaImage small_image() {
  assets::RgbaImage image;
  image.width = 3;
  image.height = 2;
  image.pixels.assign(3 * 2 * 4, 0x80);
  return image;
}

// Only the key and the pressed flag are set, so repeat stays false.
SDL_Event key_down(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_EVENT_KEY_DOWN;
  event.key.key = key;
  event.key.down = true;
  return event;
}

// A preview ends on Escape, the close button and a quit request; any other event leaves it
// running until the quit that the second pause pushes.
TEST_F(ApplicationTest, APreviewEndsOnEscapeCloseOrQuitOnly) {
  SDL_Event close{};
  close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  SDL_Event mouse{};
  mouse.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  struct Case {
    const char* name;
    SDL_Event event;
    int frames;
  };
  const Case cases[] = {
      {"escape", key_down(SDLK_ESCAPE), 0}, {"close button", close, 0}, {"quit", quit, 0},
      {"another key", key_down(SDLK_Q), 2}, {"a click", mouse, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_drivers("dummy", "software");
    app = std::make_unique<Application>(std::optional<assets::RgbaImage>(small_image()), out, err);
    int frames = 0;
    // frames counts the pauses after each frame. The second pause pushes a quit, so an event that
    // does not end the preview gives exactly 2 pauses, and one that does gives 0.
    app->delay = [&](std::uint32_t) {
      if (++frames == 2) FakeScreen::push_quit();
    };
    ASSERT_TRUE(app->initialize()) << err.str();
    SDL_Event event = c.event;
    event.common.timestamp = SDL_GetTicksNS();
    // A close request carries the ID of the window it is for, so it is given the preview window's
    // ID.
    if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) event.window.windowID = SDL_GetWindowID(app->window.get());
    ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(frames, c.frames);
    app.reset();
  }
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(out.str(), "");
}

// The preview window is fixed at 800 × 450. The image becomes a 3 × 2 texture with nearest-pixel
// scaling, and its pixel bytes are released after upload while its size is kept.
TEST_F(ApplicationTest, APreviewUploadsItsImageIntoAFixedWindowAndKeepsOnlyItsSize) {
  app = std::make_unique<Application>(std::optional<assets::RgbaImage>(small_image()), out, err);
  ASSERT_TRUE(app->initialize()) << err.str();
  int width = 0;
  int height = 0;
  ASSERT_TRUE(SDL_GetWindowSize(app->window.get(), &width, &height));
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 450);
  EXPECT_EQ(SDL_GetWindowFlags(app->window.get()) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY),
            SDL_WindowFlags{0});
  ASSERT_TRUE(app->preview_texture);
  float texture_width = 0;
  float texture_height = 0;
  ASSERT_TRUE(SDL_GetTextureSize(app->preview_texture.get(), &texture_width, &texture_height));
  EXPECT_EQ(texture_width, 3.0f);
  EXPECT_EQ(texture_height, 2.0f);
  SDL_ScaleMode scale = SDL_SCALEMODE_LINEAR;
  ASSERT_TRUE(SDL_GetTextureScaleMode(app->preview_texture.get(), &scale));
  EXPECT_EQ(scale, SDL_SCALEMODE_NEAREST);
  ASSERT_TRUE(app->preview_image);
  EXPECT_TRUE(app->preview_image->pixels.empty());
  EXPECT_EQ(app->preview_image->width, 3);
  EXPECT_EQ(app->preview_image->height, 2);
  EXPECT_TRUE(app->render());
  app->shutdown();
  EXPECT_FALSE(app->preview_texture);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

  // Without an image the title screen is drawn in the same window.
  use_drivers("dummy", "software");
  // An empty image optional makes the Application draw the title screen, with no preview texture.
  app = std::make_unique<Application>(std::optional<assets::RgbaImage>(), out, err);
  ASSERT_TRUE(app->initialize()) << err.str();
  EXPECT_FALSE(app->preview_texture);
  EXPECT_TRUE(app->render());
  EXPECT_EQ(err.str(), "");
}

TEST_F(ApplicationTest, APreviewTextureThatCannotBeMadeIsReportedAndCleanedUp) {
  // SDL refuses a texture without pixels; bytes that do not fill the image are never uploaded.
  assets::RgbaImage empty;
  assets::RgbaImage short_bytes = small_image();
  // Dropping one byte leaves 23 of the 24 bytes that 3 × 2 RGBA needs.
  short_bytes.pixels.pop_back();
  // Both images are named objects, so std::ref lets the loop move each one into its own
  // Application.
  for (assets::RgbaImage& image : {std::ref(empty), std::ref(short_bytes)}) {
    err.str("");
    use_drivers("dummy", "software");
    app = std::make_unique<Application>(std::optional<assets::RgbaImage>(std::move(image)), out, err);
    EXPECT_FALSE(app->initialize());
    // rfind with a start of 0 checks that the error begins with the prefix.
    EXPECT_EQ(err.str().rfind("SDL preview texture creation failed: ", 0), 0u) << err.str();
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
    EXPECT_FALSE(app->window);
    EXPECT_FALSE(app->preview_texture);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    app.reset();
  }
}

// The real sandbox view behind its adapter: an F5 save that takes 2 s (the wrapper moves the
// clock on as it passes the key) leaves the next frame a time of 0, and the save is written.
class SlowSaves final : public Screen {
 public:
  // Wraps a real screen and shares the fixture's clock.
  SlowSaves(std::unique_ptr<Screen> inner, std::uint64_t& now) : inner_(std::move(inner)), now_(now) {}
  ScreenKind kind() const override { return inner_->kind(); }
  void initialize(SDL_Window* window, SDL_Renderer* renderer, std::ostream& out) override {
    inner_->initialize(window, renderer, out);
  }
  void handle_event(const SDL_Event& event, bool& running) override {
    inner_->handle_event(event, running);
    // Time is moved on only after the inner screen has handled F5, so the 2 s falls within the
    // save's frame.
    if (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_F5) now_ += 2'000'000'000;
  }
  void update(double frame_time) override {
    frame_times.push_back(frame_time);
    inner_->update(frame_time);
  }
  bool render() override {
    // By the second render, two frame times have been recorded; the quit pushed here ends the run
    // before a third update.
    if (frame_times.size() == 2) FakeScreen::push_quit();
    return inner_->render();
  }
  void shutdown() override { inner_->shutdown(); }
  std::uint64_t blocking_work() const override { return inner_->blocking_work(); }

  std::vector<double> frame_times;

 private:
  std::unique_ptr<Screen> inner_;
  std::uint64_t& now_;
};

TEST_F(ApplicationTest, ASandboxSaveRestartsTheFrameClock) {
  testing::TempDir dir;
  const fixtures::SyntheticDataFolder folder = fixtures::write_synthetic_data_folder(dir.path() / "game");
  // A stored map session loaded from the synthetic data folder, with a fixed footprint and
  // graphics profile.
  auto view = std::make_unique<SandboxView>(
      maps::load_stored_map_session(folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                    maps::StoredGraphicsProfile::Slot8RuntimeTable),
      false, simulation::RulesProfile::LogisticsV1);
  const std::filesystem::path save = dir.path() / "saves" / "slow.json";
  std::filesystem::create_directories(save.parent_path());
  view->configure_save(folder.root, folder.map_path, save, std::nullopt);
  SandboxView& sandbox = *view;
  // make_screen adapts the sandbox view to a Screen. The sandbox reference is kept so its counters
  // can be read after ownership moves.
  auto slow = std::make_unique<SlowSaves>(make_screen(std::move(view)), now);
  SlowSaves& screen = *slow;
  app = std::make_unique<Application>(std::move(slow), out, err);
  app->clock = [this] { return now; };
  app->delay = [this](std::uint32_t milliseconds) { now += std::uint64_t{milliseconds} * 1'000'000; };
  ASSERT_TRUE(app->initialize()) << err.str();
  SDL_Event f5 = key_down(SDLK_F5);
  ASSERT_TRUE(SDL_PushEvent(&f5));
  EXPECT_EQ(app->run(), 0) << err.str();
  EXPECT_EQ(sandbox.save_load_requests, 1u);
  EXPECT_EQ(sandbox.saves_written, 1u) << sandbox.status;
  EXPECT_TRUE(std::filesystem::is_regular_file(save));
  ASSERT_EQ(screen.frame_times.size(), 2u);
  // The first frame reports 0 despite the 2 s jump, because the save raised the blocking work the
  // adapter reports.
  EXPECT_DOUBLE_EQ(screen.frame_times[0], 0.0);
  EXPECT_DOUBLE_EQ(screen.frame_times[1], 0.016);
}

}  // namespace
}  // namespace dunmarrow::app
