// The menu's folder scans: checking a data folder of 1000 maps, and listing a saves folder of
// 4096 entries of which 64 full-size saves are read (goal: each within 200 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/map_writer.h"
#include "fixtures/save_json.h"
#include "menu/menu_files.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;
namespace fs = std::filesystem;

constexpr int map_count = 1000;
constexpr int entry_count = 4096;
// Of the entry_count entries, indexes below save_count become .json files holding a save; the
// other 3996 are empty .txt files.
constexpr int save_count = 100;

// Written with append: GCC 12 warns falsely about "text" + std::string when optimising.
std::string numbered(const char* prefix, int index, const char* suffix) {
  // Builds prefix, index and suffix in that order: numbered("map", 37, ".map") gives "map37.map".
  std::string name = prefix;
  name.append(std::to_string(index)).append(suffix);
  return name;
}

struct DataFolder {
  testing::TempDir temp;
  // Declared after temp, so temp is built first and its path is ready when this initializer runs.
  fs::path root = temp.path() / "game";

  DataFolder() {
    for (const char* archive : {"DATA/China_Terrain.sg3", "DATA/China_Elevation.sg3",
                                "DATA/China_Terrain.555", "DATA/China_Elevation.555"}) {
      temp.write(std::string("game/") + archive, "archive");
    }
    fixtures::MapPartDescription description;
    description.declared_size = 226;
    description.terrain = fixtures::diamond_terrain(226);
    // The map bytes are built once, and the same bytes are written to every map file.
    const fixtures::Bytes map = fixtures::write_standalone_map(description);
    for (int index = 0; index < map_count; ++index) {
      // index % 10 picks the region folder, so map 37 lands in Region7/map37.map and each of the
      // ten folders holds 100 maps.
      fixtures::write_map_file(root / numbered("Region", index % 10, "") / numbered("map", index, ".map"),
                               map);
    }
  }
};

struct AppFolder {
  testing::TempDir temp;

  AppFolder() {
    const fs::path saves = temp.path() / "saves";
    fs::create_directories(saves);
    const std::string save = fixtures::save_json(5, "sandbox-industry-v5", 228, 228).dump();
    for (int index = 0; index < entry_count; ++index) {
      const bool is_save = index < save_count;
      // Every entry is opened for writing, so the non-save entries exist on disk as empty files.
      std::ofstream stream(saves / numbered("entry", index, is_save ? ".json" : ".txt"));
      if (is_save) stream << save;
    }
  }
};

void BM_ValidateDataRoot(benchmark::State& state) {
  // Built on the first run of the benchmark, before the timed loop starts, and kept for later
  // runs.
  static const DataFolder folder;
  for (auto _ : state) {
    const maps::MapCatalog catalog = menu::validate_data_root(folder.root);
    benchmark::DoNotOptimize(catalog.entries.data());
  }
  // Reports the fixed entry count; the timed work is the whole listing, including reading the
  // .json saves.
  state.counters["maps"] = map_count;
}
BENCHMARK(BM_ValidateDataRoot)->Unit(benchmark::kMillisecond);

void BM_ListSaves(benchmark::State& state) {
  static const AppFolder app;
  for (auto _ : state) {
    const menu::SaveList list = menu::list_saves(app.temp.path());
    benchmark::DoNotOptimize(list.entries.data());
  }
  state.counters["entries"] = entry_count;
}
BENCHMARK(BM_ListSaves)->Unit(benchmark::kMillisecond);

}  // namespace
