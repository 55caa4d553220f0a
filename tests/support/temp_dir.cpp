/*
 * Creates a uniquely named folder under the system temporary folder, trying up to 100 random
 * names, and removes it with all its contents in the destructor; write places files below it and
 * creates their parent folders.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace dunmarrow::testing {

TempDir::TempDir() {
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("dunmarrow-test-" + std::to_string(device()) + "-" + std::to_string(device()));
    // create_directory returns false when the name already exists, so a clash just moves on to the
    // next random name.
    if (std::filesystem::create_directory(candidate)) {
      // Canonical, so tests comparing resolved paths see the same spelling.
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("could not create a temporary test folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view bytes) const {
  auto target = path_ / std::filesystem::path(relative);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream stream(target, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this one check after writing covers both the
  // open and the write.
  if (!stream) throw std::runtime_error("could not write test file " + target.string());
  return target;
}

}  // namespace dunmarrow::testing
