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
    double weight;  // against two strangers
    double kin;     // against two people of one household
  };
  std::array<Weighed, TermsAtMost> at{};
  std::size_t count = 0;
  // Whether the two could be of one household at all: they share a surname.
  bool kinMayBe = false;
  void Add(Term term, double weight, double kin) { at[count++] = {term, weight, kin}; }
  void Add(Term term, double weight) { Add(term, weight, weight); }
  const Weighed* begin() const { return at.data(); }
  const Weighed* end() const { return at.data() + count; }
};

// The terms of users i and j compared as `levels` says, each weighed against strangers and
// against two people of one household.
Terms Weigh(const Weights& weights, const Board& board, const Levels& levels, std::int32_t i, std::int32_t j);

// What the same words as names weigh for users a and c (of the pair in that order): written
// in another order (`reordered`), by how many hold them; else at most as much as the
// namesakes of their surname and given letter allow, and where the two are not namesakes
// no more than how often the board's strangers are so alike.
double SameWordsWeight(const Weights& weights, const Board::User& a, const Board::User& c, bool reordered);

// The sum of every field's weight against strangers, agreeing or not.
double Sum(const Terms& terms);
// A pair's evidence against either way of not being one caller: as two strangers (the sum
// less `singledOut`, see SinglingOut) or as two people of one household (the sum of the
// kin weights less what singling out a household's pair takes). The score is what the
// evidence has against both together, so never above either: about the lesser of the two.
struct Judged {
  double score;    // unrounded
  bool household;  // the pair is likelier two people of one household than two strangers
};
Judged Judge(const Terms& terms, double singledOut);
// The score to one decimal: the score as shown, which the threshold is compared with.
double Score(const Terms& terms, double singledOut);
// A score to one decimal, as shown.
double Rounded(double score);
// How far below a threshold a sum may be whose score, rounded, still reaches it.
constexpr double RoundingSlack = 0.05 + 1e-9;

// The evidence it takes to single out one user among the board's: a pair's score is what
// its evidence has beyond that, so that one threshold serves boards of any size.
double SinglingOut(std::int32_t users);

}  // namespace kelmo::callers
