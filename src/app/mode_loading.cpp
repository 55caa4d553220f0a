// Loading the data of the interactive modes.
#include "app/mode_loading.h"

#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "assets/exported_png.h"
#include "assets/sg3_image_loader.h"
#include "maps/graphics_registration.h"
#include "maps/map_catalog.h"
#include "maps/map_geometry.h"
#include "maps/veyrand_container.h"
#include "maps/veyrand_map.h"
#include "persistence/save_reader.h"
#include "persistence/save_target.h"
#include "platform/terminal_text.h"

namespace dunmarrow::app {
namespace fs = std::filesystem;
namespace {

// Each loader here takes the --data value as it stands, not made absolute or normalised.
fs::path data_folder(const CommandLine& options) { return fs::path(options.value(Option::Data)); }

// Writes one summary line: part index, storage width and height, and declared size. The active
// extent is always printed as unknown because nothing here computes it.
void write_original_map(std::ostream& out, const fs::path& path, const maps::ParsedVeyrandMap& map) {
  // A path is written in its quoted form, backslashes before quotation marks and backslashes,
  // and only then spelled, so that a backslash the spelling adds is never one of the name's.
  std::ostringstream quoted;
  quoted << path;
  // The quoted text, not the raw path, is passed through terminal_text, so the escaping described
  // above happens before the spelling.
  out << "Original map: " << platform::terminal_text(quoted.str()) << " part " << map.part_index << " storage "
      << map.storage_width << "x" << map.storage_height << " declared size " << map.declared_size
      << " active extent unknown\n";
}

}  // namespace

// The image is read before anything is printed, so a failed read writes no line. The path is made
// absolute with the throwing overload, so a failure there also throws and is reported by the
// caller's load boundary.
assets::RgbaImage load_png_preview(const CommandLine& options, std::ostream& out) {
  const fs::path path(options.value(Option::Preview));
  assets::RgbaImage image = assets::read_exported_png(path);
  out << "Preview image: " << platform::terminal_text(fs::absolute(path).lexically_normal().string()) << " ("
      << image.width << "x" << image.height << ")\n";
  return image;
}

// The request carries the archive, image index, alpha switch and alpha addressing straight from
// the command line. The image is loaded before the summary line is written.
assets::RgbaImage load_sg3_preview(const CommandLine& options, std::ostream& out) {
  assets::Sg3ImageRequest request;
  request.archive = fs::path(options.value(Option::Sg3));
  request.image_index = options.image;
  request.ignore_alpha = options.has(Option::IgnoreAlpha);
  request.alpha_addressing = options.alpha_addressing;
  assets::RgbaImage image = assets::load_sg3_image(request);
  std::error_code error;
  // Uses the non-throwing overload: if the path cannot be made absolute, the archive is shown as
  // it was given, and the already loaded image is still returned.
  fs::path shown = fs::absolute(request.archive, error);
  if (error) shown = request.archive;
  out << "SG3 image: " << platform::terminal_text(shown.lexically_normal().string()) << " index " << options.image
      << " (" << image.width << "x" << image.height << ")\n";
  return image;
}

// Archive errors are counted in the line rather than thrown, so a scan that met broken archives
// still succeeds. Only a failure of the scan itself reaches the load boundary.
assets::AssetCatalog scan_assets(const CommandLine& options, std::ostream& out) {
  assets::AssetCatalog catalog = assets::scan_asset_catalog(data_folder(options));
  out << "Asset catalog: " << catalog.archive_count << " SG3 archives, " << catalog.records.size()
      << " image records, " << catalog.errors.size() << " archive errors\n";
  return catalog;
}

SandboxStart prepare_sandbox(const CommandLine& options) {
  const fs::path data = data_folder(options);
  SandboxStart start;
  if (options.has(Option::LoadSandbox)) {
    const fs::path save(options.value(Option::LoadSandbox));
    // The save is checked as a target before it is read: it is written back in place.
    persistence::validate_save_target(save, data);
    // The map path and rules are copied out of the document before it is moved into the start in
    // the last step.
    persistence::SaveDocument document = persistence::read_save(save);
    start.map_path = document.relative_path;
    start.rules = document.snapshot.rules;
    start.save_target = save;
    persistence::validate_save_target(start.save_target, data);
    start.document = std::move(document);
  } else {
    // Only a fresh sandbox takes the map, the rules and the demo switch from the command line. A
    // save target is checked only when --sandbox-save was given.
    start.map_path = fs::path(options.value(Option::Sandbox));
    start.rules = options.sandbox_rules;
    start.demo = options.has(Option::SandboxDemo);
    if (options.has(Option::SandboxSave)) {
      start.save_target = fs::path(options.value(Option::SandboxSave));
      persistence::validate_save_target(start.save_target, data);
    }
  }
  // Both branches must pass this check before the map is loaded, so a map its saves could not name
  // fails before any loading work is done.
  persistence::require_savable_map(data, start.map_path);
  // The footprint policy and graphics profile are fixed here and ignore the command line's
  // choices; the summary line below spells the same pair.
  start.session = maps::load_stored_map_session(data, start.map_path, maps::FootprintPolicy::EdgeByte4x4,
                                                maps::StoredGraphicsProfile::Slot8RuntimeTable);
  return start;
}

void write_sandbox_summary(std::ostream& out, const SandboxStart& start) {
  // The footprint text is a literal that matches the policy fixed in prepare_sandbox. Changing one
  // means changing the other.
  out << "Sandbox: " << platform::terminal_text(start.map_path.string())
      << " | graphics=" << maps::stored_graphics_slot8_profile
      << " | footprint=edge-byte-4x4 | buildable=" << maps::sandbox_buildable_profile
      << " | rules=" << simulation::rules_profile_name(start.rules) << '\n';
}

MapDebugStart prepare_map_debug(const CommandLine& options, std::ostream& out) {
  const fs::path data = data_folder(options);
  const fs::path map_path(options.value(Option::MapDebug));
  MapDebugStart start;
  start.layer = options.layer;
  start.view = options.view;

  // With a graphics profile and no --part, the stored-session loader reads both the map and the
  // plan. This branch prints the path as given rather than resolved, and it loads no terrain
  // bindings.
  if (options.has(Option::GraphicsProfile) && !options.has(Option::Part)) {
    maps::StoredMapSession session = maps::load_stored_map_session(
        data, map_path, options.handed_on_footprint_policy(), options.graphics_profile);
    write_original_map(out, map_path, session.map);
    start.map = std::move(session.map);
    start.plan = std::move(session.plan);
    return start;
  }

  const fs::path resolved = maps::resolve_map_path(data, map_path);
  const maps::VeyrandContainer container = maps::VeyrandContainer::open(resolved);
  // A multipart container refuses to guess a part. Every other container is read at options.part.
  if (container.multipart && !options.has(Option::Part)) {
    throw std::runtime_error("multipart container requires --part <index>");
  }
  start.map = maps::read_veyrand_map(container, options.part);
  // The summary line is written only after the part has been parsed, so a parse failure prints
  // nothing.
  write_original_map(out, resolved, start.map);
  if (options.has(Option::TerrainBindings)) {
    start.bindings = maps::load_terrain_bindings(data, fs::path(options.value(Option::TerrainBindings)));
  }
  if (options.has(Option::GraphicsProfile)) {
    const maps::MapGraphicCandidates candidates = maps::read_map_graphic_candidates(container, options.part);
    // The geometry comes from the map's declared size. The registrations and the plan are built
    // from that geometry and the part's graphic candidates, in that order, because the plan needs
    // the registrations.
    const maps::MapGeometry geometry(start.map.declared_size);
    const maps::ArchiveRegistrations registrations =
        maps::load_stored_archive_registrations(data, candidates, geometry, options.graphics_profile);
    start.plan = maps::make_stored_graphics_plan(start.map, candidates, geometry, registrations,
                                                 options.handed_on_footprint_policy(), options.graphics_profile);
  }
  return start;
}

}  // namespace dunmarrow::app
