// The watch's ways of searching held against the plain search: the groups around the new
// users are the plain run's groups that hold one of them, whole; and one user against
// everyone finds every pair of that user the plain comparison scores high enough.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "search/watch/around.h"
#include "search/watch/cleared.h"
#include "search/watch/regroup.h"
#include "support/fixture_db.h"
#include "userdb/stored_user.h"

namespace kelmo::test {
namespace {

// Everything the report shows of a group, in order.
void ShowGroup(std::ostream& out, const SuspectFindings& findings, const SuspectGroup& group) {
  out << "group";
  for (std::size_t k = 0; k < group.users.size(); ++k) {
    const auto user = static_cast<std::size_t>(group.users[k]);
    out << " " << user << ":" << group.names[k] << (findings.deleted[user] ? " (deleted)" : "") << " ["
        << findings.About(group.users[k]) << "]";
  }
  out << "\n";
  for (const SuspectPair& pair : group.pairs) {
    out << "  " << pair.first << "~" << pair.second << " " << pair.score;
    for (const Evidence& e : pair.evidence) out << "; " << e.text << " " << e.weight << " " << e.field << " " << e.kind;
    out << "\n";
  }
}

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

// The groups told one at a time, as a plain batch run writes them, are those of the search
// that holds them all, in the same order and with the same evidence; on a board where blocks
// of 32 users share every field each block is one group of its 496 pairs.
TEST(SuspectGroups, ToldOneAtATimeAsTheyAreMadeWhole) {
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  for (const char* const board : {"--users 3000 --alts 150 --seed 23", "--users 320 --copies 32 --seed 24",
                                  "--users 400 --copies 2 --version 2 --seed 25"}) {
    TempDir dir;
    ASSERT_EQ(std::system((std::string(SAMPLE_DB_BINARY) + " " + board + " --dir . >/dev/null").c_str()), 0);
    const SuspectFindings all = FindSuspects(DefaultMinScore);
    ASSERT_FALSE(all.groups.empty()) << board;
    std::ostringstream whole, told;
    for (const SuspectGroup& group : all.groups) ShowGroup(whole, all, group);
    int done = 0;
    std::size_t groups = 0;
    FindSuspects(
        DefaultMinScore,
        [&](const SuspectFindings& one, const SuspectGroup& group) {
          EXPECT_EQ(done, 0) << "a group after the end";
          ++groups;
          ShowGroup(told, one, group);
          if (std::string(board).find("--copies 32") != std::string::npos) {
            EXPECT_EQ(group.users.size(), 32u) << board;
            EXPECT_EQ(group.pairs.size(), 32u * 31 / 2) << board;
          }
        },
        [&done] { ++done; });
    EXPECT_EQ(done, 1) << board;
    EXPECT_EQ(groups, all.groups.size()) << board;
    EXPECT_EQ(told.str(), whole.str()) << board;
  }
}

// A signal while the watch groups the findings again ends the run there.
TEST(SuspectGroups, ASignalWhileRegroupingEndsIt) {
  TempDir dir;
  ASSERT_EQ(
      std::system((std::string(SAMPLE_DB_BINARY) + " --users 640 --copies 32 --seed 26 --dir . >/dev/null").c_str()),
      0);
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  const SuspectFindings all = FindSuspects(DefaultMinScore);
  ASSERT_EQ(all.pairs.size(), 20u * 496);
  struct Signal {};
  static int pulses;
  pulses = 0;
  const auto every = [](const SuspectPair&) { return true; };
  EXPECT_THROW(Regrouped(all, every, every,
                         [] {
                           if (++pulses == 3) throw Signal{};
                         }),
               Signal);
  EXPECT_EQ(pulses, 3);
}

// Pairs of `all` cleared as a sysop clears them: by the names and birthdates of their users.
ClearedPairs ClearedEvery(const SuspectFindings& all, std::size_t nth) {
  ClearedPairs cleared;
  EXPECT_TRUE(OpenSuspectBoard());
  for (std::size_t k = 0; k < all.pairs.size(); k += nth) {
    const StoredUser a = ReadStoredUser(all.pairs[k].first), b = ReadStoredUser(all.pairs[k].second);
    const ClearedSide x = ClearedSideOf(a(UserField::Name), a(UserField::BirthDate)),
                      y = ClearedSideOf(b(UserField::Name), b(UserField::BirthDate));
    cleared.pairs.insert(x < y ? std::pair{x, y} : std::pair{y, x});
  }
  CleanUpSearch();
  return cleared;
}

// The groups a watch run streams, without the cleared pairs and only those with a new
// user, are the collected search's groups formed again so; and the cleared pairs it counts
// are those of the groups it would show but for the clearing. Each way of searching:
// the plain one, around the new users, one user against everyone.
TEST(WatchSearch, StreamedWithoutTheClearedPairsIsTheCollectedSearchGroupedAgain) {
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  for (const char* const board : {"--users 3000 --alts 150 --seed 27", "--users 600 --copies 2 --seed 28"}) {
    TempDir dir;
    ASSERT_EQ(std::system((std::string(SAMPLE_DB_BINARY) + " " + board + " --dir . >/dev/null").c_str()), 0);
    const SuspectFindings all = FindSuspects(DefaultMinScore);
    ASSERT_GT(all.pairs.size(), 100u) << board;
    const ClearedPairs cleared = ClearedEvery(all, 5);
    // Names and birthdates read from the records, as the collected run knew them.
    ASSERT_TRUE(OpenSuspectBoard());
    std::vector<ClearedSide> sideOf(3000);
    for (const SuspectGroup& group : all.groups)
      for (const std::int32_t u : group.users) {
        const StoredUser stored = ReadStoredUser(u);
        sideOf[static_cast<std::size_t>(u)] = ClearedSideOf(stored(UserField::Name), stored(UserField::BirthDate));
      }
    CleanUpSearch();
    const auto isCleared = [&](const SuspectPair& pair) {
      return cleared.Has(sideOf[static_cast<std::size_t>(pair.first)], sideOf[static_cast<std::size_t>(pair.second)]);
    };
    std::mt19937 random(9);
    for (const int share : {-1, 0, 10, 300}) {  // users new in a thousand; -1: no state
      std::vector<bool> fresh(3000, false);
      for (std::size_t k = 0; k < fresh.size(); ++k) fresh[k] = static_cast<int>(random() % 1000) < share;
      const auto shows = [&](const SuspectPair& pair) {
        return share < 0 || fresh[static_cast<std::size_t>(pair.first)] || fresh[static_cast<std::size_t>(pair.second)];
      };
      const SuspectFindings expected = Regrouped(
          all, [&](const SuspectPair& pair) { return !isCleared(pair); }, shows);
      const SuspectFindings unclear = Regrouped(
          all, [](const SuspectPair&) { return true; }, shows);
      const auto leftOut = std::count_if(unclear.pairs.begin(), unclear.pairs.end(), isCleared);
      if (share == -1) {
        EXPECT_GT(leftOut, 10) << board;
      }
      std::ostringstream whole;
      for (const SuspectGroup& group : expected.groups) ShowGroup(whole, expected, group);
      const auto streamed = [&](const char* how, const auto& search) {
        ClearedSides sides(cleared);
        SuspectsChoice choice;
        LeaveOutCleared(sides, choice);
        if (share >= 0) choice.shownWith = &fresh;
        std::ostringstream told;
        int done = 0;
        search(
            choice, [&](const SuspectFindings& one, const SuspectGroup& group) { ShowGroup(told, one, group); },
            [&done] { ++done; });
        EXPECT_EQ(done, 1);
        EXPECT_EQ(told.str(), whole.str()) << board << ", " << how << ", " << share << " in a thousand";
        EXPECT_EQ(choice.leftOutShown, leftOut) << board << ", " << how << ", " << share << " in a thousand";
      };
      streamed("plain", [](SuspectsChoice& choice, const SuspectTeller& tell, const std::function<void()>& told) {
        FindSuspects(DefaultMinScore, choice, tell, told);
      });
      if (share >= 0)
        streamed("around", [&](SuspectsChoice& choice, const SuspectTeller& tell, const std::function<void()>& told) {
          FindSuspectsAround(fresh, DefaultMinScore, choice, tell, told);
        });
    }
    // One user against everyone: its own pairs, the cleared ones left out.
    const std::int32_t user = all.pairs[0].first;
    const SuspectFindings one = FindSuspectsOf({user}, DefaultMinScore);
    const SuspectFindings expected = Regrouped(
        one, [&](const SuspectPair& pair) { return !isCleared(pair); }, [](const SuspectPair&) { return true; });
    std::ostringstream whole, told;
    for (const SuspectGroup& group : expected.groups) ShowGroup(whole, expected, group);
    ClearedSides sides(cleared);
    SuspectsChoice choice;
    LeaveOutCleared(sides, choice);
    FindSuspectsOf({user}, DefaultMinScore, choice,
                   [&](const SuspectFindings& found, const SuspectGroup& group) { ShowGroup(told, found, group); }, {});
    EXPECT_EQ(told.str(), whole.str()) << board;
    EXPECT_EQ(choice.leftOutShown, one.pairs.size() - expected.pairs.size()) << board;
  }
}

// A signal while a watch run leaves its cleared pairs out ends it there, long before every
// pair is looked at: on blocks of 32 users alike in every field, a cleared pair of one
// block's name and birthdate clears all 496 pairs of it.
TEST(WatchSearch, ASignalWhileLeavingClearedPairsOutEndsIt) {
  TempDir dir;
  ASSERT_EQ(
      std::system((std::string(SAMPLE_DB_BINARY) + " --users 3200 --copies 32 --seed 29 --dir . >/dev/null").c_str()),
      0);
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  const SuspectFindings all = FindSuspects(DefaultMinScore);
  ASSERT_EQ(all.pairs.size(), 100u * 496);
  ClearedSides sides(ClearedEvery(all, 496));
  SuspectsChoice choice;
  LeaveOutCleared(sides, choice);
  static bool leaving;
  static int pulses;
  static std::size_t looked;
  leaving = false, pulses = 0, looked = 0;
  const auto leftOut = choice.leftOut;
  choice.leftOut = [&leftOut](std::uint32_t a, std::uint32_t b) {
    leaving = true;
    ++looked;
    return leftOut(a, b);
  };
  struct Signal {};
  bool told = false;
  EXPECT_THROW(FindSuspects(
                   DefaultMinScore, choice, [&told](const SuspectFindings&, const SuspectGroup&) { told = true; },
                   [&told] { told = true; },
                   [] {
                     if (leaving && ++pulses == 2) throw Signal{};
                   }),
               Signal);
  EXPECT_FALSE(told);
  EXPECT_LT(looked, all.pairs.size() / 10);
}

// A pair a sysop cleared is not shown implied through a third user either, and a cleared
// link implies nothing: two accounts of one caller linked only through a pair found to be
// two people are not one caller.
TEST(WatchSearch, AClearedPairIsNeitherImpliedNorALink) {
  TempDir dir;
  std::vector<FixtureUser> board;
  for (int k = 0; k < 60; ++k)
    board.push_back({"Stranger " + std::string(1, static_cast<char>('A' + k % 26)) + std::to_string(k * 7919),
                     "Town " + std::to_string(k), "pw" + std::to_string(k), std::to_string(3000000 + 37 * k), "", "",
                     std::to_string(10 + k % 18) + "-0" + std::to_string(1 + k % 9) + "-5" + std::to_string(k % 10)});
  // 60, 61, 62: a caller, an account for more time, one after a ban sharing nothing with it.
  board.push_back({"Wilbur Q. Pennington", "Salem", "zebra77", "503-555-1234", "", "Penny", "03-25-78"});
  board.push_back({"PENNINGTON, WILBUR", "Salem", "newpw1", "", "", "Penny", "03-25-78"});
  board.push_back({"Dolph Garnett", "Reno", "zebra77", "503-555-1234", "", "Wrex", "11-11-91"});
  WriteDatabase(board);
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  const auto pairsOf = [](const SuspectFindings& found) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (const SuspectPair& pair : found.pairs) pairs.emplace_back(pair.first, pair.second);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  };
  using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
  ASSERT_EQ(pairsOf(FindSuspects(DefaultMinScore)), (Pairs{{60, 61}, {60, 62}, {61, 62}}));
  const struct {
    int a, b;
    Pairs shown;
  } cases[] = {{60, 61, {{60, 62}}}, {61, 62, {{60, 61}, {60, 62}}}};
  for (const auto& c : cases) {
    ClearedPairs cleared;
    const FixtureUser &a = board[static_cast<std::size_t>(c.a)], &b = board[static_cast<std::size_t>(c.b)];
    const ClearedSide x = ClearedSideOf(a.name, a.birthDate), y = ClearedSideOf(b.name, b.birthDate);
    cleared.pairs.insert(x < y ? std::pair{x, y} : std::pair{y, x});
    ClearedSides sides(cleared);
    SuspectsChoice choice;
    LeaveOutCleared(sides, choice);
    Pairs shown;
    FindSuspects(DefaultMinScore, choice,
                 [&](const SuspectFindings&, const SuspectGroup& group) {
                   for (const SuspectPair& pair : group.pairs) shown.emplace_back(pair.first, pair.second);
                 },
                 {});
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown) << c.a << "~" << c.b << " cleared";
    EXPECT_EQ(choice.leftOutShown, 1) << c.a << "~" << c.b << " cleared";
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
