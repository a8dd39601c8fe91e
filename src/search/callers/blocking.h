#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "search/callers/board.h"

namespace kelmo::callers {

// A key held by more users than this is too common to pair users by: its pairs are not
// looked at for it (they still are where another key brings them together). A second
// account that changed one field keeps others, so a rare key among them meets its first.
constexpr std::size_t BlockCap = 32;
// The names against the handles of one key are paired while there are at most half the
// pairs of a block of BlockCap.
constexpr std::size_t CrossCap = BlockCap * BlockCap / 2;

// The blocking rule, stated once: users i and j (i != j) are compared when they share a
// key held by BlockCap users or fewer: their sorted name words, their handles, one's handle
// as the other's name (CrossCap), a phone's last digits (either phone of each), their
// password (a phone cut at the field's end by its first digits, against a whole number
// beginning with them or another cut so), their surname with the given name's first letter, their birthdate, or their
// birthdate with the surname's phonetic code and the given name's first letter (which
// keeps a birthdate's users paired on a board so big that every date is held by more than
// BlockCap; a short form counts by the name it stands for). Reads the counts CountAndGather writes; every faster way is
// tested against it.
bool IsCandidate(const Board& board, std::int32_t i, std::int32_t j);
// The key of user k's phone p (0 data, 1 home) by its first digits: of a phone cut at the
// field's end its key, of a whole number with its area code PhoneStartHash; else 0.
std::uint64_t StartKey(const Board& board, std::int32_t k, int p);

// Runs of users that share a key, kept for pairing once every count is known: the users
// of the runs one after another, and for a run of names against handles where its handles
// begin.
struct Blocks {
  struct Span {
    std::uint32_t begin, split, end;  // split == end: every pair within the span
  };
  std::vector<std::int32_t> users;
  std::vector<Span> spans;
};

// Every user's keys in one list per kind: each sorted, the users holding each value
// counted into the board, and the runs it can pair users by kept. `pulse` as the search's.
Blocks CountAndGather(Board& board, void (*pulse)());

// A pair of users, the first the lower, as one number: pairs sort by their first user.
inline std::uint64_t PairKey(std::int32_t a, std::int32_t b) {
  const std::int32_t i = a < b ? a : b, j = a < b ? b : a;
  return static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j);
}
inline std::pair<std::int32_t, std::int32_t> PairOf(std::uint64_t pair) {
  return {static_cast<std::int32_t>(pair >> 32), static_cast<std::int32_t>(pair & 0xFFFFFFFFU)};
}

}  // namespace kelmo::callers
