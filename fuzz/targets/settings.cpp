// Fuzzes the settings reader: it must never throw, whatever it reads back through the file
// must agree with reading the bytes, and accepted settings must write back to a file that
// reads as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "menu/settings.h"
#include "support/fuzz_input.h"

namespace menu = dunmarrow::menu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const menu::SettingsRead parsed = menu::parse_settings(text);
  if (parsed.failed != !parsed.error.empty()) std::abort();
  if (parsed.failed && !(parsed.settings == menu::Settings{})) std::abort();

  const auto path = dunmarrow::fuzz::write_scratch("settings/settings.json",
                                                   std::span<const std::uint8_t>(data, size));
  const menu::SettingsRead read = menu::read_settings(path.parent_path());
  if (size > menu::max_settings_bytes) {
    if (!read.failed || read.error != "settings file invalid or too large") std::abort();
  } else if (read.failed != parsed.failed || read.error != parsed.error ||
             !(read.settings == parsed.settings)) {
    std::abort();
  }

  if (!parsed.failed) {
    // The parser only accepts valid UTF-8, so the writer cannot refuse what it read.
    const menu::SettingsRead again = menu::parse_settings(menu::settings_text(parsed.settings));
    if (again.failed || !(again.settings == parsed.settings)) std::abort();
  }
  return 0;
}
