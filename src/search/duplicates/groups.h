#pragma once

#include <cstdint>
#include <variant>

#include "search/duplicates/equal_index.h"
#include "search/duplicates/lines.h"
#include "search/duplicates/phone_index.h"
#include "search/duplicates/phone_ways.h"
#include "state/value_array.h"

namespace kelmo {

// What the pass asks of a duplicate search, one view whatever the field: for user i, the
// report text of i's group. Made once per run, it holds the index and the lines.
class DuplicateGroups {
 public:
  // The groups of `values` (with homePhones, of phones found by `way`), their lines made
  // by `lines`; `pulse`, when set, is called every few milliseconds while they are made
  // and may throw. Equal values may come gathered as they were loaded. Throws std::bad_alloc.
  DuplicateGroups(const ValueArray& values, const ValueArray* homePhones, const LineMaker& lines,
                  PhoneWay way = PhoneWay::Auto, void (*pulse)() = nullptr,
                  EqualValueIndex::Gathering* gathered = nullptr);
  DuplicateGroups(const DuplicateGroups&) = delete;
  DuplicateGroups& operator=(const DuplicateGroups&) = delete;
  // Asked for users in increasing order, as the pass goes (any order works, more slowly).
  DuplicateGroup GroupFrom(std::int32_t i);
  // No user in [i, the answer) has a group: the pass may take their turns at once.
  std::int32_t NextWithGroup(std::int32_t i) const;

 private:
  // Equal values: the lines are all the pass needs once made. Phones: the groups are
  // gathered from the index as the pass goes.
  struct EqualValues {
    EqualValueIndex index;
    DuplicateLines lines;
    DuplicateGroup GroupFrom(std::int32_t i) { return lines.GroupFrom(i); }
    std::int32_t NextWithGroup(std::int32_t i) const { return lines.NextWithGroup(i); }
  };
  struct Phones {
    PhoneIndex index;
    PhoneGroups groups;
    DuplicateGroup GroupFrom(std::int32_t i) { return groups.GroupFrom(i); }
    std::int32_t NextWithGroup(std::int32_t i) const { return groups.NextWithGroup(i); }
  };
  std::variant<EqualValues, Phones> made;
};

}  // namespace kelmo
