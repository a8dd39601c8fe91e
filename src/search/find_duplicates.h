#pragma once

#include <cstdint>

#include "search/duplicates/groups.h"

namespace kelmo {

// The rule (duplicate_rule.h) over the current run's values.
bool IsDuplicate(std::int32_t i, std::int32_t j);

// For JSON: each user's "line" is its record number and a newline, from which the pass
// writes one object per pair.
LineMaker RecordNumberLines();

// The step of the pass for user i: its later duplicates, as a group in the report.
void FindDuplicates(DuplicateGroups& groups, std::int32_t i);

}  // namespace kelmo
