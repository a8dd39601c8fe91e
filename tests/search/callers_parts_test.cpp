// The parts of the likely-same-caller search on boards built from plain fields, and the
// search on sample boards of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "search/callers/blocking.h"
#include "search/callers/comparison.h"
#include "search/callers/groups.h"
#include "search/callers/implied.h"
#include "search/callers/likely_same.h"
#include "search/callers/pipeline.h"
#include "search/callers/score.h"
#include "support/callers_rule.h"
#include "support/fixture_db.h"

namespace kelmo::test {
namespace {

using callers::BirthLikeness;

TEST(SuspectComparison, Birthdates) {
  const struct {
    const char *a, *b;
    BirthLikeness likeness;
  } cases[] = {
      {"03-25-78", "03-25-78", BirthLikeness::Same},
      {"03-25-78", "25-03-78", BirthLikeness::Swapped},
      {"03-03-78", "03-03-79", BirthLikeness::DigitOff},
      {"03-25-78", "03-26-78", BirthLikeness::DigitOff},
      {"03-25-78", "04-26-78", BirthLikeness::Differ},  // two digits
      {"03-25-78", "03/25-78", BirthLikeness::Differ},  // not a digit: more than one digit off
      {"03-25-78", "03-25-7x", BirthLikeness::Differ},
      {"03-25-78", "3-25-78", BirthLikeness::Differ},   // not of one length
      {"03-25-78", "25-03-79", BirthLikeness::Differ},  // swapped, and a year apart
      {"03/25/78", "25/03/78", BirthLikeness::Differ},  // swapped only as MM-DD-YY
      {"03-25-78", "", BirthLikeness::Missing},
  };
  for (const auto& c : cases) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, c.a, std::min<std::size_t>(std::strlen(c.a), 8));
    std::memcpy(&b, c.b, std::min<std::size_t>(std::strlen(c.b), 8));
    EXPECT_EQ(callers::CompareBirths(a, b), c.likeness) << c.a << " / " << c.b;
  }
}

// Strangers with nothing in common, then a block of users who share one phone, of whom
// the first two share a town too: one caller's two accounts in the block.
std::vector<callers::CallerFields> PhoneBlock(int strangers, int block, std::vector<std::string>& texts) {
  texts.reserve(3 * static_cast<std::size_t>(strangers + block));
  std::vector<callers::CallerFields> users;
  for (int k = 0; k < strangers + block; ++k) {
    callers::CallerFields u;
    texts.push_back("Person" + std::to_string(k) + " Surname" + std::to_string(k * 7));
    u.name = texts.back();
    texts.push_back(std::to_string(2000000 + k * 13));
    u.dataPhone = k >= strangers ? "503-555-1234" : std::string_view(texts.back());
    u.location = k == strangers || k == strangers + 1 ? "Salem" : "";
    users.push_back(u);
  }
  return users;
}

// What the names of two users added to `users` weigh against each other.
double NameWeight(std::vector<callers::CallerFields> users, const char* first, const char* second) {
  callers::CallerFields a, b;
  a.name = first;
  b.name = second;
  users.push_back(a);
  users.push_back(b);
  callers::Board board;
  board.Create(static_cast<std::int32_t>(users.size()), 36, 16);
  for (const callers::CallerFields& u : users) board.Add(u);
  const callers::Learnt learnt = callers::Learn(board, nullptr);
  const std::int32_t i = board.users - 2, j = board.users - 1;
  const callers::Terms terms = callers::Weigh(learnt.weights, board, callers::Compare(board, i, j), i, j);
  return terms.at[0].weight;  // the name's
}

TEST(SuspectWeights, ANameAlikeWeighsLessWhereItsSurnameAndGivenLetterAreCommon) {
  // "John Smith" and "John Q. Smith": the same but for a middle initial, then one typing
  // error apart; alone of their surname and letter on a board of 2,000, then among 30 more.
  const auto weight = [](const char* second, int namesakes) {
    std::vector<std::string> texts;
    std::vector<callers::CallerFields> users = PhoneBlock(2000, 0, texts);
    texts.reserve(texts.size() + static_cast<std::size_t>(namesakes));
    for (int k = 0; k < namesakes; ++k) {
      texts.push_back("J" + std::string(1, static_cast<char>('a' + k % 26)) + std::to_string(k) + " Smith");
      users[static_cast<std::size_t>(k)].name = texts.back();
    }
    return NameWeight(users, "John Smith", second);
  };
  for (const char* second : {"John Q. Smith", "Jonh Smith"})
    EXPECT_GT(weight(second, 0), weight(second, 30) + 2) << second;
}

TEST(SuspectWeights, TheSameWordsOfARareNameWeighWhateverOtherNamesAreAlike) {
  // A board where one pair in a few dozen is alike as "J. Smith" and "John Smith" are: a
  // rare name written in another order, or with a middle initial, still weighs as rare.
  std::vector<std::string> texts;
  const std::vector<callers::CallerFields> plain = PhoneBlock(2000, 0, texts);
  std::vector<callers::CallerFields> smiths = plain;
  for (std::size_t k = 0; k < 600; ++k) smiths[k].name = k % 2 == 0 ? "J. Smith" : "John Smith";
  for (const char* second : {"QUIMBY, WALTER", "Walter R. Quimby"}) {
    const double rare = NameWeight(plain, "Walter Quimby", second);
    EXPECT_GT(rare, 10) << second;
    EXPECT_NEAR(NameWeight(smiths, "Walter Quimby", second), rare, 0.5) << second;
  }
}

TEST(SuspectBlocking, AKeyPairsItsUsersUpToTheCapOfABlock) {
  // A phone of 32 users still pairs them; of 33, it is too common to.
  for (const std::size_t block : {2, 32, 33}) {
    std::vector<std::string> texts;
    const std::vector<callers::CallerFields> users = PhoneBlock(2000, static_cast<int>(block), texts);
    callers::Board board;
    board.Create(static_cast<std::int32_t>(users.size()), 36, 16);
    for (const callers::CallerFields& u : users) board.Add(u);
    const callers::Learnt learnt = callers::Learn(board, nullptr);
    const bool pairs = block <= 32;
    EXPECT_EQ(callers::IsCandidate(board, 2000, 2001), pairs) << block;
    EXPECT_EQ(callers::IsCandidate(board, 2000, 1999), false) << block;
    const auto shown = [&users](const std::vector<std::int32_t>& asked, void (*)()) {
      callers::ShownTexts texts;
      for (const std::int32_t k : asked)
        texts.Add(k, {{users[static_cast<std::size_t>(k)].dataPhone, ""}, "", "Salem"});
      return texts;
    };
    const SuspectFindings found = callers::FindLearnt(board, learnt, 0, shown, nullptr);
    const bool foundThem =
        found.groups.size() == 1 && found.groups[0].pairs[0].first == 2000 && found.groups[0].pairs[0].second == 2001;
    EXPECT_EQ(foundThem, pairs) << "a block of " << block;
  }
}

TEST(SuspectBlocking, ABirthdateHeldByMoreThanABlockStillPairsByHowTheNamesSound) {
  // A date held by 20 users pairs them all; held by 45, as every date is on a board of a
  // million, it pairs those whose surnames sound alike (Brook and Birch) and whose given
  // names begin alike (Bob counts as Robert).
  for (const int block : {20, 45}) {
    std::vector<std::string> texts;
    std::vector<callers::CallerFields> users;
    texts.reserve(2 * 2100);
    for (int k = 0; k < 2000 + block; ++k) {
      callers::CallerFields u;
      texts.push_back(k == 2000   ? "Robert Brook"
                      : k == 2001 ? "Bob Birch"
                                  : "Person" + std::to_string(k) + " Q" + std::to_string(k));
      u.name = texts.back();
      texts.push_back(k < 2000 ? std::to_string(100000 + k) : "");
      u.birthDate = k < 2000 ? std::string_view() : "03-25-78";
      users.push_back(u);
    }
    callers::Board board;
    board.Create(static_cast<std::int32_t>(users.size()), 36, 16);
    for (const callers::CallerFields& u : users) board.Add(u);
    callers::Learn(board, nullptr, 3000);
    EXPECT_TRUE(callers::IsCandidate(board, 2000, 2001)) << block << ": the surnames' sound, the given names' letter";
    EXPECT_EQ(callers::IsCandidate(board, 2000, 2002), block <= 32) << block;
    EXPECT_FALSE(callers::IsCandidate(board, 2000, 1999)) << block;
  }
}

TEST(SuspectBlocking, TheSurnameWithTheGivenNamesFirstLetterPairs) {
  std::vector<callers::CallerFields> users(300);
  std::vector<std::string> texts;
  texts.reserve(300);
  for (int k = 0; k < 300; ++k) {
    texts.push_back("Someone" + std::to_string(k) + " Else" + std::to_string(k));
    users[static_cast<std::size_t>(k)].name = texts.back();
  }
  users[100].name = "Charles Ulfolmore";
  users[200].name = "ULFOLMORE, Chuck";
  users[201].name = "Mary Ulfolmore";
  callers::Board board;
  board.Create(300, 36, 16);
  for (const callers::CallerFields& u : users) board.Add(u);
  callers::Learn(board, nullptr, 3000);
  EXPECT_TRUE(callers::IsCandidate(board, 100, 200));
  EXPECT_FALSE(callers::IsCandidate(board, 100, 201));
}

TEST(SuspectBlocking, KeysAreCountedAndPairedWhetherABoardHoldsFewOrManyOfThem) {
  // A few towns and phones are counted in a small table; a board of more than it holds (a
  // town and a phone a user past 70,000) is sorted: either way Salem counts its three
  // users, and the two users of one phone are paired.
  for (const int kinds : {5, 70000}) {
    const int count = 70003;
    std::vector<std::string> texts;
    texts.reserve(2 * count);
    std::vector<callers::CallerFields> users(count);
    for (int k = 0; k < count; ++k) {
      callers::CallerFields& u = users[static_cast<std::size_t>(k)];
      texts.push_back(k < 3 ? "Salem" : "Town " + std::to_string(k % kinds));
      u.location = texts.back();
      texts.push_back(k < 2 ? "503-555-0001" : std::to_string(2000000 + k % kinds));
      u.dataPhone = texts.back();
    }
    users[3].location = "";
    callers::Board board;
    board.Create(count, 36, 16);
    for (const callers::CallerFields& u : users) board.Add(u);
    callers::Learn(board, nullptr, 100);
    EXPECT_EQ(board[0].Holding(callers::Held::Location), 3U) << kinds;
    EXPECT_EQ(board[3].Holding(callers::Held::Location), 0U) << kinds;
    const std::uint32_t ofTown4 = kinds == 5 ? (count - 3) / 5 : 1;
    EXPECT_EQ(board[4].Holding(callers::Held::Location), ofTown4) << kinds;
    EXPECT_TRUE(callers::IsCandidate(board, 0, 1)) << kinds;
    EXPECT_FALSE(callers::IsCandidate(board, 0, 2)) << kinds;
    EXPECT_EQ(board[1].Holding(callers::Held::DataPhone), 2U) << kinds;
  }
}

// Every score shown at one threshold is reported at a threshold of that score.
TEST(SuspectScore, APairShownAtAScoreIsReportedAtThatScore) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    const auto next = [&random](std::uint32_t below) {
      return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
    };
    const std::vector<callers::CallerFields> users = RuleBoard(next, true, false);
    callers::Board board;
    board.Create(static_cast<std::int32_t>(users.size()), 36, 16);
    for (const callers::CallerFields& u : users) board.Add(u);
    const callers::Learnt learnt = callers::Learn(board, nullptr, 3000);
    const auto none = [](const std::vector<std::int32_t>& asked, void (*)()) {
      callers::ShownTexts texts;
      for (const std::int32_t k : asked) texts.Add(k, {});
      return texts;
    };
    const SuspectFindings all = callers::FindLearnt(board, learnt, -30, none, nullptr);
    for (const SuspectPair& pair : all.pairs) {
      const SuspectFindings at = callers::FindLearnt(board, learnt, pair.score, none, nullptr);
      const bool found = std::any_of(at.pairs.begin(), at.pairs.end(), [&pair](const SuspectPair& p) {
        return p.first == pair.first && p.second == pair.second;
      });
      EXPECT_TRUE(found) << "seed " << seed << ": #" << pair.first << " ~ #" << pair.second << " shown at "
                         << pair.score;
    }
  }
}

// The same users on boards of one version kept two ways: 1.x with its extension records in
// order or not, 2.x with passwords as text or as checksums only. The findings are the same
// either way, the same password told from the checksums too.
// Users alike in all the board keeps of them are compared and put in words once for a run of
// their pairs, yet each pair says what its own users hold: a phone as each typed it, a town
// as each wrote it, a handle that is the other's name with that user's number.
TEST(SuspectEvidence, PairsOfUsersAlikeSayWhatTheirOwnUsersHold) {
  std::vector<std::string> texts;
  std::vector<callers::CallerFields> users = PhoneBlock(2000, 0, texts);
  const char* const typed[] = {"503-555-1234", "503-555-1234", "(503) 555-1234", "503.555.1234"};
  const char* const towns[] = {"Salem", "Salem", "SALEM", "salem"};
  for (int k = 0; k < 8; ++k) {
    callers::CallerFields u;
    u.name = "Anna Berg", u.handle = "Annie", u.birthDate = "03-25-78";
    u.dataPhone = typed[k % 4], u.location = towns[k / 2 % 4];
    users.push_back(u);
  }
  callers::CallerFields owner;  // whose handle is their name
  owner.name = "Otto Lind", owner.handle = "Anna Berg", owner.dataPhone = "503-555-1234";
  users.push_back(owner);
  callers::Board board;
  board.Create(static_cast<std::int32_t>(users.size()), 36, 16);
  for (const callers::CallerFields& u : users) board.Add(u);
  const callers::Learnt learnt = callers::Learn(board, nullptr);
  const auto shownOf = [&users](std::int32_t k) -> callers::Shown {
    const callers::CallerFields& u = users[static_cast<std::size_t>(k)];
    return {{u.dataPhone, ""}, u.birthDate, u.location};
  };
  const auto shown = [&shownOf](const std::vector<std::int32_t>& asked, void (*)()) {
    callers::ShownTexts all;
    for (const std::int32_t k : asked) all.Add(k, shownOf(k));
    return all;
  };
  const SuspectFindings found = callers::FindLearnt(board, learnt, 0, shown, nullptr);
  ASSERT_EQ(found.groups.size(), 1u);
  EXPECT_EQ(found.groups[0].pairs.size(), 9u * 8 / 2);
  std::vector<callers::Said> said;
  for (const SuspectPair& pair : found.pairs) {
    const callers::Levels levels = callers::Compare(board, pair.first, pair.second);
    callers::SayEvidence(board, levels, callers::Weigh(learnt.weights, board, levels, pair.first, pair.second),
                         pair.first, pair.second, shownOf(pair.first), shownOf(pair.second), said);
    ASSERT_EQ(pair.evidence.size(), said.size()) << pair.first << "~" << pair.second;
    for (std::size_t k = 0; k < said.size(); ++k)
      EXPECT_EQ(pair.evidence[k].text, said[k].text) << pair.first << "~" << pair.second;
  }
}

// The kept pairs hold each score in two bytes but those beyond them, apart: every score
// comes back as shown, -0.0 with its sign, after pairs are left out too.
TEST(SuspectScore, KeptPairsGiveBackEveryScoreAsShown) {
  const double scores[] = {7.5, -0.0, 0.0, 1638.3, 1638.4, -1638.4, -1638.5, 5000.26, -99999.9, 12.34, 99999.9, -0.04};
  callers::KeptPairs kept;
  for (const double score : scores) {
    kept.pairs.push_back(kept.pairs.size());
    kept.AddScore(score);
  }
  // Some implied through a user: the same number as their place, kept beside each.
  for (const std::size_t k : {0, 1, 4, 11}) kept.through.emplace_back(k, static_cast<std::int32_t>(k) + 100);
  const auto shown = [](double score) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", score);
    return std::string(text);
  };
  for (const bool dropSome : {false, true}) {
    if (dropSome) kept.Without([](std::size_t k) { return k % 3 == 1; });
    std::size_t place = 0;
    for (std::size_t k = 0; k < std::size(scores); ++k) {
      if (dropSome && k % 3 == 1) continue;
      EXPECT_EQ(shown(kept.Score(place)), shown(scores[k])) << scores[k];
      EXPECT_EQ(kept.Through(place), k == 0 || k == 1 || k == 4 || k == 11 ? static_cast<std::int32_t>(k) + 100 : -1);
      EXPECT_EQ(kept.pairs[place++], k);
    }
    EXPECT_EQ(kept.size(), place);
  }
}

// A signal while the pairs implied through a third user are found ends it there: on a
// chain of 200,000 links, long before it is through.
TEST(SuspectGroups, ASignalWhileImplyingEndsIt) {
  constexpr std::int32_t users = 200000;
  std::vector<std::string> names, phones;
  for (std::int32_t k = 0; k < users; ++k) {
    names.push_back("Caller " + std::to_string(k));
    phones.push_back(std::to_string(2000000 + k));
  }
  callers::Board board;
  board.Create(users, 16, 8);
  for (std::int32_t k = 0; k < users; ++k) {
    callers::CallerFields u;
    u.name = names[static_cast<std::size_t>(k)];
    u.dataPhone = phones[static_cast<std::size_t>(k)];
    board.Add(u);
  }
  const callers::Learnt learnt = callers::Learn(board, nullptr, 3000);
  callers::KeptPairs kept;
  for (std::int32_t k = 0; k + 1 < users; ++k) {
    kept.pairs.push_back(callers::PairKey(k, k + 1));
    kept.AddScore(20);
  }
  struct Signal {};
  static int pulses;
  pulses = 0;
  EXPECT_THROW(callers::AddImplied(board, learnt.weights, kept, DefaultMinScore, {},
                                   [] {
                                     if (++pulses == 3) throw Signal{};
                                   }),
               Signal);
  EXPECT_EQ(pulses, 3);
  // Untouched by the run it ended.
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(users) - 1);
  EXPECT_TRUE(kept.through.empty());
  // Let run, every user but the ends implies the pair of its two neighbours.
  callers::AddImplied(board, learnt.weights, kept, DefaultMinScore, {}, nullptr);
  EXPECT_EQ(kept.size(), 2 * static_cast<std::size_t>(users) - 3);
  EXPECT_EQ(kept.Through(1), 1);  // 0 ~ 2, after 0 ~ 1
}

TEST(Suspects, BoardsKeptTwoWaysGiveTheSameFindings) {
  TempDir dir;
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  const auto findings = [](const std::string& kind, int& samePassword) {
    const std::string command =
        std::string(SAMPLE_DB_BINARY) + " --users 1500 --seed 11 --alts 60 --dir . " + kind + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const SuspectFindings found = FindSuspects(DefaultMinScore);
    std::string said;
    samePassword = 0;
    for (const SuspectGroup& group : found.groups)
      for (const SuspectPair& pair : group.pairs) {
        said += std::to_string(pair.first) + "~" + std::to_string(pair.second) + " " + std::to_string(pair.score);
        for (const Evidence& e : pair.evidence) {
          said += "; " + std::string(e.text);
          samePassword += e.field == "password" && e.kind == "equal" ? 1 : 0;
        }
        said += "\n";
      }
    return said;
  };
  for (const auto& [one, other] :
       {std::pair{"--version 1", "--version 1 --permute"}, std::pair{"--version 2", "--version 2 --checksums-only"}}) {
    int samePassword = 0, samePasswordToo = 0;
    const std::string first = findings(one, samePassword), second = findings(other, samePasswordToo);
    EXPECT_GT(samePassword, 10) << one;
    EXPECT_EQ(samePasswordToo, samePassword) << other;
    EXPECT_TRUE(first == second) << other << " finds otherwise than " << one;
  }
}

}  // namespace
}  // namespace kelmo::test
