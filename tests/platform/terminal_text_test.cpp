// The terminal spelling of outside text and the UTF-8 test it rests on.
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dunmarrow::platform {
namespace {

// One row gives both expectations for the same input: its terminal spelling, and whether
// is_valid_utf8 accepts it.
struct SpellingCase {
  const char* name;
  std::string text;
  std::string spelled;
  bool utf8;
};

// A C1 control arriving as valid UTF-8, such as 0xC2 0x9B, is spelled by its code point (\x9b)
// rather than by its two bytes. Invalid bytes are escaped one by one, while valid multi-byte
// letters pass through unchanged.
TEST(TerminalText, SpellsControlCharactersAndBadBytesAndKeepsTheRest) {
  const SpellingCase cases[] = {
      {"empty", "", "", true},
      {"plain", "Maps/kit map~.map", "Maps/kit map~.map", true},
      {"backslash kept", "C:\\Maps\\x", "C:\\Maps\\x", true},
      {"tab newline return", "a\tb\nc\rd", "a\\tb\\nc\\rd", true},
      {"escape sequence", "/nx\x1b]0;T\x07", "/nx\\x1b]0;T\\x07", true},
      {"nul", std::string("a\0b", 3), "a\\x00b", true},
      {"delete", "a\x7f", "a\\x7f", true},
      {"C1 control", "a\xc2\x9b" "1m", "a\\x9b1m", true},
      {"C1 boundary kept", "\xc2\xa0", "\xc2\xa0", true},
      {"two-byte letter", "Caf\xc3\xa9.map", "Caf\xc3\xa9.map", true},
      {"three-byte", "\xe2\x82\xac", "\xe2\x82\xac", true},
      {"four-byte", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", true},
      {"latin-1 byte", "lat\xe9.map", "lat\\xe9.map", false},
      {"0xFF", "\xff", "\\xff", false},
      {"stray continuation", "\x80x", "\\x80x", false},
      {"truncated at end", "a\xe2\x82", "a\\xe2\\x82", false},
      {"truncated before ASCII", "\xe2\x82z", "\\xe2\\x82z", false},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", false},
      {"overlong three-byte", "\xe0\x80\xaf", "\\xe0\\x80\\xaf", false},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", false},
      {"raw C1 byte alone", "\x9b", "\\x9b", false},
  };
  for (const SpellingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal_text(c.text), c.spelled);
    EXPECT_EQ(is_valid_utf8(c.text), c.utf8);
  }
}

TEST(TerminalText, NoOutputByteIsAControlCharacter) {
  std::string every_byte;
  // Each byte value b appears both raw and after 0xC2, so every two-byte sequence that starts with
  // 0xC2 is spelled. For b in 0x80..0x9F that sequence is a C1 control.
  for (int b = 0; b < 256; ++b) {
    every_byte += static_cast<char>(b);
    every_byte += "\xc2";
    every_byte += static_cast<char>(b);
  }
  const std::string spelled = terminal_text(every_byte);
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    const auto byte = static_cast<unsigned char>(spelled[i]);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "at " << i;
    // A 0xC2 left in the output must lead a byte of at least 0xA0; a lower byte would mean a C1
    // control reached the terminal.
    if (byte == 0xc2 && i + 1 < spelled.size()) {
      EXPECT_GE(static_cast<unsigned char>(spelled[i + 1]), 0xa0) << "C1 control at " << i;
    }
  }
  // Escapes are plain ASCII, so the whole spelled text is valid UTF-8 even though the input was
  // not.
  EXPECT_TRUE(is_valid_utf8(spelled));
}

TEST(Utf8SequenceLength, StopsAtTheEndOfTheText) {
  EXPECT_EQ(utf8_sequence_length("\xf0\x9f\x98\x80", 0), 4U);
  // Position 1 in "x" is the end of the text, so the length is 0 and nothing past the end is read.
  EXPECT_EQ(utf8_sequence_length("x", 1), 0U);
}

}  // namespace
}  // namespace dunmarrow::platform
