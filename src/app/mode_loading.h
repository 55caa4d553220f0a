// What each interactive mode loads before its window opens, the summary lines it prints and
// the failure boundary that turns a failed load into its prefix, the message and status 1.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/command_line.h"
#include "assets/asset_catalog.h"
#include "assets/rgba_image.h"
#include "maps/stored_map_session.h"
#include "maps/terrain_bindings.h"
#include "persistence/save_document.h"
#include "platform/terminal_text.h"

namespace dunmarrow::app {

inline constexpr std::string_view sandbox_load_failed = "Sandbox load failed: ";
inline constexpr std::string_view png_preview_failed = "PNG preview failed: ";
inline constexpr std::string_view sg3_image_load_failed = "SG3 image load failed: ";
inline constexpr std::string_view asset_browser_scan_failed = "Asset browser scan failed: ";
inline constexpr std::string_view scene_load_failed = "Scene load failed: ";
inline constexpr std::string_view map_browser_scan_failed = "Map browser scan failed: ";
inline constexpr std::string_view map_debug_load_failed = "Map debug load failed: ";

// Runs load; a standard exception from it is written as the prefix and its message, spelled
// for the terminal since it may name files or quote strings read from them, and the result
// is then empty. Lines the load wrote before failing stay written.
template <typename Load>
std::optional<std::invoke_result_t<Load&>> load_within(std::string_view prefix, std::ostream& err, Load&& load) {
  try {
    return load();
  } catch (const std::exception& failure) {
    err << prefix << platform::terminal_text(failure.what()) << '\n';
    return std::nullopt;
  }
}

// Reads the --preview PNG and prints "Preview image: ".
assets::RgbaImage load_png_preview(const CommandLine& options, std::ostream& out);

// Loads the --sg3 image and prints "SG3 image: ".
assets::RgbaImage load_sg3_preview(const CommandLine& options, std::ostream& out);

// Scans every archive of the data folder and prints "Asset catalog: ".
assets::AssetCatalog scan_assets(const CommandLine& options, std::ostream& out);

// The sandbox as the command line asks for it, with its map loaded: the state between
// loading and building the view.
struct SandboxStart {
  maps::StoredMapSession session;
  std::filesystem::path map_path;  // relative to the data folder; the save's for a loaded save
  simulation::RulesProfile rules = simulation::RulesProfile::LogisticsV1;
  bool demo = false;  // never for a loaded save
  std::filesystem::path save_target;  // empty without --sandbox-save or --load-sandbox
  std::optional<persistence::SaveDocument> document;  // the loaded save
};

// Checks the save targets, reads a --load-sandbox save, refuses a map its saves could not
// name and loads the map, always under the edge-byte 4x4 footprint policy and the slot-8
// graphics profile.
SandboxStart prepare_sandbox(const CommandLine& options);

// "Sandbox: <map> | graphics=... | footprint=edge-byte-4x4 | buildable=... | rules=<rules>".
void write_sandbox_summary(std::ostream& out, const SandboxStart& start);

// What the map debug view is built from.
struct MapDebugStart {
  maps::ParsedVeyrandMap map;
  maps::RawLayer layer = maps::RawLayer::TerrainRaw;
  maps::MapViewMode view = maps::MapViewMode::StorageRaw;
  std::optional<maps::TerrainBindings> bindings;
  std::optional<maps::StoredGraphicsPlan> plan;
};

// Loads the --map-debug map, and its bindings and stored-graphics plan when asked for, and
// prints "Original map: ". A multipart container needs --part.
MapDebugStart prepare_map_debug(const CommandLine& options, std::ostream& out);

}  // namespace dunmarrow::app
