#pragma once

#include <cstdint>

#include "state/value_array.h"

namespace kelmo {

// The duplicate rule, stated once: users i and j are duplicates when they hold the same
// value and it is not empty; for phones (homePhones given, `values` the data phones), when
// any phone of one overlaps any phone of the other (PhonesOverlap). Every faster way of
// finding duplicates is tested against this.
bool IsDuplicate(const ValueArray& values, const ValueArray* homePhones, std::int32_t i, std::int32_t j);

}  // namespace kelmo
