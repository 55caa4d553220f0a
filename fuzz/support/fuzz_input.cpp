/*
 * Splits a fuzz input into little-endian fields built up from single bytes, and gives each process
 * a scratch folder for the files its targets need. The folder is made once, named after the
 * process id, canonicalised, and removed with its contents at normal exit.
 */
#include "support/fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dunmarrow::fuzz {

std::uint8_t InputReader::u8() {
  // Past the end it returns 0 without moving, so a short input never makes a read fail.
  if (position_ >= bytes_.size()) return 0;
  return bytes_[position_++];
}

std::uint16_t InputReader::u16() {
  // Reading the low byte into its own variable first fixes the order of the two reads.
  const std::uint16_t low = u8();
  return static_cast<std::uint16_t>(low | (u8() << 8));
}

std::uint32_t InputReader::u32() {
  const std::uint32_t low = u16();
  return low | (static_cast<std::uint32_t>(u16()) << 16);
}

const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("dunmarrow-fuzz-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(path);
    // Canonical, so containment checks compare like with like.
    path = std::filesystem::canonical(path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return path;
  }();
  return folder;
}

std::filesystem::path write_scratch(std::string_view relative, std::span<const std::uint8_t> bytes) {
  const auto path = scratch_folder() / std::filesystem::path(relative);
  std::filesystem::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened or fully written aborts the process. Empty input skips fwrite and
  // leaves an empty file.
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
  return path;
}

}  // namespace dunmarrow::fuzz
