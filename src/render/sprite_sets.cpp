// Uploading and drawing the walker, building and road sprite sets.
#include "render/sprite_sets.h"

#include <stdexcept>
#include <string>

#include "render/rgba_texture.h"

namespace dunmarrow {
namespace {

// The program draws from one thread, so plain counts do.
std::int64_t walker_live_textures = 0;
// Each set type has its own count across all its instances. The count is raised when a texture is
// created and lowered by that texture's deleter.
std::int64_t building_live_textures = 0;
std::int64_t road_live_textures = 0;

// Leaves the list empty and throws when a picture fails, so no texture of the pass survives.
void create_textures(SDL_Renderer* renderer, const std::vector<assets::RgbaImage>& pictures,
                     std::vector<SpriteTexture>& textures, std::int64_t& live_count) {
  textures.reserve(pictures.size());
  for (const assets::RgbaImage& picture : pictures) {
    SDL_Texture* texture = create_rgba_texture(renderer, picture);
    if (texture == nullptr) {
      const std::string message = SDL_GetError();
      textures.clear();
      throw std::runtime_error(message);
    }
    // Counted before the handle exists, and the handle's deleter lowers the count again, so
    // clearing the list on a later failure brings the count back to where the pass began.
    ++live_count;
    textures.emplace_back(texture, SpriteTextureDeleter{&live_count});
    // A texture that fails to upload is already in the list, so clearing the list destroys it too.
    if (!upload_rgba_texture(texture, picture)) {
      const std::string message = SDL_GetError();
      textures.clear();
      throw std::runtime_error(message);
    }
  }
}

// Puts the picture's anchor on the screen point. For example, screen (100, 50), zoom 2, anchor
// (30, 40) and a 60 x 45 picture give x 40, y -30, width 120 and height 90.
SDL_FRect place(scene::Point screen, double zoom, double anchor_x, double anchor_y,
                const assets::RgbaImage& picture) {
  return SDL_FRect{static_cast<float>(screen.x - anchor_x * zoom),
                   static_cast<float>(screen.y - anchor_y * zoom),
                   static_cast<float>(zoom * picture.width), static_cast<float>(zoom * picture.height)};
}

// Shared by buildings and roads. The slot is checked against both the pictures and the textures
// before either is indexed.
template <typename Entry>
bool draw_entry(SDL_Renderer* renderer, const std::vector<SpriteTexture>& textures,
                scene::Point screen, double zoom, const std::vector<assets::RgbaImage>& pictures,
                const Entry& entry, bool ghost) {
  if (entry.image_slot >= pictures.size() || entry.image_slot >= textures.size()) {
    throw std::out_of_range("sprite image slot is outside the profile's pictures");
  }
  SDL_Texture* texture = textures[entry.image_slot].get();
  const SDL_FRect destination =
      place(screen, zoom, entry.ground_anchor_x, entry.ground_anchor_y, pictures[entry.image_slot]);
  if (!ghost) {
    return SDL_RenderTexture(renderer, texture, nullptr, &destination);
  }
  // A ghost is drawn at half alpha. If setting that alpha fails, nothing is drawn.
  if (!SDL_SetTextureAlphaMod(texture, 128)) {
    return false;
  }
  const bool drawn = SDL_RenderTexture(renderer, texture, nullptr, &destination);
  // Restored even when drawing failed, so the next solid draw of this texture is at full alpha.
  const bool reset = SDL_SetTextureAlphaMod(texture, 255);
  return drawn && reset;
}

}  // namespace

// Destroys the texture, then lowers the count it was created with. With a null count pointer it
// only destroys the texture.
void SpriteTextureDeleter::operator()(SDL_Texture* texture) const noexcept {
  SDL_DestroyTexture(texture);
  if (live_count != nullptr) {
    --*live_count;
  }
}

// ---- Walkers ----------------------------------------------------------------------------

WalkerSpriteSet::~WalkerSpriteSet() { shutdown(); }

void WalkerSpriteSet::initialize(SDL_Renderer* renderer, const assets::WalkerVisualProfile& profile) {
  // Earlier textures are released first, so calling initialize again replaces the set.
  shutdown();
  renderer_ = renderer;
  try {
    create_textures(renderer, profile.images, textures_, walker_live_textures);
  } catch (...) {
    // The list is already cleared by create_textures; this also forgets the renderer, leaving the
    // set as after shutdown.
    shutdown();
    throw;
  }
}

void WalkerSpriteSet::shutdown() {
  textures_.clear();
  // Also asks the vector to give back its storage, not just its elements.
  textures_.shrink_to_fit();
  renderer_ = nullptr;
}

bool WalkerSpriteSet::draw(std::size_t frame, scene::Point screen, double zoom,
                           const assets::WalkerRoleVisual& role,
                           const assets::WalkerVisualProfile& profile, scene::Point clip_top_left,
                           scene::Point clip_bottom_right) const {
  // Checked against the profile first, because the slot's picture sizes the rectangle before any
  // texture is touched.
  if (frame >= role.frames.size() || role.frames[frame].image_slot >= profile.images.size()) {
    throw std::out_of_range("walker frame or image slot is outside the profile");
  }
  const assets::WalkerFrame& walker_frame = role.frames[frame];
  const SDL_FRect destination = place(screen, zoom, walker_frame.foot_anchor_x,
                                      walker_frame.foot_anchor_y, profile.images[walker_frame.image_slot]);
  const double left = destination.x;
  const double top = destination.y;
  // The same extent as the destination's width and height, kept in double for the overlap test.
  const double right = left + zoom * profile.images[walker_frame.image_slot].width;
  const double bottom = top + zoom * profile.images[walker_frame.image_slot].height;
  // Touching the clip edge is not overlapping it.
  if (!(clip_top_left.x < right && clip_top_left.y < bottom && clip_bottom_right.x > left &&
        clip_bottom_right.y > top)) {
    // Off the clip area the call draws nothing and counts as a success. For example, a sprite
    // whose right edge equals clip_top_left.x is skipped.
    return true;
  }
  // Checked only for sprites that will be drawn, so a culled frame whose slot lies beyond the
  // uploaded textures still returns true.
  if (walker_frame.image_slot >= textures_.size()) {
    throw std::out_of_range("walker image slot is outside the sprite set");
  }
  return SDL_RenderTexture(renderer_, textures_[walker_frame.image_slot].get(), nullptr, &destination);
}

// Reads the count shared by all walker sets.
std::int64_t WalkerSpriteSet::live_texture_count() { return walker_live_textures; }

// ---- Buildings --------------------------------------------------------------------------

BuildingSprite::~BuildingSprite() { shutdown(); }

// Same sequence as the walker set, counted in the building count.
void BuildingSprite::initialize(SDL_Renderer* renderer, const assets::BuildingVisualProfile& profile) {
  shutdown();
  renderer_ = renderer;
  try {
    create_textures(renderer, profile.images, textures_, building_live_textures);
  } catch (...) {
    shutdown();
    throw;
  }
}

void BuildingSprite::shutdown() {
  textures_.clear();
  textures_.shrink_to_fit();
  renderer_ = nullptr;
}

bool BuildingSprite::draw(scene::Point screen, double zoom, const assets::BuildingVisualProfile& profile,
                          const assets::BuildingVisualEntry& entry, bool ghost) const {
  // Unlike walkers there is no clip test here: draw_entry checks the slot, then draws.
  return draw_entry(renderer_, textures_, screen, zoom, profile.images, entry, ghost);
}

std::int64_t BuildingSprite::live_texture_count() { return building_live_textures; }

// ---- Roads ------------------------------------------------------------------------------

RoadSpriteSet::~RoadSpriteSet() { shutdown(); }

// Same sequence again, counted in the road count.
void RoadSpriteSet::initialize(SDL_Renderer* renderer, const assets::RoadVisualProfile& profile) {
  shutdown();
  renderer_ = renderer;
  try {
    create_textures(renderer, profile.images, textures_, road_live_textures);
  } catch (...) {
    shutdown();
    throw;
  }
}

void RoadSpriteSet::shutdown() {
  textures_.clear();
  textures_.shrink_to_fit();
  renderer_ = nullptr;
}

bool RoadSpriteSet::draw(scene::Point screen, double zoom, const assets::RoadVisualProfile& profile,
                         const assets::RoadVisualEntry& entry, bool ghost) const {
  return draw_entry(renderer_, textures_, screen, zoom, profile.images, entry, ghost);
}

std::int64_t RoadSpriteSet::live_texture_count() { return road_live_textures; }

}  // namespace dunmarrow
