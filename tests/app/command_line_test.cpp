// Parsing the command line: every combination rule met and broken, value words, numbers and
// the order in which failures are reported.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace dunmarrow::app {
namespace {

// An option set written as arguments, in the order the options were added.
class ArgumentSet {
 public:
  bool has(Option option) const { return find(option) != given_.end(); }
  // An empty word in the term matches any value of the option; otherwise the stored value must
  // equal the word exactly.
  bool holds(const OptionTerm& term) const {
    const auto found = find(term.option);
    return found != given_.end() && (term.word.empty() || found->second == term.word);
  }
  // Does nothing when the option is already present, so the first value given wins; an empty word
  // is replaced by a sample value the parser should accept.
  void add(const OptionTerm& term) {
    if (!has(term.option)) given_.emplace_back(term.option, term.word.empty() ? sample_value(term.option) : std::string(term.word));
  }
  // Removes the option's entry; add never stores an option twice, so there is at most one.
  void remove(Option option) {
    given_.erase(std::remove_if(given_.begin(), given_.end(), [&](const auto& item) { return item.first == option; }),
                 given_.end());
  }
  // The option must already be in the set, since the found entry is written through without a
  // check.
  void set(Option option, std::string value) { find_mutable(option)->second = std::move(value); }

  // Adds what the rules require until every rule whose subject holds has its requirements.
  void complete() {
    // Passes repeat until one adds nothing, because an option added for one rule can be the
    // subject of a rule earlier in the list.
    for (bool grew = true; grew;) {
      grew = false;
      for (const CombinationRule& rule : combination_rules()) {
        // A rule whose subject is absent, or present with another word, imposes nothing.
        if (!holds(rule.subject)) continue;
        const auto term_holds = [&](const OptionTerm& term) { return holds(term); };
        // For AllOf, presence is enough: an option already given with a different word is left as
        // it is.
        if (rule.requirement == Requirement::AllOf) {
          for (const OptionTerm& term : rule.required) {
            if (!has(term.option)) {
              add(term);
              grew = true;
            }
          }
        } else if (!rule.required.empty() && std::none_of(rule.required.begin(), rule.required.end(), term_holds)) {
          add(rule.required.front());
          grew = true;
        }
      }
    }
  }

  // The program name comes first, then each option in insertion order; a value is written only
  // when the option takes one, so flags contribute their name alone.
  std::vector<std::string> arguments() const {
    std::vector<std::string> words = {"dunmarrow"};
    for (const auto& [option, value] : given_) {
      words.emplace_back(option_spec(option).name);
      if (option_spec(option).takes_value) words.push_back(value);
    }
    return words;
  }
  // The words joined by single spaces, used in failure messages.
  std::string text() const {
    std::string line;
    for (const std::string& word : arguments()) line += (line.empty() ? "" : " ") + word;
    return line;
  }

 private:
  // Options with listed words take the first word; Part and Image take "0" so that they parse as
  // numbers; any other value option gets "sample" plus its name without the first character, so
  // "--data" becomes "sample-data".
  static std::string sample_value(Option option) {
    const OptionSpec& spec = option_spec(option);
    if (!spec.takes_value) return {};
    if (!spec.words.empty()) return std::string(spec.words.front());
    if (option == Option::Part || option == Option::Image) return "0";
    return "sample" + std::string(spec.name.substr(1));
  }
  // Returns the single entry for the option, or end() when it was never added.
  std::vector<std::pair<Option, std::string>>::const_iterator find(Option option) const {
    return std::find_if(given_.begin(), given_.end(), [&](const auto& item) { return item.first == option; });
  }
  std::vector<std::pair<Option, std::string>>::iterator find_mutable(Option option) {
    return std::find_if(given_.begin(), given_.end(), [&](const auto& item) { return item.first == option; });
  }
  // Pairs of option and value in the order added, at most one per option because add checks has
  // first.
  std::vector<std::pair<Option, std::string>> given_;
};

// The views borrow from words, which outlives the call.
std::variant<CommandLine, Refusal> parse(const std::vector<std::string>& words) {
  const std::vector<std::string_view> views(words.begin(), words.end());
  return parse_command_line(views);
}

bool accepted(const ArgumentSet& set) { return std::holds_alternative<CommandLine>(parse(set.arguments())); }

// True only for a refusal whose usage() reports true, not for one with its own message line.
bool refused_with_usage(const ArgumentSet& set) {
  const auto result = parse(set.arguments());
  return std::holds_alternative<Refusal>(result) && std::get<Refusal>(result).usage();
}

// Starts from the subject alone and completes it, so the set meets this rule and every rule that
// what was added brings in.
ArgumentSet met(const CombinationRule& rule) {
  ArgumentSet set;
  set.add(rule.subject);
  set.complete();
  return set;
}

// The subject's option name, followed by a space and its word when the rule names one, for example
// "--view textured".
std::string describe(const CombinationRule& rule) {
  return std::string(option_spec(rule.subject.option).name) + (rule.subject.word.empty() ? "" : " ") +
         std::string(rule.subject.word);
}

// Every rule, with just its subject and what the rules demand, must be accepted.
TEST(CombinationRules, EachRuleMetIsAccepted) {
  for (const CombinationRule& rule : combination_rules()) {
    const ArgumentSet set = met(rule);
    EXPECT_TRUE(accepted(set)) << describe(rule) << ": " << set.text();
  }
}

// Each way of breaking a rule must be refused with the usage text.
TEST(CombinationRules, EachRequirementMissingIsRefused) {
  for (const CombinationRule& rule : combination_rules()) {
    // For AllOf, dropping any single required option breaks the rule.
    if (rule.requirement == Requirement::AllOf) {
      for (const OptionTerm& term : rule.required) {
        ArgumentSet set = met(rule);
        set.remove(term.option);
        EXPECT_TRUE(refused_with_usage(set)) << describe(rule) << ": " << set.text();
      }
    } else if (!rule.required.empty()) {
      // For the other requirement every term must be dropped; the subject's own option is kept,
      // because removing it would stop the rule from applying at all.
      ArgumentSet set = met(rule);
      for (const OptionTerm& term : rule.required) {
        if (term.option != rule.subject.option) set.remove(term.option);
      }
      EXPECT_TRUE(refused_with_usage(set)) << describe(rule) << ": " << set.text();
    }
    // A required value word is not met by any other word of the option.
    for (const OptionTerm& term : rule.required) {
      if (term.word.empty()) continue;
      // Each listed word of the option other than the required one is put in its place.
      for (const std::string_view other : option_spec(term.option).words) {
        if (other == term.word) continue;
        ArgumentSet set = met(rule);
        set.set(term.option, std::string(other));
        EXPECT_TRUE(refused_with_usage(set)) << describe(rule) << ": " << set.text();
      }
    }
    // An empty value for the subject is refused when the rule demands one.
    if (rule.value_not_empty) {
      ArgumentSet set = met(rule);
      set.set(rule.subject.option, "");
      EXPECT_TRUE(refused_with_usage(set)) << describe(rule) << ": " << set.text();
    }
  }
}

// Adding a refused companion must make the line fail.
TEST(CombinationRules, EachRefusedCompanionIsRefused) {
  for (const CombinationRule& rule : combination_rules()) {
    for (const Option companion : rule.refused) {
      ArgumentSet set = met(rule);
      set.add({companion});
      // Completing again meets the companion's own requirements, so the refusal comes from the
      // conflict and not from something the companion lacks.
      set.complete();
      EXPECT_TRUE(refused_with_usage(set)) << describe(rule) << " with " << option_spec(companion).name << ": "
                                           << set.text();
    }
  }
}

TEST(CombinationRules, EveryOptionIsNamedOnce) {
  // Checked first, so that indexing the specs by position lines up with the enumeration.
  ASSERT_EQ(option_specs().size(), option_count);
  std::size_t flags = 0;
  for (std::size_t index = 0; index < option_specs().size(); ++index) {
    const OptionSpec& spec = option_specs()[index];
    // Each spec sits at the index of its own enumeration value, so option_spec can look one up by
    // position.
    EXPECT_EQ(static_cast<std::size_t>(spec.option), index);
    EXPECT_EQ(spec.name.substr(0, 2), "--");
    flags += spec.takes_value ? 0 : 1;
  }
  // Eleven specs take no value; adding or removing a flag must change this count.
  EXPECT_EQ(flags, 11u);
}

// Wraps the words so each case in the list below reads as one braced row; {{}} is the program name
// alone.
struct Accepted {
  std::vector<std::string> arguments;
};

TEST(ParseCommandLine, AcceptsTheDocumentedModesWithTheirValues) {
  // Copied into a std::string so that it can stand in the lists of words.
  const std::string slot8(maps::stored_graphics_slot8_profile);
  const std::vector<Accepted> lines = {
      {{}},
      {{"--data", "d"}},
      {{"--app-root", "app"}},
      {{"--preview", "x.png"}},
      {{"--sg3", "a.sg3", "--image", "3", "--ignore-alpha"}},
      {{"--sg3", "a.sg3", "--image", "3", "--alpha-addressing", "legacy"}},
      {{"--data", "d", "--browse-assets", "--kind", "isometric", "--ignore-alpha"}},
      {{"--data", "d", "--scene", "s.json"}},
      {{"--data", "d", "--map-debug", "m.map", "--part", "1", "--layer", "objects_raw", "--view", "semantic"}},
      {{"--data", "d", "--map-debug", "m.map", "--view", "textured", "--terrain-bindings", "b.json"}},
      {{"--data", "d", "--browse-maps", "--view", "stored-graphics", "--graphics-profile", slot8, "--multi-tile-preview"}},
      {{"--data", "d", "--list-maps"}},
      {{"--data", "d", "--list-maps", "--report-json"}},
      {{"--data", "d", "--map-debug", "m.map", "--view", "stored-graphics", "--graphics-profile", slot8,
        "--multi-tile-preview", "--footprint-policy", "edge-byte", "--render-check", "--report-json"}},
      {{"--data", "d", "--sandbox", "m.map", "--sandbox-rules", "sandbox-industry-v5", "--sandbox-demo",
        "--sandbox-visuals", "w.json", "--building-visuals", "b.json", "--road-visuals", "r.json", "--sandbox-check",
        "--sandbox-resume-check", "--report-json"}},
      {{"--data", "d", "--sandbox", "m.map", "--sandbox-save", "s.json"}},
      {{"--data", "d", "--load-sandbox", "s.json", "--road-visuals", "r.json"}},
      {{"--data", "d", "--sandbox", "m.map", "--sandbox-rules", "sandbox-production-v2", "--sandbox-routing-check",
        "--report-json"}},
      // A value is taken as it stands, even when it looks like an option.
      {{"--data", "d", "--sandbox", "--list-maps"}},
  };
  // Each case gets the program name as its first word, as a real argument vector has.
  for (const Accepted& line : lines) {
    std::vector<std::string> words = {"dunmarrow"};
    words.insert(words.end(), line.arguments.begin(), line.arguments.end());
    EXPECT_TRUE(std::holds_alternative<CommandLine>(parse(words))) << ::testing::PrintToString(line.arguments);
  }
}

// Values are converted: "007" becomes 7, and "d/./x" is kept as written, not normalised.
TEST(ParseCommandLine, TurnsValueWordsIntoTheirEnumerations) {
  const auto result = parse({"dunmarrow", "--data", "d/./x", "--map-debug", "m.map", "--part", "007", "--layer",
                             "objects_raw", "--view", "stored-graphics", "--graphics-profile",
                             std::string(maps::stored_graphics_slot8_profile), "--multi-tile-preview",
                             "--footprint-policy", "edge-byte-4x4"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(result));
  const CommandLine& options = std::get<CommandLine>(result);
  EXPECT_EQ(options.value(Option::Data), "d/./x");
  EXPECT_EQ(options.part, 7u);
  EXPECT_EQ(options.layer, maps::RawLayer::ObjectsRaw);
  EXPECT_EQ(options.view, maps::MapViewMode::StoredGraphicsPreview);
  EXPECT_EQ(options.graphics_profile, maps::StoredGraphicsProfile::Slot8RuntimeTable);
  EXPECT_EQ(options.footprint_policy, maps::FootprintPolicy::EdgeByte4x4);
  EXPECT_EQ(options.handed_on_footprint_policy(), maps::FootprintPolicy::EdgeByte4x4);

  // With only --map-debug, each value takes its default and the handed-on footprint policy is
  // Disabled.
  const auto defaults = parse({"dunmarrow", "--data", "d", "--map-debug", "m.map"});
  ASSERT_TRUE(std::holds_alternative<CommandLine>(defaults));
  const CommandLine& plain = std::get<CommandLine>(defaults);
  EXPECT_EQ(plain.part, 0u);
  EXPECT_EQ(plain.layer, maps::RawLayer::TerrainRaw);
  EXPECT_EQ(plain.view, maps::MapViewMode::StorageRaw);
  EXPECT_EQ(plain.graphics_profile, maps::StoredGraphicsProfile::RuntimeTable);
  EXPECT_EQ(plain.handed_on_footprint_policy(), maps::FootprintPolicy::Disabled);

  // Each row gives the words and the expected alpha addressing, image kind and sandbox rules;
  // empty optionals mean the option was not given.
  struct Word {
    std::vector<std::string> arguments;
    std::optional<assets::AlphaAddressing> alpha;
    std::optional<assets::Sg3ImageKind> kind;
    simulation::RulesProfile rules;
  };
  const std::vector<Word> words = {
      {{"--sg3", "a", "--image", "4294967295", "--alpha-addressing", "spec"}, assets::AlphaAddressing::Spec, {}, {}},
      {{"--sg3", "a", "--image", "0", "--alpha-addressing", "contiguous"}, assets::AlphaAddressing::Contiguous, {}, {}},
      {{"--data", "d", "--browse-assets", "--kind", "plain"}, {}, assets::Sg3ImageKind::Plain, {}},
      {{"--data", "d", "--browse-assets", "--kind", "sprite"}, {}, assets::Sg3ImageKind::Sprite, {}},
      {{"--data", "d", "--sandbox", "m"}, {}, {}, simulation::RulesProfile::LogisticsV1},
      {{"--data", "d", "--sandbox", "m", "--sandbox-rules", "sandbox-household-v3"}, {}, {}, simulation::RulesProfile::HouseholdV3},
      {{"--data", "d", "--sandbox", "m", "--sandbox-rules", "sandbox-settlement-v4"}, {}, {}, simulation::RulesProfile::SettlementV4},
  };
  // Each row must parse, and all three fields are compared, not just the one the row sets.
  for (const Word& word : words) {
    std::vector<std::string> arguments = {"dunmarrow"};
    arguments.insert(arguments.end(), word.arguments.begin(), word.arguments.end());
    const auto parsed = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << ::testing::PrintToString(word.arguments);
    EXPECT_EQ(std::get<CommandLine>(parsed).alpha_addressing, word.alpha);
    EXPECT_EQ(std::get<CommandLine>(parsed).kind, word.kind);
    EXPECT_EQ(std::get<CommandLine>(parsed).sandbox_rules, word.rules);
  }
  // The largest unsigned 32-bit value, 4294967295, is accepted as an image index.
  EXPECT_EQ(std::get<CommandLine>(parse({"dunmarrow", "--sg3", "a", "--image", "4294967295"})).image, 4294967295u);
}

// Only ASCII digits with no sign, space, exponent, prefix or point are taken; leading zeros are
// any number long; 4294967295 fits and 4294967296 is refused.
TEST(ParseUnsigned32, TakesWholeDecimalNumbersOnly) {
  EXPECT_EQ(parse_unsigned32("0"), 0u);
  EXPECT_EQ(parse_unsigned32("007"), 7u);
  EXPECT_EQ(parse_unsigned32("4294967295"), 4294967295u);
  EXPECT_EQ(parse_unsigned32("00000000000000000000001"), 1u);
  for (const std::string_view refused : {"", " 7", "7 ", "+1", "-1", "-0", "4294967296", "99999999999999999999", "1e3",
                                         "0x1", "1.0", "\xef\xbc\x97"}) {
    EXPECT_EQ(parse_unsigned32(refused), std::nullopt) << "'" << refused << "'";
  }
}

struct Refused {
  std::vector<std::string> arguments;
  // An empty line stands for the usage text rather than a specific message.
  std::string line;  // empty: the usage text
};

// Unknown, misspelled, repeated and value-less options give the usage text; bad numbers and
// profiles give their own line.
TEST(ParseCommandLine, RefusesWithTheFirstFailingArgument) {
  const std::vector<Refused> cases = {
      {{"--bogus"}, ""},
      {{"--Data", "d"}, ""},
      {{"--data=d"}, ""},
      {{"--version", "--data", "d"}, ""},
      {{"--data", "d", "--menu-check"}, ""},
      {{"--data", "d", "--data", "d"}, ""},
      {{"--list-maps", "--list-maps", "--data", "d"}, ""},
      {{"--data"}, ""},
      {{"--data", "d", "--sandbox"}, ""},
      {{"--data", "d", "--map-debug", "m", "--view", "Storage"}, ""},
      {{"--data", "d", "--map-debug", "m", "--view", "stored"}, ""},
      {{"--data", "d", "--map-debug", "m", "--layer", "terrain"}, ""},
      {{"--data", "d", "--browse-assets", "--kind", "Plain"}, ""},
      {{"--sg3", "a", "--image", "0", "--alpha-addressing", ""}, ""},
      {{"--footprint-policy", "edge_byte"}, ""},
      {{"--sandbox-rules", "sandbox-logistics-V1"}, "Unknown sandbox rules profile: sandbox-logistics-V1"},
      {{"--sandbox-rules", ""}, "Unknown sandbox rules profile: "},
      {{"--graphics-profile", "slot8"}, "Unsupported stored graphics profile"},
      {{"--part", "-1"}, "Map part must be a nonnegative integer"},
      {{"--part", "+1"}, "Map part must be a nonnegative integer"},
      {{"--part", ""}, "Map part must be a nonnegative integer"},
      {{"--part", "4294967296"}, "Map part must be a nonnegative integer"},
      {{"--image", " 7"}, "Image index must be a nonnegative integer"},
      // The first failure decides, and combinations are checked only after every argument.
      {{"--part", "-1", "--bogus"}, "Map part must be a nonnegative integer"},
      {{"--bogus", "--part", "-1"}, ""},
      {{"--image", "x", "--part", "y"}, "Image index must be a nonnegative integer"},
      {{"--list-maps", "--part", "x"}, "Map part must be a nonnegative integer"},
      {{"--data", "d", "--data", "d", "--part", "x"}, ""},
      {{"--part", "1", "--part", "x"}, ""},
      {{"--sandbox-rules", "bad", "--graphics-profile", "bad"}, "Unknown sandbox rules profile: bad"},
      // Combinations named in the rules.
      {{"--data", "d", "--sandbox", "m", "--sandbox-routing-check", "--report-json"}, ""},
      {{"--data", "d", "--sandbox", "m", "--sandbox-rules", "sandbox-industry-v5", "--sandbox-routing-check",
        "--report-json"}, ""},
      {{"--data", "d", "--map-debug", "m", "--view", "textured"}, ""},
      {{"--data", "d", "--map-debug", "m", "--graphics-profile", std::string(maps::stored_graphics_base_profile)}, ""},
      {{"--app-root", "a", "--preview", "x.png"}, ""},
      {{"--app-root", ""}, ""},
      {{"--data", "d", "--list-maps", "--view", "storage"}, ""},
      {{"--report-json"}, ""},
  };
  // A case must first be refused, then its line must match exactly; a parse that succeeds stops
  // the test there.
  for (const Refused& refused : cases) {
    std::vector<std::string> arguments = {"dunmarrow"};
    arguments.insert(arguments.end(), refused.arguments.begin(), refused.arguments.end());
    const auto result = parse(arguments);
    ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << ::testing::PrintToString(refused.arguments);
    EXPECT_EQ(std::get<Refusal>(result).line, refused.line) << ::testing::PrintToString(refused.arguments);
  }
}

}  // namespace
}  // namespace dunmarrow::app
