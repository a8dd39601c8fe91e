#pragma once

namespace kelmo {

// One search run: count, arrays, pattern, loading, the pass. For a specific search
// `givePattern` sets SearchPattern: the pattern window, or nothing when the pattern was
// handed in. Abandoning the run throws.
void RunSearch(void (*givePattern)());
void SearchPass();

}  // namespace kelmo
