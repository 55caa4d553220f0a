// Building the map debug view's flat rasters.
#include "maps/map_debug_raster.h"

#include <stdexcept>

namespace dunmarrow::maps {

namespace {

// Red goes in the low byte, then green and blue, with alpha 255 on top. For example,
// color_word(25, 28, 35) is 0xFF231C19.
constexpr std::uint32_t color_word(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red | (green << 8) | (blue << 16) | (0xFFu << 24);
}

constexpr std::uint32_t empty_projected_pixel = color_word(25, 28, 35);

// Candidate mode dims cells outside the geometry to a quarter of each channel, so 0xFF808080
// becomes 0xFF202020. OffmapBit mode ignores the base colour. Compare mode gives one of four
// colours for each combination of geometry containment and the terrain off-map bit.
std::uint32_t masked(std::uint32_t base, MaskMode mask, bool inside, bool offmap) {
  switch (mask) {
    case MaskMode::Full:
      return base;
    case MaskMode::Candidate:
      if (inside) return base;
      // Each of R, G and B shifted right by 2; alpha kept.
      return ((base >> 2) & 0x003F3F3Fu) | (base & 0xFF000000u);
    case MaskMode::OffmapBit:
      return offmap ? color_word(255, 57, 157) : color_word(45, 53, 66);
    case MaskMode::Compare:
      if (inside && !offmap) return color_word(71, 177, 97);
      if (!inside && offmap) return color_word(49, 71, 128);
      if (inside) return color_word(255, 58, 170);
      return color_word(255, 181, 43);
  }
  // Reached only for a mask value outside the enumerators.
  return base;
}

}  // namespace

// The raster is square and its pixels run row by row. The projected view is geometry.size pixels
// wide and maps each bitmap pixel back to a storage cell, drawing a fixed dark colour where no
// cell is shown. Other views show the storage grid directly.
DebugRaster make_map_debug_pixels(const ParsedVeyrandMap& map,
                                  const std::vector<TerrainCellInterpretation>& interpretations,
                                  const MapGeometry& geometry, MapViewMode view, RawLayer layer,
                                  MaskMode mask) {
  if (view == MapViewMode::CuratedTerrainPreview || view == MapViewMode::StoredGraphicsPreview) {
    throw std::invalid_argument("textured preview uses terrain instances, not a debug raster");
  }
  // Every index computed below relies on all three arrays having one entry per storage cell.
  if (interpretations.size() != stored_grid_cells ||
      map.terrain.words.size() != stored_grid_cells ||
      map.objects.words.size() != stored_grid_cells) {
    throw std::invalid_argument("incomplete map debug input");
  }
  const bool projected = view == MapViewMode::ProjectedReference;
  if ((mask == MaskMode::Candidate || mask == MaskMode::Compare || projected) &&
      !geometry.supported) {
    throw std::invalid_argument("mask/projected view requires supported geometry");
  }

  const std::uint32_t side = projected ? geometry.size : stored_grid_width;
  DebugRaster raster;
  raster.width = side;
  raster.height = side;
  raster.pixels.reserve(static_cast<std::size_t>(side) * side);
  const std::vector<std::uint32_t>& raw_words =
      layer == RawLayer::TerrainRaw ? map.terrain.words : map.objects.words;
  for (std::uint32_t py = 0; py < side; ++py) {
    for (std::uint32_t px = 0; px < side; ++px) {
      GridCell cell{px, py};
      if (projected) {
        const std::optional<GridCell> shown = geometry.at_projected(BitmapPixel{px, py});
        if (!shown) {
          raster.pixels.push_back(empty_projected_pixel);
          continue;
        }
        cell = *shown;
      }
      const std::size_t index = static_cast<std::size_t>(cell.y) * stored_grid_width + cell.x;
      const std::uint32_t base = view == MapViewMode::StorageRaw
                                     ? raw_value_color(raw_words[index])
                                     : semantic_color(interpretations[index].category);
      // The off-map flag always comes from the terrain words, whichever raw layer supplies the
      // colour.
      const bool offmap = (map.terrain.words[index] & terrain_offmap_bit) != 0;
      raster.pixels.push_back(masked(base, mask, geometry.contains(cell), offmap));
    }
  }
  return raster;
}

}  // namespace dunmarrow::maps
