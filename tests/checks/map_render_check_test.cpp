// The map render check over synthetic data folders: the one report line, its stage flags,
// statuses and counters, and the exit status.
#include "checks/map_render_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fixtures/map_writer.h"
#include "fixtures/synthetic_data_folder.h"
#include "support/temp_dir.h"

namespace dunmarrow {
namespace {

namespace fs = std::filesystem;
using fixtures::SyntheticCell;

// Captures both standard streams, so that what the map debug view prints is seen too.
class CapturedStreams {
 public:
  // Members are built in declaration order, so out and err exist before their buffers are handed
  // to std::cout and std::cerr; the previous buffers are kept for the destructor.
  CapturedStreams() : saved_out_(std::cout.rdbuf(out.rdbuf())), saved_err_(std::cerr.rdbuf(err.rdbuf())) {}
  // Copies are refused so that the saved buffers are put back by one object only, once.
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;
  // Restoring here runs before out and err are destroyed, so the global streams never point at a
  // freed buffer.
  ~CapturedStreams() {
    std::cout.rdbuf(saved_out_);
    std::cerr.rdbuf(saved_err_);
  }

  std::ostringstream out;
  std::ostringstream err;

 private:
  std::streambuf* saved_out_;
  std::streambuf* saved_err_;
};

// What one run of the check left behind: its return value (-1 until set), the parsed report line
// and the raw text of both streams.
struct CheckRun {
  int exit_status = -1;
  nlohmann::json report;
  std::string out;
  std::string err;
};

// Runs the check with a fixed graphics profile and checks that standard output holds one JSON line
// before parsing it; text that is not JSON makes parse throw and fails the test.
CheckRun run_check(const fs::path& root, const fs::path& map,
                   maps::FootprintPolicy policy = maps::FootprintPolicy::EdgeByte4x4) {
  CheckRun run;
  {
    // The capture lives only in this block, so the expectations below print to the real streams
    // rather than into the captured text.
    CapturedStreams streams;
    run.exit_status = run_map_render_check(root, map, policy, maps::StoredGraphicsProfile::Slot8RuntimeTable);
    run.out = streams.out.str();
    run.err = streams.err.str();
  }
  // Needed before the next check: on empty output size() - 1 wraps to npos, which find also
  // returns, so the one-line test alone would pass.
  EXPECT_FALSE(run.out.empty());
  // The first newline must be the last character; "{}\n" gives 2 == 3 - 1, while a second line
  // would put the first newline earlier.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "exactly one line on standard output";
  run.report = nlohmann::json::parse(run.out);
  return run;
}

// Rewrites the folder's map with every playable cell's graphics id passed through change.
void rewrite_map(const fixtures::SyntheticDataFolder& folder,
                 const std::function<void(std::uint32_t x, std::uint32_t y, std::uint32_t& id,
                                          std::uint8_t& candidate)>& change) {
  // Starts from the folder's own description, which is const here and stays untouched, so each
  // rewrite begins from the original ids and bytes, not from an earlier rewrite.
  fixtures::MapPartDescription part;
  part.declared_size = folder.declared_size;
  part.terrain = folder.terrain;
  part.objects = folder.objects;
  part.graphics_ids = folder.graphics_ids;
  part.candidate_bytes = folder.candidate_bytes;
  // The grid is 228 by 228 stored row by row; cell (101, 122) is index 122 * 228 + 101 = 27917.
  // Off-map cells keep their values and never reach change.
  for (std::uint32_t y = 0; y < 228; ++y) {
    for (std::uint32_t x = 0; x < 228; ++x) {
      if (folder.at(x, y) == SyntheticCell::OffMap) continue;
      const std::size_t index = std::size_t{y} * 228 + x;
      change(x, y, part.graphics_ids[index], part.candidate_bytes[index]);
    }
  }
  // Overwrites the map at its usual path, so later runs of the check read the rewritten file.
  fixtures::write_map_file(folder.root / folder.map_path, fixtures::write_standalone_map(part));
}

// Returns the graphics id of the first cell of the given kind in row order; with none it records a
// non-fatal failure and returns 0 so the test goes on.
std::uint32_t id_of(const fixtures::SyntheticDataFolder& folder, SyntheticCell kind) {
  for (std::size_t index = 0; index < folder.cells.size(); ++index) {
    if (folder.cells[index] == kind) return folder.graphics_ids[index];
  }
  ADD_FAILURE() << "no such cell in the synthetic map";
  return 0;
}

// Each stage the report lists must be true exactly when named in passed, so an empty list means
// every listed stage is false; stages absent from the report are not checked.
void expect_stages(const nlohmann::json& report, std::initializer_list<const char*> passed) {
  for (const auto& [stage, flag] : report.at("stages").items()) {
    bool expected = false;
    for (const char* name : passed) expected = expected || stage == name;
    EXPECT_EQ(flag.get<bool>(), expected) << stage;
  }
}

class MapRenderCheckTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder with a freshly written synthetic data folder, so map
  // rewrites in one test do not reach another.
  void SetUp() override { folder = fixtures::write_synthetic_data_folder(temp.path() / "data"); }

  testing::TempDir temp;
  fixtures::SyntheticDataFolder folder;
};

// The unchanged synthetic map renders with some cells left as diagnostics, so it exits with status
// 0 but only as a partial snapshot.
TEST_F(MapRenderCheckTest, TheSyntheticMapIsAPartialSnapshotWithItsCountersAndViewLinesOnStandardError) {
  const CheckRun run = run_check(folder.root, folder.map_path);
  const nlohmann::json& report = run.report;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(report.at("schema"), "dunmarrow-map-render-check-v2");
  EXPECT_EQ(report.at("relative_path"), folder.map_path.string());
  EXPECT_EQ(report.at("status"), "snapshot_partial");
  EXPECT_EQ(report.at("graphics_profile"), "exe-6373328b-v213-slot8-runtime-table");
  EXPECT_EQ(report.at("footprint_policy"), "edge-byte-4x4");
  EXPECT_EQ(report.at("original_game_comparison"), false);
  EXPECT_EQ(report.at("declared_map_size"), folder.declared_size);
  EXPECT_EQ(report.at("render_backend"), "software");
  EXPECT_EQ(report.at("render_width"), 1280);
  EXPECT_EQ(report.at("render_height"), 720);
  expect_stages(report, {"file_discovered", "container_valid", "map_profile_read", "geometry_supported",
                         "graphics_plan_created", "assets_decoded", "textures_uploaded", "render_frames"});
  EXPECT_FALSE(report.contains("error"));
  // Every candidate cell is either covered or diagnostic; with, say, 10 candidates and 7 covered,
  // 3 diagnostics are reported, and at least one is needed for the partial status.
  EXPECT_EQ(report.at("diagnostic_cells").get<std::uint64_t>(),
            report.at("candidate_cells").get<std::uint64_t>() - report.at("covered_cells").get<std::uint64_t>());
  EXPECT_GT(report.at("diagnostic_cells").get<std::uint64_t>(), 0u);
  EXPECT_EQ(report.at("supported_footprint_sides"), nlohmann::json::array({1, 2, 4}));
  EXPECT_EQ(report.at("footprint_size_histogram").at("4"), 1);
  // The separate 2x2 count must agree with the histogram's entry for side 2.
  EXPECT_EQ(report.at("two_by_two_instances").get<std::uint64_t>(), report.at("footprint_size_histogram").at("2"));
  // One unregistered cell in slot 5, local index 0.
  const nlohmann::json& slots = report.at("unregistered_slots");
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].at("slot"), 5);
  EXPECT_EQ(slots[0].at("candidate_cells"), 1);
  EXPECT_EQ(slots[0].at("min_local_index"), 0);
  EXPECT_EQ(slots[0].at("max_local_index"), 0);
  EXPECT_EQ(slots[0].at("stored_ids_truncated"), false);
  // The raw stored value expected for slot 5, local index 0 is 5 << 14, which is 81920.
  EXPECT_EQ(slots[0].at("examples"),
            nlohmann::json::parse(R"([{"x":101,"y":122,"raw":)" + std::to_string(5u << 14) + "}]"));
  EXPECT_GT(report.at("overview_texture_draws").get<std::uint64_t>(), 0u);
  EXPECT_TRUE(report.contains("zoom_texture_draws"));
  // A passing run still writes to standard error, but never the prefix that error lines use.
  EXPECT_NE(run.err, "") << "the view's summaries go to standard error";
  EXPECT_EQ(run.err.find("Map render check: "), std::string::npos);
}

// The cases run in turn on one folder; each prepare rewrites every playable cell, so no case
// depends on the one before.
TEST_F(MapRenderCheckTest, ReportsEachVariantWithItsStatusStagesAndExitStatus) {
  const std::uint32_t tile = fixtures::synthetic_graphics_id(3, 0);
  // Read before any rewrite; rewrite_map never changes the folder's description, so this stays the
  // id of the folder's WideInconsistent cell.
  const std::uint32_t undecodable = id_of(folder, SyntheticCell::WideInconsistent);
  struct Case {
    const char* name;
    std::function<void()> prepare;
    maps::FootprintPolicy policy;
    const char* status;
    int exit_status;
    const char* error;  // nullptr when the report has none
  };
  // Gives every playable cell the plain tile except the cell at (x0, y0), which gets odd;
  // candidate bytes are cleared too.
  const auto only_tiles_but = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t odd) {
    rewrite_map(folder, [=](std::uint32_t x, std::uint32_t y, std::uint32_t& id, std::uint8_t& byte) {
      id = x == x0 && y == y0 ? odd : tile;
      byte = 0;
    });
  };
  const Case cases[] = {
      {"all rendered", [&] { only_tiles_but(0, 0, tile); }, maps::FootprintPolicy::Disabled, "snapshot_complete", 0,
       nullptr},
      {"one undecodable record", [&] { only_tiles_but(114, 114, undecodable); }, maps::FootprintPolicy::Disabled,
       "snapshot_partial", 0, nullptr},
      {"every record undecodable",
       [&] {
         // No cell can be drawn, so the run fails with exit status 1 even though the footprint
         // policy is enabled.
         rewrite_map(folder, [=](std::uint32_t, std::uint32_t, std::uint32_t& id, std::uint8_t& byte) {
           id = undecodable;
           byte = 0;
         });
       },
       maps::FootprintPolicy::EdgeByte4x4, "render_failed", 1, "no stored graphics cell rendered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const CheckRun run = run_check(folder.root, folder.map_path, c.policy);
    EXPECT_EQ(run.report.at("status"), c.status);
    EXPECT_EQ(run.exit_status, c.exit_status);
    if (c.error == nullptr) {
      EXPECT_FALSE(run.report.contains("error")) << run.report.dump();
    } else {
      EXPECT_EQ(run.report.at("error"), c.error);
      // A report error is also written to standard error as one line with the check's prefix.
      EXPECT_NE(run.err.find(std::string("Map render check: ") + c.error + "\n"), std::string::npos);
      EXPECT_EQ(run.report.at("covered_cells"), 0);
    }
    // The render stage is reached in every case, failed ones included; the failure shows in the
    // status.
    EXPECT_EQ(run.report.at("stages").at("render_frames"), true);
    if (c.policy == maps::FootprintPolicy::Disabled) {
      // With footprints disabled only side 1 is supported, and the histogram has just that one
      // entry.
      EXPECT_EQ(run.report.at("supported_footprint_sides"), nlohmann::json::array({1}));
      // Single-cell graphics are footprints of side 1 too.
      EXPECT_EQ(run.report.at("footprint_size_histogram").size(), 1u);
      EXPECT_TRUE(run.report.at("footprint_size_histogram").contains("1"));
    }
  }
}

TEST_F(MapRenderCheckTest, ASlotWithOverTwoHundredFiftySixIdsReportsTheSmallestAndFourExamples) {
  // The first 300 playable cells in row order get slot 6 with local indexes 299 down to 0 (next++
  // bumps only after 299 - next is taken); the rest get the plain tile.
  std::uint32_t next = 0;
  rewrite_map(folder, [&](std::uint32_t, std::uint32_t, std::uint32_t& id, std::uint8_t& byte) {
    id = next < 300 ? fixtures::synthetic_graphics_id(6, 299 - next++) : fixtures::synthetic_graphics_id(3, 0);
    byte = 0;
  });
  const CheckRun run = run_check(folder.root, folder.map_path);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json& slots = run.report.at("unregistered_slots");
  ASSERT_EQ(slots.size(), 1u);
  const nlohmann::json& slot = slots[0];
  EXPECT_EQ(slot.at("slot"), 6);
  EXPECT_EQ(slot.at("candidate_cells"), 300);
  EXPECT_EQ(slot.at("distinct_stored_ids"), 300);
  EXPECT_EQ(slot.at("min_local_index"), 0);
  EXPECT_EQ(slot.at("max_local_index"), 299);
  ASSERT_EQ(slot.at("stored_ids").size(), 256u);
  // Cells were visited from local 299 down, yet the list starts at local 0 and ends at 255: ids
  // are kept smallest first and those past 256 are cut off.
  EXPECT_EQ(slot.at("stored_ids").front(), fixtures::synthetic_graphics_id(6, 0));
  EXPECT_EQ(slot.at("stored_ids").back(), fixtures::synthetic_graphics_id(6, 255));
  EXPECT_EQ(slot.at("stored_ids_truncated"), true);
  // Examples stop at four even though 300 cells qualify.
  EXPECT_EQ(slot.at("examples").size(), 4u);
}

TEST_F(MapRenderCheckTest, AMapWithoutAnyDrawableGraphicHasNoFootprintsAndFails) {
  // Every cell points at slot 5, which the first test reports as unregistered, so nothing is
  // drawable.
  rewrite_map(folder, [](std::uint32_t, std::uint32_t, std::uint32_t& id, std::uint8_t& byte) {
    id = fixtures::synthetic_graphics_id(5, 1);
    byte = 0;
  });
  const CheckRun run = run_check(folder.root, folder.map_path);
  EXPECT_EQ(run.report.at("footprint_size_histogram"), nlohmann::json::object());
  EXPECT_EQ(run.report.at("footprint_instances_planned"), 0);
  EXPECT_EQ(run.report.at("status"), "render_failed");
  EXPECT_EQ(run.exit_status, 1);
}

TEST_F(MapRenderCheckTest, LoadFailuresAndUnsupportedMapsStopAtTheirStage) {
  // Builds four maps from one part: two copies in one container, a standalone map whose declared
  // size becomes 100, a copy outside the data root, and 64 zero bytes; Missing.map is never
  // written.
  fixtures::MapPartDescription part;
  part.declared_size = folder.declared_size;
  part.terrain = folder.terrain;
  part.graphics_ids = folder.graphics_ids;
  const fixtures::Bytes content = fixtures::write_map_part(part);
  fixtures::MapContainerDescription two_parts;
  two_parts.parts = {fixtures::split_into_blocks(content), fixtures::split_into_blocks(content)};
  fixtures::write_map_file(folder.root / "Maps/Two.map", fixtures::write_map_container(two_parts));
  // Changed after content was written, so only Odd.map carries the size 100.
  part.declared_size = 100;
  fixtures::write_map_file(folder.root / "Maps/Odd.map", fixtures::write_standalone_map(part));
  // The folder lives at temp/data, so this file is reached from the data root only through
  // "../Outside.map", which leaves it.
  fixtures::write_map_file(temp.path() / "Outside.map", fixtures::write_standalone_map(content));
  fixtures::write_map_file(folder.root / "Maps/Broken.map", fixtures::Bytes(64, 0));

  struct Case {
    const char* map;
    const char* status;
    std::initializer_list<const char*> stages;
    const char* error;  // nullptr: any message
  };
  const Case cases[] = {
      {"../Outside.map", "load_failed", {}, nullptr},
      {"Maps/Missing.map", "load_failed", {}, nullptr},
      {"Maps/Broken.map", "load_failed", {"file_discovered"}, nullptr},
      {"Maps/Two.map", "unsupported_profile", {"file_discovered", "container_valid"},
       "render check requires standalone map"},
      {"Maps/Odd.map", "unsupported_profile", {"file_discovered", "container_valid", "map_profile_read"},
       "unsupported map geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const CheckRun run = run_check(folder.root, c.map);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.report.at("status"), c.status);
    EXPECT_EQ(run.report.at("relative_path"), c.map);
    expect_stages(run.report, c.stages);
    ASSERT_TRUE(run.report.contains("error"));
    if (c.error != nullptr) {
      EXPECT_EQ(run.report.at("error"), c.error);
    }
    // Standard error holds nothing but the one prefixed copy of the report's error.
    const std::string line = std::string("Map render check: ") + run.report.at("error").get<std::string>() + "\n";
    EXPECT_EQ(run.err, line);
    // None of these runs reaches rendering, so no backend is reported.
    EXPECT_FALSE(run.report.contains("render_backend"));
  }
}

}  // namespace
}  // namespace dunmarrow
