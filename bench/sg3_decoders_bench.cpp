// Decode throughput of each .555 image kind on large synthetic images, beside a memcpy of
// the same RGBA bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <vector>

#include "assets/sg3_decoders.h"
#include "fixtures/sg3_writer.h"

namespace {

using namespace dunmarrow;

// The plain image and the sprites are 1024 x 1024, about 1.05 million pixels per decode.
constexpr int side = 1024;

std::vector<std::uint16_t> synthetic_pixels(std::size_t count, bool with_keys) {
  std::vector<std::uint16_t> pixels(count);
  // With keys, pixels 0 to 29 of every 97 become the key and 30 to 96 keep their values, so about
  // 31% are transparent.
  for (std::size_t k = 0; k < count; ++k) {
    // Spreads values across the index through a multiply and shift; the cast keeps the low 16
    // bits.
    pixels[k] = static_cast<std::uint16_t>((k * 2654435761u) >> 17);
    // Sprites: transparent stretches as a figure on its background has.
    if (with_keys && (k % 97) < 30) pixels[k] = fixtures::rgb555_key;
  }
  return pixels;
}

void report_pixels(benchmark::State& state, std::uint64_t pixels) {
  // kIsRate divides the total by elapsed time, so the counter reads millions of pixels per second.
  state.counters["Mpixels"] =
      benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}

void memcpy_floor(benchmark::State& state) {
  // 4 bytes per pixel, the RGBA size of the same 1024 x 1024 image.
  const std::vector<std::uint8_t> source(static_cast<std::size_t>(side) * side * 4, 7);
  std::vector<std::uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    // Forces the copied bytes to count as written, so the copy is not dropped.
    benchmark::ClobberMemory();
  }
  report_pixels(state, static_cast<std::uint64_t>(side) * side);
}
BENCHMARK(memcpy_floor);

void decode_plain(benchmark::State& state) {
  const auto pixels = synthetic_pixels(static_cast<std::size_t>(side) * side, false);
  const fixtures::Bytes payload = fixtures::encode_plain_pixels(pixels);
  // Only the size fields are filled; the payload is passed alongside.
  assets::Sg3Image image;
  image.width = side;
  image.height = side;
  image.data_length = static_cast<std::uint32_t>(payload.size());
  for (auto _ : state) benchmark::DoNotOptimize(assets::decode_uncompressed_rgba(image, payload));
  report_pixels(state, pixels.size());
}
BENCHMARK(decode_plain);

void decode_sprite(benchmark::State& state) {
  const auto pixels = synthetic_pixels(static_cast<std::size_t>(side) * side, true);
  const fixtures::Bytes stream = fixtures::encode_omega_color(pixels);
  for (auto _ : state) benchmark::DoNotOptimize(assets::decode_omega_color_rgba(stream, side, side));
  report_pixels(state, pixels.size());
}
BENCHMARK(decode_sprite);

void decode_sprite_with_alpha(benchmark::State& state) {
  const auto pixels = synthetic_pixels(static_cast<std::size_t>(side) * side, true);
  // Keyed pixels stay without an alpha value; every other pixel gets k % 32, a value from 0 to 31.
  std::vector<std::optional<std::uint8_t>> alpha(pixels.size());
  for (std::size_t k = 0; k < alpha.size(); ++k) {
    if (pixels[k] != fixtures::rgb555_key) alpha[k] = static_cast<std::uint8_t>(k % 32);
  }
  const fixtures::Bytes stream = fixtures::encode_omega_color(pixels);
  const fixtures::Bytes alpha_stream = fixtures::encode_omega_alpha(alpha);
  for (auto _ : state) {
    // Alpha is applied to the freshly decoded image each iteration, so both passes are timed
    // together.
    assets::RgbaImage image = assets::decode_omega_color_rgba(stream, side, side);
    assets::apply_omega_alpha_mask(alpha_stream, image);
    benchmark::DoNotOptimize(image);
  }
  report_pixels(state, pixels.size());
}
BENCHMARK(decode_sprite_with_alpha);

// 16 x 16 small tiles: 958 x 480 pixels, with and without an overlay over the top half.
void decode_isometric(benchmark::State& state) {
  const fixtures::IsometricShape shape{958, 480, 16, 30};
  // 958 x 480 = 459840 pixels.
  const std::size_t count = static_cast<std::size_t>(shape.width) * shape.height;
  const auto pixels = synthetic_pixels(count, false);
  std::vector<std::uint16_t> overlay;
  if (state.range(0) != 0) {
    overlay = synthetic_pixels(count, true);
    // From index count / 2 = 229920 on, the overlay is all key, so only the first half carries
    // overlay pixels.
    std::fill(overlay.begin() + static_cast<std::ptrdiff_t>(count / 2), overlay.end(), fixtures::rgb555_key);
  }
  const fixtures::Sg3Entry entry = fixtures::isometric_entry(shape, pixels, overlay);
  assets::Sg3Image image;
  image.type = 30;
  image.width = static_cast<std::int16_t>(shape.width);
  image.height = static_cast<std::int16_t>(shape.height);
  // Taken from the written record, so the decoder sees the length the writer produced.
  image.uncompressed_length = entry.record.uncompressed_length;
  image.data_length = static_cast<std::uint32_t>(entry.color.size());
  for (auto _ : state) benchmark::DoNotOptimize(assets::decode_isometric_rgba(image, entry.color));
  report_pixels(state, count);
}
// Argument 0 runs without an overlay, 1 with it.
BENCHMARK(decode_isometric)->Arg(0)->Arg(1)->ArgName("overlay");

}  // namespace
