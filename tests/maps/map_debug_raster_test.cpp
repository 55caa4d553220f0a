// Tests of whole-map interpretation and the map debug view's flat rasters.
#include "maps/map_debug_raster.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/expect_throw_msg.h"

namespace dunmarrow::maps {
namespace {

// Tests make_map_debug_pixels for the raw-storage, semantic and projected views and their masks,
// and checks the inputs it refuses. SmallMap holds a 228-by-228 stored grid with a few marked
// words plus the map's interpretation, and draws rasters from both. rgba packs red into the low
// byte and full alpha into the top byte. index_of and pixel address the grid and a raster row by
// row.
constexpr std::uint32_t rgba(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red | (green << 8) | (blue << 16) | (0xFFu << 24);
}

// 228 is the stored grid width, which matches the raster width the raw view reports.
std::size_t index_of(std::uint32_t x, std::uint32_t y) { return x + 228u * y; }

// A map of declared size 84 with four marked cells: (113, 72) and (114, 72) lie inside the
// diamond, (0, 0) and (1, 0) outside; the second of each pair carries the off-map bit.
struct SmallMap {
  ParsedVeyrandMap map;
  MapGeometry geometry{84};

  SmallMap() {
    map.declared_size = 84;
    // Every word starts at zero, so unmarked cells show the zero-word colour in raw views.
    map.terrain.words.assign(stored_grid_cells, 0);
    map.objects.words.assign(stored_grid_cells, 0);
    map.terrain.words[index_of(113, 72)] = 0x80;
    map.objects.words[index_of(113, 72)] = 0x7;
    map.terrain.words[index_of(114, 72)] = 0x80000;
    map.terrain.words[index_of(1, 0)] = 0x80000;
    map.terrain.words[index_of(72, 113)] = 0x1;
  }

  // The interpretation is built from the same map, so its cell count always matches the grid.
  DebugRaster raster(MapViewMode view, RawLayer layer, MaskMode mask) const {
    return make_map_debug_pixels(map, interpret_map(map), geometry, view, layer, mask);
  }
};

std::uint32_t pixel(const DebugRaster& raster, std::uint32_t x, std::uint32_t y) {
  return raster.pixels.at(static_cast<std::size_t>(y) * raster.width + x);
}

TEST(MapDebugRaster, RawViewColoursTheChosenLayer) {
  const SmallMap small;
  const DebugRaster terrain =
      small.raster(MapViewMode::StorageRaw, RawLayer::TerrainRaw, MaskMode::Full);
  EXPECT_EQ(terrain.width, 228u);
  EXPECT_EQ(terrain.height, 228u);
  ASSERT_EQ(terrain.pixels.size(), stored_grid_cells);
  EXPECT_EQ(pixel(terrain, 0, 0), 0xFFECD542u);
  EXPECT_EQ(pixel(terrain, 1, 0), 0xFFE94EBBu);
  EXPECT_EQ(pixel(terrain, 113, 72), 0xFF6DB156u);

  const DebugRaster objects =
      small.raster(MapViewMode::StorageRaw, RawLayer::ObjectsRaw, MaskMode::Full);
  // Objects at (1, 0) hold zero, so they get the same colour as the zero terrain word at (0, 0).
  EXPECT_EQ(pixel(objects, 1, 0), 0xFFECD542u);
  EXPECT_EQ(pixel(objects, 113, 72), raw_value_color(0x7));
}

TEST(MapDebugRaster, MasksOverlayTheSemanticView) {
  const SmallMap small;
  const DebugRaster candidate =
      small.raster(MapViewMode::SemanticStorage, RawLayer::TerrainRaw, MaskMode::Candidate);
  EXPECT_EQ(pixel(candidate, 113, 72), rgba(126, 177, 82));
  // A cell outside the diamond has its candidate colour darkened, with each channel shifted right
  // by two, so 203 becomes 50.
  EXPECT_EQ(pixel(candidate, 0, 0), rgba(203 >> 2, 188 >> 2, 141 >> 2));
  EXPECT_EQ(pixel(candidate, 1, 0), rgba(48 >> 2, 45 >> 2, 55 >> 2));

  const DebugRaster offmap =
      small.raster(MapViewMode::SemanticStorage, RawLayer::TerrainRaw, MaskMode::OffmapBit);
  EXPECT_EQ(pixel(offmap, 114, 72), rgba(255, 57, 157));
  EXPECT_EQ(pixel(offmap, 113, 72), rgba(45, 53, 66));

  const DebugRaster compare =
      small.raster(MapViewMode::StorageRaw, RawLayer::TerrainRaw, MaskMode::Compare);
  EXPECT_EQ(pixel(compare, 113, 72), rgba(71, 177, 97));   // inside, on the map
  EXPECT_EQ(pixel(compare, 1, 0), rgba(49, 71, 128));      // outside, off the map
  EXPECT_EQ(pixel(compare, 114, 72), rgba(255, 58, 170));  // inside but marked off
  EXPECT_EQ(pixel(compare, 0, 0), rgba(255, 181, 43));     // outside but not marked
}

// The projected view is declared size by declared size, 84 by 84. The test counts pixels of one
// background colour and expects none, so every pixel takes its colour from some cell.
TEST(MapDebugRaster, ProjectedViewShowsACellAtEveryPixel) {
  const SmallMap small;
  const DebugRaster projected =
      small.raster(MapViewMode::ProjectedReference, RawLayer::ObjectsRaw, MaskMode::Full);
  EXPECT_EQ(projected.width, 84u);
  EXPECT_EQ(projected.height, 84u);
  ASSERT_EQ(projected.pixels.size(), 84u * 84u);
  EXPECT_EQ(std::count(projected.pixels.begin(), projected.pixels.end(), rgba(25, 28, 35)), 0);
  EXPECT_EQ(pixel(projected, 0, 0), rgba(31, 116, 56));   // cell (72, 113)
  EXPECT_EQ(pixel(projected, 82, 0), rgba(126, 177, 82));  // cell (113, 72)
  EXPECT_EQ(pixel(projected, 83, 1), rgba(48, 45, 55));    // cell (114, 72)
}

// Textured modes are refused, as are an interpretation shorter than the grid and a terrain layer
// shorter than the grid. Geometry of size 100 is refused for masks that depend on the diamond and
// for the projected view.
TEST(MapDebugRaster, RefusesWhatItCannotDraw) {
  SmallMap small;
  const std::vector<TerrainCellInterpretation> cells = interpret_map(small.map);
  for (MapViewMode textured :
       {MapViewMode::CuratedTerrainPreview, MapViewMode::StoredGraphicsPreview}) {
    EXPECT_THROW_MSG(make_map_debug_pixels(small.map, cells, small.geometry, textured,
                                           RawLayer::TerrainRaw, MaskMode::Full),
                     std::invalid_argument,
                     "textured preview uses terrain instances, not a debug raster");
  }
  const std::vector<TerrainCellInterpretation> few(cells.begin(), cells.begin() + 10);
  EXPECT_THROW_MSG(make_map_debug_pixels(small.map, few, small.geometry,
                                         MapViewMode::StorageRaw, RawLayer::TerrainRaw,
                                         MaskMode::Full),
                   std::invalid_argument, "incomplete map debug input");

  const MapGeometry unsupported(100);
  struct Refused {
    MapViewMode view;
    MaskMode mask;
  };
  for (const Refused& c : {Refused{MapViewMode::StorageRaw, MaskMode::Candidate},
                           Refused{MapViewMode::SemanticStorage, MaskMode::Compare},
                           Refused{MapViewMode::ProjectedReference, MaskMode::Full}}) {
    EXPECT_THROW_MSG(make_map_debug_pixels(small.map, cells, unsupported, c.view,
                                           RawLayer::TerrainRaw, c.mask),
                     std::invalid_argument, "mask/projected view requires supported geometry");
  }
  // The off-map mask still works with unsupported geometry because it reads only the bit in the
  // word.
  const DebugRaster offmap = make_map_debug_pixels(
      small.map, cells, unsupported, MapViewMode::StorageRaw, RawLayer::TerrainRaw,
      MaskMode::OffmapBit);
  // Cell (1, 0) carries the off-map bit, so it gets the same colour as the marked cell (114, 72)
  // did under the supported geometry.
  EXPECT_EQ(pixel(offmap, 1, 0), rgba(255, 57, 157));

  // The cells stay complete while the terrain layer is cut to 10 words, which is enough to make
  // the input incomplete.
  small.map.terrain.words.resize(10);
  EXPECT_THROW_MSG(make_map_debug_pixels(small.map, cells, small.geometry,
                                         MapViewMode::StorageRaw, RawLayer::TerrainRaw,
                                         MaskMode::Full),
                   std::invalid_argument, "incomplete map debug input");
}

}  // namespace
}  // namespace dunmarrow::maps
