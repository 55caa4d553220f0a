#include "support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "support/run_program.h"

extern char** environ;

namespace dunmarrow::testing {
namespace fs = std::filesystem;

std::optional<fs::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

XvfbServer::XvfbServer() {
  const std::optional<fs::path> program = find_on_path("Xvfb");
  if (!program) throw std::runtime_error("Xvfb is not installed");
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  // The server writes its display number to the pipe once it accepts clients.
  std::string program_text = program->string();
  std::string fd_text = std::to_string(ends[1]);
  std::vector<std::string> arguments = {program_text, "-displayfd", fd_text, "-screen", "0", "1280x800x24",
                                        "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    pid_ = -1;
    throw std::runtime_error(std::string("Xvfb could not start: ") + std::strerror(spawned));
  }
  std::string number;
  pollfd stream{ends[0], POLLIN, 0};
  while (number.empty() || number.back() != '\n') {
    const int ready = poll(&stream, 1, 10000);
    if (ready < 0 && errno == EINTR) continue;
    char buffer[32];
    const ssize_t count = ready > 0 ? read(ends[0], buffer, sizeof buffer) : 0;
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    number.append(buffer, static_cast<std::size_t>(count));
  }
  close(ends[0]);
  if (number.empty() || number.back() != '\n') {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("Xvfb did not report a display");
  }
  number.pop_back();
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::ostream& operator<<(std::ostream& out, const RgbPixel& pixel) {
  return out << "rgb(" << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b) << ")";
}

RgbPixel Screenshot::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("screenshot pixel outside");
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

namespace {

std::uint32_t big_endian_word(std::string_view bytes, std::uint64_t offset) {
  std::uint32_t value = 0;
  for (std::uint64_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  }
  return value;
}

// The 8-bit channel under a mask of the pixel value.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1U) == 0) ++shift;
  const std::uint32_t bits = mask >> shift;
  const std::uint32_t value = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>(bits == 0xFF ? value : value * 255 / bits);
}

}  // namespace

Screenshot parse_xwd(std::string_view bytes) {
  // The header is 25 big-endian words followed by the window name; colour entries of 12
  // bytes follow it, then the pixel rows.
  constexpr std::uint64_t header_words = 25;
  if (bytes.size() < header_words * 4) throw std::runtime_error("xwd dump shorter than its header");
  std::uint32_t header[header_words];
  for (std::uint64_t i = 0; i < header_words; ++i) header[i] = big_endian_word(bytes, i * 4);
  const std::uint64_t header_size = header[0];
  const std::uint32_t version = header[1], format = header[2], width = header[4], height = header[5];
  const std::uint32_t byte_order = header[7], bits_per_pixel = header[11], bytes_per_line = header[12];
  const std::uint32_t visual_class = header[13], red_mask = header[14], green_mask = header[15],
                      blue_mask = header[16], colours = header[19];
  if (version != 7 || format != 2) throw std::runtime_error("xwd dump is not a version-7 ZPixmap");
  if (visual_class != 4 && visual_class != 5) throw std::runtime_error("xwd dump is not true colour");
  if (bits_per_pixel != 24 && bits_per_pixel != 32) throw std::runtime_error("xwd pixel size unsupported");
  if (width == 0 || height == 0 || width > 16384 || height > 16384) throw std::runtime_error("xwd size unsupported");
  const std::uint64_t pixel_bytes = bits_per_pixel / 8;
  if (std::uint64_t{bytes_per_line} < std::uint64_t{width} * pixel_bytes) throw std::runtime_error("xwd rows too short");
  const std::uint64_t first_pixel = header_size + std::uint64_t{colours} * 12;
  if (header_size < header_words * 4 ||
      first_pixel + std::uint64_t{bytes_per_line} * height > bytes.size()) {
    throw std::runtime_error("xwd dump ends early");
  }
  Screenshot shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.reserve(std::uint64_t{width} * height);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint64_t row = first_pixel + y * bytes_per_line;
    for (std::uint64_t x = 0; x < width; ++x) {
      std::uint32_t value = 0;
      for (std::uint64_t i = 0; i < pixel_bytes; ++i) {
        const std::uint32_t byte = static_cast<std::uint8_t>(bytes[row + x * pixel_bytes + i]);
        value |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (pixel_bytes - 1 - i));
      }
      shot.pixels.push_back(RgbPixel{channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask)});
    }
  }
  return shot;
}

std::string dump_window(const std::string& display, std::uint64_t window) {
  const std::optional<fs::path> xwd = find_on_path("xwd");
  if (!xwd) throw std::runtime_error("xwd is not installed");
  std::vector<std::string> arguments = {"-silent", "-display", display};
  if (window == 0) {
    arguments.push_back("-root");
  } else {
    arguments.push_back("-id");
    arguments.push_back(std::to_string(window));
  }
  const ProgramRun run = run_program(*xwd, arguments);
  if (run.status != 0) throw std::runtime_error("xwd failed: " + run.err);
  return run.out;
}

std::string dump_named_window(const std::string& display, const std::string& title) {
  const std::optional<fs::path> xwd = find_on_path("xwd");
  if (!xwd) throw std::runtime_error("xwd is not installed");
  const ProgramRun run = run_program(*xwd, {"-silent", "-display", display, "-name", title});
  if (run.status != 0) throw std::runtime_error("xwd failed: " + run.err);
  return run.out;
}

}  // namespace dunmarrow::testing
