// Loader of curated road visual profiles.
#include "assets/road_visual_profile.h"

#include <algorithm>
#include <utility>

#include "assets/curated_entry_loading.h"

namespace dunmarrow::assets {
namespace {

// Exactly "0x" and one lower-case hexadecimal digit.
std::optional<std::size_t> mask_slot(const std::string& key) {
  // Accepts only three-character keys such as "0x7" or "0xc". Upper-case digits like "0xC" and
  // longer forms like "0x0a" return nullopt, so exactly sixteen key strings map to the slots 0 to
  // 15.
  if (key.size() != 3 || key[0] != '0' || key[1] != 'x') {
    return std::nullopt;
  }
  const char digit = key[2];
  if (digit >= '0' && digit <= '9') {
    return static_cast<std::size_t>(digit - '0');
  }
  if (digit >= 'a' && digit <= 'f') {
    // For example, 'c' gives 2 + 10 = 12.
    return static_cast<std::size_t>(digit - 'a' + 10);
  }
  return std::nullopt;
}

// Roads are drawn as static tiles: no alpha stream and no animation word.
bool accepts_image(const Sg3Image& record) {
  // Requires type 30 with positive dimensions, a nonempty payload, and zero in mirror_offset,
  // alpha_length and word_30. alpha_length is only filled from version-214 records, so it is 0 for
  // version 213.
  return record.type == 30 && record.width >= 1 && record.height >= 1 && record.data_length != 0 &&
         record.mirror_offset == 0 && record.alpha_length == 0 && record.word_30 == 0;
}

// The key parser and record filter above are handed to load_curated_entries through these rules.
// max_entries equals road_mask_count, the size of the entries array.
const profile_support::CuratedEntryRules road_rules{
    .mode = "curated_road_preview",
    .entries_key = "tiles",
    .max_entries = road_mask_count,
    .slot_of_key = mask_slot,
    .accepts_image = accepts_image,
    .messages =
        {
            .data_root_invalid = "road data root invalid",
            .manifest_missing_or_oversize = "road manifest missing or exceeds 1 MiB",
            .manifest_unreadable = "road manifest cannot be read",
            .duplicate_key = "duplicate road manifest key",
            .unsupported_header = "unsupported road visual schema/mode/tiles",
            .unknown_key = "unknown road mask: ",
            .entry_malformed = "road visual entry malformed",
            .archive_not_relative = "road archive must be a relative .sg3 path",
            .archive_traversal = "road archive traversal rejected",
            .image_index_invalid = "road physical image_index invalid",
            .anchor_not_numeric = "road anchor must be numeric",
            .anchor_outside_limit = "road anchor outside finite limit",
            .evidence_length_invalid = "road evidence length invalid",
            .record_outside_table = "road record outside SG3 table",
            .image_not_accepted = "road requires static unmirrored Type-30 without alpha",
            .budget_exceeded = "road RGBA budget exceeded",
            .bitmap_unresolved = "road .555 source unresolved or unsafe",
            .decoded_differs = "road decoded image differs from metadata",
            .asset_escapes = "road asset missing or escapes data root",
        },
};

}  // namespace

// Counts the masks that have an entry. The result is 0 for an empty profile and at most 16.
std::size_t RoadVisualProfile::configured_count() const {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.has_value(); }));
}

RoadVisualProfile load_road_visual_profile(const std::filesystem::path& data_root,
                                           const std::filesystem::path& profile_path) {
  // Nothing is caught here, so errors from the shared loader reach the caller as thrown.
  auto loaded = profile_support::load_curated_entries(data_root, profile_path, road_rules);
  RoadVisualProfile profile;
  for (auto& entry : loaded.entries) {
    // The indexing relies on each slot being below road_mask_count, as every value mask_slot
    // returns is. The strings are moved, not copied.
    profile.entries[entry.slot] = RoadVisualEntry{std::move(entry.archive), entry.image_index,
                                                  entry.image_slot,         entry.ground_anchor_x,
                                                  entry.ground_anchor_y,    std::move(entry.evidence)};
  }
  // The entries' image_slot values index into this vector, so it is moved over whole and kept in
  // the loader's order.
  profile.images = std::move(loaded.images);
  return profile;
}

}  // namespace dunmarrow::assets
