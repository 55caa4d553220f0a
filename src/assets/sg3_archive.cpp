// The .sg3 archive index reader.
#include "assets/sg3_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "assets/asset_files.h"

namespace dunmarrow::assets {

namespace {

// Used for every bounds failure in FieldReader and for a prefix shorter than 680 bytes.
constexpr const char* field_beyond_table = "SG3 field extends beyond the available table";

// Every field read checks the span first, in 64 bits.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // range_within_file works by subtraction, so offset + length is never formed and cannot wrap in
  // 64 bits.
  void require(std::uint64_t offset, std::uint64_t length) const {
    if (!range_within_file(offset, length, bytes_.size())) throw Sg3ParseError(field_beyond_table);
  }
  std::uint8_t u8(std::uint64_t offset) const {
    require(offset, 1);
    return bytes_[offset];
  }
  std::uint16_t u16(std::uint64_t offset) const {
    require(offset, 2);
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }
  // Reinterprets the bits as two's complement, so 0xFFFF yields -1. This is why width and height
  // can come out negative.
  std::int16_t i16(std::uint64_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
  std::uint32_t u32(std::uint64_t offset) const {
    require(offset, 4);
    return static_cast<std::uint32_t>(bytes_[offset]) |
           (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  }
  // Only the source span is checked, not the target. Every call here passes a length no larger
  // than N: 80 into the header, 200 into a group slot, and 64 or 72 into the 72-byte record.
  template <std::size_t N>
  void copy(std::uint64_t offset, std::uint64_t length, std::array<std::uint8_t, N>& target) const {
    require(offset, length);
    std::memcpy(target.data(), bytes_.data() + offset, static_cast<std::size_t>(length));
  }
  // Text up to the first NUL within the field, or the whole field.
  std::string text(std::uint64_t offset, std::uint64_t length) const {
    require(offset, length);
    const auto* begin = bytes_.data() + offset;
    const auto* end = begin + length;
    // A field holding "ABC", a NUL, then "XY" gives "ABC". A field with no NUL gives all length
    // bytes.
    const auto* nul = std::find(begin, end, std::uint8_t{0});
    return std::string(begin, nul);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Any version other than 214 gets the 64-byte size. Callers reject everything except 213 and 214
// before this is used.
std::uint64_t record_size(std::uint32_t version) {
  return version == 214 ? sg3_record_size_v214 : sg3_record_size_v213;
}

}  // namespace

// Checking offset <= file_size first keeps the subtraction from underflowing. For example, offset
// 10, length 5 and size 12 leaves 2, which is less than 5, so the result is false. A zero length
// exactly at file_size is accepted.
bool range_within_file(std::uint64_t offset, std::uint64_t length, std::uint64_t file_size) {
  return offset <= file_size && file_size - offset >= length;
}

std::uint64_t required_sg3_table_size(std::span<const std::uint8_t> prefix, std::uint64_t file_size) {
  // The full 680-byte prefix is required even though only the words at 4, 12 and 20 are read here.
  if (prefix.size() < sg3_prefix_size) throw Sg3ParseError(field_beyond_table);
  const FieldReader reader(prefix);
  const std::uint32_t version = reader.u32(4);
  if (version != 213 && version != 214) {
    throw Sg3ParseError("unsupported SG3 version (expected 213 or 214)");
  }
  // The group count at byte 20 is capped by the slots laid out between the prefix and the records:
  // 680 + 200 × 200 = 40680, which is sg3_records_offset.
  if (reader.u32(20) > sg3_group_slot_count) {
    throw Sg3ParseError("SG3 group count exceeds the 200 reserved group slots");
  }
  if (file_size < sg3_records_offset) {
    throw Sg3ParseError("SG3 file ends before the image metadata table");
  }
  const std::uint64_t size = record_size(version);
  const std::uint64_t image_count = reader.u32(12);
  // Dividing instead of multiplying means image_count × size cannot overflow. For example, a
  // 50,000-byte version-214 file leaves 9,320 bytes, and 9,320 / 72 = 129, so at most 129 records
  // fit.
  if ((file_size - sg3_records_offset) / size < image_count) {
    throw Sg3ParseError("SG3 image metadata table extends beyond the file");
  }
  // This cannot overflow, because the check above bounds image_count × size by file_size − 40680.
  return sg3_records_offset + image_count * size;
}

Sg3Archive parse_sg3(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
  // Repeats the version, group-count and extent checks, so a direct caller of parse_sg3 gets the
  // same validation as read_sg3_archive.
  const std::uint64_t table_size = required_sg3_table_size(bytes, file_size);
  // After this check, every group and record offset computed below lies inside bytes, although
  // FieldReader still checks each read.
  if (bytes.size() < table_size) throw Sg3ParseError("SG3 image metadata table is truncated");
  const FieldReader reader(bytes);

  Sg3Archive archive;
  archive.file_size = file_size;
  archive.table_size = table_size;
  // The raw 80-byte header overlaps the words read next; both forms are kept.
  reader.copy(0, 80, archive.header);
  archive.word_0 = reader.u32(0);
  archive.version = reader.u32(4);
  archive.image_count = reader.u32(12);
  archive.used_record_count = reader.u32(16);
  archive.group_count = reader.u32(20);
  archive.word_28 = reader.u32(28);
  archive.word_32 = reader.u32(32);
  archive.word_36 = reader.u32(36);
  // The 300 two-byte entries start at 80 and end exactly at 680, which is sg3_prefix_size.
  for (std::uint64_t k = 0; k < archive.index_table.size(); ++k) {
    archive.index_table[k] = reader.u16(80 + 2 * k);
  }

  archive.groups.reserve(archive.group_count);
  for (std::uint64_t i = 0; i < archive.group_count; ++i) {
    // Slot i starts at 680 + 200 × i. Because group_count is at most 200, the last slot ends at
    // 40680 or earlier.
    const std::uint64_t slot = sg3_prefix_size + sg3_group_slot_size * i;
    Sg3Group group;
    reader.copy(slot, sg3_group_slot_size, group.raw);
    // Name and comment are cut independently: the comment always starts at 65.
    group.name = reader.text(slot, 65);
    group.comment = reader.text(slot + 65, 51);
    group.word_116 = reader.u32(slot + 116);
    group.word_120 = reader.u32(slot + 120);
    group.record_count = reader.u32(slot + 124);
    group.first_record = reader.u32(slot + 128);
    group.last_record = reader.u32(slot + 132);
    archive.groups.push_back(std::move(group));
  }

  const std::uint64_t size = record_size(archive.version);
  archive.images.reserve(archive.image_count);
  for (std::uint64_t i = 0; i < archive.image_count; ++i) {
    const std::uint64_t record = sg3_records_offset + i * size;
    Sg3Image image;
    // For version 213 only 64 bytes are copied, so the last 8 bytes of raw stay zero.
    reader.copy(record, size, image.raw);
    image.offset = reader.u32(record + 0);
    image.data_length = reader.u32(record + 4);
    image.uncompressed_length = reader.u32(record + 8);
    image.mirror_offset = reader.u32(record + 16);
    image.width = reader.i16(record + 20);
    image.height = reader.i16(record + 22);
    image.word_30 = reader.u16(record + 30);
    image.word_34 = reader.u16(record + 34);
    image.word_36 = reader.u16(record + 36);
    image.byte_48 = reader.u8(record + 48);
    image.type = reader.u16(record + 50);
    image.external_flag = reader.u8(record + 52);
    image.size_flag = reader.u8(record + 55);
    image.group_id = reader.u8(record + 56);
    image.byte_58 = reader.u8(record + 58);
    // The alpha words exist only in the 72-byte version-214 record. For version 213 they keep
    // their default of 0.
    if (archive.version == 214) {
      image.alpha_offset = reader.u32(record + 64);
      image.alpha_length = reader.u32(record + 68);
    }
    archive.images.push_back(image);
  }
  return archive;
}

Sg3Archive read_sg3_archive(const std::filesystem::path& path) {
  // The size comes from the filesystem, not the stream. The table extent is checked against this
  // size.
  const std::uint64_t file_size = files::regular_file_size(path, "SG3 archive");
  if (file_size < sg3_prefix_size) {
    throw Sg3ParseError("SG3 file is shorter than the 680-byte header/index prefix");
  }
  std::ifstream stream = files::open_binary(path);
  if (!stream.is_open()) throw Sg3LoadError("cannot open SG3 archive: " + path.string());

  // Two reads: the prefix, then the rest of the table into a buffer of its final size.
  std::array<std::uint8_t, sg3_prefix_size> prefix{};
  // A count below 680 means the stream ended or failed before the prefix was complete.
  if (files::read_some(stream, prefix) != sg3_prefix_size) {
    throw Sg3LoadError("cannot read SG3 header/index prefix");
  }
  const std::uint64_t table_size = required_sg3_table_size(prefix, file_size);
  // table_size is checked against both the stream's and size_t's limits before the casts below
  // narrow it.
  if (table_size > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max()) ||
      table_size > static_cast<std::uint64_t>(std::numeric_limits<std::size_t>::max())) {
    throw Sg3LoadError("SG3 metadata table is too large to read on this platform");
  }
  // The prefix is copied to the front so parse_sg3 sees one contiguous buffer starting at file
  // offset 0.
  std::vector<std::uint8_t> table(static_cast<std::size_t>(table_size), 0);
  std::memcpy(table.data(), prefix.data(), prefix.size());
  const std::span<std::uint8_t> rest(table.data() + sg3_prefix_size,
                                     static_cast<std::size_t>(table_size - sg3_prefix_size));
  // rest is always at least 40,000 bytes, because the table reaches at least sg3_records_offset.
  if (files::read_some(stream, rest) != rest.size()) {
    throw Sg3LoadError("cannot read complete SG3 metadata table");
  }
  // parse_sg3 runs required_sg3_table_size again, this time on the full buffer.
  return parse_sg3(table, file_size);
}

// Types 0, 1, 10, 12 and 13 are Plain; 256, 257 and 276 are Sprite; 30 is Isometric. Anything
// else, such as 2, is Unsupported.
Sg3ImageKind classify_sg3_image_type(std::uint16_t type) {
  switch (type) {
    case 0:
    case 1:
    case 10:
    case 12:
    case 13:
      return Sg3ImageKind::Plain;
    case 256:
    case 257:
    case 276:
      return Sg3ImageKind::Sprite;
    case 30:
      return Sg3ImageKind::Isometric;
    default:
      return Sg3ImageKind::Unsupported;
  }
}

// Unsupported and any value outside the enum both give "unsupported".
std::string_view sg3_image_kind_name(Sg3ImageKind kind) {
  switch (kind) {
    case Sg3ImageKind::Plain:
      return "plain";
    case Sg3ImageKind::Sprite:
      return "sprite";
    case Sg3ImageKind::Isometric:
      return "isometric";
    default:
      return "unsupported";
  }
}

}  // namespace dunmarrow::assets
