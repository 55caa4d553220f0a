// The one back-to-front order of the map's stored graphics and the sandbox's own items.
//
// Both lists are sorted by their ground point (y, then x) and then by a small rank (a stored
// item's layer, 0, against a sandbox item's kind, 1 to 3) and a unique id, so a merge of the
// two sorted lists paints everything in depth order without re-sorting the map every frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <tuple>

namespace dunmarrow {

// (y, x, rank, id); doubles as numbers, the integers unsigned.
using DepthKey = std::tuple<double, double, std::uint64_t, std::uint64_t>;

template <typename StoredItem>
DepthKey stored_depth_key(const StoredItem& item) {
  return {item.y, item.x, std::uint64_t{item.layer}, std::uint64_t{item.order}};
}

template <typename SandboxItem>
DepthKey sandbox_depth_key(const SandboxItem& item) {
  return {item.y, item.x, std::uint64_t{item.kind}, std::uint64_t{item.id}};
}

// No two sandbox items share all four keys, so an unstable sort gives one order.
template <typename SandboxItem>
void sort_by_depth(std::span<SandboxItem> items) {
  std::sort(items.begin(), items.end(), [](const SandboxItem& a, const SandboxItem& b) {
    return sandbox_depth_key(a) < sandbox_depth_key(b);
  });
}

struct DepthMergeCounts {
  std::uint64_t stored_drawn = 0;
  std::uint64_t sandbox_drawn = 0;
  // Items drawn while at least one item of the other list was still waiting.
  std::uint64_t stored_before_sandbox = 0;
  std::uint64_t sandbox_before_stored = 0;
};

// Draws both sorted lists in one order: draw_stored(position in the stored list) and
// draw_sandbox(sandbox item) return false on an SDL failure, which stops the merge at once.
// On equal keys the stored item goes first; since stored layers are 0 and sandbox kinds at
// least 1, the map's own graphics are always under a sandbox item of the same point.
// `counts` is written only by a complete merge.
template <typename StoredItem, typename SandboxItem, typename DrawStored, typename DrawSandbox>
bool merge_by_depth(std::span<const StoredItem> stored, std::span<const SandboxItem> sandbox,
                    DrawStored&& draw_stored, DrawSandbox&& draw_sandbox, DepthMergeCounts& counts) {
  DepthMergeCounts merged;
  std::size_t k = 0;
  std::size_t j = 0;
  while (k < stored.size() && j < sandbox.size()) {
    if (stored_depth_key(stored[k]) < sandbox_depth_key(sandbox[j])) {
      if (!draw_stored(static_cast<std::uint64_t>(k))) return false;
      ++k;
      ++merged.stored_before_sandbox;
    } else {
      if (!draw_sandbox(sandbox[j])) return false;
      ++j;
      ++merged.sandbox_before_stored;
    }
  }
  for (; k < stored.size(); ++k) {
    if (!draw_stored(static_cast<std::uint64_t>(k))) return false;
  }
  for (; j < sandbox.size(); ++j) {
    if (!draw_sandbox(sandbox[j])) return false;
  }
  merged.stored_drawn = stored.size();
  merged.sandbox_drawn = sandbox.size();
  counts = merged;
  return true;
}

}  // namespace dunmarrow
