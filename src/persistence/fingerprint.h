// SHA-256 fingerprints of a map file and of bytes in memory, as 64 lowercase hex digits.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace dunmarrow::persistence {

// Streams the file through one 64 KiB buffer, so its size does not bound memory.
// Throws std::runtime_error ("cannot open original map for SHA-256", "original map read
// failed" and the SHA-256 texts).
std::string hash_file(const std::filesystem::path& path);

// An empty range is the digest of zero bytes.
std::string digest(const void* bytes, std::size_t length);

}  // namespace dunmarrow::persistence
