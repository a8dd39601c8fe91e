// The watch's readers of files that a crash, a disk or a sysop's editor may have damaged:
// the state file and the cleared pairs. Arbitrary bytes as either; what is read must be
// written back the same, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "search/watch/cleared.h"
#include "search/watch/watch_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kelmo::ReadWatchState read = kelmo::ParseWatchState(bytes);
  if (read.error.empty() && kelmo::WatchStateBytes(read.state) != bytes) std::abort();
  const kelmo::ClearedPairs cleared = kelmo::ParseClearedPairs(bytes);
  for (const auto& [a, b] : cleared.pairs) {
    const kelmo::ClearedPairs again = kelmo::ParseClearedPairs(kelmo::ClearedLine(a.name, a.birth, b.name, b.birth));
    if (!again.wrongLines.empty() || again.pairs.size() != 1 || !again.Has(a, b)) std::abort();
  }
  return 0;
}
