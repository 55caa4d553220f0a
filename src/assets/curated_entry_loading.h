// The loading steps that building and road visual profiles share; they differ in keys,
// image acceptance and message words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/rgba_image.h"
#include "assets/sg3_archive.h"

namespace dunmarrow::assets::profile_support {

struct CuratedEntryMessages {
  const char* data_root_invalid;
  const char* manifest_missing_or_oversize;
  const char* manifest_unreadable;
  const char* duplicate_key;
  const char* unsupported_header;
  const char* unknown_key;  // followed by the key
  const char* entry_malformed;
  const char* archive_not_relative;
  const char* archive_traversal;
  const char* image_index_invalid;
  const char* anchor_not_numeric;
  const char* anchor_outside_limit;
  const char* evidence_length_invalid;
  const char* record_outside_table;
  const char* image_not_accepted;
  const char* budget_exceeded;
  const char* bitmap_unresolved;
  const char* decoded_differs;
  const char* asset_escapes;
};

struct CuratedEntryRules {
  const char* mode;
  const char* entries_key;  // "buildings" or "tiles"
  std::size_t max_entries;
  // The slot of an entry key, or nothing for a key that names no slot.
  std::optional<std::size_t> (*slot_of_key)(const std::string& key);
  bool (*accepts_image)(const Sg3Image& record);
  CuratedEntryMessages messages;
};

struct CuratedEntry {
  std::size_t slot = 0;
  std::string archive;
  std::uint32_t image_index = 0;
  std::size_t image_slot = 0;
  double ground_anchor_x = 0.0;
  double ground_anchor_y = 0.0;
  std::string evidence;
};

struct CuratedEntries {
  std::vector<CuratedEntry> entries;  // in ascending key order
  std::vector<RgbaImage> images;
};

CuratedEntries load_curated_entries(const std::filesystem::path& data_root,
                                    const std::filesystem::path& profile_path, const CuratedEntryRules& rules);

}  // namespace dunmarrow::assets::profile_support
