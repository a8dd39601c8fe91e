#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelmo {

bool PhonesOverlap(std::string_view a, std::string_view b);
bool IsDuplicate(std::int32_t i, std::int32_t j);

// Finds, for a user index i, the later users that duplicate it without comparing
// every pair: equal values by grouping, overlapping phones through their substrings.
class DuplicateIndex {
 public:
  DuplicateIndex();
  ~DuplicateIndex();
  void Build();  // over the loaded values of the run; throws std::bad_alloc
  // Every j > i with IsDuplicate(i, j), in increasing order.
  void LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out) const;
  // Users sharing their value with another, ascending (equal-value fields only).
  std::vector<std::int32_t> UsersWithDuplicates() const;
  bool EqualValues() const { return !phones; }
  // Equal values: how many later users share i's value, and the report lines of i and
  // of all of them. A user's line reads the same in every group it stands in, so the
  // lines of a value are made once, at its first user, and kept until its last group.
  std::int64_t LaterCount(std::int32_t i) const;
  std::string_view GroupLinesFrom(std::int32_t i);
  void DoneWith(std::int32_t i);  // after i's group: frees the lines when no later group needs them

 private:
  struct Phones;
  struct Lines {
    std::string text;
    std::vector<std::uint32_t> start;  // where each member's line begins
  };
  void BuildEqualValues();
  std::vector<std::int32_t> order;                     // users with a value, grouped by value, ascending within
  std::vector<std::int32_t> position;                  // a user's place in order, -1 for an empty value
  std::vector<std::uint32_t> groupStart;               // per place: the first and one past the last place
  std::vector<std::uint32_t> groupEnd;                 //   of the same value
  std::unordered_map<std::uint32_t, Lines> liveLines;  // by group start
  std::unique_ptr<Phones> phones;
};

// Set by the pass for the run's duration.
extern DuplicateIndex* ActiveDuplicateIndex;

void FindDuplicates(std::int32_t i);

}  // namespace kelmo
