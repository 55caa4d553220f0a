// The map listing: its report for catalogs of every shape, and the whole mode through the
// built program over synthetic data folders.
#include "app/map_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace dunmarrow::app {
namespace {
namespace fs = std::filesystem;

// The path of the built program is given by the build as DUNMARROW_PROGRAM.
const fs::path program = DUNMARROW_PROGRAM;
// Keys appear in sorted order, as in every report these tests compare against.
constexpr const char* empty_report = R"({"entries":[],"scan_errors":[],"schema":"dunmarrow-map-catalog-v1"})";

// Writes a standalone map whose declared size is the given number.
void write_map(const fs::path& path, std::uint32_t declared_size) {
  fixtures::MapPartDescription description;
  description.declared_size = declared_size;
  fixtures::write_map_file(path, fixtures::write_standalone_map(description));
}

// The size as decimal text, to be spliced into the expected JSON.
std::string file_bytes(const fs::path& path) { return std::to_string(fs::file_size(path)); }

// Absent optional numbers are written as null, scan errors keep the order given rather than sorted
// order, and with scan errors present the result is 1 while nothing goes to err.
TEST(MapListingReport, WritesAbsentNumbersAsNullAndScanErrorsInOrder) {
  maps::MapCatalog catalog;
  catalog.entries.push_back({"a.map", std::nullopt, false, false, std::nullopt, "cannot read"});
  catalog.entries.push_back({"b/c.map", 0, true, true, 0, ""});
  catalog.scan_errors = {"z: second", "a: first"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(write_map_listing(catalog, out, err), 1);
  EXPECT_EQ(out.str(),
            R"({"entries":[{"container_valid":false,"declared_map_size":null,"error":"cannot read","file_bytes":null,)"
            R"("map_profile":false,"relative_path":"a.map","render_status":"not_checked"},)"
            R"({"container_valid":true,"declared_map_size":0,"error":"","file_bytes":0,"map_profile":true,)"
            R"("relative_path":"b/c.map","render_status":"not_checked"}],"scan_errors":["z: second","a: first"],)"
            R"("schema":"dunmarrow-map-catalog-v1"})"
            "\n");
  EXPECT_EQ(err.str(), "");
}

TEST(MapListingReport, AFailedOutputIsAFailure) {
  // A stream with no buffer fails every write, which must give status 1 and the message on err.
  std::ostream closed(nullptr);
  std::ostringstream err;
  EXPECT_EQ(write_map_listing(maps::MapCatalog{}, closed, err), 1);
  EXPECT_EQ(err.str(), "The map listing could not be written to standard output\n");
}

// An empty data folder yields no entries and no scan errors, with status 0.
TEST(MapListingMode, AnEmptyFolderListsNothing) {
  testing::TempDir folder;
  const testing::ProgramRun json = testing::run_program(program, {"--data", folder.path().string(), "--list-maps", "--report-json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, std::string(empty_report) + "\n");
  EXPECT_EQ(json.err, "");

  // Without --report-json the data folder line comes first.
  const testing::ProgramRun plain = testing::run_program(program, {"--list-maps", "--data", folder.path().string()});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "Data directory: " + folder.path().string() + "\n" + empty_report + "\n");
  EXPECT_EQ(plain.err, "");
}

TEST(MapListingMode, ListsEveryMapOfASyntheticFolderInPathOrder) {
  testing::TempDir folder;
  const fs::path root = folder.path();
  // The synthetic folder contributes Maps/Synthetic.map, which is expected with declared size 84.
  fixtures::write_synthetic_data_folder(root);
  write_map(root / "St\xc3\xa4" "dte" / "\xc3\x86r\xc3\xb8.map", 226);
  // These bytes fail the container check, and the entry carries the reader's error text.
  fixtures::write_map_file(root / "broken.map", {0xAA, 0xBA, 0xDC, 0xFE, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  // The upper-case extension is still listed; a saved-game part is a valid container but not a map
  // profile.
  fixtures::write_map_file(root / "saved.MAP", fixtures::write_standalone_map(fixtures::saved_game_part()));

  const testing::ProgramRun result = testing::run_program(program, {"--data", root.string(), "--list-maps", "--report-json"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Builds one expected entry with its keys in sorted order, taking file_bytes from the file on
  // disk.
  const auto entry = [&](const std::string& path, bool valid, const std::string& size, const std::string& error,
                         bool profile) {
    return R"({"container_valid":)" + std::string(valid ? "true" : "false") + R"(,"declared_map_size":)" + size +
           R"(,"error":")" + error + R"(","file_bytes":)" + file_bytes(root / path) + R"(,"map_profile":)" +
           (profile ? "true" : "false") + R"(,"relative_path":")" + path + R"(","render_status":"not_checked"})";
  };
  // Paths in byte order, non-ASCII text as UTF-8 without escapes.
  EXPECT_EQ(result.out,
            R"({"entries":[)" + entry("Maps/Synthetic.map", true, "84", "", true) + "," +
                entry("St\xc3\xa4" "dte/\xc3\x86r\xc3\xb8.map", true, "226", "", true) + "," +
                entry("broken.map", false, "null", "part 0 block 0 physical offset 4: compressed payload crosses part boundary", false) +
                "," + entry("saved.MAP", true, "null", "savegame prefix; outside current scope", false) +
                R"(],"scan_errors":[],"schema":"dunmarrow-map-catalog-v1"})" + "\n");
}

TEST(MapListingMode, NamesThatAreNotUtf8AreListedWithReplacementCharacters) {
  testing::TempDir folder;
  // Creating such names throws on file systems that refuse them, and the test is then skipped.
  try {
    write_map(folder.path() / "bad\xff.map", 84);
    write_map(folder.path() / "deep" / "odd\xc3(" / "good.map", 84);
  } catch (const std::exception&) {
    GTEST_SKIP() << "this file system refuses names that are not UTF-8";
  }
  write_map(folder.path() / "good.map", 84);

  const testing::ProgramRun json = testing::run_program(program, {"--data", folder.path().string(), "--list-maps", "--report-json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  // Parsed as JSON here, since the replacement bytes make exact text awkward to build.
  const nlohmann::json report = nlohmann::json::parse(json.out);
  std::vector<std::string> paths;
  for (const nlohmann::json& entry : report.at("entries")) {
    paths.push_back(entry.at("relative_path"));
    EXPECT_TRUE(entry.at("map_profile").get<bool>()) << paths.back();
  }
  // Every map, in the byte order of the names as they are on disk.
  EXPECT_EQ(paths, (std::vector<std::string>{"bad\xef\xbf\xbd.map", "deep/odd\xef\xbf\xbd(/good.map", "good.map"}));
}

// A folder whose full path is too long to open is a scan error whatever the user's rights;
// it is put in place by renames, each of whose paths is short enough.
TEST(MapListingMode, ScanErrorsArePrintedAndGiveStatusOne) {
  testing::TempDir folder;
  const fs::path root = folder.path() / "data";
  write_map(root / "a.map", 84);
  // The moved folder's path stays below 4096 bytes, its child's goes past it.
  const std::string long_name(200, 'n');
  const std::string longest_name(255, 'x');
  fs::path deep = root;
  while ((deep / long_name).string().size() < 3850) deep /= long_name;
  fs::create_directories(deep);
  // The tree to move is built at a short path, where creating it succeeds.
  fs::create_directories(folder.path() / "staging" / long_name / longest_name);
  const fs::path moved = deep / long_name;
  // The rename puts it deep under root, where the scan cannot open the child.
  fs::rename(folder.path() / "staging" / long_name, moved);

  const testing::ProgramRun result = testing::run_program(program, {"--data", root.string(), "--list-maps", "--report-json"});
  // Put the tree back within reach, so that the temporary folder can be removed.
  fs::rename(moved, folder.path() / "staging" / long_name);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  const nlohmann::json report = nlohmann::json::parse(result.out);
  ASSERT_EQ(report.at("entries").size(), 1u);
  EXPECT_EQ(report["entries"][0]["relative_path"], "a.map");
  ASSERT_EQ(report.at("scan_errors").size(), 1u);
  // The scan error must start with the unreachable folder's path relative to root, then ": ".
  const std::string expected_path = (moved / longest_name).lexically_relative(root).string();
  EXPECT_EQ(report["scan_errors"][0].get<std::string>().substr(0, expected_path.size() + 2), expected_path + ": ");
  EXPECT_EQ(report["schema"], "dunmarrow-map-catalog-v1");
}

}  // namespace
}  // namespace dunmarrow::app
