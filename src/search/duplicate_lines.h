#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/duplicate_index.h"

namespace kelmo {

// The report lines of equal-value groups. A user's line reads the same in every group it
// stands in, so the lines of a value are made once, at its first user, and kept until
// its last group.
class DuplicateLineCache {
 public:
  using LineOf = std::string (*)(std::int32_t userIndex);
  explicit DuplicateLineCache(LineOf lineOf) : lineOf(lineOf) {}
  // The lines of i and of every later user that shares its value.
  std::string_view GroupLinesFrom(const DuplicateIndex& index, std::int32_t i);
  // After i's group: frees the lines when no later group needs them.
  void DoneWith(const DuplicateIndex& index, std::int32_t i);

 private:
  struct Lines {
    std::string text;
    std::vector<std::uint32_t> start;  // where each member's line begins
  };
  LineOf lineOf;
  std::unordered_map<std::uint32_t, Lines> live;  // by the group's first place
};

}  // namespace kelmo
