// Tests of the map browser: paging, rows, clicks, opening maps and the status words.
#include "viewers/map_browser.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "fixtures/synthetic_data_folder.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

using testing::HeadlessSdl;
using testing::key_event;
using testing::make_event;

// Swaps a standard stream's buffer for the test's.
class StreamCapture {
 public:
  // The member initializers run in declaration order, so buffer_ already exists when saved_ is set
  // from rdbuf(), which installs buffer_'s buffer and hands back the stream's previous one.
  explicit StreamCapture(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf(buffer_.rdbuf())) {}
  // Puts the old buffer back so the stream never keeps pointing at buffer_'s buffer once this
  // capture is destroyed.
  ~StreamCapture() { stream_.rdbuf(saved_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream buffer_;
  std::streambuf* saved_;
};

// Builds an entry with a valid container whose map_profile is true only when a size is given; the
// default 84 is what the rows show as "SIZE 84".
maps::MapCatalogEntry entry(const std::string& path, std::optional<std::uint32_t> size = 84) {
  maps::MapCatalogEntry result;
  result.relative_path = path;
  result.container_valid = true;
  result.map_profile = size.has_value();
  result.declared_map_size = size;
  return result;
}

// Entry k gets the path "maps/map(100+k).map", so entry 15 is maps/map115.map; the root does not
// exist, so any attempt to load from it fails to resolve the data directory.
maps::MapCatalog catalog_of(std::size_t count) {
  maps::MapCatalog catalog;
  catalog.root = "/nonexistent";
  for (std::size_t k = 0; k < count; ++k) {
    catalog.entries.push_back(entry("maps/map" + std::to_string(100 + k) + ".map"));
  }
  return catalog;
}

// The repeat flag marks an auto-repeated key, which the list is expected to ignore but which still
// closes an open map.
SDL_Event key(SDL_Keycode keycode, bool repeat = false) {
  SDL_Event event = make_event(SDL_EVENT_KEY_DOWN);
  event.key.key = keycode;
  event.key.down = true;
  event.key.repeat = repeat;
  return event;
}

// Every click lands at x = 40, so only y picks the row; clicks = 2 makes a double click, which
// opens the map.
SDL_Event click(float y, std::uint8_t clicks = 1) {
  SDL_Event event = make_event(SDL_EVENT_MOUSE_BUTTON_DOWN);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = true;
  event.button.clicks = clicks;
  event.button.x = 40.0f;
  event.button.y = y;
  return event;
}

std::vector<std::string> texts(const MapBrowser& browser) {
  std::vector<std::string> result;
  for (const MapBrowser::ListLine& line : browser.list_lines(400)) result.push_back(line.text);
  return result;
}

// With 10 entries a page of 15 holds them all, so PageDown from 2 clamps to 9, Down at 9 stays,
// PageUp goes to 0, Up at 0 stays and Down moves to 1.
TEST(MapBrowserTest, PagesByFifteenAndMovesTheSelection) {
  HeadlessSdl sdl;
  MapBrowser browser(catalog_of(10), maps::FootprintPolicy::EdgeByte4x4,
                     maps::StoredGraphicsProfile::Slot8RuntimeTable);
  browser.initialize(sdl.window(), sdl.renderer());
  EXPECT_STREQ(SDL_GetWindowTitle(sdl.window()), "Dunmarrow map browser");
  bool running = true;
  struct Step {
    SDL_Keycode key;
    std::uint64_t selected;
  };
  browser.selected = 2;
  for (const Step& step : {Step{SDLK_PAGEDOWN, 9}, Step{SDLK_DOWN, 9}, Step{SDLK_PAGEUP, 0},
                           Step{SDLK_UP, 0}, Step{SDLK_DOWN, 1}}) {
    // Re-set before each key so the check below shows that every one of these keys clears the
    // error, even when the selection is clamped and does not move.
    browser.last_error = "kept until a move";
    browser.handle_event(key(step.key), running);
    EXPECT_EQ(browser.selected, step.selected) << SDL_GetKeyName(step.key);
    EXPECT_EQ(browser.last_error, "");
  }
  // A repeated Down is ignored, so the selection stays at 1.
  browser.handle_event(key(SDLK_DOWN, true), running);
  EXPECT_EQ(browser.selected, 1u);
  EXPECT_TRUE(running);
  browser.handle_event(key(SDLK_ESCAPE), running);
  EXPECT_FALSE(running);
}

TEST(MapBrowserTest, ShowsTheSelectedEntrysPageAndClicksPickRows) {
  HeadlessSdl sdl;
  maps::MapCatalog catalog = catalog_of(40);
  catalog.entries[16].relative_path = std::string(80, 'a') + "\xC3\xA9.map";
  catalog.entries[16].declared_map_size.reset();
  catalog.entries[16].map_profile = false;
  MapBrowser browser(std::move(catalog), maps::FootprintPolicy::Isolated,
                     maps::StoredGraphicsProfile::RuntimeTable);
  browser.initialize(sdl.window(), sdl.renderer());
  browser.selected = 20;
  browser.last_error = std::string(120, 'e') + "\x01";
  // Selection 20 lies on the second page (entries 15 to 29), so the rows start at entry 15 and
  // entry 20 is the sixth row, lines[8].
  const std::vector<MapBrowser::ListLine> lines = browser.list_lines(400);
  // Three header lines, fifteen rows and one line for last_error.
  ASSERT_EQ(lines.size(), 3u + 15u + 1u);
  EXPECT_EQ(lines[0].text,
            "DUNMARROW MAPS | PROFILE exe-6373328b-v213-runtime-table | POLICY isolated");
  EXPECT_EQ(lines[1].text, "ARROWS / PAGE UP-DOWN SELECT | ENTER OR DOUBLE CLICK OPEN | ESC QUIT");
  // The selection is shown one-based: index 20 reads as 21.
  EXPECT_EQ(lines[2].text, "40 MAP FILES | SELECTED 21");
  EXPECT_EQ(lines[3].text, "  maps/map115.map | SIZE 84 | not_checked");
  EXPECT_EQ(lines[3].y, 96.0f);
  // Entry 16 is row two of the page: its path of 82 bytes is cut to 70 characters, and with no
  // declared size it shows "SIZE ?".
  EXPECT_EQ(lines[4].text, "  " + std::string(70, 'a') + " | SIZE ? | not_checked");
  EXPECT_EQ(lines[8].text, "> maps/map120.map | SIZE 84 | not_checked");
  EXPECT_EQ(lines[8].colour.g, 220);
  EXPECT_EQ(lines[3].colour.g, 215);
  // Rows are 32 pixels apart from y = 96, so row 14 sits at 96 + 448 = 544.
  EXPECT_EQ(lines[17].y, 96.0f + 32.0f * 14.0f);
  // The error is cut to its first 115 characters, which also drops the trailing control byte.
  EXPECT_EQ(lines[18].text, std::string(115, 'e'));
  EXPECT_EQ(lines[18].y, 364.0f);

  sdl.use_target(640, 400);
  EXPECT_TRUE(browser.render());

  bool running = true;
  // y = 95 is one pixel above the first row, so neither the selection nor the error changes.
  browser.handle_event(click(95.0f), running);  // above the rows
  EXPECT_EQ(browser.selected, 20u);
  EXPECT_FALSE(browser.last_error.empty());
  // A row click selects on the current page: row 0 of the page for selection 20 is entry 15, and
  // the click clears the error.
  browser.handle_event(click(96.0f), running);  // the first row of the second page
  EXPECT_EQ(browser.selected, 15u);
  EXPECT_TRUE(browser.last_error.empty());
  // y = 159.5 gives (159.5 - 96) / 32 = 1.98, still row 1, so the 32-pixel row includes everything
  // below its next boundary.
  browser.handle_event(click(96.0f + 32.0f + 31.5f), running);
  EXPECT_EQ(browser.selected, 16u);

  // A path byte outside printable ASCII shows as "?", keeping the length.
  browser.selected = 16;
  browser.catalog.entries[16].relative_path = "maps/caf\xC3\xA9.map";
  EXPECT_EQ(texts(browser)[4], "> maps/caf??.map | SIZE ? | not_checked");

  // A short last page: a click below its rows changes nothing.
  browser.selected = 39;
  browser.last_error = "kept";
  // Selection 39 puts the last page at entries 30 to 39, ten rows; y = 96 + 320 is row 10, past
  // the end.
  browser.handle_event(click(96.0f + 32.0f * 10.0f), running);
  EXPECT_EQ(browser.selected, 39u);
  EXPECT_EQ(browser.last_error, "kept");
}

TEST(MapBrowserTest, AnEmptyCatalogHasNoSelection) {
  HeadlessSdl sdl;
  MapBrowser browser(maps::MapCatalog{}, maps::FootprintPolicy::EdgeByte4x4,
                     maps::StoredGraphicsProfile::Slot8RuntimeTable);
  browser.initialize(sdl.window(), sdl.renderer());
  // Only the three header lines remain when there are no entries.
  EXPECT_EQ(texts(browser).size(), 3u);
  EXPECT_EQ(texts(browser)[2], "0 MAP FILES | NO SELECTION");
  bool running = true;
  // Enter and PageDown on an empty list neither open a view nor move the selection, and render
  // still succeeds below.
  browser.handle_event(key(SDLK_RETURN), running);
  browser.handle_event(key(SDLK_PAGEDOWN), running);
  EXPECT_EQ(browser.selected, 0u);
  EXPECT_FALSE(browser.view);
  sdl.use_target(320, 200);
  EXPECT_TRUE(browser.render());
}

TEST(MapBrowserTest, RecordsEntriesThatCannotBeOpened) {
  HeadlessSdl sdl;
  maps::MapCatalog catalog = catalog_of(3);
  catalog.entries[0].map_profile = false;
  catalog.entries[0].error = "part 0: saved game";
  catalog.entries[1].map_profile = false;
  catalog.entries[1].container_valid = false;
  catalog.entries[2].relative_path = "maps/gone \"old\".map";
  MapBrowser browser(std::move(catalog), maps::FootprintPolicy::EdgeByte4x4,
                     maps::StoredGraphicsProfile::Slot8RuntimeTable);
  // Without a renderer, open_selected fails without touching the status.
  EXPECT_FALSE(browser.open_selected());  // no renderer yet
  EXPECT_EQ(browser.statuses[0], "not_checked");
  browser.initialize(sdl.window(), sdl.renderer());

  StreamCapture errors(std::cerr);
  EXPECT_FALSE(browser.open_selected());
  // An entry without a map profile is marked unsupported_profile, and its catalog error becomes
  // last_error.
  EXPECT_EQ(browser.statuses[0], "unsupported_profile");
  EXPECT_EQ(browser.last_error, "part 0: saved game");
  browser.selected = 1;
  EXPECT_FALSE(browser.open_selected());
  // Entry 1 also has an invalid container and ends up as load_failed instead, with a fixed
  // message.
  EXPECT_EQ(browser.statuses[1], "load_failed");
  EXPECT_EQ(browser.last_error, "unsupported map profile");
  // Neither of these refusals writes to standard error.
  EXPECT_EQ(errors.text(), "");

  browser.selected = 2;
  bool running = true;
  browser.handle_event(key(SDLK_RETURN), running);
  EXPECT_EQ(browser.statuses[2], "load_failed");
  EXPECT_FALSE(browser.view);
  EXPECT_EQ(browser.last_error, "map data directory cannot be resolved");
  // Only a real load failure is logged, with the path quoted and its inner quotes escaped.
  EXPECT_EQ(errors.text(),
            "Map browser load failed: \"maps/gone \\\"old\\\".map\": map data directory cannot be "
            "resolved\n");
  EXPECT_TRUE(running);
}

// The synthetic data folder's one map, listed by the catalog.
struct OpenFixture {
  // Members are destroyed in reverse order, so the browser goes before the SDL window and renderer
  // it was initialized with, and before the temporary folder is removed.
  testing::TempDir dir;
  HeadlessSdl sdl{320, 240};
  std::unique_ptr<MapBrowser> browser;

  OpenFixture() {
    fixtures::write_synthetic_data_folder(dir.path());
    browser = std::make_unique<MapBrowser>(maps::discover_standalone_maps(dir.path()),
                                           maps::FootprintPolicy::EdgeByte4x4,
                                           maps::StoredGraphicsProfile::Slot8RuntimeTable);
    sdl.use_target(320, 240);
    browser->initialize(sdl.window(), sdl.renderer());
  }
  void open() {
    bool running = true;
    StreamCapture out(std::cout);
    // A double click at y = 100 falls in row 0 (96 to 128), the folder's only map.
    browser->handle_event(click(100.0f, 2), running);
    ASSERT_TRUE(browser->view);
    // rfind with position 0 checks that the output starts with the preview line.
    EXPECT_EQ(out.text().rfind("Stored graphics preview: profile=", 0), 0u);
  }
};

TEST(MapBrowserTest, ADoubleClickOpensTheMapAndTheFirstFrameSetsItsStatus) {
  OpenFixture fixture;
  MapBrowser& browser = *fixture.browser;
  ASSERT_EQ(browser.catalog.entries.size(), 1u);
  bool running = true;
  // With one click the row is only selected and no view opens.
  browser.handle_event(click(100.0f), running);  // a single click only selects
  EXPECT_FALSE(browser.view);
  fixture.open();
  // Opening alone leaves the status alone; it is set by the first rendered frame.
  EXPECT_EQ(browser.statuses[0], "not_checked");
  EXPECT_EQ(std::string(SDL_GetWindowTitle(fixture.sdl.window())).rfind("Stored graphics preview |", 0),
            0u);
  {
    StreamCapture out(std::cout);
    ASSERT_TRUE(browser.render());
  }
  // The synthetic map leaves some cells without their graphic.
  EXPECT_EQ(browser.statuses[0], "snapshot_partial");
  browser.update(0.01);

  // Events go to the view, except Escape, which closes the map.
  browser.handle_event(key(SDLK_V), running);
  EXPECT_EQ(browser.view->view, maps::MapViewMode::StorageRaw);
  // Escape closes the map even as a repeated key, and the window title goes back to the list's.
  browser.handle_event(key(SDLK_ESCAPE, true), running);
  EXPECT_FALSE(browser.view);
  EXPECT_TRUE(running);
  EXPECT_STREQ(SDL_GetWindowTitle(fixture.sdl.window()), "Dunmarrow map browser");
  // The status from the last frame survives closing the map.
  EXPECT_EQ(browser.statuses[0], "snapshot_partial");
  // In the list, Escape ends the run by clearing running.
  browser.handle_event(key(SDLK_ESCAPE), running);
  EXPECT_FALSE(running);
}

TEST(MapBrowserTest, KeysWorkAsTypedWhateverModifiersAreHeld) {
  OpenFixture fixture;
  MapBrowser& browser = *fixture.browser;
  bool running = true;
  // NumLock, Shift and CapsLock do not change how keys act; with one map, PageDown and Down stay
  // at 0.
  browser.handle_event(key_event(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, SDL_KMOD_NUM), running);
  browser.handle_event(key_event(SDLK_DOWN, SDL_SCANCODE_DOWN, SDL_KMOD_LSHIFT), running);
  EXPECT_EQ(browser.selected, 0u);  // one map
  {
    StreamCapture out(std::cout);
    // Keypad Enter opens the map just as Enter does.
    browser.handle_event(key_event(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, SDL_KMOD_NUM), running);
  }
  ASSERT_TRUE(browser.view);
  browser.handle_event(key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_KMOD_CAPS), running);
  EXPECT_FALSE(browser.view);
  EXPECT_TRUE(running);
}

TEST(MapBrowserTest, AFailedFrameFallsBackToTheListInTheSameFrame) {
  OpenFixture fixture;
  MapBrowser& browser = *fixture.browser;
  fixture.open();
  // A stored renderer without an SDL renderer fails its first drawing call.
  browser.view->stored_renderer->renderer = nullptr;
  StreamCapture out(std::cout);
  // render still returns true: the failed view is dropped, marked render_failed, and the list is
  // drawn in the same frame.
  ASSERT_TRUE(browser.render());
  EXPECT_FALSE(browser.view);
  EXPECT_EQ(browser.statuses[0], "render_failed");
  EXPECT_FALSE(browser.last_error.empty());
  EXPECT_STREQ(SDL_GetWindowTitle(fixture.sdl.window()), "Dunmarrow map browser");
  // The list page was drawn: its background fills the output.
  EXPECT_EQ(fixture.sdl.read().at(300, 230), (testing::Rgba{17, 21, 28, 255}));

  fixture.open();
  browser.view->renderer = nullptr;  // the output size can no longer be read: a throw
  // A throw from the view is caught the same way, and its message becomes last_error.
  ASSERT_TRUE(browser.render());
  EXPECT_FALSE(browser.view);
  EXPECT_EQ(browser.statuses[0], "render_failed");
  EXPECT_EQ(browser.last_error, "Parameter 'renderer' is invalid");
}

TEST(MapBrowserTest, AThrowingEventClosesTheMap) {
  OpenFixture fixture;
  MapBrowser& browser = *fixture.browser;
  fixture.open();
  browser.view->renderer = nullptr;
  bool running = true;
  // A resize event makes the view use its null renderer, so the throw closes the map but leaves
  // running true.
  browser.handle_event(make_event(SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED), running);
  EXPECT_FALSE(browser.view);
  EXPECT_EQ(browser.statuses[0], "render_failed");
  EXPECT_EQ(browser.last_error, "Parameter 'renderer' is invalid");
  EXPECT_TRUE(running);

  fixture.open();
  // Quit clears running even while a map is open.
  browser.handle_event(make_event(SDL_EVENT_QUIT), running);
  EXPECT_FALSE(running);
  browser.shutdown();
  EXPECT_FALSE(browser.view);
  // A second shutdown, with no view left, must also be harmless.
  browser.shutdown();
}

}  // namespace
}  // namespace dunmarrow
