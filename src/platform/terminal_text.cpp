/*
 * Walks text one UTF-8 sequence at a time. utf8_sequence_length finds where each well-formed
 * sequence ends, or reports 0. is_valid_utf8 needs every step to succeed. terminal_text copies
 * each sequence as it is, unless it is a control character or malformed, in which case it writes
 * an escape instead.
 */
#include "platform/terminal_text.h"

#include <cstdint>

namespace dunmarrow::platform {
namespace {

std::uint8_t byte_at(std::string_view text, std::size_t at) noexcept {
  return static_cast<std::uint8_t>(text[at]);
}

bool is_continuation(std::uint8_t byte) noexcept { return (byte & 0xC0U) == 0x80U; }

// Always writes two lowercase hex digits, so 0x07 becomes "\x07" and 0x9B becomes "\x9b".
void append_hex_escape(std::string& out, unsigned value) {
  constexpr char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[(value >> 4U) & 0x0FU];
  out += digits[value & 0x0FU];
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) {
    return 0;
  }
  const std::uint8_t lead = byte_at(text, at);
  if (lead < 0x80U) {
    return 1;
  }
  // For example, E0 A0 80 (U+0800) passes. E0 9F BF, an overlong U+07FF, fails because 0x9F is
  // below low 0xA0. ED A0 80, a surrogate, fails above high 0x9F. F4 90 80 80, U+110000, fails
  // above high 0x8F.
  std::size_t length = 0;
  std::uint8_t low = 0x80U;  // the range the second byte must fall in, which rules out
  std::uint8_t high = 0xBFU;  // overlong forms, surrogates and code points above U+10FFFF
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    if (lead == 0xE0U) {
      low = 0xA0U;
    } else if (lead == 0xEDU) {
      high = 0x9FU;
    }
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    if (lead == 0xF0U) {
      low = 0x90U;
    } else if (lead == 0xF4U) {
      high = 0x8FU;
    }
  } else {
    return 0;
  }
  // Tested before any byte past the lead is read, so a sequence cut off at the end gives 0 instead
  // of reading past the text.
  if (text.size() - at < length) {
    return 0;
  }
  const std::uint8_t second = byte_at(text, at + 1);
  if (second < low || second > high) {
    return 0;
  }
  // Starts at the third byte, since the range test already keeps the second byte within 0x80 to
  // 0xBF.
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte_at(text, at + i))) {
      return 0;
    }
  }
  return length;
}

bool is_valid_utf8(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    // Safe to read before testing length, because the loop keeps at below the size.
    const std::uint8_t lead = byte_at(text, at);
    if (length == 0) {
      // Only the lead byte is escaped and the walk resumes at the next byte, so "\xC3(" becomes
      // "\xc3(" with the parenthesis kept.
      append_hex_escape(out, lead);
      ++at;
      continue;
    }
    // DEL counts as a control character here, so ESC (0x1B) gives "\x1b" and 0x7F gives "\x7f".
    if (length == 1 && (lead < 0x20U || lead == 0x7FU)) {
      if (lead == '\t') {
        out += "\\t";
      } else if (lead == '\n') {
        out += "\\n";
      } else if (lead == '\r') {
        out += "\\r";
      } else {
        append_hex_escape(out, lead);
      }
    } else if (length == 2 && lead == 0xC2U && byte_at(text, at + 1) <= 0x9FU) {
      // A C1 control such as U+009B, which some terminals take as the start of a sequence.
      append_hex_escape(out, byte_at(text, at + 1));
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace dunmarrow::platform
