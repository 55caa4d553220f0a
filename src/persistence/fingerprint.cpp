// SHA-256 through OpenSSL's EVP digest interface.
#include "persistence/fingerprint.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dunmarrow::persistence {
namespace {

// hash_file reads at most this many bytes per loop, into one buffer allocated once.
constexpr std::size_t chunk_size = 65536;
constexpr unsigned int sha256_length = 32;

// Lets unique_ptr release the context on every exit from hash_file and digest, thrown errors
// included.
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

Context make_context() {
  Context context(EVP_MD_CTX_new());
  if (!context) throw std::runtime_error("SHA-256 context allocation failed");
  return context;
}

// The length check pins the output to exactly 64 characters; each byte gives its high nibble, then
// its low one, so 0xA7 becomes "a7".
std::string finish(EVP_MD_CTX* context) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, value.data(), &length) != 1 || length != sha256_length) {
    throw std::runtime_error("SHA-256 finalization failed");
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sha256_length);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(digits[value[i] >> 4]);
    text.push_back(digits[value[i] & 0x0f]);
  }
  return text;
}

}  // namespace

std::string hash_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) throw std::runtime_error("cannot open original map for SHA-256");
  auto context = make_context();
  if (EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 initialization failed");
  }
  std::vector<char> buffer(chunk_size);
  // A short final read sets eof and fail but still counts its bytes in gcount, so they are hashed
  // before the loop ends. Example: 150000 bytes arrive as 65536, 65536 and 18928; an empty file
  // hashes zero bytes.
  while (stream) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto count = stream.gcount();
    if (count > 0 &&
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1) {
      throw std::runtime_error("SHA-256 calculation failed");
    }
  }
  // Leaving the loop without eof, or with bad set, means reading stopped on an error rather than
  // at the end of the file.
  if (!stream.eof() || stream.bad()) throw std::runtime_error("original map read failed");
  return finish(context.get());
}

std::string digest(const void* bytes, std::size_t length) {
  auto context = make_context();
  if (EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes, length) != 1) {
    throw std::runtime_error("SHA-256 calculation failed");
  }
  return finish(context.get());
}

}  // namespace dunmarrow::persistence
