#pragma once

#include "state/run.h"

namespace kelmo {

// One search run: count, arrays, pattern, loading, the pass. For a specific search
// `givePattern` sets SearchPattern and TypedPattern: the pattern window, or nothing when the pattern was
// handed in. Abandoning the run throws.
void RunSearch(void (*givePattern)(), const RunOptions& options = {});
void SearchPass();

}  // namespace kelmo
