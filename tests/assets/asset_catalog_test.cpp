// Tests of the asset catalog over written data folders.
#include "assets/asset_catalog.h"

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

// Two pixels for a 2 by 1 image, used by every fixture image here.
const std::vector<std::uint16_t> two_pixels = {fixtures::rgb555(1, 2, 3), fixtures::rgb555(4, 5, 6)};
// One alpha value per pixel for the sprite entries that carry alpha.
const std::vector<std::optional<std::uint8_t>> two_alpha = {std::uint8_t{3}, std::uint8_t{30}};

// An archive with one group and one 2 by 1 plain image, used wherever only a valid archive is
// needed.
fixtures::Sg3ArchiveSpec one_plain_archive() {
  fixtures::Sg3ArchiveSpec spec;
  spec.groups = {{"Own.bmp", "own"}};
  spec.images = {fixtures::plain_entry(2, 1, two_pixels)};
  return spec;
}

// Lists each archive once by skipping a name equal to the one before it. For example, records from
// a, a, b give a, b. This lists each archive once only when one archive's records sit next to each
// other.
std::vector<std::string> archive_names(const AssetCatalog& catalog) {
  std::vector<std::string> names;
  for (const AssetRecord& record : catalog.records) {
    if (names.empty() || names.back() != record.archive.string()) names.push_back(record.archive.string());
  }
  return names;
}

// Archives are found by extension regardless of case (.SG3, .Sg3), in any folder. The count is 5,
// because the broken archive counts but lands in errors. ".sg3" with no stem and notes.txt are
// neither counted nor reported.
TEST(AssetCatalogTest, CataloguesGoodArchivesAndRecordsBrokenOnes) {
  testing::TempDir dir;
  fixtures::write_sg3_archive(dir.path() / "DATA/b.sg3", one_plain_archive());
  fixtures::write_sg3_archive(dir.path() / "art/c.sg3", one_plain_archive());
  fixtures::write_sg3_archive(dir.path() / "DATA/a.SG3", one_plain_archive());
  fixtures::write_sg3_archive(dir.path() / "DATA/Z.Sg3", one_plain_archive());
  dir.write("DATA/broken.sg3", std::string(20, 'x'));
  dir.write("DATA/.sg3", std::string(20, 'x'));  // not an archive: no stem
  dir.write("DATA/notes.txt", "x");

  // The root is given as "DATA/.." yet equals dir.path(), so the scan normalizes it.
  const AssetCatalog catalog = scan_asset_catalog(dir.path() / "DATA/..");
  EXPECT_EQ(catalog.root, dir.path());
  EXPECT_EQ(catalog.archive_count, 5u);
  // Plain byte order: upper case before lower case, folders by their text.
  EXPECT_EQ(archive_names(catalog), (std::vector<std::string>{"DATA/Z.Sg3", "DATA/a.SG3", "DATA/b.sg3", "art/c.sg3"}));
  ASSERT_EQ(catalog.errors.size(), 1u);
  EXPECT_EQ(catalog.errors[0].archive, fs::path("DATA/broken.sg3"));
  EXPECT_EQ(catalog.errors[0].message, "SG3 file is shorter than the 680-byte header/index prefix");
}

// An empty folder gives an empty catalog with no errors. A missing path and a regular file both
// throw Sg3LoadError with the same message naming the path.
TEST(AssetCatalogTest, EmptyFolderAndUnusableFolders) {
  testing::TempDir dir;
  const AssetCatalog empty = scan_asset_catalog(dir.path());
  EXPECT_EQ(empty.archive_count, 0u);
  EXPECT_TRUE(empty.records.empty());
  EXPECT_TRUE(empty.errors.empty());

  const fs::path missing = dir.path() / "missing";
  EXPECT_THROW_MSG(scan_asset_catalog(missing), Sg3LoadError,
                   "asset data directory is missing or inaccessible: " + missing.string());
  const fs::path file = dir.write("file", "x");
  EXPECT_THROW_MSG(scan_asset_catalog(file), Sg3LoadError,
                   "asset data directory is missing or inaccessible: " + file.string());
}

// A file link to an archive outside, a file link to an archive inside, and a linked folder are all
// skipped without an error. Only the real archive is counted.
TEST(AssetCatalogTest, SkipsSymbolicLinks) {
  testing::TempDir outside;
  fixtures::write_sg3_archive(outside.path() / "pack/x.sg3", one_plain_archive());
  testing::TempDir dir;
  fixtures::write_sg3_archive(dir.path() / "DATA/real.sg3", one_plain_archive());
  fs::create_symlink(outside.path() / "pack/x.sg3", dir.path() / "DATA/link.sg3");
  fs::create_symlink(dir.path() / "DATA/real.sg3", dir.path() / "DATA/inner.sg3");
  fs::create_directory_symlink(outside.path() / "pack", dir.path() / "linked");

  const AssetCatalog catalog = scan_asset_catalog(dir.path());
  EXPECT_EQ(catalog.archive_count, 1u);
  EXPECT_TRUE(catalog.errors.empty());
  EXPECT_EQ(archive_names(catalog), (std::vector<std::string>{"DATA/real.sg3"}));
}

// Eight images, each built to reach one status combination. The group bitmaps are then removed so
// group-based images lose their colour source.
TEST(AssetCatalogTest, FillsRecordsWithRangeAndConsistencyStatuses) {
  testing::TempDir dir;
  fixtures::Sg3ArchiveSpec spec;
  spec.groups = {{"Own.bmp", "own"}, {"Ext.bmp", "external"}};
  fixtures::Sg3Entry unverified = fixtures::sprite_entry(2, 1, two_pixels, two_alpha);
  unverified.alpha_placement = fixtures::AlphaPlacement::Declared;
  fixtures::Sg3Entry out_of_range = fixtures::sprite_entry(2, 1, two_pixels);
  out_of_range.place_payload = false;
  // Offset plus length wraps to 0x10 in 32 bits.
  out_of_range.record.offset = 0xFFFFFFF0;
  out_of_range.record.data_length = 0x20;
  // Group index 9 is beyond the spec's two groups, so group_name is empty and colour is
  // SourceUnavailable. The alpha length of 4 with no placed payload leaves alpha Unverified.
  fixtures::Sg3Entry bad_group = fixtures::in_group(fixtures::sprite_entry(2, 1, two_pixels), 9);
  bad_group.place_payload = false;
  bad_group.record.alpha_length = 4;
  bad_group.record.mirror_offset = 77;
  // Consistent by metadata, though no tile size fits: the decoder still refuses it.
  fixtures::Sg3Entry odd_isometric;
  // 102 * 51 colour bytes declared and supplied, against a width of 100 and a height of 51.
  odd_isometric.record.uncompressed_length = 102 * 51;
  odd_isometric.record.width = 100;
  odd_isometric.record.height = 51;
  odd_isometric.record.type = 30;
  odd_isometric.color = fixtures::Bytes(102 * 51, 0);
  fixtures::Sg3Entry plain_mismatch = fixtures::plain_entry(2, 1, two_pixels);
  // One extra colour byte makes the length disagree with the 2 by 1 size, so the record is neither
  // consistent nor decodable.
  plain_mismatch.color.push_back(0);
  spec.images = {
      fixtures::plain_entry(2, 1, two_pixels),                       // 0
      fixtures::sprite_entry(2, 1, two_pixels, two_alpha),           // 1: proven alpha
      unverified,                                                    // 2
      out_of_range,                                                  // 3
      fixtures::in_group(fixtures::sprite_entry(2, 1, two_pixels), 1),  // 4: group .555 missing
      bad_group,                                                     // 5
      odd_isometric,                                                 // 6
      plain_mismatch,                                                // 7
  };
  const auto written = fixtures::write_sg3_archive(dir.path() / "DATA/a.sg3", spec);
  // With the group bitmaps gone, record 4 in group 1 and record 5 both report SourceUnavailable
  // for colour.
  for (const fs::path& group_file : written.group_bitmaps) fs::remove(group_file);

  const AssetCatalog catalog = scan_asset_catalog(dir.path());
  ASSERT_EQ(catalog.records.size(), 8u);
  const auto& records = catalog.records;

  EXPECT_EQ(records[0].archive, fs::path("DATA/a.sg3"));
  EXPECT_EQ(records[0].version, 214u);
  EXPECT_EQ(records[0].group_name, "Own.bmp");
  EXPECT_EQ(records[0].group_comment, "own");
  EXPECT_EQ(records[0].kind, Sg3ImageKind::Plain);
  EXPECT_EQ(records[0].color_bounds, AssetRangeStatus::InBounds);
  EXPECT_TRUE(records[0].color_in_bounds);
  EXPECT_EQ(records[0].alpha_bounds, AssetRangeStatus::NotPresent);
  EXPECT_TRUE(records[0].metadata_consistent);
  EXPECT_TRUE(records[0].decodable);
  // Scanning fills statuses without decoding any image.
  EXPECT_FALSE(records[0].decode_attempted);

  EXPECT_EQ(records[1].alpha_policy, AlphaPolicy::InternalV214Type256Contiguous);
  // The alpha data is expected right after the colour data, at offset + data_length.
  EXPECT_EQ(records[1].effective_alpha_offset, std::optional<std::uint64_t>(records[1].offset + records[1].data_length));
  EXPECT_EQ(records[1].alpha_bounds, AssetRangeStatus::InBounds);
  EXPECT_TRUE(records[1].decodable);

  EXPECT_EQ(records[2].alpha_policy, AlphaPolicy::Unverified);
  EXPECT_EQ(records[2].alpha_bounds, AssetRangeStatus::Unverified);
  EXPECT_FALSE(records[2].effective_alpha_offset.has_value());
  EXPECT_FALSE(records[2].decodable);

  EXPECT_EQ(records[3].color_bounds, AssetRangeStatus::OutOfBounds);
  EXPECT_FALSE(records[3].color_in_bounds);
  EXPECT_TRUE(records[3].decodable);  // follows only metadata and alpha policy

  EXPECT_EQ(records[4].color_bounds, AssetRangeStatus::SourceUnavailable);
  EXPECT_EQ(records[4].group_name, "Ext.bmp");

  EXPECT_EQ(records[5].color_bounds, AssetRangeStatus::SourceUnavailable);
  EXPECT_EQ(records[5].alpha_bounds, AssetRangeStatus::Unverified);
  EXPECT_EQ(records[5].group_name, "");
  EXPECT_EQ(records[5].mirror_offset, 77u);

  EXPECT_EQ(records[6].kind, Sg3ImageKind::Isometric);
  EXPECT_TRUE(records[6].metadata_consistent);
  EXPECT_FALSE(records[7].metadata_consistent);
  EXPECT_FALSE(records[7].decodable);

  // Without its own .555, every internal record is unavailable.
  fs::remove(written.internal_bitmap);
  const AssetCatalog without = scan_asset_catalog(dir.path());
  EXPECT_EQ(without.records[0].color_bounds, AssetRangeStatus::SourceUnavailable);
  EXPECT_EQ(without.records[1].alpha_bounds, AssetRangeStatus::SourceUnavailable);
  EXPECT_TRUE(without.records[0].decodable);
}

// scan_asset_archive normalizes "DATA/./x.sg3" to "DATA/x.sg3". The bad paths below are refused
// with messages by kind: not a relative .sg3 path, escaping the root, going through a symlink or
// missing, and a folder named .sg3.
TEST(AssetCatalogTest, ScansOneArchive) {
  testing::TempDir dir;
  fixtures::write_sg3_archive(dir.path() / "DATA/x.sg3", one_plain_archive());
  fs::create_directories(dir.path() / "DATA/folder.sg3");
  fs::create_directory_symlink(dir.path() / "DATA", dir.path() / "alias");
  dir.write("DATA/x.bmp", "x");

  const AssetCatalog catalog = scan_asset_archive(dir.path(), "DATA/./x.sg3");
  EXPECT_EQ(catalog.root, dir.path());
  EXPECT_EQ(catalog.archive_count, 1u);
  ASSERT_EQ(catalog.records.size(), 1u);
  EXPECT_EQ(catalog.records[0].archive, fs::path("DATA/x.sg3"));
  EXPECT_EQ(catalog.records[0].color_bounds, AssetRangeStatus::InBounds);

  struct BadArchivePath {
    const char* relative;
    const char* message;
  };
  const std::vector<BadArchivePath> cases = {
      {"", "expected a relative .sg3 archive path"},
      {"DATA/x.bmp", "expected a relative .sg3 archive path"},
      {"/DATA/x.sg3", "expected a relative .sg3 archive path"},
      {"../x.sg3", "SG3 path escapes data directory"},
      {"alias/x.sg3", "SG3 archive path uses a symlink or is inaccessible"},
      {"DATA/none.sg3", "SG3 archive path uses a symlink or is inaccessible"},
      {"DATA/folder.sg3", "SG3 archive is missing or escapes data directory"},
  };
  for (const BadArchivePath& row : cases) {
    SCOPED_TRACE(row.relative);
    EXPECT_THROW_MSG(scan_asset_archive(dir.path(), row.relative), Sg3LoadError, row.message);
  }
  EXPECT_THROW_MSG(scan_asset_archive(dir.path() / "missing", "DATA/x.sg3"), Sg3LoadError,
                   "asset data directory is missing or inaccessible");
  // A file that exists but is too short fails while parsing, so it throws Sg3ParseError rather
  // than Sg3LoadError.
  dir.write("DATA/short.sg3", "tiny");
  EXPECT_THROW_MSG(scan_asset_archive(dir.path(), "DATA/short.sg3"), Sg3ParseError,
                   "SG3 file is shorter than the 680-byte header/index prefix");
}

TEST(AssetCatalogTest, FiltersAndCountsRecords) {
  AssetCatalog catalog;
  // Builds a record whose height equals its width, with its kind taken from
  // classify_sg3_image_type.
  const auto record = [](const char* archive, std::uint16_t type, std::int16_t width, std::uint32_t alpha_length,
                         const char* group, AssetRangeStatus color, AssetRangeStatus alpha) {
    AssetRecord r;
    r.archive = archive;
    r.type = type;
    r.kind = classify_sg3_image_type(type);
    r.width = width;
    r.height = width;
    r.alpha_length = alpha_length;
    r.group_comment = group;
    r.color_bounds = color;
    r.alpha_bounds = alpha;
    return r;
  };
  using S = AssetRangeStatus;
  // Widths and heights are 10, 40, -3, 58 and 5. Types 256, 30, 0 and 14 classify as sprite,
  // isometric, plain and unsupported, going by the counts below.
  catalog.records = {
      record("DATA/Land.sg3", 0, 10, 0, "grass", S::InBounds, S::NotPresent),
      record("DATA/People.sg3", 256, 40, 8, "walkers", S::OutOfBounds, S::SourceUnavailable),
      record("DATA/People.sg3", 256, -3, 8, "walkers", S::SourceUnavailable, S::OutOfBounds),
      record("art/Tiles.sg3", 30, 58, 0, "land", S::InBounds, S::NotPresent),
      record("art/Tiles.sg3", 14, 5, 0, "", S::InBounds, S::NotPresent),
  };
  struct FilterCase {
    const char* name;
    AssetFilter filter;
    std::vector<std::size_t> indices;
  };
  // Returns a default filter changed by the given lambda, so each case sets one field.
  const auto with = [](auto change) {
    AssetFilter filter;
    change(filter);
    return filter;
  };
  const std::vector<FilterCase> cases = {
      {"none", {}, {0, 1, 2, 3, 4}},
      {"kind", with([](AssetFilter& f) { f.kind = Sg3ImageKind::Sprite; }), {1, 2}},
      {"type", with([](AssetFilter& f) { f.type = 30; }), {3}},
      {"archive substring is case-sensitive", with([](AssetFilter& f) { f.archive_substring = "people"; }), {}},
      {"archive substring", with([](AssetFilter& f) { f.archive_substring = "People"; }), {1, 2}},
      {"group substring", with([](AssetFilter& f) { f.group_substring = "lan"; }), {3}},
      {"has alpha", with([](AssetFilter& f) { f.has_alpha = false; }), {0, 3, 4}},
      {"min width refuses negative", with([](AssetFilter& f) { f.min_width = 0; }), {0, 1, 3, 4}},
      {"min height", with([](AssetFilter& f) { f.min_height = 40; }), {1, 3}},
  };
  for (const FilterCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(matching_asset_indices(catalog, row.filter), row.indices);
  }

  // Index 1 is listed twice and counts twice: total 6, sprites 3 (1, 2, 1), colour out of bounds
  // 2, alpha unavailable 2, and type 256 three times.
  const AssetCounts counts = count_assets(catalog, {0, 1, 2, 3, 4, 1});
  EXPECT_EQ(counts.total, 6u);
  EXPECT_EQ(counts.plain, 1u);
  EXPECT_EQ(counts.sprite, 3u);
  EXPECT_EQ(counts.isometric, 1u);
  EXPECT_EQ(counts.unsupported, 1u);
  EXPECT_EQ(counts.with_alpha, 3u);
  EXPECT_EQ(counts.color_out_of_bounds, 2u);
  EXPECT_EQ(counts.color_source_unavailable, 1u);
  EXPECT_EQ(counts.alpha_out_of_bounds, 1u);
  EXPECT_EQ(counts.alpha_source_unavailable, 2u);
  EXPECT_EQ(counts.by_type, (std::map<std::uint16_t, std::uint64_t>{{0, 1}, {14, 1}, {30, 1}, {256, 3}}));
  const AssetCounts none = count_assets(catalog, {});
  EXPECT_EQ(none.total, 0u);
  EXPECT_TRUE(none.by_type.empty());
  // Index 5 is past the five records and throws std::out_of_range.
  EXPECT_THROW(count_assets(catalog, {5}), std::out_of_range);

  EXPECT_EQ(asset_range_status_name(S::NotPresent), "not_present");
  EXPECT_EQ(asset_range_status_name(S::InBounds), "in_bounds");
  EXPECT_EQ(asset_range_status_name(S::OutOfBounds), "out_of_bounds");
  EXPECT_EQ(asset_range_status_name(S::SourceUnavailable), "source_unavailable");
  EXPECT_EQ(asset_range_status_name(S::Unverified), "unverified");
  // A value outside the five named statuses gives "unknown".
  EXPECT_EQ(asset_range_status_name(static_cast<S>(5)), "unknown");
}

}  // namespace
}  // namespace dunmarrow::assets
