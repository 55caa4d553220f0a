// Reading back what a test wrote: a file's whole contents and a folder's entry names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dunmarrow::testing {

std::string read_file(const std::filesystem::path& path);
// The names of the folder's entries, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

}  // namespace dunmarrow::testing
