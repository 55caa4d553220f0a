// The loading steps that building and road visual profiles share.
#include "assets/curated_entry_loading.h"

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "assets/asset_id.h"
#include "assets/sg3_image_loader.h"
#include "assets/visual_profile_support.h"

namespace dunmarrow::assets::profile_support {
namespace {

using nlohmann::json;

// Every manifest or entry check throws std::runtime_error carrying the rule's message text. Errors
// raised inside archive reading and image decoding are not caught here.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// An empty result from canonical_file_within becomes the asset_escapes failure. Otherwise the
// returned path is the canonical one.
std::filesystem::path checked_file(const CuratedEntryMessages& messages, const std::filesystem::path& canonical_root,
                                   const std::filesystem::path& candidate) {
  auto canonical = canonical_file_within(canonical_root, candidate);
  if (!canonical) {
    fail(messages.asset_escapes);
  }
  return *std::move(canonical);
}

// JSON integers count as numbers and convert to double. For example, [12, -40.5] passes both
// checks when anchor_limit is at least 40.5. A value beyond the limit in either direction fails.
double checked_anchor(const CuratedEntryMessages& messages, const json& value) {
  if (!value.is_number()) {
    fail(messages.anchor_not_numeric);
  }
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::abs(number) > anchor_limit) {
    fail(messages.anchor_outside_limit);
  }
  return number;
}

// The size is tested before the file is opened, so an oversize manifest is never read. A missing
// path, a non-regular file and an oversize file share one message.
json read_manifest(const CuratedEntryMessages& messages, const std::filesystem::path& profile_path) {
  std::error_code error;
  const auto status = std::filesystem::status(profile_path, error);
  if (error || !std::filesystem::is_regular_file(status)) {
    fail(messages.manifest_missing_or_oversize);
  }
  const auto size = std::filesystem::file_size(profile_path, error);
  if (error || size > manifest_size_limit) {
    fail(messages.manifest_missing_or_oversize);
  }
  std::ifstream stream(profile_path, std::ios::binary);
  if (!stream.is_open()) {
    fail(messages.manifest_unreadable);
  }
  return parse_rejecting_duplicate_keys(stream, messages.duplicate_key);
}

// The assets and result.images vectors grow together in decode_asset, so assets[i] names
// images[i]. rgba_total sums the decoded bytes so far and never passes rgba_budget.
struct LoadingState {
  std::filesystem::path root;
  CuratedEntries result;
  std::vector<AssetId> assets;  // position = picture slot
  std::uint64_t rgba_total = 0;
};

// Reads, checks and decodes a picture not seen before; returns its slot.
std::size_t decode_asset(LoadingState& state, const CuratedEntryRules& rules, const AssetId& asset) {
  const CuratedEntryMessages& messages = rules.messages;
  // Each new asset reads its archive afresh; a profile names at most 16.
  const auto archive_path = checked_file(messages, state.root, state.root / asset.archive);
  const Sg3Archive archive = read_sg3_archive(archive_path);
  if (asset.image_index >= archive.images.size()) {
    fail(messages.record_outside_table);
  }
  const Sg3Image& record = archive.images[asset.image_index];
  if (!rules.accepts_image(record)) {
    fail(messages.image_not_accepted);
  }
  // Computed in 64 bits from fields that accepts_image has already screened; for example, 100 by
  // 50 pixels needs 20000 bytes. Subtracting from the budget instead of adding to the total cannot
  // overflow, because rgba_total never exceeds rgba_budget.
  const std::uint64_t size = std::uint64_t(record.width) * std::uint64_t(record.height) * 4;
  if (size > rgba_budget - state.rgba_total) {
    fail(messages.budget_exceeded);
  }
  // The .555 bitmap must resolve, and its path must also lie inside the root, before any pixels
  // are decoded. An archive inside the root may still point at bitmap data elsewhere.
  const Sg3BitmapLocation bitmap = resolve_sg3_image_bitmap(archive_path, archive, record);
  if (bitmap.status != Sg3BitmapStatus::Resolved) {
    fail(messages.bitmap_unresolved);
  }
  checked_file(messages, state.root, bitmap.path);
  // Decoding reopens the archive by path. The comparison below then catches a picture whose size
  // disagrees with the record that passed the checks above.
  RgbaImage picture = load_sg3_image(Sg3ImageRequest{archive_path, asset.image_index, false, std::nullopt});
  if (picture.width != record.width || picture.height != record.height || picture.pixels.size() != size) {
    fail(messages.decoded_differs);
  }
  // The slot is read before the push, so it equals the new picture's index in images.
  const std::size_t slot = state.result.images.size();
  state.assets.push_back(asset);
  state.result.images.push_back(std::move(picture));
  state.rgba_total += size;
  return slot;
}

CuratedEntry read_entry(LoadingState& state, const CuratedEntryRules& rules, std::size_t slot, const json& value) {
  const CuratedEntryMessages& messages = rules.messages;
  const auto field = [&value](const char* key) {
    const auto found = value.find(key);
    return found != value.end() ? &*found : nullptr;
  };
  // A value that is not an object leaves all four pointers null, so it fails as malformed.
  const json* archive = value.is_object() ? field("archive") : nullptr;
  const json* index = value.is_object() ? field("image_index") : nullptr;
  const json* anchor = value.is_object() ? field("ground_anchor") : nullptr;
  const json* evidence = value.is_object() ? field("evidence") : nullptr;
  if (archive == nullptr || !archive->is_string() || index == nullptr || !is_non_negative_integer(*index) ||
      anchor == nullptr || !anchor->is_array() || anchor->size() != 2 || evidence == nullptr ||
      !evidence->is_string()) {
    fail(messages.entry_malformed);
  }

  const std::string& archive_text = archive->get_ref<const std::string&>();
  // The length cap is applied before the path shape is examined.
  if (archive_text.empty() || archive_text.size() > 4096) {
    fail(messages.archive_not_relative);
  }
  // Both failing cases call a noreturn function, so neither falls into the next case.
  switch (archive_path_shape(archive_text)) {
    case ArchivePathShape::NotRelativeSg3:
      fail(messages.archive_not_relative);
    case ArchivePathShape::Traversal:
      fail(messages.archive_traversal);
    case ArchivePathShape::Valid:
      break;
  }
  // is_non_negative_integer has already passed, so the conversion is in range. Index 0 is refused,
  // and the upper bound keeps the value within uint32.
  const std::uint64_t index_value = index->get<std::uint64_t>();
  if (index_value < 1 || index_value > 0xFFFFFFFFu) {
    fail(messages.image_index_invalid);
  }

  CuratedEntry entry;
  entry.slot = slot;
  // Normalising makes "a/./b.sg3" and "a/b.sg3" the same AssetId in the duplicate search below, so
  // they decode once and share one picture.
  entry.archive = std::filesystem::path(archive_text).lexically_normal().string();
  entry.image_index = static_cast<std::uint32_t>(index_value);
  entry.ground_anchor_x = checked_anchor(messages, (*anchor)[0]);
  entry.ground_anchor_y = checked_anchor(messages, (*anchor)[1]);
  entry.evidence = evidence->get<std::string>();
  if (entry.evidence.empty() || entry.evidence.size() > 512) {
    fail(messages.evidence_length_invalid);
  }

  const AssetId asset{entry.archive, entry.image_index};
  std::size_t known = 0;
  // This is a linear search over the assets decoded so far, in first-use order.
  while (known < state.assets.size() && !(state.assets[known] == asset)) {
    ++known;
  }
  // A repeated asset shares its picture and touches no file again.
  entry.image_slot = known < state.assets.size() ? known : decode_asset(state, rules, asset);
  return entry;
}

}  // namespace

// The steps run in a fixed order: the data root, then the manifest file, then the header, then
// each entry. The header needs schema_version exactly 1, mode equal to the rule's mode, and the
// entries key naming a non-empty object with at most max_entries members.
CuratedEntries load_curated_entries(const std::filesystem::path& data_root,
                                    const std::filesystem::path& profile_path, const CuratedEntryRules& rules) {
  const CuratedEntryMessages& messages = rules.messages;
  auto root = canonical_data_root(data_root);
  if (!root) {
    fail(messages.data_root_invalid);
  }
  const json manifest = read_manifest(messages, profile_path);

  const json* entries = nullptr;
  if (manifest.is_object()) {
    const auto version = manifest.find("schema_version");
    const auto mode = manifest.find("mode");
    const auto found = manifest.find(rules.entries_key);
    if (version != manifest.end() && is_integer(*version) && *version == 1 && mode != manifest.end() &&
        *mode == json(rules.mode) && found != manifest.end() && found->is_object() && !found->empty() &&
        found->size() <= rules.max_entries) {
      entries = &*found;
    }
  }
  if (entries == nullptr) {
    fail(messages.unsupported_header);
  }

  LoadingState state;
  state.root = *std::move(root);
  // Object members iterate in ascending byte order of their keys, which fixes the order in
  // which pictures are decoded and numbered.
  for (const auto& [key, value] : entries->items()) {
    // An unknown key aborts the whole load. Pictures already decoded for earlier keys are
    // discarded with the state.
    const auto slot = rules.slot_of_key(key);
    if (!slot) {
      fail(messages.unknown_key + key);
    }
    state.result.entries.push_back(read_entry(state, rules, *slot, value));
  }
  return std::move(state.result);
}

}  // namespace dunmarrow::assets::profile_support
