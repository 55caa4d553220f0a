// Writes the seed corpora of the fuzz targets with the test fixture writers: valid files of
// each kind and a few broken ones, one folder per target.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/png_writer.h"
#include "fixtures/scene_folder.h"
#include "fixtures/sg3_writer.h"
#include "menu/settings.h"
#include "persistence/save_writer.h"
#include "simulation/world.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fx = dunmarrow::fixtures;
namespace mx = dunmarrow::fixtures;

// Set from the command line in main before any seed function runs; every seed file goes below it.
std::filesystem::path seed_root;

// Each seed is one file named name in a folder per fuzz target, replacing any earlier file of that
// name.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const auto folder = seed_root / target;
  std::filesystem::create_directories(folder);
  std::ofstream stream(folder / name, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian, low byte first. put16 keeps only the low 16 bits, and put32 writes its low half
// before its high half.
void put16(Bytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(Bytes& bytes, std::uint32_t value) {
  put16(bytes, value & 0xFFFF);
  put16(bytes, value >> 16);
}
// Takes head by value, so the caller's bytes are unchanged and the tail is appended to the copy.
Bytes joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Row-major pixels. With keys, every cell where x plus y is a multiple of 5 is the key colour, for
// example (0,0), (4,1) and (2,3).
std::vector<std::uint16_t> pattern(int width, int height, bool with_keys) {
  std::vector<std::uint16_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool key = with_keys && (x + y) % 5 == 0;
      pixels.push_back(key ? fx::rgb555_key : fx::rgb555(x, y, x ^ y));
    }
  }
  return pixels;
}

// One group with three images in it: a 6 by 4 plain image, a 7 by 5 sprite, and a 58 by 40
// isometric entry with an overlay pattern.
fx::Sg3ArchiveSpec sample_archive(std::uint32_t version) {
  fx::Sg3ArchiveSpec spec;
  spec.version = version;
  spec.groups.push_back({.name = "archive.bmp", .comment = "seed"});
  const auto plain = pattern(6, 4, false);
  const auto sprite = pattern(7, 5, true);
  std::vector<std::optional<std::uint8_t>> alpha;
  // 35 entries, one per pixel of the 7 by 5 sprite; every third has no value and the rest take i
  // modulo 32.
  for (int i = 0; i < 35; ++i) alpha.push_back(i % 3 == 0 ? std::nullopt : std::optional<std::uint8_t>(i % 32));
  const fx::IsometricShape shape{.width = 58, .height = 40, .tiles_per_side = 1, .tile_rows = 30};
  const auto tile = pattern(shape.width, shape.height, false);
  spec.images.push_back(fx::in_group(fx::plain_entry(6, 4, plain), 0));
  // Only version 214 gets the alpha values; version 213 gets an empty list.
  spec.images.push_back(fx::in_group(fx::sprite_entry(7, 5, sprite, version == 214 ? alpha : decltype(alpha){}), 0));
  spec.images.push_back(fx::in_group(fx::isometric_entry(shape, tile, pattern(58, 40, true)), 0));
  return spec;
}

void archive_seeds() {
  for (const std::uint32_t version : {213u, 214u}) {
    const auto files = fx::encode_sg3_archive(sample_archive(version));
    const std::string tag = std::to_string(version);
    seed("sg3_index", "archive-" + tag, files.index);
    // The first 700 bytes of the index, cut off mid-file.
    seed("sg3_index", "truncated-" + tag, Bytes(files.index.begin(), files.index.begin() + 700));
    for (std::uint8_t image = 0; image < 4; ++image) {
      for (std::uint8_t options : {0, 1, 2, 4, 6}) {
        Bytes head;
        // Each sg3_load input starts with a 4-byte index length, one options byte and a 2-byte
        // image number, followed by the index and the internal bitmap. Image numbers 0 to 3 are
        // tried against the three images that sample_archive adds.
        put32(head, static_cast<std::uint32_t>(files.index.size()));
        head.push_back(options);
        put16(head, image);
        seed("sg3_load", "v" + tag + "-image" + std::to_string(image) + "-options" + std::to_string(options),
             joined(joined(head, files.index), files.internal_bitmap));
      }
    }
  }
}

void decoder_seeds() {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {6, 4}, {31, 3}}) {
    const auto pixels = pattern(width, height, true);
    const std::string tag = std::to_string(width) + "x" + std::to_string(height);
    Bytes plain;
    // Plain header: width, height, a zero 16-bit field and the pixel byte count at two bytes per
    // pixel, so 6 by 4 gives 48.
    put16(plain, width);
    put16(plain, height);
    put16(plain, 0);
    put32(plain, static_cast<std::uint32_t>(width * height * 2));
    seed("decode_plain", tag, joined(plain, fx::encode_plain_pixels(pixels)));

    Bytes sprite;
    put16(sprite, width);
    put16(sprite, height);
    // The sprite header holds only width and height; the alpha seed below reuses it in front of
    // the alpha stream.
    seed("decode_sprite", tag, joined(sprite, fx::encode_omega_color(pixels)));

    std::vector<std::optional<std::uint8_t>> alpha;
    for (int i = 0; i < width * height; ++i) {
      // Every fourth pixel has no alpha value; the others take i modulo 33, so values run 0 to 32.
      alpha.push_back(i % 4 == 0 ? std::nullopt : std::optional<std::uint8_t>(i % 33));
    }
    seed("decode_alpha", tag, joined(sprite, fx::encode_omega_alpha(alpha)));
  }
  // Four isometric shapes, each with and without an overlay. The header is width, height, a zero
  // byte, the entry's uncompressed length and a zero 32-bit field, and only the colour bytes
  // follow.
  for (const auto& shape : std::vector<fx::IsometricShape>{{58, 30, 1, 30}, {58, 50, 1, 30}, {118, 60, 2, 30},
                                                          {78, 40, 1, 40}}) {
    const auto base = pattern(shape.width, shape.height, false);
    for (const bool overlay : {false, true}) {
      const auto entry = fx::isometric_entry(shape, base, overlay ? pattern(shape.width, shape.height, true)
                                                                  : std::vector<std::uint16_t>{});
      Bytes head;
      put16(head, shape.width);
      put16(head, shape.height);
      head.push_back(0);
      put32(head, entry.record.uncompressed_length);
      put32(head, 0);
      seed("decode_isometric", std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                                   (overlay ? "-overlay" : ""),
           joined(head, entry.color));
    }
  }
}

void png_seeds() {
  for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {5, 3}, {40, 20}}) {
    Bytes pixels;
    // Four bytes per pixel, filled with i times 37 wrapped to a byte.
    for (std::uint32_t i = 0; i < width * height * 4; ++i) pixels.push_back(static_cast<std::uint8_t>(i * 37));
    const std::string tag = std::to_string(width) + "x" + std::to_string(height);
    seed("png", tag, fx::exported_png(width, height, pixels));
    // The same image again with block_size 7 and idat_size 11 passed to the writer.
    seed("png", tag + "-split", fx::exported_png(width, height, pixels, {.block_size = 7, .idat_size = 11}));
  }
}

void map_seeds() {
  mx::MapPartDescription part;
  part.declared_size = 84;
  part.terrain = mx::diamond_terrain(84);
  part.objects.assign(mx::map_grid_cells, 0);
  part.graphics_ids.assign(mx::map_grid_cells, 0);
  // Every 97th cell gets one of fifty graphics ids from 0x3000 on; the rest stay 0.
  for (std::size_t i = 0; i < mx::map_grid_cells; i += 97) part.graphics_ids[i] = 0x3000 + (i % 50);
  const Bytes standalone = mx::write_standalone_map(part);
  seed("map_part", "standalone-84", standalone);
  seed("map_part", "saved-game", mx::write_standalone_map(mx::saved_game_part()));

  mx::MapContainerDescription multipart;
  // Two parts of filler bytes: 5000 split into blocks of 1024, and 3000 into blocks of 700.
  multipart.parts.push_back(mx::split_into_blocks(Bytes(5000, 7), 1024));
  multipart.parts.push_back(mx::split_into_blocks(Bytes(3000, 9), 700));
  const Bytes two_parts = mx::write_map_container(multipart);
  seed("map_part", "two-parts", two_parts);

  for (const auto& [name, file] : std::vector<std::pair<std::string, Bytes>>{{"standalone", standalone},
                                                                            {"two-parts", two_parts}}) {
    // Each container seed is a 32-bit position and a 32-bit length ahead of a whole map file,
    // tried at three positions.
    for (const auto& [position, length] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0, 88}, {1000, 5000}, {261455, 4096}}) {
      Bytes head;
      put32(head, position);
      put32(head, length);
      seed("container", name + "-" + std::to_string(position), joined(head, file));
    }
  }
}

void save_seeds() {
  namespace sim = dunmarrow::simulation;
  // Profiles 0 to 4 are cast to RulesProfile, each on a 16 by 12 grid whose buildable mask is 1 in
  // every cell.
  for (int profile = 0; profile <= 4; ++profile) {
    sim::World world(16, 12, std::vector<std::uint8_t>(16 * 12, 1), static_cast<sim::RulesProfile>(profile));
    // A row of road with buildings on both sides: enough for couriers to carry goods.
    for (int x = 1; x < 15; ++x) world.execute({sim::CommandType::PlaceRoad, {x, 5}});
    const std::vector<sim::Command> buildings = {
        {sim::CommandType::PlaceWorkshop, {1, 4}},   {sim::CommandType::PlaceWarehouse, {14, 4}},
        {sim::CommandType::PlaceClaySource, {3, 4}}, {sim::CommandType::PlacePottery, {7, 4}},
        {sim::CommandType::PlaceHousehold, {10, 6}}, {sim::CommandType::PlaceClaySource, {4, 6}},
        {sim::CommandType::PlacePottery, {8, 6}},    {sim::CommandType::PlaceHousehold, {12, 6}},
    };
    // The results of execute are not checked, so a placement that changes nothing still lets
    // seeding go on.
    for (const auto& command : buildings) world.execute(command);
    // The inner loop adds to earlier ticks, so the three snapshots follow 0, 150 and 550 ticks in
    // total; file names use world.ticks.
    for (const int ticks : {0, 150, 400}) {
      for (int tick = 0; tick < ticks; ++tick) world.tick();
      dunmarrow::persistence::SaveDocument document;
      document.relative_path = "maps/seed.map";
      document.sha256 = std::string(64, 'a');
      document.buildable_sha256 = std::string(64, 'b');
      document.snapshot = world.snapshot();
      const std::string text = dunmarrow::persistence::save_text(document);
      seed("save", "profile" + std::to_string(profile) + "-" + std::to_string(world.ticks),
           Bytes(text.begin(), text.end()));
    }
  }
  // A document with the expected format name and schema number but a world made of nested empty
  // arrays.
  const std::string broken = R"({"format": "dunmarrow-sandbox-save", "schema_version": 5, "world": [[[[]]]]})";
  seed("save", "broken", Bytes(broken.begin(), broken.end()));
}

void text_seed(const std::string& target, const std::string& name, const std::string& text) {
  seed(target, name, Bytes(text.begin(), text.end()));
}

// Profiles and bindings that name the archives of the fuzz data folder.
void json_seeds() {
  // Walker profiles in both schemas. One has a doubled slash in an archive path, and one has an
  // archive path starting with ../ that climbs out of the data folder.
  text_seed("walker_profile", "schema2", R"({"schema_version": 2, "mode": "curated_walker_preview", "roles": {
    "clay": {"ticks_per_frame": 2, "evidence": "carriers", "idle": "b",
      "frames": [{"alias": "a", "archive": "DATA/Walkers.sg3", "image_index": 1, "foot_anchor": [1.5, -2]},
                 {"alias": "b", "archive": "DATA/Walkers.sg3", "image_index": 2, "foot_anchor": [0, 0]}],
      "clips": {"pos_x": ["a", "b"], "neg_y": ["b"]}},
    "pottery": {"ticks_per_frame": 1, "evidence": "potters", "idle": "a",
      "frames": [{"alias": "a", "archive": "DATA//Walkers.sg3", "image_index": 2, "foot_anchor": [1, 1]}],
      "clips": {"neg_x": ["a", "a"]}}}})");
  text_seed("walker_profile", "schema1", R"({"schema_version": 1, "mode": "curated_walker_preview", "role": "clay",
    "ticks_per_frame": 3, "evidence": "one role", "idle": "a",
    "frames": [{"alias": "a", "archive": "DATA/Walkers.sg3", "image_index": 1, "foot_anchor": [2, 3]}],
    "clips": {"pos_y": ["a"]}})");
  text_seed("walker_profile", "escape", R"({"schema_version": 1, "mode": "curated_walker_preview", "role": "clay",
    "ticks_per_frame": 3, "evidence": "x", "idle": "a",
    "frames": [{"alias": "a", "archive": "../DATA/Walkers.sg3", "image_index": 1, "foot_anchor": [2, 3]}],
    "clips": {}})");
  const std::string entry = R"({"archive": "DATA/Houses.sg3", "image_index": 1, "ground_anchor": [29, 30.5], "evidence": "e"})";
  const std::string other = R"({"archive": "DATA/Houses.sg3", "image_index": 2, "ground_anchor": [0, 0], "evidence": "f"})";
  text_seed("building_profile", "roles", R"({"schema_version": 1, "mode": "curated_building_preview", "buildings": {
    "warehouse": )" + entry + R"(, "household": )" + other + R"(, "pottery": )" + entry + R"(}})");
  // The mode key appears twice in one object.
  text_seed("building_profile", "duplicate", R"({"schema_version": 1, "mode": "curated_building_preview",
    "mode": "curated_building_preview", "buildings": {}})");
  // Road tiles keyed by hexadecimal strings, reusing the two building entries.
  text_seed("road_profile", "tiles", R"({"schema_version": 1, "mode": "curated_road_preview", "tiles": {
    "0x0": )" + entry + R"(, "0x5": )" + other + R"(, "0xa": )" + other + R"(, "0xf": )" + entry + R"(}})");
  // Two assets from the terrain archive, the second being its image placed in a group, with one
  // binding naming each.
  text_seed("terrain_bindings", "good", R"({"schema_version": 1, "map_profile": "veyrand_map_v1_storage_grid",
    "mode": "curated_preview",
    "assets": {"ground": {"archive": "DATA/China_Terrain.sg3", "image_index": 0, "provenance": "tile"},
               "grouped": {"archive": "DATA/China_Terrain.sg3", "image_index": 1, "provenance": "group tile"}},
    "bindings": [
      {"id": "fertile", "terrain_raw": 128, "objects_raw": 0, "asset": "ground",
       "expected_category": "fertile_hint", "expected_rule": "fertility_bit_without_value", "provenance": "p"},
      {"id": "empty", "terrain_raw": 0, "objects_raw": 0, "asset": "grouped",
       "expected_category": "empty_by_reference", "expected_rule": "no_terrain_flags", "provenance": "p"}]})");
}

void settings_seeds() {
  namespace menu = dunmarrow::menu;
  // Seeds from settings_text cover default and filled settings. The hand-written ones cover a bare
  // version, wrong value types, and JSON escapes with an unknown extra key.
  text_seed("settings", "defaults", menu::settings_text({}));
  menu::Settings full;
  full.data_root = "/Users/someone/Veyrand";
  full.last_map = "Cities/Xia.map";
  full.last_save = "/Users/someone/Library/Dunmarrow/saves/sandbox-1-2.json";
  full.profile = dunmarrow::simulation::RulesProfile::SettlementV4;
  text_seed("settings", "full", menu::settings_text(full));
  full.data_root = std::string(4096, 'd');
  std::string at_limit = menu::settings_text(full);
  // Pads the long settings text with spaces to exactly max_settings_bytes.
  at_limit.append(menu::max_settings_bytes - at_limit.size(), ' ');
  text_seed("settings", "at_limit", at_limit);
  text_seed("settings", "version_only", R"({"version": 1})");
  text_seed("settings", "wrong_types", R"({"version": 1, "data_root": "", "last_map": 5,
    "last_save": null, "profile": ["sandbox-industry-v5"]})");
  text_seed("settings", "escapes", R"({"version": 1, "data_root": "\u00e9\ud83d\ude00\/x",
    "last_map": "a\\b", "last_save": "\"q\"", "profile": "sandbox-production-v2", "extra": {}})");
}

// Scene manifests over the scene archive of the fuzz data folder.
void scene_seeds() {
  using nlohmann::json;
  // Manifests over the scene archive. There is a minimal one and a full one with a dot segment in
  // an archive path, overrides and fractional object positions. Another points an asset at the
  // linked outside archive, and the last uses the LargestPlain and UnknownSource images.
  text_seed("scene_manifest", "minimal", fx::scene_manifest(1, 1).dump());
  json full = fx::scene_manifest(6, 5);
  full["assets"]["sand"] = fx::scene_asset("DATA/./Scene.sg3", fx::SandTile, 39, 0);
  full["assets"]["wide"] = fx::scene_asset(fx::scene_archive, fx::WideTile, 79, 20);
  full["assets"]["wide"]["footprint"] = 2;
  full["assets"]["marker"] = fx::scene_asset(fx::scene_archive, fx::Marker, 3, 5.5);
  full["assets"]["terrain"] = fx::scene_asset("DATA/China_Terrain.sg3", 1, 39, 0);
  full["terrain"]["overrides"] = {{{"x", 1}, {"y", 2}, {"asset", "sand"}}, {{"x", 5}, {"y", 4}, {"asset", "terrain"}}};
  full["objects"] = {{{"id", "w"}, {"asset", "wide"}, {"x", 2}, {"y", 1}},
                     {{"id", "m"}, {"asset", "marker"}, {"x", 3.5}, {"y", 0.25}},
                     {{"id", "g"}, {"asset", "grass"}, {"x", 0}, {"y", 0}}};
  text_seed("scene_manifest", "full", full.dump(2));
  json outside = fx::scene_manifest();
  outside["assets"]["grass"]["sg3"] = "DATA/Outside.sg3";
  text_seed("scene_manifest", "outside", outside.dump());
  json big = fx::scene_manifest();
  big["assets"]["big"] = fx::scene_asset(fx::scene_archive, fx::LargestPlain, 0, 0);
  big["assets"]["odd"] = fx::scene_asset(fx::scene_archive, fx::UnknownSource, 0, 0);
  text_seed("scene_manifest", "limits", big.dump());
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the seed root; otherwise usage is printed and the exit status is 2.
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds <folder>\n";
    return 2;
  }
  // seed_root must be set before any seeding function runs, since each one writes below it.
  seed_root = argv[1];
  archive_seeds();
  decoder_seeds();
  png_seeds();
  map_seeds();
  save_seeds();
  json_seeds();
  settings_seeds();
  scene_seeds();
  return 0;
}
