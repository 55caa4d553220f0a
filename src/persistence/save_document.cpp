// Save documents: the map reference rule, and making and restoring documents.
#include "persistence/save_document.h"

#include <stdexcept>

namespace dunmarrow::persistence {

void safe_relative(const std::filesystem::path& path) {
  if (path.empty() || path.has_root_directory() || path.has_root_name()) {
    throw std::runtime_error("map reference must be relative");
  }
  for (const auto& element : path) {
    if (element == ".." || element == "." || element.empty()) {
      throw std::runtime_error("unsafe map reference path");
    }
  }
}

}  // namespace dunmarrow::persistence
