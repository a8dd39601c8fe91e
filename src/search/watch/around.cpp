#include "search/watch/around.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "search/callers/blocking.h"
#include "search/callers/board.h"
#include "search/callers/board_files.h"
#include "search/callers/comparison.h"
#include "search/callers/pipeline.h"
#include "search/callers/score.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"
#include "search/watch/watch_state.h"
#include "state/run.h"
#include "userdb/stored_user.h"

namespace kelmo {
namespace {

using callers::Board;

constexpr std::size_t ComparisonsBetweenPulses = 1024;

// For each user, the spans of blocks it is in: where its candidates are.
struct SpansOfUser {
  std::vector<std::uint32_t> start, spans;
  SpansOfUser(const callers::Blocks& blocks, std::int32_t users, void (*pulse)())
      : start(static_cast<std::size_t>(users) + 1, 0) {
    Pacer pacer(pulse);
    for (const callers::Blocks::Span& span : blocks.spans) {
      pacer.Did(span.end - span.begin);
      for (std::uint32_t k = span.begin; k < span.end; ++k) ++start[static_cast<std::size_t>(blocks.users[k]) + 1];
    }
    for (std::size_t u = 1; u < start.size(); ++u) start[u] += start[u - 1];
    spans.resize(start.back());
    std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
    for (std::uint32_t s = 0; s < blocks.spans.size(); ++s) {
      pacer.Did(blocks.spans[s].end - blocks.spans[s].begin);
      for (std::uint32_t k = blocks.spans[s].begin; k < blocks.spans[s].end; ++k)
        spans[at[static_cast<std::size_t>(blocks.users[k])]++] = s;
    }
  }
};

// The board of the current directory read and learnt, as the plain search reads it.
struct Learnt {
  Board board;
  std::optional<callers::Learnt> learnt;
};
bool ReadAndLearn(Learnt& read, void (*pulse)()) {
  if (!OpenSuspectBoard(pulse)) return false;
  callers::ReadBoard(read.board, pulse);
  read.learnt.emplace(callers::Learn(read.board, pulse));
  return true;
}

struct Closing {
  ~Closing() { CleanUpSearch(); }
};

// The pairs around the fresh users, sorted: out from them pair by pair, every user met
// through a pair that scores enough followed in turn, so each of their groups is found
// whole, and no other pair of the board is compared. The pairs are those blocking gives
// the plain search.
std::vector<std::uint64_t> PairsAround(const Learnt& read, const std::vector<bool>& fresh, double minScore,
                                       void (*pulse)()) {
  const Board& board = read.board;
  const callers::Blocks& blocks = read.learnt->blocks;
  const double singledOut = callers::SinglingOut(board.users);
  const SpansOfUser spansOf(blocks, board.users, pulse);
  std::vector<bool> met(static_cast<std::size_t>(board.users), false);
  std::vector<std::int32_t> next;
  for (std::int32_t u = 0; u < board.users && static_cast<std::size_t>(u) < fresh.size(); ++u)
    if (fresh[static_cast<std::size_t>(u)]) {
      met[static_cast<std::size_t>(u)] = true;
      next.push_back(u);
    }
  // A pair met again from its other user was looked at when that user was followed:
  // only each user's pairs with users not yet followed are compared (those it meets
  // through several keys are kept once at the end).
  std::vector<bool> followed(static_cast<std::size_t>(board.users), false);
  std::vector<std::uint64_t> kept;
  Pacer pacer(pulse, ComparisonsBetweenPulses);
  const auto consider = [&](std::int32_t u, std::int32_t other) {
    if (other == u || followed[static_cast<std::size_t>(other)]) return;
    const std::uint64_t pair = callers::PairKey(u, other);
    pacer.Did();
    const auto [i, j] = callers::PairOf(pair);
    const callers::Levels levels = callers::Compare(board, i, j);
    if (callers::Score(callers::Weigh(read.learnt->weights, board, levels, i, j), singledOut) < minScore) return;
    kept.push_back(pair);
    if (!met[static_cast<std::size_t>(other)]) {
      met[static_cast<std::size_t>(other)] = true;
      next.push_back(other);
    }
  };
  while (!next.empty()) {
    const std::int32_t u = next.back();
    next.pop_back();
    followed[static_cast<std::size_t>(u)] = true;
    for (std::uint32_t s = spansOf.start[static_cast<std::size_t>(u)];
         s < spansOf.start[static_cast<std::size_t>(u) + 1]; ++s) {
      const callers::Blocks::Span& span = blocks.spans[spansOf.spans[s]];
      const bool across = span.split != span.end;  // names against handles: across the split only
      for (std::uint32_t place = span.begin; place < span.end; ++place) {
        if (blocks.users[place] != u) continue;
        const std::uint32_t from = !across ? span.begin : place < span.split ? span.split : span.begin;
        const std::uint32_t to = !across ? span.end : place < span.split ? span.end : span.split;
        for (std::uint32_t k = from; k < to; ++k) consider(u, blocks.users[k]);
      }
    }
  }
  SortInSteps(kept.begin(), kept.end(), pacer);
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

// Each of `wanted` against every other user, sorted, each pair once.
std::vector<std::uint64_t> PairsOfWanted(const Learnt& read, const std::vector<std::int32_t>& wanted, void (*pulse)()) {
  std::vector<std::uint64_t> pairs;
  Pacer pacer(pulse);
  for (const std::int32_t u : wanted)
    for (std::int32_t other = 0; other < read.board.users; ++other) {
      pacer.Did();
      if (other != u) pairs.push_back(callers::PairKey(u, other));
    }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

// The board read and learnt, the pairs `pairsOf` chooses, and their groups: collected, or
// with `choice` told one at a time to `tell`, then `told` (the board's files still open).
template <typename PairsOf>
SuspectFindings Found(const PairsOf& pairsOf, double minScore, void (*pulse)(), SuspectsChoice* choice,
                      const SuspectTeller& tell, const std::function<void()>& told) {
  Closing closing;
  Learnt read;
  SuspectFindings findings;
  if (ReadAndLearn(read, pulse)) {
    std::vector<std::uint64_t> pairs = pairsOf(read);
    if (choice == nullptr)
      findings = callers::FindAmong(read.board, *read.learnt, pairs, minScore, callers::ReadShown, pulse);
    else
      callers::TellAmong(read.board, *read.learnt, std::move(pairs), minScore, callers::ReadShown, pulse, *choice,
                         tell);
  }
  if (told) told();
  return findings;
}

}  // namespace

SuspectFindings FindSuspectsAround(const std::vector<bool>& fresh, double minScore, void (*pulse)()) {
  return Found([&](const Learnt& read) { return PairsAround(read, fresh, minScore, pulse); }, minScore, pulse, nullptr,
               nullptr, nullptr);
}

void FindSuspectsAround(const std::vector<bool>& fresh, double minScore, SuspectsChoice& choice,
                        const SuspectTeller& tell, const std::function<void()>& told, void (*pulse)()) {
  Found([&](const Learnt& read) { return PairsAround(read, fresh, minScore, pulse); }, minScore, pulse, &choice, tell,
        told);
}

SuspectFindings FindSuspectsOf(const std::vector<std::int32_t>& wanted, double minScore, void (*pulse)()) {
  return Found([&](const Learnt& read) { return PairsOfWanted(read, wanted, pulse); }, minScore, pulse, nullptr,
               nullptr, nullptr);
}

void FindSuspectsOf(const std::vector<std::int32_t>& wanted, double minScore, SuspectsChoice& choice,
                    const SuspectTeller& tell, const std::function<void()>& told, void (*pulse)()) {
  Found([&](const Learnt& read) { return PairsOfWanted(read, wanted, pulse); }, minScore, pulse, &choice, tell, told);
}

std::vector<std::int32_t> UsersNamed(std::string_view name, void (*pulse)()) {
  const std::string wanted = WatchName(name);
  std::vector<std::int32_t> named;
  Pacer pacer(pulse);
  ForgettingReads reads(ForgettingReads::InOrder);
  for (std::int32_t k = 0; k <= Run.LastRecordIndex; ++k) {
    pacer.Did();
    reads.Read();
    if (WatchName(ReadStoredUser(k, false)(UserField::Name)) == wanted) named.push_back(k);
  }
  return named;
}

}  // namespace kelmo
