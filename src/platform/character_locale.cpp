#include "platform/character_locale.h"

#include <langinfo.h>

#include <clocale>
#include <string_view>

namespace dunmarrow::platform {
namespace {

bool character_locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  const std::string_view name(codeset);
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

}  // namespace

std::string use_environment_character_locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && character_locale_is_utf8()) {
    return std::setlocale(LC_CTYPE, nullptr);
  }
  // An environment in the "C" locale or in a single-byte one cannot convert an em dash.
  // Linux names the UTF-8 variant of "C" one way or the other; macOS has only the last two.
  for (const char* fallback : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"}) {
    if (std::setlocale(LC_CTYPE, fallback) != nullptr && character_locale_is_utf8()) {
      return fallback;
    }
  }
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  return current != nullptr ? current : "";
}

}  // namespace dunmarrow::platform
