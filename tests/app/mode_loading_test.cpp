// Loading each interactive mode's data from the command line: the summary lines, the
// failure boundary and the arguments handed to the loaders.
#include "app/mode_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/png_writer.h"
#include "fixtures/save_json.h"
#include "fixtures/synthetic_data_folder.h"
#include "viewers/asset_browser.h"
#include "support/expect_throw_msg.h"
#include "support/headless_sdl.h"
#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {
namespace fs = std::filesystem;

// Puts the program name in front as the first argument, since parse_command_line is given a whole
// argument list. The views point into `arguments`, which lives until the parse is done. Any result
// other than a CommandLine throws logic_error, so a mistyped test command line fails loudly
// instead of being tested as a refusal.
CommandLine accepted(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "dunmarrow");
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  auto parsed = parse_command_line(views);
  if (!std::holds_alternative<CommandLine>(parsed)) throw std::logic_error("the test's command line is refused");
  return std::get<CommandLine>(std::move(parsed));
}

// Makes the parent folders first, because an ofstream does not create them. Binary mode writes the
// text byte for byte.
void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// On success load_within returns the callable's value and writes nothing. On any std::exception it
// returns nullopt and writes one line: the prefix followed by the exception's message.
TEST(LoadWithin, WritesThePrefixAndMessageOfAnyStandardException) {
  std::ostringstream err;
  // The value 7 comes back unchanged and err stays empty.
  EXPECT_EQ(load_within(png_preview_failed, err, [] { return 7; }), 7);
  EXPECT_EQ(err.str(), "");

  std::ostringstream out;
  const auto failed = load_within(sandbox_load_failed, err, [&]() -> int {
    out << "written first\n";
    throw std::runtime_error("no map");
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(out.str(), "written first\n");
  // out_of_range also derives from std::exception and is caught the same way. err then holds both
  // failure lines, in the order they happened.
  EXPECT_EQ(load_within(map_debug_load_failed, err, []() -> int { throw std::out_of_range("index"); }), std::nullopt);
  EXPECT_EQ(err.str(), "Sandbox load failed: no map\nMap debug load failed: index\n");
}

// The image path given below climbs through "." and "..", but the summary line must show its
// absolute, lexically normal form.
TEST(ModeLoading, PngPreviewNamesTheImageAbsoluteAndNormal) {
  testing::TempDir dir;
  // 3 * 2 * 4 = 24 bytes: four channel values for each pixel of a 3x2 image, all set to 0x7F.
  const fixtures::Bytes pixels(3 * 2 * 4, 0x7F);
  fixtures::write_map_file(dir.path() / "shots" / "x.png", fixtures::exported_png(3, 2, pixels));
  std::ostringstream out;
  // "shots/./../shots/x.png" must be reported as "shots/x.png" under the temporary folder,
  // together with the decoded size 3x2.
  const assets::RgbaImage image =
      load_png_preview(accepted({"--preview", (dir.path() / "shots" / "." / ".." / "shots" / "x.png").string()}), out);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(out.str(), "Preview image: " + (dir.path() / "shots" / "x.png").string() + " (3x2)\n");

  // A missing file goes through load_within as it would in the program. Only the prefix is
  // checked, because the text after it is the loader's own message.
  std::ostringstream err;
  EXPECT_FALSE(load_within(png_preview_failed, err, [&] {
    return load_png_preview(accepted({"--preview", (dir.path() / "absent.png").string()}), out);
  }));
  // rfind with a start position of 0 can only match at position 0, so the result is 0 exactly when
  // the error text begins with the prefix.
  EXPECT_EQ(err.str().rfind("PNG preview failed: ", 0), 0u) << err.str();
}

TEST(ModeLoading, Sg3ImageTakesTheIndexAndAlphaOptions) {
  testing::TempDir dir;
  fixtures::RuntimeArchiveSpec spec;
  spec.first_group_name = "one.bmp";
  spec.images.push_back(fixtures::synthetic_tile(1, 40, 0x1234));
  fixtures::write_runtime_archive(dir.path() / "one.sg3", spec);
  // The index comes from the fixture rather than being written as a number, so the test follows
  // wherever the archive puts its first record.
  const std::string index = std::to_string(fixtures::runtime_first_record(spec));

  // Runs once without and once with --ignore-alpha. Both runs must give the same summary line and
  // the same pixel count.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, {"--ignore-alpha"}}) {
    std::vector<std::string> arguments = {"--sg3", (dir.path() / "." / "one.sg3").string(), "--image", index};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::ostringstream out;
    const assets::RgbaImage image = load_sg3_preview(accepted(arguments), out);
    EXPECT_EQ(out.str(), "SG3 image: " + (dir.path() / "one.sg3").string() + " index " + index + " (78x40)\n");
    // 78 * 40 * 4 = 12480 bytes: four channel values for each pixel of the 78x40 image.
    EXPECT_EQ(image.pixels.size(), 78u * 40u * 4u);
  }
  std::ostringstream out;
  // Index 99 names no record in this one-image archive.
  EXPECT_THROW(load_sg3_preview(accepted({"--sg3", (dir.path() / "one.sg3").string(), "--image", "99"}), out),
               std::exception);
  // The addressing override reaches the loader, which refuses it for an image without alpha.
  EXPECT_THROW_MSG(load_sg3_preview(accepted({"--sg3", (dir.path() / "one.sg3").string(), "--image", index,
                                              "--alpha-addressing", "spec"}),
                                    out),
                   std::invalid_argument, "diagnostic alpha addressing requires an alpha-bearing image");
  EXPECT_EQ(out.str(), "");
}

// Each test gets a new temporary folder with the synthetic data folder written under "game".
// data() gives its root in the form --data takes.
class SyntheticFolder : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so `dir` already exists when the folder is written into
  // it.
  void SetUp() override { folder = fixtures::write_synthetic_data_folder(dir.path() / "game"); }
  std::string data() const { return folder.root.string(); }
  testing::TempDir dir;
  fixtures::SyntheticDataFolder folder;
};

// The record and error counts are read from the returned catalog. The line is therefore checked
// for its format and for agreement with the catalog, while only the archive count is fixed at 4.
TEST_F(SyntheticFolder, AssetCatalogLineCountsArchivesRecordsAndErrors) {
  std::ostringstream out;
  const assets::AssetCatalog catalog = scan_assets(accepted({"--data", data(), "--browse-assets"}), out);
  EXPECT_EQ(catalog.archive_count, 4u);
  EXPECT_EQ(out.str(), "Asset catalog: 4 SG3 archives, " + std::to_string(catalog.records.size()) +
                           " image records, " + std::to_string(catalog.errors.size()) + " archive errors\n");
}

// What a newcomer sees with --browse-assets --kind sprite: every sprite record listed,
// decoded and drawn in its tile.
TEST_F(SyntheticFolder, TheSpriteBrowserShowsEverySpriteDecoded) {
  std::ostringstream out;
  const CommandLine options = accepted({"--data", data(), "--browse-assets", "--kind", "sprite"});
  // The browser gets the scanned catalog, the ignore-alpha flag (off here) and the --kind filter.
  // `visible` holds indices into catalog.records.
  AssetBrowser browser(scan_assets(options, out), options.has(Option::IgnoreAlpha), options.kind);
  ASSERT_EQ(browser.visible.size(), 4u);
  for (const std::uint64_t index : browser.visible) {
    const assets::AssetRecord& record = browser.catalog.records[index];
    EXPECT_EQ(record.archive, folder.sprite_archive);
    EXPECT_EQ(record.kind, assets::Sg3ImageKind::Sprite);
  }
  // The second sprite is expected to carry this particular alpha policy.
  EXPECT_EQ(browser.catalog.records[browser.visible[1]].alpha_policy,
            assets::AlphaPolicy::InternalV214Type256Contiguous);

  // The headless window matches the 1100x700 size the cell geometry below is computed from.
  testing::HeadlessSdl sdl(1100, 700);
  browser.initialize(sdl.window(), sdl.renderer());
  sdl.use_target(1100, 700);
  ASSERT_TRUE(browser.render());
  const testing::Readback shot = sdl.read();
  // One decode attempt for each of the four visible sprites, and none failed.
  EXPECT_EQ(browser.decode_attempts, 4u);
  EXPECT_EQ(browser.decode_failures, 0u);
  // Each tile's picture area holds pixels other than the tile's own fill.
  const float cell_width = (1100.0F - 32) / 5, cell_height = (700.0F - 100) / 4;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const assets::AssetRecord& record = browser.catalog.records[browser.visible[k]];
    EXPECT_TRUE(record.decode_succeeded) << record.decode_error;
    // For k = 0: left = 16 + 2 + 8 = 26 and top = 54. right = int(16 + 2 + 213.6 - 6 - 8) = 217
    // and bottom = int(44 + 2 + 150 - 6 - 38) = 152. That gives a 191x98 area inset from the
    // cell's border and caption.
    const int left = static_cast<int>(16 + k * cell_width + 2 + 8), top = 44 + 2 + 8;
    const int right = static_cast<int>(16 + k * cell_width + 2 + cell_width - 6 - 8);
    const int bottom = static_cast<int>(44 + 2 + cell_height - 6 - 38);
    // The area's top-left pixel is taken as the tile's background fill.
    const testing::Rgba fill = shot.at(left, top);
    int drawn = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) drawn += shot.at(x, y) == fill ? 0 : 1;
    }
    // More than 1000 of the roughly 18700 pixels must differ from the fill for the sprite to count
    // as drawn.
    EXPECT_GT(drawn, 1000);
  }
  // `sdl` was declared after `browser`, so it is destroyed first. Shutdown must therefore run
  // here, while the window and renderer given to initialize still exist.
  browser.shutdown();
}

TEST_F(SyntheticFolder, NewSandboxLoadsTheMapUnderTheSandboxPolicy) {
  const fs::path save = dir.path() / "saves" / "new.json";
  // Every optional sandbox option is given, so each field of the result can be checked against its
  // option.
  const SandboxStart start = prepare_sandbox(accepted({"--data", data(), "--sandbox", "Maps/Synthetic.map",
                                                       "--sandbox-rules", "sandbox-household-v3", "--sandbox-demo",
                                                       "--sandbox-save", save.string()}));
  EXPECT_EQ(start.map_path, "Maps/Synthetic.map");
  EXPECT_EQ(start.rules, simulation::RulesProfile::HouseholdV3);
  EXPECT_TRUE(start.demo);
  EXPECT_EQ(start.save_target, save);
  // A new sandbox reads no save, so no document is attached.
  EXPECT_FALSE(start.document);
  // The footprint policy and graphics profile were not on the command line; prepare_sandbox
  // chooses them.
  EXPECT_EQ(start.session.plan.footprint_policy, maps::FootprintPolicy::EdgeByte4x4);
  EXPECT_EQ(start.session.plan.profile, maps::StoredGraphicsProfile::Slot8RuntimeTable);
  EXPECT_EQ(start.session.map.declared_size, 84u);
  std::ostringstream out;
  write_sandbox_summary(out, start);
  EXPECT_EQ(out.str(),
            "Sandbox: Maps/Synthetic.map | graphics=exe-6373328b-v213-slot8-runtime-table | footprint=edge-byte-4x4"
            " | buildable=sandbox_buildable_v1 | rules=sandbox-household-v3\n");

  // Without the options, the rules default to LogisticsV1, demo is off and no save target is set.
  const SandboxStart plain = prepare_sandbox(accepted({"--data", data(), "--sandbox", "Maps/Synthetic.map"}));
  EXPECT_EQ(plain.rules, simulation::RulesProfile::LogisticsV1);
  EXPECT_FALSE(plain.demo);
  EXPECT_TRUE(plain.save_target.empty());

  // A save target under the data root is refused with this fixed message.
  EXPECT_THROW_MSG(prepare_sandbox(accepted({"--data", data(), "--sandbox", "Maps/Synthetic.map", "--sandbox-save",
                                             (folder.root / "in-data.json").string()})),
                   std::runtime_error, "save target is inside original data directory");
  // A map that does not exist in the data folder throws as well.
  EXPECT_THROW(prepare_sandbox(accepted({"--data", data(), "--sandbox", "Maps/Absent.map"})), std::runtime_error);
}

TEST_F(SyntheticFolder, LoadedSandboxTakesTheSavesMapAndRules) {
  nlohmann::json save = fixtures::save_json(5, "sandbox-industry-v5");
  // The map comes only from the save, because the command line names none.
  save["map"]["relative_path"] = "Maps/Synthetic.map";
  const fs::path save_path = dir.path() / "saves" / "old.json";
  write_text(save_path, save.dump());

  // The save file itself becomes the save target, and its rules profile replaces the default.
  const SandboxStart start = prepare_sandbox(accepted({"--data", data(), "--load-sandbox", save_path.string()}));
  EXPECT_EQ(start.map_path, "Maps/Synthetic.map");
  EXPECT_EQ(start.rules, simulation::RulesProfile::IndustryV5);
  EXPECT_FALSE(start.demo);
  EXPECT_EQ(start.save_target, save_path);
  ASSERT_TRUE(start.document);
  EXPECT_EQ(start.document->relative_path, "Maps/Synthetic.map");
  std::ostringstream out;
  write_sandbox_summary(out, start);
  EXPECT_EQ(out.str(),
            "Sandbox: Maps/Synthetic.map | graphics=exe-6373328b-v213-slot8-runtime-table | footprint=edge-byte-4x4"
            " | buildable=sandbox_buildable_v1 | rules=sandbox-industry-v5\n");

  // A save inside the data folder is refused before it is read.
  const fs::path inside = folder.root / "old.json";
  // The file holds text that is not JSON. The message expected below is the location refusal, not
  // a parse error, which shows the path is checked before the file is read.
  write_text(inside, "not json");
  EXPECT_THROW_MSG(prepare_sandbox(accepted({"--data", data(), "--load-sandbox", inside.string()})),
                   std::runtime_error, "save target is inside original data directory");
}

TEST_F(SyntheticFolder, MapDebugWithAProfileAndNoPartLoadsTheStoredSession) {
  std::ostringstream out;
  const MapDebugStart start = prepare_map_debug(
      accepted({"--data", data(), "--map-debug", "Maps/Synthetic.map", "--layer", "objects_raw", "--view",
                "stored-graphics", "--graphics-profile", std::string(maps::stored_graphics_slot8_profile),
                "--multi-tile-preview", "--footprint-policy", "edge-byte"}),
      out);
  EXPECT_EQ(out.str(), "Original map: \"Maps/Synthetic.map\" part 0 storage 228x228 declared size 84 active extent unknown\n");
  EXPECT_EQ(start.layer, maps::RawLayer::ObjectsRaw);
  EXPECT_EQ(start.view, maps::MapViewMode::StoredGraphicsPreview);
  ASSERT_TRUE(start.plan);
  // The footprint policy named on the command line is the one in the plan.
  EXPECT_EQ(start.plan->footprint_policy, maps::FootprintPolicy::EdgeByte);
  // No --terrain-bindings was given, so no bindings are loaded.
  EXPECT_FALSE(start.bindings);
}

TEST_F(SyntheticFolder, MapDebugOtherwiseReadsTheNamedPart) {
  const fs::path resolved = folder.root / "Maps" / "Synthetic.map";
  std::ostringstream out;
  // The "." in the map path is dropped, and the line shows the map resolved under the data root.
  const MapDebugStart plain = prepare_map_debug(accepted({"--data", data(), "--map-debug", "Maps/./Synthetic.map"}), out);
  EXPECT_EQ(out.str(), "Original map: \"" + resolved.string() + "\" part 0 storage 228x228 declared size 84 active extent unknown\n");
  // With neither a view nor a profile, no graphics plan is built.
  EXPECT_FALSE(plain.plan);

  // With --part the plan is built step by step for that part, under the policy disabled
  // without --multi-tile-preview.
  out.str("");
  const MapDebugStart planned = prepare_map_debug(
      accepted({"--data", data(), "--map-debug", "Maps/Synthetic.map", "--part", "0", "--view", "stored-graphics",
                "--graphics-profile", std::string(maps::stored_graphics_base_profile)}),
      out);
  ASSERT_TRUE(planned.plan);
  // The plan exists, but without --multi-tile-preview its footprint policy is Disabled.
  EXPECT_EQ(planned.plan->footprint_policy, maps::FootprintPolicy::Disabled);

  // Quotation marks and backslashes in the path are escaped.
  fs::copy_file(resolved, folder.root / "Maps" / "a\"b\\c.map");
  out.str("");
  prepare_map_debug(accepted({"--data", data(), "--map-debug", "Maps/a\"b\\c.map"}), out);
  EXPECT_EQ(out.str(), "Original map: \"" + (folder.root / "Maps").string() +
                           "/a\\\"b\\\\c.map\" part 0 storage 228x228 declared size 84 active extent unknown\n");
}

TEST_F(SyntheticFolder, MapDebugOfAMultipartContainerNeedsAPart) {
  fixtures::MapContainerDescription multipart;
  fixtures::MapPartDescription second;
  // A declared size of 112 sets the second part apart from the first, whose size is the default
  // 84.
  second.declared_size = 112;
  multipart.parts = {fixtures::split_into_blocks(fixtures::write_map_part({})),
                     fixtures::split_into_blocks(fixtures::write_map_part(second))};
  fixtures::write_map_file(folder.root / "multi.map", fixtures::write_map_container(multipart));

  std::ostringstream out;
  EXPECT_THROW_MSG(prepare_map_debug(accepted({"--data", data(), "--map-debug", "multi.map"}), out),
                   std::runtime_error, "multipart container requires --part <index>");
  EXPECT_EQ(out.str(), "");
  const MapDebugStart start = prepare_map_debug(accepted({"--data", data(), "--map-debug", "multi.map", "--part", "1"}), out);
  EXPECT_EQ(start.map.declared_size, 112u);
  EXPECT_EQ(out.str(), "Original map: \"" + (folder.root / "multi.map").string() +
                           "\" part 1 storage 228x228 declared size 112 active extent unknown\n");
}

}  // namespace
}  // namespace dunmarrow::app
