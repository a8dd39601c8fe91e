#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "search/callers/board.h"
#include "search/callers/comparison.h"
#include "search/callers/weights.h"

namespace kelmo::callers {

// One way a pair agrees or differs that weighs.
enum class Term : std::uint8_t {
  NameSame,
  NameSameWords,
  NameTypo,
  NameNickname,
  NameSoundsLike,
  NameOneWord,
  NameOtherGiven,
  NameUnlike,
  HandleIsName,
  HandleSame,
  HandleAlike,
  HandleUnlike,
  PhoneSame,
  PhoneApart,
  BirthSame,
  BirthSwapped,
  BirthDigit,
  BirthDiffer,
  PasswordSame,
  PasswordDiffer,
  LocationSame,
  LocationDiffer,
};

// What a pair's fields weigh, one term a field at most, in the order of the fields: name,
// handle, phone, birthdate, password, location.
constexpr std::size_t TermsAtMost = 6;
struct Terms {
  struct Weighed {
    Term term;
    double weight;
  };
  std::array<Weighed, TermsAtMost> at{};
  std::size_t count = 0;
  void Add(Term term, double weight) { at[count++] = {term, weight}; }
  const Weighed* begin() const { return at.data(); }
  const Weighed* end() const { return at.data() + count; }
};

// The terms of users i and j compared as `levels` says. Between two users of one surname
// and another given name, a phone, a town, a password and a birthdate in common weigh as
// between the people of a household (Weights' kin), when that is less.
Terms Weigh(const Weights& weights, const Board& board, const Levels& levels, std::int32_t i, std::int32_t j);

// The sum of every field's weight, agreeing or not.
double Sum(const Terms& terms);
// That sum less `singledOut` (see SinglingOut), to one decimal: the score as shown, which
// the threshold is compared with.
double Score(const Terms& terms, double singledOut);
// A score to one decimal, as shown.
double Rounded(double score);
// How far below a threshold a sum may be whose score, rounded, still reaches it.
constexpr double RoundingSlack = 0.05 + 1e-9;

// The evidence it takes to single out one user among the board's: a pair's score is what
// its evidence has beyond that, so that one threshold serves boards of any size.
double SinglingOut(std::int32_t users);

}  // namespace kelmo::callers
