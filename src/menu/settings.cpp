// The settings file: a bounded, link-refusing read with fallbacks, and an atomic write.
// Kept free of SDL so that the fuzzing build can compile it.
#include "menu/settings.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_replace.h"
#include "platform/bounded_file.h"
#include "platform/terminal_text.h"

namespace dunmarrow::menu {
namespace fs = std::filesystem;
namespace {

using nlohmann::json;

// Both read_settings and write_settings join this name to the caller's folder, so they read and
// write the same file.
constexpr const char* settings_name = "settings.json";
// Indices 0 to 4 are tried as RulesProfile values when a stored profile name is looked up.
constexpr int profile_count = 5;

// A refusal of one step; the reader turns it into the defaults with the message.
struct Refusal {
  std::string message;
};

// Accepts 1 stored as either an unsigned or a signed JSON integer; 1.0, "1" and true are not
// integers to the library and fail.
bool is_version_one(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() == 1;
  if (value.is_number_integer()) return value.get<std::int64_t>() == 1;
  return false;
}

// A missing key and a non-string value give the same "invalid settings field: <key>" refusal. The
// length limit counts bytes and is inclusive: 4096 bytes pass and 4097 refuse. The "too long"
// message is also used for the profile entry.
std::string bounded_string(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    throw Refusal{std::string("invalid settings field: ") + key};
  }
  const auto& text = found->get_ref<const std::string&>();
  if (text.size() > max_settings_string_bytes) throw Refusal{"settings path too long"};
  return text;
}

// Tries each index in turn against rules_profile_name, so a name matches only in the exact
// spelling that settings_text stores.
simulation::RulesProfile profile_named(const std::string& name) {
  for (int index = 0; index < profile_count; ++index) {
    const auto profile = static_cast<simulation::RulesProfile>(index);
    if (name == simulation::rules_profile_name(profile)) return profile;
  }
  throw Refusal{"unknown settings profile"};
}

// The version is checked before any other key, so a file of another version is refused as such
// rather than for a field it lacks; keys beyond the five read here are ignored.
Settings interpret(std::string_view text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception& error) {
    throw Refusal{error.what()};
  }
  // A top-level array or scalar has no version to read, so it is reported as an unknown version.
  if (!document.is_object()) throw Refusal{"unknown settings version"};
  const auto version = document.find("version");
  if (version == document.end() || !is_version_one(*version)) {
    throw Refusal{"unknown settings version"};
  }
  // Every field of the default Settings is overwritten; on any refusal the partly filled value is
  // dropped with the exception.
  Settings settings;
  settings.data_root = bounded_string(document, "data_root");
  settings.last_map = bounded_string(document, "last_map");
  settings.last_save = bounded_string(document, "last_save");
  settings.profile = profile_named(bounded_string(document, "profile"));
  return settings;
}

SettingsRead refused(std::string message) {
  SettingsRead read;
  read.failed = true;
  read.error = std::move(message);
  return read;
}

// symlink_status inspects the entry itself without following it, so a link counts even when its
// target is missing or is a regular file.
bool is_link(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

}  // namespace

// Refusal does not derive from std::exception, so it needs its own handler; the second handler
// takes anything else parsing throws, such as an allocation failure.
SettingsRead parse_settings(std::string_view text) {
  try {
    SettingsRead read;
    read.settings = interpret(text);
    return read;
  } catch (const Refusal& refusal) {
    return refused(refusal.message);
  } catch (const std::exception& error) {
    return refused(error.what());
  }
}

// Only the Read status reaches the parser; NotFound returns a default SettingsRead whose failed
// flag stays false.
SettingsRead read_settings(const fs::path& folder) {
  try {
    const platform::BoundedRead file =
        platform::read_bounded_file(folder / settings_name, max_settings_bytes);
    switch (file.status) {
      case platform::BoundedReadStatus::Read:
        return parse_settings(file.bytes);
      case platform::BoundedReadStatus::NotFound:
        return {};
      case platform::BoundedReadStatus::NotRegular:
      case platform::BoundedReadStatus::TooLarge:
        return refused("settings file invalid or too large");
      case platform::BoundedReadStatus::Unreadable:
        break;
    }
    // Any other failure, transient or not, must not pass for a first start: the menu would
    // then write defaults over the user's settings.
    return refused("settings file unreadable");
  } catch (const std::exception& error) {
    // Exceptions from building the path or from read_bounded_file also end as a failed read with
    // their own text.
    return refused(error.what());
  }
}

// All three paths are checked before the document is built, because the JSON library's dump
// refuses invalid UTF-8 with its own exception; terminal_text renders the offending path for the
// message.
std::string settings_text(const Settings& settings) {
  // A path on disk may hold any bytes, a JSON file only UTF-8: say which path it was, in the
  // program's words rather than the JSON library's.
  const struct {
    const std::string& text;
    const char* what;
  } paths[] = {{settings.data_root, "the data folder's path"},
               {settings.last_map, "the last map's path"},
               {settings.last_save, "the last save's path"}};
  for (const auto& path : paths) {
    if (!platform::is_valid_utf8(path.text)) {
      throw std::runtime_error(std::string(path.what) +
                               " is not valid UTF-8, so the settings cannot store it: " +
                               platform::terminal_text(path.text));
    }
  }
  // The library's default object keeps keys sorted, and these five are already alphabetical, so
  // the output order is fixed.
  json document = json::object();
  document["data_root"] = settings.data_root;
  document["last_map"] = settings.last_map;
  document["last_save"] = settings.last_save;
  document["profile"] = simulation::rules_profile_name(settings.profile);
  document["version"] = 1;
  // Two-space indentation; dump appends no trailing newline.
  return document.dump(2);
}

// Passes a no-op so that the normal write goes through the same checks as the hooked one.
void write_settings(const fs::path& folder, const Settings& settings) {
  write_settings(folder, settings, [] {});
}

void write_settings(const fs::path& folder, const Settings& settings,
                    const std::function<void()>& before_check) {
  // An empty data root skips the containment test. canonical needs the data folder to exist, while
  // weakly_canonical resolves only the existing prefix of the preferences folder, which may not be
  // created yet.
  if (!settings.data_root.empty()) {
    std::error_code data_error;
    std::error_code folder_error;
    const fs::path data_root = fs::canonical(settings.data_root, data_error);
    const fs::path weak_folder = fs::weakly_canonical(folder, folder_error);
    // Example: data root /g/data and folder /g/data/prefs match on both root elements, so the
    // write is refused; /g/database differs on "database" and passes.
    if (!data_error && !folder_error && inside(data_root, weak_folder)) {
      throw std::runtime_error("preferences folder must be outside original data");
    }
  }
  // Made before anything is created, so that a member that is not UTF-8 leaves no trace.
  const std::string text = settings_text(settings);
  // Succeeds when the folder already exists; a failure throws filesystem_error out of
  // write_settings.
  fs::create_directories(folder);
  const fs::path target = folder / settings_name;
  // First link check, before atomic_replace is entered; the lambda repeats it from inside
  // atomic_replace, with the hook run first.
  if (is_link(target)) throw std::runtime_error("settings symlink rejected");
  platform::atomic_replace(
      target, text,
      [&] {
        before_check();
        if (is_link(target)) throw std::runtime_error("settings symlink rejected");
      },
      platform::AtomicWriteFault::none);
}

// Walks both element sequences together: a root longer than the path fails, a path longer than the
// root succeeds once every root element matched, and an empty root matches any path.
bool inside(const fs::path& root, const fs::path& path) {
  auto root_element = root.begin();
  auto path_element = path.begin();
  for (; root_element != root.end(); ++root_element, ++path_element) {
    if (path_element == path.end()) return false;
    if (root_element->native() != path_element->native()) return false;
  }
  return true;
}

}  // namespace dunmarrow::menu
