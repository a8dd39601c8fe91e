#pragma once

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

}  // namespace kelmo
