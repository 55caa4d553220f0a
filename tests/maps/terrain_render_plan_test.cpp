// Tests of the textured terrain preview plan: order, statuses, counts and binding uses.
#include "maps/terrain_render_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/expect_throw_msg.h"

namespace dunmarrow::maps {
namespace {

// Storage cells are row-major over a width of 228, so (113, 72) is index 113 + 228 * 72.
std::size_t index_of(std::uint32_t x, std::uint32_t y) { return x + 228u * y; }

ParsedVeyrandMap map_with_marks() {
  ParsedVeyrandMap map;
  map.declared_size = 84;
  // Both grids cover every stored cell, because a grid one word short is refused, as
  // RefusesUnusableInput shows.
  map.terrain.words.assign(stored_grid_cells, 0);
  map.objects.words.assign(stored_grid_cells, 0);
  // Three fertile cells inside the diamond of size 84, one outside it.
  for (GridCell cell :
       {GridCell{113, 72}, GridCell{100, 100}, GridCell{155, 114}, GridCell{0, 0}}) {
    map.terrain.words[index_of(cell.x, cell.y)] = 0x80;
  }
  return map;
}

// Each binding is keyed by its terrain and object word pair. Its asset is tile_ followed by its
// id, and the plan reports that name as the instance's asset alias.
TerrainBindings bindings_for(std::initializer_list<std::pair<TerrainWordPair, const char*>> pairs) {
  TerrainBindings bindings;
  bindings.map_profile = "veyrand_map_v1_storage_grid";
  for (const auto& [pair, id] : pairs) {
    TerrainBinding binding;
    binding.id = id;
    binding.asset = std::string("tile_") + id;
    bindings.bindings.emplace(pair, binding);
  }
  return bindings;
}

TEST(TerrainRenderPlan, PlansEveryPlayableCellBackToFront) {
  const ParsedVeyrandMap map = map_with_marks();
  const MapGeometry geometry(84);
  const TerrainRenderPlan plan = make_terrain_render_plan(
      map, geometry, bindings_for({{{0x80, 0}, "fertile"}, {{0x1, 0}, "tree"}}));

  // Declared size 84 gives offset 72 and 84 * 84 / 2 + 84 = 3612 playable cells. Every one of them
  // becomes an instance whether bound or not: three are marked, which leaves 3609 unmapped.
  EXPECT_EQ(plan.offset, 72u);
  EXPECT_EQ(plan.candidate, 3612u);
  EXPECT_EQ(plan.bound, 3u);
  EXPECT_EQ(plan.unmapped, 3609u);
  EXPECT_EQ(plan.excluded_by_preview_mask, 51984u - 3612u);
  EXPECT_EQ(plan.asset_error, 0u);
  ASSERT_EQ(plan.instances.size(), 3612u);
  // A binding that matches no cell is not counted.
  EXPECT_EQ(plan.binding_uses, (std::map<std::string, std::uint64_t>{{"fertile", 3}}));

  // Statuses cover all 228 * 228 storage cells, including those outside the playable area.
  ASSERT_EQ(plan.statuses.size(), stored_grid_cells);
  EXPECT_EQ(plan.statuses[index_of(113, 72)], PreviewStatus::CuratedPreview);
  EXPECT_EQ(plan.statuses[index_of(114, 72)], PreviewStatus::Unmapped);
  EXPECT_EQ(plan.statuses[index_of(0, 0)], PreviewStatus::ExcludedByPreviewMask);
  EXPECT_EQ(std::count(plan.statuses.begin(), plan.statuses.end(), PreviewStatus::CuratedPreview),
            3);

  // Smallest x + y first, and among those the smallest x - y; the largest of both last.
  const TerrainInstance& first = plan.instances.front();
  // Cell (72, 113) is 0 and 41 steps from offset 72. Its world point is 40 * (0 - 41) = -1640
  // across and 20 * 41 = 820 down, and its image origin lies 39 further left.
  EXPECT_EQ(first.cell.x, 72u);
  EXPECT_EQ(first.cell.y, 113u);
  EXPECT_DOUBLE_EQ(first.world.x, -1640.0);
  EXPECT_DOUBLE_EQ(first.world.y, 820.0);
  EXPECT_DOUBLE_EQ(first.image_origin.x, -1679.0);
  EXPECT_DOUBLE_EQ(first.image_origin.y, 820.0);
  // An unmapped instance carries empty binding and alias strings.
  EXPECT_EQ(first.preview_status, PreviewStatus::Unmapped);
  EXPECT_TRUE(first.binding.empty());
  EXPECT_TRUE(first.asset_alias.empty());
  const TerrainInstance& last = plan.instances.back();
  EXPECT_EQ(last.cell.x, 155u);
  EXPECT_EQ(last.cell.y, 114u);
  EXPECT_EQ(last.preview_status, PreviewStatus::CuratedPreview);
  EXPECT_EQ(last.binding, "fertile");
  EXPECT_EQ(last.asset_alias, "tile_fertile");
  // interpretation keeps the raw terrain word together with the category read from it; 0x80 is
  // read as FertileHint.
  EXPECT_EQ(last.interpretation.terrain, 0x80u);
  EXPECT_EQ(last.interpretation.category, TerrainCategory::FertileHint);

  // World y never decreases and ties run left to right. This follows from ordering by x + y and
  // then by x - y, since world y grows with the sum and world x with the difference.
  for (std::size_t i = 1; i < plan.instances.size(); ++i) {
    const scene::Point before = plan.instances[i - 1].world;
    const scene::Point after = plan.instances[i].world;
    ASSERT_TRUE(before.y < after.y || (before.y == after.y && before.x < after.x)) << i;
  }
}

TEST(TerrainRenderPlan, WithoutBindingsEveryPlayableCellIsUnmapped) {
  const MapGeometry geometry(226);
  // An empty bindings set leaves every playable cell unmapped, the marked ones included.
  const TerrainRenderPlan plan = make_terrain_render_plan(map_with_marks(), geometry, {});
  EXPECT_EQ(plan.offset, 1u);
  EXPECT_EQ(plan.bound, 0u);
  // Size 226 gives 226 * 226 / 2 + 226 = 25764 playable cells at offset 1.
  EXPECT_EQ(plan.candidate, 226u * 226u / 2 + 226u);
  EXPECT_EQ(plan.unmapped, plan.candidate);
  EXPECT_EQ(plan.excluded_by_preview_mask, 51984u - plan.candidate);
  EXPECT_TRUE(plan.binding_uses.empty());
}

TEST(TerrainRenderPlan, RefusesUnusableInput) {
  ParsedVeyrandMap map = map_with_marks();
  // Size 100 is refused even though the map's grids are whole.
  EXPECT_THROW_MSG(make_terrain_render_plan(map, MapGeometry(100), {}), std::invalid_argument,
                   "textured view requires supported map geometry");
  // One missing object word is enough to refuse the map.
  map.objects.words.pop_back();
  EXPECT_THROW_MSG(make_terrain_render_plan(map, MapGeometry(84), {}), std::invalid_argument,
                   "incomplete map grids or candidate mask");
  MapGeometry short_mask(84);
  // A mask shorter than the storage grid gets the same message as short map grids.
  short_mask.mask.resize(100);
  EXPECT_THROW_MSG(make_terrain_render_plan(map_with_marks(), short_mask, {}),
                   std::invalid_argument, "incomplete map grids or candidate mask");
}

TEST(TerrainRenderPlan, StatusNames) {
  EXPECT_EQ(preview_status_name(PreviewStatus::CuratedPreview), "curated_preview");
  EXPECT_EQ(preview_status_name(PreviewStatus::Unmapped), "unmapped");
  EXPECT_EQ(preview_status_name(PreviewStatus::ExcludedByPreviewMask), "excluded_by_preview_mask");
  EXPECT_EQ(preview_status_name(PreviewStatus::AssetError), "asset_error");
  // A value past the last enumerator maps to invalid_status instead of failing.
  EXPECT_EQ(preview_status_name(static_cast<PreviewStatus>(4)), "invalid_status");
}

}  // namespace
}  // namespace dunmarrow::maps
