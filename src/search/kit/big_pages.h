#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/system.h"

namespace kelmo {

// Room for `count` items, on big pages where the system gives them: fresh memory comes
// several times faster so, and tables of random look-ups have fewer pages to walk.
template <typename T>
inline void ReserveOnBigPages(std::vector<T>& items, std::size_t count) {
  items.reserve(count);
  platform::PreferBigPages(items.data(), count * sizeof(T));
}

// `count` copies of `value`, on big pages where the system gives them.
template <typename T>
inline void FillOnBigPages(std::vector<T>& table, std::size_t count, T value) {
  ReserveOnBigPages(table, count);
  table.assign(count, value);
}

// `count` copies of `value` a megabyte at a time, `pulse` (when set) called between: fresh
// memory, first touched, may take longer than a Ctrl-C should wait.
template <typename T>
inline void FillInSteps(std::vector<T>& table, std::size_t count, T value, void (*pulse)()) {
  constexpr std::size_t Step = (std::size_t{1} << 20) / sizeof(T) + 1;
  table.clear();
  table.reserve(count);
  while (table.size() < count) {
    table.resize(std::min(count, table.size() + Step), value);
    if (pulse) pulse();
  }
}

}  // namespace kelmo
