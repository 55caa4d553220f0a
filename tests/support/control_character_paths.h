// Path texts with a NUL or another control character, which every reader of paths taken from
// files refuses: made from a valid path by putting the character at the start, inside the
// first element, inside the file name and at the end.
#pragma once

#include <string>
#include <vector>

namespace dunmarrow::testing {

struct ControlCharacterPath {
  std::string name;
  std::string text;
};

inline std::vector<ControlCharacterPath> control_character_paths(const std::string& valid) {
  const struct {
    const char* name;
    char c;
  } characters[] = {{"NUL", '\0'}, {"0x01", '\x01'}, {"tab", '\t'}, {"newline", '\n'}, {"0x1f", '\x1f'}};
  const std::size_t name_start = valid.rfind('/') + 1;
  const struct {
    const char* name;
    std::size_t at;
  } places[] = {{"at the start", 0}, {"inside the first element", 1},
                {"inside the file name", name_start + 1}, {"at the end", valid.size()}};
  std::vector<ControlCharacterPath> paths;
  for (const auto& character : characters) {
    for (const auto& place : places) {
      std::string text = valid;
      text.insert(place.at, 1, character.c);
      paths.push_back({std::string(character.name) + " " + place.name, text});
    }
  }
  // The text of the report: a NUL with more after it, which the system would cut off.
  paths.push_back({"NUL then more text", valid + std::string(1, '\0') + "x"});
  return paths;
}

}  // namespace dunmarrow::testing
