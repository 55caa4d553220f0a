// Tests of reading scene manifests: every refusal with its exact text, the limits at their
// boundaries, path containment, and the placement and order of objects.
#include "scene/scene_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/scene_folder.h"
#include "support/control_character_paths.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::scene {
namespace {

namespace fs = std::filesystem;
namespace fx = dunmarrow::fixtures;
using nlohmann::json;

// Runs load_scene on manifests written to disk beside a scene folder built by fixtures. Each test
// checks either the Scene it returns or the runtime_error text it throws. The table test starts
// every row from fx::scene_manifest, applies one change, and expects the refusal that change
// causes. Its path rows depend on links, a folder and a non-archive file created before the loop.
// Other tests cover the 1 MiB size limit, JSON errors passed through unchanged, a full valid
// scene, and the helpers image_origin and sorted_objects.
class SceneManifestTest : public ::testing::Test {
 protected:
  // The manifest sits beside the data root, not inside it. gtest constructs the fixture once per
  // test, so every test begins by writing the scene folder again.
  SceneManifestTest() : root_(temp_.path() / "game"), manifest_(temp_.path() / "scene.json") {
    fx::write_scene_folder(root_);
  }

  // The document is written with dump() and read back from disk, so every case passes through the
  // loader's real file read and size check.
  Scene load(const json& document) const {
    fx::write_text(manifest_, document.dump());
    return load_scene(root_, manifest_);
  }

  testing::TempDir temp_;
  fs::path root_;
  fs::path manifest_;
};

// Builds one entry of the objects array. x and y are grid coordinates, as the outside-grid rows
// show against the 4 by 4 default grid.
json object(const std::string& id, const std::string& asset, double x, double y) {
  return {{"id", id}, {"asset", asset}, {"x", x}, {"y", y}};
}

// WideTile is given anchor (79, 20) and no footprint, which the loader refuses. Rows that need a
// valid wide tile therefore add "footprint": 2 themselves.
json wide_asset() { return fx::scene_asset(fx::scene_archive, fx::WideTile, 79, 20); }
json marker_asset() { return fx::scene_asset(fx::scene_archive, fx::Marker, 3, 5); }

// name is shown through SCOPED_TRACE, change edits the valid base manifest, and message is the
// expected error text.
struct Variant {
  std::string name;
  std::function<void(json&)> change;
  std::string message;
};

TEST_F(SceneManifestTest, RefusesEachBrokenFieldWithItsMessage) {
  // Asset errors begin with "asset <sg3 as written>#<image index>". Rows add the index to this
  // key. Indices 0 to 7 get past the range check and 8 does not.
  const std::string key = std::string(fx::scene_archive) + "#";
  const std::vector<Variant> variants = {
      {"top level array", [](json& d) { d = json::array({d}); }, "unsupported scene schema"},
      {"schema 1.0", [](json& d) { d["schema_version"] = 1.0; }, "schema_version must be an integer"},
      {"schema 2", [](json& d) { d["schema_version"] = 2; }, "schema_version is outside its limit"},
      {"schema beyond int64", [](json& d) { d["schema_version"] = 18446744073709551615ull; },
       "schema_version is outside its limit"},
      {"cell width 64", [](json& d) { d["grid"]["cell_width"] = 64; }, "cell_width is outside its limit"},
      {"cell height 41", [](json& d) { d["grid"]["cell_height"] = 41; }, "cell_height is outside its limit"},
      {"grid width 33", [](json& d) { d["grid"]["width"] = 33; }, "grid width is outside its limit"},
      {"grid height 0", [](json& d) { d["grid"]["height"] = 0; }, "grid height is outside its limit"},
      {"grid width text", [](json& d) { d["grid"]["width"] = "4"; }, "grid width must be an integer"},
      {"no aliases", [](json& d) { d["assets"] = json::object(); }, "scene needs 1..64 asset aliases"},
      {"65 aliases",
       [](json& d) {
         // These 65 aliases are added to the existing "grass", making 66.
         // SixtyFourAliasesAndLongNamesAreAccepted shows that 64 loads.
         for (int i = 0; i < 65; ++i) d["assets"]["alias" + std::to_string(100 + i)] = fx::grass_asset();
       },
       "scene needs 1..64 asset aliases"},
      {"assets array", [](json& d) { d["assets"] = json::array({fx::grass_asset()}); },
       "scene needs 1..64 asset aliases"},
      {"alias of 129 bytes", [](json& d) { d["assets"][std::string(129, 'a')] = fx::grass_asset(); },
       "invalid asset alias"},
      {"sg3 not text", [](json& d) { d["assets"]["grass"]["sg3"] = 5; }, "sg3 must be a string"},
      {"sg3 empty", [](json& d) { d["assets"]["grass"]["sg3"] = ""; }, "sg3 length is invalid"},
      {"backslash", [](json& d) { d["assets"]["grass"]["sg3"] = "DATA\\Scene.sg3"; },
       "unsafe or non-SG3 asset path: DATA\\Scene.sg3"},
      {"colon", [](json& d) { d["assets"]["grass"]["sg3"] = "C:DATA/Scene.sg3"; },
       "unsafe or non-SG3 asset path: C:DATA/Scene.sg3"},
      {"absolute", [](json& d) { d["assets"]["grass"]["sg3"] = "/DATA/Scene.sg3"; },
       "unsafe or non-SG3 asset path: /DATA/Scene.sg3"},
      {"upper-case extension", [](json& d) { d["assets"]["grass"]["sg3"] = "DATA/Scene.SG3"; },
       "unsafe or non-SG3 asset path: DATA/Scene.SG3"},
      {"name only an extension", [](json& d) { d["assets"]["grass"]["sg3"] = "DATA/.sg3"; },
       "unsafe or non-SG3 asset path: DATA/.sg3"},
      {"parent element", [](json& d) { d["assets"]["grass"]["sg3"] = "DATA/../DATA/Scene.sg3"; },
       "unsafe asset path: DATA/../DATA/Scene.sg3"},
      {"missing archive", [](json& d) { d["assets"]["grass"]["sg3"] = "DATA/Missing.sg3"; },
       "asset path escapes data root or is missing: DATA/Missing.sg3"},
      {"folder named like an archive", [](json& d) { d["assets"]["grass"]["sg3"] = "Folder.sg3"; },
       "asset path escapes data root or is missing: Folder.sg3"},
      {"escaping link", [](json& d) { d["assets"]["grass"]["sg3"] = "DATA/Outside.sg3"; },
       "asset path escapes data root or is missing: DATA/Outside.sg3"},
      {"index text", [](json& d) { d["assets"]["grass"]["image_index"] = "0"; }, "image_index must be an integer"},
      {"index negative", [](json& d) { d["assets"]["grass"]["image_index"] = -1; },
       "image_index is outside its limit"},
      {"index above a million", [](json& d) { d["assets"]["grass"]["image_index"] = 1000001; },
       "image_index is outside its limit"},
      {"index past the table", [](json& d) { d["assets"]["grass"]["image_index"] = 8; },
       "asset " + key + "8: image index out of range"},
      {"key keeps the text as written", [](json& d) {
         // The error key keeps "./" as written. ReadsAValidSceneCompletely shows that the stored
         // Asset::sg3 for the same text is normalised to DATA/Scene.sg3.
         d["assets"]["grass"]["sg3"] = "DATA/./Scene.sg3";
         d["assets"]["grass"]["image_index"] = 8;
       },
       "asset DATA/./Scene.sg3#8: image index out of range"},
      {"empty alias", [](json& d) { d["assets"][""] = fx::grass_asset(); }, "invalid asset alias"},
      {"anchor of one number", [](json& d) { d["assets"]["grass"]["anchor"] = {39}; },
       "anchor must have two numbers"},
      {"anchor object", [](json& d) { d["assets"]["grass"]["anchor"] = {{"x", 39}, {"y", 0}}; },
       "anchor must have two numbers"},
      {"anchor x text", [](json& d) { d["assets"]["grass"]["anchor"] = {"39", 0}; }, "anchor x must be a number"},
      {"anchor y beyond 8192", [](json& d) { d["assets"]["grass"]["anchor"] = {39, 8192.5}; },
       "anchor y must be finite and within 8192"},
      {"footprint 5", [](json& d) { d["assets"]["grass"]["footprint"] = 5; }, "footprint is outside its limit"},
      {"tile anchor one row low", [](json& d) { d["assets"]["grass"]["anchor"] = {39, 1}; },
       "asset " + key + "0: Type-30 anchor does not match footprint corner"},
      {"tile declared 2 x 2", [](json& d) { d["assets"]["grass"]["footprint"] = 2; },
       "asset " + key + "0: Type-30 asset lacks declared Veyrand footprint geometry"},
      {"wide tile without footprint",
       [](json& d) { d["assets"]["wide"] = fx::scene_asset(fx::scene_archive, fx::WideTile, 79, 20); },
       "asset " + key + "2: Type-30 asset lacks declared Veyrand footprint geometry"},
      {"plain image with footprint",
       [](json& d) {
         // A non-Type-30 image is refused for declaring any footprint, even 1.
         d["assets"]["marker"] = marker_asset();
         d["assets"]["marker"]["footprint"] = 1;
       },
       "asset " + key + "3: footprint is only declared for Type-30 assets"},
      {"2048 x 2049", [](json& d) { d["assets"]["big"] = fx::scene_asset(fx::scene_archive, fx::OversizedPlain, 0, 0); },
       "asset " + key + "6: image exceeds 16 MiB texture budget"},
      {"unknown pixel source",
       [](json& d) { d["assets"]["odd"] = fx::scene_asset(fx::scene_archive, fx::UnknownSource, 0, 0); },
       "asset " + key + "7: unresolvable .555 for " + key + "7"},
      {"pixel file outside",
       [](json& d) { d["assets"]["grass"]["sg3"] = "DATA/Linked.sg3"; },
       "asset DATA/Linked.sg3#0: .555 path escapes data root or is missing for DATA/Linked.sg3#0"},
      {"broken archive", [](json& d) { d["assets"]["grass"]["sg3"] = "DATA/Broken.sg3"; },
       "asset DATA/Broken.sg3#0: "},  // followed by the archive reader's own text, checked below
      {"default not declared", [](json& d) { d["terrain"]["default"] = "sand"; },
       "default terrain must be a declared 1x1 Veyrand tile"},
      {"default of 2 x 2",
       [](json& d) {
         // A 2 by 2 wide tile is a valid asset but not a valid default terrain, which must be a 1
         // by 1 Type-30 tile.
         d["assets"]["wide"] = wide_asset();
         d["assets"]["wide"]["footprint"] = 2;
         d["terrain"]["default"] = "wide";
       },
       "default terrain must be a declared 1x1 Veyrand tile"},
      {"default plain",
       [](json& d) {
         // A plain image is also refused as default terrain, even though it is declared.
         d["assets"]["marker"] = marker_asset();
         d["terrain"]["default"] = "marker";
       },
       "default terrain must be a declared 1x1 Veyrand tile"},
      {"default empty", [](json& d) { d["terrain"]["default"] = ""; }, "terrain default length is invalid"},
      {"overrides object", [](json& d) { d["terrain"]["overrides"] = json::object(); }, "too many terrain overrides"},
      {"1025 overrides",
       [](json& d) {
         // The grid is widened to the 32 by 32 limit so every x and y is in range. Entry 1024
         // wraps back to cell (0, 0) and duplicates entry 0, yet the count message is what comes
         // back, so the length is checked before duplicates.
         d["grid"]["width"] = 32;
         d["grid"]["height"] = 32;
         for (int i = 0; i < 1025; ++i) {
           d["terrain"]["overrides"].push_back({{"x", i % 32}, {"y", (i / 32) % 32}, {"asset", "grass"}});
         }
       },
       "too many terrain overrides"},
      {"override x past the grid",
       [](json& d) { d["terrain"]["overrides"] = {{{"x", 4}, {"y", 0}, {"asset", "grass"}}}; },
       "terrain x is outside its limit"},
      {"override y fractional",
       [](json& d) { d["terrain"]["overrides"] = {{{"x", 0}, {"y", 0.5}, {"asset", "grass"}}}; },
       "terrain y must be an integer"},
      {"override of an undeclared alias",
       [](json& d) { d["terrain"]["overrides"] = {{{"x", 0}, {"y", 0}, {"asset", "sand"}}}; },
       "invalid or duplicate terrain override"},
      {"duplicate override",
       [](json& d) {
         // The third entry repeats the first with a different entry in between, so duplicates are
         // caught even when they are not adjacent. An undeclared alias gives the same message.
         d["terrain"]["overrides"] = {{{"x", 1}, {"y", 2}, {"asset", "grass"}},
                                      {{"x", 0}, {"y", 2}, {"asset", "grass"}},
                                      {{"x", 1}, {"y", 2}, {"asset", "grass"}}};
       },
       "invalid or duplicate terrain override"},
      {"objects object", [](json& d) { d["objects"] = json::object(); }, "too many objects"},
      {"257 objects",
       [](json& d) {
         // The ids o0 to o256 are all different, so only the count can cause this refusal.
         for (int i = 0; i < 257; ++i) d["objects"].push_back(object(std::string("o").append(std::to_string(i)), "grass", 0, 0));
       },
       "too many objects"},
      {"object id empty", [](json& d) { d["objects"] = {object("", "grass", 0, 0)}; }, "object id length is invalid"},
      {"object x text",
       [](json& d) {
         // object() writes numbers, so x is replaced with text afterwards.
         d["objects"] = {object("a", "grass", 0, 0)};
         d["objects"][0]["x"] = "0";
       },
       "object x must be a number"},
      {"object y far", [](json& d) { d["objects"] = {object("a", "grass", 0, -9000)}; },
       "object y must be finite and within 8192"},
      {"duplicate id", [](json& d) { d["objects"] = {object("a", "grass", 0, 0), object("a", "grass", 1, 1)}; },
       "duplicate object instance ID: a"},
      {"unknown asset", [](json& d) { d["objects"] = {object("a", "nope", 0, 0)}; }, "unknown object asset: nope"},
      {"2 x 2 at (3, 3)",
       [](json& d) {
         // A 2 by 2 footprint at (3, 3) would need cells 3 and 4 on a 4-wide grid, so it
         // overhangs.
         d["assets"]["wide"] = wide_asset();
         d["assets"]["wide"]["footprint"] = 2;
         d["objects"] = {object("w", "wide", 3, 3)};
       },
       "object outside grid: w"},
      {"2 x 2 at (2.5, 2)",
       [](json& d) {
         // A fractional origin is measured with its full footprint: 2.5 + 2 = 4.5 is past the
         // width of 4.
         d["assets"]["wide"] = wide_asset();
         d["assets"]["wide"]["footprint"] = 2;
         d["objects"] = {object("w", "wide", 2.5, 2)};
       },
       "object outside grid: w"},
      {"tile at (-1, 0)", [](json& d) { d["objects"] = {object("t", "grass", -1, 0)}; }, "object outside grid: t"},
      {"plain at (4, 0)",
       [](json& d) {
         // x = 4 equals the grid width and is refused. ReadsAValidSceneCompletely places a plain
         // marker at x = 3.9, so the bound is exclusive for plain images too.
         d["assets"]["marker"] = marker_asset();
         d["objects"] = {object("m", "marker", 4, 0)};
       },
       "object outside grid: m"},
      {"plain at (0, -0.1)",
       [](json& d) {
         d["assets"]["marker"] = marker_asset();
         d["objects"] = {object("m", "marker", 0, -0.1)};
       },
       "object outside grid: m"},
  };

  // Fixtures for the path rows: an archive behind a link that leaves the data folder, an
  // archive whose pixel file is such a link, a folder and a file that is no archive.
  const testing::TempDir outside;
  // The outside folder is a complete scene folder, so the link targets exist. The refusal for
  // those rows therefore comes from containment, not from a missing file.
  fx::write_scene_folder(outside.path());
  fs::create_symlink(outside.path() / fx::scene_archive, root_ / "DATA/Outside.sg3");
  // Linked.sg3 is a real archive inside the root, but the Linked.555 beside it points outside. The
  // row expects the pixel file to be checked for containment on its own.
  fs::copy_file(root_ / fx::scene_archive, root_ / "DATA/Linked.sg3");
  fs::create_symlink(outside.path() / "DATA/Scene.555", root_ / "DATA/Linked.555");
  // A directory whose name ends in .sg3 must be reported as missing, just like an absent archive.
  fs::create_directory(root_ / "Folder.sg3");
  fx::write_text(root_ / "DATA/Broken.sg3", "not an archive");

  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    json document = fx::scene_manifest();
    variant.change(document);
    // For the broken archive, message is only a prefix. rfind(message, 0) == 0 tests that the text
    // starts with it, and the size check requires the reader's own text to follow.
    if (variant.name == "broken archive") {
      try {
        load(document);
        ADD_FAILURE() << "loaded";
      } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind(variant.message, 0), 0u) << text;
        EXPECT_GT(text.size(), variant.message.size());
      }
      continue;
    }
    EXPECT_THROW_MSG(load(document), std::runtime_error, variant.message);
  }
}

TEST_F(SceneManifestTest, RefusesArchivePathsWithControlCharacters) {
  // Every path in this list is expected to get the same refusal as an unsafe or non-SG3 path.
  std::vector<testing::ControlCharacterPath> paths = testing::control_character_paths(fx::scene_archive);
  // The operating system would open DATA/Scene.sg3 for this one.
  paths.push_back({"NUL before a second extension", std::string(fx::scene_archive) + std::string(1, '\0') + ".sg3"});
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    json document = fx::scene_manifest();
    document["assets"]["grass"]["sg3"] = path.text;
    try {
      load(document);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      // what() ends at a NUL inside the quoted text.
      const std::string expected = "unsafe or non-SG3 asset path: " + path.text;
      EXPECT_EQ(std::string(error.what()), expected.substr(0, expected.find('\0')));
    }
  }
}

TEST_F(SceneManifestTest, ManifestSizeIsLimitedToOneMebibyte) {
  std::string text = fx::scene_manifest().dump();
  // Padding with spaces keeps the JSON valid and makes the file exactly 1,048,576 bytes, which
  // must still load. One byte more must be refused.
  text.resize(1'048'576, ' ');
  fx::write_text(manifest_, text);
  EXPECT_EQ(load_scene(root_, manifest_).width, 4);
  fx::write_text(manifest_, text + " ");
  EXPECT_THROW_MSG(load_scene(root_, manifest_), std::runtime_error, "scene manifest is missing or exceeds 1 MiB");
  // A missing file, and a directory given as the manifest, both get the same message as an
  // oversize file.
  EXPECT_THROW_MSG(load_scene(root_, temp_.path() / "absent.json"), std::runtime_error,
                   "scene manifest is missing or exceeds 1 MiB");
  EXPECT_THROW_MSG(load_scene(root_, temp_.path()), std::runtime_error, "scene manifest is missing or exceeds 1 MiB");
  // The data root must be an existing directory; a missing path or a regular file is refused.
  EXPECT_THROW_MSG(load_scene(temp_.path() / "absent", manifest_), std::runtime_error, "data root is not a directory");
  EXPECT_THROW_MSG(load_scene(manifest_, manifest_), std::runtime_error, "data root is not a directory");
}

// Errors from parsing, a missing key or a wrong JSON type reach the caller as nlohmann's own
// exception types, not as runtime_error. Comments count as a syntax error.
TEST_F(SceneManifestTest, JsonFaultsSurfaceAsTheReadersOwnErrors) {
  fx::write_text(manifest_, "{\"schema_version\": 1,");
  EXPECT_THROW(load_scene(root_, manifest_), json::parse_error);
  fx::write_text(manifest_, "// comment\n" + fx::scene_manifest().dump());
  EXPECT_THROW(load_scene(root_, manifest_), json::parse_error);

  json missing_grid = fx::scene_manifest();
  missing_grid.erase("grid");
  EXPECT_THROW(load(missing_grid), json::out_of_range);
  json grid_array = fx::scene_manifest();
  grid_array["grid"] = json::array({80, 40, 4, 4});
  EXPECT_THROW(load(grid_array), json::type_error);
  json object_number = fx::scene_manifest();
  object_number["objects"] = {7};
  EXPECT_THROW(load(object_number), json::type_error);
}

TEST_F(SceneManifestTest, ReadsAValidSceneCompletely) {
  json document = fx::scene_manifest(4, 3);
  // The "./" path is accepted and points at the same archive file as grass.
  document["assets"]["sand"] = fx::scene_asset("DATA/./Scene.sg3", fx::SandTile, 39, 0);
  document["assets"]["wide"] = wide_asset();
  document["assets"]["wide"]["footprint"] = 2;
  document["assets"]["marker"] = marker_asset();
  document["assets"]["largest"] = fx::scene_asset(fx::scene_archive, fx::LargestPlain, 0, 0);
  // Overrides stay in manifest order, so (3, 2) comes first even though (0, 0) is smaller.
  document["terrain"]["overrides"] = {{{"x", 3}, {"y", 2}, {"asset", "sand"}}, {{"x", 0}, {"y", 0}, {"asset", "grass"}}};
  // scene.objects keeps manifest order (m, w, g). Depth ordering is done separately by
  // sorted_objects.
  document["objects"] = {object("m", "marker", 3.9, 0.0), object("w", "wide", 2, 1), object("g", "grass", 0, 0)};
  // Unknown top-level keys are ignored rather than refused.
  document["ignored"] = {1, 2, 3};
  const Scene scene = load(document);

  EXPECT_EQ(scene.width, 4);
  EXPECT_EQ(scene.height, 3);
  ASSERT_EQ(scene.assets.size(), 5u);
  std::vector<std::string> aliases;
  for (const auto& [alias, asset] : scene.assets) aliases.push_back(alias);
  // Assets iterate in alias order, not in the order they were declared.
  EXPECT_EQ(aliases, (std::vector<std::string>{"grass", "largest", "marker", "sand", "wide"}));

  const Asset& sand = scene.assets.at("sand");
  // sg3 is stored normalised, and archive is the canonical path of the real file.
  EXPECT_EQ(sand.sg3, "DATA/Scene.sg3");
  EXPECT_EQ(sand.archive, fs::canonical(root_ / fx::scene_archive));
  EXPECT_EQ(sand.image_index, 1);
  EXPECT_TRUE(sand.is_type30);
  EXPECT_EQ(sand.footprint, 1);
  EXPECT_EQ(sand.width, 78);
  EXPECT_EQ(sand.height, 40);
  const Asset& wide = scene.assets.at("wide");
  EXPECT_EQ(wide.footprint, 2);
  EXPECT_EQ(wide.width, 158);
  EXPECT_EQ(wide.height, 100);
  EXPECT_EQ(wide.anchor.x, 79);
  EXPECT_EQ(wide.anchor.y, 20);
  const Asset& marker = scene.assets.at("marker");
  EXPECT_FALSE(marker.is_type30);
  // Plain images report footprint 1 even though they cannot declare one.
  EXPECT_EQ(marker.footprint, 1);
  // 2048 * 2048 pixels loads while 2048 * 2049 breaks the 16 MiB budget. This fits 4 bytes per
  // pixel, since 2048 * 2048 * 4 = 16,777,216.
  EXPECT_EQ(scene.assets.at("largest").width * scene.assets.at("largest").height, 2048 * 2048);

  EXPECT_EQ(scene.default_terrain, "grass");
  ASSERT_EQ(scene.terrain_overrides.size(), 2u);
  EXPECT_EQ(scene.terrain_overrides[0].cell.x, 3);
  EXPECT_EQ(scene.terrain_overrides[0].cell.y, 2);
  EXPECT_EQ(scene.terrain_overrides[0].asset, "sand");
  ASSERT_EQ(scene.objects.size(), 3u);
  EXPECT_EQ(scene.objects[0].id, "m");
  EXPECT_EQ(scene.objects[0].position.x, 3.9);
  EXPECT_EQ(scene.objects[1].id, "w");
}

TEST_F(SceneManifestTest, SixtyFourAliasesAndLongNamesAreAccepted) {
  json document = fx::scene_manifest();
  // 63 new aliases plus "grass" makes exactly 64, the accepted maximum. The object id is 128 bytes
  // long.
  for (int i = 0; i < 63; ++i) document["assets"]["alias" + std::to_string(100 + i)] = fx::grass_asset();
  const std::string long_id(128, 'i');
  document["objects"] = {object(long_id, "grass", 3, 3)};
  const Scene scene = load(document);
  EXPECT_EQ(scene.assets.size(), 64u);
  EXPECT_EQ(scene.objects.at(0).id, long_id);
}

// image_origin is project(position) minus the anchor. (0, 0) projects to (0, 0), giving (-39, 0).
// (2, 1) projects to (40, 60), giving (-39, 40).
TEST(SceneObjectsTest, ImageOriginSubtractsTheAnchorFromTheProjectedPoint) {
  Asset tile;
  tile.anchor = {39, 0};
  const Point origin = image_origin({0, 0}, tile);
  EXPECT_EQ(origin.x, -39);
  EXPECT_EQ(origin.y, 0);
  Asset wide;
  wide.anchor = {79, 20};
  const Point shifted = image_origin({2, 1}, wide);
  EXPECT_EQ(shifted.x, 40 - 79);
  EXPECT_EQ(shifted.y, 60 - 20);
}

// The key in the comments is x + y of the footprint's front-most cell: (x + f - 1) + (y + f - 1)
// for footprint f. The 2 by 2 "big" at (1, 1) gets 2 + 2 = 4. Lower keys come first, and equal
// keys are ordered by id bytes, so "a0" comes before "ab" because '0' < 'b'.
TEST(SceneObjectsTest, SortsByFrontMostDiagonalThenById) {
  Scene scene;
  scene.assets["tile"] = Asset{};
  Asset wide;
  wide.footprint = 2;
  scene.assets["wide"] = wide;
  scene.objects = {
      {"b", "tile", {3, 2}},      // key 5
      {"a", "tile", {2, 3}},      // key 5
      {"small", "tile", {2, 2}},  // key 4
      {"big", "wide", {1, 1}},    // key 4
      {"c", "tile", {4, 0}},      // key 4
      {"ab", "tile", {0, 0.5}},   // key 0.5
      {"a0", "tile", {0.5, 0}},   // key 0.5
  };
  std::vector<std::string> order;
  for (const Object& entry : sorted_objects(scene)) order.push_back(entry.id);
  EXPECT_EQ(order, (std::vector<std::string>{"a0", "ab", "big", "c", "small", "a", "b"}));
  // A prefix sorts before the longer id, and bytes above 0x7f after ASCII.
  scene.objects = {{"ab", "tile", {1, 1}}, {"a", "tile", {1, 1}}, {"\xc3\xa9", "tile", {1, 1}}, {"z", "tile", {1, 1}}};
  order.clear();
  for (const Object& entry : sorted_objects(scene)) order.push_back(entry.id);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "ab", "z", "\xc3\xa9"}));
}

}  // namespace
}  // namespace dunmarrow::scene
