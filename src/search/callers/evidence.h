#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/callers/board.h"
#include "search/callers/comparison.h"
#include "search/callers/score.h"

namespace kelmo::callers {

// What the evidence shows of a user that the board does not keep, read again from its records.
struct Shown {
  std::string phone[2], birth, location;  // the phones: data, home; as stored
};

// One agreement of a pair in plain words, and its weight.
struct Said {
  std::string text;
  double weight;
};

// The agreements of users i and j that weigh for them (their terms above 0), in plain
// words, strongest first (of equal weights, in the order of the fields), into `said`.
void SayEvidence(const Board& board, const Levels& levels, const Terms& terms, std::int32_t i, std::int32_t j,
                 const Shown& shownI, const Shown& shownJ, std::vector<Said>& said);

}  // namespace kelmo::callers
