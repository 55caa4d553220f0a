// Helpers shared by the curated visual-profile loaders.
#include "assets/visual_profile_support.h"

#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/path_text.h"

namespace dunmarrow::assets::profile_support {

// open_objects is a stack with one key set per object that is still open. A key event inserts into
// the innermost set, and a failed insert throws. Example: {"a":1,"b":{"a":2}} parses, while
// {"a":1,"a":2} throws. The callback always returns true, so no value is dropped.
nlohmann::json parse_rejecting_duplicate_keys(std::istream& stream, const std::string& duplicate_key_message) {
  std::vector<std::set<std::string>> open_objects;
  const nlohmann::json::parser_callback_t track_keys =
      [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        switch (event) {
          case nlohmann::json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
          case nlohmann::json::parse_event_t::object_end:
            if (!open_objects.empty()) {
              open_objects.pop_back();
            }
            break;
          case nlohmann::json::parse_event_t::key:
            if (open_objects.empty() || !open_objects.back().insert(parsed.get<std::string>()).second) {
              throw std::runtime_error(duplicate_key_message);
            }
            break;
          default:
            break;
        }
        return true;
      };
  return nlohmann::json::parse(stream, track_keys, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

bool is_integer(const nlohmann::json& value) { return value.is_number_integer(); }

bool is_non_negative_integer(const nlohmann::json& value) {
  // Unsigned numbers are tested first, so a value above the int64 range, such as 2^63, is accepted
  // without being converted to a signed number.
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

ArchivePathShape archive_path_shape(const std::string& text) {
  const std::filesystem::path path(text);
  // The extension is compared exactly, so ".SG3" is rejected; the backslash test applies to the
  // raw text.
  if (path.has_root_directory() || path.has_root_name() || path.extension() != ".sg3" ||
      text.find('\\') != std::string::npos || platform::has_control_character(text)) {
    return ArchivePathShape::NotRelativeSg3;
  }
  for (const auto& element : path) {
    if (element == "." || element == "..") {
      return ArchivePathShape::Traversal;
    }
  }
  return ArchivePathShape::Valid;
}

std::optional<std::filesystem::path> canonical_data_root(const std::filesystem::path& data_root) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(data_root, error);
  if (error) {
    return std::nullopt;
  }
  // canonical, unlike weakly_canonical, needs the folder to exist. The trailing error test catches
  // a failing is_directory query.
  auto canonical = std::filesystem::canonical(absolute, error);
  if (error || !std::filesystem::is_directory(canonical, error) || error) {
    return std::nullopt;
  }
  return canonical;
}

std::optional<std::filesystem::path> canonical_file_within(const std::filesystem::path& canonical_root,
                                                           const std::filesystem::path& candidate) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(candidate, error);
  if (error) {
    return std::nullopt;
  }
  // The canonical paths are compared element by element, so "/data/root2/x" is not inside
  // "/data/root" ("root2" is not "root"), which a plain string prefix test would accept.
  auto inside = canonical.begin();
  for (const auto& root_element : canonical_root) {
    if (inside == canonical.end() || *inside != root_element) {
      return std::nullopt;
    }
    ++inside;
  }
  if (!std::filesystem::is_regular_file(canonical, error) || error) {
    return std::nullopt;
  }
  return canonical;
}

}  // namespace dunmarrow::assets::profile_support
