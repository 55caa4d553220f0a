// Curated walker, building and road profiles of the sandbox view and their display statistics.
#include <memory>
#include <utility>

#include "render/sprite_sets.h"
#include "sandbox/sandbox_tools.h"
#include "sandbox/sandbox_view.h"

namespace dunmarrow {

// An empty path turns curated walker previews off by dropping the sprite set, profile and stored
// path and closing the inspector, while walker_visuals_enabled is left as it was.
void SandboxView::set_walker_visuals(const std::filesystem::path& path) {
  if (path.empty()) {
    walker_sprites.reset();
    walker_profile.reset();
    walker_visuals_path.clear();
    walker_inspector_open = false;
    return;
  }
  if (renderer == nullptr) {
    // Loaded by initialize, once there is a renderer to upload to.
    walker_visuals_path = path;
    return;
  }
  // This throws before any member is touched, so a refused call leaves the previous profile,
  // sprites and path in place.
  if (!sandbox_ui::production_rules(rules)) {
    throw std::runtime_error("walker visuals require a production sandbox profile");
  }
  // The profile is loaded and its sprites uploaded into locals first, and members are replaced
  // only after both steps return, so an exception from either keeps the old visuals.
  assets::WalkerVisualProfile profile = assets::load_walker_visual_profile(data_root, path);
  auto sprites = std::make_unique<WalkerSpriteSet>();
  sprites->initialize(renderer, profile);
  walker_sprites = std::move(sprites);
  walker_profile = std::move(profile);
  walker_visuals_path = path;
  walker_visuals_enabled = true;
  // Draw counters and the inspector's role, direction and frame selection describe the previous
  // profile, so they restart at zero for the new one.
  walker_role_stats = {};
  walker_unmapped_fallbacks = 0;
  walker_invalid_edge_fallbacks = 0;
  inspector_role = 0;
  inspector_direction = 0;
  inspector_frame = 0;
  status = "Curated walker previews active";
}

// This follows the walker setter: an empty path clears the building sprite, profile and path, a
// missing renderer only stores the path, and a load happens into locals before any member changes.
void SandboxView::set_building_visuals(const std::filesystem::path& path) {
  if (path.empty()) {
    building_sprite.reset();
    building_profile.reset();
    building_visuals_path.clear();
    return;
  }
  if (renderer == nullptr) {
    building_visuals_path = path;
    return;
  }
  if (!sandbox_ui::production_rules(rules)) {
    throw std::runtime_error("Pottery visuals require a production sandbox profile");
  }
  // The role draw and placeholder counters are reset further down because they count against the
  // profile being replaced.
  assets::BuildingVisualProfile profile = assets::load_building_visual_profile(data_root, path);
  auto sprite = std::make_unique<BuildingSprite>();
  sprite->initialize(renderer, profile);
  building_sprite = std::move(sprite);
  building_profile = std::move(profile);
  building_visuals_path = path;
  building_visuals_enabled = true;
  building_draws_by_role = {};
  building_placeholder_fallbacks_by_role = {};
  status = "Curated building preview active";
}

// Unlike the walker and building setters, road visuals are loaded without asking
// sandbox_ui::production_rules about the current rules.
void SandboxView::set_road_visuals(const std::filesystem::path& path) {
  if (path.empty()) {
    road_sprites.reset();
    road_profile.reset();
    road_visuals_path.clear();
    return;
  }
  if (renderer == nullptr) {
    road_visuals_path = path;
    return;
  }
  assets::RoadVisualProfile profile = assets::load_road_visual_profile(data_root, path);
  auto sprites = std::make_unique<RoadSpriteSet>();
  sprites->initialize(renderer, profile);
  road_sprites = std::move(sprites);
  road_profile = std::move(profile);
  road_visuals_path = path;
  road_visuals_enabled = true;
  // The mask, sprite-draw and fallback counters start over with the new road profile.
  road_masks_seen = {};
  road_sprite_draws = 0;
  road_fallback_draws = 0;
  status = "Curated road preview active";
}

// Live per-role counters from walker_role_stats are merged with what the loaded profile
// configures; without a profile every role keeps default stats and only texture uploads and the
// fallback counters are filled.
SandboxView::WalkerDisplayStats SandboxView::walker_display_stats() const {
  WalkerDisplayStats stats;
  if (walker_profile) {
    stats.schema_version = static_cast<std::int32_t>(walker_profile->schema_version);
    // Indexed by image slot, so each slot enters decoded_frame_assets once, in order of first use
    // by role and then by frame, even when several roles share it; slots beyond images are
    // skipped.
    std::vector<bool> image_seen(walker_profile->images.size(), false);
    for (std::size_t r = 0; r < stats.roles.size(); ++r) {
      WalkerRoleDisplayStats& role = stats.roles[r];
      // Counters are copied first and the configuration fields are cleared afterwards, so only the
      // profile decides what counts as configured.
      role = walker_role_stats[r];
      role.configured = false;
      role.directions_configured = {};
      const auto& visual = walker_profile->roles[r];
      // A role the profile leaves empty stays unconfigured with no directions, but its drawn
      // counters still come through.
      if (!visual) continue;
      role.configured = true;
      for (std::size_t d = 0; d < visual->clips.size(); ++d) {
        role.directions_configured[d] = !visual->clips[d].empty();
      }
      for (const assets::WalkerFrame& frame : visual->frames) {
        if (frame.image_slot >= image_seen.size() || image_seen[frame.image_slot]) continue;
        image_seen[frame.image_slot] = true;
        stats.decoded_frame_assets.push_back(assets::AssetId{frame.archive, frame.image_index});
      }
    }
    // The top-level direction fields mirror role index 0 only.
    stats.configured_directions = stats.roles[0].directions_configured;
    stats.unique_assets = walker_profile->images.size();
  }
  // Texture uploads are reported even without a profile, and are zero when no sprite set exists.
  stats.texture_uploads = walker_sprites ? walker_sprites->texture_count() : 0;
  stats.moving_directions_drawn = stats.roles[0].directions_drawn;
  stats.unmapped_fallbacks = walker_unmapped_fallbacks;
  stats.invalid_edge_fallbacks = walker_invalid_edge_fallbacks;
  return stats;
}

// A building role counts as configured when the profile holds an entry at that role's index; draw
// and fallback counts are passed through whether or not a profile is loaded.
SandboxView::BuildingDisplayStats SandboxView::building_display_stats() const {
  BuildingDisplayStats stats;
  stats.configured = building_profile.has_value();
  if (building_profile) {
    stats.decoded_unique_assets = building_profile->images.size();
    for (std::size_t r = 0; r < stats.configured_roles.size(); ++r) {
      stats.configured_roles[r] = building_profile->entries[r].has_value();
    }
  }
  stats.texture_uploads = building_sprite ? building_sprite->texture_count() : 0;
  stats.draws_by_role = building_draws_by_role;
  stats.placeholder_fallbacks_by_role = building_placeholder_fallbacks_by_role;
  return stats;
}

// Each road mask index counts as configured when the profile has an entry for it; the seen masks
// and draw counters come from the running counters unchanged.
SandboxView::RoadDisplayStats SandboxView::road_display_stats() const {
  RoadDisplayStats stats;
  stats.configured = road_profile.has_value();
  if (road_profile) {
    for (std::size_t m = 0; m < stats.configured_masks.size(); ++m) {
      stats.configured_masks[m] = road_profile->entries[m].has_value();
    }
    stats.unique_assets = road_profile->images.size();
  }
  stats.texture_uploads = road_sprites ? road_sprites->texture_count() : 0;
  stats.masks_seen = road_masks_seen;
  stats.draws = road_sprite_draws;
  stats.fallback_draws = road_fallback_draws;
  return stats;
}

}  // namespace dunmarrow
