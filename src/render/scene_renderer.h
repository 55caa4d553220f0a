// Draws a loaded scene: terrain on every cell back to front, objects in depth order, an
// optional grid and selection, with one texture per distinct archive image.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render/sdl_handles.h"
#include "scene/camera.h"
#include "scene/scene_manifest.h"

namespace dunmarrow {

class SceneRenderer {
 public:
  explicit SceneRenderer(scene::Scene scene);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Uploads the images the scene uses; throws std::runtime_error. Expects no textures.
  void initialize(SDL_Renderer* renderer);
  // Clears, draws and presents one frame; false when an SDL call failed.
  bool render(const scene::Camera2D& camera, bool show_grid, std::optional<scene::Cell> selected);
  // One image with its anchor at a grid position; true also when culled. Throws
  // std::out_of_range for an alias without an asset or a texture.
  bool draw_asset(const std::string& alias, scene::Point position, const scene::Camera2D& camera);
  // Outlines a cell in the current draw colour.
  bool draw_diamond(scene::Cell cell, const scene::Camera2D& camera);
  // Releases every texture and forgets the renderer; the scene stays.
  void shutdown();

  const scene::Scene& scene() const { return scene_; }

 private:
  scene::Scene scene_;
  SDL_Renderer* renderer_ = nullptr;

 public:
  // Only the aliases the scene uses; the textures belong to `textures`.
  std::map<std::string, SDL_Texture*> alias_textures;
  // By "<normalised sg3 path>#<image index>", so aliases of one image share a texture.
  std::map<std::string, TextureHandle> textures;
  std::uint64_t drawn_instances = 0;  // images drawn by the last render, culled ones not counted

 private:
  // Per cell (y * width + x) the override that draws it, or -1 for the default terrain.
  std::vector<std::int32_t> cell_overrides_;
  std::vector<scene::Object> object_order_;
};

}  // namespace dunmarrow
