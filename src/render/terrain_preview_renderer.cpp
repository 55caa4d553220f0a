// Uploading the curated terrain tiles and drawing the terrain preview.
#include "render/terrain_preview_renderer.h"

#include <array>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "assets/sg3_image_loader.h"
#include "maps/terrain_projection.h"
#include "render/rgba_texture.h"
#include "render/tile_diamond.h"

namespace dunmarrow {
namespace {

// 78 * 40 * 4 = 12,480 bytes, the exact RGBA size every decoded tile must have.
constexpr std::size_t tile_bytes =
    static_cast<std::size_t>(terrain_tile_width) * static_cast<std::size_t>(terrain_tile_height) * 4;

[[noreturn]] void throw_sdl() { throw std::runtime_error(SDL_GetError()); }

}  // namespace

TerrainPreviewRenderer::TerrainPreviewRenderer(maps::TerrainRenderPlan plan_in,
                                               maps::TerrainBindings bindings_in)
    : plan(std::move(plan_in)), bindings(std::move(bindings_in)) {}

TerrainPreviewRenderer::~TerrainPreviewRenderer() { shutdown(); }

void TerrainPreviewRenderer::initialize(SDL_Renderer* sdl_renderer) {
  renderer = sdl_renderer;
  // Only curated instances contribute aliases. The set removes duplicates, so the limit counts
  // distinct aliases: a 17th throws before any texture is made.
  std::set<std::string> used;
  for (const maps::TerrainInstance& instance : plan.instances) {
    if (instance.preview_status == maps::PreviewStatus::CuratedPreview) {
      used.insert(instance.asset_alias);
    }
  }
  if (used.size() > terrain_preview_alias_limit) {
    throw std::runtime_error("terrain preview exceeds 16 used asset aliases");
  }
  for (const std::string& alias : used) {
    const auto asset = bindings.assets.find(alias);
    // This is outside the try, so a missing binding neither marks any instance nor is wrapped as
    // asset_error.
    if (asset == bindings.assets.end()) {
      throw std::logic_error("terrain preview asset alias is not in the bindings");
    }
    // For example, archive A with image 7 gives the key "A#7", so two aliases bound to it share
    // one texture and one upload.
    const std::string key = asset->second.archive + "#" + std::to_string(asset->second.image_index);
    if (const auto shared = textures.find(key); shared != textures.end()) {
      alias_textures[alias] = shared->second.get();
      continue;
    }
    try {
      assets::Sg3ImageRequest request;
      request.archive = asset->second.resolved_archive;
      request.image_index = asset->second.image_index;
      const assets::LoadedSg3Image loaded = assets::load_sg3_image_with_source(request);
      if (loaded.image.width != terrain_tile_width || loaded.image.height != terrain_tile_height ||
          loaded.image.pixels.size() != tile_bytes) {
        throw std::runtime_error("decoded tile is not 78x40 RGBA");
      }
      SDL_Texture* texture = create_rgba_texture(renderer, loaded.image);
      if (texture == nullptr) throw_sdl();
      // The map owns the texture before the upload, so shutdown destroys it whether or not the
      // upload succeeds.
      textures[key] = TextureHandle(texture);
      if (!upload_rgba_texture(texture, loaded.image)) throw_sdl();
      alias_textures[alias] = texture;
      ++texture_uploads;
    } catch (const std::exception& error) {
      // Every instance with the failing alias is marked, whatever its preview status, and each one
      // adds 1 to asset_error. Its status-grid index is row-major by stored_grid_width and is
      // written only when in range.
      for (maps::TerrainInstance& instance : plan.instances) {
        if (instance.asset_alias != alias) continue;
        instance.preview_status = maps::PreviewStatus::AssetError;
        const std::size_t index =
            static_cast<std::size_t>(instance.cell.y) * maps::stored_grid_width + instance.cell.x;
        if (index < plan.statuses.size()) plan.statuses[index] = maps::PreviewStatus::AssetError;
        ++plan.asset_error;
      }
      // Rethrowing stops initialize at this alias, so aliases later in the set's sorted order get
      // no texture.
      throw std::runtime_error("terrain asset_error " + key + ": " + error.what());
    }
  }
}

bool TerrainPreviewRenderer::render(const scene::Camera2D& camera,
                                    std::optional<maps::GridCell> selected) {
  drawn_instances = 0;
  // The tile size on screen is computed once per frame, since every tile has the same 78 x 40
  // size.
  const float width = static_cast<float>(terrain_tile_width * camera.zoom);
  const float height = static_cast<float>(terrain_tile_height * camera.zoom);
  for (const maps::TerrainInstance& instance : plan.instances) {
    if (!terrain_rect_visible(instance.image_origin, camera)) continue;
    // Every visible instance counts as drawn, whether it draws a tile or a placeholder diamond.
    ++drawn_instances;
    SDL_Texture* texture = nullptr;
    // Only curated instances with an uploaded alias draw a tile; any other instance falls through
    // to the placeholder diamond.
    if (instance.preview_status == maps::PreviewStatus::CuratedPreview) {
      const auto found = alias_textures.find(instance.asset_alias);
      if (found != alias_textures.end()) texture = found->second;
    }
    if (texture != nullptr) {
      const scene::Point screen = camera.world_to_screen(instance.image_origin);
      const SDL_FRect destination{static_cast<float>(screen.x), static_cast<float>(screen.y), width,
                                  height};
      if (!SDL_RenderTexture(renderer, texture, nullptr, &destination)) return false;
    } else if (!draw_diamond(instance.world, camera, false)) {
      return false;
    }
  }
  if (selected) {
    return draw_diamond(maps::terrain_world(*selected, plan.offset), camera, true);
  }
  return true;
}

bool TerrainPreviewRenderer::draw_diamond(scene::Point world, const scene::Camera2D& camera,
                                          bool selected) {
  const scene::Point s = camera.world_to_screen(world);
  const double z = camera.zoom;
  const TileDiamond corners = tile_diamond(s, z);
  if (!selected) {
    if (!fill_diamond(renderer, corners, {0.46f, 0.13f, 0.52f, 1.0f})) return false;
    if (!SDL_SetRenderDrawColor(renderer, 255, 105, 193, 255)) return false;
  } else if (!SDL_SetRenderDrawColor(renderer, 255, 236, 55, 255)) {
    return false;
  }
  if (!outline_diamond(renderer, corners)) return false;
  if (!selected) {
    // This adds a short slash inside the placeholder. At zoom 1 with the top at (100, 50), it runs
    // from (89.2, 63) to (110.8, 77).
    return SDL_RenderLine(renderer, static_cast<float>(s.x - 0.27 * 40.0 * z),
                          static_cast<float>(s.y + 0.65 * 20.0 * z),
                          static_cast<float>(s.x + 0.27 * 40.0 * z),
                          static_cast<float>(s.y + 1.35 * 20.0 * z));
  }
  return true;
}

void TerrainPreviewRenderer::shutdown() {
  // This map holds raw pointers into the owning map, so it is cleared first.
  alias_textures.clear();
  textures.clear();
  renderer = nullptr;
}

bool terrain_rect_visible(scene::Point origin, const scene::Camera2D& camera) {
  const scene::Point s = camera.world_to_screen(origin);
  const double z = camera.zoom;
  // The test passes when the scaled 78 x 40 box overlaps the viewport. For example, at zoom 2 a
  // tile at screen x -150 reaches -150 + 156 = 6 > 0, so it counts as visible.
  return s.x + terrain_tile_width * z > 0.0 && s.y + terrain_tile_height * z > 0.0 &&
         s.x < camera.viewport_width && s.y < camera.viewport_height;
}

}  // namespace dunmarrow
