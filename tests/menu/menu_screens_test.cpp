// The buttons, list rows and texts of every menu state, and that each state's frame fits
// the default and the smallest window; no SDL needed, the layout is plain values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "version/version.h"
#include "menu/menu_layout_check.h"
#include "menu/menu_session.h"

namespace dunmarrow::menu {
namespace {

using State = MenuSession::State;
using simulation::RulesProfile;

// One button as a test expects it: the label, the rectangle in menu units, the action id and the
// enabled flag. Enabled defaults to true, so only a disabled row needs to give it.
struct Expected {
  std::string label;
  float x, y, w, h;
  std::int32_t action;
  bool enabled = true;
};

// Compares buttons position by position, so order matters as much as content. The size check is
// fatal, so the loop never indexes past either vector. Each failure is tagged with the index or
// the label, which names the button that differs.
void expect_buttons(const MenuSession& session, const std::vector<Expected>& expected) {
  ASSERT_EQ(session.buttons.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& button = session.buttons[i];
    const Expected& want = expected[i];
    EXPECT_EQ(button.label, want.label) << i;
    EXPECT_EQ(button.rect.x, want.x) << want.label;
    EXPECT_EQ(button.rect.y, want.y) << want.label;
    EXPECT_EQ(button.rect.w, want.w) << want.label;
    EXPECT_EQ(button.rect.h, want.h) << want.label;
    EXPECT_EQ(button.action, want.action) << want.label;
    EXPECT_EQ(button.enabled, want.enabled) << want.label;
  }
}

// A supported entry gets both map_profile and container_valid and a declared size. An unsupported
// one leaves declared_map_size empty. Such an entry is listed as a disabled row and shown as
// "Declared size: unsupported".
maps::MapCatalogEntry map_entry(std::string path, bool supported = true) {
  maps::MapCatalogEntry entry;
  entry.relative_path = std::move(path);
  entry.map_profile = supported;
  entry.container_valid = supported;
  if (supported) entry.declared_map_size = 226;
  return entry;
}

// A readable save with fixed map, profile, tick and version numbers, so the two detail lines of
// the load screen can be checked word for word. The path is a folder plus the name, while rows and
// the Loading text show only file_name.
SaveEntry save_entry(std::string name) {
  SaveEntry entry;
  entry.path = "/app/saves/" + name;
  entry.file_name = std::move(name);
  entry.map = "Maps/Synthetic.map";
  entry.profile = "sandbox-industry-v5";
  entry.ticks = 42;
  entry.schema_version = 5;
  entry.rules_version = 5;
  return entry;
}

class MenuScreensTest : public ::testing::Test {
 protected:
  // Buttons are recomputed only by rebuild_buttons, so a test that changes session fields must
  // call this again before it checks buttons. text_lines, by contrast, reads the session afresh on
  // every call.
  void show(State state) {
    session.state = state;
    session.rebuild_buttons();
  }

  // Appends maps numbered from 100 upward, each padded with 'x' to name_length bytes including
  // ".map". With the default 16, "Maps/100" (8 bytes) is resized to 12 and becomes
  // "Maps/100xxxx.map". The entries keep insertion order, so entry i is the i-th map added.
  void add_maps(std::size_t count, std::size_t name_length = 16) {
    for (std::size_t i = 0; i < count; ++i) {
      std::string name = "Maps/" + std::to_string(100 + i);
      name.resize(std::max(name_length, name.size()) - 4, 'x');
      session.catalog.entries.push_back(map_entry(name + ".map"));
    }
  }

  // Returns the first line drawn at that y in a 733 x 466 unit frame, which is the default 1100 x
  // 700 window at scale 1.5. "(none)" marks a y where nothing is drawn, and several checks rely on
  // that.
  std::string text_at(int y) const {
    for (const auto& line : session.text_lines(733, 466)) {
      if (line.y == y) return line.text;
    }
    return "(none)";
  }

  // Built with empty data and app paths and no chooser adapter. These tests never call initialize,
  // so only layout values are exercised and no SDL window is involved.
  MenuSession session{{}, {}, nullptr};
};

TEST_F(MenuScreensTest, FixedButtonsOfEachState) {
  namespace a = actions;
  // With the reset flag clear and an empty catalog, the setup screen holds just the chooser and
  // Quit.
  show(State::DataSetup);
  expect_buttons(session, {{"Choose Game Data Folder", 40, 135, 230, 32, a::choose_data_folder},
                           {"Quit", 40, 235, 180, 32, a::quit}});
  // With the reset flag and a catalog entry both set, Reset preferences comes in at y 185 between
  // the two, and Back joins Quit's row at x 230.
  session.settings_reset_required = true;
  session.catalog.entries.push_back(map_entry("Maps/A.map"));
  show(State::DataSetup);
  expect_buttons(session, {{"Choose Game Data Folder", 40, 135, 230, 32, a::choose_data_folder},
                           {"Reset preferences", 40, 185, 210, 32, a::reset_preferences},
                           {"Quit", 40, 235, 180, 32, a::quit},
                           {"Back", 230, 235, 180, 32, a::back}});
  // The reset flag is still set, so the main menu carries Reset preferences on Quit's row at x
  // 280, not below it.
  show(State::MainMenu);
  expect_buttons(session, {{"New Sandbox", 40, 100, 210, 32, a::new_sandbox},
                           {"Load Save", 40, 145, 210, 32, a::load_save},
                           {"Original Data Folder", 40, 190, 210, 32, a::change_data_folder},
                           {"Quit", 40, 235, 210, 32, a::quit},
                           {"Reset preferences", 280, 235, 210, 32, a::reset_preferences}});
  // With the catalog emptied, the sandbox screen has no list rows. That leaves its 13 fixed
  // buttons: 7 of its own plus the 6 visual-profile buttons.
  session.catalog.entries.clear();
  show(State::NewSandbox);
  // The six visual-profile buttons are shared by the sandbox and load screens and always come
  // after each screen's own buttons. With no profile paths set, every clear button reads "not
  // selected".
  const std::vector<Expected> visuals = {
      {"Choose walker JSON...", 40, 140, 248, 20, a::choose_walker_profile},
      {"Walker: not selected", 40, 164, 248, 20, a::clear_walker_profile},
      {"Building JSON...", 40, 188, 248, 20, a::choose_building_profile},
      {"Buildings: not selected", 40, 212, 248, 20, a::clear_building_profile},
      {"Road JSON...", 40, 236, 248, 20, a::choose_road_profile},
      {"Roads: not selected", 40, 260, 248, 20, a::clear_road_profile}};
  std::vector<Expected> fresh = {{"Previous map", 40, 94, 120, 20, a::previous_map},
                                 {"Next map", 168, 94, 120, 20, a::next_map},
                                 {"Previous rules", 310, 94, 136, 20, a::previous_rules},
                                 {"Next rules", 454, 94, 136, 20, a::next_rules},
                                 {"Demo: OFF", 40, 284, 120, 20, a::toggle_demo},
                                 {"Start sandbox", 40, 308, 120, 20, a::start_sandbox},
                                 {"Back", 168, 308, 120, 20, a::back}};
  // When a list has rows, they follow at index 13, after these buttons.
  fresh.insert(fresh.end(), visuals.begin(), visuals.end());
  expect_buttons(session, fresh);
  show(State::LoadSave);
  // The load screen has 5 buttons of its own, so with the visuals its save rows start at index 11.
  std::vector<Expected> load = {{"Previous save", 40, 94, 120, 20, a::previous_save},
                                {"Next save", 168, 94, 120, 20, a::next_save},
                                {"Open selected", 40, 308, 120, 20, a::open_selected_save},
                                {"Open save file...", 310, 94, 160, 20, a::open_save_file},
                                {"Back", 168, 308, 120, 20, a::back}};
  load.insert(load.end(), visuals.begin(), visuals.end());
  expect_buttons(session, load);
  // On the confirm screen, the first two labels depend on after_confirm, while the three actions
  // stay the same. Quit gives Save and Quit and Quit Without Saving; ChangeData gives Save and
  // Continue and Discard Changes.
  session.after_confirm = MenuSession::AfterConfirm::Quit;
  show(State::Confirm);
  expect_buttons(session, {{"Save and Quit", 40, 160, 210, 32, a::save_and_complete},
                           {"Quit Without Saving", 40, 205, 210, 32, a::complete_without_saving},
                           {"Cancel", 40, 250, 210, 32, a::cancel_confirm}});
  session.after_confirm = MenuSession::AfterConfirm::ChangeData;
  show(State::Confirm);
  EXPECT_EQ(session.buttons[0].label, "Save and Continue");
  EXPECT_EQ(session.buttons[1].label, "Discard Changes");
  // Loading and Running show no menu buttons at all.
  for (const State state : {State::Loading, State::Running}) {
    show(state);
    EXPECT_TRUE(session.buttons.empty());
  }
}

TEST_F(MenuScreensTest, ListRowsFollowTheSelection) {
  // One list case: the map count, the selected index, the expected first listed entry and the
  // expected number of rows.
  struct Case {
    std::size_t count;
    std::uint64_t selected;
    std::uint64_t first;
    std::size_t rows;
  };
  // The values agree with first = selected - 4 floored at 0, and rows = count - first capped at
  // 11. Twenty maps with 9 selected give first 5 and 11 rows. With 19 selected they give first 15
  // and only 5 rows, because the window is not pulled back to fill up. A selection past the end, 3
  // of 3, still lists all three maps.
  const Case cases[] = {
      {0, 0, 0, 0}, {3, 2, 0, 3}, {20, 9, 5, 11}, {20, 19, 15, 5}, {20, 4, 0, 11}, {3, 3, 0, 3},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(std::to_string(item.count) + " maps, selected " + std::to_string(item.selected));
    session.catalog.entries.clear();
    add_maps(item.count);
    session.selected_map = item.selected;
    show(State::NewSandbox);
    EXPECT_EQ(session.first_map_row, item.first);
    // Rows follow the 13 fixed buttons. The check is fatal, so the loop below never reads past the
    // vector.
    ASSERT_EQ(session.buttons.size(), 13 + item.rows);
    for (std::size_t i = 0; i < item.rows; ++i) {
      const auto& row = session.buttons[13 + i];
      const std::uint64_t entry = item.first + i;
      const std::string name = session.catalog.entries[entry].relative_path.string();
      // The selected entry is marked with "> " and the others with two spaces, so the names line
      // up.
      EXPECT_EQ(row.label, (entry == item.selected ? "> " : "  ") + name);
      // A row's action carries its offset within the visible rows, not its catalog index. The
      // session therefore has to add first_map_row back to turn a click into an entry.
      EXPECT_EQ(row.action, actions::first_map_row + static_cast<std::int32_t>(i));
      EXPECT_EQ(row.rect.x, 310.0F);
      // Rows are 20 units apart and 18 high, leaving a 2-unit gap. Row i sits at 140 + 20 i.
      EXPECT_EQ(row.rect.y, 140.0F + 20.0F * static_cast<float>(i));
      EXPECT_EQ(row.rect.w, 280.0F);
      EXPECT_EQ(row.rect.h, 18.0F);
    }
  }
  // The tenth of twenty maps sits in the fifth row, whose action selects the entry back.
  EXPECT_EQ(session.buttons[13 + 4].rect.y, 220.0F);

  // Three saves with the second selected give the load screen's 11 fixed buttons plus three rows.
  // The marked row, at index 12, carries first_save_row + 1.
  session.saves.entries = {save_entry("a.json"), save_entry("b.json"), save_entry("c.json")};
  session.selected_save = 1;
  show(State::LoadSave);
  ASSERT_EQ(session.buttons.size(), 11u + 3u);
  EXPECT_EQ(session.buttons[12].label, "> b.json");
  EXPECT_EQ(session.buttons[12].action, actions::first_save_row + 1);
}

TEST_F(MenuScreensTest, LongNamesAndUnsupportedMapsInRows) {
  // 32 bytes is the longest name shown whole. At 33, as in longer, the first 29 bytes are kept and
  // followed by "...", which is 32 columns again.
  const std::string exact(32, 'a');
  const std::string longer = "Maps/" + std::string(28, 'b');  // 33 bytes
  session.catalog.entries = {map_entry(exact), map_entry(longer), map_entry("Maps/Old.map", false)};
  session.saves.entries = {save_entry(std::string(33, 's'))};
  // selected_map is still 0, so the first row is marked. The third entry, built unsupported, is
  // the disabled row.
  show(State::NewSandbox);
  EXPECT_EQ(session.buttons[13].label, "> " + exact);
  EXPECT_EQ(session.buttons[14].label, "  " + longer.substr(0, 29) + "...");
  EXPECT_FALSE(session.buttons[15].enabled);
  EXPECT_TRUE(session.buttons[14].enabled);
  show(State::LoadSave);
  EXPECT_EQ(session.buttons[11].label, "> " + std::string(29, 's') + "...");
}

// selection_label keeps only the file name, without its folder. Up to 18 bytes it is shown whole.
// A 19-byte name is cut to its first 15 bytes plus "...", so "nineteen-chars.json" becomes
// "nineteen-chars....". An empty path reads "not selected".
TEST(MenuSelectionLabel, CutsLongFileNames) {
  struct Case {
    const char* path;
    const char* label;
  };
  const Case cases[] = {
      {"", "Roads: not selected"},
      {"/x/eighteen-chars.jso", "Roads: eighteen-chars.jso"},
      {"/x/nineteen-chars.json", "Roads: nineteen-chars...."},
  };
  for (const Case& item : cases) EXPECT_EQ(selection_label("Roads", item.path), item.label) << item.path;
}

// Texts are found by their y. The sandbox title is at 40, and its lines then run 12 apart from 58.
TEST_F(MenuScreensTest, StateTexts) {
  session.catalog.entries = {map_entry("Maps/One.map"), map_entry("Maps/Two.map", false)};
  // The error of an unsupported map is appended to its size line after " - ".
  session.catalog.entries[1].error = "unsupported part";
  session.settings.profile = RulesProfile::HouseholdV3;
  session.selected_map = 1;
  show(State::NewSandbox);
  EXPECT_EQ(text_at(40), "New sandbox");
  EXPECT_EQ(text_at(58), "Map 2 / 2: Maps/Two.map");
  EXPECT_EQ(text_at(70), "Declared size: unsupported - unsupported part");
  EXPECT_EQ(text_at(82), "sandbox-household-v3 - Legacy prototype: one household");
  EXPECT_EQ(text_at(124), "Advanced visual previews (optional diagnostics)");
  // An index past the end drops the map line. No show is needed, because text_lines reads the
  // session on each call.
  session.selected_map = 2;  // none supported
  EXPECT_EQ(text_at(58), "(none)");
  // The Loading line names what is being loaded. An out-of-range map index gives the generic text,
  // and a valid one gives the map's file name without its folder. A pending save takes precedence
  // and shows its own file name.
  show(State::Loading);
  EXPECT_EQ(text_at(72), "Loading sandbox...");
  session.selected_map = 0;
  EXPECT_EQ(text_at(72), "Loading One.map...");
  session.pending_save = "/app/saves/s.json";
  EXPECT_EQ(text_at(72), "Loading s.json...");

  show(State::DataSetup);
  EXPECT_EQ(text_at(103), "Do not select the installer file itself.");

  // The limited flag adds "(list limited)" to the count. A save with an error shows the error in
  // place of its map, and it has no profile line beneath.
  session.saves.entries = {save_entry("s.json"), save_entry("t.json")};
  session.saves.entries[1].error = "unreadable";
  session.saves.limited = true;
  show(State::LoadSave);
  EXPECT_EQ(text_at(58), "Saves: 2 (list limited)");
  EXPECT_EQ(text_at(70), "s.json | Maps/Synthetic.map");
  EXPECT_EQ(text_at(82), "sandbox-industry-v5 | tick 42 | schema 5 rule 5");
  session.selected_save = 1;
  EXPECT_EQ(text_at(70), "t.json | unreadable");
  EXPECT_EQ(text_at(82), "(none)");

  show(State::MainMenu);
  // data_root is set after show yet still appears, because texts are read fresh. Nothing is drawn
  // at y 125 in this session.
  session.settings.data_root = "/games/veyrand";
  EXPECT_EQ(text_at(105), "Data: /games/veyrand");
  EXPECT_EQ(text_at(125), "(none)");
}

TEST_F(MenuScreensTest, StatusAndFooterKeepToSmallWindows) {
  session.status = "Original data ready";
  // The footer joins name, version, platform, a fixed phrase, revision and build type. The cases
  // below compare only as many leading columns as each width allows.
  const std::string footer = footer_text();
  EXPECT_EQ(footer, std::string("Dunmarrow ") + std::string(version::display) + " | macOS arm64 | " +
                        "Clean-room reimplementation | rev " + std::string(version::revision) +
                        " | Release");
  // The expected status and footer y for a window size, the footer columns, and the status text as
  // it is shown.
  struct Case {
    int width, height;
    int status_y, footer_y;
    std::size_t columns;
    std::string status;  // below the title there is no room for a second line
  };
  // The status sits 34 units above the bottom and the footer 18 above it, for example 432 and 448
  // at 466 high. The status never rises above y 25 and the footer never above 12, as at 30 or 20
  // high. Columns are width / 8 - 12 in whole numbers: 733 gives 79, 200 gives 13, 104 gives 1 and
  // 103 none. With 13 columns the status keeps 10 bytes and "..."; with a single column it is cut
  // bare.
  const Case cases[] = {
      {733, 466, 432, 448, 79, "Original data ready"}, {600, 400, 366, 382, 63, "Original data ready"},
      {200, 59, 25, 41, 13, "Original d..."},          {104, 30, 25, 12, 1, "O"},
      {103, 20, 25, 12, 0, ""},
  };
  for (const Case& item : cases) {
    MenuSession::StatusFit fit;
    const auto lines = session.text_lines(item.width, item.height, &fit);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(fit.lines, 1u);
    // cut is set exactly when the shown text differs from the whole status.
    EXPECT_EQ(fit.cut, item.status != session.status);
    // The status is the last line but one, and the footer is the last.
    const auto& status = lines[lines.size() - 2];
    const auto& bottom = lines.back();
    EXPECT_EQ(status.y, item.status_y) << item.width << " x " << item.height;
    EXPECT_EQ(bottom.y, item.footer_y) << item.width << " x " << item.height;
    EXPECT_EQ(status.text, item.status);
    EXPECT_EQ(bottom.text, footer.substr(0, item.columns));
  }
}

// A long status wraps at spaces upwards from its usual line into the band below the lowest
// button; only what still does not fit is cut, with "...".
TEST_F(MenuScreensTest, LongStatusWrapsAtSpacesBelowTheButtons) {
  show(State::DataSetup);  // lowest button: Quit, down to y 267
  std::string words;
  for (int i = 0; i < 40; ++i) {
    if (i > 0) words += ' ';
    words += "word";
    words += std::to_string(i);
  }
  const std::string unbroken(70, 'u');  // longer than a line at 600 units
  struct Case {
    int width, height;
    std::string status;
    std::vector<std::string> lines;  // the status lines, top to bottom
    bool cut;
  };
  const std::string ten = "0123456789";
  // At 600 wide a line holds 600 / 8 - 12 = 63 columns. The 60-digit word fits on a line of its
  // own between "aaaa" and "bbbb". The unbroken 70 bytes split hard at 63 and 7. The first line of
  // words stops at word9 (59 columns), since " word10" would make 66.
  const Case cases[] = {
      {733, 466, "short", {"short"}, false},
      {600, 400, "aaaa " + ten + ten + ten + ten + ten + ten + " bbbb",
       {"aaaa", ten + ten + ten + ten + ten + ten, "bbbb"}, false},
      {600, 400, unbroken, {std::string(63, 'u'), std::string(7, 'u')}, false},
      {600, 400, words,
       {"word0 word1 word2 word3 word4 word5 word6 word7 word8 word9", "word10 word11 word12 "
        "word13 word14 word15 word16 word17 word18", "word19 word20 word21 word22 word23 word24 "
        "word25 word26 word27", "word28 word29 word30 word31 word32 word33 word34 word35 word36",
        "word37 word38 word39"},
       false},
      // Ten lines fit between y 269 and 366 at 600 x 400: the tenth ends in "...".
      {600, 400, words + " " + words + " " + words,
       {}, true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.status);
    session.status = item.status;
    MenuSession::StatusFit fit;
    const auto lines = session.text_lines(item.width, item.height, &fit);
    EXPECT_EQ(fit.cut, item.cut);
    ASSERT_GE(lines.size(), fit.lines + 1);
    // The lowest status line sits at height - 34, and earlier lines go up 10 apart. At 400 high
    // the tenth line is at 366 - 90 = 276, while an eleventh at 266 would cross 269, which is
    // Quit's bottom plus 2.
    const int last_y = item.height - 34;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < fit.lines; ++i) {
      // The status lines are the fit.lines lines just before the footer, read top to bottom.
      const auto& line = lines[lines.size() - 1 - fit.lines + i];
      EXPECT_EQ(line.x, 40);
      EXPECT_EQ(line.y, last_y - 10 * static_cast<int>(fit.lines - 1 - i));
      EXPECT_GE(line.y, 267 + 2);
      // No status line may exceed width / 8 - 12 columns.
      EXPECT_LE(line.text.size(), static_cast<std::size_t>(item.width / 8 - 12));
      texts.push_back(line.text);
    }
    if (item.cut) {
      EXPECT_EQ(texts.size(), 10u);
      EXPECT_EQ(texts.back().substr(texts.back().size() - 3), "...");
      // A cut last line still fills the full 63 columns, with "..." included.
      EXPECT_EQ(texts.back().size(), 63u);
    } else {
      EXPECT_EQ(texts, item.lines);
    }
    // Each case also checks the whole frame for overlaps and for anything past the window edges.
    layout::expect_frame_fits(session, item.width, item.height);
  }
}

// Every state with the longest content it can show, at the default window (1100 x 700) and
// the smallest (900 x 600), both at the 1.5 scale of a normal display.
TEST_F(MenuScreensTest, NothingOverlapsOrLeavesTheWindow) {
  // Every field holds the longest content it can: 40-byte map names, a 120-byte error on the
  // selected map with no declared size, save names over 50 bytes, and long data, profile,
  // pending-save and status texts. Selecting entry 9 of 20 puts both lists mid-scroll.
  add_maps(20, 40);
  session.catalog.entries[9].error = std::string(120, 'e');
  session.catalog.entries[9].declared_map_size.reset();
  for (int i = 0; i < 20; ++i) session.saves.entries.push_back(save_entry(std::string(50, 'f') + std::to_string(i)));
  session.saves.entries[9].map = std::string(80, 'm');
  // The largest 64-bit unsigned value, which is the widest tick number a detail line can show.
  session.saves.entries[9].ticks = 18446744073709551615ULL;
  session.saves.limited = true;
  session.selected_map = 9;
  session.selected_save = 9;
  session.settings_reset_required = true;
  session.settings.data_root = std::string(300, 'd');
  session.walker_visuals_path = "/p/" + std::string(40, 'w') + ".json";
  session.building_visuals_path = "/p/" + std::string(40, 'b') + ".json";
  session.road_visuals_path = "/p/" + std::string(40, 'r') + ".json";
  session.pending_save = "/p/" + std::string(200, 'l') + ".json";
  session.demo = true;
  session.status = std::string(300, 'S');
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{733, 466}, Size{600, 400}}) {
    for (const State state : {State::DataSetup, State::MainMenu, State::NewSandbox,
                              State::LoadSave, State::Loading, State::Confirm}) {
      // Failures name the state by its number.
      SCOPED_TRACE(static_cast<int>(state));
      // The rules line changes with the profile, so the layout is checked for each entry in
      // profiles.
      for (const RulesProfile profile : profiles) {
        session.settings.profile = profile;
        show(state);
        layout::expect_frame_fits(session, size.width, size.height);
      }
    }
  }
}

}  // namespace
}  // namespace dunmarrow::menu
