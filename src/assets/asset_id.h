// AssetId: which archive image a decoded picture of a visual profile came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dunmarrow::assets {

struct AssetId {
  std::string archive;  // lexically normal, relative to the game data folder
  std::uint32_t image_index = 0;

  // Paths compare element by element, so "a//b.sg3" and "a/b.sg3" name one asset.
  friend bool operator==(const AssetId& left, const AssetId& right) {
    return left.image_index == right.image_index &&
           std::filesystem::path(left.archive) == std::filesystem::path(right.archive);
  }
};

}  // namespace dunmarrow::assets
