#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/duplicate_index.h"

namespace kelmo {

// The report lines of equal-value groups. A user's line reads the same in every group it
// stands in, so the lines of a value are made once, at its first user, and kept until
// its last group; a value of two users has one group, whose lines are not kept at all.
class DuplicateLineCache {
 public:
  using AppendLineOf = void (*)(std::string& out, std::int32_t userIndex);
  explicit DuplicateLineCache(AppendLineOf appendLineOf) : appendLineOf(appendLineOf) {}
  // The lines of i and of every later user that shares its value.
  std::string_view GroupLinesFrom(const DuplicateIndex& index, std::int32_t i);
  // After i's group: frees the lines when no later group needs them.
  void DoneWith(const DuplicateIndex& index, std::int32_t i);

 private:
  struct Lines {
    std::string text;
    std::vector<std::uint32_t> start;  // where each member's line begins
  };
  AppendLineOf appendLineOf;
  std::string pair;                // the lines of a value of two users
  std::vector<std::int32_t> kept;  // per value number: its lines in `lines`, or -1
  std::vector<Lines> lines;
  std::vector<std::int32_t> free;  // entries of `lines` to use again
};

}  // namespace kelmo
