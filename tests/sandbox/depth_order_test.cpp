/*
 * Checks the depth order of sandbox drawing. sort_by_depth orders items by y, then x, then kind,
 * then id. merge_by_depth walks a stored list and an item list together and hands each entry to
 * one of two draw callbacks. On an equal point the stored entry is drawn first, and on success the
 * merge fills DepthMergeCounts. The local structs carry only position and key fields, and each
 * callback records a name, so the drawn order can be compared as strings.
 */
#include "sandbox/depth_order.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace dunmarrow {
namespace {

// Stand-ins with the fields the merge reads, so the order is tested apart from any drawing.
struct Stored {
  double y;
  double x;
  std::uint8_t layer;
  std::uint64_t order;
};
struct Item {
  double y;
  double x;
  std::uint8_t kind;
  std::uint64_t id;
};

// Records each drawn entry. Setting fail_at_sandbox makes the item callback return false for the
// item whose id is fail_id.
struct Painted {
  std::vector<std::string> names;
  bool fail_at_sandbox = false;
  std::uint64_t fail_id = 0;
};

// A stored entry reaches its callback as an index into stored and is named 's' plus its order. An
// item is named by the letter of its kind (1 r, 2 b, 3 w) plus its id.
bool merge(const std::vector<Stored>& stored, const std::vector<Item>& items, Painted& painted,
           DepthMergeCounts& counts) {
  return merge_by_depth(
      std::span<const Stored>(stored), std::span<const Item>(items),
      [&](std::uint64_t k) {
        std::string name = std::to_string(stored[k].order);
        name.insert(name.begin(), 's');
        painted.names.push_back(std::move(name));
        return true;
      },
      [&](const Item& item) {
        if (painted.fail_at_sandbox && item.id == painted.fail_id) return false;
        std::string name = std::to_string(item.id);
        name.insert(name.begin(), "?rbw"[item.kind]);
        painted.names.push_back(std::move(name));
        return true;
      },
      counts);
}

// The three items at (20, 0) come first, ordered by kind and then id. Because y outranks x, (20,
// 80) precedes both items at y = 40.
TEST(DepthOrder, SortsSandboxItemsByPointKindAndId) {
  std::vector<Item> items = {
      {40, 0, 3, 1}, {20, 80, 1, 9}, {20, 0, 2, 4}, {20, 0, 1, 7}, {20, 0, 1, 3}, {40, 0, 2, 0xFFFFFFFF},
  };
  sort_by_depth(std::span<Item>(items));
  std::vector<std::pair<int, std::uint64_t>> order;
  for (const Item& item : items) order.emplace_back(item.kind, item.id);
  const std::vector<std::pair<int, std::uint64_t>> expected = {
      {1, 3}, {1, 7}, {2, 4}, {1, 9}, {2, 0xFFFFFFFF}, {3, 1},
  };
  EXPECT_EQ(order, expected);
}

TEST(DepthOrder, MergesStoredFirstOnEqualPoints) {
  // s0 and the road r5 share a ground point, as do the building b2 and the walker w1.
  const std::vector<Stored> stored = {{20, 0, 0, 0}, {20, 40, 0, 1}, {60, -40, 0, 2}, {100, 0, 0, 3}};
  const std::vector<Item> items = {{20, 0, 1, 5}, {40, 0, 2, 2}, {40, 0, 3, 1}, {60, -40, 1, 8}};
  Painted painted;
  DepthMergeCounts counts;
  ASSERT_TRUE(merge(stored, items, painted, counts));
  const std::vector<std::string> expected = {"s0", "r5", "s1", "b2", "w1", "s2", "r8", "s3"};
  EXPECT_EQ(painted.names, expected);
  EXPECT_EQ(counts.stored_drawn, 4u);
  EXPECT_EQ(counts.sandbox_drawn, 4u);
  EXPECT_EQ(counts.stored_before_sandbox, 3u);  // s0, s1, s2; s3 came after the last item
  // All four items were drawn while stored entries were still waiting.
  EXPECT_EQ(counts.sandbox_before_stored, 4u);
}

TEST(DepthOrder, EmptySandboxListDrawsTheWholeStoredList) {
  const std::vector<Stored> stored = {{20, 0, 0, 0}, {60, 0, 0, 1}};
  Painted painted;
  DepthMergeCounts counts;
  ASSERT_TRUE(merge(stored, {}, painted, counts));
  EXPECT_EQ(painted.names, (std::vector<std::string>{"s0", "s1"}));
  EXPECT_EQ(counts.stored_drawn, 2u);
  EXPECT_EQ(counts.sandbox_drawn, 0u);
  EXPECT_EQ(counts.stored_before_sandbox, 0u);
  EXPECT_EQ(counts.sandbox_before_stored, 0u);

  painted.names.clear();
  ASSERT_TRUE(merge({}, {{20, 0, 1, 1}}, painted, counts));
  EXPECT_EQ(painted.names, (std::vector<std::string>{"r1"}));
  EXPECT_EQ(counts.sandbox_before_stored, 0u);
}

TEST(DepthOrder, AFailedDrawStopsAndLeavesTheCountsAlone) {
  const std::vector<Stored> stored = {{20, 0, 0, 0}, {60, 0, 0, 1}};
  const std::vector<Item> items = {{40, 0, 1, 5}, {80, 0, 1, 6}};
  Painted painted;
  painted.fail_at_sandbox = true;
  painted.fail_id = 5;
  DepthMergeCounts counts;
  counts.stored_drawn = 77;
  EXPECT_FALSE(merge(stored, items, painted, counts));
  // s0 at y = 20 is drawn, then r5 at y = 40 fails, and the merge stops without drawing s1 or r6.
  EXPECT_EQ(painted.names, (std::vector<std::string>{"s0"}));
  // The caller's 77 survives, so a failed merge writes no counts.
  EXPECT_EQ(counts.stored_drawn, 77u);
}

}  // namespace
}  // namespace dunmarrow
