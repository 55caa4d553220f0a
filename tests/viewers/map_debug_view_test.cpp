// Tests of the map debug view: view and mask cycles, the raster texture, cameras, events,
// and the exact title, heads-up and standard-output lines of selected cells.
#include "viewers/map_debug_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>
#include <sstream>

#include "fixtures/map_writer.h"
#include "fixtures/sg3_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "maps/stored_map_session.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using maps::MapViewMode;
using maps::MaskMode;
using testing::CoutCapture;
using testing::HeadlessSdl;
using testing::PipeLikeCapture;
using testing::key_event;
using testing::make_event;

// Terrain word written on the hand map's fertile row. It also forms, with an object word of zero,
// the only bound pair. Titles and HUD lines show it as T=0x00000080.
constexpr std::uint32_t fertile = 0x80;

// Plain land inside the playable area (fertile cells on one row), the off-map bit outside.
maps::ParsedVeyrandMap hand_map(std::uint32_t declared_size = 84) {
  maps::ParsedVeyrandMap map;
  map.declared_size = declared_size;
  map.terrain.offset = maps::map_terrain_offset;
  map.objects.offset = maps::map_object_offset;
  // For declared size 100 the geometry is unsupported, so the loop below marks no cell off-map.
  // The construction test relies on that size to have projected and stored views refused.
  const maps::MapGeometry geometry(declared_size);
  // Both layers span the whole 228 x 228 stored grid (51984 words, index y * 228 + x) and start at
  // zero. The curated test reads a zero terrain word as empty_by_reference.
  map.terrain.words.assign(maps::stored_grid_cells, 0);
  map.objects.words.assign(maps::stored_grid_cells, 0);
  for (std::uint32_t y = 0; y < 228; ++y) {
    for (std::uint32_t x = 0; x < 228; ++x) {
      // Only a supported geometry can say which cells lie outside it. Those cells get the off-map
      // bit, which the mask and category code later read back.
      if (geometry.supported && !geometry.contains({x, y})) {
        map.terrain.words[y * 228 + x] = maps::terrain_offmap_bit;
      }
    }
  }
  // Eight fertile cells, (110,114) to (117,114). The curated summary's bound=7 is these eight less
  // the one below.
  for (std::uint32_t x = 110; x < 118; ++x) map.terrain.words[114 * 228 + x] = fertile;
  // An object word that no flag recognises: (115,114) reports it as
  // unknown_object_bits=0x00000020. Its terrain/object pair (0x80, 0x20) also differs from the
  // bound (0x80, 0) pair, so the cell stays unmapped.
  map.objects.words[114 * 228 + 115] = 0x20;
  return map;
}

// Bindings of the fertile pair to one flat tile of an archive written into the folder.
maps::TerrainBindings fertile_bindings(const fs::path& folder) {
  fixtures::Sg3ArchiveSpec spec;
  spec.groups.resize(1);
  spec.groups[0].name = "Tiles.bmp";
  spec.images.push_back(fixtures::flat_terrain_tile());
  // The archive must exist on disk before the view initialises, because resolved_archive points
  // here and the curated summary counts it in loaded_assets=1.
  fixtures::write_sg3_archive(folder / "DATA" / "Tiles.sg3", spec);
  maps::TerrainBindings bindings;
  maps::TerrainPreviewAsset asset;
  asset.archive = "DATA/Tiles.sg3";
  asset.image_index = 0;
  asset.resolved_archive = folder / "DATA" / "Tiles.sg3";
  bindings.assets["tile_fertile"] = asset;
  maps::TerrainBinding binding;
  binding.id = "fertile_plain";
  binding.asset = "tile_fertile";
  // Bindings are keyed by the (terrain word, object word) pair, so only cells whose object word is
  // exactly zero match.
  bindings.bindings[{fertile, 0}] = binding;
  return bindings;
}

// A plan without cells or images: enough for a stored-graphics view to exist.
maps::StoredGraphicsPlan empty_plan() {
  maps::StoredGraphicsPlan plan;
  plan.statuses.assign(maps::stored_grid_cells, maps::StoredStatus::Excluded);
  plan.cell_index.assign(maps::stored_grid_cells, std::nullopt);
  plan.offset = 72;
  return plan;
}

// Plain key-down with no modifiers. With repeat set, the view must ignore V, M and Return but not
// Escape, as the tests below show.
SDL_Event key(SDL_Keycode keycode, bool repeat = false) {
  SDL_Event event = make_event(SDL_EVENT_KEY_DOWN);
  event.key.key = keycode;
  event.key.down = true;
  event.key.repeat = repeat;
  return event;
}

// Mouse wheel event at a screen point. Positive amounts zoom in; the wheel test uses ±100 to reach
// each camera's clamp in one event.
SDL_Event wheel(float amount, float x, float y) {
  SDL_Event event = make_event(SDL_EVENT_MOUSE_WHEEL);
  event.wheel.y = amount;
  event.wheel.mouse_x = x;
  event.wheel.mouse_y = y;
  return event;
}

// Single left click at a screen point, routed by the view to select_at.
SDL_Event click(float x, float y) {
  SDL_Event event = make_event(SDL_EVENT_MOUSE_BUTTON_DOWN);
  event.button.button = SDL_BUTTON_LEFT;
  event.button.down = true;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// Selects which optional inputs ViewFixture builds. The first flag gives fertile_bindings, which
// make the curated view available; the second gives empty_plan, which makes the stored view
// available.
struct Inputs {
  bool bindings = false;
  bool plan = false;
};

// A view with a headless SDL set-up drawing into a 320 x 240 target.
struct ViewFixture {
  // Declared before the view so the folder, and the archive fertile_bindings writes into it,
  // outlives the view that loads from it.
  testing::TempDir dir;
  HeadlessSdl sdl{320, 240};
  std::unique_ptr<MapDebugView> view;

  ViewFixture(std::uint32_t declared_size, MapViewMode start, Inputs inputs = {}) {
    // Sets the render target size the view reads when it sizes its cameras during initialize.
    sdl.use_target(320, 240);
    std::optional<maps::TerrainBindings> bindings;
    if (inputs.bindings) bindings = fertile_bindings(dir.path());
    std::optional<maps::StoredGraphicsPlan> plan;
    if (inputs.plan) plan = empty_plan();
    // The hand map is always built at the fixture's declared size and starts on the terrain layer.
    // The view takes ownership of the map and of the optional bindings and plan.
    view = std::make_unique<MapDebugView>(hand_map(declared_size), maps::RawLayer::TerrainRaw,
                                          start, std::move(bindings), std::move(plan));
    // Swallows the summary lines initialize may print, so the captured output of each test starts
    // empty.
    CoutCapture quiet;
    view->initialize(sdl.window(), sdl.renderer());
  }
  // Sends one key-down and requires that it never ends the loop. Escape must therefore be sent
  // through handle_event directly.
  void press(SDL_Keycode keycode, bool repeat = false) {
    bool running = true;
    view->handle_event(key(keycode, repeat), running);
    EXPECT_TRUE(running);
  }
};

// The constructor checks the start view against the inputs before any SDL work. Geometry is
// checked first: with size 100 the stored view fails on geometry even though a plan is given.
TEST(MapDebugViewTest, ConstructionRefusesViewsTheInputsCannotShow) {
  EXPECT_THROW_MSG(MapDebugView(hand_map(100), maps::RawLayer::TerrainRaw,
                                MapViewMode::ProjectedReference, std::nullopt, empty_plan()),
                   std::invalid_argument, "projected/texture view requires supported map geometry");
  EXPECT_THROW_MSG(MapDebugView(hand_map(100), maps::RawLayer::TerrainRaw,
                                MapViewMode::StoredGraphicsPreview, std::nullopt, empty_plan()),
                   std::invalid_argument, "projected/texture view requires supported map geometry");
  EXPECT_THROW_MSG(MapDebugView(hand_map(), maps::RawLayer::TerrainRaw,
                                MapViewMode::StoredGraphicsPreview, std::nullopt, std::nullopt),
                   std::invalid_argument, "stored graphics view requires --graphics-profile");
  EXPECT_THROW_MSG(MapDebugView(hand_map(), maps::RawLayer::TerrainRaw,
                                MapViewMode::CuratedTerrainPreview, std::nullopt, empty_plan()),
                   std::invalid_argument, "textured view requires --terrain-bindings");
  // With the objects layer cleared, the raster view itself is refused, because both layers are
  // expected to cover the stored grid.
  maps::ParsedVeyrandMap incomplete = hand_map();
  incomplete.objects.words.clear();
  EXPECT_THROW(MapDebugView(std::move(incomplete), maps::RawLayer::TerrainRaw,
                            MapViewMode::StorageRaw, std::nullopt, std::nullopt),
               std::invalid_argument);
}

// The order expected here is raw, semantic, projected (only with supported geometry), then one
// preview. When bindings are present the curated preview is offered and the stored one is skipped.
// The stored view is still accepted as a start, and V leaves it for raw.
TEST(MapDebugViewTest, TheViewKeyCyclesThroughTheViewsTheInputsAllow) {
  struct Case {
    const char* name;
    std::uint32_t size;
    MapViewMode start;
    Inputs inputs;
    std::vector<MapViewMode> cycle;
  };
  const std::vector<Case> cases = {
      {"rasters only", 84, MapViewMode::StorageRaw, {},
       {MapViewMode::SemanticStorage, MapViewMode::ProjectedReference, MapViewMode::StorageRaw}},
      {"unsupported geometry", 100, MapViewMode::StorageRaw, {false, true},
       {MapViewMode::SemanticStorage, MapViewMode::StorageRaw}},
      {"both previews", 84, MapViewMode::StorageRaw, {true, true},
       {MapViewMode::SemanticStorage, MapViewMode::ProjectedReference,
        MapViewMode::CuratedTerrainPreview, MapViewMode::StorageRaw}},
      {"stored plan only", 84, MapViewMode::SemanticStorage, {false, true},
       {MapViewMode::ProjectedReference, MapViewMode::StoredGraphicsPreview,
        MapViewMode::StorageRaw}},
      {"from the stored view", 84, MapViewMode::StoredGraphicsPreview, {true, true},
       {MapViewMode::StorageRaw, MapViewMode::SemanticStorage, MapViewMode::ProjectedReference,
        MapViewMode::CuratedTerrainPreview, MapViewMode::StorageRaw}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture fixture(c.size, c.start, c.inputs);
    for (MapViewMode expected : c.cycle) {
      // Each V press moves exactly one step, so the expected list doubles as the order of the
      // cycle.
      fixture.press(SDLK_V);
      EXPECT_EQ(fixture.view->view, expected) << maps::view_name(expected);
    }
    // A repeated key does nothing.
    const MapViewMode before = fixture.view->view;
    // Key repeat is ignored for V, so holding the key does not spin through the views.
    fixture.press(SDLK_V, true);
    EXPECT_EQ(fixture.view->view, before);
  }
}

// Supported geometry cycles from full through candidate, off-map bit and compare, then back to
// full. Unsupported geometry has no candidate area and offers only full and off-map bit. Textured
// views keep full.
TEST(MapDebugViewTest, TheMaskKeyCyclesByGeometryAndDoesNothingInTexturedViews) {
  struct Case {
    const char* name;
    std::uint32_t size;
    MapViewMode start;
    std::vector<MaskMode> cycle;
  };
  const std::vector<Case> cases = {
      {"supported", 84, MapViewMode::SemanticStorage,
       {MaskMode::Candidate, MaskMode::OffmapBit, MaskMode::Compare, MaskMode::Full}},
      {"unsupported", 100, MapViewMode::StorageRaw, {MaskMode::OffmapBit, MaskMode::Full}},
      {"textured", 84, MapViewMode::StoredGraphicsPreview, {MaskMode::Full, MaskMode::Full}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has a plan, so the stored start view is allowed at size 84.
    ViewFixture fixture(c.size, c.start, {false, true});
    for (MaskMode expected : c.cycle) {
      fixture.press(SDLK_M);
      EXPECT_EQ(fixture.view->mask, expected) << maps::mask_name(expected);
    }
  }
  ViewFixture unsupported(100, MapViewMode::StorageRaw);
  // Masks that need the candidate area are turned into full on unsupported geometry, even when set
  // directly rather than by the key.
  unsupported.view->set_mask(MaskMode::Compare);
  EXPECT_EQ(unsupported.view->mask, MaskMode::Full);
}

// Raster uploads reuse the existing texture while the width stays the same. An SDL property set on
// the texture shows whether the same object survives.
TEST(MapDebugViewTest, ReusesTheRasterTextureAtOneSizeAndMakesANewOneAtAnother) {
  ViewFixture fixture(84, MapViewMode::StorageRaw);
  MapDebugView& view = *fixture.view;
  ASSERT_TRUE(view.texture);
  const SDL_PropertiesID marked = SDL_GetTextureProperties(view.texture.get());
  // The marker lives in the texture's own property set, so it survives only if the view keeps that
  // texture object.
  ASSERT_TRUE(SDL_SetBooleanProperty(marked, "dunmarrow.test.marker", true));
  SDL_Texture* first = view.texture.get();

  fixture.press(SDLK_M);  // another mask, same 228 x 228 raster
  // The 2 key switches to the objects layer. The raster is still 228 wide, so the same texture is
  // refilled.
  fixture.press(SDLK_2);  // another layer
  ASSERT_EQ(view.texture.get(), first);
  EXPECT_TRUE(SDL_GetBooleanProperty(SDL_GetTextureProperties(view.texture.get()),
                                     "dunmarrow.test.marker", false));

  fixture.press(SDLK_V);
  // From raw, two V presses reach the projected view, whose raster is one texel per playable cell:
  // 84 x 84.
  fixture.press(SDLK_V);  // projected: 84 x 84
  ASSERT_EQ(view.view, MapViewMode::ProjectedReference);
  float width = 0;
  float height = 0;
  ASSERT_TRUE(SDL_GetTextureSize(view.texture.get(), &width, &height));
  EXPECT_EQ(width, 84.0f);
  EXPECT_EQ(height, 84.0f);
  EXPECT_EQ(view.texture_width, 84u);
  // A new 84-wide texture has fresh properties, so the missing marker proves the old texture was
  // replaced.
  EXPECT_FALSE(SDL_GetBooleanProperty(SDL_GetTextureProperties(view.texture.get()),
                                      "dunmarrow.test.marker", false));
  EXPECT_TRUE(view.render());
}

TEST(MapDebugViewTest, AFailedRasterUploadLeavesNoTexture) {
  ViewFixture fixture(84, MapViewMode::StorageRaw);
  MapDebugView& view = *fixture.view;
  // Shutdown drops the renderer and the texture, so the next texture creation has nothing to
  // create on.
  view.shutdown();
  view.texture_width = 1;  // so that the next upload makes a texture, on no renderer
  try {
    view.upload_pixels();
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    // rfind with position 0 succeeds only at the start, so this checks the message prefix whatever
    // SDL's error text adds.
    EXPECT_EQ(std::string(error.what()).rfind("map debug texture creation failed: ", 0), 0u);
  }
  // The failed creation must leave the texture empty rather than keep the old one; the second
  // shutdown must then cope with that.
  EXPECT_FALSE(view.texture);
  view.shutdown();
}

// Keys are matched on the key code alone. Num lock, caps lock and shift, held alone or together,
// change nothing.
TEST(MapDebugViewTest, KeysWorkAsTypedWhateverModifiersAreHeld) {
  ViewFixture fixture(84, MapViewMode::StorageRaw, {true, true});
  MapDebugView& view = *fixture.view;
  bool running = true;
  CoutCapture out;
  view.handle_event(key_event(SDLK_2, SDL_SCANCODE_2, SDL_KMOD_NUM), running);
  EXPECT_EQ(view.layer, maps::RawLayer::ObjectsRaw);
  // Tab after 2 returns to the terrain layer even with shift held, so shift does not make Tab step
  // the other way here.
  view.handle_event(key_event(SDLK_TAB, SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT), running);
  EXPECT_EQ(view.layer, maps::RawLayer::TerrainRaw);
  view.handle_event(key_event(SDLK_M, SDL_SCANCODE_M, SDL_KMOD_CAPS), running);
  EXPECT_EQ(view.mask, MaskMode::Candidate);
  // With no prior selection, Return selects the viewport centre; CoutCapture keeps its printed
  // lines out of the test log.
  view.handle_event(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, SDL_KMOD_NUM | SDL_KMOD_CAPS), running);
  EXPECT_TRUE(view.selected);
  view.handle_event(key_event(SDLK_V, SDL_SCANCODE_V, SDL_KMOD_RSHIFT), running);
  EXPECT_EQ(view.view, MapViewMode::SemanticStorage);
  EXPECT_TRUE(running);
  view.handle_event(key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_KMOD_CAPS), running);
  EXPECT_FALSE(running);
}

// Unlike V, M and Return, a repeated Escape still stops the loop. Quit and window-close requests
// stop it too.
TEST(MapDebugViewTest, EscapeEndsEvenWhenRepeatedAndQuitEndsAtOnce) {
  ViewFixture fixture(84, MapViewMode::StorageRaw);
  for (const SDL_Event& event : {key(SDLK_ESCAPE, true), key(SDLK_ESCAPE),
                                 make_event(SDL_EVENT_QUIT),
                                 make_event(SDL_EVENT_WINDOW_CLOSE_REQUESTED)}) {
    bool running = true;
    fixture.view->handle_event(event, running);
    EXPECT_FALSE(running);
  }
}

TEST(MapDebugViewTest, SelectsByReturnAndClickAndAMissClearsTheSelection) {
  ViewFixture fixture(84, MapViewMode::StorageRaw);
  MapDebugView& view = *fixture.view;
  {
    CoutCapture out;
    // After initialize resets the camera, the 320 x 240 target's centre (160,120) falls inside
    // cell (114,114).
    fixture.press(SDLK_RETURN);  // the viewport centre shows (114, 114) after the reset
    ASSERT_TRUE(view.selected);
    EXPECT_EQ(*view.selected, (maps::GridCell{114, 114}));
    // The selection prints its inspection text at once, starting with the storage_cell group.
    EXPECT_EQ(out.text().rfind("storage_cell=(114,114) ", 0), 0u);
    // A repeated Return is ignored; it must not print or reselect.
    fixture.press(SDLK_RETURN, true);
  }
  bool running = true;
  {
    // 3 pixels per cell: the cell right of the centre.
    CoutCapture out;
    // At 3 pixels per cell, x = 163.5 is 3.5 pixels right of the centre. That is one cell to the
    // right, so (115,114) is selected; y stays in row 114.
    view.handle_event(click(163.5f, 120.5f), running);
    EXPECT_EQ(*view.selected, (maps::GridCell{115, 114}));
  }
  CoutCapture out;
  // A click off the raster clears the selection silently. The HUD then falls back to its three
  // fixed lines, and the title loses its cell part.
  view.handle_event(click(-500.0f, 10.0f), running);
  EXPECT_FALSE(view.selected);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(view.hud_lines().size(), 3u);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(fixture.sdl.window())),
            "Dunmarrow map debug | storage_raw | mask=full | reference-derived categories");

  // In the projected view a pixel outside the playable area shows no cell.
  view.set_view(MapViewMode::ProjectedReference);
  // Every pixel of the projected bitmap shows a cell; outside the bitmap none is picked.
  view.selected = maps::GridCell{114, 114};
  // The projected bitmap is 84 cells wide, so x = 84.5 is half a cell past its right edge. Picking
  // there clears even an existing selection.
  const maps::GridPoint corner = view.grid_camera.grid_to_screen({84.5, 10.5});
  view.select_at({corner.x, corner.y});
  EXPECT_FALSE(view.selected);
}

// PipeLikeCapture keeps only what has been flushed, so every selection's lines must be flushed
// when they are printed, not at exit.
TEST(MapDebugViewTest, EachSelectionsLinesReachAPipeAtOnce) {
  ViewFixture fixture(84, MapViewMode::StorageRaw);
  PipeLikeCapture out;
  bool running = true;
  fixture.view->handle_event(click(163.5f, 120.5f), running);
  EXPECT_EQ(out.delivered().rfind("storage_cell=(115,114) ", 0), 0u) << out.delivered();
  // The click prints exactly inspection_text() and nothing more.
  EXPECT_EQ(out.delivered(), fixture.view->inspection_text());
  fixture.press(SDLK_RETURN);
  EXPECT_NE(out.delivered().find("storage_cell=(114,114) "), std::string::npos) << out.delivered();
}

// Zoom limits differ per camera: the grid camera keeps 0.25 to 16, the world camera 0.05 to 8.
// Each ±100 wheel event lands on a limit.
TEST(MapDebugViewTest, WheelZoomClampsByViewAndResizeKeepsTheCentre) {
  ViewFixture fixture(84, MapViewMode::StorageRaw, {false, true});
  MapDebugView& view = *fixture.view;
  bool running = true;
  view.handle_event(wheel(100.0f, 160.0f, 120.0f), running);
  EXPECT_EQ(view.grid_camera.zoom, 16.0);
  view.handle_event(wheel(-100.0f, 160.0f, 120.0f), running);
  EXPECT_EQ(view.grid_camera.zoom, 0.25);
  view.set_view(MapViewMode::StoredGraphicsPreview);
  view.camera.zoom = 1.0;
  // Zooming is anchored at the cursor, so the world point under (40,30) must be the same before
  // and after the zoom.
  const scene::Point before = view.camera.screen_to_world({40.0, 30.0});
  view.handle_event(wheel(100.0f, 40.0f, 30.0f), running);
  EXPECT_EQ(view.camera.zoom, 8.0);
  const scene::Point after = view.camera.screen_to_world({40.0, 30.0});
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
  view.handle_event(wheel(-100.0f, 40.0f, 30.0f), running);
  EXPECT_EQ(view.camera.zoom, 0.05);

  // The points under the old centre (160,120) are recorded so that the new centre can be compared
  // with them after the resize.
  const maps::GridPoint grid_centre = view.grid_camera.screen_to_grid({160.0, 120.0});
  const scene::Point world_centre = view.camera.screen_to_world({160.0, 120.0});
  fixture.sdl.use_target(500, 301);
  // After resizing, both cameras take the new 500 x 301 target. Their centre (250,150.5) must show
  // the same grid and world points as before.
  view.resize_camera();
  EXPECT_EQ(view.camera.viewport_width, 500);
  EXPECT_EQ(view.grid_camera.viewport_height, 301);
  const maps::GridPoint grid_after = view.grid_camera.screen_to_grid({250.0, 150.5});
  const scene::Point world_after = view.camera.screen_to_world({250.0, 150.5});
  EXPECT_NEAR(grid_after.x, grid_centre.x, 1e-9);
  EXPECT_NEAR(grid_after.y, grid_centre.y, 1e-9);
  EXPECT_NEAR(world_after.x, world_centre.x, 1e-9);
  EXPECT_NEAR(world_after.y, world_centre.y, 1e-9);
}

// Panning reads held keys through the key_down hook, so a test can fake the keyboard state without
// SDL.
TEST(MapDebugViewTest, PansTheActiveCameraFromTheKeyboardState) {
  ViewFixture fixture(84, MapViewMode::StorageRaw, {false, true});
  MapDebugView& view = *fixture.view;
  std::set<SDL_Scancode> held = {SDL_SCANCODE_LEFT, SDL_SCANCODE_S};
  view.key_down = [&held](SDL_Scancode code) { return held.count(code) != 0; };
  const maps::GridPoint origin = view.grid_camera.origin;
  // The frame time is capped at 0.05 s. At 400 pixels per second that gives 20 pixels: left adds
  // 20 to origin.x, and S takes 20 from origin.y.
  view.update(0.5);  // capped at 0.05 s: 20 pixels
  EXPECT_EQ(view.grid_camera.origin.x, origin.x + 20.0);
  EXPECT_EQ(view.grid_camera.origin.y, origin.y - 20.0);
  // A negative frame time moves nothing.
  view.update(-1.0);
  EXPECT_EQ(view.grid_camera.origin.x, origin.x + 20.0);
  held = {SDL_SCANCODE_D, SDL_SCANCODE_A, SDL_SCANCODE_W};  // opposite keys cancel
  // Switching views changes which camera pans: the stored view moves camera.offset, not the grid
  // origin.
  view.set_view(MapViewMode::StoredGraphicsPreview);
  const scene::Point offset = view.camera.offset;
  // D and A cancel, so x stays put. W alone moves y by 0.01 s × 400 = 4.
  view.update(0.01);
  EXPECT_EQ(view.camera.offset.x, offset.x);
  EXPECT_EQ(view.camera.offset.y, offset.y + 4.0);
}

// The bar's height follows the window. At 150 high it covers y = 31 but not y = 46; at 240 high it
// reaches y = 80.
TEST(MapDebugViewTest, AShortWindowGetsTheNarrowBar) {
  ViewFixture fixture(84, MapViewMode::StorageRaw);
  fixture.sdl.use_target(320, 150);
  ASSERT_TRUE(fixture.view->render());
  const testing::Readback pixels = fixture.sdl.read();
  // Bar colour read back from the render target; alpha 255 because the bar is opaque.
  const testing::Rgba bar{12, 17, 23, 255};
  EXPECT_EQ(pixels.at(310, 31), bar);
  EXPECT_NE(pixels.at(310, 46), bar);
  fixture.sdl.use_target(320, 240);
  ASSERT_TRUE(fixture.view->render());
  EXPECT_EQ(fixture.sdl.read().at(310, 80), bar);
}


// The synthetic data folder's map, planned under the 4 x 4 policy and initialised.
struct StoredFixture {
  // The folder must outlive the view, which loads archives from it during initialize.
  testing::TempDir dir;
  HeadlessSdl sdl{320, 240};
  std::unique_ptr<MapDebugView> view;
  std::string start_output;

  StoredFixture() {
    // The synthetic folder's map is planned with the 4 x 4 edge-byte footprint policy and the
    // slot-8 profile. Every count in the summary below comes from that data.
    const fixtures::SyntheticDataFolder folder = fixtures::write_synthetic_data_folder(dir.path());
    maps::StoredMapSession session = maps::load_stored_map_session(
        folder.root, folder.map_path, maps::FootprintPolicy::EdgeByte4x4,
        maps::StoredGraphicsProfile::Slot8RuntimeTable);
    sdl.use_target(320, 240);
    view = std::make_unique<MapDebugView>(std::move(session.map), maps::RawLayer::TerrainRaw,
                                          MapViewMode::StoredGraphicsPreview, std::nullopt,
                                          std::move(session.plan));
    CoutCapture out;
    view->initialize(sdl.window(), sdl.renderer());
    // Keeps initialize's summary text so a test can check it; later renders print on their own.
    start_output = out.text();
  }
};

// What the view must show for one selected cell: the full window title, the HUD lines after the
// three fixed ones, and the standard-output text.
struct CellLines {
  maps::GridCell cell;
  std::string title;
  std::vector<std::string> hud;  // the lines at y = 53, 69 and 85 that are drawn
  std::string output;
};

// Sets the selection directly, so nothing is printed until show_selected. Each test can therefore
// capture exactly one cell's output.
void expect_lines(MapDebugView& view, const CellLines& expected) {
  SCOPED_TRACE(std::to_string(expected.cell.x) + "," + std::to_string(expected.cell.y));
  view.selected = expected.cell;
  EXPECT_EQ(view.title_text(), expected.title);
  const std::vector<MapDebugView::HudLine> lines = view.hud_lines();
  // The first three HUD lines are fixed. Cell lines start at index 3, one per expected entry,
  // spaced 16 pixels apart from y = 53.
  ASSERT_EQ(lines.size(), 3 + expected.hud.size());
  for (std::size_t k = 0; k < expected.hud.size(); ++k) {
    EXPECT_EQ(lines[3 + k].y, 53.0f + 16.0f * static_cast<float>(k));
    EXPECT_EQ(lines[3 + k].text, expected.hud[k]);
  }
  CoutCapture out;
  view.show_selected();
  EXPECT_EQ(out.text(), expected.output);
}

TEST(MapDebugViewTest, PrintsTheStoredSummaryAndTheViewportLineOnce) {
  StoredFixture fixture;
  // Candidate plus excluded cells, 3612 + 48372 = 51984, cover the whole 228 x 228 grid.
  // covered_cells=3604 is 3584 single cells plus 4 for the 2 x 2 instance plus 16 for the 4 x 4
  // one, which matches rendered=3604.
  EXPECT_EQ(fixture.start_output,
            "Stored graphics preview: profile=exe-6373328b-v213-slot8-runtime-table "
            "candidate=3612 excluded=48372 mask_mismatches=1 distinct_referenced_assets=11 "
            "decoded_assets=7 texture_uploads=7 covered_cells=3604 one_by_one_instances=3584 "
            "two_by_two_instances=1 four_by_four_instances=1 distinct_textures=7 "
            "multi_tile_preview=1 footprint_policy=edge-byte-4x4 marker_deviations=0 "
            "unknown_bit_cells=0 logical_texture_bytes=354160\n"
            "  status conflicting_footprint=1\n"
            "  status empty_record=1\n"
            "  status index_out_of_range=1\n"
            "  status mirror_unverified=1\n"
            "  status rendered=3604\n"
            "  status source_unavailable=1\n"
            "  status unregistered_slot=1\n"
            "  status unsupported_footprint_size=1\n"
            "  status unsupported_high_bit=1\n");
  // The title carries the view, the mask and the evidence note; a cell part is added only while a
  // cell is selected.
  EXPECT_EQ(std::string(SDL_GetWindowTitle(fixture.sdl.window())),
            "Stored graphics preview | stored_graphics_preview | mask=full | saved IDs, "
            "diagnostic placement");
  PipeLikeCapture out;  // each line reaches a pipe as it is written
  ASSERT_TRUE(fixture.view->render());
  // The second render must not print the viewport line again, so exactly one line is delivered.
  ASSERT_TRUE(fixture.view->render());
  // texture_draws=3586 is one draw per footprint instance: 3584 single cells plus the 2 x 2 and
  // the 4 x 4 graphic.
  EXPECT_EQ(out.delivered(), "Stored graphics viewport: texture_draws=3586 diagnostic_draws=8\n");
  EXPECT_EQ(fixture.view->stored_texture_draws(), 3586u);
  EXPECT_EQ(fixture.view->stored_diagnostic_draws(), 8u);
  ASSERT_NE(fixture.view->stored_plan(), nullptr);
  EXPECT_EQ(fixture.view->stored_plan()->cells.size(), 3612u);
}

TEST(MapDebugViewTest, DescribesStoredCellsInTitleBarAndOutput) {
  StoredFixture fixture;
  const std::string title = "Stored graphics preview | stored_graphics_preview | mask=full | "
                            "saved IDs, diagnostic placement | ";
  // Terrain offsets in these lines grow by 4 per cell, starting at 261455 for (0,0). For example
  // (106,106) has index 24274, and 261455 + 4 × 24274 = 358551. The object offsets run 207936
  // (51984 × 4) higher.
  const std::vector<CellLines> cases = {
      // A member of the 2 x 2 graphic: every group of the stored line.
      {{106, 106},
       title + "storage(106,106) T=0x00000080 O=0x00000000 fertile_hint ID=0x0000C003 rendered",
       {"CELL (106,106) T=0x00000080 O=0x00000000 fertile_hint RULE=fertility_bit_without_value "
        "CAND=Y OFF=N STATUS=rendered",
        "FLAGS T=0x00000080 O=0x00000000 UNKNOWN T=0x00000000 O=0x00000000 T@358551 O@566487 "
        "PARTIAL=Y",
        "SAVED ID=0x0000C003 SLOT=3 LOCAL=3 PHYSICAL=4 STATUS=rendered"},
       "storage_cell=(106,106) terrain=128 (0x00000080) objects=0 (0x00000000) "
       "recognized_terrain_flags=0x00000080 unknown_terrain_bits=0x00000000 "
       "recognized_object_flags=0x00000000 unknown_object_bits=0x00000000 category=fertile_hint "
       "rule=fertility_bit_without_value partial=1 evidence=reference-derived candidate=yes "
       "offmap_bit=no terrain_offset=358551 objects_offset=566487\n"
       "stored_graphics_profile=exe-6373328b-v213-slot8-runtime-table stored_id=0x0000C003 "
       "(49155) logical_offset=98631 candidate_byte=9 candidate_byte_hex=0x00000009 slot=3 "
       "local_index=3 system_record_skip=0 physical_record=4 lookup_status=decode_candidate "
       "record_present=1 source_ranges_valid=1 footprint_supported=1 render_status=rendered "
       "subtile_profile=reference-edge-byte-4x4-preview part_x=1 part_y=1 "
       "draw_marker_candidate=0 unknown_bits=0x00000000 metadata_origin=(105,105) "
       "archive=DATA/China_Terrain.sg3 type=30 size=158x80 preview_anchor=(79,0) "
       "omega_overlay=no color_bounds=in_bounds alpha_bounds=not_present decode_attempted=1 "
       "decode_success=1 footprint_instance=0 footprint_origin=(105,105) footprint_size=2x2 "
       "placement_rule=edge_byte_origin_preview draw_cell_candidate=(105,106) "
       "image_origin=(-79,1320)\n"},
      // The 4 x 4 graphic's anchor is 170 - 4 x 40 pixels up.
      {{110, 100},
       title + "storage(110,100) T=0x00000080 O=0x00000000 fertile_hint ID=0x0000C004 rendered",
       {"CELL (110,100) T=0x00000080 O=0x00000000 fertile_hint RULE=fertility_bit_without_value "
        "CAND=Y OFF=N STATUS=rendered",
        "FLAGS T=0x00000080 O=0x00000000 UNKNOWN T=0x00000000 O=0x00000000 T@353095 O@561031 "
        "PARTIAL=Y",
        "SAVED ID=0x0000C004 SLOT=3 LOCAL=4 PHYSICAL=5 STATUS=rendered"},
       "storage_cell=(110,100) terrain=128 (0x00000080) objects=0 (0x00000000) "
       "recognized_terrain_flags=0x00000080 unknown_terrain_bits=0x00000000 "
       "recognized_object_flags=0x00000000 unknown_object_bits=0x00000000 category=fertile_hint "
       "rule=fertility_bit_without_value partial=1 evidence=reference-derived candidate=yes "
       "offmap_bit=no terrain_offset=353095 objects_offset=561031\n"
       "stored_graphics_profile=exe-6373328b-v213-slot8-runtime-table stored_id=0x0000C004 "
       "(49156) logical_offset=93175 candidate_byte=0 candidate_byte_hex=0x00000000 slot=3 "
       "local_index=4 system_record_skip=0 physical_record=5 lookup_status=decode_candidate "
       "record_present=1 source_ranges_valid=1 footprint_supported=1 render_status=rendered "
       "subtile_profile=reference-edge-byte-4x4-preview part_x=0 part_y=0 "
       "draw_marker_candidate=0 unknown_bits=0x00000000 metadata_origin=(110,100) "
       "archive=DATA/China_Terrain.sg3 type=30 size=318x170 preview_anchor=(159,10) "
       "omega_overlay=no color_bounds=in_bounds alpha_bounds=not_present decode_attempted=1 "
       "decode_success=1 footprint_instance=1 footprint_origin=(110,100) footprint_size=4x4 "
       "placement_rule=edge_byte_4x4_origin_preview draw_cell_candidate=(110,103) "
       "image_origin=(241,1310)\n"},
      // No asset and no footprint: the line ends after the render status.
      {{101, 122},
       title + "storage(101,122) T=0x00000080 O=0x00000000 fertile_hint ID=0x00014000 "
               "unregistered_slot",
       {"CELL (101,122) T=0x00000080 O=0x00000000 fertile_hint RULE=fertility_bit_without_value "
        "CAND=Y OFF=N STATUS=unregistered_slot",
        "FLAGS T=0x00000080 O=0x00000000 UNKNOWN T=0x00000000 O=0x00000000 T@373123 O@581059 "
        "PARTIAL=Y",
        "SAVED ID=0x00014000 SLOT=5 LOCAL=0 PHYSICAL=? STATUS=unregistered_slot"},
       "storage_cell=(101,122) terrain=128 (0x00000080) objects=0 (0x00000000) "
       "recognized_terrain_flags=0x00000080 unknown_terrain_bits=0x00000000 "
       "recognized_object_flags=0x00000000 unknown_object_bits=0x00000000 category=fertile_hint "
       "rule=fertility_bit_without_value partial=1 evidence=reference-derived candidate=yes "
       "offmap_bit=no terrain_offset=373123 objects_offset=581059\n"
       "stored_graphics_profile=exe-6373328b-v213-slot8-runtime-table stored_id=0x00014000 "
       "(81920) logical_offset=113203 candidate_byte=0 candidate_byte_hex=0x00000000 slot=5 "
       "local_index=0 system_record_skip=0 physical_record=unresolved "
       "lookup_status=unregistered_slot record_present=0 source_ranges_valid=0 "
       "footprint_supported=0 render_status=unregistered_slot\n"},
      // Outside the plan.
      {{0, 0},
       title + "storage(0,0) T=0x00080000 O=0x00000000 off_map outside_candidate_mask",
       {"CELL (0,0) T=0x00080000 O=0x00000000 off_map RULE=offmap_bit CAND=N OFF=Y "
        "STATUS=excluded",
        "FLAGS T=0x00080000 O=0x00000000 UNKNOWN T=0x00000000 O=0x00000000 T@261455 O@469391 "
        "PARTIAL=N"},
       "storage_cell=(0,0) terrain=524288 (0x00080000) objects=0 (0x00000000) "
       "recognized_terrain_flags=0x00080000 unknown_terrain_bits=0x00000000 "
       "recognized_object_flags=0x00000000 unknown_object_bits=0x00000000 category=off_map "
       "rule=offmap_bit partial=0 evidence=reference-derived candidate=no offmap_bit=yes "
       "terrain_offset=261455 objects_offset=469391\n"
       "stored_graphics_status=excluded\n"},
  };
  // Every case shares one fixture, since expect_lines resets the selection each time.
  for (const CellLines& c : cases) expect_lines(*fixture.view, c);
}

TEST(MapDebugViewTest, DescribesCuratedAndRasterCells) {
  // Only bindings are given, so the view runs the curated preview without a stored plan.
  ViewFixture curated(84, MapViewMode::CuratedTerrainPreview, {true, false});
  const std::string title = "Curated terrain preview | curated_terrain_preview | mask=full | "
                            "reference-derived categories | ";
  expect_lines(
      *curated.view,
      {{110, 114},
       title + "storage(110,114) T=0x00000080 O=0x00000000 fertile_hint curated_preview",
       {"CELL (110,114) T=0x00000080 O=0x00000000 fertile_hint RULE=fertility_bit_without_value "
        "CAND=Y OFF=N STATUS=curated_preview",
        "FLAGS T=0x00000080 O=0x00000000 UNKNOWN T=0x00000000 O=0x00000000 T@365863 O@573799 "
        "PARTIAL=Y",
        "BINDING fertile_plain ASSET=DATA/Tiles.sg3#0"},
       "storage_cell=(110,114) terrain=128 (0x00000080) objects=0 (0x00000000) "
       "recognized_terrain_flags=0x00000080 unknown_terrain_bits=0x00000000 "
       "recognized_object_flags=0x00000000 unknown_object_bits=0x00000000 category=fertile_hint "
       "rule=fertility_bit_without_value partial=1 evidence=reference-derived candidate=yes "
       "offmap_bit=no terrain_offset=365863 objects_offset=573799\n"
       "preview_status=curated_preview binding=fertile_plain asset_alias=tile_fertile "
       "archive=DATA/Tiles.sg3 image_index=0\n"});
  // A zero terrain word gives empty_by_reference, rule no_terrain_flags and partial=0. Its pair
  // has no binding, so it is unmapped and its output ends at preview_status.
  expect_lines(
      *curated.view,
      {{100, 100},
       title + "storage(100,100) T=0x00000000 O=0x00000000 empty_by_reference unmapped",
       {"CELL (100,100) T=0x00000000 O=0x00000000 empty_by_reference RULE=no_terrain_flags "
        "CAND=Y OFF=N STATUS=unmapped",
        "FLAGS T=0x00000000 O=0x00000000 UNKNOWN T=0x00000000 O=0x00000000 T@353055 O@560991 "
        "PARTIAL=N"},
       "storage_cell=(100,100) terrain=0 (0x00000000) objects=0 (0x00000000) "
       "recognized_terrain_flags=0x00000000 unknown_terrain_bits=0x00000000 "
       "recognized_object_flags=0x00000000 unknown_object_bits=0x00000000 "
       "category=empty_by_reference rule=no_terrain_flags partial=0 evidence=reference-derived "
       "candidate=yes offmap_bit=no terrain_offset=353055 objects_offset=560991\n"
       "preview_status=unmapped\n"});

  // Raster views add no status to the title or the first cell line and print no preview line. They
  // only show the raw words and their flags.
  curated.view->set_view(MapViewMode::StorageRaw);
  expect_lines(
      *curated.view,
      {{115, 114},
       "Dunmarrow map debug | storage_raw | mask=full | reference-derived categories | "
       "storage(115,114) T=0x00000080 O=0x00000020 fertile_hint",
       {"CELL (115,114) T=0x00000080 O=0x00000020 fertile_hint RULE=fertility_bit_without_value "
        "CAND=Y OFF=N",
        "FLAGS T=0x00000080 O=0x00000000 UNKNOWN T=0x00000000 O=0x00000020 T@365883 O@573819 "
        "PARTIAL=Y"},
       "storage_cell=(115,114) terrain=128 (0x00000080) objects=32 (0x00000020) "
       "recognized_terrain_flags=0x00000080 unknown_terrain_bits=0x00000000 "
       "recognized_object_flags=0x00000000 unknown_object_bits=0x00000020 category=fertile_hint "
       "rule=fertility_bit_without_value partial=1 evidence=reference-derived candidate=yes "
       "offmap_bit=no terrain_offset=365883 objects_offset=573819\n"});

  // On unsupported geometry the candidate area is unknown: the output says candidate=unknown and
  // the HUD CAND=?. The off-map bit, which hand_map never set, still reads N.
  ViewFixture unsupported(100, MapViewMode::SemanticStorage);
  unsupported.view->selected = maps::GridCell{3, 4};
  EXPECT_NE(unsupported.view->inspection_text().find(
                " evidence=reference-derived candidate=unknown offmap_bit=no "),
            std::string::npos);
  EXPECT_NE(unsupported.view->hud_lines()[3].text.find(" CAND=? OFF=N"), std::string::npos);
}

TEST(MapDebugViewTest, PrintsTheCuratedSummaryWithItsBindings) {
  testing::TempDir dir;
  HeadlessSdl sdl{320, 240};
  sdl.use_target(320, 240);
  // Starting on the objects layer with bindings prints the curated summary at initialize, even
  // though the start view is raw.
  MapDebugView view(hand_map(), maps::RawLayer::ObjectsRaw, MapViewMode::StorageRaw,
                    fertile_bindings(dir.path()), std::nullopt);
  PipeLikeCapture out;
  view.initialize(sdl.window(), sdl.renderer());
  // Seven of the eight fertile cells match the bound pair. 3612 - 7 = 3605 candidates stay
  // unmapped, and the excluded 48372 are the rest of the stored grid.
  EXPECT_EQ(out.delivered(),
            // (115, 114) carries an object word, so its pair is not bound.
            "Curated terrain preview: candidate=3612 bound=7 unmapped=3605 "
            "excluded_by_preview_mask=48372 asset_error=0 loaded_assets=1\n"
            "  binding fertile_plain=7\n");
  // The first HUD line names the view, the mask and the raw layer, followed by the key hints.
  EXPECT_EQ(view.hud_lines()[0].text,
            "MAP storage_raw | MASK full | RAW objects_raw | REFERENCE-DERIVED | V VIEW M MASK "
            "1/2 RAW LAYER");
  // In a textured view the layer keys change only the texts.
  view.set_view(MapViewMode::CuratedTerrainPreview);
  bool running = true;
  // In the curated view Tab still switches the layer. The layer then shows in the HUD line, not in
  // the preview.
  view.handle_event(key(SDLK_TAB), running);
  EXPECT_EQ(view.layer, maps::RawLayer::TerrainRaw);
  EXPECT_EQ(view.hud_lines()[0].text.rfind("MAP curated_terrain_preview | MASK full | RAW terrain_raw", 0), 0u);
  EXPECT_TRUE(view.render());
  // A second shutdown must be harmless after the first has released everything.
  view.shutdown();
  view.shutdown();
}

}  // namespace
}  // namespace dunmarrow
