// The asset catalog of a data folder and of single archives.
#include "assets/asset_catalog.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "assets/asset_files.h"

namespace dunmarrow::assets {

namespace fs = std::filesystem;

namespace {

// .555 file sizes measured during one scan; nothing means missing or unreadable.
using SourceSizeCache = std::map<fs::path, std::optional<std::uint64_t>>;

// Lowercases ASCII letters only, so ".SG3" and ".Sg3" match. Only the last extension is checked,
// so "a.sg3.bak" does not match.
bool is_sg3(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".sg3";
}

// Delegates the containment test to files::remains_under, which both scan functions use for their
// escape checks.
bool is_within(const fs::path& root, const fs::path& path) { return files::remains_under(root, path); }

// Failures are cached too, so each .555 path is probed at most once per scan even when many images
// or groups share it. Keys are compared as paths, so two spellings of one file are probed
// separately.
std::optional<std::uint64_t> source_size(const fs::path& path, SourceSizeCache& cache) {
  const auto found = cache.find(path);
  if (found != cache.end()) return found->second;
  const std::optional<std::uint64_t> size = files::probe_regular_file_size(path);
  cache.emplace(path, size);
  return size;
}

// A source of unknown size gives SourceUnavailable before any bounds arithmetic is attempted.
AssetRangeStatus range_status(std::optional<std::uint64_t> source, std::uint64_t offset, std::uint64_t length) {
  if (!source) return AssetRangeStatus::SourceUnavailable;
  return range_within_file(offset, length, *source) ? AssetRangeStatus::InBounds : AssetRangeStatus::OutOfBounds;
}

// A non-positive width or height fails every kind. Plain images need exactly two bytes per pixel,
// so 10x4 needs a data length of 80. Sprites pass once both sizes are positive. For isometric
// images, width 58 gives 30 footprint rows; the height must then be at least 30, the uncompressed
// length exactly 60*30 = 1800, and the data length at least 1800.
bool metadata_consistent(const Sg3Image& image, Sg3ImageKind kind) {
  if (image.width < 1 || image.height < 1) return false;
  const auto width = static_cast<std::uint64_t>(image.width);
  const auto height = static_cast<std::uint64_t>(image.height);
  switch (kind) {
    case Sg3ImageKind::Plain:
      return image.data_length == width * height * 2;
    case Sg3ImageKind::Sprite:
      return true;
    case Sg3ImageKind::Isometric: {
      // The tile-size choice is left to the decoder, so a consistent record can still fail.
      const std::uint64_t footprint_rows = (width + 2) / 2;
      return height >= footprint_rows && image.data_length >= image.uncompressed_length &&
             image.uncompressed_length == (width + 2) * footprint_rows;
    }
    case Sg3ImageKind::Unsupported:
      return false;
  }
  // Reached only for a kind value outside the enumerators.
  return false;
}

void append_archive(AssetCatalog& catalog, const fs::path& archive_path, const fs::path& relative,
                    SourceSizeCache& cache) {
  const Sg3Archive archive = read_sg3_archive(archive_path);
  // The internal pixel source is the archive's sibling with the .555 extension, for example
  // "houses/a.sg3" becomes "houses/a.555". The extension is replaced on a copy, so archive_path
  // itself is unchanged.
  const std::optional<std::uint64_t> internal_source =
      source_size(fs::path(archive_path).replace_extension(".555"), cache);
  // One entry per group, kept aligned with the group index. A group whose bitmap location does not
  // resolve gets nothing, which later reads as SourceUnavailable.
  std::vector<std::optional<std::uint64_t>> group_sources;
  group_sources.reserve(archive.groups.size());
  for (std::size_t i = 0; i < archive.groups.size(); ++i) {
    const Sg3BitmapLocation location =
        resolve_sg3_group_bitmap(archive_path, archive.groups[i], static_cast<std::uint32_t>(i));
    group_sources.push_back(location.status == Sg3BitmapStatus::Resolved ? source_size(location.path, cache)
                                                                          : std::nullopt);
  }

  for (std::size_t i = 0; i < archive.images.size(); ++i) {
    const Sg3Image& image = archive.images[i];
    // The layout supplies the colour and alpha byte ranges checked below, as well as the alpha
    // policy and its verification flag.
    const Sg3PayloadLayout layout = sg3_payload_layout(archive.version, image, false, std::nullopt);
    AssetRecord record;
    record.archive = relative;
    record.index = static_cast<std::uint32_t>(i);
    record.version = archive.version;
    record.group_id = image.group_id;
    // A group id beyond the archive's groups leaves the group name and comment empty instead of
    // failing the record.
    if (image.group_id < archive.groups.size()) {
      record.group_name = archive.groups[image.group_id].name;
      record.group_comment = archive.groups[image.group_id].comment;
    }
    record.type = image.type;
    record.kind = classify_sg3_image_type(image.type);
    record.width = image.width;
    record.height = image.height;
    record.offset = image.offset;
    record.data_length = image.data_length;
    record.uncompressed_length = image.uncompressed_length;
    record.external_flag = image.external_flag;
    record.size_flag = image.size_flag;
    record.alpha_offset = image.alpha_offset;
    record.alpha_length = image.alpha_length;
    if (layout.alpha) record.effective_alpha_offset = layout.alpha->offset;
    record.alpha_policy = layout.policy;
    record.alpha_layout_verified = layout.alpha_layout_verified;
    record.mirror_offset = image.mirror_offset;

    std::optional<std::uint64_t> source;
    // Flag 0 reads from the archive's own .555 file, and flag 1 reads from the image's group
    // source. Any other flag, or a group id out of range, leaves the source unknown, so the colour
    // range becomes SourceUnavailable.
    if (image.external_flag == 0) {
      source = internal_source;
    } else if (image.external_flag == 1 && image.group_id < group_sources.size()) {
      source = group_sources[image.group_id];
    }
    record.color_bounds = range_status(source, layout.color_offset, layout.color_length);
    // An alpha length of 0 always means NotPresent. A nonzero length without an alpha layout
    // cannot be checked, so it is marked Unverified rather than out of bounds.
    if (image.alpha_length == 0) {
      record.alpha_bounds = AssetRangeStatus::NotPresent;
    } else if (layout.alpha) {
      record.alpha_bounds = range_status(source, layout.alpha->offset, layout.alpha->length);
    } else {
      record.alpha_bounds = AssetRangeStatus::Unverified;
    }
    record.color_in_bounds = record.color_bounds == AssetRangeStatus::InBounds;
    record.metadata_consistent = metadata_consistent(image, record.kind);
    // Decodable requires both consistent metadata and a verified alpha layout. Bounds are reported
    // separately and do not affect it.
    record.decodable = record.metadata_consistent && record.alpha_layout_verified;
    catalog.records.push_back(std::move(record));
  }
}

// Messages name archives relative to the data folder.
std::string without_root(std::string message, const std::string& root) {
  if (root.empty()) return message;
  std::size_t at = message.find(root);
  while (at != std::string::npos) {
    message.replace(at, root.size(), ".");
    at = message.find(root, at + 1);
  }
  return message;
}

}  // namespace

// The root is canonical, so symbolic links in the folder path are resolved before any archive path
// is measured against it.
AssetCatalog scan_asset_catalog(const fs::path& data_folder) {
  std::error_code error;
  const fs::path root = fs::canonical(data_folder, error);
  // The trailing error test catches an is_directory call that failed rather than returning false.
  if (error || !fs::is_directory(root, error) || error) {
    throw Sg3LoadError("asset data directory is missing or inaccessible: " + data_folder.string());
  }
  AssetCatalog catalog;
  catalog.root = root;

  // Folders that deny permission are skipped rather than failing the walk. A traversal error
  // records one error with an empty path and ends the walk, but archives found so far are still
  // read.
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  if (error) throw Sg3LoadError("cannot scan asset data directory: " + error.message());
  std::vector<fs::path> archives;
  for (const fs::recursive_directory_iterator end; walk != end;) {
    std::error_code entry_error;
    const fs::file_status status = walk->symlink_status(entry_error);
    // Links are skipped, to files and folders alike; the walk does not follow them either.
    if (!entry_error && !fs::is_symlink(status) && fs::is_regular_file(status) && is_sg3(walk->path())) {
      archives.push_back(walk->path());
    }
    walk.increment(error);
    if (error) {
      catalog.errors.push_back({fs::path(), "directory traversal error: " + error.message()});
      break;
    }
  }

  std::vector<std::pair<std::string, fs::path>> ordered;
  ordered.reserve(archives.size());
  for (const fs::path& path : archives) ordered.emplace_back(path.lexically_relative(root).string(), path);
  // Sorting the relative path text gives an order independent of directory iteration. The
  // comparison is bytewise, so "B.sg3" comes before "a.sg3".
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  SourceSizeCache cache;
  const std::string root_text = root.string();
  for (const auto& [text, path] : ordered) {
    const fs::path relative = path.lexically_relative(root);
    std::error_code canonical_error;
    const fs::path canonical = fs::weakly_canonical(path, canonical_error);
    // An archive whose resolved path leaves the root is recorded as an error and not counted.
    // archive_count includes archives that later fail to read.
    if (canonical_error || !is_within(root, canonical)) {
      catalog.errors.push_back({relative, "SG3 path escapes the data directory"});
      continue;
    }
    ++catalog.archive_count;
    try {
      append_archive(catalog, path, relative, cache);
    } catch (const std::exception& failure) {
      // A failing archive keeps any records it appended before throwing, and the scan goes on with
      // the next archive.
      catalog.errors.push_back({relative, without_root(failure.what(), root_text)});
    }
  }
  return catalog;
}

// Opens one archive named relative to the data folder. The path is rejected if it is empty,
// rooted, not .sg3, or contains any ".." component. Each prefix is then checked from the root,
// refusing a link or a missing entry at any level, before the canonical path is checked against
// the root.
AssetCatalog scan_asset_archive(const fs::path& data_folder, const fs::path& relative) {
  std::error_code error;
  const fs::path root = fs::canonical(data_folder, error);
  if (error || !fs::is_directory(root, error) || error) {
    throw Sg3LoadError("asset data directory is missing or inaccessible");
  }
  if (relative.empty() || relative.has_root_directory() || !is_sg3(relative)) {
    throw Sg3LoadError("expected a relative .sg3 archive path");
  }
  for (const fs::path& component : relative) {
    if (component == "..") throw Sg3LoadError("SG3 path escapes data directory");
  }
  fs::path current = root;
  for (const fs::path& component : relative) {
    current /= component;
    std::error_code status_error;
    const fs::file_status status = fs::symlink_status(current, status_error);
    if (status_error || !fs::exists(status) || fs::is_symlink(status)) {
      throw Sg3LoadError("SG3 archive path uses a symlink or is inaccessible");
    }
  }
  const fs::path archive = fs::canonical(root / relative, error);
  if (error || !is_within(root, archive) || !fs::is_regular_file(archive, error) || error) {
    throw Sg3LoadError("SG3 archive is missing or escapes data directory");
  }
  AssetCatalog catalog;
  catalog.root = root;
  // Unlike the folder scan, a read failure here throws to the caller instead of becoming a catalog
  // error. Records name the archive in lexically normal form, so "a/./b.sg3" becomes "a/b.sg3".
  catalog.archive_count = 1;
  SourceSizeCache cache;
  append_archive(catalog, archive, relative.lexically_normal(), cache);
  return catalog;
}

// Every criterion that is set must hold; unset optionals and empty substrings match everything.
// The group substring may match either the name or the comment. A negative width or height fails
// any minimum.
bool asset_matches_filter(const AssetRecord& record, const AssetFilter& filter) {
  if (filter.kind && record.kind != *filter.kind) return false;
  if (filter.type && record.type != *filter.type) return false;
  if (!filter.archive_substring.empty() && record.archive.string().find(filter.archive_substring) == std::string::npos) {
    return false;
  }
  if (!filter.group_substring.empty() && record.group_name.find(filter.group_substring) == std::string::npos &&
      record.group_comment.find(filter.group_substring) == std::string::npos) {
    return false;
  }
  if (filter.has_alpha && *filter.has_alpha != (record.alpha_length != 0)) return false;
  if (filter.min_width && (record.width < 0 || record.width < *filter.min_width)) return false;
  if (filter.min_height && (record.height < 0 || record.height < *filter.min_height)) return false;
  return true;
}

// Indices come out in record order, so they follow the catalog's sorted archive order.
std::vector<std::size_t> matching_asset_indices(const AssetCatalog& catalog, const AssetFilter& filter) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < catalog.records.size(); ++i) {
    if (asset_matches_filter(catalog.records[i], filter)) indices.push_back(i);
  }
  return indices;
}

// Indices must be valid: at throws out_of_range for one past the records. The default branch
// counts Unsupported and any value outside the enumerators. NotPresent and Unverified ranges add
// to no bounds counter.
AssetCounts count_assets(const AssetCatalog& catalog, const std::vector<std::size_t>& indices) {
  AssetCounts counts;
  for (const std::size_t index : indices) {
    const AssetRecord& record = catalog.records.at(index);
    ++counts.total;
    switch (record.kind) {
      case Sg3ImageKind::Plain:
        ++counts.plain;
        break;
      case Sg3ImageKind::Sprite:
        ++counts.sprite;
        break;
      case Sg3ImageKind::Isometric:
        ++counts.isometric;
        break;
      default:
        ++counts.unsupported;
        break;
    }
    ++counts.by_type[record.type];
    if (record.alpha_length != 0) ++counts.with_alpha;
    if (record.color_bounds == AssetRangeStatus::OutOfBounds) ++counts.color_out_of_bounds;
    if (record.color_bounds == AssetRangeStatus::SourceUnavailable) ++counts.color_source_unavailable;
    if (record.alpha_bounds == AssetRangeStatus::OutOfBounds) ++counts.alpha_out_of_bounds;
    if (record.alpha_bounds == AssetRangeStatus::SourceUnavailable) ++counts.alpha_source_unavailable;
  }
  return counts;
}

std::string_view asset_range_status_name(AssetRangeStatus status) {
  switch (status) {
    case AssetRangeStatus::NotPresent:
      return "not_present";
    case AssetRangeStatus::InBounds:
      return "in_bounds";
    case AssetRangeStatus::OutOfBounds:
      return "out_of_bounds";
    case AssetRangeStatus::SourceUnavailable:
      return "source_unavailable";
    case AssetRangeStatus::Unverified:
      return "unverified";
  }
  // Reached only for a status value outside the enumerators.
  return "unknown";
}

}  // namespace dunmarrow::assets
