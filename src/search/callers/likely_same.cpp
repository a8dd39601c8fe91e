#include "search/callers/likely_same.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "search/callers/blocking.h"
#include "search/callers/board.h"
#include "search/callers/board_files.h"
#include "search/callers/bound.h"
#include "search/callers/comparison.h"
#include "search/callers/evidence.h"
#include "search/callers/groups.h"
#include "search/callers/pipeline.h"
#include "search/callers/score.h"
#include "search/callers/weights.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"
#include "state/run.h"

namespace kelmo {

namespace callers {

namespace {

// The users' data a comparison reads is asked for this many comparisons ahead of it.
constexpr std::size_t Ahead = 16;
// Pairs compared, or put in words, between two pulses.
constexpr std::size_t ComparisonsBetweenPulses = 1024;

struct Kept {
  std::int32_t i, j;
  double score;
  Levels levels;
};

// The pairs worth comparing that score `minScore` or more, compared.
std::vector<Kept> Compared(const Board& board, const Weights& weights, const std::vector<std::uint64_t>& worth,
                           double singledOut, double minScore, void (*pulse)()) {
  std::vector<Kept> kept;
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  for (std::size_t c = 0; c < worth.size(); ++c) {
    pacer.Did();
    for (const auto& [ahead, texts] : {std::pair{Ahead, false}, std::pair{Ahead / 2, true}})
      if (c + ahead < worth.size()) {
        board.Prefetch(PairOf(worth[c + ahead]).first, texts);
        board.Prefetch(PairOf(worth[c + ahead]).second, texts);
      }
    const auto [i, j] = PairOf(worth[c]);
    const Levels levels = Compare(board, i, j);
    const double score = Score(Weigh(weights, board, levels, i, j), singledOut);
    if (score >= minScore) kept.push_back({i, j, score, levels});  // the score as shown
  }
  return kept;
}

// The kept pairs with their evidence in words, one after another in one store.
FoundPairs InWords(const Board& board, const Weights& weights, const std::vector<Kept>& kept,
                   const ShownReader& readShown, void (*pulse)()) {
  std::vector<std::int32_t> users;
  users.reserve(2 * kept.size());
  for (const Kept& k : kept) users.insert(users.end(), {k.i, k.j});
  SortWithPulses(users, pulse, [](std::int32_t user) { return static_cast<std::uint32_t>(user); });
  Pacer pacer(pulse);
  EraseRepeats(users, pacer);
  const ShownTexts shown = readShown(users, pulse);
  std::vector<std::int32_t>().swap(users);
  const auto shownOf = [&shown](std::int32_t user) { return shown.Of(user); };
  FoundPairs found;
  found.about.reserve(shown.size());
  for (std::size_t k = 0; k < shown.size(); ++k) {
    pacer.Did();
    found.about.emplace_back(shown.UserAt(k), found.texts.Keep(AboutUser(shown.At(k))));
  }
  // Each pair says at most one thing of each field: room that stays untouched costs nothing.
  found.evidence.reserve(kept.size() * TermsAtMost);
  found.evidenceStart.reserve(kept.size() + 1);
  found.pairs.reserve(kept.size());
  std::vector<Said> said;
  pacer = Pacer(pulse, ComparisonsBetweenPulses);
  for (const Kept& k : kept) {
    pacer.Did();
    SayEvidence(board, k.levels, Weigh(weights, board, k.levels, k.i, k.j), k.i, k.j, shownOf(k.i), shownOf(k.j), said);
    for (const Said& words : said) found.Keep(words.text, words.weight, words.field, words.kind);
    found.EndPair({k.i, k.j, k.score, {}});
  }
  return found;
}

}  // namespace

Learnt Learn(Board& board, void (*pulse)(), std::uint32_t randomPairs) {
  Blocks blocks = CountAndGather(board, pulse);
  return {std::move(blocks), Weights(board.users, LearnChance(board, pulse, randomPairs))};
}

namespace {

// The pairs given compared, those scoring `minScore` or more with their evidence in words.
FoundPairs FoundAmong(const Board& board, const Weights& weights, const std::vector<std::uint64_t>& pairs,
                      double minScore, const ShownReader& readShown, void (*pulse)()) {
  const double singledOut = SinglingOut(board.users);
  const std::vector<Kept> kept = Compared(board, weights, pairs, singledOut, minScore, pulse);
  return InWords(board, weights, kept, readShown, pulse);
}

std::vector<bool> DeletedOf(const Board& board, void (*pulse)()) {
  std::vector<bool> deleted(board.user.size());
  Pacer pacer(pulse);
  for (std::size_t k = 0; k < board.user.size(); ++k) {
    pacer.Did();
    deleted[k] = board.user[k].deleted;
  }
  return deleted;
}

}  // namespace

SuspectFindings FindLearnt(const Board& board, const Learnt& learnt, double minScore, const ShownReader& readShown,
                           void (*pulse)()) {
  const double singledOut = SinglingOut(board.users);
  return FindAmong(board, learnt,
                   PairsWorthComparing(learnt.weights, board, learnt.blocks, singledOut, minScore, pulse), minScore,
                   readShown, pulse);
}

SuspectFindings FindAmong(const Board& board, const Learnt& learnt, const std::vector<std::uint64_t>& pairs,
                          double minScore, const ShownReader& readShown, void (*pulse)()) {
  FoundPairs found = FoundAmong(board, learnt.weights, pairs, minScore, readShown, pulse);
  std::vector<bool> deleted = DeletedOf(board, pulse);
  SuspectFindings findings = Grouped(std::move(found), board, pulse);
  findings.deleted = std::move(deleted);
  return findings;
}

}  // namespace callers

SuspectFindings FindSuspects(double minScore, void (*pulse)()) {
  using namespace callers;
  struct Closing {
    ~Closing() { CleanUpSearch(); }
  } closing;
  if (!OpenSuspectBoard(pulse)) return {};
  Board board;
  ReadBoard(board, pulse);
  Learnt learnt = Learn(board, pulse);
  std::vector<std::uint64_t> worth =
      PairsWorthComparing(learnt.weights, board, learnt.blocks, SinglingOut(board.users), minScore, pulse);
  learnt.blocks = Blocks();  // paired: given back
  FoundPairs found = FoundAmong(board, learnt.weights, worth, minScore, ReadShown, pulse);
  std::vector<std::uint64_t>().swap(worth);
  std::vector<bool> deleted = DeletedOf(board, pulse);
  // The groups show the users' names alone: the rest of the board is given back first.
  board.KeepOnlyNames();
  SuspectFindings findings = Grouped(std::move(found), board, pulse);
  findings.deleted = std::move(deleted);
  return findings;
}

}  // namespace kelmo
