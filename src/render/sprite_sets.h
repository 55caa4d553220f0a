// Sprite sets: the pictures of one curated walker, building or road profile as textures,
// drawn with an anchor point of the picture on a screen point and scaled by the zoom.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/building_visual_profile.h"
#include "assets/road_visual_profile.h"
#include "assets/walker_visual_profile.h"
#include "scene/projection.h"

namespace dunmarrow {

// Destroys a sprite texture and lowers the live count of the class that made it.
struct SpriteTextureDeleter {
  std::int64_t* live_count = nullptr;
  void operator()(SDL_Texture* texture) const noexcept;
};
using SpriteTexture = std::unique_ptr<SDL_Texture, SpriteTextureDeleter>;

// The three sets share initialisation; each class keeps its own live count. The owner keeps
// the profile alive and unchanged while it draws, since draws read its frames and sizes.
class WalkerSpriteSet {
 public:
  WalkerSpriteSet() = default;
  WalkerSpriteSet(const WalkerSpriteSet&) = delete;
  WalkerSpriteSet& operator=(const WalkerSpriteSet&) = delete;
  WalkerSpriteSet(WalkerSpriteSet&&) noexcept = default;
  WalkerSpriteSet& operator=(WalkerSpriteSet&&) noexcept = default;
  ~WalkerSpriteSet();

  // One texture per picture of the profile, replacing any held. On an SDL failure every
  // texture is released and std::runtime_error carries the SDL error text.
  void initialize(SDL_Renderer* renderer, const assets::WalkerVisualProfile& profile);
  void shutdown();
  // Draws the role's frame with its foot anchor on the screen point, only when it overlaps
  // the clip rectangle. Throws std::out_of_range for a frame or image slot outside the
  // role, the profile or the set.
  bool draw(std::size_t frame, scene::Point screen, double zoom, const assets::WalkerRoleVisual& role,
            const assets::WalkerVisualProfile& profile, scene::Point clip_top_left,
            scene::Point clip_bottom_right) const;

  static std::int64_t live_texture_count();
  // Textures this set holds: one per picture of its profile, none before initialize.
  std::size_t texture_count() const { return textures_.size(); }

 private:
  SDL_Renderer* renderer_ = nullptr;  // not owned
  std::vector<SpriteTexture> textures_;  // by image slot
};

class BuildingSprite {
 public:
  BuildingSprite() = default;
  BuildingSprite(const BuildingSprite&) = delete;
  BuildingSprite& operator=(const BuildingSprite&) = delete;
  BuildingSprite(BuildingSprite&&) noexcept = default;
  BuildingSprite& operator=(BuildingSprite&&) noexcept = default;
  ~BuildingSprite();

  void initialize(SDL_Renderer* renderer, const assets::BuildingVisualProfile& profile);
  void shutdown();
  // The entry's picture with its ground anchor on the screen point; a ghost draws at
  // alpha 128. Throws std::out_of_range for an image slot outside the profile or the set.
  bool draw(scene::Point screen, double zoom, const assets::BuildingVisualProfile& profile,
            const assets::BuildingVisualEntry& entry, bool ghost) const;

  static std::int64_t live_texture_count();
  // Textures this set holds: one per picture of its profile, none before initialize.
  std::size_t texture_count() const { return textures_.size(); }

 private:
  SDL_Renderer* renderer_ = nullptr;  // not owned
  std::vector<SpriteTexture> textures_;
};

class RoadSpriteSet {
 public:
  RoadSpriteSet() = default;
  RoadSpriteSet(const RoadSpriteSet&) = delete;
  RoadSpriteSet& operator=(const RoadSpriteSet&) = delete;
  RoadSpriteSet(RoadSpriteSet&&) noexcept = default;
  RoadSpriteSet& operator=(RoadSpriteSet&&) noexcept = default;
  ~RoadSpriteSet();

  void initialize(SDL_Renderer* renderer, const assets::RoadVisualProfile& profile);
  void shutdown();
  bool draw(scene::Point screen, double zoom, const assets::RoadVisualProfile& profile,
            const assets::RoadVisualEntry& entry, bool ghost) const;

  static std::int64_t live_texture_count();
  // Textures this set holds: one per picture of its profile, none before initialize.
  std::size_t texture_count() const { return textures_.size(); }

 private:
  SDL_Renderer* renderer_ = nullptr;  // not owned
  std::vector<SpriteTexture> textures_;
};

}  // namespace dunmarrow
