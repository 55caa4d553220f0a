// The asset catalog: every image record of every .sg3 archive under a data folder, with
// range and consistency statuses, built without reading pixel data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/sg3_archive.h"
#include "assets/sg3_image_loader.h"

namespace dunmarrow::assets {

enum class AssetRangeStatus : std::uint8_t {
  NotPresent = 0,
  InBounds = 1,
  OutOfBounds = 2,
  SourceUnavailable = 3,
  Unverified = 4,
};

struct AssetRecord {
  std::filesystem::path archive;  // relative to the catalog root
  std::uint32_t index = 0;
  std::uint32_t version = 0;
  std::uint8_t group_id = 0;
  std::string group_name;
  std::string group_comment;
  std::uint16_t type = 0;
  Sg3ImageKind kind = Sg3ImageKind::Unsupported;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint32_t offset = 0;
  std::uint32_t data_length = 0;
  std::uint32_t uncompressed_length = 0;
  std::uint8_t external_flag = 0;
  std::uint8_t size_flag = 0;
  std::uint32_t alpha_offset = 0;
  std::uint32_t alpha_length = 0;
  std::optional<std::uint64_t> effective_alpha_offset;
  AlphaPolicy alpha_policy = AlphaPolicy::None;
  bool alpha_layout_verified = false;
  std::uint32_t mirror_offset = 0;
  AssetRangeStatus color_bounds = AssetRangeStatus::NotPresent;
  AssetRangeStatus alpha_bounds = AssetRangeStatus::NotPresent;
  bool color_in_bounds = false;
  bool metadata_consistent = false;
  bool decodable = false;
  // Written back by the asset browser.
  bool decode_attempted = false;
  bool decode_succeeded = false;
  std::string decode_error;
};

struct ArchiveError {
  std::filesystem::path archive;  // relative to the root; empty for a traversal error
  std::string message;
};

struct AssetCatalog {
  std::filesystem::path root;  // canonical data folder
  std::uint64_t archive_count = 0;
  std::vector<ArchiveError> errors;
  std::vector<AssetRecord> records;
};

struct AssetFilter {
  std::optional<Sg3ImageKind> kind;
  std::optional<std::uint16_t> type;
  std::string archive_substring;
  std::string group_substring;
  std::optional<bool> has_alpha;
  std::optional<std::uint16_t> min_width;
  std::optional<std::uint16_t> min_height;
};

struct AssetCounts {
  std::uint64_t total = 0;
  std::uint64_t plain = 0;
  std::uint64_t sprite = 0;
  std::uint64_t isometric = 0;
  std::uint64_t unsupported = 0;
  std::uint64_t with_alpha = 0;
  std::uint64_t color_out_of_bounds = 0;
  std::uint64_t alpha_out_of_bounds = 0;
  std::uint64_t color_source_unavailable = 0;
  std::uint64_t alpha_source_unavailable = 0;
  std::map<std::uint16_t, std::uint64_t> by_type;
};

// Throws Sg3LoadError only when the folder itself is unusable; a broken archive becomes
// an ArchiveError and the scan goes on.
AssetCatalog scan_asset_catalog(const std::filesystem::path& data_folder);

// One archive by its path relative to the data folder; every failure is an exception.
AssetCatalog scan_asset_archive(const std::filesystem::path& data_folder, const std::filesystem::path& relative);

bool asset_matches_filter(const AssetRecord& record, const AssetFilter& filter);
std::vector<std::size_t> matching_asset_indices(const AssetCatalog& catalog, const AssetFilter& filter);
// Throws std::out_of_range for an index outside the catalog.
AssetCounts count_assets(const AssetCatalog& catalog, const std::vector<std::size_t>& indices);

std::string_view asset_range_status_name(AssetRangeStatus status);

}  // namespace dunmarrow::assets
