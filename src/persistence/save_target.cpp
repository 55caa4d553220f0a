// Save target checks: purely on paths, in a fixed order so the first broken rule names itself.
#include "persistence/save_target.h"

#include <stdexcept>
#include <system_error>

namespace dunmarrow::persistence {
namespace {

namespace fs = std::filesystem;

// Whole elements are compared, so "/data-old" is not below "/data".
bool below(const fs::path& path, const fs::path& base) {
  auto element = path.begin();
  for (const auto& base_element : base) {
    if (element == path.end() || *element != base_element) return false;
    ++element;
  }
  return true;
}

}  // namespace

void validate_save_target(const fs::path& target, const fs::path& data_folder) {
  if (target.empty()) throw std::runtime_error("save path is empty");
  const auto normal = fs::absolute(target).lexically_normal();
  const auto data = fs::canonical(data_folder);
  if (below(normal, data)) {
    throw std::runtime_error("save target is inside original data directory");
  }

  auto walked = normal.root_path();
  for (const auto& element : normal.relative_path()) {
    walked /= element;
    std::error_code error;
    // A missing folder is not a link; the writer creates it later.
    if (fs::is_symlink(fs::symlink_status(walked, error))) {
      throw std::runtime_error("save target path contains a symlink");
    }
  }

  if (below(fs::weakly_canonical(normal.parent_path()), data)) {
    throw std::runtime_error("save target resolves inside original data directory");
  }

  const auto status = fs::symlink_status(normal);
  if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
    throw std::runtime_error("save target is not a regular file");
  }
}

}  // namespace dunmarrow::persistence
