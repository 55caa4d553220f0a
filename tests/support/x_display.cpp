/*
 * Supports tests that need a real X display. XvfbServer starts a private Xvfb and learns its
 * display number through a pipe. dump_window runs the xwd tool through run_program, and parse_xwd
 * turns the dump into RGB pixels. window_titles reads each top-level window's title properties
 * through libX11, loaded with dlopen and bound once per process into a static table of function
 * pointers. dump_named_window joins the two, finding a window by its UTF-8 title and then dumping
 * it.
 */
#include "support/x_display.h"

#include <dlfcn.h>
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

// Splits PATH at colons, skips empty parts, and returns the first entry that access reports as
// executable; with PATH unset it searches /usr/bin and /bin. For PATH "/a::/b" it tries /a/name
// and then /b/name.
std::optional<fs::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // When no colon is left, the last folder is taken and the remaining text becomes empty, which
    // ends the loop.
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
  // No spawn action closes the write end, so Xvfb inherits it and receives its number through the
  // -displayfd argument.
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
  // The parent closes its write end at once, so if Xvfb exits without writing, the read below gets
  // end of file instead of waiting.
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    pid_ = -1;
    throw std::runtime_error(std::string("Xvfb could not start: ") + std::strerror(spawned));
  }
  std::string number;
  pollfd stream{ends[0], POLLIN, 0};
  // Reads until a newline ends the number; each poll waits up to ten seconds, and a timeout, end
  // of file or failed read stops the loop.
  while (number.empty() || number.back() != '\n') {
    const int ready = poll(&stream, 1, 10000);
    if (ready < 0 && errno == EINTR) continue;
    char buffer[32];
    // A poll that timed out is handled like a read of zero bytes.
    const ssize_t count = ready > 0 ? read(ends[0], buffer, sizeof buffer) : 0;
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    number.append(buffer, static_cast<std::size_t>(count));
  }
  close(ends[0]);
  // Without a complete line the server is killed and reaped here, because the destructor does not
  // run when the constructor throws.
  if (number.empty() || number.back() != '\n') {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("Xvfb did not report a display");
  }
  // Drops the newline, so a report of "5" followed by a newline gives the display ":5".
  number.pop_back();
  display_ = ":" + number;
}

// SIGTERM lets the server shut down on its own; the wait is retried only when interrupted.
XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::ostream& operator<<(std::ostream& out, const RgbPixel& pixel) {
  return out << "rgb(" << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b) << ")";
}

// Pixels are stored row by row, so in a 4-pixel-wide shot the point (1, 2) is pixel 2 * 4 + 1 = 9.
RgbPixel Screenshot::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("screenshot pixel outside");
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

namespace {

// Reads four bytes from offset, most significant first: bytes 00 00 01 02 give 258. The caller
// must keep offset + 4 within the bytes.
std::uint32_t big_endian_word(std::string_view bytes, std::uint64_t offset) {
  std::uint32_t value = 0;
  for (std::uint64_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  }
  return value;
}

// The 8-bit channel under a mask of the pixel value.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // A zero mask has no set bit for the shift loop to find, so it gives 0 instead.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1U) == 0) ++shift;
  const std::uint32_t bits = mask >> shift;
  const std::uint32_t value = (pixel & mask) >> shift;
  // Scales the field to 0..255: a 5-bit mask 0xF800 holding 31 gives 31 * 255 / 31 = 255, and 16
  // gives 131; an 8-bit field is returned unchanged.
  return static_cast<std::uint8_t>(bits == 0xFF ? value : value * 255 / bits);
}

}  // namespace

// Each check below runs before any pixel is read, so a dump that passes them is read only within
// its own length.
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
  // Capping each side at 16384 also keeps the int casts of width and height and the reserve size
  // in range.
  if (width == 0 || height == 0 || width > 16384 || height > 16384) throw std::runtime_error("xwd size unsupported");
  const std::uint64_t pixel_bytes = bits_per_pixel / 8;
  if (std::uint64_t{bytes_per_line} < std::uint64_t{width} * pixel_bytes) throw std::runtime_error("xwd rows too short");
  // Pixels start after the header, whose length in word 0 includes the window name, and after 12
  // bytes for each colour entry.
  const std::uint64_t first_pixel = header_size + std::uint64_t{colours} * 12;
  // The arithmetic is done in 64 bits, so 16384 rows of a large bytes_per_line cannot wrap before
  // the comparison with the dump's size.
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
        // Byte order 0 puts the least significant byte first: for 32 bits, bytes 11 22 33 44 give
        // 0x44332211, and otherwise 0x11223344.
        value |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (pixel_bytes - 1 - i));
      }
      shot.pixels.push_back(RgbPixel{channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask)});
    }
  }
  return shot;
}

// A window of 0 dumps the root window, the whole screen; a nonzero exit throws with the tool's
// standard error as the message.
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

// Takes the first top-level window whose _NET_WM_NAME matches exactly; WM_NAME is not compared.
std::string dump_named_window(const std::string& display, const std::string& title) {
  for (const WindowTitle& window : window_titles(display)) {
    if (window.title == title) return dump_window(display, window.window);
  }
  throw std::runtime_error("no window titled " + title);
}

namespace {

// The few X library calls needed, declared by their C signatures with opaque handles.
using XDisplay = void;
using XId = unsigned long;
// Function pointers filled in by dlsym; Display is handled as void and every XID or Atom as
// unsigned long, which matches libX11's C signatures.
struct XLibrary {
  XDisplay* (*open_display)(const char*) = nullptr;
  int (*close_display)(XDisplay*) = nullptr;
  XId (*default_root_window)(XDisplay*) = nullptr;
  XId (*intern_atom)(XDisplay*, const char*, int) = nullptr;
  char* (*get_atom_name)(XDisplay*, XId) = nullptr;
  int (*query_tree)(XDisplay*, XId, XId*, XId*, XId**, unsigned int*) = nullptr;
  int (*get_window_property)(XDisplay*, XId, XId, long, long, int, XId, XId*, int*, unsigned long*,
                             unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
};

// Throws when the library lacks the symbol, so a table that was built has every pointer set.
template <typename Function>
void bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) throw std::runtime_error(std::string("libX11 has no ") + name);
}

// A function-local static is initialised once, on first use; if the initialiser throws, the next
// call tries again.
const XLibrary& x_library() {
  static const XLibrary library = [] {
    // Kept loaded for the rest of the process, as the X library expects.
    void* handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error("libX11 cannot be loaded");
    XLibrary bound;
    bind(handle, "XOpenDisplay", bound.open_display);
    bind(handle, "XCloseDisplay", bound.close_display);
    bind(handle, "XDefaultRootWindow", bound.default_root_window);
    bind(handle, "XInternAtom", bound.intern_atom);
    bind(handle, "XGetAtomName", bound.get_atom_name);
    bind(handle, "XQueryTree", bound.query_tree);
    bind(handle, "XGetWindowProperty", bound.get_window_property);
    bind(handle, "XFree", bound.free);
    return bound;
  }();
  return library;
}

struct Property {
  std::string bytes;
  std::string type;
};

// Requests up to 4096 32-bit units of any type without deleting the property. A nonzero result is
// a failure, and a missing property comes back with type 0 and yields nullopt. Only 8-bit data
// becomes a Property, with its type's atom name looked up; data returned by the call is freed with
// XFree.
std::optional<Property> read_property(const XLibrary& x, XDisplay* display, XId window, XId name) {
  constexpr XId any_type = 0;
  XId type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (x.get_window_property(display, window, name, 0, 4096, 0, any_type, &type, &format, &items, &remaining,
                            &data) != 0) {
    return std::nullopt;
  }
  std::optional<Property> property;
  if (type != 0 && format == 8) {
    property = Property{std::string(reinterpret_cast<const char*>(data), items), ""};
    if (char* type_name = x.get_atom_name(display, type)) {
      property->type = type_name;
      x.free(type_name);
    }
  }
  if (data != nullptr) x.free(data);
  return property;
}

}  // namespace

std::vector<WindowTitle> window_titles(const std::string& display_name) {
  const XLibrary& x = x_library();
  XDisplay* display = x.open_display(display_name.c_str());
  if (display == nullptr) throw std::runtime_error("cannot open X display " + display_name);
  const XId net_wm_name = x.intern_atom(display, "_NET_WM_NAME", 0);
  constexpr XId wm_name = 39;  // XA_WM_NAME, a predefined atom
  std::vector<WindowTitle> titles;
  XId root = 0, parent = 0;
  XId* children = nullptr;
  unsigned int count = 0;
  // XQueryTree lists the direct children of the root, the top-level windows; a zero result means
  // failure and leaves the list empty. The children array comes from Xlib and is freed with XFree.
  if (x.query_tree(display, x.default_root_window(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      WindowTitle title;
      title.window = children[i];
      if (const auto name = read_property(x, display, children[i], net_wm_name)) title.title = name->bytes;
      if (const auto name = read_property(x, display, children[i], wm_name)) {
        title.legacy = name->bytes;
        title.legacy_type = name->type;
      }
      titles.push_back(std::move(title));
    }
    if (children != nullptr) x.free(children);
  }
  x.close_display(display);
  return titles;
}

}  // namespace dunmarrow::testing
