#pragma once

#include <cstdint>

#include "search/duplicate_index.h"
#include "search/duplicate_lines.h"

namespace kelmo {

// The rule (duplicate_rule.h) over the current run's values.
bool IsDuplicate(std::int32_t i, std::int32_t j);

// What a duplicate pass keeps from one user to the next.
struct DuplicateSearch {
  DuplicateIndex index;
  DuplicateLines lines;     // equal values
  PhoneGroups phoneGroups;  // phones
};

// The step of the pass for user i: its later duplicates, as a group in the report.
void FindDuplicates(DuplicateSearch& search, std::int32_t i);

}  // namespace kelmo
