// Boards of likely same callers made from arbitrary bytes: the search must be its plain
// statement, and the bound at or above every pair's score.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/callers_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t shape = data[0];
  std::size_t at = 1;
  // Each choice from the next byte; past the end, the first choice of each.
  const auto next = [&](std::uint32_t below) { return at < size ? data[at++] % below : 0U; };
  const auto users = kelmo::test::RuleBoard(next, (shape & 1) != 0, (shape & 2) != 0);
  // A threshold from the shape, and the default's neighbourhood.
  const double chosen = static_cast<double>(shape >> 2) - 20.0;
  const std::string fault = kelmo::test::CheckAgainstRule(users, {chosen, 0.0, 7.5});
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
