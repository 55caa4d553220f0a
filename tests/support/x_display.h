// A private virtual X server for tests that open real windows, and screenshots of its
// windows read from the XWD dumps of the standard X tool.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunmarrow::testing {

// The first executable of that name in a folder of PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Xvfb on a display number it picks itself (so parallel tests never share one), with one
// 1280 x 800 screen of depth 24; stopped and reaped by the destructor.
class XvfbServer {
 public:
  // Throws std::runtime_error when the server cannot be found or does not come up within
  // ten seconds.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct RgbPixel {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const RgbPixel&, const RgbPixel&) = default;
};

std::ostream& operator<<(std::ostream& out, const RgbPixel& pixel);

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<RgbPixel> pixels;  // row-major

  RgbPixel at(int x, int y) const;  // throws std::out_of_range outside
};

// Decodes an XWD dump of a true-colour ZPixmap of 24 or 32 bits per pixel; throws
// std::runtime_error for anything else and for a dump that ends early.
Screenshot parse_xwd(std::string_view bytes);

// The XWD dump of one window (or of the root window when window is 0) of the display, as
// the "xwd" tool writes it.
std::string dump_window(const std::string& display, std::uint64_t window);
// The same for the window whose UTF-8 title is that text; throws std::runtime_error while
// there is none. Found by the title that window managers show, since the X library labels
// the older title property with the locale's encoding, which the dump tool's own name
// search cannot read.
std::string dump_named_window(const std::string& display, const std::string& title);

// The two title properties of a top-level window as the window manager reads them.
struct WindowTitle {
  std::uint64_t window = 0;
  std::string title;        // _NET_WM_NAME, UTF-8; empty when absent
  std::string legacy;       // WM_NAME's bytes; empty when absent
  std::string legacy_type;  // the name of WM_NAME's type, such as "STRING"
};

// Every top-level window of the display with its titles, read through the X library that
// is loaded at run time, so that no test needs it to build. Throws std::runtime_error when
// the library cannot be loaded or the display cannot be opened.
std::vector<WindowTitle> window_titles(const std::string& display);

}  // namespace dunmarrow::testing
