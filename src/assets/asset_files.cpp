// File access and path containment of the graphics area.
#include "assets/asset_files.h"

#include <limits>
#include <string>
#include <system_error>

#include "assets/sg3_archive.h"
#include "assets/sg3_errors.h"

namespace dunmarrow::assets::files {

namespace fs = std::filesystem;

// Uses the error_code overloads so filesystem failures surface as Sg3LoadError rather than
// std::filesystem_error. A directory, a missing path and a dangling link all fail the first test,
// and each message carries the caller's role word.
std::uint64_t regular_file_size(const fs::path& path, std::string_view role) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) {
    throw Sg3LoadError(std::string(role) + " is missing or is not a regular file: " +
                       path.string());
  }
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) {
    throw Sg3LoadError("cannot determine " + std::string(role) + " size: " + path.string());
  }
  return static_cast<std::uint64_t>(size);
}

// Applies the same two tests as regular_file_size, but maps every failure to nothing. A caller can
// then record a source as unavailable and carry on.
std::optional<std::uint64_t> probe_regular_file_size(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

std::ifstream open_binary(const fs::path& path) {
  return std::ifstream(path, std::ios::in | std::ios::binary);
}

// Returning early on an empty span means an empty buffer's data pointer never reaches read(). On a
// short read, gcount is below the request and the stream keeps its failed state.
std::uint64_t read_some(std::ifstream& stream, std::span<std::uint8_t> target) {
  if (target.empty()) return 0;
  stream.read(reinterpret_cast<char*>(target.data()), static_cast<std::streamsize>(target.size()));
  return static_cast<std::uint64_t>(stream.gcount());
}

std::vector<std::uint8_t> read_bitmap_range(std::ifstream& stream, std::uint64_t file_size,
                                            std::uint64_t offset, std::uint64_t length,
                                            std::string_view role) {
  const std::string role_text(role);
  if (!range_within_file(offset, length, file_size)) {
    throw Sg3LoadError("selected image " + role_text + " range exceeds the actual .555 file size");
  }
  constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max());
  constexpr auto largest_buffer = static_cast<std::uint64_t>(std::numeric_limits<std::size_t>::max());
  // The offset must fit streamoff for seekg, and the length must fit both streamsize and size_t
  // for the buffer. This is tested apart from the file-size range.
  if (offset > largest_offset || length > largest_offset || length > largest_buffer) {
    throw Sg3LoadError("selected image " + role_text + " range cannot be read on this platform");
  }
  // An earlier short read leaves failbit set, and seekg does nothing on a failed stream, so the
  // flags are cleared first.
  stream.clear();
  stream.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!stream) throw Sg3LoadError("cannot seek to selected image " + role_text + " offset");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length), 0);
  // A file that shrank after its size was taken gives a short read here, which throws rather than
  // returning a partly zeroed buffer.
  if (read_some(stream, bytes) != length) {
    throw Sg3LoadError("cannot read complete selected image " + role_text);
  }
  return bytes;
}

// The test is purely lexical, so links are not resolved. A candidate equal to the base gives ".",
// which passes. A relative candidate against an absolute base gives an empty result, which fails.
bool remains_under(const fs::path& base, const fs::path& candidate) {
  const fs::path relative = candidate.lexically_relative(base);
  if (relative.empty() || relative.has_root_directory()) return false;
  for (const fs::path& component : relative) {
    if (component == "..") return false;
  }
  return true;
}

}  // namespace dunmarrow::assets::files
