// The control-character test of path texts taken from files.
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dunmarrow::platform {
namespace {

TEST(HasControlCharacter, FindsEveryCharacterBelowSpaceAnywhere) {
  // Each code from 0 to 0x1f is placed alone, in the middle of a path and at its first byte, so
  // the search can neither stop early nor skip position 0.
  for (int code = 0; code < 0x20; ++code) {
    SCOPED_TRACE(code);
    const char c = static_cast<char>(code);
    EXPECT_TRUE(has_control_character(std::string(1, c)));
    EXPECT_TRUE(has_control_character(std::string("Maps/kit.map") + c + "x"));
    EXPECT_TRUE(has_control_character(c + std::string("Maps/kit.map")));
  }
}

TEST(HasControlCharacter, AcceptsPrintableAndNonAsciiText) {
  EXPECT_FALSE(has_control_character(""));
  EXPECT_FALSE(has_control_character("Maps/kit map~.map"));
  // DEL (0x7f) and bytes of 0x80 and above, valid UTF-8 or not, are not counted; only codes below
  // 0x20 are.
  EXPECT_FALSE(has_control_character("\x7f"));
  EXPECT_FALSE(has_control_character("Karten/K\xc3\xb6ln.map"));
  EXPECT_FALSE(has_control_character("\xff\x80"));
}

}  // namespace
}  // namespace dunmarrow::platform
