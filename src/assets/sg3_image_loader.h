// Image loading: where an image's colour and alpha bytes lie, which .555 file holds them,
// and reading and decoding one image of an archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "assets/rgba_image.h"
#include "assets/sg3_archive.h"

namespace dunmarrow::assets {

// Diagnostic override of where the alpha stream lies.
enum class AlphaAddressing : std::uint8_t { Spec = 0, Contiguous = 1, Legacy = 2 };

enum class AlphaPolicy : std::uint8_t {
  None = 0,
  // The one proven arrangement: alpha right after the colour bytes.
  InternalV214Type256Contiguous = 1,
  Unverified = 2,
  IgnoredDiagnostic = 3,
  DiagnosticSpec = 4,
  DiagnosticContiguous = 5,
  DiagnosticLegacy = 6,
};

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct Sg3PayloadLayout {
  std::uint64_t color_offset = 0;
  std::uint64_t color_length = 0;
  std::optional<ByteRange> alpha;
  AlphaPolicy policy = AlphaPolicy::None;
  bool alpha_layout_verified = true;
};

enum class Sg3BitmapStatus : std::uint8_t {
  Resolved = 0,
  UnresolvedName = 1,
  UnsafeRelativeName = 2,
  InvalidGroup = 3,
  UnknownExternalFlag = 4,
};

struct Sg3BitmapLocation {
  std::filesystem::path path;  // lexically normal; empty unless resolved
  std::string label;           // "internal", "group:<index>" or the status word
  Sg3BitmapStatus status = Sg3BitmapStatus::Resolved;
};

struct Sg3ImageRequest {
  std::filesystem::path archive;
  std::uint32_t image_index = 0;
  bool ignore_alpha = false;
  std::optional<AlphaAddressing> alpha_addressing;
};

struct LoadedSg3Image {
  RgbaImage image;
  Sg3BitmapLocation source;
};

// Throws std::invalid_argument for contradictory or inapplicable diagnostic options.
Sg3PayloadLayout sg3_payload_layout(std::uint32_t version, const Sg3Image& image, bool ignore_alpha,
                                    std::optional<AlphaAddressing> addressing);

// Never throw for bad data: every problem is a status.
Sg3BitmapLocation resolve_sg3_image_bitmap(const std::filesystem::path& archive_path, const Sg3Archive& archive,
                                           const Sg3Image& image);
Sg3BitmapLocation resolve_sg3_group_bitmap(const std::filesystem::path& archive_path, const Sg3Group& group,
                                           std::uint32_t group_index);

// Re-reads the index and opens the .555 file anew on every call.
LoadedSg3Image load_sg3_image_with_source(const Sg3ImageRequest& request);
RgbaImage load_sg3_image(const Sg3ImageRequest& request);

std::string_view alpha_policy_name(AlphaPolicy policy);
std::string_view sg3_bitmap_status_name(Sg3BitmapStatus status);

}  // namespace dunmarrow::assets
