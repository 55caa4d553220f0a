// SDL driver choice, exclusive temporary folders and the report line of the headless checks.
#include "checks/check_environment.h"

#include <SDL3/SDL.h>

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "menu/settings.h"
#include "platform/temporary_folder.h"
#include "platform/terminal_text.h"

namespace dunmarrow::checks {

namespace fs = std::filesystem;

bool write_report_line(std::ostream& out, std::string_view line) {
  out << line << '\n' << std::flush;
  return static_cast<bool>(out);
}

void use_headless_sdl_drivers() {
  // Both results are ignored: a refused hint shows up as SDL_Init's own failure.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
}

std::uint32_t random_folder_number() {
  std::random_device device("/dev/urandom");
  return static_cast<std::uint32_t>(device());
}

fs::path create_exclusive_folder(const fs::path& parent, std::string_view prefix,
                                 const std::function<std::uint32_t()>& next_number) {
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name(prefix);
    name.append(std::to_string(next_number()));
    const fs::path folder = parent / name;
    std::error_code error;
    if (fs::create_directory(folder, error)) {
      return folder;
    }
    // A name in use, folder or not, is left alone; anything else is a real failure.
    std::error_code probe;
    if (!fs::exists(fs::symlink_status(folder, probe))) {
      if (!error) {
        error = std::make_error_code(std::errc::file_exists);
      }
      throw fs::filesystem_error("cannot create temporary folder", folder, error);
    }
  }
  std::string message("no free temporary folder name after ");
  message.append(std::to_string(attempts)).append(" attempts");
  throw std::runtime_error(message);
}

namespace {

// The system temporary folder in canonical form; one that is missing is named as such, in
// place of the library's text.
fs::path canonical_temporary_folder() {
  const fs::path folder = platform::temporary_folder();
  std::error_code error;
  fs::path canonical = fs::canonical(folder, error);
  if (error || !fs::is_directory(canonical)) {
    std::string message("temporary folder \"");
    message.append(platform::terminal_text(folder.string()));
    message.append("\" does not exist or cannot be accessed; set TMPDIR to a folder that does");
    throw std::runtime_error(message);
  }
  return canonical;
}

}  // namespace

fs::path create_exclusive_temp_folder(std::string_view prefix) {
  return create_exclusive_folder(canonical_temporary_folder(), prefix, random_folder_number);
}

bool makes_folder_inside(const fs::path& folder, const fs::path& data_root) {
  std::error_code error;
  const fs::path data = fs::canonical(data_root, error);
  if (error) return false;
  const auto lies_inside = [&](const fs::path& path) {
    std::error_code weak_error;
    const fs::path weak = fs::weakly_canonical(path, weak_error);
    return !weak_error && menu::inside(data, weak);
  };
  if (lies_inside(folder)) return true;
  fs::path prefix;
  for (const fs::path& element : folder) {
    prefix /= element;
    std::error_code status_error;
    if (!fs::exists(fs::status(prefix, status_error)) && lies_inside(prefix)) return true;
  }
  return false;
}

fs::path check_temp_parent(const fs::path& parent, const fs::path& data_root) {
  const fs::path chosen = parent.empty() ? canonical_temporary_folder() : parent;
  // The check's folder is a child with a plain name, so it lies inside exactly where this does.
  if (makes_folder_inside(chosen, data_root)) {
    std::string message("temporary folder \"");
    message.append(platform::terminal_text(chosen.string()));
    message.append("\" is inside original data directory; set TMPDIR to a folder outside it");
    throw std::runtime_error(message);
  }
  return chosen;
}

void remove_folder_quietly(const fs::path& folder) noexcept {
  if (folder.empty()) {
    return;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace dunmarrow::checks
