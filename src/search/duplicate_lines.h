#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/duplicate_index.h"

namespace kelmo {

// The report lines of equal-value groups, each made once. A user's line reads the same in
// every group it stands in, and a group is its first user and the later users of its
// value: with the lines laid out value by value, each group is one piece of text.
class DuplicateLines {
 public:
  using AppendLineOf = void (*)(std::string& out, std::int32_t userIndex);
  using LongestLineOf = std::size_t (*)(std::int32_t userIndex);
  // Makes the line of every user who shares a value, asking for the users in increasing
  // order (so that their records are read in one forward sweep). `longestLineOf(u)` bounds
  // the line of every user who shares u's value. Throws std::bad_alloc.
  void Make(const DuplicateIndex& index, AppendLineOf appendLineOf, LongestLineOf longestLineOf);
  // The lines of i and of every later user that shares its value; empty when none does.
  std::string_view GroupLinesFrom(const DuplicateIndex& index, std::int32_t i) const;

 private:
  std::string text;                    // the lines, value by value, users in order
  std::vector<std::uint32_t> slotOf;   // per value number: the slot of its first user
  std::vector<std::uint64_t> start;    // per slot: where its line begins, and one more entry
};

}  // namespace kelmo
