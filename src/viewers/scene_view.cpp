// The scene view's events, panning, camera and frame.
#include "viewers/scene_view.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "viewers/keyboard_state.h"

namespace dunmarrow {
namespace {

// Panning moves the camera offset by 360 pixels for each second a pan key is held.
constexpr double pan_pixels_per_second = 360.0;
// Frame time is capped at 0.05 s, so a 1 s stall pans 0.05 × 360 = 18 pixels rather than 360.
constexpr double longest_pan_step = 0.05;

}  // namespace

// The scene is moved into the renderer. key_down starts as the real keyboard reader, and tests
// swap it for their own.
SceneView::SceneView(scene::Scene scene) : scene_renderer(std::move(scene)), key_down(keyboard_key_down) {}

// Shutting down here covers views that are destroyed without an explicit shutdown. The header
// allows the repeat.
SceneView::~SceneView() { shutdown(); }

void SceneView::initialize(SDL_Window* window_handle, SDL_Renderer* renderer_handle) {
  window = window_handle;
  renderer = renderer_handle;
  int width = 0;
  int height = 0;
  // The viewport is filled from the render output before reset_camera, the same order
  // follow_output_size uses, so the first centring uses the real output size.
  if (!SDL_GetCurrentRenderOutputSize(renderer, &width, &height)) throw std::runtime_error(SDL_GetError());
  camera.viewport_width = width;
  camera.viewport_height = height;
  reset_camera();
  scene_renderer.initialize(renderer);
  update_title();
}

void SceneView::reset_camera() {
  camera.zoom = 1.0;
  const scene::Scene& shown = scene_renderer.scene();
  // The camera is centred on the projected middle of the scene. For a 40 × 30 scene, that is the
  // projection of (20, 15).
  camera.center_on(scene::project({shown.width / 2.0, shown.height / 2.0}));
}

std::string SceneView::title() const {
  std::string text = "Dunmarrow \u2014 scene";
  if (selected) {
    text += " \u2014 tile (" + std::to_string(selected->x) + ", " + std::to_string(selected->y) + ")";
  }
  return text;
}

void SceneView::update_title() {
  if (window != nullptr) SDL_SetWindowTitle(window, title().c_str());
}

bool SceneView::follow_output_size() {
  int width = 0;
  int height = 0;
  if (!SDL_GetCurrentRenderOutputSize(renderer, &width, &height)) return false;
  // The centre's world point is taken with the old viewport, then re-centred with the new one. An
  // unchanged size skips the work.
  if (width != camera.viewport_width || height != camera.viewport_height) {
    const scene::Point centre =
        camera.screen_to_world({camera.viewport_width / 2.0, camera.viewport_height / 2.0});
    camera.viewport_width = width;
    camera.viewport_height = height;
    camera.center_on(centre);
  }
  return true;
}

void SceneView::handle_event(const SDL_Event& event, bool& running) {
  switch (event.type) {
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      if (renderer != nullptr) (void)follow_output_size();  // a failure leaves the camera as it was
      return;
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      running = false;
      return;
    case SDL_EVENT_KEY_DOWN:
      if (event.key.key == SDLK_ESCAPE) {
        running = false;
        return;
      }
      // Escape is checked before this line, so a held Escape still quits. Auto-repeat is ignored
      // so that holding G flips the grid only once.
      if (event.key.repeat) return;
      if (event.key.key == SDLK_G) show_grid = !show_grid;
      if (event.key.key == SDLK_R) reset_camera();
      return;
    case SDL_EVENT_MOUSE_WHEEL: {
      SDL_Event converted = event;
      if (renderer == nullptr || !SDL_ConvertEventToRenderCoordinates(renderer, &converted)) return;
      // Each wheel notch scales the zoom by 1.15. For example, y = 2 gives 1.3225, and y = −1
      // gives about 0.87. The zoom is anchored at the pointer in render coordinates.
      camera.zoom_at({converted.wheel.mouse_x, converted.wheel.mouse_y}, std::pow(1.15, converted.wheel.y));
      return;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
      if (event.button.button != SDL_BUTTON_LEFT) return;
      SDL_Event converted = event;
      // Window coordinates are converted to render-output coordinates before picking. A failed
      // conversion drops the click without touching the selection.
      if (renderer == nullptr || !SDL_ConvertEventToRenderCoordinates(renderer, &converted)) return;
      const scene::Scene& shown = scene_renderer.scene();
      // The selection takes whatever pick_cell returns for the clicked world point, and the title
      // is refreshed after every left click.
      selected = scene::pick_cell(camera.screen_to_world({converted.button.x, converted.button.y}), shown.width,
                                  shown.height);
      update_title();
      return;
    }
    default:
      return;
  }
}

void SceneView::update(double frame_seconds) {
  // Not a number pans as little as a negative time.
  const double step = frame_seconds > 0.0 ? std::min(frame_seconds, longest_pan_step) * pan_pixels_per_second : 0.0;
  // Each direction is tested on its own, so opposite keys held together cancel. A 16 ms frame
  // moves 0.016 × 360 = 5.76 pixels.
  if (key_down(SDL_SCANCODE_A) || key_down(SDL_SCANCODE_LEFT)) camera.offset.x += step;
  if (key_down(SDL_SCANCODE_D) || key_down(SDL_SCANCODE_RIGHT)) camera.offset.x -= step;
  if (key_down(SDL_SCANCODE_W) || key_down(SDL_SCANCODE_UP)) camera.offset.y += step;
  if (key_down(SDL_SCANCODE_S) || key_down(SDL_SCANCODE_DOWN)) camera.offset.y -= step;
}

bool SceneView::render() {
  // The output size is re-read every frame, so a size change is picked up even when its event was
  // missed or its read failed.
  if (renderer == nullptr || !follow_output_size()) return false;
  return scene_renderer.render(camera, show_grid, selected);
}

// Only the window and renderer pointers are forgotten here; they are never destroyed. This leaves
// the view ready for a repeated call.
void SceneView::shutdown() {
  scene_renderer.shutdown();
  window = nullptr;
  renderer = nullptr;
}

}  // namespace dunmarrow
