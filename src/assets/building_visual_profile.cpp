// Loader of curated building visual profiles.
#include "assets/building_visual_profile.h"

#include <utility>

#include "assets/curated_entry_loading.h"

namespace dunmarrow::assets {
namespace {

// Tries the four role names in enum order, so the slot equals the enum value; for example,
// "warehouse" gives 2. Matching is exact and case-sensitive, and "unknown" never matches because
// no slot from 0 to 3 returns it.
std::optional<std::size_t> role_slot(const std::string& key) {
  for (std::size_t slot = 0; slot < building_role_count; ++slot) {
    if (key == building_role_name(static_cast<BuildingVisualRole>(slot))) {
      return slot;
    }
  }
  return std::nullopt;
}

// Alpha is left to image loading, which refuses any arrangement it cannot trust.
bool accepts_image(const Sg3Image& record) {
  // Width and height are signed, so the >= 1 tests also reject negative sizes. A nonzero
  // mirror_offset refuses mirrored records.
  return record.type == 30 && record.width >= 1 && record.height >= 1 && record.data_length != 0 &&
         record.mirror_offset == 0;
}

// These rules feed load_curated_entries. With max_entries equal to the role count, a "buildings"
// object with more than four members fails as an unsupported header before any archive is read.
const profile_support::CuratedEntryRules building_rules{
    .mode = "curated_building_preview",
    .entries_key = "buildings",
    .max_entries = building_role_count,
    .slot_of_key = role_slot,
    .accepts_image = accepts_image,
    .messages =
        {
            .data_root_invalid = "building data root invalid",
            .manifest_missing_or_oversize = "building manifest missing or exceeds 1 MiB",
            .manifest_unreadable = "building manifest cannot be read",
            .duplicate_key = "duplicate building manifest key",
            .unsupported_header = "unsupported building visual schema/mode/roles",
            .unknown_key = "unknown building visual role: ",
            .entry_malformed = "building visual entry malformed",
            .archive_not_relative = "building archive must be a relative .sg3 path",
            .archive_traversal = "building archive traversal rejected",
            .image_index_invalid = "building physical image_index invalid",
            .anchor_not_numeric = "building anchor must be numeric",
            .anchor_outside_limit = "building anchor outside finite limit",
            .evidence_length_invalid = "building evidence length invalid",
            .record_outside_table = "building record outside SG3 table",
            .image_not_accepted = "building requires supported unmirrored Type-30 image",
            .budget_exceeded = "building RGBA budget exceeded",
            .bitmap_unresolved = "building .555 source unresolved or unsafe",
            .decoded_differs = "building decoded image differs from metadata",
            .asset_escapes = "building asset missing or escapes data root",
        },
};

}  // namespace

// The switch has no default, so an out-of-range value cast to the enum falls through to "unknown".
std::string_view building_role_name(BuildingVisualRole role) {
  switch (role) {
    case BuildingVisualRole::ClaySource:
      return "clay_source";
    case BuildingVisualRole::Pottery:
      return "pottery";
    case BuildingVisualRole::Warehouse:
      return "warehouse";
    case BuildingVisualRole::Household:
      return "household";
  }
  return "unknown";
}

// Duplicate keys are refused and each role name maps to its own slot, so each array slot is
// written at most once. Roles absent from the manifest stay empty. Each entry's image_slot still
// indexes images, because the vector moves over whole and in the same order.
BuildingVisualProfile load_building_visual_profile(const std::filesystem::path& data_root,
                                                   const std::filesystem::path& profile_path) {
  auto loaded = profile_support::load_curated_entries(data_root, profile_path, building_rules);
  BuildingVisualProfile profile;
  for (auto& entry : loaded.entries) {
    profile.entries[entry.slot] = BuildingVisualEntry{std::move(entry.archive), entry.image_index,
                                                      entry.image_slot,         entry.ground_anchor_x,
                                                      entry.ground_anchor_y,    std::move(entry.evidence)};
  }
  profile.images = std::move(loaded.images);
  return profile;
}

}  // namespace dunmarrow::assets
