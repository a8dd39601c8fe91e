#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/callers/board.h"
#include "search/callers/comparison.h"
#include "search/callers/score.h"

namespace kelmo::callers {

// What the evidence shows of a user that the board does not keep, read again from its records.
struct Shown {
  std::string_view phone[2], birth, location;  // the phones: data, home; as stored
};

// The shown texts of the users of the kept pairs, in one store: every user of a board may
// be in a pair.
class ShownTexts {
 public:
  // The next user, above the last one added.
  void Add(std::int32_t user, const Shown& texts);
  // Of a user added.
  Shown Of(std::int32_t user) const;
  // The users added, in their order.
  std::size_t size() const { return entries.size(); }
  std::int32_t UserAt(std::size_t k) const { return entries[k].user; }
  Shown At(std::size_t k) const;

 private:
  struct Entry {
    std::int32_t user;
    std::uint16_t length[4];
    std::size_t at;
  };
  std::vector<char> bytes;
  std::vector<Entry> entries;
};

// One way a pair agrees or differs, in plain words, with its field, its kind and its weight.
struct Said {
  std::string text;
  double weight;
  std::string_view field, kind;  // the names of Evidence
};

// Every term of users i and j that weighs (for the pair or against it), in plain words,
// strongest first (of equal weights, in the order of the fields), into `said`.
void SayEvidence(const Board& board, const Levels& levels, const Terms& terms, std::int32_t i, std::int32_t j,
                 const Shown& shownI, const Shown& shownJ, std::vector<Said>& said);

// What a user of a group holds that the evidence weighs: its phones, birthdate and town.
std::string AboutUser(const Shown& shown);

}  // namespace kelmo::callers
