#pragma once

#include <cstdint>
#include <vector>

#include "state/value_array.h"

namespace kelmo {

// Finds, for a user index i, the later users holding the same value as i, by grouping the
// values rather than comparing every pair. Built from the values handed to it; it reads no
// program state.
class EqualValueIndex {
 public:
  // `values` must outlive the building only. `pulse`, when set, is called every few
  // milliseconds of the work and may throw to abandon it. Throws std::bad_alloc.
  void Build(const ValueArray& values, void (*pulse)() = nullptr);
  // Every j > i holding i's value, in increasing order.
  void LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const;

  // The users of each value that more than one user holds lie side by side in increasing
  // index order, at places [first, end); any other user has no place. The groups follow
  // one another in increasing order of their first users.
  struct Group {
    std::uint32_t first, end, place;
  };
  bool HasGroup(std::int32_t i) const { return position[static_cast<std::size_t>(i)] >= 0; }
  Group GroupOf(std::int32_t i) const;
  // Lets go of the groups, once nothing will ask for them.
  void Release();
  // Users sharing their value with another, ascending.
  std::vector<std::int32_t> UsersWithDuplicates() const;

 private:
  std::vector<std::int32_t> order;        // users who share their value, grouped by value
  std::vector<std::int32_t> position;     // a user's place in order, or -1
  std::vector<std::uint32_t> groupFirst;  // per group: its first place, ascending, and one more entry
};

}  // namespace kelmo
