// The build strings shown by --version, in window titles and in the menu footer.
#pragma once

#include <string_view>

namespace dunmarrow::version {

inline constexpr std::string_view display = "0.1.0-alpha.1";
// The source revision, fixed when the build is configured.
extern const std::string_view revision;
inline constexpr std::string_view build_type = "Release";
inline constexpr std::string_view target = "macOS arm64";

}  // namespace dunmarrow::version
