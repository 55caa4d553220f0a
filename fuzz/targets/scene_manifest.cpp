// Fuzzes the scene manifest reader against a small data folder, and checks what a loaded
// scene promises its renderer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "scene/scene_manifest.h"
#include "support/catch_expected.h"
#include "support/fuzz_data_folder.h"
#include "support/fuzz_input.h"

namespace {

using namespace dunmarrow;

// True when path lies under root by a lexical comparison only. For /data/a.sg3 against /data the
// result is a.sg3, which passes. For /other/a.sg3 it is ../other/a.sg3, which fails. An empty
// result, as with a different root name or with one path relative and the other absolute, also
// fails.
bool inside_folder(const std::filesystem::path& root, const std::filesystem::path& path) {
  const auto relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// A loaded scene must be drawable without further checks.
void check_scene(const std::filesystem::path& root, const scene::Scene& loaded) {
  // sound is carried through every check with &&, so once a rule fails it stays false and the
  // checks after it are skipped.
  bool sound = loaded.width >= 1 && loaded.width <= 32 && loaded.height >= 1 && loaded.height <= 32 &&
               !loaded.assets.empty() && loaded.assets.size() <= 64 && loaded.objects.size() <= 256 &&
               loaded.terrain_overrides.size() <= 1024 && loaded.assets.contains(loaded.default_terrain);
  // canonical resolves the folder once, and it throws if the folder does not exist.
  const auto canonical_root = std::filesystem::canonical(root);
  for (const auto& [alias, asset] : loaded.assets) {
    sound = sound && asset.width > 0 && asset.height > 0 &&
            std::int64_t{asset.width} * asset.height <= 4'194'304 && asset.footprint >= 1 && asset.footprint <= 4 &&
            inside_folder(canonical_root, asset.archive);
  }
  for (const auto& cell : loaded.terrain_overrides) {
    sound = sound && loaded.assets.contains(cell.asset) && cell.cell.x >= 0 && cell.cell.x < loaded.width &&
            cell.cell.y >= 0 && cell.cell.y < loaded.height;
  }
  for (const auto& object : loaded.objects) sound = sound && loaded.assets.contains(object.asset);
  // sorted_objects must return exactly as many objects as the scene holds.
  sound = sound && scene::sorted_objects(loaded).size() == loaded.objects.size();
  // abort ends the process, which the fuzzer records as a crash for this input.
  if (!sound) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& folder = fuzz::fuzz_data_folder();
  const auto manifest = fuzz::write_scratch("scene.json", {data, size});
  try {
    fuzz::expect_refusal_only([&] { check_scene(folder, scene::load_scene(folder, manifest)); });
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
