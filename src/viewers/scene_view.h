// The scene view: a scene manifest drawn with the game's graphics, with keyboard panning,
// wheel zoom about the pointer, a grid toggle and a tile picked by a click.
#pragma once

#include <SDL3/SDL.h>

#include <functional>
#include <optional>
#include <string>

#include "render/scene_renderer.h"
#include "scene/camera.h"
#include "scene/scene_manifest.h"

namespace dunmarrow {

class SceneView {
 public:
  // Whether a key is held; the default reads SDL's keyboard state. Tests set their own.
  using KeyState = std::function<bool(SDL_Scancode)>;

  explicit SceneView(scene::Scene scene);
  SceneView(const SceneView&) = delete;
  SceneView& operator=(const SceneView&) = delete;
  ~SceneView();

  // Throws std::runtime_error when the output size cannot be read, and whatever the scene
  // renderer's initialisation throws.
  void initialize(SDL_Window* window, SDL_Renderer* renderer);
  void handle_event(const SDL_Event& event, bool& running);
  void update(double frame_seconds);
  bool render();
  // Safe to call again and without initialize.
  void shutdown();
  void reset_camera();
  void update_title();
  // "Dunmarrow — scene", with " — tile (x, y)" while a tile is selected.
  std::string title() const;

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SceneRenderer scene_renderer;
  scene::Camera2D camera;
  std::optional<scene::Cell> selected;
  bool show_grid = false;
  KeyState key_down;

 private:
  // Sets the viewport to the output size keeping the world point at its centre.
  bool follow_output_size();
};

}  // namespace dunmarrow
