// Tests of the walker visual profile loader: a good profile against fixture sprites, and every refusal.
#include "assets/walker_visual_profile.h"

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

// The seed shifts the colours so different sprites decode to different RGBA. Every fourth pixel (k
// % 4 == 3) is the key.
std::vector<std::uint16_t> sprite_pixels(std::size_t count, unsigned seed) {
  std::vector<std::uint16_t> pixels;
  for (std::size_t k = 0; k < count; ++k) {
    // Every fourth pixel is the transparent key, so the sprites have skips.
    pixels.push_back(k % 4 == 3 ? fixtures::rgb555_key
                                : fixtures::rgb555(seed + k, seed * 3 + k * 2, 31 - (k % 31)));
  }
  return pixels;
}

// Image indices of the fixture archive "DATA/Walkers.sg3"; record 0 is the dummy record.
constexpr std::uint32_t first_sprite = 1;   // 3 × 2
constexpr std::uint32_t second_sprite = 2;  // 2 × 2
// An isometric image is refused as a walker frame.
constexpr std::uint32_t isometric_image = 3;
// Its record gets a mirror_offset, which the walker loader refuses.
constexpr std::uint32_t mirrored_sprite = 4;
constexpr std::uint32_t oversize_sprite = 5;  // declares 4096 × 4096, has no payload
constexpr std::uint32_t ungrouped_sprite = 6; // names a group that does not exist

// The constructor writes the archive with one group and the seven records in the order the index
// constants name.
class WalkerProfileTest : public ::testing::Test {
 protected:
  WalkerProfileTest() {
    // Creates data/ before any archive is written into data/DATA.
    fs::create_directories(data_root());
    fixtures::Sg3ArchiveSpec spec;
    // Image loading wants every record's group to exist, internal pixels or not.
    spec.groups.emplace_back().name = "Walkers.bmp";
    // Record 0 is a 1 × 1 plain image; the loader refuses image_index 0 outright.
    const auto dummy = sprite_pixels(1, 0);
    spec.images.push_back(fixtures::plain_entry(1, 1, dummy));
    spec.images.push_back(fixtures::sprite_entry(3, 2, first_pixels));
    spec.images.push_back(fixtures::sprite_entry(2, 2, second_pixels));
    const fixtures::IsometricShape tile{58, 30, 1, 30};
    spec.images.push_back(fixtures::isometric_entry(tile, sprite_pixels(58 * 30, 5)));
    fixtures::Sg3Entry mirrored = fixtures::sprite_entry(2, 2, second_pixels);
    mirrored.record.mirror_offset = 1;
    spec.images.push_back(mirrored);
    // The oversize record has no payload placed. The "over budget" case still gets the budget
    // message, so the size is checked from the record before any pixels are read.
    fixtures::Sg3Entry oversize;
    oversize.record = {.data_length = 1, .width = 4096, .height = 4096, .type = 256};
    oversize.place_payload = false;
    spec.images.push_back(oversize);
    // Group 7 does not exist (there is only group 0), so this sprite's .555 cannot be resolved.
    spec.images.push_back(fixtures::in_group(fixtures::sprite_entry(2, 2, second_pixels), 7));
    fixtures::write_sg3_archive(data_root() / "DATA" / "Walkers.sg3", spec);
  }

  fs::path data_root() const { return folder.path() / "data"; }

  // Every profile is written to the same walkers.json, overwriting the previous one.
  fs::path write_profile(const std::string& text) const { return folder.write("walkers.json", text); }

  // Loading always goes through a file on disk, so each case also exercises the manifest reading.
  WalkerVisualProfile load(const json& document) const {
    return load_walker_visual_profile(data_root(), write_profile(document.dump()));
  }

  // Frames default to the fixture archive, with a non-integer, negative foot anchor.
  static json frame(const std::string& alias, std::uint32_t index, const std::string& archive = "DATA/Walkers.sg3") {
    return {{"alias", alias}, {"archive", archive}, {"image_index", index}, {"foot_anchor", json::array({1.5, -2})}};
  }

  // The "diagonal" key holds a number rather than an array, yet the profile loads. This shows that
  // clip keys other than mapped directions are ignored. walk_c reuses first_sprite, so it shares a
  // picture slot with walk_a.
  static json clay_body() {
    return {{"ticks_per_frame", 2},
            {"evidence", "clay carriers"},
            {"frames", json::array({frame("walk_a", first_sprite), frame("walk_b", second_sprite), frame("walk_c", first_sprite)})},
            {"clips", {{"pos_x", json::array({"walk_a", "walk_b"})}, {"neg_x", json::array({"walk_c"})}, {"diagonal", 7}}},
            {"idle", "walk_b"}};
  }

  // ticks_per_frame 1000 is the upper bound. A clip may repeat the same alias.
  static json pottery_body() {
    return {{"ticks_per_frame", 1000},
            {"evidence", "potters"},
            {"frames", json::array({frame("walk_a", second_sprite)})},
            {"clips", {{"neg_y", json::array({"walk_a", "walk_a"})}}},
            {"idle", "walk_a"}};
  }

  // pottery is listed first, but nlohmann::json objects keep keys sorted, so clay is read first.
  // The "comment" member is ignored.
  static json schema_two() {
    return {{"schema_version", 2},
            {"mode", "curated_walker_preview"},
            {"comment", "members not named are ignored"},
            {"roles", {{"pottery", pottery_body()}, {"clay", clay_body()}}}};
  }

  // The schema-1 form is a single role body at top level, named by "role".
  static json schema_one() {
    json document = clay_body();
    document["schema_version"] = 1;
    document["mode"] = "curated_walker_preview";
    document["role"] = "clay";
    return document;
  }

  // Member initialisers run before the constructor body, so these pixel vectors and the folder are
  // ready there even though they are declared below it.
  const std::vector<std::uint16_t> first_pixels = sprite_pixels(6, 1);
  const std::vector<std::uint16_t> second_pixels = sprite_pixels(4, 9);
  testing::TempDir folder;
};

TEST_F(WalkerProfileTest, LoadsSchemaTwoRolesInKeyOrderWithSharedPictures) {
  // Pictures are shared by archive text and index. Clay's walk_a and walk_c both use slot 0.
  // Clay's walk_b and pottery's only frame both use second_sprite, in slot 1. That gives two
  // pictures for four distinct frames.
  const WalkerVisualProfile profile = load(schema_two());
  EXPECT_EQ(profile.schema_version, 2u);
  ASSERT_EQ(profile.images.size(), 2u);
  // Clay sorts before pottery, so its pictures take the lower slots.
  EXPECT_EQ(profile.images[0].width, 3);
  EXPECT_EQ(profile.images[0].height, 2);
  EXPECT_EQ(profile.images[0].pixels, fixtures::expected_rgba(first_pixels));
  EXPECT_EQ(profile.images[1].width, 2);
  EXPECT_EQ(profile.images[1].pixels, fixtures::expected_rgba(second_pixels));

  // roles is indexed by role: 0 clay, 1 pottery, 2 household.
  ASSERT_TRUE(profile.roles[0].has_value());
  const WalkerRoleVisual& clay = *profile.roles[0];
  EXPECT_EQ(clay.ticks_per_frame, 2u);
  EXPECT_EQ(clay.evidence, "clay carriers");
  ASSERT_EQ(clay.frames.size(), 3u);
  EXPECT_EQ(clay.frames[0].alias, "walk_a");
  EXPECT_EQ(clay.frames[0].archive, "DATA/Walkers.sg3");
  EXPECT_EQ(clay.frames[0].image_index, first_sprite);
  EXPECT_EQ(clay.frames[0].foot_anchor_x, 1.5);
  EXPECT_EQ(clay.frames[0].foot_anchor_y, -2.0);
  EXPECT_EQ(clay.frames[0].image_slot, 0u);
  EXPECT_EQ(clay.frames[1].image_slot, 1u);
  EXPECT_EQ(clay.frames[2].image_slot, 0u);
  // Clip entries are frame positions within the role, not picture slots. pos_x maps to index 0 and
  // neg_x to 1; the pottery case puts neg_y at 3.
  const std::array<std::vector<std::size_t>, 4> clay_clips{{{0, 1}, {2}, {}, {}}};
  EXPECT_EQ(clay.clips, clay_clips);
  // idle is the position of walk_b among clay's frames.
  EXPECT_EQ(clay.idle, 1u);

  ASSERT_TRUE(profile.roles[1].has_value());
  const WalkerRoleVisual& pottery = *profile.roles[1];
  EXPECT_EQ(pottery.ticks_per_frame, 1000u);
  ASSERT_EQ(pottery.frames.size(), 1u);
  EXPECT_EQ(pottery.frames[0].image_slot, 1u);
  const std::array<std::vector<std::size_t>, 4> pottery_clips{{{}, {}, {}, {0, 0}}};
  EXPECT_EQ(pottery.clips, pottery_clips);
  EXPECT_FALSE(profile.roles[2].has_value());
}

// Schema 1 fills only the clay slot and still shares pictures: three frames become two pictures.
TEST_F(WalkerProfileTest, LoadsSchemaOneAsTheClayRole) {
  const WalkerVisualProfile profile = load(schema_one());
  EXPECT_EQ(profile.schema_version, 1u);
  ASSERT_TRUE(profile.roles[0].has_value());
  EXPECT_EQ(profile.roles[0]->frames.size(), 3u);
  EXPECT_FALSE(profile.roles[1].has_value());
  EXPECT_FALSE(profile.roles[2].has_value());
  EXPECT_EQ(profile.images.size(), 2u);
}

// Each limit is set to its largest accepted value: anchor ±4096, evidence of 512 bytes, 256 frames
// over all roles, and a clip of 64.
TEST_F(WalkerProfileTest, AcceptsLimitsAtTheirEdges) {
  json document = schema_two();
  document["roles"]["clay"]["frames"][0]["foot_anchor"] = json::array({4096, -4096});
  document["roles"]["clay"]["frames"][0]["image_index"] = first_sprite;
  document["roles"]["clay"]["evidence"] = std::string(512, 'e');
  json& frames = document["roles"]["pottery"]["frames"];
  // pottery starts with one frame and grows to 253.
  for (int k = 1; frames.size() < 253; ++k) {
    frames.push_back(frame("extra_" + std::to_string(k), second_sprite));
  }
  // 3 clay frames and 253 pottery frames: 256 in all.
  document["roles"]["pottery"]["clips"]["pos_x"] = json::array();
  for (int k = 0; k < 64; ++k) {
    document["roles"]["pottery"]["clips"]["pos_x"].push_back("walk_a");
  }
  const WalkerVisualProfile profile = load(document);
  EXPECT_EQ(profile.roles[1]->frames.size(), 253u);
  EXPECT_EQ(profile.images.size(), 2u);

  // A manifest of exactly 1 MiB is read.
  std::string text = schema_two().dump();
  // Trailing spaces are valid JSON whitespace, so padding to exactly 1,048,576 bytes keeps the
  // text loadable.
  text.append(1'048'576 - text.size(), ' ');
  EXPECT_EQ(load_walker_visual_profile(data_root(), write_profile(text)).images.size(), 2u);
}

// 4096 × 4096 pixels × 4 bytes is 67,108,864, the whole budget. It passes only because the three
// frames count the picture once.
TEST_F(WalkerProfileTest, CountsASharedPictureOnceAgainstTheBudget) {
  // One 4096 × 4096 sprite is the whole 64 MiB budget; three frames share it.
  fixtures::Sg3ArchiveSpec spec;
  spec.groups.emplace_back().name = "Large.bmp";
  const auto dummy = sprite_pixels(1, 0);
  spec.images.push_back(fixtures::plain_entry(1, 1, dummy));
  // An all-key picture needs no distinct colours to fill the budget.
  const std::vector<std::uint16_t> transparent(4096 * 4096, fixtures::rgb555_key);
  spec.images.push_back(fixtures::sprite_entry(4096, 4096, transparent));
  fixtures::write_sg3_archive(data_root() / "DATA" / "Large.sg3", spec);

  json document = schema_two();
  // Clay is the only role, so no other picture adds to the budget.
  document["roles"] = {{"clay", clay_body()}};
  document["roles"]["clay"]["frames"] = json::array(
      {frame("walk_a", 1, "DATA/Large.sg3"), frame("walk_b", 1, "DATA/Large.sg3"), frame("walk_c", 1, "DATA/Large.sg3")});
  const WalkerVisualProfile profile = load(document);
  ASSERT_EQ(profile.images.size(), 1u);
  EXPECT_EQ(profile.images[0].pixels.size(), 67'108'864u);
}

// Roles are handled one key at a time in sorted order, and an unknown name fails only when its key
// is reached. "aardvark" sorts first and fails before clay's missing archive is touched. "zebra"
// sorts last, so clay's failure comes first.
TEST_F(WalkerProfileTest, DecodesRolesBeforeAnUnknownRoleThatSortsAfterThem) {
  // The clay role names a missing archive: a key sorting before "clay" fails first, one
  // sorting after it only once clay has been loaded.
  json document = schema_two();
  document["roles"]["clay"]["frames"][0]["archive"] = "DATA/Missing.sg3";
  document["roles"]["aardvark"] = pottery_body();
  EXPECT_THROW_MSG(load(document), std::runtime_error, "unknown walker visual role: aardvark");
  document["roles"].erase("aardvark");
  // Rebuilt from clay's body as it stands, with "zebra" added.
  document["roles"] = {{"clay", document["roles"]["clay"]}, {"zebra", pottery_body()}};
  const std::string missing = (data_root() / "DATA/Missing.sg3").string();
  EXPECT_THROW_MSG(load(document), std::runtime_error, "walker asset missing or escapes game-data root: " + missing);
}

struct BadWalkerProfile {
  const char* name;
  std::function<void(json&)> change;  // applied to the schema-2 profile
  std::string message;
};

TEST_F(WalkerProfileTest, RefusesEachBrokenRuleWithItsMessage) {
  // These helpers reach into the document being changed, so each case edits a fresh schema-2 copy.
  const auto clay = [](json& document) -> json& { return document["roles"]["clay"]; };
  const auto first_frame = [&](json& document) -> json& { return clay(document)["frames"][0]; };
  // Expected path messages are built from the data root, the same way the loader joins paths.
  const std::string root = data_root().string();
  // A float schema version of 1.0 counts as a schema/mode failure, not a version failure. A role
  // body that is not an object fails at its first check, ticks_per_frame. "index 2^32" fails the
  // uint32 check. 4294967295 fits uint32 but lies past the seven-record table. In "over budget",
  // the 64 MiB oversize picture plus frame 0's picture exceeds the budget.
  const std::vector<BadWalkerProfile> cases{
      {"not an object", [](json& d) { d = json::array(); }, "unsupported walker visual profile schema/mode"},
      {"version 1.0", [](json& d) { d["schema_version"] = 1.0; }, "unsupported walker visual profile schema/mode"},
      {"no version", [](json& d) { d.erase("schema_version"); }, "unsupported walker visual profile schema/mode"},
      {"no mode", [](json& d) { d.erase("mode"); }, "unsupported walker visual profile schema/mode"},
      {"version 3", [](json& d) { d["schema_version"] = 3; }, "unsupported walker visual profile schema version"},
      {"version 0", [](json& d) { d["schema_version"] = 0; }, "unsupported walker visual profile schema version"},
      {"version -1", [](json& d) { d["schema_version"] = -1; }, "unsupported walker visual profile schema version"},
      {"schema 1 pottery",
       [](json& d) {
         d = clay_body();
         d["schema_version"] = 1;
         d["mode"] = "curated_walker_preview";
         d["role"] = "pottery";
       },
       "schema-1 walker role must be clay"},
      {"no roles", [](json& d) { d.erase("roles"); }, "walker roles must contain 1..3 roles"},
      {"empty roles", [](json& d) { d["roles"] = json::object(); }, "walker roles must contain 1..3 roles"},
      {"four roles",
       [](json& d) {
         // Four roles are refused by count before "zebra" is checked as a name.
         d["roles"]["household"] = pottery_body();
         d["roles"]["zebra"] = pottery_body();
       },
       "walker roles must contain 1..3 roles"},
      {"role body not an object", [&](json& d) { clay(d) = 5; }, "walker ticks_per_frame must be positive"},
      {"ticks -1", [&](json& d) { clay(d)["ticks_per_frame"] = -1; }, "walker ticks_per_frame must be positive"},
      {"ticks 2.5", [&](json& d) { clay(d)["ticks_per_frame"] = 2.5; }, "walker ticks_per_frame must be positive"},
      {"ticks 0", [&](json& d) { clay(d)["ticks_per_frame"] = 0; }, "walker ticks_per_frame outside 1..1000"},
      {"ticks 1001", [&](json& d) { clay(d)["ticks_per_frame"] = 1001; }, "walker ticks_per_frame outside 1..1000"},
      {"no evidence", [&](json& d) { clay(d).erase("evidence"); }, "walker field missing or not a string: evidence"},
      {"evidence 513 bytes", [&](json& d) { clay(d)["evidence"] = std::string(513, 'e'); },
       "walker field length invalid: evidence"},
      {"no frames", [&](json& d) { clay(d).erase("frames"); }, "walker total frames must contain 1..256 aliases"},
      {"empty frames", [&](json& d) { clay(d)["frames"] = json::array(); },
       "walker total frames must contain 1..256 aliases"},
      {"257 frames over two roles",
       [&](json& d) {
         json& frames = d["roles"]["pottery"]["frames"];
         // pottery grows from one to 254 frames. With clay's 3 that is 257, one over the limit.
         for (int k = 0; frames.size() < 254; ++k) frames.push_back(frame("more_" + std::to_string(k), second_sprite));
       },
       "walker total frames must contain 1..256 aliases"},
      {"frame not an object", [&](json& d) { first_frame(d) = "walk_a"; }, "walker frame must be an object"},
      {"alias missing", [&](json& d) { first_frame(d).erase("alias"); }, "walker field missing or not a string: alias"},
      {"alias 65 bytes", [&](json& d) { first_frame(d)["alias"] = std::string(65, 'a'); },
       "walker field length invalid: alias"},
      {"archive a number", [&](json& d) { first_frame(d)["archive"] = 3; },
       "walker field missing or not a string: archive"},
      {"archive empty", [&](json& d) { first_frame(d)["archive"] = ""; }, "walker field length invalid: archive"},
      {"upper-case extension", [&](json& d) { first_frame(d)["archive"] = "DATA/Walkers.SG3"; },
       "walker archive path must be a relative .sg3 path"},
      {"backslash", [&](json& d) { first_frame(d)["archive"] = "DATA\\Walkers.sg3"; },
       "walker archive path must be a relative .sg3 path"},
      {"leading slash", [&](json& d) { first_frame(d)["archive"] = "/DATA/Walkers.sg3"; },
       "walker archive path must be a relative .sg3 path"},
      {"only the extension", [&](json& d) { first_frame(d)["archive"] = "DATA/.sg3"; },
       "walker archive path must be a relative .sg3 path"},
      {"parent element inside", [&](json& d) { first_frame(d)["archive"] = "DATA/../DATA/Walkers.sg3"; },
       "walker archive path traversal rejected"},
      {"current element first", [&](json& d) { first_frame(d)["archive"] = "./DATA/Walkers.sg3"; },
       "walker archive path traversal rejected"},
      {"index missing", [&](json& d) { first_frame(d).erase("image_index"); },
       "walker image_index must be a physical nonnegative record"},
      {"index -1", [&](json& d) { first_frame(d)["image_index"] = -1; },
       "walker image_index must be a physical nonnegative record"},
      {"index 1.0", [&](json& d) { first_frame(d)["image_index"] = 1.0; },
       "walker image_index must be a physical nonnegative record"},
      {"index 2^32", [&](json& d) { first_frame(d)["image_index"] = 4294967296u; },
       "walker physical image_index exceeds uint32 range"},
      {"index 0", [&](json& d) { first_frame(d)["image_index"] = 0; }, "walker dummy record zero rejected"},
      {"anchor of one", [&](json& d) { first_frame(d)["foot_anchor"] = json::array({1}); }, "walker foot_anchor must contain x,y"},
      {"anchor missing", [&](json& d) { first_frame(d).erase("foot_anchor"); }, "walker foot_anchor must contain x,y"},
      {"anchor text", [&](json& d) { first_frame(d)["foot_anchor"] = json::array({"1", 2}); }, "walker foot anchor is not numeric"},
      {"anchor 4096.5", [&](json& d) { first_frame(d)["foot_anchor"] = json::array({4096.5, 0}); },
       "walker foot anchor outside finite limit"},
      {"alias twice in a role", [&](json& d) { clay(d)["frames"][1]["alias"] = "walk_a"; },
       "duplicate walker frame alias: walk_a"},
      {"archive missing", [&](json& d) { first_frame(d)["archive"] = "DATA/Missing.sg3"; },
       "walker asset missing or escapes game-data root: " + root + "/DATA/Missing.sg3"},
      {"index past the table", [&](json& d) { first_frame(d)["image_index"] = 4294967295u; },
       "walker physical image_index outside SG3 table"},
      {"isometric image", [&](json& d) { first_frame(d)["image_index"] = isometric_image; },
       "walker frame has unsupported sprite/mirror layout"},
      {"mirrored sprite", [&](json& d) { first_frame(d)["image_index"] = mirrored_sprite; },
       "walker frame has unsupported sprite/mirror layout"},
      {"over budget", [&](json& d) { clay(d)["frames"][1]["image_index"] = oversize_sprite; },
       "walker RGBA budget exceeded"},
      {"missing group", [&](json& d) { first_frame(d)["image_index"] = ungrouped_sprite; },
       "walker .555 source unresolved or unsafe"},
      {"no clips", [&](json& d) { clay(d).erase("clips"); }, "walker clips missing"},
      {"clips an array", [&](json& d) { clay(d)["clips"] = json::array(); }, "walker clips missing"},
      {"empty clip", [&](json& d) { clay(d)["clips"]["pos_y"] = json::array(); },
       "walker clip must contain 1..64 frames"},
      {"clip of 65",
       [&](json& d) { clay(d)["clips"]["pos_y"] = json(std::vector<std::string>(65, "walk_a")); },
       "walker clip must contain 1..64 frames"},
      {"clip alias a number", [&](json& d) { clay(d)["clips"]["pos_x"][1] = 1; }, "walker clip alias must be a string"},
      {"clip alias unknown", [&](json& d) { clay(d)["clips"]["neg_x"][0] = "run"; },
       "walker clip references missing alias"},
      {"no direction", [&](json& d) { clay(d)["clips"] = {{"diagonal", json::array({"walk_a"})}}; },
       "walker profile has no mapped moving direction"},
      {"idle missing", [&](json& d) { clay(d).erase("idle"); }, "walker field missing or not a string: idle"},
      {"idle unknown", [&](json& d) { clay(d)["idle"] = "rest"; }, "walker idle frame alias missing"},
  };
  // Each case changes one rule in a fresh valid document and expects that rule's message as a
  // runtime_error.
  for (const BadWalkerProfile& bad : cases) {
    SCOPED_TRACE(bad.name);
    json document = schema_two();
    bad.change(document);
    EXPECT_THROW_MSG(load(document), std::runtime_error, bad.message);
  }
}

TEST_F(WalkerProfileTest, RefusesArchivePathsWithControlCharacters) {
  // Each generated variant contains control characters and is refused by the path syntax check,
  // before any file lookup.
  for (const auto& path : testing::control_character_paths("DATA/Walkers.sg3")) {
    SCOPED_TRACE(path.name);
    json document = schema_two();
    document["roles"]["clay"]["frames"][0]["archive"] = path.text;
    EXPECT_THROW_MSG(load(document), std::runtime_error, "walker archive path must be a relative .sg3 path");
  }
}

TEST_F(WalkerProfileTest, KeepsArchivesInsideTheDataFolder) {
  // A link inside the data folder leading out of it, to a copy of the archive.
  testing::TempDir outside;
  // The copied archive outside is complete, so only the location makes it fail.
  fs::copy_file(data_root() / "DATA/Walkers.sg3", outside.path() / "Walkers.sg3");
  fs::copy_file(data_root() / "DATA/Walkers.555", outside.path() / "Walkers.555");
  // Linked lives inside data but points outside it. The message names the path as spelled through
  // the link.
  fs::create_directory_symlink(outside.path(), data_root() / "Linked");
  json document = schema_two();
  document["roles"]["clay"]["frames"][0]["archive"] = "Linked/Walkers.sg3";
  EXPECT_THROW_MSG(load(document), std::runtime_error,
                   "walker asset missing or escapes game-data root: " + (data_root() / "Linked/Walkers.sg3").string());

  // An archive inside whose .555 file is a link leading out.
  fs::copy_file(data_root() / "DATA/Walkers.sg3", data_root() / "DATA/Escaping.sg3");
  // The archive itself lies inside, but its .555 is a link to the outside copy. The .555 is
  // checked as well, and named in the message.
  fs::create_symlink(outside.path() / "Walkers.555", data_root() / "DATA/Escaping.555");
  document["roles"]["clay"]["frames"][0]["archive"] = "DATA/Escaping.sg3";
  EXPECT_THROW_MSG(load(document), std::runtime_error,
                   "walker asset missing or escapes game-data root: " + (data_root() / "DATA/Escaping.555").string());

  // A link that stays inside is followed. Pictures are keyed by the archive text, so the
  // frame spelled through the link gets a picture of its own.
  fs::create_directory_symlink(data_root() / "DATA", data_root() / "Alias");
  document["roles"]["clay"]["frames"][0]["archive"] = "Alias/Walkers.sg3";
  const WalkerVisualProfile profile = load(document);
  ASSERT_EQ(profile.images.size(), 3u);
  EXPECT_EQ(profile.images[0].pixels, fixtures::expected_rgba(first_pixels));
}

TEST_F(WalkerProfileTest, RefusesUnusableFilesAndText) {
  const auto profile = write_profile(schema_two().dump());
  // A data root that is absent, or that is a file rather than a folder, is refused before the
  // manifest is read.
  EXPECT_THROW_MSG(load_walker_visual_profile(folder.path() / "absent", profile), std::runtime_error,
                   "walker data root invalid");
  EXPECT_THROW_MSG(load_walker_visual_profile(profile, profile), std::runtime_error, "walker data root invalid");
  EXPECT_THROW_MSG(load_walker_visual_profile(data_root(), folder.path() / "absent.json"), std::runtime_error,
                   "walker manifest missing or exceeds 1 MiB");
  std::string oversize = schema_two().dump();
  // One byte over the 1 MiB limit is refused with the same message as a missing file.
  oversize.append(1'048'577 - oversize.size(), ' ');
  EXPECT_THROW_MSG(load_walker_visual_profile(data_root(), write_profile(oversize)), std::runtime_error,
                   "walker manifest missing or exceeds 1 MiB");

  // A key repeated inside a frame is refused before the body's missing fields are reported.
  const std::string repeated_in_frame =
      R"({"schema_version": 2, "mode": "curated_walker_preview", "roles": {"clay": {"ticks_per_frame": 1,
          "frames": [{"alias": "a", "alias": "b"}]}}})";
  EXPECT_THROW_MSG(load_walker_visual_profile(data_root(), write_profile(repeated_in_frame)), std::runtime_error,
                   "duplicate walker manifest key");
  // Malformed JSON surfaces as nlohmann's own parse_error.
  EXPECT_THROW(load_walker_visual_profile(data_root(), write_profile("{\"schema_version\": 2,")), json::parse_error);
  json numeric_mode = schema_two();
  numeric_mode["mode"] = 5;
  // A numeric mode surfaces as nlohmann's type_error rather than the schema/mode message.
  EXPECT_THROW(load(numeric_mode), json::type_error);
}

TEST(WalkerRoleName, NamesEveryRole) {
  EXPECT_EQ(walker_role_name(WalkerVisualRole::Clay), "clay");
  EXPECT_EQ(walker_role_name(WalkerVisualRole::Pottery), "pottery");
  EXPECT_EQ(walker_role_name(WalkerVisualRole::Household), "household");
  // A value outside the three roles names itself "unknown".
  EXPECT_EQ(walker_role_name(static_cast<WalkerVisualRole>(3)), "unknown");
}

}  // namespace
}  // namespace dunmarrow::assets
