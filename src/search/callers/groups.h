#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "search/callers/board.h"
#include "search/callers/likely_same.h"

namespace kelmo::callers {

// The kept pairs with their evidence in words: the words of every pair in one store, as a
// few arrays are quick to give back when a signal ends the run.
struct FoundPairs {
  TextStore texts;
  std::vector<Evidence> evidence;
  std::vector<std::size_t> evidenceStart{0};  // pair k's: from evidenceStart[k] to evidenceStart[k + 1]
  std::vector<SuspectPair> pairs;             // without their evidence yet
  std::vector<std::pair<std::int32_t, std::string_view>> about;  // each user of a pair once, ascending
  void Keep(std::string_view text, double weight, std::string_view field, std::string_view kind) {
    evidence.push_back({texts.Keep(text), weight, field, kind});
  }
  // The pair, whose evidence is what was kept since the last pair.
  void EndPair(const SuspectPair& pair) {
    evidenceStart.push_back(evidence.size());
    pairs.push_back(pair);
  }
};

// Pairs that share a user, grouped: strongest group first, then by its first user; in each
// group its pairs strongest first, then by their users. The users' names are the board's;
// `pulse` as the search's.
SuspectFindings Grouped(FoundPairs found, const Board& board, void (*pulse)());

}  // namespace kelmo::callers
