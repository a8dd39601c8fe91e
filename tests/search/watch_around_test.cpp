// The watch's ways of searching held against the plain search: the groups around the new
// users are the plain run's groups that hold one of them, whole; and one user against
// everyone finds every pair of that user the plain comparison scores high enough.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "search/watch/around.h"
#include "search/watch/regroup.h"
#include "support/fixture_db.h"

namespace kelmo::test {
namespace {

// Everything the report shows of the findings, in order.
std::string Shown(const SuspectFindings& findings) {
  std::ostringstream out;
  for (const SuspectGroup& group : findings.groups) {
    out << "group";
    for (std::size_t k = 0; k < group.users.size(); ++k) out << " " << group.users[k] << ":" << group.names[k];
    out << "\n";
    for (const SuspectPair& pair : group.pairs) {
      out << "  " << pair.first << "~" << pair.second << " " << pair.score;
      for (const Evidence& e : pair.evidence) out << "; " << e.text << " " << e.weight;
      out << "\n";
    }
  }
  return out.str();
}

TEST(WatchSearch, AroundTheNewUsersIsThePlainRunsGroupsThatHoldThem) {
  TempDir dir;
  ASSERT_EQ(
      std::system((std::string(SAMPLE_DB_BINARY) + " --users 4000 --alts 200 --seed 21 --dir . >/dev/null").c_str()),
      0);
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  for (const double minScore : {DefaultMinScore, 3.0}) {
    const SuspectFindings all = FindSuspects(minScore);
    ASSERT_GT(all.groups.size(), 100u);
    std::mt19937 random(7);
    for (const int share : {0, 1, 50, 1000}) {  // users new in a thousand
      std::vector<bool> fresh(4000, false);
      for (std::size_t k = 0; k < fresh.size(); ++k) fresh[k] = static_cast<int>(random() % 1000) < share;
      const SuspectFindings around = FindSuspectsAround(fresh, minScore);
      const SuspectFindings expected = Regrouped(
          all, [](const SuspectPair&) { return true; },
          [&fresh](const SuspectPair& pair) {
            return fresh[static_cast<std::size_t>(pair.first)] || fresh[static_cast<std::size_t>(pair.second)];
          });
      EXPECT_EQ(Shown(around), Shown(expected)) << share << " in a thousand, from " << minScore;
    }
    // Nothing taken away, nothing moved: regrouping the plain findings gives them back.
    EXPECT_EQ(Shown(Regrouped(
                  all, [](const SuspectPair&) { return true; }, [](const SuspectPair&) { return true; })),
              Shown(all));
  }
}

TEST(WatchSearch, OneUserAgainstEveryoneHoldsEachPlainPairOfThatUser) {
  TempDir dir;
  ASSERT_EQ(
      std::system((std::string(SAMPLE_DB_BINARY) + " --users 3000 --alts 100 --seed 4 --dir . >/dev/null").c_str()), 0);
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  const SuspectFindings all = FindSuspects(DefaultMinScore);
  ASSERT_FALSE(all.groups.empty());
  for (const SuspectGroup& group : all.groups) {
    if (&group - all.groups.data() >= 20) break;
    const std::int32_t user = group.users[0];
    const SuspectFindings one = FindSuspectsOf({user}, DefaultMinScore);
    ASSERT_EQ(one.groups.size(), 1u) << user;
    for (const SuspectPair& pair : group.pairs) {
      if (pair.first != user && pair.second != user) continue;
      const auto same = [&pair](const SuspectPair& p) {
        return p.first == pair.first && p.second == pair.second && p.score == pair.score &&
               p.evidence.size() == pair.evidence.size();
      };
      EXPECT_TRUE(std::any_of(one.pairs.begin(), one.pairs.end(), same)) << pair.first << "~" << pair.second;
    }
    for (const SuspectPair& pair : one.pairs) EXPECT_TRUE(pair.first == user || pair.second == user);
  }
}

}  // namespace
}  // namespace kelmo::test
