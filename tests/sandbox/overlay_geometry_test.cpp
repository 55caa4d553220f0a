/*
 * Checks the overlay's text fitting and panel layout. fit_text cuts a string to whole glyphs of 8
 * pixels per scale step, and trimmed_decimal prints numbers without trailing zeros. help_geometry
 * and inspector_geometry place their panels inside an area given as x, y, width, height, and their
 * expected values are worked through below.
 */
#include "sandbox/overlay_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunmarrow {
namespace {

TEST(FitText, CutsToWholeGlyphsAndMarksTheCut) {
  struct Case {
    std::string text;
    std::int32_t width;
    std::int32_t scale;
    std::string expected;
  };
  // With room for three or more glyphs, three are kept for "...": 40 pixels hold five glyphs,
  // giving "Ro...". With fewer, the text is cut without a mark, so 20 pixels give "Ro". Zero or
  // negative width gives nothing.
  const std::vector<Case> cases = {
      {"Road drag exceeds 256 cells", 20, 1, "Ro"},
      {"Road drag exceeds 256 cells", 40, 1, "Ro..."},
      {"Road drag exceeds 256 cells", 80, 2, "Ro..."},
      {"Road drag exceeds 256 cells", 7, 1, ""},
      {"Road drag exceeds 256 cells", 15, 2, ""},
      {"Road drag exceeds 256 cells", 0, 1, ""},
      {"Road drag exceeds 256 cells", -5, 1, ""},
      {"Road", 32, 1, "Road"},
      {"Roads", 32, 1, "R..."},
      {"abc", 24, 1, "abc"},
      {"abcd", 24, 1, "..."},
      {"", 100, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_text(c.text, c.width, c.scale), c.expected) << c.text << " " << c.width << " " << c.scale;
  }
}

TEST(TrimmedDecimal, DropsTrailingZerosAndPoint) {
  EXPECT_EQ(trimmed_decimal(20.0), "20");
  EXPECT_EQ(trimmed_decimal(57.25), "57.25");
  EXPECT_EQ(trimmed_decimal(12.5), "12.5");
  EXPECT_EQ(trimmed_decimal(0.0), "0");
  EXPECT_EQ(trimmed_decimal(-3.1), "-3.1");
  EXPECT_EQ(trimmed_decimal(100.0), "100");
}

TEST(HelpGeometry, PanelAndColumnsAtScaleOneAndTwo) {
  // Margin 12 and line height 16 scale with the scale factor. Two columns and three margins share
  // the width: (976 - 36) / 2 = 470. The height is 250 per scale step.
  const HelpGeometry one = help_geometry({0, 52, 1000, 600}, 1);
  EXPECT_EQ(one.x, 12);
  EXPECT_EQ(one.y, 64);
  EXPECT_EQ(one.width, 976);
  EXPECT_EQ(one.height, 250);
  EXPECT_EQ(one.margin, 12);
  EXPECT_EQ(one.line_height, 16);
  EXPECT_EQ(one.column_width, 470);
  EXPECT_FALSE(one.empty());

  const HelpGeometry two = help_geometry({0, 104, 2000, 1200}, 2);
  EXPECT_EQ(two.x, 24);
  EXPECT_EQ(two.y, 128);
  EXPECT_EQ(two.width, 1952);
  EXPECT_EQ(two.height, 500);
  EXPECT_EQ(two.column_width, 940);

  // A narrow area keeps the columns at 160s; a short one shrinks the panel.
  const HelpGeometry narrow = help_geometry({0, 0, 200, 100}, 1);
  // (176 - 36) / 2 = 70 is raised to 160, and the height becomes 100 - 24 = 76 instead of 250.
  EXPECT_EQ(narrow.column_width, 160);
  EXPECT_EQ(narrow.height, 76);
}

TEST(HelpGeometry, EmptyAtOrBelowTwiceTheMargin) {
  // The panel is empty when the width or height is at most twice the margin: 24 at scale 1, 48 at
  // scale 2.
  EXPECT_TRUE(help_geometry({0, 0, 24, 600}, 1).empty());
  EXPECT_TRUE(help_geometry({0, 0, 600, 24}, 1).empty());
  EXPECT_TRUE(help_geometry({0, 0, 48, 600}, 2).empty());
  EXPECT_FALSE(help_geometry({0, 0, 25, 25}, 1).empty());
}

TEST(InspectorGeometry, PanelWidthAndTextWidthFollowTheScale) {
  const InspectorGeometry one = inspector_geometry({0, 52, 300, 500}, 1);
  EXPECT_FLOAT_EQ(one.x, 8.0f);
  EXPECT_FLOAT_EQ(one.y, 60.0f);
  EXPECT_FLOAT_EQ(one.width, 284.0f);
  EXPECT_FLOAT_EQ(one.height, 320.0f);
  EXPECT_EQ(one.text_width, 255);
  EXPECT_FLOAT_EQ(one.foot_x, 8.0f + 284.0f - 105.0f);
  EXPECT_FLOAT_EQ(one.foot_y, 360.0f);
  EXPECT_FLOAT_EQ(one.line_y(0, 1), 72.0f);
  EXPECT_FLOAT_EQ(one.line_y(6, 1), 60.0f + 120.0f);

  const InspectorGeometry two = inspector_geometry({0, 104, 2000, 1000}, 2);
  EXPECT_FLOAT_EQ(two.width, 940.0f);
  EXPECT_FLOAT_EQ(two.height, 640.0f);
  EXPECT_EQ(two.text_width, 510);
  EXPECT_FLOAT_EQ(two.line_y(1, 2), 104.0f + 16.0f + 60.0f);

  // A narrow area limits the text to the panel.
  EXPECT_EQ(inspector_geometry({0, 0, 200, 400}, 1).text_width, 168);
}

}  // namespace
}  // namespace dunmarrow
