// Building the playable diamond and its projected reference bitmap.
#include "maps/map_geometry.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace dunmarrow::maps {
namespace {

// The only declared sizes that get a mask and a projected bitmap; any other size leaves the
// geometry unsupported and its vectors empty.
constexpr std::array<std::uint32_t, 5> supported_sizes{84, 112, 140, 170, 226};
// Caps only the mismatch list in compare_masks; the four counters still cover every storage cell.
constexpr std::size_t max_recorded_mismatches = 16;

// Row-major index into the storage grid: cell (3, 2) on a grid 228 wide is 3 + 228 * 2 = 459.
// There is no bounds check, so callers keep x and y inside the grid.
std::size_t storage_index(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::size_t>(x) + static_cast<std::size_t>(stored_grid_width) * y;
}

}  // namespace

bool supported_map_size(std::uint32_t declared_size) {
  return std::find(supported_sizes.begin(), supported_sizes.end(), declared_size) !=
         supported_sizes.end();
}

MapGeometry::MapGeometry(std::uint32_t declared_size) : size(declared_size) {
  supported = supported_map_size(size);
  // An unsupported size returns with empty vectors, which contains and at_projected then treat as
  // outside.
  if (!supported) return;
  // Centres the diamond: size 84 on a 228-wide grid gives offset 72.
  offset = (stored_grid_width - size) / 2;
  mask.assign(stored_grid_cells, 0);
  projected.assign(static_cast<std::size_t>(size) * size, std::nullopt);

  const std::int64_t n = size;
  const std::int64_t d = offset;
  const std::int64_t half = n / 2;
  for (std::int64_t y = d; y < d + n; ++y) {
    // Each storage row of the square gets one run of cells from first to last. With size 84 and
    // offset 72, row 72 runs from 113 to 114; the run widens by one cell on each side per row up
    // to row 113, keeps that width at 114, then narrows back to two cells at row 155.
    const std::int64_t first = y < 114 ? d + 113 - y : d + y - 114;
    const std::int64_t last = y < 114 ? y + 114 - d : 341 - y - d;
    for (std::int64_t x = first; x <= last; ++x) {
      if (x > 227) throw std::runtime_error("reference-derived candidate exceeds storage grid");
      mask[storage_index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))] = 1;
      // Each cell maps to one bitmap row and two side-by-side pixels starting at column. For size
      // 84 (half 42, offset 72), cell (113, 72) gives row 0 and column 82, so pixels 82 and 83 of
      // the top row.
      const std::int64_t row = x + y + 1 - half - 2 * d;
      const std::int64_t column = x - y + half - 1;
      // The mask bit is already set, so a cell whose row falls off the bitmap stays playable but
      // has no pixel.
      if (row < 0 || row >= n) continue;
      const GridCell cell{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
      for (const std::int64_t pixel_column : {column, column + 1}) {
        // A pixel off either side is dropped alone, and the cell's other pixel is kept.
        if (pixel_column < 0 || pixel_column >= n) continue;
        auto& pixel = projected[static_cast<std::size_t>(pixel_column + n * row)];
        // Each pixel may come from one cell only; a second claim aborts construction instead of
        // overwriting.
        if (pixel) throw std::runtime_error("reference-derived bitmap coordinates overlap");
        pixel = cell;
      }
    }
  }
}

bool MapGeometry::contains(GridCell cell) const {
  // Bounds are checked before indexing because storage_index does none.
  if (!supported || cell.x >= stored_grid_width || cell.y >= stored_grid_height) return false;
  const std::size_t index = storage_index(cell.x, cell.y);
  return index < mask.size() && mask[index] != 0;
}

std::optional<GridCell> MapGeometry::at_projected(BitmapPixel pixel) const {
  if (!supported || pixel.x >= size || pixel.y >= size) return std::nullopt;
  return projected[static_cast<std::size_t>(pixel.x) + static_cast<std::size_t>(size) * pixel.y];
}

std::optional<BitmapPixel> MapGeometry::projected_origin(GridCell cell) const {
  if (!contains(cell)) return std::nullopt;
  const std::int64_t n = size;
  const std::int64_t half = n / 2;
  // The same row and column formula as the constructor, recomputed rather than searched for in
  // projected.
  const std::int64_t row = static_cast<std::int64_t>(cell.x) + cell.y + 1 - half - 2 * static_cast<std::int64_t>(offset);
  if (row < 0 || row >= n) return std::nullopt;
  const std::int64_t k = static_cast<std::int64_t>(cell.x) - cell.y + half - 1;
  // k of -1 puts the left pixel off the bitmap, so pixel 0, the cell's right one, is returned; any
  // k below -1 leaves neither pixel on the bitmap.
  const std::int64_t column = std::max<std::int64_t>(k, 0);
  if (k < -1 || column >= n) return std::nullopt;
  return BitmapPixel{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)};
}

MaskComparison compare_masks(const ParsedVeyrandMap& map, const MapGeometry& geometry) {
  if (!geometry.supported) throw std::invalid_argument("unsupported map geometry");
  // The terrain grid must match the mask cell for cell, or storage_index would read past it.
  if (map.terrain.words.size() != geometry.mask.size()) throw std::invalid_argument("incomplete terrain grid");
  MaskComparison comparison;
  for (std::uint32_t y = 0; y < stored_grid_height; ++y) {
    for (std::uint32_t x = 0; x < stored_grid_width; ++x) {
      const bool inside = geometry.contains({x, y});
      // A cell inside the diamond should have the offmap bit clear, and a cell outside should have
      // it set.
      const bool offmap = (map.terrain.words[storage_index(x, y)] & terrain_offmap_bit) != 0;
      if (inside) {
        ++(offmap ? comparison.inside_offmap : comparison.inside_onmap);
      } else {
        ++(offmap ? comparison.outside_offmap : comparison.outside_onmap);
      }
      // inside equal to offmap is the disagreeing case: inside with the bit set, or outside with
      // it clear.
      if (inside == offmap && comparison.mismatches.size() < max_recorded_mismatches) {
        comparison.mismatches.push_back({x, y});
      }
    }
  }
  return comparison;
}

std::uint32_t raw_value_color(std::uint32_t value) {
  // A fixed sequence of xor-shifts and multiplications mixes every input bit into h, so a word
  // always gets the same colour and close words seldom look alike.
  std::uint32_t a = value ^ 0x9E3779B9u;
  a ^= a >> 16;
  a *= 0x7FEB352Du;
  a ^= a >> 15;
  a *= 0x846CA68Bu;
  const std::uint32_t h = a ^ (a >> 16);
  // Masking with 0xBF caps the added value at 0xBF, so each channel stays within 0x30..0xEF.
  const std::uint32_t red = 0x30 + (h & 0xBF);
  const std::uint32_t green = 0x30 + ((h >> 8) & 0xBF);
  const std::uint32_t blue = 0x30 + ((h >> 16) & 0xBF);
  // Red in the low byte and opaque alpha in the top byte give the 0xAABBGGRR order.
  return 0xFF000000u | blue << 16 | green << 8 | red;
}

std::vector<std::uint32_t> make_storage_rgba(const ParsedVeyrandMap& map, RawLayer layer) {
  // Any layer other than TerrainRaw reads the object words.
  const std::vector<std::uint32_t>& words =
      layer == RawLayer::TerrainRaw ? map.terrain.words : map.objects.words;
  if (words.size() != stored_grid_cells) {
    throw std::runtime_error("raw layer does not contain a complete 228x228 grid");
  }
  std::vector<std::uint32_t> colors(words.size());
  // The colour depends only on the word, so equal words anywhere in the grid share a colour.
  std::transform(words.begin(), words.end(), colors.begin(), raw_value_color);
  return colors;
}

}  // namespace dunmarrow::maps
