// Tests of loading terrain bindings files: shape, containment, tile checks and bindings.
#include "maps/terrain_bindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/sg3_writer.h"
#include "support/control_character_paths.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::maps {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Image 0 is a good tile; images 1 to 3 each break one rule of a supported tile.
fixtures::Sg3ArchiveSpec terrain_archive() {
  // Builds six images. 0 is a valid tile. 1 lacks the size flag. 2's payload runs past the file
  // end. 3 is external and names group 7, though only two groups are defined. 4 takes its pixels
  // from group 0. 5 takes its pixels from group 1, whose name leads out of the archive's folder.
  // The bad-file cases select these with set_index, and 6 is one past the table.
  fixtures::Sg3ArchiveSpec spec;
  spec.images.push_back(fixtures::flat_terrain_tile());
  fixtures::Sg3Entry no_size_flag = fixtures::flat_terrain_tile();
  no_size_flag.record.size_flag = 0;
  spec.images.push_back(no_size_flag);
  fixtures::Sg3Entry past_end = fixtures::flat_terrain_tile();
  past_end.place_payload = false;
  // Ends one byte past the two payloads placed before it.
  past_end.record.offset = 2 * 3200 - 3199;
  // Worked: offset 6400 − 3199 = 3201, and 3201 + 3200 = 6401, one byte past the 2 × 3200 = 6400
  // bytes of the two payloads placed before it.
  past_end.record.data_length = 3200;
  spec.images.push_back(past_end);
  fixtures::Sg3Entry bad_group = fixtures::flat_terrain_tile();
  // Group 7 does not exist among the two groups in the spec, so the loader cannot resolve a .555
  // source for this image.
  bad_group.record.external_flag = 1;
  bad_group.record.group_id = 7;
  bad_group.place_payload = false;
  bad_group.record.data_length = 3200;
  spec.images.push_back(bad_group);
  // Images 4 and 5 keep their pixels in group files: one below the archive's folder, one
  // whose name leads out of it.
  spec.groups.resize(2);
  // The test further down expects group 0's pixels at DATA/sub/Tiles.555. So the backslash name
  // resolves beside the archive, with the .555 extension in place of .bmp.
  spec.groups[0].name = "sub\\Tiles.bmp";
  spec.groups[1].name = "..\\Escape.bmp";
  spec.images.push_back(fixtures::in_group(fixtures::flat_terrain_tile(), 0));
  fixtures::Sg3Entry escaping = fixtures::in_group(fixtures::flat_terrain_tile(), 1);
  // No payload is placed for the escaping image, since the loader must refuse its source path
  // before it reads any pixels.
  escaping.place_payload = false;
  escaping.record.data_length = 3200;
  spec.images.push_back(escaping);
  return spec;
}

// Holds exactly the three keys an asset may have; adding any other key, such as width, is refused
// in the bad-file cases.
json asset(const std::string& archive, std::uint32_t image_index) {
  return {{"archive", archive}, {"image_index", image_index}, {"provenance", "test tile"}};
}

// Every binding made here refers to the single asset alias "ground".
json binding(const std::string& id, std::uint32_t terrain, std::uint32_t objects,
             const std::string& category, const std::string& rule) {
  return {{"id", id},
          {"terrain_raw", terrain},
          {"objects_raw", objects},
          {"asset", "ground"},
          {"expected_category", category},
          {"expected_rule", rule},
          {"provenance", "curated by hand"}};
}

// The smallest valid document: one asset and two bindings whose category and rule agree with their
// terrain words. Each bad-file case edits a fresh copy of it.
json good_document() {
  return {{"schema_version", 1},
          {"map_profile", "veyrand_map_v1_storage_grid"},
          {"mode", "curated_preview"},
          {"assets", {{"ground", asset("DATA/China_Terrain.sg3", 0)}}},
          {"bindings",
           {binding("fertile", 128, 0, "fertile_hint", "fertility_bit_without_value"),
            binding("empty", 0, 0, "empty_by_reference", "no_terrain_flags")}}};
}

class TerrainBindingsTest : public ::testing::Test {
 protected:
  // Writes the same archive inside data/DATA and in a sibling "outside" folder; the escape cases
  // point symbolic links at the outside copy.
  TerrainBindingsTest() {
    fs::create_directories(data());
    fixtures::write_sg3_archive(data() / "DATA/China_Terrain.sg3", terrain_archive());
    fixtures::write_sg3_archive(temp.path() / "outside/Outside.sg3", terrain_archive());
  }

  fs::path data() const { return temp.path() / "data"; }

  fs::path write_document(const json& document) const {
    // Always writes to the same file name, so each load replaces the previous document.
    return temp.write("preview.json", document.dump());
  }

  TerrainBindings load(const json& document) const {
    return load_terrain_bindings(data(), write_document(document));
  }

  testing::TempDir temp;
};

TEST_F(TerrainBindingsTest, LoadsAGoodFile) {
  json document = good_document();
  // A float 1.0 is accepted for schema_version, while the bad-file cases refuse 0.0 as an
  // image_index and the string "1" as a schema.
  document["schema_version"] = 1.0;
  const TerrainBindings loaded = load(document);
  EXPECT_EQ(loaded.map_profile, "veyrand_map_v1_storage_grid");
  ASSERT_EQ(loaded.assets.size(), 1u);
  const TerrainPreviewAsset& ground = loaded.assets.at("ground");
  EXPECT_EQ(ground.archive, "DATA/China_Terrain.sg3");
  EXPECT_EQ(ground.image_index, 0u);
  // The resolved archive is the data folder joined with the relative archive path.
  EXPECT_EQ(ground.resolved_archive, data() / "DATA/China_Terrain.sg3");
  EXPECT_EQ(ground.provenance, "test tile");
  ASSERT_EQ(loaded.bindings.size(), 2u);
  // Bindings are keyed by their (terrain_raw, objects_raw) pair.
  const TerrainBinding& fertile = loaded.bindings.at({128, 0});
  EXPECT_EQ(fertile.id, "fertile");
  EXPECT_EQ(fertile.asset, "ground");
  EXPECT_EQ(fertile.expected_category, "fertile_hint");
  EXPECT_EQ(fertile.expected_rule, "fertility_bit_without_value");
  EXPECT_EQ(fertile.provenance, "curated by hand");
  EXPECT_EQ(loaded.bindings.at({0, 0}).id, "empty");
}

TEST_F(TerrainBindingsTest, LoadsATileWhosePixelsLieInAGroupFile) {
  json document = good_document();
  document["assets"]["ground"]["image_index"] = 4;
  EXPECT_EQ(load(document).assets.at("ground").image_index, 4u);
  // Deleting group 0's .555 file makes the load fail, and the message gives the full resolved
  // path.
  fs::remove(data() / "DATA/sub/Tiles.555");
  EXPECT_THROW_MSG(load(document), std::runtime_error,
                   "asset .555 source is missing or escapes data directory: " +
                       (data() / "DATA/sub/Tiles.555").string());
}

TEST_F(TerrainBindingsTest, AcceptsLimitsAtTheirEdges) {
  json document = good_document();
  document["bindings"] = json::array();
  // 64 bytes is the longest alias accepted; the bad-file cases refuse 65. An empty bindings array
  // is accepted, while an empty assets object is not.
  const std::string alias(64, 'a');
  document["assets"] = {{alias, asset("DATA/China_Terrain.sg3", 0)}};
  const TerrainBindings loaded = load(document);
  EXPECT_TRUE(loaded.bindings.empty());
  EXPECT_EQ(loaded.assets.count(alias), 1u);

  // A file of exactly 256 KiB is read; one byte more is refused before it is opened.
  std::string text = good_document().dump();
  // Pads with spaces, which JSON ignores, so the document stays valid at exactly the byte limit.
  text.resize(terrain_bindings_max_bytes, ' ');
  const fs::path full = temp.write("full.json", text);
  EXPECT_EQ(load_terrain_bindings(data(), full).bindings.size(), 2u);
  const fs::path over = temp.write("over.json", text + " ");
  EXPECT_THROW_MSG(load_terrain_bindings(data(), over), std::runtime_error,
                   "terrain binding file missing or exceeds 256 KiB");
  // A missing file gets the same message as an oversized one.
  EXPECT_THROW_MSG(load_terrain_bindings(data(), temp.path() / "absent.json"), std::runtime_error,
                   "terrain binding file missing or exceeds 256 KiB");
}

TEST_F(TerrainBindingsTest, RefusesAnUnusableDataFolder) {
  const fs::path file = write_document(good_document());
  // The data folder must be an existing directory: an absent path and a regular file are both
  // refused.
  EXPECT_THROW_MSG(load_terrain_bindings(temp.path() / "absent", file), std::runtime_error,
                   "invalid data directory");
  EXPECT_THROW_MSG(load_terrain_bindings(file, file), std::runtime_error, "invalid data directory");
}

TEST_F(TerrainBindingsTest, RefusesAFileThatCannotBeOpened) {
  const fs::path file = write_document(good_document());
  // Removes every permission. The test skips when the file can still be opened anyway, as it can
  // for a user such as root.
  fs::permissions(file, fs::perms::none);
  if (std::ifstream(file)) GTEST_SKIP() << "permissions do not apply to this user";
  EXPECT_THROW_MSG(load_terrain_bindings(data(), file), std::runtime_error,
                   "cannot open terrain binding file");
}

TEST_F(TerrainBindingsTest, PassesOnTheJsonLibraryErrors) {
  // Comments are not valid JSON here: the library's parse_error, and its type_error for a
  // non-string provenance, pass through without being wrapped in runtime_error.
  const fs::path commented = temp.write("commented.json", "// note\n" + good_document().dump());
  EXPECT_THROW(load_terrain_bindings(data(), commented), json::parse_error);
  json document = good_document();
  document["assets"]["ground"]["provenance"] = 7;
  EXPECT_THROW(load(document), json::type_error);
}

// change also receives the data folder, so a case can create archives, delete files or add links
// inside it before loading.
struct BadFileCase {
  const char* name;
  std::function<void(json&, const fs::path& data)> change;
  std::string message;
};

// The shared middle part of every path-resolution message; the resolved absolute path follows it.
const std::string escape_text = " is missing or escapes data directory: ";

std::vector<BadFileCase> bad_file_cases() {
  // Each factory returns a closure that captures its value by copy, so the closure stays valid
  // after bad_file_cases returns.
  const auto set_archive = [](const std::string& text) {
    return [text](json& d, const fs::path&) { d["assets"]["ground"]["archive"] = text; };
  };
  const auto set_index = [](json value) {
    return [value](json& d, const fs::path&) { d["assets"]["ground"]["image_index"] = value; };
  };
  const auto set_first = [](const char* key, json value) {
    return [key, value](json& d, const fs::path&) { d["bindings"][0][key] = value; };
  };
  // Builds count bindings that all share one terrain/object pair. The 257-binding case therefore
  // expects the budget error to come before any duplicate-pair check.
  const auto many = [](std::size_t count) {
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i) {
      list.push_back(binding(std::to_string(i), 128, 0, "fertile_hint",
                             "fertility_bit_without_value"));
    }
    return list;
  };
  return {
      {"extra top key", [](json& d, const fs::path&) { d["extra"] = 1; },
       "terrain binding object has unexpected or missing keys"},
      {"missing top key", [](json& d, const fs::path&) { d.erase("mode"); },
       "terrain binding object has unexpected or missing keys"},
      {"misspelled mode",
       [](json& d, const fs::path&) {
         d.erase("mode");
         d["mood"] = "curated_preview";
       },
       "terrain binding key missing: mode"},
      {"schema as string", [](json& d, const fs::path&) { d["schema_version"] = "1"; },
       "unsupported terrain binding schema, mode, or map profile"},
      {"other mode", [](json& d, const fs::path&) { d["mode"] = "preview"; },
       "unsupported terrain binding schema, mode, or map profile"},
      {"other profile", [](json& d, const fs::path&) { d["map_profile"] = "saved_game"; },
       "unsupported terrain binding schema, mode, or map profile"},
      {"no assets", [](json& d, const fs::path&) { d["assets"] = json::object(); },
       "terrain binding asset/count budget exceeded or invalid"},
      {"17 assets",
       [](json& d, const fs::path&) {
         // Sixteen more on top of "ground" makes 17. The added values are bare numbers, not asset
         // objects, so the count budget is checked before any asset's contents are.
         for (int i = 0; i < 16; ++i) d["assets"][std::to_string(i)] = 0;
       },
       "terrain binding asset/count budget exceeded or invalid"},
      {"257 bindings", [many](json& d, const fs::path&) { d["bindings"] = many(257); },
       "terrain binding asset/count budget exceeded or invalid"},
      {"bindings as object", [](json& d, const fs::path&) { d["bindings"] = json::object(); },
       "terrain binding asset/count budget exceeded or invalid"},
      {"alias of 65 bytes",
       [](json& d, const fs::path&) {
         d["assets"] = {{std::string(65, 'a'), asset("DATA/China_Terrain.sg3", 0)}};
       },
       "invalid asset alias"},
      {"asset with extra key",
       [](json& d, const fs::path&) { d["assets"]["ground"]["width"] = 78; },
       "terrain binding object has unexpected or missing keys"},
      {"empty archive", set_archive(""), "invalid archive"},
      {"archive of 257 bytes", set_archive(std::string(253, 'a') + ".sg3"), "invalid archive"},
      {"negative image index", set_index(-1), "invalid image_index"},
      {"image index past 32 bits", set_index(4294967296ull + 128), "invalid image_index"},
      {"fractional image index", set_index(1.7), "invalid image_index"},
      {"integral float image index", set_index(0.0), "invalid image_index"},
      {"boolean image index", set_index(true), "invalid image_index"},
      {"string image index", set_index("0"), "invalid image_index"},
      {"rooted archive", set_archive("/DATA/China_Terrain.sg3"),
       "asset archive must be a relative .sg3 path"},
      {"upper-case extension", set_archive("DATA/China_Terrain.SG3"),
       "asset archive must be a relative .sg3 path"},
      {"other extension", set_archive("DATA/China_Terrain.555"),
       "asset archive must be a relative .sg3 path"},
      {"backslash", set_archive("DATA\\China_Terrain.sg3"),
       "asset archive must be a relative .sg3 path"},
      {"colon", set_archive("C:China_Terrain.sg3"), "asset archive must be a relative .sg3 path"},
      {"dot component", set_archive("DATA/./China_Terrain.sg3"), "unsafe asset archive path"},
      {"parent escape", set_archive("../outside/Outside.sg3"), "unsafe asset archive path"},
      {"parent inside", set_archive("DATA/../DATA/China_Terrain.sg3"),
       "unsafe asset archive path"},
      {"missing archive", set_archive("DATA/Missing.sg3"),
       "asset archive" + escape_text + "<data>/DATA/Missing.sg3"},
      {"linked archive outside",
       [](json& d, const fs::path& data) {
         // The link sits inside the data folder but resolves to the outside copy, so it is refused
         // with the same missing-or-escapes message as a missing file.
         fs::create_symlink(data.parent_path() / "outside/Outside.sg3", data / "Linked.sg3");
         d["assets"]["ground"]["archive"] = "Linked.sg3";
       },
       "asset archive" + escape_text + "<data>/Linked.sg3"},
      {"image index outside table", set_index(6), "asset image index outside SG3 table: ground"},
      {"tile without size flag", set_index(1),
       "asset is not a supported flat 78x40 Type-30 tile: ground"},
      {"group that does not exist", set_index(3),
       "unsafe or unresolved .555 source for asset: ground"},
      {"group file outside the archive's folder", set_index(5),
       "unsafe or unresolved .555 source for asset: ground"},
      {"missing .555",
       [](json& d, const fs::path& data) {
         // Writes a fresh archive and then deletes its .555 companion, so the .sg3 exists while
         // its pixel source does not.
         fixtures::write_sg3_archive(data / "DATA/Bare.sg3", terrain_archive());
         fs::remove(data / "DATA/Bare.555");
         d["assets"]["ground"]["archive"] = "DATA/Bare.sg3";
       },
       "asset .555 source" + escape_text + "<data>/DATA/Bare.555"},
      {"linked .555 outside",
       [](json& d, const fs::path& data) {
         fixtures::write_sg3_archive(data / "DATA/Linked.sg3", terrain_archive());
         fs::remove(data / "DATA/Linked.555");
         fs::create_symlink(data.parent_path() / "outside/Outside.555", data / "DATA/Linked.555");
         d["assets"]["ground"]["archive"] = "DATA/Linked.sg3";
       },
       "asset .555 source" + escape_text + "<data>/DATA/Linked.555"},
      {"payload past the file end", set_index(2),
       "asset .555 payload exceeds file bounds: ground"},
      {"empty provenance",
       [](json& d, const fs::path&) { d["assets"]["ground"]["provenance"] = ""; },
       "invalid provenance"},
      {"first bad alias in byte order is reported",
       [](json& d, const fs::path&) {
         // Both aliases are bad, with different errors. "Zz" sorts before "zz" in byte order ('Z'
         // is 0x5A, 'z' is 0x7A), so only Zz's past-the-end error is reported.
         d["assets"]["zz"] = asset("DATA/China_Terrain.sg3", 1);
         d["assets"]["Zz"] = asset("DATA/China_Terrain.sg3", 2);
       },
       "asset .555 payload exceeds file bounds: Zz"},
      {"binding not an object", [](json& d, const fs::path&) { d["bindings"][0] = 5; },
       "terrain binding object has unexpected or missing keys"},
      {"binding key missing",
       [](json& d, const fs::path&) {
         // The key count stays at seven, so the loader names the missing provenance key instead of
         // giving the generic key message.
         d["bindings"][0].erase("provenance");
         d["bindings"][0]["note"] = "x";
       },
       "terrain binding key missing: provenance"},
      {"negative terrain word", set_first("terrain_raw", -1), "invalid terrain_raw"},
      {"terrain word past 32 bits", set_first("terrain_raw", 4294967296ull + 128),
       "invalid terrain_raw"},
      {"fractional object word", set_first("objects_raw", 1.5), "invalid objects_raw"},
      {"boolean object word", set_first("objects_raw", true), "invalid objects_raw"},
      {"unknown asset", set_first("asset", "stone"), "binding references unknown asset: stone"},
      {"long expected rule", set_first("expected_rule", std::string(257, 'r')),
       "invalid expected_rule"},
      {"wrong category", set_first("expected_category", "road"),
       "binding category/rule mismatch: fertile"},
      {"wrong rule", set_first("expected_rule", "tree_bit"),
       "binding category/rule mismatch: fertile"},
      {"mismatch with empty id",
       [](json& d, const fs::path&) {
         // The empty id is reported, not the category/rule mismatch, so id validation runs first.
         d["bindings"][0]["expected_rule"] = "tree_bit";
         d["bindings"][0]["id"] = "";
       },
       "invalid id"},
      {"duplicate id", set_first("id", "empty"), "duplicate terrain binding id"},
      {"duplicate pair",
       [](json& d, const fs::path&) {
         // A different id but the same (128, 0) pair as the first binding.
         d["bindings"][1] =
             binding("again", 128, 0, "fertile_hint", "fertility_bit_without_value");
       },
       "duplicate terrain/object binding pair"},
  };
}

TEST_F(TerrainBindingsTest, RefusesBadFilesWithTheirMessage) {
  for (const BadFileCase& c : bad_file_cases()) {
    SCOPED_TRACE(c.name);
    json document = good_document();
    c.change(document, data());
    std::string message = c.message;
    // Replaces only the first placeholder, and each message holds at most one.
    if (const std::size_t at = message.find("<data>"); at != std::string::npos) {
      message.replace(at, 6, data().string());
    }
    EXPECT_THROW_MSG(load(document), std::runtime_error, message);
  }
}

TEST_F(TerrainBindingsTest, RefusesArchivePathsWithControlCharacters) {
  // Each variant puts control characters into an otherwise valid archive path, and every one must
  // get the relative-path message.
  for (const auto& path : testing::control_character_paths("DATA/China_Terrain.sg3")) {
    SCOPED_TRACE(path.name);
    json document = good_document();
    document["assets"]["ground"]["archive"] = path.text;
    EXPECT_THROW_MSG(load(document), std::runtime_error, "asset archive must be a relative .sg3 path");
  }
}

}  // namespace
}  // namespace dunmarrow::maps
