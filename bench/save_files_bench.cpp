// Saving and loading a busy industry world bound to a 32 MiB map, beside plain SHA-256 of that map.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "persistence/save_document.h"
#include "persistence/save_reader.h"
#include "persistence/save_writer.h"
#include "simulation/world.h"
#include "support/temp_dir.h"

namespace {

using namespace dunmarrow;
namespace fs = std::filesystem;
using simulation::CommandType;

// Size of the map file SaveSetup writes, filled with random bytes.
constexpr std::size_t map_bytes = 32 * 1024 * 1024;
constexpr int grid = 228;

struct SaveSetup {
  testing::TempDir temp;
  fs::path data = temp.path() / "data";
  fs::path target = temp.path() / "saves" / "bench.json";
  // All 228 x 228 cells marked 1, passed alike to the world, the save and the restore.
  std::vector<unsigned char> mask = std::vector<unsigned char>(grid * grid, 1);
  persistence::SaveDocument document;

  SaveSetup() {
    std::string bytes(map_bytes, '\0');
    // A fixed seed, so every process writes the same map bytes and hashes the same content.
    std::mt19937 generator(7);
    for (auto& byte : bytes) byte = static_cast<char>(generator());
    temp.write("data/Cities/Big.map", bytes);

    // A long road with every building of the industry rules along it, run until all five
    // couriers carry goods.
    simulation::World world(grid, grid, mask, simulation::RulesProfile::IndustryV5);
    // Throws when a command is not accepted, so a refused placement stops the setup instead of
    // timing a smaller world.
    const auto place = [&world](CommandType type, int x, int y) {
      if (!world.execute({type, {x, y}}).accepted) throw std::logic_error("bench world refused");
    };
    // 201 road cells along row 100, then 60 down column 110 from row 101.
    for (int x = 10; x <= 210; ++x) place(CommandType::PlaceRoad, x, 100);
    for (int y = 101; y <= 160; ++y) place(CommandType::PlaceRoad, 110, y);
    place(CommandType::PlaceClaySource, 10, 99);
    place(CommandType::PlacePottery, 60, 99);
    place(CommandType::PlaceWarehouse, 110, 99);
    place(CommandType::PlaceHousehold, 150, 101);
    place(CommandType::PlaceHousehold, 111, 160);
    place(CommandType::PlaceHousehold, 200, 99);
    place(CommandType::PlaceHousehold, 30, 101);
    place(CommandType::PlaceClaySource, 210, 101);
    place(CommandType::PlacePottery, 160, 99);
    for (int tick = 0; tick < 6000; ++tick) world.tick();
    document = persistence::make_document(data, "Cities/Big.map", mask, world);
    // Written once here, so the save file exists before BM_ReadAndRestoreSave reads it, whichever
    // benchmark runs first.
    persistence::write_save(target, document, data, mask, platform::AtomicWriteFault::none);
  }
};

SaveSetup& setup() {
  static SaveSetup instance;
  return instance;
}

// The floor: the map is hashed on every save and every load, whatever else they do.
void BM_Sha256OfMap(benchmark::State& state) {
  // The first call builds the whole fixture, including the 6000-tick world, outside the timed
  // loop.
  auto& made = setup();
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    std::ifstream stream(made.data / "Cities" / "Big.map", std::ios::binary);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    // The map size divides evenly into 512 reads of 64 KiB; the loop ends after one more read that
    // returns nothing and fails, and that empty read adds zero bytes to the digest.
    while (stream) {
      stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(stream.gcount()));
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, value, &length);
    EVP_MD_CTX_free(context);
    benchmark::DoNotOptimize(value);
  }
  // Bytes per iteration times iterations, so the report shows hashing throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * map_bytes));
}
BENCHMARK(BM_Sha256OfMap)->Unit(benchmark::kMillisecond);

void BM_WriteSave(benchmark::State& state) {
  auto& made = setup();
  for (auto _ : state) {
    // Each iteration writes the same document over the same target file.
    persistence::write_save(made.target, made.document, made.data, made.mask,
                            platform::AtomicWriteFault::none);
  }
  state.counters["save_bytes"] = static_cast<double>(fs::file_size(made.target));
}
BENCHMARK(BM_WriteSave)->Unit(benchmark::kMillisecond);

void BM_ReadAndRestoreSave(benchmark::State& state) {
  auto& made = setup();
  for (auto _ : state) {
    // Every iteration reads the file from disk and rebuilds the world from it.
    const auto document = persistence::read_save(made.target);
    auto world = persistence::restore_save(document, made.data, made.mask);
    benchmark::DoNotOptimize(world.ticks);
  }
}
BENCHMARK(BM_ReadAndRestoreSave)->Unit(benchmark::kMillisecond);

}  // namespace
