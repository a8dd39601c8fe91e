#pragma once

#include <cstdint>
#include <memory>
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

// The report lines of some users, each made once, in one forward sweep, and kept for every
// pair it stands in: a user's phone line reads the same in each of them.
class UserLines {
 public:
  // `users` ascending, all below userCount. Throws std::bad_alloc.
  void Make(const std::vector<std::int32_t>& users, std::int32_t userCount, DuplicateLines::PutLineOf putLineOf,
            DuplicateLines::LongestLineOf longestLineOf);
  // The line of a user who was made; empty for any other.
  std::string_view LineOf(std::int32_t user) const;

 private:
  std::string text;
  std::vector<std::uint64_t> start;   // per line made: where it begins, and one more entry
  std::vector<std::uint32_t> lineOf;  // per user: the number of its line, or none
};

}  // namespace kelmo
