// The three failure classes of the graphics archives: index metadata, pixel content, files.
#pragma once

#include <stdexcept>

namespace dunmarrow::assets {

// Malformed archive metadata.
class Sg3ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixel data that cannot be decoded.
class Sg3DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Files, paths, byte ranges and selection.
class Sg3LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dunmarrow::assets
