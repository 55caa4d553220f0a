// Helpers shared by the fuzz targets: splitting one input into fields, and a scratch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace dunmarrow::fuzz {

// Reads little-endian fields off the front of an input; past the end it yields zeros.
class InputReader {
 public:
  explicit InputReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(position_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A folder of this process in the system temporary folder, made once per run.
const std::filesystem::path& scratch_folder();

// Writes bytes to a file below the scratch folder (parents made) and returns its path.
std::filesystem::path write_scratch(std::string_view relative, std::span<const std::uint8_t> bytes);

}  // namespace dunmarrow::fuzz
