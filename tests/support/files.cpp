/*
 * Implements the file helpers for tests with std::filesystem and OpenSSL's EVP digest.
 * listing_digest builds one tab-separated line per entry, starting with the root itself. It sorts
 * the lines so that the order of directory iteration has no effect, then hashes their
 * newline-joined text. File contents enter only through a SHA-256 of each file.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

namespace dunmarrow::testing {
namespace {

namespace fs = std::filesystem;

// Returns lowercase hex, high nibble first, two characters per byte, which is 64 characters for
// SHA-256. A failed digest records a non-fatal test failure rather than throwing.
std::string sha256_hex(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    ADD_FAILURE() << "EVP_Digest failed";
  }
  static const char* const hex = "0123456789abcdef";
  std::string text;
  for (unsigned int index = 0; index < length; ++index) {
    text += hex[digest[index] >> 4];
    text += hex[digest[index] & 15];
  }
  return text;
}

}  // namespace

std::string read_file(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string listing_digest(const fs::path& root) {
  std::vector<std::string> lines;
  const auto describe = [&](const fs::path& path) {
    // symlink_status describes a link itself, not its target. The root's own line gets the
    // relative path '.'.
    const fs::file_status status = fs::symlink_status(path);
    std::string line = path.lexically_relative(root).generic_string();
    line += '\t';
    line += std::to_string(static_cast<int>(status.type()));
    line += '\t';
    line += std::to_string(fs::last_write_time(path).time_since_epoch().count());
    if (fs::is_regular_file(status)) {
      line += '\t';
      line += sha256_hex(read_file(path));
    }
    lines.push_back(line);
  };
  describe(root);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) describe(entry.path());
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return sha256_hex(text);
}

bool takes_names_that_are_not_utf8(const fs::path& folder) {
  // The name ends in byte 0xff, which never occurs in UTF-8. The temporary stream is closed by the
  // end of the if condition, before remove runs.
  const fs::path probe = folder / "probe\xff";
  if (!std::ofstream(probe)) {
    return false;
  }
  std::error_code ignored;
  fs::remove(probe, ignored);
  return true;
}

}  // namespace dunmarrow::testing
