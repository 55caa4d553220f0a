// Loader of curated walker visual profiles.
#include "assets/walker_visual_profile.h"

#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include "assets/sg3_archive.h"
#include "assets/sg3_image_loader.h"
#include "assets/visual_profile_support.h"

namespace dunmarrow::assets {
namespace {

namespace support = profile_support;
using nlohmann::json;

// frame_limit caps the frames of all roles together through state.frame_total, while clip_limit
// caps each clip.
constexpr std::size_t frame_limit = 256;
constexpr std::size_t clip_limit = 64;
// A key's position here is the index of that direction in role.clips.
constexpr std::array<const char*, 4> direction_keys{"pos_x", "neg_x", "pos_y", "neg_y"};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The returned reference points into the JSON object and stays valid only while the object lives;
// callers copy it.
const std::string& bounded_string(const json& object, const char* key, std::size_t limit) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    fail(std::string("walker field missing or not a string: ") + key);
  }
  const std::string& text = found->get_ref<const std::string&>();
  if (text.empty() || text.size() > limit) {
    fail(std::string("walker field length invalid: ") + key);
  }
  return text;
}

double anchor(const json& value) {
  if (!value.is_number()) {
    fail("walker foot anchor is not numeric");
  }
  const double number = value.get<double>();
  // The range is inclusive, so ±4096 itself is accepted.
  if (!std::isfinite(number) || std::abs(number) > support::anchor_limit) {
    fail("walker foot anchor outside finite limit");
  }
  return number;
}

std::filesystem::path checked_file(const std::filesystem::path& canonical_root,
                                   const std::filesystem::path& candidate) {
  auto canonical = support::canonical_file_within(canonical_root, candidate);
  if (!canonical) {
    fail("walker asset missing or escapes game-data root: " + candidate.string());
  }
  return *std::move(canonical);
}

// One state serves every role of a load. picture_slots maps an (archive text, image index) pair to
// a position in profile.images, archives caches parsed indexes by their manifest text, and the two
// totals enforce budgets across all roles.
struct LoadingState {
  std::filesystem::path root;
  WalkerVisualProfile profile;
  std::map<std::pair<std::string, std::uint32_t>, std::size_t> picture_slots;
  std::map<std::string, Sg3Archive> archives;
  std::uint64_t rgba_total = 0;
  std::size_t frame_total = 0;
};

// The budget is checked before any file work. The subtraction cannot wrap because rgba_total never
// exceeds rgba_budget. Example: a 100×100 image costs 40,000 bytes.
std::size_t decode_picture(LoadingState& state, const std::string& archive_text, const Sg3Archive& archive,
                           std::uint32_t image_index) {
  const Sg3Image& record = archive.images[image_index];
  const std::uint64_t size = std::uint64_t(record.width) * std::uint64_t(record.height) * 4;
  if (size > support::rgba_budget - state.rgba_total) {
    fail("walker RGBA budget exceeded");
  }
  // The archive and its .555 file are both confined to the root before load_sg3_image reads them
  // itself; the canonical archive path is passed on, so the bitmap resolves beside the real
  // archive.
  const auto archive_path = checked_file(state.root, state.root / archive_text);
  const Sg3BitmapLocation bitmap = resolve_sg3_image_bitmap(archive_path, archive, record);
  if (bitmap.status != Sg3BitmapStatus::Resolved) {
    fail("walker .555 source unresolved or unsafe");
  }
  checked_file(state.root, bitmap.path);
  // Alpha is neither ignored nor readdressed, so only images without alpha or with the verified
  // alpha profile load.
  RgbaImage picture = load_sg3_image(Sg3ImageRequest{archive_path, image_index, false, std::nullopt});
  // pixels.size() is compared with the RGBA byte count that the budget was charged for.
  if (picture.width != record.width || picture.height != record.height || picture.pixels.size() != size) {
    fail("walker decoded dimensions differ from SG3 metadata");
  }
  state.rgba_total += size;
  const std::size_t slot = state.profile.images.size();
  state.picture_slots.emplace(std::pair(archive_text, image_index), slot);
  state.profile.images.push_back(std::move(picture));
  return slot;
}

// All manifest fields of the frame are validated before its archive is opened, its record is
// checked, and its picture is decoded or reused.
WalkerFrame read_frame(LoadingState& state, const json& element, std::map<std::string, std::size_t>& aliases,
                       std::size_t frame_index) {
  if (!element.is_object()) {
    fail("walker frame must be an object");
  }
  WalkerFrame frame;
  frame.alias = bounded_string(element, "alias", 64);
  frame.archive = bounded_string(element, "archive", 4096);
  switch (support::archive_path_shape(frame.archive)) {
    case support::ArchivePathShape::NotRelativeSg3:
      fail("walker archive path must be a relative .sg3 path");
    case support::ArchivePathShape::Traversal:
      fail("walker archive path traversal rejected");
    case support::ArchivePathShape::Valid:
      break;
  }

  const auto index = element.find("image_index");
  if (index == element.end() || !support::is_non_negative_integer(*index)) {
    fail("walker image_index must be a physical nonnegative record");
  }
  const std::uint64_t index_value = index->get<std::uint64_t>();
  // The range is checked before the narrowing cast.
  if (index_value > 0xFFFFFFFFu) {
    fail("walker physical image_index exceeds uint32 range");
  }
  if (index_value == 0) {
    fail("walker dummy record zero rejected");
  }
  frame.image_index = static_cast<std::uint32_t>(index_value);

  const auto foot = element.find("foot_anchor");
  if (foot == element.end() || !foot->is_array() || foot->size() != 2) {
    fail("walker foot_anchor must contain x,y");
  }
  frame.foot_anchor_x = anchor((*foot)[0]);
  frame.foot_anchor_y = anchor((*foot)[1]);

  // The alias map belongs to the current role, so different roles may reuse an alias; frame_index
  // is the frame's position in role.frames.
  if (!aliases.emplace(frame.alias, frame_index).second) {
    fail("duplicate walker frame alias: " + frame.alias);
  }

  // Archives are cached by the manifest's text, so many frames that name one archive parse it
  // once.
  auto archive = state.archives.find(frame.archive);
  if (archive == state.archives.end()) {
    const auto archive_path = checked_file(state.root, state.root / frame.archive);
    archive = state.archives.emplace(frame.archive, read_sg3_archive(archive_path)).first;
  }
  if (frame.image_index >= archive->second.images.size()) {
    fail("walker physical image_index outside SG3 table");
  }
  const Sg3Image& record = archive->second.images[frame.image_index];
  // Only Sprite records with data, no mirror and a positive size pass.
  if (classify_sg3_image_type(record.type) != Sg3ImageKind::Sprite || record.data_length == 0 ||
      record.mirror_offset != 0 || record.width < 1 || record.height < 1) {
    fail("walker frame has unsupported sprite/mirror layout");
  }

  // Frames that name the same record share one decoded picture, and the budget is charged only
  // once for it.
  const auto known = state.picture_slots.find(std::pair(frame.archive, frame.image_index));
  frame.image_slot = known != state.picture_slots.end()
                         ? known->second
                         : decode_picture(state, frame.archive, archive->second, frame.image_index);
  return frame;
}

std::size_t alias_index(const std::map<std::string, std::size_t>& aliases, const std::string& alias,
                        const char* missing_message) {
  const auto found = aliases.find(alias);
  if (found == aliases.end()) {
    fail(missing_message);
  }
  return found->second;
}

// A body that is not an object fails at the ticks check, which runs first; accepted values are 1
// to 1000.
WalkerRoleVisual read_role(LoadingState& state, const json& body) {
  const json* ticks = nullptr;
  if (body.is_object()) {
    const auto found = body.find("ticks_per_frame");
    ticks = found != body.end() ? &*found : nullptr;
  }
  if (ticks == nullptr || !support::is_non_negative_integer(*ticks)) {
    fail("walker ticks_per_frame must be positive");
  }
  const std::uint64_t ticks_value = ticks->get<std::uint64_t>();
  if (ticks_value < 1 || ticks_value > 1000) {
    fail("walker ticks_per_frame outside 1..1000");
  }
  WalkerRoleVisual role;
  role.ticks_per_frame = static_cast<std::uint32_t>(ticks_value);
  role.evidence = bounded_string(body, "evidence", 512);

  const auto frames = body.find("frames");
  // frame_total never exceeds frame_limit, so the subtraction cannot wrap. Example: if a first
  // role has 200 frames, the next may have at most 56.
  if (frames == body.end() || !frames->is_array() || frames->empty() ||
      frames->size() > frame_limit - state.frame_total) {
    fail("walker total frames must contain 1..256 aliases");
  }
  state.frame_total += frames->size();
  std::map<std::string, std::size_t> aliases;
  role.frames.reserve(frames->size());
  for (const json& element : *frames) {
    role.frames.push_back(read_frame(state, element, aliases, role.frames.size()));
  }

  const auto clips = body.find("clips");
  if (clips == body.end() || !clips->is_object()) {
    fail("walker clips missing");
  }
  bool any_clip = false;
  // Direction keys that are absent are skipped and other keys in clips are ignored; an alias may
  // appear more than once in a clip and resolves to its frame index.
  for (std::size_t direction = 0; direction < direction_keys.size(); ++direction) {
    const auto clip = clips->find(direction_keys[direction]);
    if (clip == clips->end()) {
      continue;
    }
    if (!clip->is_array() || clip->empty() || clip->size() > clip_limit) {
      fail("walker clip must contain 1..64 frames");
    }
    for (const json& alias : *clip) {
      if (!alias.is_string()) {
        fail("walker clip alias must be a string");
      }
      role.clips[direction].push_back(
          alias_index(aliases, alias.get_ref<const std::string&>(), "walker clip references missing alias"));
    }
    any_clip = true;
  }
  if (!any_clip) {
    fail("walker profile has no mapped moving direction");
  }
  // The idle alias must name a frame of this role.
  role.idle = alias_index(aliases, bounded_string(body, "idle", 64), "walker idle frame alias missing");
  return role;
}

// Keys match exactly, including case.
std::optional<WalkerVisualRole> role_of_key(const std::string& key) {
  if (key == "clay") return WalkerVisualRole::Clay;
  if (key == "pottery") return WalkerVisualRole::Pottery;
  if (key == "household") return WalkerVisualRole::Household;
  return std::nullopt;
}

json read_manifest(const std::filesystem::path& profile_path) {
  // Throwing queries: a missing file is reported below, any other failure (a permission
  // error, say) as the file-system library's own error.
  const auto status = std::filesystem::status(profile_path);
  // The size is checked against 1 MiB before any byte is parsed.
  if (!std::filesystem::is_regular_file(status) ||
      std::filesystem::file_size(profile_path) > support::manifest_size_limit) {
    fail("walker manifest missing or exceeds 1 MiB");
  }
  std::ifstream stream(profile_path, std::ios::binary);
  if (!stream.is_open()) {
    fail("walker manifest cannot be read");
  }
  return support::parse_rejecting_duplicate_keys(stream, "duplicate walker manifest key");
}

}  // namespace

std::string_view walker_role_name(WalkerVisualRole role) {
  switch (role) {
    case WalkerVisualRole::Clay:
      return "clay";
    case WalkerVisualRole::Pottery:
      return "pottery";
    case WalkerVisualRole::Household:
      return "household";
  }
  return "unknown";
}

// The data root is canonicalised first, but the manifest path itself is not confined to it. Schema
// 1 holds a single clay role at the top level, and schema 2 holds a "roles" object.
WalkerVisualProfile load_walker_visual_profile(const std::filesystem::path& data_root,
                                               const std::filesystem::path& profile_path) {
  auto root = support::canonical_data_root(data_root);
  if (!root) {
    fail("walker data root invalid");
  }
  const json manifest = read_manifest(profile_path);

  // Short-circuit order makes sure value() runs only on an object.
  const auto version = manifest.is_object() ? manifest.find("schema_version") : manifest.end();
  if (!manifest.is_object() || version == manifest.end() || !support::is_integer(*version) ||
      manifest.value("mode", std::string()) != "curated_walker_preview") {
    fail("unsupported walker visual profile schema/mode");
  }
  // A value such as 1.0 has already failed is_integer, so only integral 1 or 2 reach this point.
  const bool version_one = *version == 1;
  if (!version_one && *version != 2) {
    fail("unsupported walker visual profile schema version");
  }

  LoadingState state;
  state.root = *std::move(root);
  state.profile.schema_version = version_one ? 1 : 2;
  if (version_one) {
    if (manifest.value("role", std::string()) != "clay") {
      fail("schema-1 walker role must be clay");
    }
    // Under schema 1 the other role slots keep their default values.
    state.profile.roles[static_cast<std::size_t>(WalkerVisualRole::Clay)] = read_role(state, manifest);
  } else {
    const auto roles = manifest.find("roles");
    // The object may hold at most walker_role_count members.
    if (roles == manifest.end() || !roles->is_object() || roles->empty() || roles->size() > walker_role_count) {
      fail("walker roles must contain 1..3 roles");
    }
    // Object members iterate in ascending byte order of their keys, which fixes the
    // order in which pictures are decoded and numbered.
    for (const auto& [key, body] : roles->items()) {
      const auto role = role_of_key(key);
      if (!role) {
        fail("unknown walker visual role: " + key);
      }
      state.profile.roles[static_cast<std::size_t>(*role)] = read_role(state, body);
    }
  }
  return std::move(state.profile);
}

}  // namespace dunmarrow::assets
