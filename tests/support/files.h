// Reading back what a test wrote: a file's whole contents, a folder's entry names, and a
// digest of a whole folder tree to show that nothing in it changed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dunmarrow::testing {

std::string read_file(const std::filesystem::path& path);
// The names of the folder's entries, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);
// The SHA-256 of a listing of the folder itself and every entry below it: path, kind,
// modification time and, for files, the SHA-256 of the contents; so that a folder made and
// removed again, which changes its parent's time, shows too.
std::string listing_digest(const std::filesystem::path& root);
// Whether a file whose name is not UTF-8 can be made in the folder: Linux file systems take
// any bytes, the Mac's refuse such names, so tests of them skip there.
bool takes_names_that_are_not_utf8(const std::filesystem::path& folder);

}  // namespace dunmarrow::testing
