// The data folder check, the save list and new save names. Free of SDL.
#include "menu/menu_files.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "maps/map_geometry.h"
#include "menu/settings.h"
#include "persistence/save_reader.h"
#include "persistence/save_target.h"
#include "platform/bounded_file.h"

namespace dunmarrow::menu {
namespace fs = std::filesystem;
namespace {

// The four archives validate_data_root demands, each relative to the data folder; if any one is
// missing, unreadable or resolves outside the folder, the whole folder is rejected.
constexpr const char* required_archives[] = {
    "DATA/China_Terrain.sg3",
    "DATA/China_Elevation.sg3",
    "DATA/China_Terrain.555",
    "DATA/China_Elevation.555",
};

// Every failure here is a std::runtime_error with a fixed text, so examine_save's catch and the
// menu's callers can read the reason straight from what().
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

fs::path checked_archive(const fs::path& data_root, const fs::path& relative) {
  std::error_code error;
  // Resolving links before the containment check means a link inside the data folder that points
  // elsewhere counts as escaping it.
  const fs::path archive = fs::canonical(data_root / relative, error);
  if (!error && inside(data_root, archive) && fs::is_regular_file(fs::status(archive, error)) &&
      !error) {
    // Opening the file separates an unreadable archive from a missing one, so each gets its own
    // message.
    std::ifstream stream(archive, std::ios::binary);
    if (!stream) fail("required archive is unreadable: " + relative.string());
    return archive;
  }
  fail("required archive missing or escapes data root: " + relative.string());
}

// The save reader's own texts, for the ways a bounded read can fail.
std::string read_save_entry(const fs::path& path, SaveEntry& entry) {
  // Reads at most persistence::max_save_bytes; the status says why nothing usable was read, and
  // the switch maps each case to a message.
  const platform::BoundedRead file = platform::read_bounded_file(path, persistence::max_save_bytes);
  switch (file.status) {
    case platform::BoundedReadStatus::Read:
      break;
    case platform::BoundedReadStatus::NotRegular:
      return "unsafe save file";
    case platform::BoundedReadStatus::NotFound:
    case platform::BoundedReadStatus::TooLarge:
      return "save file is missing, empty or exceeds 8 MiB";
    case platform::BoundedReadStatus::Unreadable:
      return "cannot open save file";
  }
  // A Read status with no bytes counts as an empty file and gets the same message as a missing or
  // oversized one.
  if (file.bytes.empty()) return "save file is missing, empty or exceeds 8 MiB";
  // parse_save may throw; examine_save catches that and keeps its text as the entry's error.
  const persistence::SaveDocument document = persistence::parse_save(file.bytes);
  entry.map = document.relative_path.string();
  entry.profile = simulation::rules_profile_name(document.snapshot.rules);
  entry.ticks = document.snapshot.ticks;
  entry.schema_version = static_cast<std::uint32_t>(document.schema_version);
  entry.rules_version = document.snapshot.rules_version;
  // An empty string means success; any other return is the error text examine_save stores.
  return {};
}

}  // namespace

bool unsafe_save_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // Checked before the error code, because symlink_status reports a missing path as not_found with
  // the error set; without this check a name not yet created would count as unsafe.
  if (status.type() == fs::file_type::not_found) return false;
  // Links are not followed, so a link to a regular file is still unsafe, and any other inspection
  // error counts as unsafe too.
  return error || fs::is_symlink(status) || !fs::is_regular_file(status);
}

namespace {

SaveEntry examine_save(const fs::path& path) {
  SaveEntry entry;
  entry.path = path.string();
  entry.file_name = path.filename().string();
  try {
    // The unsafe check runs first, so a link or a special file is never opened for reading.
    entry.error = unsafe_save_file(path) ? std::string(unsafe_save_error) : read_save_entry(path, entry);
  } catch (const std::exception& failure) {
    entry.error = failure.what();
  }
  // Fields read before a failure are wiped, so an entry with an error never shows partial data;
  // its path and file name stay for display.
  if (!entry.error.empty()) {
    entry.map.clear();
    entry.profile.clear();
    entry.ticks = 0;
    entry.schema_version = 0;
    entry.rules_version = 0;
  }
  return entry;
}

}  // namespace

maps::MapCatalog validate_data_root(const fs::path& data_root) {
  std::error_code error;
  const fs::path root = fs::canonical(data_root, error);
  if (error || !fs::is_directory(fs::status(root, error)) || error) {
    fail("invalid original data directory");
  }
  // Archives are checked in array order before the catalog is built; the first failure throws.
  for (const char* archive : required_archives) checked_archive(root, archive);

  maps::MapCatalog catalog = maps::discover_standalone_maps(root);
  bool usable = false;
  // Entries are changed in place rather than removed, so the returned catalog still lists unusable
  // maps; the menu draws their rows disabled.
  for (maps::MapCatalogEntry& entry : catalog.entries) {
    // A supported part with a geometry that cannot be built would fail every load.
    if (entry.map_profile &&
        !(entry.declared_map_size && maps::supported_map_size(*entry.declared_map_size))) {
      entry.map_profile = false;
      entry.error = "unsupported map geometry";
    }
    usable = usable || entry.map_profile;
  }
  if (!usable) fail("no supported standalone map found");
  return catalog;
}

SaveList list_saves(const fs::path& app_root) {
  SaveList list;
  const fs::path saves = app_root / "saves";
  std::error_code error;
  const fs::file_status status = fs::status(saves, error);
  // A missing saves folder, or one whose status cannot be read, gives an empty list; nothing is
  // created.
  if (error || !fs::exists(status)) return list;
  // status follows links, so the separate symlink_status check rejects a saves folder that is
  // itself a link.
  if (!fs::is_directory(status) || fs::is_symlink(fs::symlink_status(saves, error))) {
    fail("save directory invalid");
  }
  const fs::path folder = fs::canonical(saves, error);
  if (error) fail("save directory cannot be resolved");

  std::vector<fs::path> paths;
  std::size_t examined = 0;
  fs::directory_iterator entry(folder, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    // Every directory entry is counted, not only .json files, and the cut happens before sorting,
    // so with too many entries the saves shown depend on iteration order.
    if (examined == max_examined_save_entries) {
      list.limited = true;
      break;
    }
    ++examined;
    if (entry->path().extension() == ".json") paths.push_back(entry->path());
  }
  if (error) fail("cannot enumerate saves: " + error.message());

  // Iteration order is unspecified; sorting by full path makes the list and the cut to
  // max_listed_saves repeatable.
  std::sort(paths.begin(), paths.end());
  if (paths.size() > max_listed_saves) {
    paths.resize(max_listed_saves);
    list.limited = true;
  }
  list.entries.reserve(paths.size());
  for (const fs::path& path : paths) list.entries.push_back(examine_save(path));
  return list;
}

fs::path new_save_target(const fs::path& app_root, const fs::path& data_root) {
  // The device is opened only once the folders are known to be acceptable.
  std::optional<std::random_device> device;
  const SaveNameSource source{
      [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
      },
      [&device] {
        if (!device) device.emplace("/dev/urandom");
        return static_cast<std::uint32_t>((*device)());
      }};
  return new_save_target(app_root, data_root, source);
}

fs::path new_save_target(const fs::path& app_root, const fs::path& data_root,
                         const SaveNameSource& source) {
  std::error_code error;
  const fs::path data = fs::canonical(data_root, error);
  if (error) fail("original data root cannot be resolved");
  // weakly_canonical, because the app folder may not exist yet.
  const fs::path app = fs::weakly_canonical(app_root, error);
  if (error || inside(data, app)) fail("app folder must be outside original data");
  // Throws filesystem_error on failure. The folder is resolved again afterwards, because "saves"
  // could be a link into the data folder.
  fs::create_directories(app / "saves");
  const fs::path saves = fs::canonical(app / "saves", error);
  if (error || inside(data, saves)) fail("save folder must be outside original data");

  // Each attempt draws a new time and number; microseconds 123 and number 42 give
  // "sandbox-123-42.json".
  for (int attempt = 0; attempt < save_name_attempts; ++attempt) {
    const std::int64_t microseconds = source.microseconds();
    const std::uint32_t number = source.number();
    const fs::path candidate = saves / ("sandbox-" + std::to_string(microseconds) + "-" +
                                        std::to_string(number) + ".json");
    const fs::file_status status = fs::symlink_status(candidate, error);
    // Only a name where nothing exists is accepted; an existing file or link, even a dangling one,
    // counts as a collision and the loop retries.
    if (status.type() == fs::file_type::not_found) {
      persistence::validate_save_target(candidate, data);
      return candidate;
    }
    // Reached only for an existing path; an error here means inspection failed rather than a
    // collision.
    if (error) throw fs::filesystem_error("cannot inspect save target", candidate, error);
  }
  fail("cannot reserve unique save filename");
}

}  // namespace dunmarrow::menu
