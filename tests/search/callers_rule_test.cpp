#include "support/callers_rule.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "search/callers/likely_same.h"

namespace kelmo::test {
namespace {

// Random small boards, with and without second accounts planted: the search is its plain
// statement at every threshold.
void HoldsOnRandomBoards(bool checksums) {
  for (const bool planted : {false, true})
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
      std::mt19937 random(seed * 4 + (checksums ? 2 : 0) + (planted ? 1 : 0));
      const auto next = [&random](std::uint32_t below) {
        return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
      };
      const auto users = RuleBoard(next, planted, checksums);
      ASSERT_EQ(CheckAgainstRule(users, {-30.0, 0.0, 4.0, DefaultMinScore, 11.0}), "")
          << "seed " << seed << (planted ? ", planted" : "") << ", " << users.size() << " users";
    }
}

TEST(SuspectsRule, RandomBoardsWithPasswordsAsText) { HoldsOnRandomBoards(false); }
TEST(SuspectsRule, RandomBoardsWithPasswordsAsChecksums) { HoldsOnRandomBoards(true); }

}  // namespace
}  // namespace kelmo::test
