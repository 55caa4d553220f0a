// Tests of the .sg3 index reader.
#include "assets/sg3_archive.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/sg3_writer.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::assets {
namespace {

using fixtures::Bytes;

// Every index in these tests comes from the fixture encoder, so the expected offsets and sizes
// follow its layout rather than hand-built bytes.
Bytes index_bytes(const fixtures::Sg3IndexSpec& spec) { return fixtures::encode_sg3_index(spec); }

// The whole buffer is passed as the file size. Cases that need the two to differ call parse_sg3
// directly.
Sg3Archive parse(const Bytes& bytes) { return parse_sg3(bytes, bytes.size()); }

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // Writes little-endian, lowest byte first. For example, 4 becomes 04 00 00 00. There is no
  // bounds check, so at + 3 must lie inside bytes.
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// 40680 bytes of header, index and group slots precede the record table. Each version 214 record
// adds 72 bytes, so two records give 40824.
TEST(Sg3ArchiveTest, ParsesHeaderGroupsAndVersion214Records) {
  fixtures::Sg3IndexSpec spec;
  spec.version = 214;
  spec.word_0 = 0xA1B2C3D4;
  spec.used_record_count = 7;
  spec.word_28 = 28;
  spec.word_32 = 32;
  spec.word_36 = 36;
  spec.index_table[0] = 1;
  spec.index_table[299] = 0xBEEF;
  // The first group sets every numeric field. The second keeps the defaults and carries a name one
  // byte too long to end in a NUL.
  spec.groups = {{"Tiles.bmp", "ground", 1, 2, 3, 4, 5}, {std::string(65, 'N'), "after"}};
  fixtures::Sg3RecordSpec record;
  record.offset = 0x01020304;
  record.data_length = 5;
  record.uncompressed_length = 6;
  record.mirror_offset = 9;
  // -1 and 300 show that width and height are read as signed 16-bit values using both bytes.
  record.width = -1;
  record.height = 300;
  record.word_30 = 30;
  record.word_34 = 34;
  record.word_36 = 36;
  record.byte_48 = 48;
  record.type = 256;
  record.external_flag = 1;
  record.size_flag = 2;
  record.group_id = 1;
  record.byte_58 = 58;
  record.alpha_offset = 64;
  record.alpha_length = 68;
  // The defaulted second record makes the derived image_count 2, just as two groups make
  // group_count 2.
  spec.records = {record, {}};
  // The trailing bytes count toward file_size but not toward table_size.
  spec.trailing_bytes = 10;
  const Bytes bytes = index_bytes(spec);

  const Sg3Archive archive = parse(bytes);
  EXPECT_EQ(archive.file_size, bytes.size());
  EXPECT_EQ(archive.table_size, 40680u + 2 * 72);
  EXPECT_EQ(archive.word_0, 0xA1B2C3D4u);
  EXPECT_EQ(archive.version, 214u);
  EXPECT_EQ(archive.image_count, 2u);
  EXPECT_EQ(archive.used_record_count, 7u);
  EXPECT_EQ(archive.group_count, 2u);
  EXPECT_EQ(archive.word_28, 28u);
  EXPECT_EQ(archive.word_32, 32u);
  EXPECT_EQ(archive.word_36, 36u);
  // The raw header keeps the version at element 4, the same value as the decoded field.
  EXPECT_EQ(archive.header[4], 214);
  EXPECT_EQ(archive.index_table[0], 1);
  EXPECT_EQ(archive.index_table[299], 0xBEEF);

  ASSERT_EQ(archive.groups.size(), 2u);
  EXPECT_EQ(archive.groups[0].name, "Tiles.bmp");
  EXPECT_EQ(archive.groups[0].comment, "ground");
  EXPECT_EQ(archive.groups[0].word_116, 1u);
  EXPECT_EQ(archive.groups[0].word_120, 2u);
  EXPECT_EQ(archive.groups[0].record_count, 3u);
  EXPECT_EQ(archive.groups[0].first_record, 4u);
  EXPECT_EQ(archive.groups[0].last_record, 5u);
  EXPECT_EQ(archive.groups[0].raw[0], 'T');
  // A 65-byte name without NUL does not swallow the comment.
  EXPECT_EQ(archive.groups[1].name, std::string(65, 'N'));
  EXPECT_EQ(archive.groups[1].comment, "after");

  ASSERT_EQ(archive.images.size(), 2u);
  const Sg3Image& image = archive.images[0];
  EXPECT_EQ(image.offset, 0x01020304u);
  // The lowest byte of 0x01020304 comes first, so the offset is little-endian at byte 0. raw[68]
  // holding 68 places alpha_length at byte 68 of the 72.
  EXPECT_EQ(image.raw[0], 0x04);
  EXPECT_EQ(image.raw[68], 68);
  EXPECT_EQ(image.data_length, 5u);
  EXPECT_EQ(image.uncompressed_length, 6u);
  EXPECT_EQ(image.mirror_offset, 9u);
  EXPECT_EQ(image.width, -1);
  EXPECT_EQ(image.height, 300);
  EXPECT_EQ(image.word_30, 30);
  EXPECT_EQ(image.word_34, 34);
  EXPECT_EQ(image.word_36, 36);
  EXPECT_EQ(image.byte_48, 48);
  EXPECT_EQ(image.type, 256);
  EXPECT_EQ(image.external_flag, 1);
  EXPECT_EQ(image.size_flag, 2);
  EXPECT_EQ(image.group_id, 1);
  EXPECT_EQ(image.byte_58, 58);
  EXPECT_EQ(image.alpha_offset, 64u);
  EXPECT_EQ(image.alpha_length, 68u);
}

TEST(Sg3ArchiveTest, Version213RecordsAre64BytesWithoutAlpha) {
  fixtures::Sg3IndexSpec spec;
  spec.version = 213;
  fixtures::Sg3RecordSpec record;
  record.type = 1;
  record.alpha_offset = 99;  // not written for 213
  record.alpha_length = 99;
  spec.records = {record, record, record};
  Bytes bytes = index_bytes(spec);
  // 40680 + 3 * 64 = 40872. A 72-byte stride would run past the end, so these records are only
  // readable as 64-byte ones.
  ASSERT_EQ(bytes.size(), 40680u + 3 * 64);
  // Bytes where a 214 record would keep its alpha fields, belonging to the next record.
  bytes[40680 + 64] = 0x11;
  const Sg3Archive archive = parse(bytes);
  ASSERT_EQ(archive.images.size(), 3u);
  for (const Sg3Image& image : archive.images) {
    EXPECT_EQ(image.alpha_offset, 0u);
    EXPECT_EQ(image.alpha_length, 0u);
    // raw still has a byte 64 for 213 records, and it stays zero instead of taking the next
    // record's bytes.
    EXPECT_EQ(image.raw[64], 0);
  }
  // 0x11 turns up as the low byte of record 1's offset, which confirms that record 1 starts at
  // 40680 + 64.
  EXPECT_EQ(archive.images[1].offset, 0x11u);

  // One record more than the file holds.
  put_u32(bytes, 12, 4);
  EXPECT_THROW_MSG(parse(bytes), Sg3ParseError, "SG3 image metadata table extends beyond the file");
}

TEST(Sg3ArchiveTest, EmptyVersion214TableAndFullGroupArea) {
  fixtures::Sg3IndexSpec spec;
  // 200 is the largest group count accepted, since 201 is refused below. The table still ends at
  // 40680 because the group slots are fixed.
  spec.group_count = 200;
  const Sg3Archive archive = parse(index_bytes(spec));
  EXPECT_EQ(archive.table_size, 40680u);
  EXPECT_TRUE(archive.images.empty());
  EXPECT_EQ(archive.groups.size(), 200u);
}

// The buffer and the reported file size are kept apart, so a short file and a short buffer fail
// with different messages.
struct MalformedIndex {
  const char* name;
  Bytes bytes;
  std::uint64_t file_size;
  const char* message;
};

TEST(Sg3ArchiveTest, RefusesMalformedIndexes) {
  // Starts from the default spec and changes one field, so each case breaks a single rule.
  const auto with = [](auto change) {
    fixtures::Sg3IndexSpec spec;
    change(spec);
    return index_bytes(spec);
  };
  const Bytes sound = with([](fixtures::Sg3IndexSpec&) {});
  const Bytes v212 = with([](fixtures::Sg3IndexSpec& s) { s.version = 212; });
  // Version comes before the group count.
  const Bytes v215_many_groups = with([](fixtures::Sg3IndexSpec& s) {
    s.version = 215;
    s.group_count = 500;
  });
  const Bytes groups_201 = with([](fixtures::Sg3IndexSpec& s) { s.group_count = 201; });
  const Bytes one_record = with([](fixtures::Sg3IndexSpec& s) { s.records.resize(1); });
  // 0xFFFFFFFF records of 72 bytes need far more than 2^32 bytes. The expected message shows the
  // size sum is not allowed to wrap into one that fits.
  const Bytes huge_count = with([](fixtures::Sg3IndexSpec& s) { s.image_count = 0xFFFFFFFF; });
  // 679 bytes is one short of the 680-byte prefix. The claimed size of 100000 is large, so the
  // fault comes from the buffer, not from the file size.
  const Bytes short_prefix(sound.begin(), sound.begin() + 679);

  const std::vector<MalformedIndex> cases = {
      {"prefix below 680 bytes", short_prefix, 100000, "SG3 field extends beyond the available table"},
      {"version 212", v212, v212.size(), "unsupported SG3 version (expected 213 or 214)"},
      {"version 215", v215_many_groups, v215_many_groups.size(), "unsupported SG3 version (expected 213 or 214)"},
      {"201 groups", groups_201, groups_201.size(), "SG3 group count exceeds the 200 reserved group slots"},
      {"file below the table", sound, 40679, "SG3 file ends before the image metadata table"},
      {"records beyond the file", one_record, one_record.size() - 1, "SG3 image metadata table extends beyond the file"},
      {"count overflowing 32 bits", huge_count, huge_count.size(), "SG3 image metadata table extends beyond the file"},
      {"bytes shorter than the table", Bytes(one_record.begin(), one_record.end() - 1), one_record.size(),
       "SG3 image metadata table is truncated"},
  };
  // In order: the prefix buffer check, then version before group count, then file size against the
  // 40680 prefix and against the full table, and finally the buffer against the table.
  for (const MalformedIndex& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW_MSG(parse_sg3(row.bytes, row.file_size), Sg3ParseError, row.message);
  }
}

// The 5000-byte tail sets the file size from the filesystem, while parsing stops at the end of the
// record table.
TEST(Sg3ArchiveTest, ReadsOnlyTheTableFromAFile) {
  testing::TempDir dir;
  fixtures::Sg3IndexSpec spec;
  spec.records.resize(2);
  spec.records[1].width = 7;
  spec.trailing_bytes = 5000;  // pixel-sized tail that is never read
  const auto path = dir.write("DATA/a.sg3", as_text(index_bytes(spec)));
  const Sg3Archive archive = read_sg3_archive(path);
  EXPECT_EQ(archive.file_size, 40680u + 2 * 72 + 5000);
  EXPECT_EQ(archive.table_size, 40680u + 2 * 72);
  ASSERT_EQ(archive.images.size(), 2u);
  EXPECT_EQ(archive.images[1].width, 7);
}

// A missing path and a directory both fail with Sg3LoadError. Content faults fail with
// Sg3ParseError.
TEST(Sg3ArchiveTest, FileFailures) {
  testing::TempDir dir;
  const auto missing = dir.path() / "missing.sg3";
  EXPECT_THROW_MSG(read_sg3_archive(missing), Sg3LoadError,
                   "SG3 archive is missing or is not a regular file: " + missing.string());
  const auto folder = dir.path() / "folder.sg3";
  std::filesystem::create_directory(folder);
  EXPECT_THROW_MSG(read_sg3_archive(folder), Sg3LoadError,
                   "SG3 archive is missing or is not a regular file: " + folder.string());

  const Bytes sound = index_bytes({});
  // A 679-byte file is refused on its size before parsing. Its message differs from the
  // buffer-level one for the same length.
  const auto short_file = dir.write("short.sg3", std::string(679, 'x'));
  EXPECT_THROW_MSG(read_sg3_archive(short_file), Sg3ParseError,
                   "SG3 file is shorter than the 680-byte header/index prefix");
  // 1000 bytes pass the 680-byte check but end well before the table starts at 40680.
  const auto below_table = dir.write("below.sg3", as_text(Bytes(sound.begin(), sound.begin() + 1000)));
  EXPECT_THROW_MSG(read_sg3_archive(below_table), Sg3ParseError, "SG3 file ends before the image metadata table");
}

TEST(Sg3ArchiveTest, ReadsWhatTheArchiveWriterLaysOut) {
  testing::TempDir dir;
  const std::vector<std::uint16_t> pixels = {fixtures::rgb555(31, 0, 0), fixtures::rgb555_key};
  const std::vector<std::optional<std::uint8_t>> alpha = {std::uint8_t{31}, std::nullopt};
  fixtures::Sg3ArchiveSpec spec;
  spec.groups = {{"sub\\Tiles.bmp", "external"}};
  // Eight leading bytes push the first payload to offset 8.
  spec.leading_bytes = 8;
  spec.images = {fixtures::plain_entry(2, 1, pixels),
                 fixtures::in_group(fixtures::sprite_entry(2, 1, pixels, alpha), 0)};
  const auto written = fixtures::write_sg3_archive(dir.path() / "DATA/a.sg3", spec);
  ASSERT_EQ(written.group_bitmaps.size(), 1u);
  // The group name's backslash becomes a subdirectory, and the bitmap gets a .555 extension beside
  // the archive.
  EXPECT_EQ(written.group_bitmaps[0], dir.path() / "DATA/sub/Tiles.555");

  const Sg3Archive archive = read_sg3_archive(written.archive);
  ASSERT_EQ(archive.images.size(), 2u);
  EXPECT_EQ(archive.groups[0].name, "sub\\Tiles.bmp");
  EXPECT_EQ(archive.images[0].offset, 8u);
  // Two pixels of two bytes each give a 4-byte plain payload.
  EXPECT_EQ(archive.images[0].data_length, 4u);
  // The second image is also at 8, but its external_flag is set, so its payload is in the group
  // bitmap and not the archive.
  EXPECT_EQ(archive.images[1].offset, 8u);
  EXPECT_EQ(archive.images[1].external_flag, 1);
  EXPECT_EQ(archive.images[1].alpha_offset, 8u + 2 * archive.images[1].data_length);
  EXPECT_EQ(archive.images[1].alpha_length, 4u);  // 1 31, then 255 1
}

TEST(Sg3ArchiveTest, ClassifiesImageTypes) {
  struct TypeKind {
    std::uint16_t type;
    Sg3ImageKind kind;
  };
  // Each supported range is listed with its neighbours on both sides: 0, 1 and 10 to 13 are plain,
  // 256, 257 and 276 are sprite, and only 30 is isometric. 2, 11, 14, 31, 258, 275 and 277 fall
  // outside.
  const std::vector<TypeKind> cases = {
      {0, Sg3ImageKind::Plain},         {1, Sg3ImageKind::Plain},         {10, Sg3ImageKind::Plain},
      {12, Sg3ImageKind::Plain},        {13, Sg3ImageKind::Plain},        {256, Sg3ImageKind::Sprite},
      {257, Sg3ImageKind::Sprite},      {276, Sg3ImageKind::Sprite},      {30, Sg3ImageKind::Isometric},
      {2, Sg3ImageKind::Unsupported},   {11, Sg3ImageKind::Unsupported},  {14, Sg3ImageKind::Unsupported},
      {31, Sg3ImageKind::Unsupported},  {258, Sg3ImageKind::Unsupported}, {275, Sg3ImageKind::Unsupported},
      {277, Sg3ImageKind::Unsupported},
  };
  for (const TypeKind& row : cases) {
    EXPECT_EQ(classify_sg3_image_type(row.type), row.kind) << row.type;
  }
  EXPECT_EQ(sg3_image_kind_name(Sg3ImageKind::Plain), "plain");
  EXPECT_EQ(sg3_image_kind_name(Sg3ImageKind::Sprite), "sprite");
  EXPECT_EQ(sg3_image_kind_name(Sg3ImageKind::Isometric), "isometric");
  EXPECT_EQ(sg3_image_kind_name(Sg3ImageKind::Unsupported), "unsupported");
  // A value outside the enumerators still gets a name instead of failing.
  EXPECT_EQ(sg3_image_kind_name(static_cast<Sg3ImageKind>(9)), "unsupported");
}

TEST(Sg3ArchiveTest, RangeWithinFile) {
  // True when the first two arguments sum to at most the third. An empty range at the very end
  // fits.
  EXPECT_TRUE(range_within_file(10, 0, 10));
  EXPECT_FALSE(range_within_file(11, 0, 10));
  EXPECT_FALSE(range_within_file(0, 11, 10));
  EXPECT_TRUE(range_within_file(4, 6, 10));
  // 1 + UINT64_MAX wraps to 0 and would look in range, so the false result shows the sum is
  // checked without wrapping.
  EXPECT_FALSE(range_within_file(1, UINT64_MAX, 10));
}

}  // namespace
}  // namespace dunmarrow::assets
