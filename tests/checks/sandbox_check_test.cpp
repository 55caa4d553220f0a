// The sandbox check and the routing check end to end: the real sandbox view on a synthetic
// 84 x 84 map whose playable cells are all buildable, in a hidden software-rendered window.
#include "checks/sandbox_check.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "fixtures/visual_profiles.h"
#include "maps/stored_map_session.h"
#include "persistence/save_reader.h"
#include "sandbox/sandbox_view.h"
#include "support/headless_sdl.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace dunmarrow::checks {
namespace {

namespace fs = std::filesystem;
using dunmarrow::testing::ScopedEnvironment;
using simulation::RulesProfile;

// The result of one check run as the program would see it. A status of -1 means the run never
// returned a status.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Golden report lines. They come from the simulation's rules and the demo layout on the
// synthetic map; when either changes on purpose, run the failing case and take its line.
constexpr const char* resume_on =
    R"("resume":{"continued_equal":true,"direct_equal":true,"fresh_world":true,"reparsed":true,"requested":true,"saved":true})";
// Without resume every flag in the resume object is false except continued_equal, which holds
// whether or not a resume took place.
constexpr const char* resume_off =
    R"("resume":{"continued_equal":true,"direct_equal":false,"fresh_world":false,"reparsed":false,"requested":false,"saved":false})";

// Builds the logistics golden line with the given resume object spliced between "produced" and
// "returned", which keeps the report's keys in alphabetical order.
std::string logistics_line(const char* resume) {
  return std::string(R"({"courier_cargo":1,"delivered":true,"demo_origin":[111,74],"frames_rendered":true,)"
                     R"("goods_balance_valid":true,"map":"Maps/Synthetic.map","produced":7,)") +
         resume +
         R"(,"returned":true,"returning":true,"schema":"dunmarrow-sandbox-check-v1","ticks":700,)"
         R"("warehouse_stock":6,"workshop_stock":0})";
}

// Fixture for end-to-end runs on the real sandbox view. The checks create their folders under
// temp_parent, and the fixture inspects them there.
class SandboxCheckTest : public ::testing::Test {
 protected:
  // temp_parent must exist before any test runs, because temp_entries iterates it and a directory
  // iterator on a missing folder throws.
  SandboxCheckTest() { fs::create_directories(temp_parent()); }

  // The same all-buildable synthetic folder as in the pass-level tests, written under temp/game.
  static fixtures::SyntheticDataFolder write_folder(const fs::path& root) {
    fixtures::SyntheticDataOptions options;
    options.all_buildable = true;
    return fixtures::write_synthetic_data_folder(root, options);
  }

  // The checks' own folders go here, so that a test can see every one of them.
  fs::path temp_parent() const { return temp.path() / "tmp"; }

  // Fixed folder number 7, so a run's folder name is predictable, for example
  // dunmarrow-resume-check-7 or dunmarrow-routing-check-7 under temp_parent.
  CheckSeams seams() const {
    CheckSeams made;
    made.temp_parent = temp_parent();
    made.folder_number = [] { return 7u; };
    return made;
  }

  // A request for the synthetic folder and map with the given rules and resume flag and no visual
  // profiles.
  SandboxCheckRequest request(RulesProfile rules, bool resume) const {
    SandboxCheckRequest made;
    made.data_folder = folder.root;
    made.map = folder.map_path.string();
    made.rules = rules;
    made.resume = resume;
    return made;
  }

  // Runs the check and captures its status and both streams, so tests compare exact text.
  static Outcome run(const SandboxCheckRequest& request, const CheckSeams& seams) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.status = run_sandbox_check(request, out, err, seams);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
  }

  // Same capture for the routing check, which takes the folder and map directly instead of a
  // request.
  Outcome run_routing(const CheckSeams& seams) const {
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.status = run_sandbox_routing_check(folder.root, folder.map_path.string(), out, err, seams);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
  }

  // Lists only the direct children of temp_parent. An empty list after a run proves the check
  // removed the folder it made.
  std::vector<fs::path> temp_entries() const {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp_parent())) {
      entries.push_back(entry.path());
    }
    return entries;
  }

  // Replaces the map by one whose cells all carry an object, so nothing is buildable.
  void make_map_unbuildable() const {
    // Keeps the declared size, terrain, graphics ids and candidate bytes, so only the object layer
    // differs from the original map. The result is written over the same map path.
    fixtures::MapPartDescription part;
    part.declared_size = folder.declared_size;
    part.terrain = folder.terrain;
    part.objects.assign(folder.objects.size(), 2);
    part.graphics_ids = folder.graphics_ids;
    part.candidate_bytes = folder.candidate_bytes;
    fixtures::write_map_file(folder.root / folder.map_path, fixtures::write_standalone_map(part));
  }

  dunmarrow::testing::TempDir temp;
  fixtures::SyntheticDataFolder folder = write_folder(temp.path() / "game");
};

// A profile, the pass at which its run saves and restores the world, and the exact report line it
// must print.
struct GoldenCase {
  RulesProfile rules;
  std::uint64_t resume_pass;
  std::string line;
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << simulation::rules_profile_name(c.rules); }

// on is a std::string because operator+ cannot join two string literals; each line is concatenated
// through it.
std::vector<GoldenCase> golden_cases() {
  const std::string on(resume_on);
  return {
      {RulesProfile::LogisticsV1, 200, logistics_line(resume_on)},
      {RulesProfile::ProductionV2, 1000,
       R"({"clay_delivered":true,"clay_extracted_total":30,"clay_source_output":0,)"
       R"("courier_a":{"cargo_clay":1,"edge_progress":1,"phase":"Delivering","reserved":1},)"
       R"("courier_b":{"cargo_pottery":1,"edge_progress":1,"phase":"Delivering","reserved":1},)"
       R"("demo_origin":[110,75],"frames_rendered":true,"frames_with_two_couriers":151,)"
       R"("goods_balance_valid":true,"map":"Maps/Synthetic.map","pottery_active_recipe_clay":0,)"
       R"("pottery_completed_total":14,"pottery_courier_returned":true,"pottery_delivered":true,)"
       R"("pottery_input_clay":1,"pottery_input_reserved":1,"pottery_output":0,"pottery_processed":true,)"
       R"("pottery_recipe_progress":0,)" +
           on +
           R"(,"rules":"sandbox-production-v2","schema":"dunmarrow-sandbox-check-v2","ticks":3000,)"
           R"("warehouse_pottery":13,"warehouse_reserved":1})"},
      {RulesProfile::HouseholdV3, 1000,
       R"({"consumed_total":6,"demo_origin":[109,76],"frames_rendered":true,"frames_with_three_couriers":151,)"
       R"("fulfilled_demand":6,"goods_balance_valid":true,"house_delivered":true,"household_pottery":7,)"
       R"("household_reserved":0,"map":"Maps/Synthetic.map","missed_demand":1,"pottery_completed_total":14,)" +
           on +
           R"(,"rules":"sandbox-household-v3","schema":"dunmarrow-sandbox-check-v3","supplier_cargo":0,)"
           R"("ticks":3000,"warehouse_pottery":0})"},
      {RulesProfile::SettlementV4, 1000,
       R"({"demo_origin":[108,77],"distinct_consumed":3,"distinct_supplied":3,"frames_rendered":true,)"
       R"("frames_with_three_couriers":301,"goods_balance_valid":true,"houses":[)"
       R"({"arrivals":10,"consumed":10,"demand_progress":0,"fulfilled":10,"id":4,"missed":5,"position":[118,77],"pottery":0,"reserved":0},)"
       R"({"arrivals":9,"consumed":9,"demand_progress":0,"fulfilled":9,"id":5,"missed":6,"position":[117,76],"pottery":0,"reserved":0},)"
       R"({"arrivals":9,"consumed":9,"demand_progress":0,"fulfilled":9,"id":6,"missed":6,"position":[117,78],"pottery":0,"reserved":0}],)"
       R"("last_dispatched_household":4,"map":"Maps/Synthetic.map","pottery_completed_total":29,)" +
           on +
           R"(,"rules":"sandbox-settlement-v4","schema":"dunmarrow-sandbox-check-v4","supplier_target":null,)"
           R"("ticks":6000})"},
      {RulesProfile::IndustryV5, 1000,
       R"({"clay_extracted_total":160,"courier_arrivals":[79,39,77,79,38],"demo_origin":[108,77],)"
       R"("depth_painter":{"manual_visual_review":false,"mode":"unified","sandbox_before_stored_count":31,)"
       R"("sandbox_items":31,"stored_before_sandbox_count":467,"stored_items_visited":3612,"stored_order_builds":1},)"
       R"("distinct_consumed":3,"distinct_supplied":3,"frames_rendered":true,"frames_with_five_couriers":401,)"
       R"("goods_balance_valid":true,"houses":[{"arrivals":26,"consumed":20,"fulfilled":20,"id":4,"missed":0},)"
       R"({"arrivals":26,"consumed":19,"fulfilled":19,"id":5,"missed":1},)"
       R"({"arrivals":25,"consumed":19,"fulfilled":19,"id":6,"missed":1}],)"
       R"("map":"Maps/Synthetic.map","pottery_completed_total":78,"producers":[)"
       R"({"clay_extracted":80,"id":1,"input_clay":0,"kind":"ClaySource","output":0,"recipes_completed":0},)"
       R"({"clay_extracted":0,"id":2,"input_clay":0,"kind":"Pottery","output":0,"recipes_completed":39},)"
       R"({"clay_extracted":80,"id":8,"input_clay":0,"kind":"ClaySource","output":0,"recipes_completed":0},)"
       R"({"clay_extracted":0,"id":9,"input_clay":0,"kind":"Pottery","output":0,"recipes_completed":39}],)" +
           on +
           R"(,"rules":"sandbox-industry-v5","schema":"dunmarrow-sandbox-check-v5","ticks":8000,)"
           R"("warehouse_pottery":0,"warehouse_reserved":1})"},
  };
}

class SandboxCheckGoldenTest : public SandboxCheckTest,
                               public ::testing::WithParamInterface<GoldenCase> {};

// The full-length run of each profile with its resume: the only runs long enough for the
// golden lines, so the save's tick and the folder's removal are checked on them too.
TEST_P(SandboxCheckGoldenTest, ReportsItsGoldenLineAndResumesFromTheSaveAfterTheResumePass) {
  // The save lands in the run's own folder, named with the fixture's folder number 7.
  const GoldenCase& c = GetParam();
  CheckSeams hooks = seams();
  const fs::path save = temp_parent() / "dunmarrow-resume-check-7" / "resume.json";
  std::optional<std::uint64_t> saved_ticks;
  // Reads the save just before the pass after the resume pass, while the run's folder still
  // exists. For logistics, with resume pass 200, the save must hold 201 ticks.
  hooks.before_pass = [&](std::uint64_t pass) {
    if (pass == c.resume_pass + 1) saved_ticks = persistence::read_save(save).snapshot.ticks;
  };
  const Outcome outcome = run(request(c.rules, true), hooks);
  EXPECT_EQ(outcome.out, c.line + "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  // An unset optional would also fail this comparison, so the hook must have fired too.
  EXPECT_EQ(saved_ticks, c.resume_pass + 1);
  // After a successful run the resume folder is gone.
  EXPECT_TRUE(temp_entries().empty());
}

// gtest names may not contain '-', so the profile name's dashes become underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, SandboxCheckGoldenTest, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           std::string name(simulation::rules_profile_name(info.param.rules));
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Without resume the check never asks for a folder number, creates no folder, and prints the
// logistics line with the all-false resume object.
TEST_F(SandboxCheckTest, WithoutResumeNoFolderIsMadeAndOnlyTheResumeObjectDiffers) {
  CheckSeams hooks = seams();
  bool numbered = false;
  hooks.folder_number = [&numbered] {
    numbered = true;
    return 7u;
  };
  const Outcome outcome = run(request(RulesProfile::LogisticsV1, false), hooks);
  EXPECT_EQ(outcome.out, logistics_line(resume_off) + "\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(numbered);
  EXPECT_TRUE(temp_entries().empty());
}

// The entry point is called with empty seams, so it picks the system temporary folder itself. The
// output must still match the fixture's golden line.
TEST_F(SandboxCheckTest, TheProgramsEntryPointUsesTheSystemTemporaryFolder) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = dunmarrow::run_sandbox_check(folder.root, folder.map_path.string(),
                                                  RulesProfile::LogisticsV1, true, {}, {}, {}, out, err);
  EXPECT_EQ(out.str(), logistics_line(resume_on) + "\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(status, 0);
}

// The industry profile with walker, building and road visual profiles must keep the same world
// values as the golden industry line. Each visual section reports its simulation compared with the
// control world.
TEST_F(SandboxCheckTest, IndustryReportsEveryVisualProfileAndItsControlWorld) {
  const fixtures::VisualProfileFiles profiles = fixtures::write_visual_profiles(folder.root, temp.path());
  SandboxCheckRequest with_profiles = request(RulesProfile::IndustryV5, false);
  with_profiles.walker_profile = profiles.walker;
  with_profiles.building_profile = profiles.building;
  with_profiles.road_profile = profiles.road;
  const Outcome outcome = run(with_profiles, seams());
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  // Same world values as without profiles; the drawing counters are those of the fixture's
  // two sprites and two tiles.
  EXPECT_EQ(outcome.out,
      R"({"building_visuals":{"configured_roles":["pottery","warehouse"],"decoded_unique_assets":2,)"
      R"("draws_by_role":{"clay_source":0,"household":0,"pottery":802,"warehouse":401},)"
      R"("manual_visual_review":false,"placeholder_fallbacks_by_role":{"clay_source":802,)"
      R"("household":1203,"pottery":0,"warehouse":0},"simulation_equal_to_control":true,)"
      R"("texture_uploads":2},"clay_extracted_total":160,"courier_arrivals":[79,39,77,79,38],)"
      R"("demo_origin":[108,77],"depth_painter":{"manual_visual_review":false,"mode":"unified",)"
      R"("sandbox_before_stored_count":31,"sandbox_items":31,"stored_before_sandbox_count":467,)"
      R"("stored_items_visited":3612,"stored_order_builds":1},"distinct_consumed":3,)"
      R"("distinct_supplied":3,"frames_rendered":true,"frames_with_five_couriers":401,)"
      R"("goods_balance_valid":true,"houses":[{"arrivals":26,"consumed":20,"fulfilled":20,"id":4,)"
      R"("missed":0},{"arrivals":26,"consumed":19,"fulfilled":19,"id":5,"missed":1},{"arrivals":25,)"
      R"("consumed":19,"fulfilled":19,"id":6,"missed":1}],"map":"Maps/Synthetic.map",)"
      R"("pottery_completed_total":78,"producers":[{"clay_extracted":80,"id":1,"input_clay":0,)"
      R"("kind":"ClaySource","output":0,"recipes_completed":0},{"clay_extracted":0,"id":2,"input_clay":0,)"
      R"("kind":"Pottery","output":0,"recipes_completed":39},{"clay_extracted":80,"id":8,"input_clay":0,)"
      R"("kind":"ClaySource","output":0,"recipes_completed":0},{"clay_extracted":0,"id":9,"input_clay":0,)"
      R"("kind":"Pottery","output":0,"recipes_completed":39}],"resume":{"continued_equal":true,)"
      R"("direct_equal":false,"fresh_world":false,"reparsed":false,"requested":false,"saved":false},)"
      R"("road_visuals":{"configured":true,"configured_masks":[5,10],"draws":2807,"fallback_draws":11,)"
      R"("manual_visual_review":false,"masks_seen":[5,6,7,9,10,11,14,15],)"
      R"("simulation_equal_to_control":true,"texture_uploads":2,"unique_assets":2},)"
      R"("rules":"sandbox-industry-v5","schema":"dunmarrow-sandbox-check-v5","ticks":8000,)"
      R"("walker":{"configured_directions":["pos_x","neg_x"],"decode_errors":0,"decoded_asset_count":2,)"
      R"("decoded_frame_assets":[{"archive":"DATA/Curated.sg3","physical_image_index":1},)"
      R"({"archive":"DATA/Curated.sg3","physical_image_index":2}],"invalid_edge_fallbacks":0,)"
      R"("manual_visual_review":false,"moving_directions_drawn":["pos_x","neg_x"],)"
      R"("save_resume_equal":null,"simulation_neutral":true,"texture_uploads":2,)"
      R"("unmapped_directions":["pos_y","neg_y"],"unmapped_fallbacks":491},)"
      R"("walker_visuals":{"configured_roles":["clay","pottery","household"],)"
      R"("manual_visual_review":false,"roles":{"clay":{"configured":true,)"
      R"("directions_configured":["pos_x","neg_x"],"directions_drawn":["pos_x","neg_x"],"draws":644,)"
      R"("fallback_invalid_edge":0,"fallback_unmapped":158},"household":{"configured":true,)"
      R"("directions_configured":["pos_y","neg_y"],"directions_drawn":["pos_y","neg_y"],"draws":144,)"
      R"("fallback_invalid_edge":0,"fallback_unmapped":257},"pottery":{"configured":true,)"
      R"("directions_configured":["pos_x","neg_x"],"directions_drawn":["pos_x","neg_x"],"draws":726,)"
      R"("fallback_invalid_edge":0,"fallback_unmapped":76}},"save_resume_equal":null,"schema_version":2,)"
      R"("simulation_equal_to_control":true,"texture_uploads":2,"unique_assets":2},"warehouse_pottery":0,)"
      R"("warehouse_reserved":1})" "\n");
  // All folders made for the control world and the run are removed.
  EXPECT_TRUE(temp_entries().empty());
}

// One logistics run with some visual profiles attached, and the status and streams it must
// produce.
struct LogisticsProfileCase {
  const char* name;
  bool walker;
  bool building;
  bool road;
  int status;
  std::string out;
  std::string err;
};

// Logistics rejects walker and building profiles before printing any report, but accepts a road
// profile and prints its usual line.
TEST_F(SandboxCheckTest, LogisticsRefusesWalkerAndBuildingProfilesAndTakesARoadProfile) {
  const fixtures::VisualProfileFiles profiles = fixtures::write_visual_profiles(folder.root, temp.path());
  const LogisticsProfileCase cases[] = {
      {"walker", true, false, false, 1, "",
       "Sandbox check failed: walker visuals require a production sandbox profile\n"},
      {"building", false, true, false, 1, "",
       "Sandbox check failed: Pottery visuals require a production sandbox profile\n"},
      // The road profile adds only the control world, which the logistics report leaves out.
      {"road", false, false, true, 0, logistics_line(resume_on) + "\n", ""},
  };
  // All three cases share the fixture, so each one must leave temp_parent empty for the next.
  for (const LogisticsProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxCheckRequest given = request(RulesProfile::LogisticsV1, true);
    if (c.walker) given.walker_profile = profiles.walker;
    if (c.building) given.building_profile = profiles.building;
    if (c.road) given.road_profile = profiles.road;
    const Outcome outcome = run(given, seams());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_TRUE(temp_entries().empty());
  }
}

// Failures found before the simulation starts print no report, only one line on err, and leave no
// folder behind.
TEST_F(SandboxCheckTest, AMapWithoutADemoPlaceOrAMissingMapPrintsNoReport) {
  SandboxCheckRequest elsewhere = request(RulesProfile::LogisticsV1, true);
  elsewhere.map = "Maps/Missing.map";
  const Outcome missing = run(elsewhere, seams());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Sandbox check failed: map file is missing or escapes data directory: Maps/Missing.map\n");

  // From here on the map has no buildable row, so both the sandbox check and the routing check
  // fail while searching for a demo row.
  make_map_unbuildable();
  const Outcome outcome = run(request(RulesProfile::ProductionV2, true), seams());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Sandbox check failed: no suitable straight sandbox-buildable row for demo\n");
  EXPECT_TRUE(temp_entries().empty());

  const Outcome routing = run_routing(seams());
  EXPECT_EQ(routing.status, 1);
  EXPECT_EQ(routing.out, "");
  EXPECT_EQ(routing.err, "Sandbox routing check failed: no suitable straight sandbox-buildable row for demo\n");
  EXPECT_TRUE(temp_entries().empty());
}

// fail_frame fails every frame it is asked about, but it must be asked only once. The report is
// still printed, and it differs from the golden line only in frames_rendered.
TEST_F(SandboxCheckTest, AFailedFirstFrameStillPrintsTheReportAndFails) {
  CheckSeams hooks = seams();
  std::vector<std::uint64_t> asked;
  hooks.fail_frame = [&asked](std::uint64_t pass) {
    asked.push_back(pass);
    return true;
  };
  const Outcome outcome = run(request(RulesProfile::LogisticsV1, true), hooks);
  std::string line = logistics_line(resume_on);
  // 22 is the length of "frames_rendered":true including its quotes, so exactly that key and value
  // are replaced.
  line.replace(line.find(R"("frames_rendered":true)"), 22, R"("frames_rendered":false)");
  EXPECT_EQ(outcome.out, line + "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  // Once a drawing failed no further frame is drawn.
  EXPECT_EQ(asked, std::vector<std::uint64_t>{0});
  EXPECT_TRUE(temp_entries().empty());
}

// Folder 7 already exists with foreign content. The run must skip that name, take 8, and on
// failure remove folder 8 while leaving folder 7 and its file as they were.
TEST_F(SandboxCheckTest, AFailureRemovesTheRunsFolderAndLeavesATakenNameAlone) {
  const fs::path taken = temp_parent() / "dunmarrow-resume-check-7";
  fs::create_directories(taken);
  std::ofstream(taken / "resume.json") << "not this run's";
  CheckSeams hooks = seams();
  std::uint32_t next = 7;
  // Each call yields the next number, 7, then 8, and so on, so the check can move past a taken
  // name.
  hooks.folder_number = [&next] { return next++; };
  bool saved = false;
  hooks.before_pass = [&](std::uint64_t pass) {
    // Pass 300 comes after the logistics resume pass, so the save must already exist in folder 8
    // when the failure is injected.
    if (pass == 300) {
      saved = fs::exists(temp_parent() / "dunmarrow-resume-check-8" / "resume.json");
      throw std::runtime_error("injected failure");
    }
  };
  const Outcome outcome = run(request(RulesProfile::LogisticsV1, true), hooks);
  EXPECT_EQ(outcome.status, 1);
  // An exception inside the run becomes status 1 and one err line, with no report.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Sandbox check failed: injected failure\n");
  EXPECT_TRUE(saved);
  EXPECT_EQ(temp_entries(), std::vector<fs::path>{taken});
  std::ifstream kept(taken / "resume.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not this run's");

  // Resetting the counter makes the routing check meet the taken folder 7 as well. It must clean
  // up only its own folder after the injected failure.
  next = 7;
  hooks.before_pass = [](std::uint64_t step) {
    if (step == 10) throw std::runtime_error("injected lockstep failure");
  };
  const Outcome routing = run_routing(hooks);
  EXPECT_EQ(routing.status, 1);
  EXPECT_EQ(routing.out, "");
  EXPECT_EQ(routing.err, "Sandbox routing check failed: injected lockstep failure\n");
  EXPECT_EQ(temp_entries(), std::vector<fs::path>{taken});
}

// Video and render drivers named in the environment must be ignored: both checks always run on
// SDL's dummy video driver with the software renderer.
TEST_F(SandboxCheckTest, DriversNamedInTheEnvironmentHaveNoSay) {
  const ScopedEnvironment video("SDL_VIDEO_DRIVER", "x11");
  const ScopedEnvironment legacy_video("SDL_VIDEODRIVER", "x11");
  const ScopedEnvironment render("SDL_RENDER_DRIVER", "opengl");
  std::string drivers;
  // Records the drivers only at pass 0, when the check's window exists. The renderer name is added
  // only if exactly one window is open.
  const auto note_drivers = [&drivers](std::uint64_t pass) {
    if (pass != 0) return;
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    drivers = SDL_GetCurrentVideoDriver();
    if (count == 1) drivers.append(" ").append(SDL_GetRendererName(SDL_GetRenderer(windows[0])));
    // SDL_GetWindows returns an array the caller must free with SDL_free.
    SDL_free(windows);
  };
  CheckSeams hooks = seams();
  hooks.before_pass = note_drivers;
  const Outcome outcome = run(request(RulesProfile::LogisticsV1, false), hooks);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(drivers, "dummy software");

  // Cleared so that the routing run has to record its own drivers.
  drivers.clear();
  const Outcome routing = run_routing(hooks);
  EXPECT_EQ(routing.err, "");
  EXPECT_EQ(routing.status, 0);
  EXPECT_EQ(drivers, "dummy software");
}

// The routing check prints its golden line, writes routing.json into its numbered folder before
// the first lockstep step, and removes that folder afterwards.
TEST_F(SandboxCheckTest, RoutingCheckReportsItsGoldenLineAndRemovesItsFolder) {
  CheckSeams hooks = seams();
  bool saved = false;
  hooks.before_pass = [&](std::uint64_t step) {
    if (step == 0) saved = fs::exists(temp_parent() / "dunmarrow-routing-check-7" / "routing.json");
  };
  const Outcome outcome = run_routing(hooks);
  EXPECT_EQ(outcome.out,
            R"({"balances_valid":true,"cargo_and_reservation_preserved":true,"delivery_completed":true,)"
            R"("demo_origin":[110,75],"frames_rendered":true,"future_removed":true,"map":"Maps/Synthetic.map",)"
            R"("per_tick_equal":true,"protected_rejected":true,"return_completed":true,"road_repaired":true,)"
            R"("saved_reparsed_restored":true,"schema":"dunmarrow-sandbox-routing-check-v1","wait_reached":true})"
            "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(temp_entries().empty());
}

// As with the sandbox check, a failed first frame still produces the routing report with status 1.
// The simulation's per-tick comparison still holds, and no frame after step 0 is asked for.
TEST_F(SandboxCheckTest, RoutingCheckWithAFailedFirstFramePrintsItsReportAndFails) {
  CheckSeams hooks = seams();
  std::vector<std::uint64_t> asked;
  hooks.fail_frame = [&asked](std::uint64_t step) {
    asked.push_back(step);
    return true;
  };
  const Outcome outcome = run_routing(hooks);
  EXPECT_NE(outcome.out.find(R"("frames_rendered":false)"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(R"("per_tick_equal":true)"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(asked, std::vector<std::uint64_t>{0});
}

// The real view behind the scenario, with the clay courier noted at every command and save.
struct RecordingView {
  // A snapshot of courier 1's state taken at one command, save or the final check.
  struct Seen {
    std::string what;
    std::uint64_t tick = 0;
    simulation::CourierPhase phase = simulation::CourierPhase::Idle;
    std::optional<simulation::Position> position;
    std::int32_t cargo = 0;
    std::int32_t reserved = 0;
    std::int32_t edge_progress = 0;
    bool route_pending = false;
    bool accepted = false;
  };

  // Binds references to the real view's members, so the scenario reads and changes the real world,
  // mask, origin and courier counter through this wrapper.
  explicit RecordingView(SandboxView& real)
      : view(real), world(real.world), buildable_mask(real.buildable_mask),
        demo_origin(real.demo_origin), couriers_drawn(real.couriers_drawn) {}

  // Courier 1 is the clay courier, whose phase, position, cargo, reservation, edge progress and
  // pending route are recorded with the current tick.
  void note(std::string what, bool accepted) {
    const simulation::CourierState& courier = world->courier(1);
    seen.push_back({std::move(what), world->ticks, courier.phase, world->courier_position(1),
                    courier.cargo, courier.reserved, courier.edge_progress, courier.route_pending,
                    accepted});
  }

  void tick_once() { view.tick_once(); }
  bool render() { return view.render(); }
  // The note is taken before saving, so it shows the state that goes into the save.
  void save_now() {
    note("save", true);
    view.save_now();
  }
  // The note is taken after the command, so it shows whether the command was accepted and the
  // courier's state after it.
  simulation::CommandResult execute(simulation::Command command) {
    const simulation::CommandResult result = view.execute(command);
    note(command.type == simulation::CommandType::RemoveRoad ? "remove" : "place", result.accepted);
    return result;
  }

  SandboxView& view;
  std::unique_ptr<simulation::World>& world;
  std::vector<std::uint8_t>& buildable_mask;
  std::optional<simulation::Cell>& demo_origin;
  std::int32_t& couriers_drawn;
  std::vector<Seen> seen;
};

TEST_F(SandboxCheckTest, RoutingScenarioHoldsTheCourierWithItsCargoWhereTheRoadEnds) {
  // A hidden window of 1100 x 700, into which the real view is initialised.
  dunmarrow::testing::HeadlessSdl sdl(1100, 700);
  SandboxView real(maps::load_stored_map_session(folder.root, folder.map_path,
                                                 maps::FootprintPolicy::EdgeByte4x4,
                                                 maps::StoredGraphicsProfile::Slot8RuntimeTable),
                   true, RulesProfile::ProductionV2);
  const fs::path save = temp.path() / "routing.json";
  // The save target must be configured before initialize, so that the scenario's save_now writes
  // to this path.
  real.configure_save(folder.root, folder.map_path, save, std::nullopt);
  real.initialize(sdl.window(), sdl.renderer());
  RecordingView view(real);
  std::optional<simulation::World> reloaded;
  // The scenario must pass before its trace is checked, otherwise the expected steps would not
  // apply.
  const RoutingReport report = run_routing_scenario(view, folder.root, save, {}, reloaded);
  ASSERT_TRUE(routing_check_passes(report));
  // One more note after the scenario, holding the courier's final state.
  view.note("end", true);
  const simulation::Cell o = report.demo_origin;
  using simulation::CourierPhase;
  struct Expected {
    const char* what;
    std::uint64_t tick;
    CourierPhase phase;
    double x;  // relative to the demo origin, whose row the courier walks along
    std::int32_t cargo;
    std::int32_t edge_progress;
    bool route_pending;
    bool accepted;
  };
  // One clay on its way from the clay source at O to the pottery at O + 3: refused under
  // its feet, removed ahead of it, held at O + 1 through the save, then repaired; 500 ticks
  // later the next load stands at the same place on its way.
  const Expected expected[] = {
      {"remove", 100, CourierPhase::Delivering, 0.1, 1, 1, false, false},
      {"remove", 100, CourierPhase::Delivering, 0.1, 1, 1, true, true},
      {"save", 109, CourierPhase::Delivering, 1.0, 1, 0, true, true},
      {"place", 109, CourierPhase::Delivering, 1.0, 1, 0, true, true},
      {"end", 609, CourierPhase::Delivering, 1.0, 1, 0, false, true},
  };
  // Exactly these five notes are expected: two removals, one save, one placement and the end.
  ASSERT_EQ(view.seen.size(), std::size(expected));
  for (std::size_t step = 0; step < view.seen.size(); ++step) {
    const RecordingView::Seen& seen = view.seen[step];
    const Expected& want = expected[step];
    SCOPED_TRACE(step);
    EXPECT_EQ(seen.what, want.what);
    EXPECT_EQ(seen.tick, want.tick);
    EXPECT_EQ(seen.phase, want.phase);
    ASSERT_TRUE(seen.position.has_value());
    // Positions are compared exactly, so the courier must stand precisely 0.1 or 1.0 cells past
    // the origin on the demo row.
    EXPECT_EQ(seen.position->x, o.x + want.x);
    EXPECT_EQ(seen.position->y, static_cast<double>(o.y));
    EXPECT_EQ(seen.cargo, want.cargo);
    // The reservation at the pottery travels with the cargo.
    EXPECT_EQ(seen.reserved, want.cargo);
    EXPECT_EQ(seen.edge_progress, want.edge_progress);
    EXPECT_EQ(seen.route_pending, want.route_pending);
    EXPECT_EQ(seen.accepted, want.accepted);
  }
  // The same origin as in the routing check's golden line.
  EXPECT_EQ(report.demo_origin, (simulation::Cell{110, 75}));
  // After the lockstep ticks, the world restored from the save and the live world must have equal
  // snapshots.
  EXPECT_TRUE(reloaded->snapshot() == real.world->snapshot());
}

}  // namespace
}  // namespace dunmarrow::checks
