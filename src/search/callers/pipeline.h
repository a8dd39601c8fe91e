#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "search/callers/blocking.h"
#include "search/callers/board.h"
#include "search/callers/evidence.h"
#include "search/callers/likely_same.h"
#include "search/callers/weights.h"

namespace kelmo::callers {

// The shown texts of the users asked (each once, ascending), in their order; `pulse` as the search's.
using ShownReader = std::function<ShownTexts(const std::vector<std::int32_t>& users, void (*pulse)())>;

// What the search learns of a board before any threshold: its keys counted into it and
// blocked (CountAndGather), and the weights of its strangers' agreements (LearnChance
// from `randomPairs`).
struct Learnt {
  Blocks blocks;
  Weights weights;
};
Learnt Learn(Board& board, void (*pulse)(), std::uint32_t randomPairs = RandomPairs);

// The pairs worth comparing compared, those scoring `minScore` or more put in words (the
// texts the board does not keep from `readShown`) and grouped.
SuspectFindings FindLearnt(const Board& board, const Learnt& learnt, double minScore, const ShownReader& readShown,
                           void (*pulse)());
// The same from the pairs given (PairKey, sorted, each once) instead of those blocking
// finds: for searches that choose their pairs otherwise (one user against everyone, the
// groups around some users).
SuspectFindings FindAmong(const Board& board, const Learnt& learnt, const std::vector<std::uint64_t>& pairs,
                          double minScore, const ShownReader& readShown, void (*pulse)());
// The same groups, of those `choice` shows and without the pairs it leaves out, told one at
// a time to `tell` as FindSuspects tells them.
void TellAmong(const Board& board, const Learnt& learnt, std::vector<std::uint64_t> pairs, double minScore,
               const ShownReader& readShown, void (*pulse)(), SuspectsChoice& choice, const SuspectTeller& tell);

}  // namespace kelmo::callers
