// Options, value words, combination rules and the usage text of the command line.
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "app/mode_startup.h"
#include "version/version.h"
#include "checks/check_environment.h"
#include "checks/menu_check.h"
#include "platform/terminal_text.h"

namespace dunmarrow::app {
namespace {

// The position of each word is cast straight to its enumeration in set_typed_values, so a word's
// place in these lists is the value it selects; reordering or inserting a word changes the meaning
// of every word after it.
constexpr std::string_view alpha_addressing_words[] = {"spec", "contiguous", "legacy"};
constexpr std::string_view kind_words[] = {"plain", "sprite", "isometric"};
constexpr std::string_view layer_words[] = {"terrain_raw", "objects_raw"};
constexpr std::string_view view_words[] = {"storage", "semantic", "projected", "textured",
                                           "stored-graphics"};
// These two words come from the maps module's own constants, so the command line accepts exactly
// the names that module defines.
constexpr std::string_view graphics_profile_words[] = {maps::stored_graphics_base_profile,
                                                       maps::stored_graphics_slot8_profile};
// Position 0 here is isolated, but set_typed_values adds one before the cast, so these positions
// are one below the policy values.
constexpr std::string_view footprint_policy_words[] = {"isolated", "edge-byte", "edge-byte-4x4"};
constexpr std::string_view rules_words[] = {"sandbox-logistics-v1", "sandbox-production-v2",
                                            "sandbox-household-v3", "sandbox-settlement-v4",
                                            "sandbox-industry-v5"};

constexpr bool flag = false;
constexpr bool value = true;

// Rows must stay in the order of the Option enumeration, because option_spec indexes this array by
// the enumerator's value and parse_command_line uses that value as the slot in present and text.
const OptionSpec specs[option_count] = {
    {Option::Data, "--data", value, {}},
    {Option::AppRoot, "--app-root", value, {}},
    {Option::Preview, "--preview", value, {}},
    {Option::Sg3, "--sg3", value, {}},
    {Option::Image, "--image", value, {}},
    {Option::IgnoreAlpha, "--ignore-alpha", flag, {}},
    {Option::AlphaAddressing, "--alpha-addressing", value, alpha_addressing_words},
    {Option::BrowseAssets, "--browse-assets", flag, {}},
    {Option::Kind, "--kind", value, kind_words},
    {Option::Scene, "--scene", value, {}},
    {Option::MapDebug, "--map-debug", value, {}},
    {Option::Part, "--part", value, {}},
    {Option::Layer, "--layer", value, layer_words},
    {Option::View, "--view", value, view_words},
    {Option::TerrainBindings, "--terrain-bindings", value, {}},
    {Option::GraphicsProfile, "--graphics-profile", value, graphics_profile_words},
    {Option::MultiTilePreview, "--multi-tile-preview", flag, {}},
    {Option::FootprintPolicy, "--footprint-policy", value, footprint_policy_words},
    {Option::BrowseMaps, "--browse-maps", flag, {}},
    {Option::ListMaps, "--list-maps", flag, {}},
    {Option::ReportJson, "--report-json", flag, {}},
    {Option::RenderCheck, "--render-check", flag, {}},
    {Option::Sandbox, "--sandbox", value, {}},
    {Option::SandboxRules, "--sandbox-rules", value, rules_words},
    {Option::SandboxDemo, "--sandbox-demo", flag, {}},
    {Option::SandboxVisuals, "--sandbox-visuals", value, {}},
    {Option::BuildingVisuals, "--building-visuals", value, {}},
    {Option::RoadVisuals, "--road-visuals", value, {}},
    {Option::SandboxSave, "--sandbox-save", value, {}},
    {Option::LoadSandbox, "--load-sandbox", value, {}},
    {Option::SandboxCheck, "--sandbox-check", flag, {}},
    {Option::SandboxResumeCheck, "--sandbox-resume-check", flag, {}},
    {Option::SandboxRoutingCheck, "--sandbox-routing-check", flag, {}},
};

// print_usage puts the program name in front of each line, so every line here starts with a space
// and holds only what follows the name.
constexpr std::string_view usage_lines[] = {
    " [--data <directory>] [--app-root <test-directory>] [--preview <exported.png>]",
    " [--data <directory>] --sg3 <file.sg3> --image <index> [--ignore-alpha]",
    " --sg3 <file.sg3> --image <index> --alpha-addressing spec|contiguous|legacy (diagnostic)",
    " --data <directory> --browse-assets [--kind plain|sprite|isometric] [--ignore-alpha]",
    " --data <directory> --scene <scene.json>",
    " --data <directory> --map-debug <relative.map> [--part <index>] [--layer terrain_raw|objects_raw] [--view storage|semantic|projected|textured|stored-graphics] [--terrain-bindings <preview.json>] [--graphics-profile exe-6373328b-v213-runtime-table|exe-6373328b-v213-slot8-runtime-table] [--multi-tile-preview [--footprint-policy isolated|edge-byte|edge-byte-4x4]]",
    " --data <directory> --browse-maps --view stored-graphics --graphics-profile <base-or-slot8-runtime-table> [--multi-tile-preview [--footprint-policy isolated|edge-byte|edge-byte-4x4]]",
    " --data <directory> --list-maps --report-json",
    " --data <directory> --map-debug <relative.map> --view stored-graphics --graphics-profile <base-or-slot8-runtime-table> [--multi-tile-preview [--footprint-policy isolated|edge-byte|edge-byte-4x4]] --render-check --report-json",
    " --data <directory> --sandbox <relative.map> [--sandbox-rules sandbox-logistics-v1|sandbox-production-v2|sandbox-household-v3|sandbox-settlement-v4|sandbox-industry-v5] [--sandbox-demo] [--sandbox-visuals <walker-profile.json>] [--building-visuals <building-profile.json>] [--road-visuals <road-profile.json>] [--sandbox-check [--sandbox-resume-check] --report-json]",
    " --data <directory> --sandbox <relative.map> [--sandbox-rules sandbox-logistics-v1|sandbox-production-v2|sandbox-household-v3|sandbox-settlement-v4|sandbox-industry-v5] [--sandbox-demo] [--sandbox-save <save.json>]",
    " --data <directory> --load-sandbox <save.json>",
    " --data <directory> --sandbox <relative.map> --sandbox-rules sandbox-production-v2 --sandbox-routing-check --report-json",
};

// A rule applies only when its subject holds; then its required terms must hold, all or any, and
// none of its refused options may be present. Paired rules such as textured requiring
// --terrain-bindings and --terrain-bindings requiring textured make two options appear together or
// not at all.
std::vector<CombinationRule> make_rules() {
  using O = Option;
  const auto all_of = [](OptionTerm subject, std::vector<OptionTerm> required,
                         std::vector<Option> refused = {}) {
    return CombinationRule{subject, Requirement::AllOf, std::move(required), std::move(refused)};
  };
  const auto any_of = [](OptionTerm subject, std::vector<OptionTerm> required,
                         std::vector<Option> refused = {}) {
    return CombinationRule{subject, Requirement::AnyOf, std::move(required), std::move(refused)};
  };
  // Holds only when --view was given with exactly this word; --view storage does not satisfy it.
  const OptionTerm textured{O::View, "textured"};
  const OptionTerm stored_graphics{O::View, "stored-graphics"};
  const OptionTerm production_rules{O::SandboxRules, "sandbox-production-v2"};

  // Every failed rule yields the same empty refusal and so the usage text; the order of these
  // rules therefore never changes the outcome.
  std::vector<CombinationRule> rules = {
      all_of({O::Sg3}, {{O::Image}}, {O::Preview}),
      all_of({O::Image}, {{O::Sg3}}),
      all_of({O::BrowseAssets}, {{O::Data}}, {O::Preview, O::Sg3}),
      all_of({O::Kind}, {{O::BrowseAssets}}),
      any_of({O::IgnoreAlpha}, {{O::Sg3}, {O::BrowseAssets}}),
      all_of({O::AlphaAddressing}, {{O::Sg3}}, {O::IgnoreAlpha, O::BrowseAssets}),
      all_of({O::Scene}, {{O::Data}},
             {O::Preview, O::Sg3, O::BrowseAssets, O::AlphaAddressing, O::IgnoreAlpha, O::Kind,
              O::MapDebug}),
      all_of({O::MapDebug}, {{O::Data}},
             {O::Preview, O::Sg3, O::BrowseAssets, O::Scene, O::AlphaAddressing, O::IgnoreAlpha,
              O::Kind}),
      all_of({O::Part}, {{O::MapDebug}}),
      all_of({O::Layer}, {{O::MapDebug}}),
      all_of({O::TerrainBindings}, {{O::MapDebug}}),
      any_of({O::View}, {{O::MapDebug}, {O::BrowseMaps}}),
      any_of({O::GraphicsProfile}, {{O::MapDebug}, {O::BrowseMaps}}),
      all_of(textured, {{O::TerrainBindings}}),
      all_of({O::TerrainBindings}, {textured}),
      all_of(stored_graphics, {{O::GraphicsProfile}}),
      all_of({O::GraphicsProfile}, {stored_graphics}),
      all_of({O::MultiTilePreview}, {stored_graphics}),
      all_of({O::FootprintPolicy}, {{O::MultiTilePreview}}),
      all_of({O::BrowseMaps}, {{O::Data}, stored_graphics, {O::GraphicsProfile}},
             {O::MapDebug, O::BrowseAssets, O::Scene, O::Preview, O::Sg3}),
      all_of({O::ListMaps}, {{O::Data}},
             {O::BrowseMaps, O::MapDebug, O::BrowseAssets, O::Scene, O::Preview, O::Sg3, O::View,
              O::GraphicsProfile}),
      all_of({O::RenderCheck}, {{O::MapDebug}, {O::Data}, {O::ReportJson}, stored_graphics},
             {O::Part}),
      any_of({O::ReportJson},
             {{O::ListMaps}, {O::RenderCheck}, {O::SandboxCheck}, {O::SandboxRoutingCheck}}),
      all_of({O::SandboxDemo}, {{O::Sandbox}}),
      all_of({O::SandboxCheck}, {{O::Sandbox}, {O::ReportJson}}),
      all_of({O::SandboxResumeCheck}, {{O::SandboxCheck}}),
      all_of({O::SandboxVisuals}, {{O::Sandbox}}, {O::SandboxRoutingCheck}),
      any_of({O::BuildingVisuals}, {{O::Sandbox}, {O::LoadSandbox}}, {O::SandboxRoutingCheck}),
      any_of({O::RoadVisuals}, {{O::Sandbox}, {O::LoadSandbox}}, {O::SandboxRoutingCheck}),
      all_of({O::SandboxRoutingCheck}, {{O::Sandbox}, {O::ReportJson}, production_rules},
             {O::SandboxCheck, O::SandboxResumeCheck, O::SandboxDemo, O::SandboxSave}),
      all_of({O::SandboxRules}, {{O::Sandbox}}),
      all_of({O::SandboxSave}, {{O::Sandbox}}, {O::SandboxCheck}),
      all_of({O::LoadSandbox}, {{O::Data}},
             {O::Sandbox, O::SandboxDemo, O::SandboxRules, O::SandboxRoutingCheck, O::SandboxCheck,
              O::SandboxSave, O::Preview, O::Sg3, O::BrowseAssets, O::BrowseMaps, O::ListMaps,
              O::Scene, O::MapDebug, O::RenderCheck, O::Part, O::Layer, O::View, O::GraphicsProfile,
              O::MultiTilePreview, O::FootprintPolicy}),
      all_of({O::Sandbox}, {{O::Data}},
             {O::Preview, O::Sg3, O::BrowseAssets, O::BrowseMaps, O::ListMaps, O::Scene,
              O::MapDebug, O::RenderCheck, O::Part, O::Layer, O::View, O::TerrainBindings,
              O::GraphicsProfile, O::MultiTilePreview, O::FootprintPolicy, O::IgnoreAlpha,
              O::AlphaAddressing, O::Kind}),
  };
  // With AllOf and no required terms, std::all_of over an empty list is true, so this rule only
  // refuses the listed modes and, through value_not_empty, an empty value such as --app-root "".
  CombinationRule app_root = all_of({O::AppRoot}, {},
                                    {O::Sandbox, O::LoadSandbox, O::Preview, O::Sg3,
                                     O::BrowseAssets, O::Scene, O::BrowseMaps, O::MapDebug,
                                     O::RenderCheck, O::ListMaps});
  app_root.value_not_empty = true;
  rules.push_back(std::move(app_root));
  return rules;
}

// Exact match only: --data=x or an abbreviation finds nothing, and parse_command_line then refuses
// with the usage text.
const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& spec : specs) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// The position of the word in the option's list, or nothing.
std::optional<std::size_t> word_index(const OptionSpec& spec, std::string_view word) {
  // Plain string comparison, so case matters: Plain is not plain.
  const auto found = std::find(spec.words.begin(), spec.words.end(), word);
  if (found == spec.words.end()) return std::nullopt;
  return static_cast<std::size_t>(found - spec.words.begin());
}

// The refusal of a value outside its option's words or numbers; nothing when accepted.
std::optional<Refusal> refuse_value(const OptionSpec& spec, std::string_view text) {
  // Part, Image, SandboxRules and GraphicsProfile get their own message lines; every other bad
  // value falls back to the usage text.
  switch (spec.option) {
    case Option::Part:
      if (!parse_unsigned32(text)) return Refusal{"Map part must be a nonnegative integer"};
      return std::nullopt;
    case Option::Image:
      if (!parse_unsigned32(text)) return Refusal{"Image index must be a nonnegative integer"};
      return std::nullopt;
    case Option::SandboxRules:
      // The rejected text is quoted as given; run_main passes the whole line through terminal_text
      // before writing it.
      if (!word_index(spec, text)) return Refusal{"Unknown sandbox rules profile: " + std::string(text)};
      return std::nullopt;
    case Option::GraphicsProfile:
      if (!word_index(spec, text)) return Refusal{"Unsupported stored graphics profile"};
      return std::nullopt;
    default:
      // Options without a word list accept any text here, including an empty string; paths are
      // checked later, by the mode that uses them.
      if (!spec.words.empty() && !word_index(spec, text)) return Refusal{};
      return std::nullopt;
  }
}

// Only called after parse_command_line has checked every value against its words, so index is
// always set when the option is present; the dereference relies on that order.
template <typename Enum>
std::optional<Enum> word_value(const CommandLine& options, Option option) {
  if (!options.has(option)) return std::nullopt;
  const std::optional<std::size_t> index = word_index(option_spec(option), options.value(option));
  return static_cast<Enum>(*index);
}

// Runs only after every value and combination rule passed, so the parse_unsigned32 results
// dereferenced here are known to hold a number.
void set_typed_values(CommandLine& options) {
  if (options.has(Option::Image)) options.image = *parse_unsigned32(options.value(Option::Image));
  if (options.has(Option::Part)) options.part = *parse_unsigned32(options.value(Option::Part));
  options.alpha_addressing = word_value<assets::AlphaAddressing>(options, Option::AlphaAddressing);
  options.kind = word_value<assets::Sg3ImageKind>(options, Option::Kind);
  // Absent options keep the defaults from the CommandLine declaration; only alpha_addressing and
  // kind stay empty when not given.
  options.layer = word_value<maps::RawLayer>(options, Option::Layer).value_or(options.layer);
  options.view = word_value<maps::MapViewMode>(options, Option::View).value_or(options.view);
  options.graphics_profile = word_value<maps::StoredGraphicsProfile>(options, Option::GraphicsProfile)
                                 .value_or(options.graphics_profile);
  // The words start at isolated; the policy enumeration has disabled before it.
  if (const auto policy = word_value<std::uint32_t>(options, Option::FootprintPolicy)) {
    // For example edge-byte is word 1, so the policy gets value 2; isolated, word 0, gets value 1.
    options.footprint_policy = static_cast<maps::FootprintPolicy>(*policy + 1);
  }
  options.sandbox_rules =
      word_value<simulation::RulesProfile>(options, Option::SandboxRules).value_or(options.sandbox_rules);
}

// The 13 lines, each ending with a newline.
void print_usage(std::ostream& err, std::string_view program) {
  // Writes to err, because the usage text is only printed for a refused command line.
  bool first = true;
  for (const std::string_view line : usage_lines) {
    // Usage: is seven characters, so the seven spaces on later lines line the program names up
    // under the first one.
    err << (first ? "Usage: " : "       ") << platform::terminal_text(program) << line << '\n';
    first = false;
  }
}

}  // namespace

std::span<const OptionSpec> option_specs() { return specs; }

// Indexes specs by the enumerator's value; correct only while specs keeps the enumeration's order
// and has option_count rows.
const OptionSpec& option_spec(Option option) { return specs[static_cast<std::size_t>(option)]; }

maps::FootprintPolicy CommandLine::handed_on_footprint_policy() const {
  // Without --multi-tile-preview the Isolated default is never handed on; the rules already refuse
  // --footprint-policy alone, so this only drops the default.
  return has(Option::MultiTilePreview) ? footprint_policy : maps::FootprintPolicy::Disabled;
}

const std::vector<CombinationRule>& combination_rules() {
  // A function-local static: the rules are built on the first call and shared by every later one,
  // and C++ makes that first initialisation happen once even with several threads.
  static const std::vector<CombinationRule> rules = make_rules();
  return rules;
}

bool holds(const CommandLine& options, const OptionTerm& term) {
  // An empty word means presence alone; otherwise the stored text must equal the word exactly.
  return options.has(term.option) && (term.word.empty() || options.value(term.option) == term.word);
}

bool satisfies(const CommandLine& options, const CombinationRule& rule) {
  // A rule whose subject is absent is satisfied, so rules constrain only the options actually
  // given.
  if (!holds(options, rule.subject)) return true;
  // Checked before the requirements so that an empty value fails even when nothing is required, as
  // in the --app-root rule.
  if (rule.value_not_empty && options.value(rule.subject.option).empty()) return false;
  const auto term_holds = [&](const OptionTerm& term) { return holds(options, term); };
  // An AnyOf rule with an empty required list passes; std::any_of alone would return false for it.
  const bool required =
      rule.requirement == Requirement::AllOf
          ? std::all_of(rule.required.begin(), rule.required.end(), term_holds)
          : rule.required.empty() || std::any_of(rule.required.begin(), rule.required.end(), term_holds);
  // Any refused option present fails the rule, whatever its value.
  return required && std::none_of(rule.refused.begin(), rule.refused.end(),
                                  [&](Option option) { return options.has(option); });
}

std::optional<std::uint32_t> parse_unsigned32(std::string_view text) {
  // from_chars takes no sign and no blank for an unsigned type, so only the whole-text and
  // range checks remain.
  std::uint32_t number = 0;
  const char* const end = text.data() + text.size();
  // For example "007" gives 7, and "4294967296" gives result_out_of_range and so nothing.
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars reports an error for empty text anyway; the explicit empty check keeps the rule
  // visible. stop != end refuses trailing text such as "12a".
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// Loops from index 1, skipping the program name; with no arguments or only the name the loop does
// not run, and the combination rules are checked on an empty set.
std::variant<CommandLine, Refusal> parse_command_line(std::span<const std::string_view> arguments) {
  CommandLine options;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const OptionSpec* spec = find_option(arguments[index]);
    if (spec == nullptr) return Refusal{};
    const auto slot = static_cast<std::size_t>(spec->option);
    // A repeated option is refused even when both values agree, so each slot is written at most
    // once.
    if (options.present[slot]) return Refusal{};
    if (spec->takes_value) {
      // A value option as the last argument has no value and gives the usage text.
      if (index + 1 == arguments.size()) return Refusal{};
      // The next argument is taken whatever it looks like, so --data --sg3 makes "--sg3" the data
      // directory rather than an option.
      const std::string_view text = arguments[++index];
      if (std::optional<Refusal> refusal = refuse_value(*spec, text)) return *std::move(refusal);
      options.text[slot] = std::string(text);
    }
    options.present[slot] = true;
  }
  // Only after every argument is read, so a rule can depend on an option given later on the line.
  for (const CombinationRule& rule : combination_rules()) {
    if (!satisfies(options, rule)) return Refusal{};
  }
  set_typed_values(options);
  return options;
}

int run_main(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  // Only when --version is the sole argument; with anything else it reaches the parser, which does
  // not know it and prints the usage text.
  if (arguments.size() == 2 && arguments[1] == "--version") {
    std::string record("Dunmarrow ");
    record.append(version::display).append("\nproject 0.1.0\nrevision ").append(version::revision);
    record.append(" clean\nbuild ").append(version::build_type).append(" ").append(version::target);
    // Like the checks' report: a record lost to a full or closed output is a failure.
    if (!checks::write_report_line(out, record)) {
      // Flushed at once because the program exits with status 1 right after.
      err << "The version could not be written to standard output\n" << std::flush;
      return 1;
    }
    return 0;
  }
  // The menu check reads its own arguments, so nothing else here applies to them.
  if (arguments.size() > 1 && arguments[1] == "--menu-check") return dunmarrow::run_menu_check(arguments, out, err);

  // An empty argument vector gives an empty program name in the usage lines instead of an
  // out-of-range read.
  const std::string_view program = arguments.empty() ? std::string_view{} : arguments[0];
  std::variant<CommandLine, Refusal> parsed = parse_command_line(arguments);
  if (const Refusal* refusal = std::get_if<Refusal>(&parsed)) {
    // An empty refusal line means the usage text; a non-empty one is written alone, without the
    // usage.
    if (refusal->usage()) {
      print_usage(err, program);
    } else {
      err << platform::terminal_text(refusal->line) << '\n';
    }
    // Status 2 marks a refused command line, apart from the status 1 used for failures while
    // running.
    return 2;
  }
  // The mode chosen from the accepted options decides the exit status from here on.
  return start_mode(std::get<CommandLine>(parsed), out, err);
}

}  // namespace dunmarrow::app
