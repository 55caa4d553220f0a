/*
 * Starts child processes with posix_spawn for tests. run_program sends the child's output to
 * pipes, or to a full or closed standard output, and reads both pipes together with poll until
 * each reaches end of file. It then reaps the child with wait4 to get its exit status and peak
 * resident memory. BackgroundProgram spawns a child with a merged environment and sends its output
 * and error to one file. Its running, stop and destructor share pid_, which becomes -1 once the
 * child is reaped, so no later call waits on it again. A failed system call becomes a
 * std::runtime_error through fail, which reads errno.
 */
#include "support/run_program.h"

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace dunmarrow::testing {
namespace {

// Appends the text of the current errno, so a caller whose call returns its error code instead,
// such as posix_spawn, must store that code in errno first.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("run_program: " + what + ": " + std::strerror(errno));
}

// Owns both ends of a pipe and closes whichever are still open when it goes out of scope, so an
// exception thrown between creating the pipe and reading it leaves no descriptor behind; close_end
// marks its end -1 so the destructor does not close it again.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (pipe(ends) != 0) fail("pipe");
  }
  ~Pipe() {
    for (int end : ends) {
      if (end >= 0) close(end);
    }
  }
  void close_end(int which) {
    close(ends[which]);
    ends[which] = -1;
  }
};

}  // namespace

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_folder, StandardOutput standard_output) {
  Pipe out_pipe;
  Pipe err_pipe;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the two modes that do not collect output, the child closes its copy of the output pipe's
  // write end, so the parent's read of that pipe ends as soon as the parent closes its own write
  // end.
  switch (standard_output) {
    case StandardOutput::Collected:
      posix_spawn_file_actions_adddup2(&actions, out_pipe.ends[1], STDOUT_FILENO);
      break;
    case StandardOutput::Full:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      posix_spawn_file_actions_addclose(&actions, out_pipe.ends[1]);
      break;
    case StandardOutput::Closed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out_pipe.ends[1]);
      break;
  }
  // Standard error is collected in every mode; the child closes both read ends, since it only
  // writes.
  posix_spawn_file_actions_adddup2(&actions, err_pipe.ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe.ends[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe.ends[0]);
  const std::string folder = working_folder.string();
  // An empty path leaves the child in the current folder; the _np suffix marks a non-portable
  // extension of posix_spawn.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  // argv points into program_text and copies, which must stay alive until posix_spawn returns;
  // argv[0] is the path as given and the list ends with a null pointer.
  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.push_back(program_text.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno.
  const int spawned = posix_spawn(&child, program_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    errno = spawned;
    fail("posix_spawn " + program_text);
  }
  // The parent closes its write ends so that each read end reports end of file once the child's
  // copies are closed; without this the loop below would never end.
  out_pipe.close_end(1);
  err_pipe.close_end(1);

  ProgramRun run;
  // Both pipes are polled together, so a child that fills one pipe while the parent waits on the
  // other cannot stall the run; a finished stream's fd is set to -1, and poll skips it.
  std::array<pollfd, 2> streams = {pollfd{out_pipe.ends[0], POLLIN, 0}, pollfd{err_pipe.ends[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&run.out, &run.err};
  int open_streams = 2;
  while (open_streams > 0) {
    if (poll(streams.data(), streams.size(), -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (std::size_t index = 0; index < streams.size(); ++index) {
      // A nonzero revents also covers a hang-up, for which read returns 0.
      if (streams[index].fd < 0 || streams[index].revents == 0) continue;
      char buffer[65536];
      const ssize_t count = read(streams[index].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[index]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        streams[index].fd = -1;
        --open_streams;
      }
    }
  }

  int wait_status = 0;
  rusage usage{};
  // The child is reaped only after both pipes have ended; wait4 also fills in the child's resource
  // usage, which gives the peak memory.
  while (wait4(child, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) fail("wait4");
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
#if defined(__APPLE__)
  run.peak_memory_bytes = static_cast<std::uint64_t>(usage.ru_maxrss);  // bytes there
#else
  run.peak_memory_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // KiB here
#endif
  return run;
}

// Copies the parent's environment without the variables named in the map, then adds the map's
// entries, so they replace values instead of duplicating them: a parent with A=1 and B=2 and a map
// {B: 3} gives A=1 and B=3.
BackgroundProgram::BackgroundProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const std::map<std::string, std::string>& environment,
                                     const std::filesystem::path& output) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An entry without '=' keeps its whole text as its name, because find returns npos and substr
    // then takes the rest.
    const std::string name = text.substr(0, text.find('='));
    if (environment.count(name) == 0) entries.push_back(text);
  }
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program_text = program.string();
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  argv.push_back(program_text.data());
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const std::string output_text = output.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The output file is created or emptied with owner-only permissions; standard error is
  // duplicated from it, so both streams share one file offset.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    errno = spawned;
    fail("posix_spawn " + program_text);
  }
}

// A child still running is killed without warning and then reaped; waitpid is retried only when a
// signal interrupted it.
BackgroundProgram::~BackgroundProgram() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Checks without blocking: WNOHANG makes waitpid return 0 while the child runs, and any result
// other than the child's pid, an error included, counts as still running. Once the child is
// reaped, its status stays in status_ and pid_ becomes -1, so later calls return false at once.
bool BackgroundProgram::running() {
  if (pid_ <= 0) return false;
  int wait_status = 0;
  const pid_t ended = waitpid(pid_, &wait_status, WNOHANG);
  if (ended != pid_) return true;
  status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  pid_ = -1;
  return false;
}

// A program that has already ended returns its stored status without a signal. Otherwise it gets
// SIGTERM and is checked every 20 milliseconds; past the deadline it is killed, reaped, and -1 is
// returned.
int BackgroundProgram::stop(int seconds) {
  if (!running()) return status_;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

}  // namespace dunmarrow::testing
