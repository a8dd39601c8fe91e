#include "search/watch/around.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "search/callers/blocking.h"
#include "search/callers/board.h"
#include "search/callers/board_files.h"
#include "search/callers/bound.h"
#include "search/callers/comparison.h"
#include "search/callers/evidence.h"
#include "search/callers/groups.h"
#include "search/callers/pipeline.h"
#include "search/callers/score.h"
#include "search/kit/pacer.h"
#include "search/watch/watch_state.h"
#include "state/run.h"
#include "userdb/stored_user.h"

namespace kelmo {
namespace {

using callers::Board;

constexpr std::size_t ComparisonsBetweenPulses = 1024;

struct Kept {
  std::int32_t i, j;
  double score;
  callers::Levels levels;
};

// The pair compared and scored as the plain search scores it.
Kept Scored(const Board& board, const callers::Weights& weights, std::int32_t i, std::int32_t j, double singledOut) {
  const callers::Levels levels = callers::Compare(board, i, j);
  return {i, j, callers::Score(callers::Weigh(weights, board, levels, i, j), singledOut), levels};
}

// The kept pairs in words and grouped, as the plain search leaves its findings.
SuspectFindings Findings(const Board& board, const callers::Weights& weights, std::vector<Kept>& kept,
                         void (*pulse)()) {
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.i != b.i ? a.i < b.i : a.j < b.j; });
  std::vector<std::int32_t> users;
  for (const Kept& k : kept) users.insert(users.end(), {k.i, k.j});
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  const auto shown = callers::ReadShown(users, pulse);
  const auto shownOf = [&shown](std::int32_t user) -> const callers::Shown& {
    return std::lower_bound(shown.begin(), shown.end(), user, [](const auto& s, std::int32_t u) { return s.first < u; })
        ->second;
  };
  callers::FoundPairs found;
  std::vector<callers::Said> said;
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  for (const Kept& k : kept) {
    pacer.Did();
    callers::SayEvidence(board, k.levels, callers::Weigh(weights, board, k.levels, k.i, k.j), k.i, k.j, shownOf(k.i),
                         shownOf(k.j), said);
    for (const callers::Said& words : said) found.Keep(words.text, words.weight);
    found.EndPair({k.i, k.j, k.score, {}});
  }
  SuspectFindings findings = callers::Grouped(std::move(found), board, pulse);
  findings.deleted.resize(board.user.size());
  for (std::size_t k = 0; k < board.user.size(); ++k) {
    pacer.Did();
    findings.deleted[k] = board.user[k].deleted;
  }
  return findings;
}

// For each user, the spans of blocks it is in: where its candidates are.
struct SpansOfUser {
  std::vector<std::uint32_t> start, spans;
  SpansOfUser(const callers::Blocks& blocks, std::int32_t users) : start(static_cast<std::size_t>(users) + 1, 0) {
    for (const callers::Blocks::Span& span : blocks.spans)
      for (std::uint32_t k = span.begin; k < span.end; ++k) ++start[static_cast<std::size_t>(blocks.users[k]) + 1];
    for (std::size_t u = 1; u < start.size(); ++u) start[u] += start[u - 1];
    spans.resize(start.back());
    std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
    for (std::uint32_t s = 0; s < blocks.spans.size(); ++s)
      for (std::uint32_t k = blocks.spans[s].begin; k < blocks.spans[s].end; ++k)
        spans[at[static_cast<std::size_t>(blocks.users[k])]++] = s;
  }
};

}  // namespace

SuspectFindings FindSuspectsAround(const std::vector<bool>& fresh, double minScore, void (*pulse)()) {
  struct Closing {
    ~Closing() { CleanUpSearch(); }
  } closing;
  if (!OpenSuspectBoard(pulse)) return {};
  Board board;
  callers::ReadBoard(board, pulse);
  const callers::Learnt learnt = callers::Learn(board, pulse);
  const double singledOut = callers::SinglingOut(board.users);
  const SpansOfUser spansOf(learnt.blocks, board.users);
  // Out from the fresh users, pair by pair: every user met through a kept pair is followed
  // in turn, so each group is found whole, and nothing else is compared.
  std::vector<bool> met(static_cast<std::size_t>(board.users), false);
  std::vector<std::int32_t> next;
  for (std::int32_t u = 0; u < board.users && static_cast<std::size_t>(u) < fresh.size(); ++u)
    if (fresh[static_cast<std::size_t>(u)]) {
      met[static_cast<std::size_t>(u)] = true;
      next.push_back(u);
    }
  std::unordered_set<std::uint64_t> looked;  // pairs compared already
  std::vector<Kept> kept;
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  const std::int32_t* users = learnt.blocks.users.data();
  while (!next.empty()) {
    const std::int32_t u = next.back();
    next.pop_back();
    const auto consider = [&](std::int32_t other) {
      pacer.Did();
      if (other == u) return;
      const std::uint64_t pair = callers::PairKey(u, other);
      const auto [i, j] = callers::PairOf(pair);
      if (callers::UpperBound(learnt.weights, board, i, j) - singledOut < minScore) return;
      if (!looked.insert(pair).second) return;
      const Kept k = Scored(board, learnt.weights, i, j, singledOut);
      if (k.score < minScore) return;
      kept.push_back(k);
      if (!met[static_cast<std::size_t>(other)]) {
        met[static_cast<std::size_t>(other)] = true;
        next.push_back(other);
      }
    };
    for (std::uint32_t s = spansOf.start[static_cast<std::size_t>(u)];
         s < spansOf.start[static_cast<std::size_t>(u) + 1]; ++s) {
      const callers::Blocks::Span& span = learnt.blocks.spans[spansOf.spans[s]];
      const bool across = span.split != span.end;  // names against handles: across the split only
      for (std::uint32_t place = span.begin; place < span.end; ++place) {
        if (users[place] != u) continue;
        const std::uint32_t from = !across ? span.begin : place < span.split ? span.split : span.begin;
        const std::uint32_t to = !across ? span.end : place < span.split ? span.end : span.split;
        for (std::uint32_t k = from; k < to; ++k) consider(users[k]);
      }
    }
  }
  return Findings(board, learnt.weights, kept, pulse);
}

SuspectFindings FindSuspectsOf(const std::vector<std::int32_t>& wanted, double minScore, void (*pulse)()) {
  struct Closing {
    ~Closing() { CleanUpSearch(); }
  } closing;
  if (!OpenSuspectBoard(pulse)) return {};
  Board board;
  callers::ReadBoard(board, pulse);
  const callers::Learnt learnt = callers::Learn(board, pulse);
  const double singledOut = callers::SinglingOut(board.users);
  std::vector<Kept> kept;
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  for (const std::int32_t u : wanted)
    for (std::int32_t other = 0; other < board.users; ++other) {
      pacer.Did();
      // A pair of two wanted users is compared once, from the lower.
      if (other == u || (other < u && std::binary_search(wanted.begin(), wanted.end(), other))) continue;
      const Kept k = Scored(board, learnt.weights, std::min(u, other), std::max(u, other), singledOut);
      if (k.score >= minScore) kept.push_back(k);
    }
  return Findings(board, learnt.weights, kept, pulse);
}

std::vector<std::int32_t> UsersNamed(std::string_view name, void (*pulse)()) {
  const std::string wanted = WatchName(name);
  std::vector<std::int32_t> named;
  Pacer pacer(pulse);
  for (std::int32_t k = 0; k <= Run.LastRecordIndex; ++k) {
    pacer.Did();
    if (WatchName(ReadStoredUser(k, false)(UserField::Name)) == wanted) named.push_back(k);
  }
  return named;
}

}  // namespace kelmo
