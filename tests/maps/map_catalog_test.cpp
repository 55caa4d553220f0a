// Resolving map paths inside the data folder, and cataloguing a folder's .map files.
#include "maps/map_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/map_writer.h"
#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::maps {
namespace {
namespace fs = std::filesystem;

// Tests two things. resolve_map_path turns a path given relative to or inside a data folder into a
// canonical regular-file path and refuses everything else. discover_standalone_maps walks a folder
// for .map files and records what each one holds, plus any folders it could not scan. write_map
// writes a standalone map of a chosen declared size through the fixture writers. The
// ResolveMapPath fixture builds a data folder with one map and a map outside it, plus one link
// pointing inward and one pointing out.
void write_map(const fs::path& path, std::uint32_t declared_size = 84) {
  fixtures::MapPartDescription description;
  description.declared_size = declared_size;
  fixtures::write_map_file(path, fixtures::write_standalone_map(description));
}

class ResolveMapPath : public ::testing::Test {
 protected:
  void SetUp() override {
    data = outer.path() / "data";
    write_map(data / "Cities" / "Xia.map");
    write_map(outer.path() / "outside.map");
    // This link stays inside, so it resolves to its target.
    fs::create_symlink(data / "Cities" / "Xia.map", data / "inside-link.map");
    // This link leads outside, so it must be refused even though its own path lies inside the
    // folder.
    fs::create_symlink(outer.path() / "outside.map", data / "outside-link.map");
  }
  testing::TempDir outer;
  fs::path data;
};

TEST_F(ResolveMapPath, ResolvesFilesBelowTheFolderCanonically) {
  const fs::path target = data / "Cities" / "Xia.map";
  EXPECT_EQ(resolve_map_path(data, "Cities/Xia.map"), target);
  EXPECT_EQ(resolve_map_path(data, "Cities/../Cities/./Xia.map"), target);
  // An absolute path is accepted when it already lies inside the folder.
  EXPECT_EQ(resolve_map_path(data, target), target);
  EXPECT_EQ(resolve_map_path(data, "inside-link.map"), target);
  // A data folder reached through a link is compared in its canonical form.
  fs::create_symlink(data, outer.path() / "data-link");
  // Both the folder and the file are reached through the link. The result is the canonical target,
  // so the comparison does not depend on the spelling of the link.
  EXPECT_EQ(resolve_map_path(outer.path() / "data-link", outer.path() / "data-link" / "Cities" / "Xia.map"), target);
}

TEST_F(ResolveMapPath, RefusesEverythingElse) {
  fs::create_directory(data / "empty");
  // Escapes through "..", absolute outside paths, links leading out, directories (including the
  // folder itself and "."), and missing files all share one message that carries the path as it
  // was given.
  const std::vector<fs::path> refused = {
      "../outside.map", outer.path() / "outside.map", "outside-link.map", data, ".", "Cities", "empty",
      "missing.map", "Cities/../../outside.map",
  };
  for (const fs::path& path : refused) {
    EXPECT_THROW_MSG(resolve_map_path(data, path), std::runtime_error,
                     "map file is missing or escapes data directory: " + path.string());
  }
  EXPECT_THROW_MSG(resolve_map_path(data, ""), std::runtime_error, "map path is empty");
  EXPECT_THROW_MSG(resolve_map_path(outer.path() / "absent", "Cities/Xia.map"), std::runtime_error,
                   "map data directory cannot be resolved");
  // A data folder path that names a file rather than a directory is refused too.
  EXPECT_THROW(resolve_map_path(outer.path() / "outside.map", "Cities/Xia.map"), std::runtime_error);
}

std::vector<std::string> relative_paths(const MapCatalog& catalog) {
  std::vector<std::string> paths;
  for (const auto& entry : catalog.entries) paths.push_back(entry.relative_path.string());
  return paths;
}

TEST(DiscoverStandaloneMaps, ListsEveryMapFileWithWhatItHolds) {
  testing::TempDir folder;
  const fs::path root = folder.path();
  // Entries are expected in byte order of their relative paths, so "B.map" and "Shout.MAP" come
  // before "a.map", and "b/x.map" comes before "broken.map". The extension match ignores case, but
  // ".map" with no stem, ".mapx" and ".txt" are skipped.
  write_map(root / "a.map", 112);
  write_map(root / "B.map", 226);
  write_map(root / "b" / "x.map", 84);
  write_map(root / "Shout.MAP", 140);
  write_map(root / ".map");
  write_map(root / "x.mapx");
  write_map(root / "notes.txt");
  // This file has a map header but a payload that does not fit, so it is listed with a per-entry
  // error rather than a scan error.
  fixtures::write_map_file(root / "broken.map", {0xAA, 0xBA, 0xDC, 0xFE, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  fixtures::write_map_file(root / "saved.map", fixtures::write_standalone_map(fixtures::saved_game_part()));
  fixtures::MapContainerDescription multipart;
  multipart.parts = {fixtures::split_into_blocks(fixtures::write_map_part({})),
                     fixtures::split_into_blocks(fixtures::write_map_part({}))};
  fixtures::write_map_file(root / "multi.map", fixtures::write_map_container(multipart));
  // Neither the linked file nor the linked folder's map is listed, so the scan does not follow
  // symbolic links.
  fs::create_symlink(root / "a.map", root / "linked.map");
  fs::create_symlink(root / "b", root / "linked-folder");

  const MapCatalog catalog = discover_standalone_maps(root);
  EXPECT_EQ(catalog.root, root);
  EXPECT_TRUE(catalog.scan_errors.empty());
  EXPECT_EQ(relative_paths(catalog),
            (std::vector<std::string>{"B.map", "Shout.MAP", "a.map", "b/x.map", "broken.map", "multi.map", "saved.map"}));

  struct Expected {
    std::string path;
    bool container_valid;
    bool map_profile;
    std::optional<std::uint32_t> declared_map_size;
    std::string error;
  };
  // Only entries with a map profile carry a declared size. The multi-part file is a valid
  // container but is refused for browsing, and the saved game is marked as out of scope.
  const std::vector<Expected> expected = {
      {"B.map", true, true, 226, ""},
      {"Shout.MAP", true, true, 140, ""},
      {"a.map", true, true, 112, ""},
      {"b/x.map", true, true, 84, ""},
      {"broken.map", false, false, std::nullopt, "part 0 block 0 physical offset 4: compressed payload crosses part boundary"},
      {"multi.map", true, false, std::nullopt, "standalone browser requires one map part"},
      {"saved.map", true, false, std::nullopt, "savegame prefix; outside current scope"},
  };
  ASSERT_EQ(catalog.entries.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    const auto& entry = catalog.entries[index];
    SCOPED_TRACE(expected[index].path);
    EXPECT_EQ(entry.file_bytes, fs::file_size(root / entry.relative_path));
    EXPECT_EQ(entry.container_valid, expected[index].container_valid);
    EXPECT_EQ(entry.map_profile, expected[index].map_profile);
    EXPECT_EQ(entry.declared_map_size, expected[index].declared_map_size);
    EXPECT_EQ(entry.error, expected[index].error);
  }
}

TEST(DiscoverStandaloneMaps, EmptyAndUnusableFolders) {
  testing::TempDir folder;
  // The trailing "." and empty components are dropped, so the root equals the plain folder path.
  const MapCatalog empty = discover_standalone_maps(folder.path() / "." / "");
  EXPECT_EQ(empty.root, folder.path());
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_TRUE(empty.scan_errors.empty());

  const auto file = folder.write("file.txt", "x");
  // A missing path and a regular file both throw the same error.
  for (const fs::path& path : {folder.path() / "absent", file}) {
    EXPECT_THROW_MSG(discover_standalone_maps(path), std::runtime_error,
                     "map data directory is missing or cannot be accessed");
  }
}

TEST(DiscoverStandaloneMaps, AnUnreadableFolderIsRecordedAndTheScanGoesOn) {
  testing::TempDir folder;
  write_map(folder.path() / "a" / "first.map");
  write_map(folder.path() / "locked" / "hidden.map");
  write_map(folder.path() / "z" / "last.map");
  fs::permissions(folder.path() / "locked", fs::perms::none);
  // The probe checks whether the permission change actually blocks reading, since some users can
  // still read the folder. If it does not, the test is skipped. The probe's error message is also
  // the one the scan is expected to record.
  std::error_code error;
  fs::directory_iterator probe(folder.path() / "locked", error);
  if (!error) {
    fs::permissions(folder.path() / "locked", fs::perms::owner_all);
    GTEST_SKIP() << "folder permissions do not apply to this user";
  }
  const MapCatalog catalog = discover_standalone_maps(folder.path());
  // Permissions are restored right after the scan so the temp folder can be removed whatever the
  // assertions find.
  fs::permissions(folder.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(relative_paths(catalog), (std::vector<std::string>{"a/first.map", "z/last.map"}));
  EXPECT_EQ(catalog.scan_errors, (std::vector<std::string>{"locked: " + error.message()}));
}

}  // namespace
}  // namespace dunmarrow::maps
