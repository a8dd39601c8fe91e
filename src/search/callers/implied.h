#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "search/callers/board.h"
#include "search/callers/groups.h"
#include "search/callers/weights.h"

namespace kelmo::callers {

// A user's strongest links that imply pairs through it: a caller has a few accounts, and a
// user linked to many others is one of a common value, through whom a single wrong link
// would chain strangers together.
constexpr std::size_t LinksThroughAtMost = 8;

// What two links through one user together have against either being wrong, as a score of
// the same scale: -log2(2^-first + 2^-second), to one decimal. Never above the weaker link.
double ImpliedScore(double first, double second);

// Whether two users joined only through a third are held apart by their own comparison:
// it finds them likelier two people of one household than two strangers. A household's
// people share what wrongly links one of them to a caller (a phone, a town, a password),
// so a wrong link would join the others to that caller too.
bool HeldApart(const Weights& weights, const Board& board, std::int32_t i, std::int32_t j);

// The pairs the kept links imply added to `kept`: two users both linked to a third (each
// link among that user's LinksThroughAtMost strongest, and not one `leftOut` takes) are one
// caller too, at ImpliedScore of the two links, where that reaches `minScore`, is above
// nothing, and is above what the two scored on their own (if they were kept); through the
// user giving the highest score, the lowest of those. `pulse` as the search's.
void AddImplied(const Board& board, const Weights& weights, KeptPairs& kept, double minScore,
                const std::function<bool(std::int32_t, std::int32_t)>& leftOut, void (*pulse)());

}  // namespace kelmo::callers
