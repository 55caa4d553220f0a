// Container frames, block tables and logical range reads over their zlib blocks.
#include "maps/veyrand_container.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>

#include "fixtures/map_writer.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::maps {
namespace {

using fixtures::Bytes;
using fixtures::MapBlock;
using fixtures::MapContainerDescription;
using fixtures::MapFooter;
using fixtures::MapPart;

// Draws deterministic bytes from a Mersenne Twister, keeping the low 8 bits of each draw. The same
// size and seed always rebuild the same content, so reads can be compared against it.
Bytes pattern(std::size_t size, std::uint32_t seed = 7) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// The payload is only zeros, not a zlib stream. Frame parsing checks lengths and positions without
// inflating, so such blocks serve wherever only the block table matters.
MapBlock raw_block(std::uint32_t compressed, std::uint32_t uncompressed) {
  MapBlock block;
  block.payload = Bytes(compressed, 0);
  block.uncompressed_length = uncompressed;
  return block;
}

// Each block takes a 12-byte header plus one payload byte, so block n starts 13 * n bytes into its
// part.
MapPart repeated_blocks(std::size_t count, std::uint32_t uncompressed) {
  MapPart part;
  part.blocks.assign(count, raw_block(1, uncompressed));
  return part;
}

MapContainerDescription single(MapPart part) {
  MapContainerDescription description;
  description.parts.push_back(std::move(part));
  return description;
}

// Builds the location prefix that frame errors carry: the part index, the block index within that
// part, and the physical file offset of the block's header.
std::string at(std::size_t part, std::size_t block, std::uint64_t offset, const std::string& text) {
  return "part " + std::to_string(part) + " block " + std::to_string(block) + " physical offset " +
         std::to_string(offset) + ": " + text;
}

// build runs inside the test loop, so each case writes its bytes only when it is checked.
struct MalformedFrame {
  std::string name;
  std::function<Bytes()> build;
  std::string message;
};

TEST(VeyrandContainer, RefusesMalformedFrames) {
  // The first case is 16 bytes: the 4 leading bytes and one 12-byte block header that ends the
  // file, leaving its payload no byte to start on. Later error offsets count those 4 bytes plus 13
  // for each earlier one-byte block, so 4097 blocks fail at index 4096.
  const std::vector<MalformedFrame> cases = {
      {"header only, payload past the end",
       [] { return Bytes{0xAA, 0xBA, 0xDC, 0xFE, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}; },
       at(0, 0, 4, "compressed payload crosses part boundary")},
      {"outer marker",
       [] {
         auto description = single(fixtures::split_into_blocks(pattern(40)));
         // Differs by one from the required outer marker 0xFEDCBAAA.
         description.outer_marker = 0xFEDCBAAB;
         return fixtures::write_map_container(description);
       },
       "outer marker is not 0xFEDCBAAA"},
      {"footer length",
       [] {
         auto description = single(fixtures::split_into_blocks(pattern(40)));
         description.footer = MapFooter::Always;
         // Forces a footer and gives it a length other than the 0x3C it must declare.
         description.footer_length = 0x40;
         return fixtures::write_map_container(description);
       },
       "multipart footer length is not 0x3C"},
      {"footer starts decreasing",
       [] {
         MapContainerDescription description;
         for (int index = 0; index < 3; ++index) description.parts.push_back(fixtures::split_into_blocks(pattern(40)));
         const auto second = fixtures::container_part_start(description, 1);
         const auto third = fixtures::container_part_start(description, 2);
         // Listing the third part's start before the second's breaks the increasing order the
         // footer must keep.
         description.footer_slot_words = std::vector<std::uint32_t>{third, second};
         return fixtures::write_map_container(description);
       },
       "multipart part starts are not increasing"},
      {"72-byte multipart file",
       [] {
         MapContainerDescription description;
         // With no parts, the file is only the 4 leading bytes and the 68-byte footer, so the
         // final part is empty.
         description.footer = MapFooter::Always;
         return fixtures::write_map_container(description);
       },
       "empty final container part"},
      {"bytes after the last block",
       [] {
         // 100 bytes in 60-byte blocks make two blocks, and the 11 stray bytes are too few for a
         // third 12-byte header.
         auto part = fixtures::split_into_blocks(pattern(100), 60);
         part.trailing = Bytes(11, 0);
         return fixtures::write_map_container(single(part));
       },
       ""},  // message filled in below: the offset depends on the compressed sizes
      {"compressed length zero", [] { return fixtures::write_map_container(single(MapPart{{raw_block(0, 1)}, {}})); },
       at(0, 0, 4, "block length exceeds documented budget or is zero")},
      {"uncompressed length zero", [] { return fixtures::write_map_container(single(MapPart{{raw_block(1, 0)}, {}})); },
       at(0, 0, 4, "block length exceeds documented budget or is zero")},
      {"compressed length 65537",
       [] { return fixtures::write_map_container(single(MapPart{{raw_block(65537, 1)}, {}})); },
       at(0, 0, 4, "block length exceeds documented budget or is zero")},
      {"uncompressed length 32769",
       [] { return fixtures::write_map_container(single(MapPart{{raw_block(1, 32769)}, {}})); },
       at(0, 0, 4, "block length exceeds documented budget or is zero")},
      {"block runs into the next part",
       [] {
         MapContainerDescription description;
         // Each payload spans 10 bytes, so part 0's payload runs from offset 16 to 26 while the
         // footer claims that part 1 starts at 21.
         description.parts.push_back(MapPart{{raw_block(10, 1)}, {}});
         description.parts.push_back(MapPart{{raw_block(10, 1)}, {}});
         // Part 1 starts inside part 0's only payload.
         description.footer_slot_words = std::vector<std::uint32_t>{4 + 12 + 5};
         return fixtures::write_map_container(description);
       },
       at(0, 0, 4, "compressed payload crosses part boundary")},
      {"4097 blocks in one part", [] { return fixtures::write_map_container(single(repeated_blocks(4097, 1))); },
       at(0, 4096, 4 + 4096 * 13, "block limit exceeded")},
      {"part content above 64 MiB",
       [] { return fixtures::write_map_container(single(repeated_blocks(2049, 32768))); },
       at(0, 2048, 4 + 2048 * 13, "decompressed size budget exceeded")},
      {"file content above 128 MiB",
       [] {
         MapContainerDescription description;
         // Two parts of 2048 blocks of 32768 bytes reach exactly 128 MiB, so the third part's
         // single block is the first to exceed the file budget. Likewise, 2049 such blocks in one
         // part pass 64 MiB only at index 2048.
         description.parts = {repeated_blocks(2048, 32768), repeated_blocks(2048, 32768), repeated_blocks(1, 32768)};
         return fixtures::write_map_container(description);
       },
       at(2, 0, 4 + 2 * 2048 * 13, "decompressed size budget exceeded")},
  };
  for (const auto& frame : cases) {
    SCOPED_TRACE(frame.name);
    Bytes bytes = frame.build();
    std::string message = frame.message;
    // The stop offset depends on zlib's compressed sizes. It is therefore taken from the same
    // blocks written without the stray bytes, where physical_end is the end of the second block.
    if (message.empty()) {
      // Two blocks precede the 11 stray bytes; the scan stops at the third header.
      const auto first = VeyrandContainer::from_bytes(fixtures::write_map_container(
          single(fixtures::split_into_blocks(pattern(100), 60))));
      message = at(0, 2, first.parts[0].physical_end, "truncated block header");
    }
    EXPECT_THROW_MSG(VeyrandContainer::from_bytes(bytes), ContainerError, message);
  }
}

TEST(VeyrandContainer, OpenChecksTheFileBeforeReadingIt) {
  testing::TempDir folder;
  // A missing path and a directory fail the same check, before any size test.
  EXPECT_THROW_MSG(VeyrandContainer::open(folder.path() / "absent.map"), ContainerError,
                   "container is missing or not a regular file");
  std::filesystem::create_directory(folder.path() / "folder.map");
  EXPECT_THROW_MSG(VeyrandContainer::open(folder.path() / "folder.map"), ContainerError,
                   "container is missing or not a regular file");

  // 15 bytes is one below the 16-byte minimum, and 67108865 below is one byte over 64 MiB.
  const auto small = folder.write("small.map", std::string(15, '\0'));
  EXPECT_THROW_MSG(VeyrandContainer::open(small), ContainerError, "container size is outside 16 bytes..64 MiB");
  const auto large = folder.write("large.map", "");
  std::filesystem::resize_file(large, 67108865);
  EXPECT_THROW_MSG(VeyrandContainer::open(large), ContainerError, "container size is outside 16 bytes..64 MiB");

  const Bytes content = pattern(1000);
  const auto good = folder.path() / "good.map";
  // The 1000 bytes are written as a standalone map with 300 passed as the block size. open keeps
  // the whole file in bytes, and read_part inflates the part back to the source.
  fixtures::write_map_file(good, fixtures::write_standalone_map(content, 300));
  const auto container = VeyrandContainer::open(good);
  EXPECT_EQ(container.bytes.size(), std::filesystem::file_size(good));
  EXPECT_EQ(container.read_part(0), content);
}

// Part 0 holds 100 bytes in 40-byte blocks (40, 40, 20) and part 1 holds 30 bytes in one block.
// The tag set on the middle block must come back unchanged.
TEST(VeyrandContainer, RecordsBlockTables) {
  MapContainerDescription description;
  description.parts = {fixtures::split_into_blocks(pattern(100, 1), 40),
                       fixtures::split_into_blocks(pattern(30, 2), 40)};
  description.parts[0].blocks[1].tag = 0x12345678;
  const auto container = VeyrandContainer::from_bytes(fixtures::write_map_container(description));

  EXPECT_TRUE(container.multipart);
  ASSERT_EQ(container.parts.size(), 2u);
  const PartInfo& first = container.parts[0];
  // Part 0 starts right after the 4 leading bytes and ends where the footer says part 1 starts.
  EXPECT_EQ(first.physical_start, 4u);
  EXPECT_EQ(first.physical_end, fixtures::container_part_start(description, 1));
  EXPECT_EQ(first.uncompressed_size, 100u);
  ASSERT_EQ(first.blocks.size(), 3u);
  const BlockInfo& middle = first.blocks[1];
  // Each header directly follows the previous payload, and its payload follows the 12-byte header.
  // offset_in_part counts from the part's start at 4, and logical_offset sums the earlier
  // uncompressed lengths.
  EXPECT_EQ(middle.header_offset, first.blocks[0].payload_offset + first.blocks[0].compressed_length);
  EXPECT_EQ(middle.payload_offset, middle.header_offset + 12);
  EXPECT_EQ(middle.offset_in_part, middle.header_offset - 4);
  EXPECT_EQ(middle.logical_offset, 40u);
  EXPECT_EQ(middle.tag, 0x12345678u);
  EXPECT_EQ(middle.uncompressed_length, 40u);
  EXPECT_EQ(first.blocks[2].uncompressed_length, 20u);
  // The last part ends where the 68-byte footer begins.
  EXPECT_EQ(container.parts[1].physical_end, container.bytes.size() - 68);
  EXPECT_EQ(container.read_part(1), pattern(30, 2));
  // Footer slots consumed as part starts do not show up again in footer_words.
  EXPECT_TRUE(container.footer_words.empty());
}

TEST(VeyrandContainer, FooterSlotsAndStrayWords) {
  // A footer on a single part still marks the file multipart.
  auto empty_slots = single(fixtures::split_into_blocks(pattern(50)));
  empty_slots.footer = MapFooter::Always;
  const auto bytes = fixtures::write_map_container(empty_slots);
  const auto one_part = VeyrandContainer::from_bytes(bytes);
  EXPECT_TRUE(one_part.multipart);
  ASSERT_EQ(one_part.parts.size(), 1u);
  EXPECT_EQ(one_part.parts[0].physical_end, bytes.size() - 68);

  MapContainerDescription strays;
  strays.parts = {fixtures::split_into_blocks(pattern(50, 1)), fixtures::split_into_blocks(pattern(50, 2))};
  const std::uint32_t second = fixtures::container_part_start(strays, 1);
  const std::uint32_t footer = static_cast<std::uint32_t>(fixtures::write_map_container(strays).size() - 68);
  // In the slot words 0, second, second, footer and footer + 9, the zero is not reported and the
  // first second starts part 1. The remaining duplicate and the values at or past the footer's
  // offset are kept in order as stray words.
  strays.footer_slot_words = std::vector<std::uint32_t>{0, second, second, footer, footer + 9};
  const auto with_strays = VeyrandContainer::from_bytes(fixtures::write_map_container(strays));
  ASSERT_EQ(with_strays.parts.size(), 2u);
  EXPECT_EQ(with_strays.footer_words, (std::vector<std::uint32_t>{second, footer, footer + 9}));
  // The stray words do not disturb reading the part they repeat.
  EXPECT_EQ(with_strays.read_part(1), pattern(50, 2));
}

// 65536 compressed and 32768 uncompressed bytes are accepted, one below the lengths refused above;
// the zero payload is never inflated here.
TEST(VeyrandContainer, AcceptsTheLargestBlockLengths) {
  const auto container =
      VeyrandContainer::from_bytes(fixtures::write_map_container(single(MapPart{{raw_block(65536, 32768)}, {}})));
  EXPECT_EQ(container.parts[0].blocks[0].compressed_length, 65536u);
  EXPECT_EQ(container.parts[0].uncompressed_size, 32768u);
}

TEST(VeyrandContainer, RangeReadsMatchTheSourceAcrossBlocks) {
  const Bytes content = pattern(10000);
  // 10000 bytes in 1000-byte blocks. The ranges cover a read across a block boundary, exactly one
  // block, several blocks, the last byte, and empty reads at the end and in the middle.
  const auto container = VeyrandContainer::from_bytes(fixtures::write_standalone_map(content, 1000));
  struct Range {
    std::uint64_t position;
    std::uint64_t length;
  };
  for (const Range range : {Range{0, 10000}, Range{999, 2}, Range{1000, 1000}, Range{1500, 3777},
                            Range{9999, 1}, Range{10000, 0}, Range{4321, 0}}) {
    SCOPED_TRACE(std::to_string(range.position) + "+" + std::to_string(range.length));
    const Bytes expected(content.begin() + static_cast<std::ptrdiff_t>(range.position),
                         content.begin() + static_cast<std::ptrdiff_t>(range.position + range.length));
    EXPECT_EQ(container.read_range(0, range.position, range.length), expected);
  }
  // A start past the end fails even for an empty read.
  EXPECT_THROW_MSG(container.read_range(0, 10001, 0), ContainerError, "logical read range exceeds part 0");
  EXPECT_THROW_MSG(container.read_range(0, 9000, 1001), ContainerError, "logical read range exceeds part 0");
  // A length that would make position + length wrap around 64 bits must still be refused.
  EXPECT_THROW_MSG(container.read_range(0, 0, ~std::uint64_t{0}), ContainerError, "logical read range exceeds part 0");
  EXPECT_THROW_MSG(container.read_range(1, 0, 1), ContainerError, "part index is outside container");
  EXPECT_THROW_MSG(container.read_part(1), ContainerError, "part index is outside container");

  // The block tables are public, so a container whose bytes were cut short must not be read past.
  auto cut = container;
  // One byte of block 3's payload remains, so reads within blocks 0 to 2 succeed while any read
  // touching byte 3000 fails at block 3's header.
  cut.bytes.resize(cut.parts[0].blocks[3].payload_offset + 1);
  EXPECT_EQ(cut.read_range(0, 0, 3000), Bytes(content.begin(), content.begin() + 3000));
  EXPECT_THROW_MSG(cut.read_range(0, 2999, 2), ContainerError,
                   at(0, 3, cut.parts[0].blocks[3].header_offset, "compressed range exceeds file"));
}

// damage edits one block's description before the container is written.
struct DamagedStream {
  std::string name;
  std::function<void(MapBlock&)> damage;
  std::string message;
};

// Frame parsing keeps declared lengths without inflating, so a bad block only fails the reads that
// cover it. Here block 1 of three 1000-byte blocks is the damaged one.
TEST(VeyrandContainer, DamagedStreamsFailOnlyWhenRead) {
  const std::vector<DamagedStream> cases = {
      {"stream ends early", [](MapBlock& block) { block.payload_prefix = fixtures::zlib_compress(block.content).size() - 3; },
       "damaged zlib stream or uncompressed length exceeded"},
      {"not a zlib stream", [](MapBlock& block) { block.payload = Bytes(20, 0xFF); },
       "damaged zlib stream or uncompressed length exceeded"},
      {"inflates past its length", [](MapBlock& block) { block.uncompressed_length = 999; },
       "damaged zlib stream or uncompressed length exceeded"},
      {"data after the stream", [](MapBlock& block) { block.payload_suffix = Bytes{1, 2, 3}; },
       "zlib stream did not consume the declared compressed length"},
      {"inflates short of its length", [](MapBlock& block) { block.uncompressed_length = 1001; },
       "zlib output differs from declared uncompressed length"},
  };
  // In the first case payload_prefix keeps the compressed stream but cuts its last three bytes.
  const Bytes content = pattern(3000);
  for (const auto& stream : cases) {
    SCOPED_TRACE(stream.name);
    auto part = fixtures::split_into_blocks(content, 1000);
    stream.damage(part.blocks[1]);
    const auto container = VeyrandContainer::from_bytes(fixtures::write_map_container(single(part)));
    const auto& damaged = container.parts[0].blocks[1];
    // Blocks keep their declared lengths, so the third starts at 1000 + U.
    EXPECT_EQ(container.read_range(0, 0, 1000), Bytes(content.begin(), content.begin() + 1000));
    // With U declared as 999 or 1001, the third block's logical offset becomes 1999 or 2001, yet
    // its bytes are still content 2000 to 2010.
    EXPECT_EQ(container.read_range(0, damaged.logical_offset + damaged.uncompressed_length, 10),
              Bytes(content.begin() + 2000, content.begin() + 2010));
    // The read from 999 to 1001 needs byte 1000, the first of the damaged block, so it fails with
    // that block's header offset.
    EXPECT_THROW_MSG(container.read_range(0, 999, 2), ContainerError,
                     at(0, 1, damaged.header_offset, stream.message));
  }
}

}  // namespace
}  // namespace dunmarrow::maps
