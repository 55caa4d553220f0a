// Archive registrations for the stored graphics and the lookup of graphics ids.
#include "maps/graphics_registration.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "assets/sg3_image_loader.h"

namespace dunmarrow::maps {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view system_group_name = "Zeus_system.bmp";
constexpr std::uint32_t system_group_records = 200;
constexpr std::uint32_t supported_version = 213;

// The test is purely lexical, so both paths must already be canonical. An empty relative path
// means the two share no common root, and any ".." element means the path climbs out of the
// folder. The folder itself gives "." and so counts as inside.
bool inside_folder(const fs::path& folder, const fs::path& path) {
  const fs::path relative = path.lexically_relative(folder);
  if (relative.empty() || relative.has_root_directory()) {
    return false;
  }
  return std::none_of(relative.begin(), relative.end(),
                      [](const fs::path& element) { return element == ".."; });
}

// A .555 path that need not exist must still resolve inside the data folder.
bool bitmap_inside_folder(const fs::path& folder, const fs::path& bitmap) {
  // weakly_canonical resolves the existing prefix, following symbolic links, and normalizes the
  // rest. A .555 file that does not exist is therefore still placed exactly; any filesystem error
  // counts as outside.
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(bitmap, error);
  return !error && inside_folder(folder, resolved);
}

// symlink_status does not follow links, so a dangling symbolic link is present rather than absent,
// and validation then rejects it. Errors other than a missing file also count as present.
bool archive_file_absent(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) {
    // A missing file may be reported through the error code or through the returned type; both
    // count as absent.
    return error == std::errc::no_such_file_or_directory;
  }
  return status.type() == fs::file_type::not_found;
}

// Only an optional slot whose file is absent returns early; it then carries archive_missing and no
// archive, layout or catalog. Otherwise validation throws when the archive or any .555 file it
// names is missing or escapes the folder. The catalog is scanned only when a layout was built, so
// a catalog never appears without a layout.
StoredArchiveRegistration load_slot(const fs::path& data_folder, std::uint32_t slot,
                                    std::string_view path, bool optional,
                                    RuntimeLayoutEvidence evidence) {
  StoredArchiveRegistration registration;
  registration.slot = slot;
  registration.archive_path = fs::path(path);
  // The absence test uses the joined, unresolved path; containment is decided afterwards by
  // validation.
  if (optional && archive_file_absent(data_folder / registration.archive_path)) {
    registration.archive_missing = true;
    return registration;
  }
  const fs::path canonical = validate_stored_archive_sources(data_folder, registration.archive_path);
  registration.archive = assets::read_sg3_archive(canonical);
  registration.layout = build_runtime_archive_layout(slot, *registration.archive, evidence);
  if (registration.layout) {
    // The scanner gets the relative path and the data folder, not the canonical path returned by
    // validation.
    registration.catalog = assets::scan_asset_archive(data_folder, registration.archive_path);
  }
  return registration;
}

// An unsupported layout in a required slot throws std::runtime_error; exceptions from validation
// or reading pass through unchanged.
StoredArchiveRegistration load_required_slot(const fs::path& data_folder, std::uint32_t slot,
                                             std::string_view path,
                                             RuntimeLayoutEvidence evidence) {
  StoredArchiveRegistration registration = load_slot(data_folder, slot, path, false, evidence);
  if (!registration.layout || !registration.catalog) {
    throw std::runtime_error("unsupported required v213 runtime layout: " + std::string(path));
  }
  return registration;
}

// Visits every storage-grid cell and returns at the first one the geometry contains whose
// candidate word, shifted right by 14, equals the slot. This is the same split of slot from local
// index that resolve_graphics_id_hypothesis uses.
bool geometry_uses_slot(const MapGraphicCandidates& candidates, const MapGeometry& geometry,
                        std::uint32_t slot) {
  for (std::uint32_t y = 0; y < stored_grid_height; ++y) {
    for (std::uint32_t x = 0; x < stored_grid_width; ++x) {
      if (geometry.contains(GridCell{x, y}) && (candidates.word_at(x, y) >> 14) == slot) {
        return true;
      }
    }
  }
  return false;
}

// Sum over the distinct keys of how often the key's most frequent value occurs with it.
std::uint64_t agreement(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
  // Sorting puts each key's pairs together and equal pairs next to each other. For example,
  // (1,5),(1,7),(1,5),(2,3) sorts to (1,5),(1,5),(1,7),(2,3): key 1 scores 2 and key 2 scores 1,
  // for a total of 3. Empty input gives 0.
  std::sort(pairs.begin(), pairs.end());
  std::uint64_t total = 0;
  std::size_t start = 0;
  while (start < pairs.size()) {
    std::uint64_t best = 0;
    std::size_t position = start;
    // Walks the runs of identical pairs inside one key's block and keeps the longest run.
    while (position < pairs.size() && pairs[position].first == pairs[start].first) {
      std::size_t run_end = position;
      while (run_end < pairs.size() && pairs[run_end] == pairs[position]) {
        ++run_end;
      }
      best = std::max<std::uint64_t>(best, run_end - position);
      position = run_end;
    }
    total += best;
    // position now points at the first pair of the next key.
    start = position;
  }
  return total;
}

}  // namespace

std::string_view stored_graphics_profile_name(StoredGraphicsProfile profile) {
  return profile == StoredGraphicsProfile::Slot8RuntimeTable ? stored_graphics_slot8_profile
                                                             : stored_graphics_base_profile;
}

// Slots 3 and 16 have paths under every profile, and slot 8 only under the slot-8 profile. Every
// other slot gives nullopt.
std::optional<std::string> stored_registered_archive_path(std::uint32_t slot,
                                                          StoredGraphicsProfile profile) {
  if (slot == terrain_slot) {
    return std::string(terrain_archive_path);
  }
  if (slot == elevation_slot) {
    return std::string(elevation_archive_path);
  }
  if (slot == slot8 && profile == StoredGraphicsProfile::Slot8RuntimeTable) {
    return std::string(slot8_archive_path);
  }
  return std::nullopt;
}

std::string_view graphics_id_status_name(GraphicsIdStatus status) {
  switch (status) {
    case GraphicsIdStatus::UnsupportedHighBit: return "unsupported_high_bit";
    case GraphicsIdStatus::UnregisteredSlot: return "unregistered_slot";
    case GraphicsIdStatus::UnverifiedRegistration: return "unverified_registration";
    case GraphicsIdStatus::ArchiveMissing: return "archive_missing";
    case GraphicsIdStatus::IndexOutOfRange: return "index_out_of_range";
    case GraphicsIdStatus::EmptyRecord: return "empty_record";
    case GraphicsIdStatus::SourceUnavailable: return "source_unavailable";
    case GraphicsIdStatus::UnsupportedLayout: return "unsupported_layout";
    case GraphicsIdStatus::DecodeCandidate: return "decode_candidate";
  }
  // Reached only for a value outside the enumerators.
  return "invalid_status";
}

std::string_view direct_candidate_status_name(DirectCandidateStatus status) {
  switch (status) {
    case DirectCandidateStatus::IndexOutOfRange: return "index_out_of_range";
    case DirectCandidateStatus::EmptyRecord: return "empty_record";
    case DirectCandidateStatus::SourceUnavailable: return "source_unavailable";
    case DirectCandidateStatus::UnsupportedLayout: return "unsupported_layout";
    case DirectCandidateStatus::DecodeCandidate: return "decode_candidate";
  }
  return "invalid_status";
}

// Local indices 0 to local_record_count - 1 map onto consecutive physical records. With a
// 200-record system group, first_physical_record is 201, so local 0 becomes record 201. Without
// one, local 0 becomes record 1, and record 0 is never addressed.
std::optional<std::uint32_t> RuntimeArchiveLayout::physical_record_for_local(
    std::uint32_t local) const {
  if (local >= local_record_count) {
    return std::nullopt;
  }
  return local + first_physical_record;
}

ArchiveRegistrations load_stored_archive_registrations(const fs::path& data_folder,
                                                       const MapGraphicCandidates& candidates,
                                                       const MapGeometry& geometry,
                                                       StoredGraphicsProfile profile) {
  const bool slot8_profile = profile == StoredGraphicsProfile::Slot8RuntimeTable;
  // The slot-8 profile is the only source of the evidence that lets build_runtime_archive_layout
  // accept slot 8.
  const RuntimeLayoutEvidence evidence =
      slot8_profile ? RuntimeLayoutEvidence::Slot8Table : RuntimeLayoutEvidence::None;
  ArchiveRegistrations registrations;
  // Terrain and elevation go through load_required_slot, so an unusable archive in either throws
  // and no registrations are returned.
  registrations.emplace(terrain_slot, load_required_slot(data_folder, terrain_slot,
                                                         terrain_archive_path, evidence));
  registrations.emplace(elevation_slot, load_required_slot(data_folder, elevation_slot,
                                                           elevation_archive_path, evidence));
  // Slot 8 is loaded only when some contained cell names it; even then a missing file gives an
  // archive_missing entry instead of an error.
  if (slot8_profile && geometry_uses_slot(candidates, geometry, slot8)) {
    registrations.emplace(slot8,
                          load_slot(data_folder, slot8, slot8_archive_path, true, evidence));
  }
  return registrations;
}

fs::path validate_stored_archive_sources(const fs::path& data_folder,
                                         const fs::path& archive_path) {
  std::error_code error;
  const fs::path root = fs::canonical(data_folder, error);
  // Each call that takes the error code can set it, so it is tested after canonical and again
  // after is_directory.
  if (error || !fs::is_directory(root, error) || error) {
    throw std::runtime_error("stored graphics data directory cannot be resolved");
  }
  if (archive_path.has_root_directory()) {
    throw std::runtime_error("stored graphics archive must be relative to data directory");
  }
  // canonical follows symbolic links and requires the file to exist, so a link that leads outside
  // the folder fails the containment test.
  const fs::path archive = fs::canonical(root / archive_path, error);
  if (error || !inside_folder(root, archive) || !fs::is_regular_file(archive, error) || error) {
    throw std::runtime_error(
        "stored graphics required archive is missing or escapes data directory: " +
        archive_path.string());
  }
  // The index is read here only to learn which .555 file each group names.
  const assets::Sg3Archive index = assets::read_sg3_archive(archive);
  // The .555 checks use the archive's canonical path inside the data folder; the relative
  // path would be resolved against the working directory.
  fs::path internal_bitmap = archive;
  internal_bitmap.replace_extension(".555");
  if (!bitmap_inside_folder(root, internal_bitmap)) {
    throw std::runtime_error("stored graphics SG3/.555 path escapes the data directory");
  }
  // A group's bitmap is checked only when it resolves to a path. An unsafe name throws, and any
  // other status passes without a check here.
  for (std::size_t group = 0; group < index.groups.size(); ++group) {
    const assets::Sg3BitmapLocation location =
        assets::resolve_sg3_group_bitmap(archive, index.groups[group], static_cast<std::uint32_t>(group));
    if (location.status == assets::Sg3BitmapStatus::Resolved) {
      if (!bitmap_inside_folder(root, location.path)) {
        throw std::runtime_error("stored graphics SG3/.555 path escapes the data directory");
      }
    } else if (location.status == assets::Sg3BitmapStatus::UnsafeRelativeName) {
      throw std::runtime_error("stored graphics has unsafe external .555 name");
    }
  }
  return archive;
}

std::optional<RuntimeArchiveLayout> build_runtime_archive_layout(
    std::uint32_t slot, const assets::Sg3Archive& archive, RuntimeLayoutEvidence evidence) {
  // Slots 3 and 16 are always allowed; slot 8 only with slot-8 table evidence. Any other slot gets
  // no layout.
  const bool slot_allowed = slot == terrain_slot || slot == elevation_slot ||
                            (slot == slot8 && evidence == RuntimeLayoutEvidence::Slot8Table);
  if (!slot_allowed) {
    return std::nullopt;
  }
  // Physical records run up to skip + local_record_count, which equals used_record_count, so
  // used_record_count < image_count keeps every addressed record inside the image table. For
  // example, with used 250 and skip 200, the last record is 250.
  if (archive.version != supported_version || archive.image_count != archive.images.size() ||
      archive.used_record_count >= archive.image_count) {
    return std::nullopt;
  }
  const assets::Sg3Group* first_group = archive.groups.empty() ? nullptr : &archive.groups.front();
  const bool system_group = first_group != nullptr && first_group->name == system_group_name;
  // Slot 8 demands a system group of exactly 200 records spanning records 1 to 200. For other
  // slots only the group name is checked.
  if (slot == slot8 &&
      !(system_group && first_group->record_count == system_group_records &&
        first_group->first_record == 1 && first_group->last_record == system_group_records)) {
    return std::nullopt;
  }
  RuntimeArchiveLayout layout;
  layout.slot = slot;
  layout.version = archive.version;
  layout.image_count = archive.image_count;
  layout.used_record_count = archive.used_record_count;
  layout.first_group_name = first_group != nullptr ? first_group->name : std::string();
  layout.system_group = system_group;
  if (system_group) {
    // The size check keeps the subtraction below from wrapping when a system group is present.
    if (archive.used_record_count < system_group_records) {
      return std::nullopt;
    }
    layout.system_record_skip = system_group_records;
  }
  layout.local_record_count = layout.used_record_count - layout.system_record_skip;
  layout.first_physical_record = layout.system_record_skip + 1;
  layout.verified = true;
  // Table entries with bit 15 set, or pointing at or below the skipped system records, are left
  // out. Entries are taken as two bytes each from byte 80. local_record inverts
  // physical_record_for_local: value 201 with skip 200 gives local 0.
  for (std::size_t position = 0; position < archive.index_table.size(); ++position) {
    const std::uint32_t value = archive.index_table[position];
    if ((value & 0x8000u) == 0 && value > layout.system_record_skip) {
      layout.groups.push_back(RuntimeGroupEntry{position, 80 + 2 * position, value,
                                                value - layout.system_record_skip - 1});
    }
  }
  return layout;
}

// Each test in turn sets one more flag; the first one that fails fixes the status. An index past
// the catalog keeps the default IndexOutOfRange and a null record. The record pointer points into
// the catalog and is valid only while that catalog lives unchanged.
DirectCandidate resolve_direct_candidate(const assets::AssetCatalog& catalog,
                                         std::uint32_t physical_record) {
  DirectCandidate candidate;
  if (physical_record >= catalog.records.size()) {
    return candidate;
  }
  const assets::AssetRecord& record = catalog.records[physical_record];
  candidate.record = &record;
  candidate.record_present = true;
  if (record.width < 1 || record.height < 1 || record.data_length == 0) {
    candidate.status = DirectCandidateStatus::EmptyRecord;
    return candidate;
  }
  candidate.record_nonempty = true;
  // Alpha data may be absent, but colour data must lie in bounds.
  const bool alpha_usable = record.alpha_bounds == assets::AssetRangeStatus::NotPresent ||
                            record.alpha_bounds == assets::AssetRangeStatus::InBounds;
  if (record.color_bounds != assets::AssetRangeStatus::InBounds || !alpha_usable) {
    candidate.status = DirectCandidateStatus::SourceUnavailable;
    return candidate;
  }
  candidate.source_ranges_valid = true;
  candidate.status = record.decodable ? DirectCandidateStatus::DecodeCandidate
                                      : DirectCandidateStatus::UnsupportedLayout;
  return candidate;
}

GraphicsIdHypothesis resolve_graphics_id_hypothesis(std::uint32_t id,
                                                    const GraphicsRegistrationView& registrations) {
  GraphicsIdHypothesis hypothesis;
  hypothesis.id = id;
  // Bit 31 is rejected. The slot is bits 14 to 30 and the local index is the low 14 bits. For
  // example, id 0xC005 gives slot 3 and local 5, which is physical record 6 when no system group
  // is skipped.
  if ((id & 0x80000000u) != 0) {
    hypothesis.status = GraphicsIdStatus::UnsupportedHighBit;
    return hypothesis;
  }
  hypothesis.slot = id >> 14;
  hypothesis.local_index = id & 0x3FFFu;
  const auto found = registrations.find(hypothesis.slot);
  if (found == registrations.end()) {
    hypothesis.status = GraphicsIdStatus::UnregisteredSlot;
    return hypothesis;
  }
  const GraphicsArchiveRegistration& registration = found->second;
  if (registration.archive_missing) {
    hypothesis.status = GraphicsIdStatus::ArchiveMissing;
    return hypothesis;
  }
  const RuntimeArchiveLayout* layout = registration.layout;
  const assets::AssetCatalog* catalog = registration.catalog;
  // Matching the catalog size to image_count means any physical record the layout can return
  // indexes the catalog.
  if (catalog == nullptr || layout == nullptr || !layout->verified ||
      layout->slot != hypothesis.slot || layout->version != supported_version ||
      catalog->records.size() != layout->image_count) {
    hypothesis.status = GraphicsIdStatus::UnverifiedRegistration;
    return hypothesis;
  }
  hypothesis.physical_record = layout->physical_record_for_local(hypothesis.local_index);
  if (!hypothesis.physical_record) {
    hypothesis.status = GraphicsIdStatus::IndexOutOfRange;
    return hypothesis;
  }
  const DirectCandidate candidate = resolve_direct_candidate(*catalog, *hypothesis.physical_record);
  // DirectCandidateStatus values 0 to 4 line up with GraphicsIdStatus values 4 to 8, from
  // IndexOutOfRange to DecodeCandidate. Renumbering either enum breaks this mapping.
  hypothesis.status =
      static_cast<GraphicsIdStatus>(static_cast<std::uint32_t>(candidate.status) + 4);
  hypothesis.record = candidate.record;
  return hypothesis;
}

// Adds 1024 unless the sum would pass the 32-bit maximum. For example, max - 1024 gives max, and
// max - 1023 gives nullopt.
std::optional<std::uint32_t> shifted_control_candidate(std::uint32_t index) {
  if (index > std::numeric_limits<std::uint32_t>::max() - 1024u) {
    return std::nullopt;
  }
  return index + 1024u;
}

CandidateStructureComparison compare_candidate_structure(std::span<const std::uint32_t> a,
                                                         std::span<const std::uint32_t> b) {
  // Empty spans are accepted and give all-zero counts, because the modulus is never evaluated.
  const std::uint64_t count = a.size();
  // The stride 11 is a permutation of 0..n-1 only when n is not a multiple of 11.
  if (a.size() != b.size() || (count != 0 && count % 11 == 0)) {
    throw std::invalid_argument("candidate control requires equal arrays and bijective stride");
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> direct;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> strided;
  direct.reserve(count);
  strided.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    direct.emplace_back(a[i], b[i]);
    // For n = 3 the strided indices are 1, 0, 2, so every element of a is paired with b exactly
    // once, in shuffled order. Agreement that holds for the direct pairing but not for the strided
    // one comes from the positions matching.
    strided.emplace_back(a[(11 * i + 1) % count], b[i]);
  }
  return {count, agreement(std::move(direct)), agreement(std::move(strided))};
}

}  // namespace dunmarrow::maps
