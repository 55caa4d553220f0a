// Tests of the building and road visual profile loaders, which share one loading design.
#include "assets/building_visual_profile.h"
#include "assets/road_visual_profile.h"
#include "assets/sg3_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/sg3_writer.h"
#include "support/control_character_paths.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::assets {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds one RGB555 value for each cell of a 58 × 30 box, the width and height the tests expect of
// every decoded tile. The seed feeds every channel, so seeds 1 and 11 give different pictures,
// which is how the slot tests tell first_tile from second_tile.
std::vector<std::uint16_t> tile_pixels(unsigned seed) {
  std::vector<std::uint16_t> pixels;
  for (std::size_t k = 0; k < 58 * 30; ++k) {
    pixels.push_back(fixtures::rgb555(seed + k, seed * 7 + k / 3, k % 29));
  }
  return pixels;
}

// Shared by every isometric fixture entry and by expected_isometric_rgba, so the encoded tiles and
// the expected RGBA come from one shape.
const fixtures::IsometricShape tile{58, 30, 1, 30};

// Image indices of the fixture archive "DATA/Houses.sg3"; record 0 is the dummy record.
constexpr std::uint32_t first_tile = 1;
constexpr std::uint32_t animated_tile = 2;  // word 30 is 1
constexpr std::uint32_t alpha_tile = 3;     // carries an alpha stream
// Not a Type-30 isometric record, so both loaders refuse it with their refused_image message.
constexpr std::uint32_t sprite_image = 4;
// A non-zero mirror_offset is the only change from second_tile, so the refusal can only come from
// the mirror check.
constexpr std::uint32_t mirrored_tile = 5;
constexpr std::uint32_t oversize_tile = 6;  // declares 4096 × 4096, has no payload
constexpr std::uint32_t ungrouped_tile = 7; // names a group that does not exist
// A plain isometric tile carrying second_pixels without any of the quirks of records 2, 3, 5 and
// 7, so tests can use it as a good second picture.
constexpr std::uint32_t second_tile = 8;

// Selects the loader, the mode string and the entry key ("buildings" or "tiles") wherever a test
// runs for both kinds.
enum class Kind { Building, Road };

// Each test gets its own temporary data root holding a freshly written archive, so no test sees
// another's profile or links.
class CuratedProfileTest : public ::testing::Test {
 protected:
  // Records are pushed in the order of the index constants above, because an image index is a
  // record's position in spec.images.
  CuratedProfileTest() {
    // A missing or non-folder data root is refused (see RefusesUnusableFilesAndText), so the root
    // must exist before any load.
    fs::create_directories(data_root());
    fixtures::Sg3ArchiveSpec spec;
    // Image loading wants every record's group to exist, internal pixels or not.
    spec.groups.emplace_back().name = "Houses.bmp";
    // Record 0 is only a placeholder: the loaders refuse image_index 0 as invalid, so it is never
    // decoded.
    const std::vector<std::uint16_t> dummy{0};
    spec.images.push_back(fixtures::plain_entry(1, 1, dummy));
    spec.images.push_back(fixtures::isometric_entry(tile, first_pixels));
    fixtures::Sg3Entry animated = fixtures::isometric_entry(tile, second_pixels);
    // The only difference from a plain tile: buildings accept a non-zero word 30, while roads
    // refuse it as not static.
    animated.record.word_30 = 1;
    spec.images.push_back(animated);
    fixtures::Sg3Entry with_alpha = fixtures::isometric_entry(tile, second_pixels);
    // Any alpha stream is enough. The building loader leaves it to image loading, which throws
    // Sg3LoadError, while the road loader refuses it itself.
    with_alpha.alpha = {0x02, 0x1F, 0x1F};
    spec.images.push_back(with_alpha);
    const std::vector<std::uint16_t> sprite(4, fixtures::rgb555(1, 2, 3));
    spec.images.push_back(fixtures::sprite_entry(2, 2, sprite));
    fixtures::Sg3Entry mirrored = fixtures::isometric_entry(tile, second_pixels);
    mirrored.record.mirror_offset = 4;
    spec.images.push_back(mirrored);
    fixtures::Sg3Entry oversize;
    // Declares a huge Type-30 image with one byte of data and no payload, so the expected "RGBA
    // budget exceeded" has to come from the declared width and height.
    oversize.record = {.data_length = 1, .width = 4096, .height = 4096, .type = 30};
    oversize.place_payload = false;
    spec.images.push_back(oversize);
    // The archive has only the one group added above, so group 9 resolves to no .555 source and
    // loading refuses it.
    spec.images.push_back(fixtures::in_group(fixtures::isometric_entry(tile, second_pixels), 9));
    spec.images.push_back(fixtures::isometric_entry(tile, second_pixels));
    // Houses.555 must also exist after this call, because
    // KeepsArchivesAndBitmapsInsideTheDataFolder copies it from DATA.
    fixtures::write_sg3_archive(data_root() / "DATA" / "Houses.sg3", spec);
  }

  // Lies inside the test's temporary folder, so every path a loader resolves starts under it.
  fs::path data_root() const { return folder.path() / "data"; }

  // Each call writes the same profile.json again, so a test that loads twice reads only its latest
  // text.
  fs::path write_profile(const std::string& text) const { return folder.write("profile.json", text); }

  // A valid entry by default. The extra "note" field shows unknown entry fields are ignored, and
  // the anchor mixes an integer with a fraction so that both are read as doubles (29.0 and 30.5).
  static json entry(std::uint32_t index, const std::string& archive = "DATA/Houses.sg3") {
    return {{"archive", archive},
            {"image_index", index},
            {"ground_anchor", json::array({29, 30.5})},
            {"evidence", "seen in the tutorial city"},
            {"note", "ignored"}};
  }

  // Only schema_version 1 with the matching mode and entry key is accepted, and the refusal table
  // changes exactly one of these at a time.
  static json document(Kind kind, json entries) {
    return {{"schema_version", 1},
            {"mode", kind == Kind::Building ? "curated_building_preview" : "curated_road_preview"},
            {kind == Kind::Building ? "buildings" : "tiles", std::move(entries)}};
  }

  BuildingVisualProfile load_building(const json& profile) const {
    return load_building_visual_profile(data_root(), write_profile(profile.dump()));
  }

  RoadVisualProfile load_road(const json& profile) const {
    return load_road_visual_profile(data_root(), write_profile(profile.dump()));
  }

  // Loads with the loader of the kind; returns the number of pictures.
  std::size_t load(Kind kind, const std::string& text) const {
    const auto path = write_profile(text);
    return kind == Kind::Building ? load_building_visual_profile(data_root(), path).images.size()
                                  : load_road_visual_profile(data_root(), path).images.size();
  }

  // Default member initialisers run before the constructor body, so these pictures already exist
  // when the constructor encodes them into the archive.
  const std::vector<std::uint16_t> first_pixels = tile_pixels(1);
  const std::vector<std::uint16_t> second_pixels = tile_pixels(11);
  testing::TempDir folder;
};

TEST_F(CuratedProfileTest, LoadsABuildingProfileWithOnlySomeRoles) {
  const BuildingVisualProfile profile = load_building(document(Kind::Building, {{"warehouse", entry(first_tile)}}));
  // Entries are indexed by role: clay_source 0, pottery 1, warehouse 2, household 3, as the
  // shared-picture test below also shows.
  EXPECT_FALSE(profile.entries[0].has_value());
  EXPECT_FALSE(profile.entries[1].has_value());
  EXPECT_FALSE(profile.entries[3].has_value());
  ASSERT_TRUE(profile.entries[2].has_value());
  const BuildingVisualEntry& warehouse = *profile.entries[2];
  EXPECT_EQ(warehouse.archive, "DATA/Houses.sg3");
  EXPECT_EQ(warehouse.image_index, first_tile);
  // Slot 0 because this is the first and only picture loaded; image_slot indexes profile.images.
  EXPECT_EQ(warehouse.image_slot, 0u);
  EXPECT_EQ(warehouse.ground_anchor_x, 29.0);
  EXPECT_EQ(warehouse.ground_anchor_y, 30.5);
  EXPECT_EQ(warehouse.evidence, "seen in the tutorial city");
  ASSERT_EQ(profile.images.size(), 1u);
  EXPECT_EQ(profile.images[0].width, 58);
  EXPECT_EQ(profile.images[0].height, 30);
  // The empty third argument means no alpha, so the expected pixels come from the RGB555 values
  // alone.
  EXPECT_EQ(profile.images[0].pixels, fixtures::expected_isometric_rgba(tile, first_pixels, {}));
}

TEST_F(CuratedProfileTest, SharesOnePictureBetweenSpellingsOfOneAsset) {
  const BuildingVisualProfile profile = load_building(document(
      Kind::Building, {{"pottery", entry(second_tile, "DATA//Houses.sg3")},
                       {"clay_source", entry(second_tile)},
                       {"household", entry(first_tile)},
                       {"warehouse", entry(animated_tile)}}));
  // Keys in byte order: clay_source, household, pottery, warehouse.
  ASSERT_EQ(profile.images.size(), 3u);
  // Traced in key order: clay_source (second_tile) opens slot 0, household (first_tile) opens slot
  // 1, pottery names second_tile again and reuses slot 0, and warehouse (animated_tile) opens slot
  // 2, giving 3 pictures.
  EXPECT_EQ(profile.entries[0]->image_slot, 0u);
  EXPECT_EQ(profile.entries[3]->image_slot, 1u);
  EXPECT_EQ(profile.entries[1]->image_slot, 0u);
  // Pottery was written as "DATA//Houses.sg3" but is stored in its normalised spelling, which is
  // why it matched clay_source's asset.
  EXPECT_EQ(profile.entries[1]->archive, "DATA/Houses.sg3");
  // A building tolerates a non-zero word 30; a road does not (see the refusals).
  EXPECT_EQ(profile.entries[2]->image_slot, 2u);
  // Slot 0 was filled by clay_source's second_tile, not by the first-listed pottery, which
  // confirms that loading follows key order.
  EXPECT_EQ(profile.images[0].pixels, fixtures::expected_isometric_rgba(tile, second_pixels, {}));
}

// Masks load from 0x1 upward: 0x1 (second_tile) opens slot 0, 0x5 (first_tile) opens slot 1, and
// 0xf reuses slot 1.
TEST_F(CuratedProfileTest, LoadsRoadMasksInAscendingOrder) {
  const RoadVisualProfile profile =
      load_road(document(Kind::Road, {{"0xf", entry(first_tile)}, {"0x1", entry(second_tile)}, {"0x5", entry(first_tile)}}));
  EXPECT_EQ(profile.configured_count(), 3u);
  ASSERT_EQ(profile.images.size(), 2u);
  EXPECT_EQ(profile.entries[1]->image_slot, 0u);
  EXPECT_EQ(profile.entries[5]->image_slot, 1u);
  // The mask "0xf" lands in entries[15], so the hex key is the array index.
  EXPECT_EQ(profile.entries[15]->image_slot, 1u);
  EXPECT_FALSE(profile.entries[0].has_value());
  EXPECT_EQ(profile.images[0].pixels, fixtures::expected_isometric_rgba(tile, second_pixels, {}));
  EXPECT_EQ(profile.images[1].pixels, fixtures::expected_isometric_rgba(tile, first_pixels, {}));
  // A default profile configures no mask.
  EXPECT_EQ(RoadVisualProfile{}.configured_count(), 0u);
}

// Unlike roads, which refuse an alpha tile with their own message, the building loader passes it
// on and the image loader's Sg3LoadError arrives unchanged.
TEST_F(CuratedProfileTest, LeavesAlphaOfABuildingToImageLoading) {
  EXPECT_THROW_MSG(load_building(document(Kind::Building, {{"pottery", entry(alpha_tile)}})), Sg3LoadError,
                   "unverified SG3 alpha profile (version/type/external flag or raw offset relation); use "
                   "--alpha-addressing only for diagnosis");
}

// Each case runs once per kind, so it carries the message for each loader.
struct BadCuratedProfile {
  const char* name;
  // Changes the document, whose entry object holds the entry `first` under the first key.
  std::function<void(json& document, json& entries, json& first)> change;
  std::string building_message;
  std::string road_message;
};

TEST_F(CuratedProfileTest, RefusesEachBrokenRuleWithItsMessage) {
  // Makes a message pair only; `with` fills in a case's name and change.
  const auto header = [](const char* building, const char* road) { return BadCuratedProfile{"", {}, building, road}; };
  const BadCuratedProfile unsupported =
      header("unsupported building visual schema/mode/roles", "unsupported road visual schema/mode/tiles");
  const BadCuratedProfile malformed = header("building visual entry malformed", "road visual entry malformed");
  const BadCuratedProfile not_relative =
      header("building archive must be a relative .sg3 path", "road archive must be a relative .sg3 path");
  const BadCuratedProfile traversal = header("building archive traversal rejected", "road archive traversal rejected");
  const BadCuratedProfile bad_index = header("building physical image_index invalid", "road physical image_index invalid");
  const BadCuratedProfile not_numeric = header("building anchor must be numeric", "road anchor must be numeric");
  const BadCuratedProfile outside_limit = header("building anchor outside finite limit", "road anchor outside finite limit");
  const BadCuratedProfile evidence_length = header("building evidence length invalid", "road evidence length invalid");
  const BadCuratedProfile refused_image = header("building requires supported unmirrored Type-30 image",
                                                 "road requires static unmirrored Type-30 without alpha");
  const auto with = [](const BadCuratedProfile& messages, const char* name,
                       std::function<void(json&, json&, json&)> change) {
    return BadCuratedProfile{name, std::move(change), messages.building_message, messages.road_message};
  };
  // Returns a change that overwrites one field of the first entry; the value is captured by copy,
  // so each case keeps its own.
  const auto set = [](const char* key, json value) {
    return [key, value](json&, json&, json& first) { first[key] = value; };
  };
  const std::string missing = (data_root() / "DATA/Missing.sg3").string();

  const std::vector<BadCuratedProfile> cases{
      with(unsupported, "not an object", [](json& d, json&, json&) { d = json::array(); }),
      with(unsupported, "version 2", [](json& d, json&, json&) { d["schema_version"] = 2; }),
      with(unsupported, "version 1.0", [](json& d, json&, json&) { d["schema_version"] = 1.0; }),
      with(unsupported, "no version", [](json& d, json&, json&) { d.erase("schema_version"); }),
      with(unsupported, "numeric mode", [](json& d, json&, json&) { d["mode"] = 1; }),
      with(unsupported, "other mode", [](json& d, json&, json&) { d["mode"] = "curated_walker_preview"; }),
      with(unsupported, "entries not an object", [](json& d, json& e, json&) { e = json::array(); (void)d; }),
      with(unsupported, "no entries", [](json& d, json& e, json&) { e = json::object(); (void)d; }),
      with(unsupported, "too many entries",
           [](json&, json& e, json&) {
             // Adds 16 keys to the one good entry, 17 in all, one more than the sixteen road masks
             // 0x0 to 0xf. The refusal is "unsupported", not an unknown key, so the count is
             // checked before any key.
             for (int k = 0; k < 16; ++k) e["extra_" + std::to_string(k)] = 1;
           }),
      with(malformed, "entry not an object", [](json&, json&, json& first) { first = 5; }),
      with(malformed, "archive missing", [](json&, json&, json& first) { first.erase("archive"); }),
      with(malformed, "archive a number", set("archive", 7)),
      with(malformed, "index missing", [](json&, json&, json& first) { first.erase("image_index"); }),
      with(malformed, "index -1", set("image_index", -1)),
      with(malformed, "index text", set("image_index", "1")),
      with(malformed, "three anchor numbers", set("ground_anchor", json::array({1, 2, 3}))),
      with(malformed, "evidence missing", [](json&, json&, json& first) { first.erase("evidence"); }),
      with(malformed, "evidence a number", set("evidence", 3)),
      with(not_relative, "archive empty", set("archive", "")),
      with(not_relative, "archive 4097 bytes", set("archive", std::string(4093, 'a') + ".sg3")),
      with(not_relative, "upper-case extension", set("archive", "DATA/Houses.SG3")),
      with(not_relative, "backslash", set("archive", "DATA\\Houses.sg3")),
      with(not_relative, "leading slash", set("archive", "/DATA/Houses.sg3")),
      with(traversal, "parent element", set("archive", "DATA/../DATA/Houses.sg3")),
      with(traversal, "current element", set("archive", "./DATA/Houses.sg3")),
      with(bad_index, "index 0", set("image_index", 0)),
      with(bad_index, "index 2^32", set("image_index", 4294967296u)),
      with(not_numeric, "anchor text", set("ground_anchor", json::array({"1", 2}))),
      with(not_numeric, "anchor null", set("ground_anchor", json::array({1, nullptr}))),
      with(outside_limit, "anchor 4096.5", set("ground_anchor", json::array({4096.5, 0}))),
      with(outside_limit, "anchor -4097", set("ground_anchor", json::array({0, -4097}))),
      with(evidence_length, "evidence empty", set("evidence", "")),
      with(evidence_length, "evidence 513 bytes", set("evidence", std::string(513, 'e'))),
      {"archive missing from the folder", set("archive", "DATA/Missing.sg3"),
       "building asset missing or escapes data root", "road asset missing or escapes data root"},
      {"index past the table", set("image_index", 4294967295u), "building record outside SG3 table",
       "road record outside SG3 table"},
      with(refused_image, "sprite", set("image_index", sprite_image)),
      with(refused_image, "mirrored", set("image_index", mirrored_tile)),
      {"over budget", [](json&, json& e, json&) { e[e.begin().key() == "0x0" ? "0x9" : "warehouse"] = entry(oversize_tile); },
       "building RGBA budget exceeded", "road RGBA budget exceeded"},
      {"missing group", set("image_index", ungrouped_tile), "building .555 source unresolved or unsafe",
       "road .555 source unresolved or unsafe"},
  };
  // Every case starts from a fresh document with one valid entry, so it breaks exactly one rule
  // and must fail with that rule's message.
  for (const Kind kind : {Kind::Building, Kind::Road}) {
    // Each is the smallest key of its kind in byte order, so an entry added under "warehouse" or
    // "0x9" (over budget) loads after this good one.
    const std::string first_key = kind == Kind::Building ? "clay_source" : "0x0";
    for (const BadCuratedProfile& bad : cases) {
      SCOPED_TRACE(std::string(bad.name) + (kind == Kind::Building ? " (building)" : " (road)"));
      json profile = document(kind, {{first_key, entry(first_tile)}});
      json& entries = profile[kind == Kind::Building ? "buildings" : "tiles"];
      bad.change(profile, entries, entries[first_key]);
      // Sg3LoadError is caught here as std::runtime_error too, so only the message tells the
      // refusals apart.
      EXPECT_THROW_MSG(load(kind, profile.dump()), std::runtime_error,
                       kind == Kind::Building ? bad.building_message : bad.road_message);
    }
  }
}

TEST_F(CuratedProfileTest, RefusesKeysThatNameNoSlotWhenTheirTurnComes) {
  struct BadKey {
    Kind kind;
    std::string key;
    std::string message;
  };
  const std::vector<BadKey> cases{
      {Kind::Building, "Warehouse", "unknown building visual role: Warehouse"},
      {Kind::Building, "clay", "unknown building visual role: clay"},
      {Kind::Road, "0xF", "unknown road mask: 0xF"},
      {Kind::Road, "0x1f", "unknown road mask: 0x1f"},
      {Kind::Road, "1", "unknown road mask: 1"},
      {Kind::Road, "0x", "unknown road mask: 0x"},
  };
  // "0xF" (upper case), "0x1f" (past 0xf), "1" (no prefix) and "0x" (no digit) are refused, so a
  // mask is exactly "0x" and one lower-case hex digit.
  for (const BadKey& bad : cases) {
    SCOPED_TRACE(bad.key);
    EXPECT_THROW_MSG(load(bad.kind, document(bad.kind, {{bad.key, entry(first_tile)}}).dump()), std::runtime_error,
                     bad.message);
  }
  // The entry before the bad key in byte order is loaded first: its missing archive fails.
  const json missing = entry(first_tile, "DATA/Missing.sg3");
  // "zebra" sorts after "clay_source", so the missing archive fails first. Its value 1 is not even
  // an object, yet the key is never reached.
  EXPECT_THROW_MSG(load(Kind::Building, document(Kind::Building, {{"clay_source", missing}, {"zebra", 1}}).dump()),
                   std::runtime_error, "building asset missing or escapes data root");
  // "alpaca" sorts first, so the key is refused before its non-object value or the missing archive
  // is looked at.
  EXPECT_THROW_MSG(load(Kind::Building, document(Kind::Building, {{"clay_source", missing}, {"alpaca", 1}}).dump()),
                   std::runtime_error, "unknown building visual role: alpaca");
  // 'g' (0x67) sorts after '0' (0x30), so "0x0" loads first and fails on its archive.
  EXPECT_THROW_MSG(load(Kind::Road, document(Kind::Road, {{"0x0", missing}, {"0xg", 1}}).dump()), std::runtime_error,
                   "road asset missing or escapes data root");
  // 'X' (0x58) sorts before 'x' (0x78), so "0X0" is checked first and refused as an unknown mask.
  EXPECT_THROW_MSG(load(Kind::Road, document(Kind::Road, {{"0x0", missing}, {"0X0", 1}}).dump()), std::runtime_error,
                   "unknown road mask: 0X0");
}

TEST_F(CuratedProfileTest, RefusesRoadTilesThatAreAnimatedOrCarryAlpha) {
  // Both records pass as buildings, yet roads refuse them with one shared message.
  for (const std::uint32_t index : {animated_tile, alpha_tile}) {
    EXPECT_THROW_MSG(load_road(document(Kind::Road, {{"0x2", entry(index)}})), std::runtime_error,
                     "road requires static unmirrored Type-30 without alpha");
  }
}

TEST_F(CuratedProfileTest, RefusesArchivePathsWithControlCharacters) {
  // Each variant puts a control character into an otherwise accepted archive path; the refusal is
  // the relative-path message, not a missing asset.
  for (const auto& path : testing::control_character_paths("DATA/Houses.sg3")) {
    SCOPED_TRACE(path.name);
    EXPECT_THROW_MSG(load_building(document(Kind::Building, {{"pottery", entry(first_tile, path.text)}})),
                     std::runtime_error, "building archive must be a relative .sg3 path");
    EXPECT_THROW_MSG(load_road(document(Kind::Road, {{"0x4", entry(first_tile, path.text)}})), std::runtime_error,
                     "road archive must be a relative .sg3 path");
  }
}

TEST_F(CuratedProfileTest, KeepsArchivesAndBitmapsInsideTheDataFolder) {
  testing::TempDir outside;
  fs::copy_file(data_root() / "DATA/Houses.sg3", outside.path() / "Houses.sg3");
  fs::copy_file(data_root() / "DATA/Houses.555", outside.path() / "Houses.555");
  // A folder link inside the data root that points outside it: the archive path is relative and
  // clean, but it resolves outside the root.
  fs::create_directory_symlink(outside.path(), data_root() / "Linked");
  fs::copy_file(data_root() / "DATA/Houses.sg3", data_root() / "DATA/Escaping.sg3");
  // The archive itself is a real file inside the root, but its .555 links outside. The refusal for
  // DATA/Escaping.sg3 can only come from Escaping.555, so the bitmap is found from the archive's
  // own name and checked too.
  fs::create_symlink(outside.path() / "Houses.555", data_root() / "DATA/Escaping.555");
  for (const std::string archive : {"Linked/Houses.sg3", "DATA/Escaping.sg3"}) {
    SCOPED_TRACE(archive);
    EXPECT_THROW_MSG(load_building(document(Kind::Building, {{"pottery", entry(first_tile, archive)}})),
                     std::runtime_error, "building asset missing or escapes data root");
    EXPECT_THROW_MSG(load_road(document(Kind::Road, {{"0x4", entry(first_tile, archive)}})), std::runtime_error,
                     "road asset missing or escapes data root");
  }
}

TEST_F(CuratedProfileTest, RefusesUnusableFilesAndText) {
  for (const Kind kind : {Kind::Building, Kind::Road}) {
    const bool building = kind == Kind::Building;
    // Takes the root and manifest paths directly, so the fixture's own data_root and profile.json
    // can be swapped for bad ones.
    const std::function<std::size_t(const fs::path&, const fs::path&)> loader =
        [building](const fs::path& root, const fs::path& path) {
          return building ? load_building_visual_profile(root, path).images.size()
                          : load_road_visual_profile(root, path).images.size();
        };
    const auto profile = write_profile(document(kind, {{building ? "pottery" : "0x1", entry(first_tile)}}).dump());
    EXPECT_THROW_MSG(loader(folder.path() / "absent", profile), std::runtime_error,
                     building ? "building data root invalid" : "road data root invalid");
    // A regular file given as the root is refused like an absent one.
    EXPECT_THROW_MSG(loader(profile, profile), std::runtime_error,
                     building ? "building data root invalid" : "road data root invalid");
    EXPECT_THROW_MSG(loader(data_root(), folder.path() / "absent.json"), std::runtime_error,
                     building ? "building manifest missing or exceeds 1 MiB" : "road manifest missing or exceeds 1 MiB");
    // A folder given as the manifest is refused like a missing file.
    EXPECT_THROW_MSG(loader(data_root(), folder.path()), std::runtime_error,
                     building ? "building manifest missing or exceeds 1 MiB" : "road manifest missing or exceeds 1 MiB");

    std::string text = document(kind, {{building ? "pottery" : "0x1", entry(first_tile)}}).dump();
    // Pads the text with newlines to exactly 1,048,576 bytes (1 MiB), which still loads; the
    // single byte added below is refused.
    text.append(1'048'576 - text.size(), '\n');
    EXPECT_EQ(load(kind, text), 1u);
    text.push_back('\n');
    EXPECT_THROW_MSG(load(kind, text), std::runtime_error,
                     building ? "building manifest missing or exceeds 1 MiB" : "road manifest missing or exceeds 1 MiB");

    // A key twice in one object; sibling objects repeating keys are the good profiles' norm.
    const std::string twice = building ? R"({"buildings": {"pottery": {"evidence": "a", "evidence": "b"}}})"
                                       : R"({"tiles": {"0x1": {}, "0x2": {}, "0x1": {}}})";
    // These documents lack schema_version and mode, yet the duplicate message wins, so duplicates
    // are caught while the text is parsed, before any schema check.
    EXPECT_THROW_MSG(load(kind, twice), std::runtime_error,
                     building ? "duplicate building manifest key" : "duplicate road manifest key");
    // Truncated JSON surfaces as nlohmann's parse_error rather than a loader message.
    EXPECT_THROW(load(kind, "{\"schema_version\": 1"), json::parse_error);
  }
}

TEST(BuildingRoleName, NamesEveryRole) {
  EXPECT_EQ(building_role_name(BuildingVisualRole::ClaySource), "clay_source");
  EXPECT_EQ(building_role_name(BuildingVisualRole::Pottery), "pottery");
  EXPECT_EQ(building_role_name(BuildingVisualRole::Warehouse), "warehouse");
  EXPECT_EQ(building_role_name(BuildingVisualRole::Household), "household");
  // Value 4 lies past the four roles and is named "unknown".
  EXPECT_EQ(building_role_name(static_cast<BuildingVisualRole>(4)), "unknown");
}

}  // namespace
}  // namespace dunmarrow::assets
