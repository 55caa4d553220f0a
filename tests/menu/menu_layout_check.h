// Checks that a menu frame fits its window: no two buttons or texts overlap, every label
// lies inside its button and nothing reaches past the window's edges.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu_session.h"

namespace dunmarrow::menu::layout {

// A rectangle in menu units, with what names it in failure messages.
struct Box {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  std::string what;
};

// Strict comparisons, so boxes that only share an edge do not overlap: x 0 width 10 and x 10 width
// 5 pass.
inline bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Inclusive bounds, so a box that touches its outer box's edge still counts as inside.
inline bool within(const Box& inner, const Box& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// Width and height in menu units.
inline void expect_frame_fits(const MenuSession& session, int width, int height) {
  const Box window{0, 0, static_cast<float>(width), static_cast<float>(height), "window"};
  std::vector<Box> boxes;
  for (const auto& button : session.buttons) {
    const Box box{button.rect.x, button.rect.y, button.rect.w, button.rect.h, "button " + button.label};
    // The label is drawn 8 units in and centred for a 10-unit line height: a button 30 high gives
    // an inset of 10; each character takes 8 x 8.
    const auto inset = (static_cast<int>(button.rect.h) - 10) / 2;
    const Box label{static_cast<float>(static_cast<int>(button.rect.x) + 8),
                    static_cast<float>(static_cast<int>(button.rect.y) + inset),
                    8.0F * static_cast<float>(button.label.size()), 8, "label " + button.label};
    // Labels are checked only against their own button; they are not added to boxes, so they are
    // not tested against each other.
    EXPECT_TRUE(within(label, box)) << label.what << " leaves its button";
    boxes.push_back(box);
  }
  for (const auto& line : session.text_lines(width, height)) {
    // Empty lines take no space, so they are skipped.
    if (line.text.empty()) continue;
    boxes.push_back(Box{static_cast<float>(line.x), static_cast<float>(line.y),
                        8.0F * static_cast<float>(line.text.size()), 8, "text " + line.text});
  }
  // Each box must lie inside the window, and each pair is compared once, j running from i + 1.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(within(boxes[i], window)) << boxes[i].what << " leaves " << width << " x " << height;
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      EXPECT_FALSE(overlap(boxes[i], boxes[j]))
          << boxes[i].what << " overlaps " << boxes[j].what << " at " << width << " x " << height;
    }
  }
}

}  // namespace dunmarrow::menu::layout
