// Runs a built program as a child process and collects what it wrote and how it ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dunmarrow::testing {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
  std::uint64_t peak_memory_bytes = 0;  // the child's peak resident set
};

// The arguments follow the program name, which is the program path as given. The child
// inherits the environment and runs in working_folder when one is given.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_folder = {});

}  // namespace dunmarrow::testing
