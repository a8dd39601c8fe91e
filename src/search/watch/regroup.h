#pragma once

#include <functional>

#include "search/callers/likely_same.h"

namespace kelmo {

// The groups of `all` formed again over the pairs `keep` takes, and of those only the
// groups with a pair `shows` takes (each then whole), in the order the search gives:
// strongest group first, in each the strongest pair first. The views of the result point
// into `all`, which must outlive it. `pulse`, when set, is called every few milliseconds
// and may throw.
SuspectFindings Regrouped(const SuspectFindings& all, const std::function<bool(const SuspectPair&)>& keep,
                          const std::function<bool(const SuspectPair&)>& shows, void (*pulse)() = nullptr);

}  // namespace kelmo
