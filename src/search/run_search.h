#pragma once

namespace kelmo {

// One search run: count, arrays, pattern prompt, loading, the pass. Abandoning it throws.
void RunSearch();
void SearchPass();

}  // namespace kelmo
