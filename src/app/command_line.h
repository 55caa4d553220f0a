// The program's command line: its options, their value words, the rules by which they
// combine, and the entry logic that turns an argument vector into one mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/sg3_archive.h"
#include "assets/sg3_image_loader.h"
#include "maps/graphics_registration.h"
#include "maps/map_view_modes.h"
#include "maps/stored_graphics_plan.h"
#include "simulation/types.h"

namespace dunmarrow::app {

enum class Option : std::uint8_t {
  Data,
  AppRoot,
  Preview,
  Sg3,
  Image,
  IgnoreAlpha,
  AlphaAddressing,
  BrowseAssets,
  Kind,
  Scene,
  MapDebug,
  Part,
  Layer,
  View,
  TerrainBindings,
  GraphicsProfile,
  MultiTilePreview,
  FootprintPolicy,
  BrowseMaps,
  ListMaps,
  ReportJson,
  RenderCheck,
  Sandbox,
  SandboxRules,
  SandboxDemo,
  SandboxVisuals,
  BuildingVisuals,
  RoadVisuals,
  SandboxSave,
  LoadSandbox,
  SandboxCheck,
  SandboxResumeCheck,
  SandboxRoutingCheck,
};
inline constexpr std::size_t option_count = 33;

struct OptionSpec {
  Option option;
  std::string_view name;  // as written on the command line, "--data"
  bool takes_value;
  // The accepted words of an enumerated value; empty for free text and numbers.
  std::span<const std::string_view> words;
};

// Every option, in the order of the Option enumeration.
std::span<const OptionSpec> option_specs();
const OptionSpec& option_spec(Option option);

// The accepted option set: what was written, and the typed values with their defaults.
struct CommandLine {
  std::array<bool, option_count> present{};
  // Values exactly as written (no normalisation); empty for flags and absent options.
  std::array<std::string, option_count> text{};

  std::uint32_t image = 0;
  std::uint32_t part = 0;
  std::optional<assets::AlphaAddressing> alpha_addressing;
  std::optional<assets::Sg3ImageKind> kind;
  maps::RawLayer layer = maps::RawLayer::TerrainRaw;
  maps::MapViewMode view = maps::MapViewMode::StorageRaw;
  maps::StoredGraphicsProfile graphics_profile = maps::StoredGraphicsProfile::RuntimeTable;
  maps::FootprintPolicy footprint_policy = maps::FootprintPolicy::Isolated;
  simulation::RulesProfile sandbox_rules = simulation::RulesProfile::LogisticsV1;

  bool has(Option option) const { return present[static_cast<std::size_t>(option)]; }
  const std::string& value(Option option) const { return text[static_cast<std::size_t>(option)]; }
  // The policy the map screens are given: none unless multi-cell graphics were asked for.
  maps::FootprintPolicy handed_on_footprint_policy() const;
};

// One side of a combination rule: an option, or an option given one value word.
struct OptionTerm {
  constexpr OptionTerm(Option given, std::string_view given_word = {}) : option(given), word(given_word) {}
  Option option;
  std::string_view word;  // empty: presence alone
};

enum class Requirement : std::uint8_t {
  AllOf,  // every required term must hold
  AnyOf,  // at least one must hold
};

// A rule that applies when its subject holds. Rows of several subjects are split into
// one rule per subject.
struct CombinationRule {
  OptionTerm subject;
  Requirement requirement = Requirement::AllOf;
  std::vector<OptionTerm> required;
  std::vector<Option> refused;
  bool value_not_empty = false;
};

const std::vector<CombinationRule>& combination_rules();
bool holds(const CommandLine& options, const OptionTerm& term);
bool satisfies(const CommandLine& options, const CombinationRule& rule);

// A refused command line: one fixed line, or the usage text when the line is empty.
struct Refusal {
  std::string line;
  bool usage() const { return line.empty(); }
};

// Reads the arguments after the program name; the first failing argument decides the
// refusal, and the combination rules are checked only once every argument was read.
std::variant<CommandLine, Refusal> parse_command_line(std::span<const std::string_view> arguments);

// A whole decimal number of at most 32 bits: digits only, leading zeros allowed.
std::optional<std::uint32_t> parse_unsigned32(std::string_view text);

// Runs the program for the given arguments (program name first) and returns its exit status.
int run_main(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace dunmarrow::app
