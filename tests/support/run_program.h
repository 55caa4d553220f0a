// Runs a built program as a child process and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dunmarrow::testing {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
  std::uint64_t peak_memory_bytes = 0;  // the child's peak resident set
};

// Where the child's standard output goes: collected, a device that is always full
// ("/dev/full", where there is one), or nowhere, closed as a shell's `>&-` leaves it.
enum class StandardOutput { Collected, Full, Closed };

// The arguments follow the program name, which is the program path as given. The child
// inherits the environment and runs in working_folder when one is given.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_folder = {},
                       StandardOutput standard_output = StandardOutput::Collected);

// A program left running while the test goes on, with some environment variables set or
// replaced, its standard output and error going to one file. Killed and reaped by the
// destructor when it was not stopped.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment, const std::filesystem::path& output);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Whether it has not ended yet.
  bool running();
  // Asks it to end with SIGTERM, waits up to the given seconds (then kills it) and returns
  // its exit status; -1 when it did not exit normally.
  int stop(int seconds = 30);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace dunmarrow::testing
