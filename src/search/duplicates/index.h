#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "search/duplicates/phone_ways.h"
#include "state/value_array.h"

namespace kelmo {

// Finds, for a user index i, the later users that duplicate it without comparing every
// pair: equal values by grouping, overlapping phones through their substrings. Built
// from the values handed to it; it reads no program state.
class DuplicateIndex {
 public:
  DuplicateIndex();
  ~DuplicateIndex();
  // Equal values when homePhones is null, else the data phones in `values` with their
  // home phones, by the way named (phone_ways.h). Both must outlive the index. `pulse`,
  // when set, is called every few milliseconds of the work and may throw to abandon it.
  // Throws std::bad_alloc.
  void Build(const ValueArray& values, const ValueArray* homePhones, PhoneWay way = PhoneWay::Auto,
             void (*pulse)() = nullptr);
  // Every j > i that duplicates i, in increasing order. Fastest asked in increasing i (it
  // keeps where the last look ended).
  void LaterDuplicates(std::int32_t i, std::vector<std::int32_t>& out);
  // Phones: the first user from i on that LaterDuplicates may give any for (every user
  // passed over has none), or the largest number when there is none; equal values: i.
  // Fastest asked in increasing i.
  std::int32_t NextWithLater(std::int32_t i);

  // Equal values only: the users of each value that more than one user holds lie side by
  // side in increasing index order, at places [first, end); any other user has no place.
  // The groups follow one another in increasing order of their first users.
  struct Group {
    std::uint32_t first, end, place;
  };
  bool HasGroup(std::int32_t i) const { return position[static_cast<std::size_t>(i)] >= 0; }
  Group GroupOf(std::int32_t i) const;
  // Lets go of the groups (equal values), once nothing will ask for them.
  void Release();
  // Users sharing their value with another, ascending; for phones, every user whose
  // phones another user's may overlap (a few more than do).
  std::vector<std::int32_t> UsersWithDuplicates() const;

 private:
  struct Phones;
  void BuildEqualValues(const ValueArray& values, void (*pulse)());
  std::vector<std::int32_t> order;        // users who share their value, grouped by value
  std::vector<std::int32_t> position;     // a user's place in order, or -1
  std::vector<std::int32_t> groupOf;      // a user's group number, or -1
  std::vector<std::uint32_t> groupFirst;  // per group: its first place, and one more entry
  std::unique_ptr<Phones> phones;
};

}  // namespace kelmo
