// Image loading: payload layout, .555 file resolution, range reads and decoding.
#include "assets/sg3_image_loader.h"

#include <stdexcept>
#include <system_error>

#include "assets/asset_files.h"
#include "assets/sg3_decoders.h"

namespace dunmarrow::assets {

namespace fs = std::filesystem;

namespace {

// Every failure outcome carries an empty path, so a caller must test the status and never get a
// usable path by mistake; the label is either a status word or "group:<index>".
Sg3BitmapLocation unresolved(Sg3BitmapStatus status, std::string label) {
  return Sg3BitmapLocation{fs::path(), std::move(label), status};
}

// A locale-free ASCII test, used to spot a drive prefix such as "C:" that a POSIX std::filesystem
// does not treat as a root name.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only 'A' to 'Z' are changed; every other byte passes through, so ".BMP" matches ".bmp" but
// non-ASCII letters are compared as raw bytes.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// The checks run in a fixed order: the option conflict first, then images without alpha (colour
// only, policy None, still verified), then ignored alpha, then diagnostic addressing, then the
// single automatic profile. Anything left falls to Unverified with no alpha range, and
// load_sg3_image_with_source refuses that case.
Sg3PayloadLayout sg3_payload_layout(std::uint32_t version, const Sg3Image& image, bool ignore_alpha,
                                    std::optional<AlphaAddressing> addressing) {
  Sg3PayloadLayout layout;
  layout.color_offset = image.offset;
  layout.color_length = image.data_length;
  // This comes before the alpha_length test, so contradictory options throw even for an image that
  // has no alpha.
  if (ignore_alpha && addressing) {
    throw std::invalid_argument("--ignore-alpha conflicts with --alpha-addressing");
  }
  if (image.alpha_length == 0) {
    if (addressing) throw std::invalid_argument("diagnostic alpha addressing requires an alpha-bearing image");
    return layout;
  }
  // Leaving alpha empty makes the loader skip the mask, so the image keeps whatever A bytes the
  // colour decoder wrote.
  if (ignore_alpha) {
    layout.policy = AlphaPolicy::IgnoredDiagnostic;
    layout.alpha_layout_verified = false;
    return layout;
  }
  // Every sum of record fields is taken in 64 bits so that no 32-bit wrap can pass.
  const std::uint64_t offset = image.offset;
  const std::uint64_t data_length = image.data_length;
  // Every diagnostic range is marked unverified. Example for Contiguous: offset 1000 and
  // data_length 400 put the alpha stream at 1400.
  if (addressing) {
    layout.alpha_layout_verified = false;
    switch (*addressing) {
      case AlphaAddressing::Contiguous:
        layout.policy = AlphaPolicy::DiagnosticContiguous;
        layout.alpha = ByteRange{offset + data_length, image.alpha_length};
        break;
      case AlphaAddressing::Legacy:
        layout.policy = AlphaPolicy::DiagnosticLegacy;
        // Legacy moves both streams back by external_flag. Example: offset 1000, external_flag 1
        // and data_length 400 read colour from 999 and alpha from 1399; the guard stops the
        // unsigned subtraction from wrapping.
        if (offset < image.external_flag) throw std::invalid_argument("diagnostic legacy color offset is negative");
        layout.color_offset = offset - image.external_flag;
        layout.alpha = ByteRange{offset - image.external_flag + data_length, image.alpha_length};
        break;
      case AlphaAddressing::Spec:
        layout.policy = AlphaPolicy::DiagnosticSpec;
        // Spec takes the record's alpha_offset exactly as stored.
        layout.alpha = ByteRange{image.alpha_offset, image.alpha_length};
        break;
    }
    return layout;
  }
  // Example: offset 1000 and data_length 400 match only when alpha_offset is 1800, and
  // alpha_length bytes are then read from 1400.
  if (version == 214 && image.type == 256 && image.external_flag == 0 &&
      offset + 2 * data_length == image.alpha_offset) {
    // The stream is read right after the colour bytes, one colour length before the
    // declared alpha_offset.
    layout.policy = AlphaPolicy::InternalV214Type256Contiguous;
    layout.alpha = ByteRange{offset + data_length, image.alpha_length};
    return layout;
  }
  // Any other alpha-bearing arrangement gets no alpha range at all.
  layout.policy = AlphaPolicy::Unverified;
  layout.alpha_layout_verified = false;
  return layout;
}

// External flag 0 means the archive's own name with .555, for example "data/C3.sg3" becomes
// "data/C3.555". Flag 1 takes the bitmap named by the bounds-checked group, and any other flag
// gets a status.
Sg3BitmapLocation resolve_sg3_image_bitmap(const fs::path& archive_path, const Sg3Archive& archive,
                                           const Sg3Image& image) {
  if (image.external_flag == 0) {
    // Only the path is derived here; nothing checks that the file exists.
    return Sg3BitmapLocation{fs::path(archive_path).replace_extension(".555").lexically_normal(), "internal",
                             Sg3BitmapStatus::Resolved};
  }
  if (image.external_flag == 1) {
    if (image.group_id < archive.groups.size()) {
      return resolve_sg3_group_bitmap(archive_path, archive.groups[image.group_id], image.group_id);
    }
    return unresolved(Sg3BitmapStatus::InvalidGroup, "invalid_group");
  }
  return unresolved(Sg3BitmapStatus::UnknownExternalFlag, "unknown_external_flag");
}

Sg3BitmapLocation resolve_sg3_group_bitmap(const fs::path& archive_path, const Sg3Group& group,
                                           std::uint32_t group_index) {
  const std::string label = "group:" + std::to_string(group_index);
  std::string name = group.name;
  // Backslashes are converted first, so "..\\x.bmp" splits into components on every platform and
  // the ".." test below sees it.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  const auto unsafe = [&] { return unresolved(Sg3BitmapStatus::UnsafeRelativeName, label); };
  if (name.empty()) return unsafe();
  fs::path relative(name);
  if (relative.has_root_directory() || relative.has_root_name()) return unsafe();
  // "C:x.bmp" has no root directory, and on POSIX no root name, so a drive prefix is caught here
  // explicitly.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return unsafe();
  for (const fs::path& component : relative) {
    if (component == "..") return unsafe();
  }
  // Example: "Sprites\\Walker.BMP" becomes "Sprites/Walker.555", while a ".png" name gets
  // UnresolvedName rather than UnsafeRelativeName.
  if (ascii_lower(relative.extension().string()) != ".bmp") {
    return unresolved(Sg3BitmapStatus::UnresolvedName, label);
  }
  relative.replace_extension(".555");

  std::error_code error;
  // The error_code overloads keep file-system failures as statuses instead of exceptions.
  const fs::path absolute_archive = fs::absolute(archive_path, error);
  if (error) return unsafe();
  const fs::path folder = absolute_archive.parent_path();
  const fs::path candidate = folder / relative;
  // Canonical forms follow symbolic links, so a link that leaves the folder is refused.
  const fs::path canonical_folder = fs::weakly_canonical(folder, error);
  if (error) return unsafe();
  // weakly_canonical accepts a path whose tail does not exist, so a missing .555 file still
  // resolves here; its existence is checked only when it is opened.
  const fs::path canonical_candidate = fs::weakly_canonical(candidate, error);
  if (error || !files::remains_under(canonical_folder, canonical_candidate)) return unsafe();
  // The lexical candidate is returned, not the canonical form, so callers open the path through
  // any link that stays inside the folder.
  return Sg3BitmapLocation{candidate.lexically_normal(), label, Sg3BitmapStatus::Resolved};
}

// The steps run in order: make the path absolute, parse the index, validate the selection, resolve
// and size the bitmap, compute the layout, refuse unverified alpha, read and decode the colour
// bytes, then read and apply the alpha mask.
LoadedSg3Image load_sg3_image_with_source(const Sg3ImageRequest& request) {
  std::error_code error;
  const fs::path archive_path = fs::absolute(request.archive, error);
  if (error) throw Sg3LoadError("cannot resolve SG3 archive path: " + error.message());
  const Sg3Archive archive = read_sg3_archive(archive_path);
  if (request.image_index >= archive.images.size()) {
    throw Sg3LoadError("selected image index " + std::to_string(request.image_index) +
                       " is outside the SG3 image table");
  }
  const Sg3Image& image = archive.images[request.image_index];
  const Sg3ImageKind kind = classify_sg3_image_type(image.type);
  if (kind == Sg3ImageKind::Unsupported) {
    throw Sg3DecodeError("unsupported SG3 image type " + std::to_string(image.type));
  }
  if (image.width < 1 || image.height < 1) {
    throw Sg3DecodeError("selected image has non-positive width or height");
  }
  // The group index is checked for internal images too, even though their bitmap path never uses
  // the group.
  if (image.group_id >= archive.groups.size()) {
    throw Sg3LoadError("selected image has an out-of-range group ID");
  }
  // Plain images read exactly the size that width and height require, not data_length; run-length
  // kinds read data_length bytes.
  const std::uint64_t color_length =
      kind == Sg3ImageKind::Plain ? required_uncompressed_payload_size(image) : image.data_length;

  Sg3BitmapLocation source = resolve_sg3_image_bitmap(archive_path, archive, image);
  if (source.status != Sg3BitmapStatus::Resolved) {
    throw Sg3LoadError("selected image .555 path cannot be resolved: " +
                       std::string(sg3_bitmap_status_name(source.status)));
  }
  // The size is taken before any read so that each range can be checked against it.
  const std::uint64_t file_size = files::regular_file_size(source.path, "selected .555 bitmap");
  std::ifstream stream = files::open_binary(source.path);
  if (!stream.is_open()) throw Sg3LoadError("cannot open selected .555 bitmap file");

  const Sg3PayloadLayout layout =
      sg3_payload_layout(archive.version, image, request.ignore_alpha, request.alpha_addressing);
  // Diagnostic addressing always sets a range, so in practice this refuses only the Unverified
  // policy.
  if (image.alpha_length != 0 && !request.ignore_alpha && !layout.alpha) {
    throw Sg3LoadError(
        "unverified SG3 alpha profile (version/type/external flag or raw offset relation); use "
        "--alpha-addressing only for diagnosis");
  }

  // The offset comes from the layout, which Legacy can shift, but the length is the one computed
  // here rather than layout.color_length.
  const std::vector<std::uint8_t> color =
      files::read_bitmap_range(stream, file_size, layout.color_offset, color_length, "data");
  LoadedSg3Image loaded;
  switch (kind) {
    case Sg3ImageKind::Plain:
      loaded.image = decode_uncompressed_rgba(image, color);
      break;
    case Sg3ImageKind::Sprite:
      loaded.image = decode_omega_color_rgba(color, static_cast<std::uint16_t>(image.width),
                                             static_cast<std::uint16_t>(image.height));
      break;
    case Sg3ImageKind::Isometric:
      loaded.image = decode_isometric_rgba(image, color);
      break;
    // Unsupported kinds were already rejected above, so this branch only guards the switch.
    case Sg3ImageKind::Unsupported:
      throw std::logic_error("unsupported image kind reached the decoder choice");
  }
  // The mask writes only A bytes into the decoded pixels, so it must follow colour decoding.
  if (layout.alpha) {
    const std::vector<std::uint8_t> alpha =
        files::read_bitmap_range(stream, file_size, layout.alpha->offset, layout.alpha->length, "alpha");
    apply_omega_alpha_mask(alpha, loaded.image);
  }
  loaded.source = std::move(source);
  return loaded;
}

// The resolved source location is discarded.
RgbaImage load_sg3_image(const Sg3ImageRequest& request) {
  return load_sg3_image_with_source(request).image;
}

std::string_view alpha_policy_name(AlphaPolicy policy) {
  switch (policy) {
    case AlphaPolicy::None:
      return "none";
    case AlphaPolicy::InternalV214Type256Contiguous:
      return "internal_v214_type256_contiguous";
    case AlphaPolicy::Unverified:
      return "unverified";
    case AlphaPolicy::IgnoredDiagnostic:
      return "ignored_diagnostic";
    case AlphaPolicy::DiagnosticSpec:
      return "diagnostic_spec";
    case AlphaPolicy::DiagnosticContiguous:
      return "diagnostic_contiguous";
    case AlphaPolicy::DiagnosticLegacy:
      return "diagnostic_legacy";
  }
  // Reached only for values outside the enumerators.
  return "unknown";
}

std::string_view sg3_bitmap_status_name(Sg3BitmapStatus status) {
  switch (status) {
    case Sg3BitmapStatus::Resolved:
      return "resolved";
    case Sg3BitmapStatus::UnresolvedName:
      return "unresolved_name";
    case Sg3BitmapStatus::UnsafeRelativeName:
      return "unsafe_relative_name";
    case Sg3BitmapStatus::InvalidGroup:
      return "invalid_group";
    case Sg3BitmapStatus::UnknownExternalFlag:
      return "unknown_external_flag";
  }
  return "unknown_resolution_status";
}

}  // namespace dunmarrow::assets
