// The scene renderer: texture uploads within their budget, culling and the frame.
#include "render/scene_renderer.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "assets/sg3_image_loader.h"

namespace dunmarrow {
namespace {

// Largest single texture in bytes, 16 MiB. A 2048 x 2048 image at 4 bytes per pixel reaches it
// exactly.
constexpr std::uint64_t texture_limit = 16'777'216;
// Total bytes of the textures created by one initialize call, 64 MiB, four times the single limit.
constexpr std::uint64_t renderer_budget = 67'108'864;

// Aliases that give the same sg3 text and image index share a key. For example, "a.sg3" with index
// 7 gives "a.sg3#7".
std::string texture_key(const scene::Asset& asset) {
  return asset.sg3 + "#" + std::to_string(asset.image_index);
}

// Turns the current SDL error text into an exception; the catch in initialize then puts the asset
// key in front.
[[noreturn]] void sdl_failure() { throw std::runtime_error(SDL_GetError()); }

}  // namespace

SceneRenderer::SceneRenderer(scene::Scene scene) : scene_(std::move(scene)) {
  // A negative width or height counts as zero, so the table is left empty instead of being sized
  // from a wrapped value.
  const auto width = static_cast<std::size_t>(scene_.width > 0 ? scene_.width : 0);
  const auto height = static_cast<std::size_t>(scene_.height > 0 ? scene_.height : 0);
  cell_overrides_.assign(width * height, -1);
  // The first override of a cell wins; a loaded scene has at most one per cell.
  for (std::size_t i = scene_.terrain_overrides.size(); i-- > 0;) {
    // Walking from the last index down, an earlier override of a cell overwrites a later one:
    // overrides 3 and 0 on one cell leave 0. Cells outside the grid are skipped and never drawn.
    const scene::Cell cell = scene_.terrain_overrides[i].cell;
    if (cell.x >= 0 && cell.y >= 0 && static_cast<std::size_t>(cell.x) < width &&
        static_cast<std::size_t>(cell.y) < height) {
      cell_overrides_[static_cast<std::size_t>(cell.y) * width + static_cast<std::size_t>(cell.x)] =
          static_cast<std::int32_t>(i);
    }
  }
  // Worked out once here; render draws objects in this order every frame.
  object_order_ = scene::sorted_objects(scene_);
}

SceneRenderer::~SceneRenderer() { shutdown(); }

void SceneRenderer::initialize(SDL_Renderer* renderer) {
  renderer_ = renderer;
  // Only the default terrain, the override assets and the object assets get textures. Any other
  // alias gets none, and draw_asset throws for it.
  std::set<std::string> used{scene_.default_terrain};
  for (const scene::TerrainOverride& cell : scene_.terrain_overrides) used.insert(cell.asset);
  for (const scene::Object& object : scene_.objects) used.insert(object.asset);

  // Counts only textures created by this call.
  std::uint64_t pass_bytes = 0;
  for (const auto& [alias, asset] : scene_.assets) {
    if (!used.contains(alias)) continue;
    const std::string key = texture_key(asset);
    // A second alias of the same image reuses its texture and adds no bytes to the count.
    if (const auto existing = textures.find(key); existing != textures.end()) {
      alias_textures[alias] = existing->second.get();
      continue;
    }
    const std::uint64_t width = asset.width > 0 ? static_cast<std::uint64_t>(asset.width) : 0;
    const std::uint64_t height = asset.height > 0 ? static_cast<std::uint64_t>(asset.height) : 0;
    // Non-positive sizes give 0 bytes, which passes the budget test but fails the decoded-image
    // check below.
    const std::uint64_t bytes = width * height * 4;
    // Checked from the declared size before decoding. For example, 1024 x 1024 is 4 MiB, so
    // sixteen such new textures fit and a seventeenth throws.
    if (bytes > texture_limit || pass_bytes + bytes > renderer_budget) {
      throw std::runtime_error("scene texture budget exceeded (64 MiB total, 16 MiB each)");
    }
    try {
      const assets::RgbaImage image = assets::load_sg3_image({asset.archive,
                                                              static_cast<std::uint32_t>(asset.image_index),
                                                              /*ignore_alpha=*/false, std::nullopt});
      // The decoded image must match the declared size, so what is uploaded is exactly what the
      // budget counted.
      if (image.width != width || image.height != height || image.pixels.size() != bytes || bytes == 0) {
        throw std::runtime_error("decoded image dimensions changed or are invalid");
      }
      SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                               static_cast<int>(width), static_cast<int>(height));
      if (texture == nullptr) sdl_failure();
      // Handed to the map before the upload, so if an upload step throws, the texture is still
      // destroyed by shutdown or the destructor.
      textures.emplace(key, TextureHandle(texture));
      alias_textures[alias] = texture;
      if (!SDL_UpdateTexture(texture, nullptr, image.pixels.data(), static_cast<int>(width * 4)) ||
          !SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) ||
          !SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST)) {
        sdl_failure();
      }
    } catch (const std::exception& error) {
      // Every failure, from decoding or from SDL, leaves with the key in its message. Textures
      // made earlier in the pass stay in both maps.
      throw std::runtime_error("scene asset " + key + ": " + error.what());
    }
    // Added only after a successful upload.
    pass_bytes += bytes;
  }
}

bool SceneRenderer::draw_asset(const std::string& alias, scene::Point position, const scene::Camera2D& camera) {
  const scene::Asset& asset = scene_.assets.at(alias);
  SDL_Texture* texture = alias_textures.at(alias);
  // image_origin gives the image's top-left corner before the camera maps it. The size is the
  // asset's size times the zoom.
  const scene::Point corner = camera.world_to_screen(scene::image_origin(position, asset));
  const SDL_FRect rect{static_cast<float>(corner.x), static_cast<float>(corner.y),
                       static_cast<float>(asset.width * camera.zoom), static_cast<float>(asset.height * camera.zoom)};
  // Culled only when the rectangle lies wholly outside the viewport. An edge exactly on the border
  // counts as outside, so a rectangle whose right edge is at x = 0 is skipped.
  if (rect.x + rect.w <= 0.0f || rect.y + rect.h <= 0.0f || rect.x >= static_cast<float>(camera.viewport_width) ||
      rect.y >= static_cast<float>(camera.viewport_height)) {
    return true;
  }
  ++drawn_instances;
  return SDL_RenderTexture(renderer_, texture, nullptr, &rect);
}

bool SceneRenderer::draw_diamond(scene::Cell cell, const scene::Camera2D& camera) {
  const double x = cell.x;
  const double y = cell.y;
  // The fifth corner repeats the first, so the four lines close the outline.
  const scene::Point corners[] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}};
  scene::Point from = camera.world_to_screen(scene::project(corners[0]));
  for (std::size_t i = 1; i < std::size(corners); ++i) {
    const scene::Point to = camera.world_to_screen(scene::project(corners[i]));
    if (!SDL_RenderLine(renderer_, static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(to.x),
                        static_cast<float>(to.y))) {
      return false;
    }
    from = to;
  }
  return true;
}

bool SceneRenderer::render(const scene::Camera2D& camera, bool show_grid, std::optional<scene::Cell> selected) {
  drawn_instances = 0;
  // Fills the frame with a fixed dark colour first. A failure here returns before anything is
  // drawn.
  if (!SDL_SetRenderDrawColor(renderer_, 25, 31, 38, 255) || !SDL_RenderClear(renderer_)) return false;

  // Back to front: each diagonal x + y = d from its top-right end.
  const std::int32_t width = scene_.width;
  const std::int32_t height = scene_.height;
  // For width 3 and height 2, d runs from 0 to 3. At d = 2 the cells are (2,0) then (1,1); at d =
  // 3, (3,0) is skipped and only (2,1) is drawn.
  for (std::int32_t d = 0; d <= width + height - 2; ++d) {
    for (std::int32_t y = 0; y < height; ++y) {
      const std::int32_t x = d - y;
      if (x < 0 || x >= width) continue;
      const std::int32_t chosen = cell_overrides_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                  static_cast<std::size_t>(x)];
      const std::string& alias = chosen < 0 ? scene_.default_terrain
                                            : scene_.terrain_overrides[static_cast<std::size_t>(chosen)].asset;
      if (!draw_asset(alias, {static_cast<double>(x), static_cast<double>(y)}, camera)) return false;
    }
  }
  // Drawn after all the terrain, so objects cover it.
  for (const scene::Object& object : object_order_) {
    if (!draw_asset(object.asset, object.position, camera)) return false;
  }
  // The grid is drawn after the objects, over them, and the selection outline goes over both.
  if (show_grid) {
    if (!SDL_SetRenderDrawColor(renderer_, 210, 220, 220, 90)) return false;
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        if (!draw_diamond({x, y}, camera)) return false;
      }
    }
  }
  if (selected) {
    if (!SDL_SetRenderDrawColor(renderer_, 255, 234, 80, 255) || !draw_diamond(*selected, camera)) return false;
  }
  return SDL_RenderPresent(renderer_);
}

void SceneRenderer::shutdown() {
  // The raw pointers are dropped before the owning handles destroy the textures they point to.
  alias_textures.clear();
  textures.clear();
  renderer_ = nullptr;
}

}  // namespace dunmarrow
