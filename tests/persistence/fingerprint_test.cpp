// SHA-256 fingerprints against digests computed independently with sha256sum.
#include "persistence/fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_throw_msg.h"
#include "support/temp_dir.h"

namespace dunmarrow::persistence {
namespace {

using dunmarrow::testing::TempDir;

// Byte i is (i * 7 + 3) mod 256; digests from `sha256sum` of the same bytes.
std::string pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

TEST(Fingerprint, DigestOfBytesInMemory) {
  // The empty input is hashed with a length of 0; digests are compared as lowercase hex text.
  EXPECT_EQ(digest("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A long run of identical bytes, passed as unsigned char data rather than as text.
  const std::vector<unsigned char> mask(51984, 1);
  EXPECT_EQ(digest(mask.data(), mask.size()),
            "0e8b93b515047811607628881b8c71ec91848b5ef2a05dc3db7df9edeafe148f");
}

TEST(Fingerprint, FileHashedAcrossChunkBoundaries) {
  struct FileCase {
    std::size_t length;
    const char* sha256;
  };
  // Lengths of 0, 65536 and 131077 = 2 × 65536 + 5 bytes give an empty file, an exact multiple of
  // 65536 and a file with a short remainder.
  const FileCase cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {65536, "510b126e1d4ced49107fe4ab03ee54cb1c8e4caf6064e1dd29c48d4a3e74c38b"},
      {131077, "59574865e813fb1fea4c6c6f722de0f3e81750c4f6419c23a2b39284215d4ec3"},
  };
  TempDir temp;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.length);
    // temp.write returns the path of the written file; each row overwrites the same map.bin.
    EXPECT_EQ(hash_file(temp.write("map.bin", pattern(row.length))), row.sha256);
  }
}

TEST(Fingerprint, MissingFileCannotBeOpened) {
  TempDir temp;
  // A missing file throws runtime_error with this exact text instead of hashing as empty input.
  EXPECT_THROW_MSG(hash_file(temp.path() / "absent.map"), std::runtime_error,
                   "cannot open original map for SHA-256");
}

}  // namespace
}  // namespace dunmarrow::persistence
