// The real dependencies, linked and called together: SDL3 with its dummy video driver and
// software renderer, OpenSSL EVP, zlib and nlohmann-json.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "render/sdl_handles.h"

namespace dunmarrow {
namespace {

// SDL is started with the dummy video driver and the software renderer, so the test needs no
// display.
TEST(DependenciesTest, SdlDrawsDebugTextOnTheSoftwareRenderer) {
  // The hint reports false when the environment already names a driver; both mean dummy.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  {
    // The handles live in an inner block so that the window, renderer and surfaces are destroyed
    // before SDL_Quit.
    WindowHandle window(SDL_CreateWindow("Dunmarrow test", 64, 32, SDL_WINDOW_HIDDEN));
    ASSERT_TRUE(window) << SDL_GetError();
    RendererHandle renderer(SDL_CreateRenderer(window.get(), "software"));
    ASSERT_TRUE(renderer) << SDL_GetError();
    EXPECT_STREQ(SDL_GetRendererName(renderer.get()), "software");

    // The target is cleared to black, then the text is drawn in white, so only drawn pixels have
    // nonzero colour bytes.
    ASSERT_TRUE(SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255));
    ASSERT_TRUE(SDL_RenderClear(renderer.get()));
    ASSERT_TRUE(SDL_SetRenderDrawColor(renderer.get(), 255, 255, 255, 255));
    ASSERT_TRUE(SDL_RenderDebugText(renderer.get(), 4, 4, "Dunmarrow"));

    // A null rectangle reads back the whole render target.
    SurfaceHandle pixels(SDL_RenderReadPixels(renderer.get(), nullptr));
    ASSERT_TRUE(pixels) << SDL_GetError();
    // Conversion to a fixed four-byte format lets each pixel be read at a stride of four bytes.
    SurfaceHandle rgba(SDL_ConvertSurface(pixels.get(), SDL_PIXELFORMAT_ABGR8888));
    ASSERT_TRUE(rgba) << SDL_GetError();
    int lit = 0;
    for (int y = 0; y < rgba->h; ++y) {
      // Rows are stepped by pitch, which may be wider than four times the width.
      const auto* row = static_cast<const unsigned char*>(rgba->pixels) + y * rgba->pitch;
      // Only the first byte of each pixel is tested; on the black background it stays zero.
      for (int x = 0; x < rgba->w; ++x) lit += row[x * 4] != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0);
  }
  SDL_Quit();
}

TEST(DependenciesTest, OpensslSha256OfAbc) {
  // The context is freed by EVP_MD_CTX_free when the test ends, even after a failed assertion.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  ASSERT_TRUE(context);
  ASSERT_EQ(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr), 1);
  ASSERT_EQ(EVP_DigestUpdate(context.get(), "abc", 3), 1);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  ASSERT_EQ(EVP_DigestFinal_ex(context.get(), digest.data(), &length), 1);
  // A SHA-256 digest is 32 bytes.
  ASSERT_EQ(length, 32u);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte becomes two lowercase hex digits, high nibble first, so 0xba gives "ba".
    static constexpr char digits[] = "0123456789abcdef";
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  // FIPS 180-2's published digest of "abc".
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DependenciesTest, ZlibRoundTripWithCheckedLengths) {
  std::vector<unsigned char> source(10000);
  // The values i*7 % 251 repeat every 251 bytes, which gives the compressor something to shrink.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7 % 251);
  // compressBound gives the worst-case packed size; compress2 then lowers packed_length to the
  // size it actually wrote, and the vector is cut to it.
  uLongf packed_length = compressBound(source.size());
  std::vector<unsigned char> packed(packed_length);
  ASSERT_EQ(compress2(packed.data(), &packed_length, source.data(), source.size(), 9), Z_OK);
  packed.resize(packed_length);

  std::vector<unsigned char> unpacked(source.size());
  uLongf unpacked_length = unpacked.size();
  uLong consumed = packed.size();
  // uncompress2 also reports how much input it read, which must be the whole packed stream.
  ASSERT_EQ(uncompress2(unpacked.data(), &unpacked_length, packed.data(), &consumed), Z_OK);
  EXPECT_EQ(unpacked_length, source.size());
  EXPECT_EQ(consumed, packed.size());
  EXPECT_EQ(unpacked, source);

  // A buffer one byte short is refused rather than overrun.
  std::vector<unsigned char> short_buffer(source.size() - 1);
  uLongf short_length = short_buffer.size();
  // An output buffer one byte too small makes uncompress return Z_BUF_ERROR.
  EXPECT_EQ(uncompress(short_buffer.data(), &short_length, packed.data(), packed.size()), Z_BUF_ERROR);
}

// The callback sees two object starts, the outer object and the one under "alpha"; returning true
// keeps every parsed value.
TEST(DependenciesTest, JsonParsesWithCallbackAndDumpsSortedKeys) {
  int objects_seen = 0;
  const nlohmann::json::parser_callback_t callback =
      [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& /*parsed*/) {
        if (event == nlohmann::json::parse_event_t::object_start) ++objects_seen;
        return true;
      };
  const auto value = nlohmann::json::parse(R"({"zeta": 1, "alpha": {"beta": [true, null]}})", callback);
  EXPECT_EQ(objects_seen, 2);
  // The default json type keeps object keys sorted, so "alpha" is dumped before "zeta".
  EXPECT_EQ(value.dump(), R"({"alpha":{"beta":[true,null]},"zeta":1})");
}

}  // namespace
}  // namespace dunmarrow
