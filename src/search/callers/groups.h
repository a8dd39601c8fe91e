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
  struct Piece {
    std::size_t at, length;
    double weight;
    std::string_view field, kind;  // of the program's own texts
  };
  struct About {
    std::int32_t user;
    std::size_t at, length;
  };
  std::vector<char> texts;
  std::vector<Piece> pieces;
  std::vector<std::size_t> evidenceStart{0};  // pair k's pieces: from evidenceStart[k] to evidenceStart[k + 1]
  std::vector<SuspectPair> pairs;             // without their evidence yet
  std::vector<About> about;                   // each user of a pair once, ascending
  std::size_t Keep(std::string_view text) {
    const std::size_t at = texts.size();
    texts.insert(texts.end(), text.begin(), text.end());
    return at;
  }
  void Keep(std::string_view text, double weight, std::string_view field, std::string_view kind) {
    pieces.push_back({Keep(text), text.size(), weight, field, kind});
  }
  // The pair, whose evidence is what was kept since the last pair.
  void EndPair(const SuspectPair& pair) {
    evidenceStart.push_back(pieces.size());
    pairs.push_back(pair);
  }
};

// Pairs that share a user, grouped: strongest group first, then by its first user; in each
// group its pairs strongest first, then by their users. The users' names are the board's;
// `pulse` as the search's.
SuspectFindings Grouped(FoundPairs found, const Board& board, void (*pulse)());

}  // namespace kelmo::callers
