#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "search/duplicate_index.h"

namespace kelmo {

// The report lines of equal-value groups, each made once. A user's line reads the same in
// every group it stands in, and a group is its first user and the later users of its
// value: with the lines laid out value by value, each group is one piece of text.
class DuplicateLines {
 public:
  using PutLineOf = std::size_t (*)(char* room, std::size_t roomSize, std::int32_t userIndex);
  using LongestLineOf = std::size_t (*)(std::int32_t userIndex);
  // Makes the line of every user who shares a value, asking for the users in increasing
  // order (so that their records are read in one forward sweep). `longestLineOf(u)` bounds
  // the line of every user who shares u's value. The index's groups are let go once
  // planned: the pass needs only the lines. Throws std::bad_alloc.
  void Make(DuplicateIndex& index, PutLineOf putLineOf, LongestLineOf longestLineOf);

  struct Group {
    std::string_view lines;  // i's line and those of the later users who share its value
    std::int64_t later = 0;  // how many later users do; none: no group
  };
  // Asked for users in increasing order, as the pass goes (any order works, more slowly).
  Group GroupFrom(std::int32_t i);

 private:
  std::unique_ptr<char[]> text;       // the lines, value by value, users in order
  std::vector<std::uint64_t> start;   // per slot: where its line begins, and one more entry
  std::vector<std::int32_t> users;    // the users who share their value, ascending
  std::vector<std::uint32_t> slot;    // per such user: the slot of its line
  std::vector<std::uint32_t> later;   // per such user: how many later users share its value
  std::size_t next = 0;               // the place in `users` where the pass is
};

}  // namespace kelmo
