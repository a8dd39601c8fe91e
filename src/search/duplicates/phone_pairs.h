#pragma once

#include <cstdint>
#include <vector>

#include "state/value_array.h"

namespace kelmo {

// Every pair of users whose phones overlap, as (lower user << 32) | higher user,
// ascending, each once: user k's phones are data[k] and home[k]. Found through a bit per
// value for phones of few digits, filters for the others, and sorting, touching little
// memory, for the phones of a real board: false, with
// `pairs` empty, when some phone is longer than 15 bytes or the pairs may be more than
// `mostPairs`, which the caller then finds another way.
// `pulse`, when set, is called every ItemsBetweenPulses phones or pieces, and may throw.
bool QuickPhonePairs(const ValueArray& data, const ValueArray& home, std::uint64_t mostPairs,
                     std::vector<std::uint64_t>& pairs, void (*pulse)() = nullptr);

}  // namespace kelmo
