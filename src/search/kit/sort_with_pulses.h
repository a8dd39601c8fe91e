#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kelmo {

// std::sort in steps of a few milliseconds, `pulse` (when set) called between them, so
// that Ctrl-C and the signals are looked at while millions of items are sorted: runs
// sorted one by one, then merged pairwise.
template <typename T>
void SortWithPulses(std::vector<T>& items, void (*pulse)()) {
  constexpr std::size_t Run = std::size_t{1} << 16;
  const std::size_t n = items.size();
  const auto at = [&items](std::size_t k) { return items.begin() + static_cast<std::ptrdiff_t>(k); };
  for (std::size_t first = 0; first < n; first += Run) {
    std::sort(at(first), at(std::min(n, first + Run)));
    if (pulse) pulse();
  }
  for (std::size_t width = Run; width < n; width *= 2)
    for (std::size_t first = 0; first + width < n; first += 2 * width) {
      std::inplace_merge(at(first), at(first + width), at(std::min(n, first + 2 * width)));
      if (pulse) pulse();
    }
}

}  // namespace kelmo
