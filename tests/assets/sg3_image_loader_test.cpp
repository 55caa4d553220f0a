// Tests of payload layout, .555 resolution and image loading over written archives.
#include "assets/sg3_image_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "fixtures/sg3_writer.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::assets {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Builds deterministic 15-bit colour values and then writes the transparent key at index 3 and
// every 11th index after it. For example, count 15 keys indices 3 and 14. This puts keyed pixels
// into every decoded picture.
std::vector<std::uint16_t> source_pixels(std::size_t count) {
  std::vector<std::uint16_t> pixels(count);
  // The 0x7FFF mask keeps each generated value inside 15 bits.
  for (std::size_t k = 0; k < count; ++k) pixels[k] = static_cast<std::uint16_t>((k * 40503u + 17) & 0x7FFF);
  for (std::size_t k = 3; k < count; k += 11) pixels[k] = fixtures::rgb555_key;
  return pixels;
}

// Type defaults to 256 and the external flag to 0. Together with the doubled offset relation, this
// is the combination the "proven" row needs. Callers override only what a row varies.
Sg3Image alpha_record(std::uint32_t offset, std::uint32_t data_length, std::uint32_t alpha_offset,
                      std::uint32_t alpha_length, std::uint16_t type = 256, std::uint8_t external_flag = 0) {
  Sg3Image image;
  image.type = type;
  image.offset = offset;
  image.data_length = data_length;
  image.alpha_offset = alpha_offset;
  image.alpha_length = alpha_length;
  image.external_flag = external_flag;
  return image;
}

// Holds the inputs to sg3_payload_layout and the expected result of one case. An empty alpha means
// the layout must carry no alpha range at all.
struct LayoutCase {
  const char* name;
  std::uint32_t version;
  Sg3Image image;
  bool ignore_alpha;
  std::optional<AlphaAddressing> addressing;
  AlphaPolicy policy;
  std::uint64_t color_offset;
  std::optional<ByteRange> alpha;
};

TEST(Sg3ImageLoaderTest, ChoosesThePayloadLayout) {
  // Each row is traced from record offset 1000 and data_length 500. In "proven", version 214, type
  // 256 and internal flag 0 hold, and alpha_offset 2000 equals 1000 + 2 × 500, so alpha is read
  // right after the colour at 1500. With alpha_offset 1500 the doubled relation fails. External
  // flag 1 or type 257 also fails even when the offsets match. Each failure gives Unverified with
  // no alpha range. "spec" takes alpha_offset 1700 as written. "legacy external" moves the colour
  // and alpha starts back by one byte, to 999 and 1499.
  const std::vector<LayoutCase> cases = {
      {"proven", 214, alpha_record(1000, 500, 2000, 40), false, {}, AlphaPolicy::InternalV214Type256Contiguous, 1000,
       ByteRange{1500, 40}},
      {"declared offset not doubled", 214, alpha_record(1000, 500, 1500, 40), false, {}, AlphaPolicy::Unverified, 1000,
       {}},
      {"version 213", 213, alpha_record(1000, 500, 0, 0), false, {}, AlphaPolicy::None, 1000, {}},
      {"external", 214, alpha_record(1000, 500, 2000, 40, 256, 1), false, {}, AlphaPolicy::Unverified, 1000, {}},
      {"type 257", 214, alpha_record(1000, 500, 2000, 40, 257), false, {}, AlphaPolicy::Unverified, 1000, {}},
      // 0x80000000 + 2 x 0x80000000 wraps to 0x80000000 in 32 bits; in 64 bits it does not match.
      {"no 32-bit wrap", 214, alpha_record(0x80000000, 0x80000000, 0x80000000, 4), false, {}, AlphaPolicy::Unverified,
       0x80000000, {}},
      {"ignored", 214, alpha_record(1000, 500, 2000, 40), true, {}, AlphaPolicy::IgnoredDiagnostic, 1000, {}},
      {"ignored without alpha", 214, alpha_record(1000, 500, 0, 0), true, {}, AlphaPolicy::None, 1000, {}},
      {"spec", 214, alpha_record(1000, 500, 1700, 40), false, AlphaAddressing::Spec, AlphaPolicy::DiagnosticSpec, 1000,
       ByteRange{1700, 40}},
      {"contiguous in 64 bits", 214, alpha_record(0xFFFFFFFF, 0xFFFFFFFF, 0, 8), false, AlphaAddressing::Contiguous,
       AlphaPolicy::DiagnosticContiguous, 0xFFFFFFFF, ByteRange{0x1FFFFFFFEull, 8}},
      {"legacy internal", 214, alpha_record(1000, 500, 0, 40), false, AlphaAddressing::Legacy,
       AlphaPolicy::DiagnosticLegacy, 1000, ByteRange{1500, 40}},
      {"legacy external", 214, alpha_record(1000, 500, 0, 40, 256, 1), false, AlphaAddressing::Legacy,
       AlphaPolicy::DiagnosticLegacy, 999, ByteRange{1499, 40}},
  };
  for (const LayoutCase& row : cases) {
    SCOPED_TRACE(row.name);
    const Sg3PayloadLayout layout = sg3_payload_layout(row.version, row.image, row.ignore_alpha, row.addressing);
    EXPECT_EQ(layout.policy, row.policy);
    EXPECT_EQ(layout.color_offset, row.color_offset);
    // Colour length is never changed by the policy: every row expects the record's data_length
    // unchanged.
    EXPECT_EQ(layout.color_length, row.image.data_length);
    ASSERT_EQ(layout.alpha.has_value(), row.alpha.has_value());
    if (row.alpha) {
      EXPECT_EQ(layout.alpha->offset, row.alpha->offset);
      EXPECT_EQ(layout.alpha->length, row.alpha->length);
    }
    // Only None and the proven internal policy count as verified. Ignored, unverified and every
    // diagnostic override leave alpha_layout_verified false, even when they produce a range.
    const bool verified = row.policy == AlphaPolicy::None || row.policy == AlphaPolicy::InternalV214Type256Contiguous;
    EXPECT_EQ(layout.alpha_layout_verified, verified);
  }

  // The record has no alpha, yet the conflict message wins. This shows that ignore_alpha combined
  // with an addressing override is refused before the alpha-bearing check.
  EXPECT_THROW_MSG(sg3_payload_layout(214, alpha_record(0, 1, 0, 0), true, AlphaAddressing::Spec),
                   std::invalid_argument, "--ignore-alpha conflicts with --alpha-addressing");
  // alpha_length 0 with an override and without ignore_alpha reaches the alpha-bearing check.
  EXPECT_THROW_MSG(sg3_payload_layout(214, alpha_record(0, 1, 0, 0), false, AlphaAddressing::Spec),
                   std::invalid_argument, "diagnostic alpha addressing requires an alpha-bearing image");
  // Legacy addressing on an external record moves the colour start back one byte. Offset 0 would
  // become -1, so the call throws instead.
  EXPECT_THROW_MSG(sg3_payload_layout(214, alpha_record(0, 1, 0, 4, 256, 1), false, AlphaAddressing::Legacy),
                   std::invalid_argument, "diagnostic legacy color offset is negative");
}

// Each enumerator has a fixed snake_case name. A value outside the enum falls back to a per-enum
// string, and the two fallbacks differ: "unknown" versus "unknown_resolution_status".
TEST(Sg3ImageLoaderTest, NamesPoliciesAndStatuses) {
  EXPECT_EQ(alpha_policy_name(AlphaPolicy::None), "none");
  EXPECT_EQ(alpha_policy_name(AlphaPolicy::InternalV214Type256Contiguous), "internal_v214_type256_contiguous");
  EXPECT_EQ(alpha_policy_name(AlphaPolicy::Unverified), "unverified");
  EXPECT_EQ(alpha_policy_name(AlphaPolicy::IgnoredDiagnostic), "ignored_diagnostic");
  EXPECT_EQ(alpha_policy_name(AlphaPolicy::DiagnosticSpec), "diagnostic_spec");
  EXPECT_EQ(alpha_policy_name(AlphaPolicy::DiagnosticContiguous), "diagnostic_contiguous");
  EXPECT_EQ(alpha_policy_name(AlphaPolicy::DiagnosticLegacy), "diagnostic_legacy");
  EXPECT_EQ(alpha_policy_name(static_cast<AlphaPolicy>(7)), "unknown");
  EXPECT_EQ(sg3_bitmap_status_name(Sg3BitmapStatus::Resolved), "resolved");
  EXPECT_EQ(sg3_bitmap_status_name(Sg3BitmapStatus::UnresolvedName), "unresolved_name");
  EXPECT_EQ(sg3_bitmap_status_name(Sg3BitmapStatus::UnsafeRelativeName), "unsafe_relative_name");
  EXPECT_EQ(sg3_bitmap_status_name(Sg3BitmapStatus::InvalidGroup), "invalid_group");
  EXPECT_EQ(sg3_bitmap_status_name(Sg3BitmapStatus::UnknownExternalFlag), "unknown_external_flag");
  EXPECT_EQ(sg3_bitmap_status_name(static_cast<Sg3BitmapStatus>(5)), "unknown_resolution_status");
}

// A trailing .bmp, matched in any letter case, is replaced by .555, and backslashes act as
// separators. The result sits below the archive's folder (DATA), not the temp root. A name without
// .bmp is UnresolvedName. An empty name is refused, and so are "..\\x.bmp", drive-relative, rooted
// and climbing names like "sub/../../x.bmp" (sub/.. returns to DATA, then .. leaves it); all four
// give UnsafeRelativeName. The archive file is never written, so resolution here works from the
// path text alone.
TEST(Sg3ImageLoaderTest, ResolvesGroupBitmapsBelowTheArchiveFolder) {
  testing::TempDir dir;
  const fs::path archive = dir.path() / "DATA/a.sg3";
  struct GroupName {
    const char* name;
    Sg3BitmapStatus status;
    const char* relative_path;  // below DATA when resolved
  };
  const std::vector<GroupName> cases = {
      {"Tiles.BMP", Sg3BitmapStatus::Resolved, "Tiles.555"},
      {"tiles.bmp", Sg3BitmapStatus::Resolved, "tiles.555"},
      {"sub/Tiles.bmp", Sg3BitmapStatus::Resolved, "sub/Tiles.555"},
      {"sub\\Deep\\x.Bmp", Sg3BitmapStatus::Resolved, "sub/Deep/x.555"},
      {"./x.bmp", Sg3BitmapStatus::Resolved, "x.555"},
      {"tiles.png", Sg3BitmapStatus::UnresolvedName, ""},
      {"tiles", Sg3BitmapStatus::UnresolvedName, ""},
      {"", Sg3BitmapStatus::UnsafeRelativeName, ""},
      {"..\\x.bmp", Sg3BitmapStatus::UnsafeRelativeName, ""},
      {"sub/../../x.bmp", Sg3BitmapStatus::UnsafeRelativeName, ""},
      {"C:x.bmp", Sg3BitmapStatus::UnsafeRelativeName, ""},
      {"/etc/x.bmp", Sg3BitmapStatus::UnsafeRelativeName, ""},
      {"\\x.bmp", Sg3BitmapStatus::UnsafeRelativeName, ""},
  };
  for (const GroupName& row : cases) {
    SCOPED_TRACE(row.name);
    Sg3Group group;
    group.name = row.name;
    // The index argument (7) only feeds the label, which is "group:7" whatever the status.
    const Sg3BitmapLocation location = resolve_sg3_group_bitmap(archive, group, 7);
    EXPECT_EQ(location.status, row.status);
    EXPECT_EQ(location.label, "group:7");
    if (row.status == Sg3BitmapStatus::Resolved) {
      EXPECT_EQ(location.path, dir.path() / "DATA" / row.relative_path);
    } else {
      // Every unresolved status comes with an empty path.
      EXPECT_TRUE(location.path.empty());
    }
  }
}

// Resolution also looks at links on disk. A file link or a directory link whose target lies
// outside DATA is refused as UnsafeRelativeName. This holds even when the final .555 does not
// exist, as with linked/x.555. A link whose target stays inside DATA resolves.
TEST(Sg3ImageLoaderTest, GroupBitmapLinksMustStayBelowTheArchiveFolder) {
  testing::TempDir dir;
  const fs::path archive = dir.path() / "DATA/a.sg3";
  dir.write("outside.555", "x");
  dir.write("DATA/real.555", "x");
  // away.555 sits in DATA but points one level up, to outside.555 in the temp root.
  fs::create_symlink(dir.path() / "outside.555", dir.path() / "DATA/away.555");
  fs::create_symlink(dir.path() / "DATA/real.555", dir.path() / "DATA/near.555");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "DATA/linked");

  Sg3Group group;
  group.name = "away.bmp";
  EXPECT_EQ(resolve_sg3_group_bitmap(archive, group, 0).status, Sg3BitmapStatus::UnsafeRelativeName);
  group.name = "linked/x.bmp";
  EXPECT_EQ(resolve_sg3_group_bitmap(archive, group, 0).status, Sg3BitmapStatus::UnsafeRelativeName);
  group.name = "near.bmp";
  const Sg3BitmapLocation near = resolve_sg3_group_bitmap(archive, group, 0);
  EXPECT_EQ(near.status, Sg3BitmapStatus::Resolved);
  EXPECT_EQ(near.path, dir.path() / "DATA/near.555");  // the link's own path, not its target
}

TEST(Sg3ImageLoaderTest, ResolvesImageBitmaps) {
  Sg3Archive archive;
  archive.groups.resize(2);
  archive.groups[1].name = "G.bmp";
  Sg3Image image;
  const fs::path path = "/data/DATA/./x.SG3";
  const Sg3BitmapLocation internal = resolve_sg3_image_bitmap(path, archive, image);
  EXPECT_EQ(internal.status, Sg3BitmapStatus::Resolved);
  EXPECT_EQ(internal.label, "internal");
  EXPECT_EQ(internal.path, fs::path("/data/DATA/x.555"));

  image.external_flag = 1;
  image.group_id = 1;
  EXPECT_EQ(resolve_sg3_image_bitmap(path, archive, image).label, "group:1");
  image.group_id = 2;
  const Sg3BitmapLocation invalid = resolve_sg3_image_bitmap(path, archive, image);
  EXPECT_EQ(invalid.status, Sg3BitmapStatus::InvalidGroup);
  EXPECT_EQ(invalid.label, "invalid_group");
  image.external_flag = 2;
  const Sg3BitmapLocation unknown = resolve_sg3_image_bitmap(path, archive, image);
  EXPECT_EQ(unknown.status, Sg3BitmapStatus::UnknownExternalFlag);
  EXPECT_EQ(unknown.label, "unknown_external_flag");
  EXPECT_TRUE(unknown.path.empty());
}

// One archive with an image of every kind, alpha arrangements and a group bitmap.
struct SampleArchive {
  testing::TempDir dir;
  fs::path archive;
  // 5 × 3 plain image, decoded without alpha.
  std::vector<std::uint16_t> plain = source_pixels(5 * 3);
  std::vector<std::uint16_t> sprite = source_pixels(9 * 4);
  // One optional alpha value per sprite pixel; nullopt entries have no alpha byte of their own.
  std::vector<std::optional<std::uint8_t>> alpha;
  fixtures::IsometricShape shape{58, 40, 1, 30};
  // tiles and overlay both cover the whole 58 × 40 picture, one entry per pixel.
  std::vector<std::uint16_t> tiles = source_pixels(58 * 40);
  std::vector<std::uint16_t> overlay;

  // Entries are listed in a fixed order, because the tests select images by their table index 0–4.
  SampleArchive() {
    for (std::size_t k = 0; k < sprite.size(); ++k) {
      // Every fourth sprite pixel (k % 4 == 0) gets no alpha; the rest get k % 33.
      alpha.push_back(k % 4 == 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(k % 33)));
    }
    overlay.assign(tiles.size(), fixtures::rgb555_key);
    for (std::size_t k = 0; k < 58 * 10; k += 3) overlay[k] = fixtures::rgb555(31, 31, 0);
    fixtures::Sg3ArchiveSpec spec;
    // Group 1's backslash name resolves to DATA/Sub/Group.555. Image 2 is placed in group 1 and
    // loads from that file.
    spec.groups = {{"Internal.bmp", ""}, {"Sub\\Group.bmp", "external"}};
    spec.leading_bytes = 4;
    // Type 257 with Declared placement falls outside the proven profile, so image 3's alpha is
    // Unverified and loads only with an override or ignore_alpha.
    fixtures::Sg3Entry declared = fixtures::sprite_entry(9, 4, sprite, alpha, 257);
    declared.alpha_placement = fixtures::AlphaPlacement::Declared;
    spec.images = {
        fixtures::plain_entry(5, 3, plain, 1),                                   // 0
        fixtures::sprite_entry(9, 4, sprite, alpha),                             // 1: proven alpha
        fixtures::in_group(fixtures::isometric_entry(shape, tiles, overlay), 1), // 2
        declared,                                                                // 3: unverified alpha
        fixtures::sprite_entry(9, 4, sprite),                                    // 4: no alpha
    };
    // The internal bitmap is written beside the archive as DATA/sample.555, the path checked for
    // image 0.
    archive = fixtures::write_sg3_archive(dir.path() / "DATA/sample.sg3", spec).archive;
  }

  // Expected RGBA for the sprite with its alpha applied, used for each load that honours alpha.
  Bytes sprite_with_alpha() const {
    Bytes expected = fixtures::expected_rgba(sprite);
    fixtures::apply_expected_alpha(expected, alpha);
    return expected;
  }
};

TEST(Sg3ImageLoaderTest, LoadsEveryKindFromItsBitmap) {
  const SampleArchive sample;
  // The request braces hold the archive path, image index, ignore-alpha flag and optional
  // addressing override.
  const LoadedSg3Image plain = load_sg3_image_with_source({sample.archive, 0, false, {}});
  EXPECT_EQ(plain.image.width, 5);
  EXPECT_EQ(plain.image.pixels, fixtures::expected_rgba(sample.plain));
  EXPECT_EQ(plain.source.label, "internal");
  EXPECT_EQ(plain.source.path, sample.dir.path() / "DATA/sample.555");

  EXPECT_EQ(load_sg3_image({sample.archive, 1, false, {}}).pixels, sample.sprite_with_alpha());
  // Ignoring alpha on the proven image gives the colour-only RGBA.
  EXPECT_EQ(load_sg3_image({sample.archive, 1, true, {}}).pixels, fixtures::expected_rgba(sample.sprite));

  const LoadedSg3Image iso = load_sg3_image_with_source({sample.archive, 2, false, {}});
  EXPECT_EQ(iso.image.pixels, fixtures::expected_isometric_rgba(sample.shape, sample.tiles, sample.overlay));
  EXPECT_EQ(iso.source.label, "group:1");
  EXPECT_EQ(iso.source.path, sample.dir.path() / "DATA/Sub/Group.555");

  // Alpha in an unproven arrangement shows only on request.
  EXPECT_EQ(load_sg3_image({sample.archive, 3, true, {}}).pixels, fixtures::expected_rgba(sample.sprite));
  // The Spec override reads alpha at the declared offset, which the Declared placement writes, so
  // the full alpha result comes back.
  EXPECT_EQ(load_sg3_image({sample.archive, 3, false, AlphaAddressing::Spec}).pixels, sample.sprite_with_alpha());
  // Without ignore_alpha or an override, an unverified profile is refused as a load error.
  EXPECT_THROW_MSG(load_sg3_image({sample.archive, 3, false, {}}), Sg3LoadError,
                   "unverified SG3 alpha profile (version/type/external flag or raw offset relation); use "
                   "--alpha-addressing only for diagnosis");
  // For an internal record, Contiguous and Legacy both put alpha right after the colour (offset +
  // data_length). That is why both reproduce the proven result.
  EXPECT_EQ(load_sg3_image({sample.archive, 1, false, AlphaAddressing::Contiguous}).pixels, sample.sprite_with_alpha());
  EXPECT_EQ(load_sg3_image({sample.archive, 1, false, AlphaAddressing::Legacy}).pixels, sample.sprite_with_alpha());

  EXPECT_EQ(load_sg3_image({sample.archive, 4, true, {}}).pixels, fixtures::expected_rgba(sample.sprite));
  // The conflict is refused even though image 4 carries no alpha at all.
  EXPECT_THROW_MSG(load_sg3_image({sample.archive, 4, true, AlphaAddressing::Spec}), std::invalid_argument,
                   "--ignore-alpha conflicts with --alpha-addressing");

  // Relative archive paths are made absolute first.
  const fs::path previous = fs::current_path();
  // The archive path is resolved against the process working directory at load time. The working
  // directory is restored before the assertion, and the reported source path is absolute.
  fs::current_path(sample.dir.path());
  const LoadedSg3Image relative = load_sg3_image_with_source({"DATA/sample.sg3", 0, false, {}});
  fs::current_path(previous);
  EXPECT_EQ(relative.source.path, sample.dir.path() / "DATA/sample.555");
}

// Writes a one-image archive whose record the test edits after layout.
fs::path single_image_archive(const testing::TempDir& dir, const std::string& name, fixtures::Sg3Entry entry,
                              void (*edit)(fixtures::Sg3RecordSpec&), std::size_t group_count = 1) {
  // group_count groups are created so that an edited group_id can be in or out of range.
  fixtures::Sg3ArchiveSpec spec;
  spec.groups.resize(group_count);
  spec.images = {std::move(entry)};
  // Only the index records are edited after encoding, so the .555 bytes keep the original layout
  // and the edited record contradicts them.
  fixtures::Sg3Files files = fixtures::encode_sg3_archive(spec);
  edit(files.index_spec.records[0]);
  const fs::path archive = dir.path() / (name + ".sg3");
  // The bitmap is written under the same stem as the archive so internal resolution finds it
  // beside the index.
  fixtures::write_file(archive, fixtures::encode_sg3_index(files.index_spec));
  fixtures::write_file(dir.path() / (name + ".555"), files.internal_bitmap);
  return archive;
}

TEST(Sg3ImageLoaderTest, RefusesBadSelectionsAndRanges) {
  testing::TempDir dir;
  // 4 × 2 pixels at two bytes each is 16 colour bytes, the .555 size checked for the exact archive
  // below.
  const auto pixels = source_pixels(4 * 2);
  const auto alpha = std::vector<std::optional<std::uint8_t>>(8, std::uint8_t{20});
  const fixtures::Sg3Entry plain = fixtures::plain_entry(4, 2, pixels);
  const fixtures::Sg3Entry sprite = fixtures::sprite_entry(4, 2, pixels);
  const fixtures::Sg3Entry with_alpha = fixtures::sprite_entry(4, 2, pixels, alpha);
  struct BadLoad {
    const char* name;
    fs::path archive;
    std::uint32_t index;
    const char* message;
  };
  using Record = fixtures::Sg3RecordSpec;
  // The group row makes 5 groups, so group_id 5 is one past the last valid id. It is refused even
  // though the image is internal. The data row moves the colour start one byte later, so the range
  // ends one byte past the file.
  const std::vector<BadLoad> load_errors = {
      {"index", single_image_archive(dir, "index", plain, [](Record&) {}), 1,
       "selected image index 1 is outside the SG3 image table"},
      {"group id on an internal image", single_image_archive(dir, "group", plain, [](Record& r) { r.group_id = 5; }, 5),
       0, "selected image has an out-of-range group ID"},
      {"unknown flag", single_image_archive(dir, "flag", plain, [](Record& r) { r.external_flag = 2; }), 0,
       "selected image .555 path cannot be resolved: unknown_external_flag"},
      {"data one byte past the end", single_image_archive(dir, "data", sprite, [](Record& r) { ++r.offset; }), 0,
       "selected image data range exceeds the actual .555 file size"},
      {"offset past 4 GiB in 64 bits",
       single_image_archive(dir, "wrap", sprite,
                            [](Record& r) {
                              // 0xFFFFFFF0 + 0x20 is 0x100000010 in 64 bits, far beyond the file.
                              // In 32 bits it would wrap to 0x10 and look inside the file.
                              r.offset = 0xFFFFFFF0;
                              r.data_length = 0x20;
                            }),
       0, "selected image data range exceeds the actual .555 file size"},
      {"alpha past the end",
       single_image_archive(dir, "alpha", with_alpha,
                            [](Record& r) {
                              // One extra alpha byte puts the alpha range's end one past the file
                              // end.
                              ++r.alpha_length;
                            }),
       0, "selected image alpha range exceeds the actual .555 file size"},
  };
  for (const BadLoad& row : load_errors) {
    SCOPED_TRACE(row.name);
    // All of these fail before decoding, as Sg3LoadError.
    EXPECT_THROW_MSG(load_sg3_image({row.archive, row.index, false, {}}), Sg3LoadError, row.message);
  }

  // These records pass range checks and fail while decoding, as the separate Sg3DecodeError. For
  // the plain size row, 4 × 2 × 2 = 16 bytes are required while the record declares 18.
  const std::vector<BadLoad> decode_errors = {
      {"type", single_image_archive(dir, "type", plain, [](Record& r) { r.type = 31; }), 0,
       "unsupported SG3 image type 31"},
      {"height", single_image_archive(dir, "height", plain, [](Record& r) { r.height = -1; }), 0,
       "selected image has non-positive width or height"},
      {"plain size", single_image_archive(dir, "size", plain, [](Record& r) { r.data_length += 2; }), 0,
       "selected image payload size does not match width * height * 2"},
  };
  for (const BadLoad& row : decode_errors) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW_MSG(load_sg3_image({row.archive, row.index, false, {}}), Sg3DecodeError, row.message);
  }

  // A colour range that ends exactly at the end of the file is read.
  fixtures::Sg3ArchiveSpec exact;
  // This is the boundary case opposite the "one byte past the end" row: the colour range ends
  // exactly at byte 16, the file size, and is accepted.
  exact.groups.resize(1);
  exact.images = {plain};
  const auto written = fixtures::write_sg3_archive(dir.path() / "exact.sg3", exact);
  EXPECT_EQ(fs::file_size(written.internal_bitmap), 16u);
  EXPECT_EQ(load_sg3_image({written.archive, 0, false, {}}).pixels, fixtures::expected_rgba(pixels));

  // After the load succeeds, the bitmap is removed. The same request then fails and the message
  // names the full missing .555 path.
  fs::remove(written.internal_bitmap);
  EXPECT_THROW_MSG(load_sg3_image({written.archive, 0, false, {}}), Sg3LoadError,
                   "selected .555 bitmap is missing or is not a regular file: " + written.internal_bitmap.string());
  const fs::path missing = dir.path() / "missing.sg3";
  // A missing archive is reported before any bitmap is looked at.
  EXPECT_THROW_MSG(load_sg3_image({missing, 0, false, {}}), Sg3LoadError,
                   "SG3 archive is missing or is not a regular file: " + missing.string());
}

}  // namespace
}  // namespace dunmarrow::assets
