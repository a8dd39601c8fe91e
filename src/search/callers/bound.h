#pragma once

#include <cstdint>
#include <vector>

#include "search/callers/blocking.h"
#include "search/callers/board.h"
#include "search/callers/weights.h"

namespace kelmo::callers {

// The most users i and j can score, from their keys and counts alone (no comparison of
// names, handles or phones as texts), before SinglingOut is taken off. Its contract: never
// below the score of the pair, whatever the comparison finds, so that passing over a pair
// whose bound is short of the threshold loses nothing. Most pairs that blocking brings
// together agree in one way only, and are passed over on this.
double UpperBound(const Weights& weights, const Board& board, std::int32_t i, std::int32_t j);
// The same with the phones' digits read where their keys meet: the phones weigh as the
// comparison finds them. On a big board most pairs whose phones end alike are of other area
// codes; this bound, taken where the digits are at hand, passes them over before the names
// are compared. Its contract as UpperBound's.
double UpperBoundReadingPhones(const Weights& weights, const Board& board, std::int32_t i, std::int32_t j);

// The pairs of the blocks whose bound, less `singledOut`, reaches `minScore`: sorted, each
// once. `pulse` as the search's.
std::vector<std::uint64_t> PairsWorthComparing(const Weights& weights, const Board& board, const Blocks& blocks,
                                               double singledOut, double minScore, void (*pulse)());

}  // namespace kelmo::callers
