#include "search/callers/score.h"

#include <algorithm>
#include <cmath>

namespace kelmo::callers {

namespace {

// The count of a phone both hold, of the two ways each may hold it.
constexpr Held PhoneHeld[2] = {Held::DataPhone, Held::HomePhone};

}  // namespace

Terms Weigh(const Weights& w, const Board& board, const Levels& l, std::int32_t i, std::int32_t j) {
  Terms terms;
  const Board::User& a = board[i];
  const bool kin = l.name == NameLikeness::OtherGiven;
  const auto atMost = [kin](double weight, double kinWeight) { return kin ? std::min(weight, kinWeight) : weight; };
  // Names: the same name weighs by how many hold it; the other ways by the board's chance.
  switch (l.name) {
    case NameLikeness::Same: terms.Add(Term::NameSame, w.nameSame(a.Holding(Held::Name))); break;
    case NameLikeness::SameWords: terms.Add(Term::NameSameWords, w.nameSameWords(a.Holding(Held::Name))); break;
    case NameLikeness::Typo: terms.Add(Term::NameTypo, w.nameTypo); break;
    case NameLikeness::Nickname: terms.Add(Term::NameNickname, w.nameNickname); break;
    case NameLikeness::SoundsLike: terms.Add(Term::NameSoundsLike, w.nameSounds); break;
    case NameLikeness::OneWord: terms.Add(Term::NameOneWord, w.nameOneWord); break;
    case NameLikeness::OtherGiven: terms.Add(Term::NameOtherGiven, w.nameOtherGiven); break;
    case NameLikeness::Unlike: terms.Add(Term::NameUnlike, w.nameUnlike); break;
  }
  switch (l.handle) {
    case HandleLikeness::IsName: {
      // A handle that is its own user's name too (or that name written another way) says
      // nothing the names do not: only an alias that is the other's real name, and not
      // one's own, counts.
      if (l.name == NameLikeness::Same || l.name == NameLikeness::SameWords || l.name == NameLikeness::Typo ||
          l.name == NameLikeness::Nickname || l.name == NameLikeness::SoundsLike)
        break;
      const std::int32_t other = l.handleOfI ? j : i;
      terms.Add(Term::HandleIsName, w.handleIsName(board[other].Holding(Held::Name)));
      break;
    }
    case HandleLikeness::Same: terms.Add(Term::HandleSame, w.handleSame(a.Holding(Held::Handle))); break;
    case HandleLikeness::Alike: terms.Add(Term::HandleAlike, w.handleAlike); break;
    case HandleLikeness::Unlike: terms.Add(Term::HandleUnlike, w.handleUnlike); break;
    case HandleLikeness::Missing: break;
  }
  switch (l.phone) {
    // The phones that overlap are of one key: each user's count of it is the same.
    case PhoneLikeness::Overlap:
      terms.Add(Term::PhoneSame, atMost(w.phone(a.Holding(PhoneHeld[l.phoneOfI])), w.phoneKin));
      break;
    case PhoneLikeness::Apart: terms.Add(Term::PhoneApart, w.phoneApart); break;
    case PhoneLikeness::Missing: break;
  }
  switch (l.birth) {
    case BirthLikeness::Same:
      terms.Add(Term::BirthSame, atMost(w.birthSame(a.Holding(Held::Birth)), w.birthKin));
      break;
    case BirthLikeness::Swapped: terms.Add(Term::BirthSwapped, w.birthSwapped); break;
    case BirthLikeness::DigitOff: terms.Add(Term::BirthDigit, w.birthDigit); break;
    case BirthLikeness::Differ: terms.Add(Term::BirthDiffer, w.birthDiffer); break;
    case BirthLikeness::Missing: break;
  }
  switch (l.password) {
    case Agreement::Same:
      terms.Add(Term::PasswordSame,
                atMost(a.commonPassword ? std::min(w.password(a.Holding(Held::Password)), w.commonPassword)
                                        : w.password(a.Holding(Held::Password)),
                       w.passwordKin));
      break;
    case Agreement::Differ: terms.Add(Term::PasswordDiffer, w.passwordDiffer); break;
    case Agreement::Missing: break;
  }
  switch (l.location) {
    case Agreement::Same:
      terms.Add(Term::LocationSame, atMost(w.location(a.Holding(Held::Location)), w.locationKin));
      break;
    case Agreement::Differ: terms.Add(Term::LocationDiffer, w.locationDiffer); break;
    case Agreement::Missing: break;
  }
  return terms;
}

double Sum(const Terms& terms) {
  double sum = 0;
  for (const Terms::Weighed& t : terms) sum += t.weight;
  return sum;
}

double Rounded(double score) { return std::round(score * 10) / 10; }

double Score(const Terms& terms, double singledOut) { return Rounded(Sum(terms) - singledOut); }

double SinglingOut(std::int32_t users) { return std::log2(std::max(2.0, static_cast<double>(users))); }

}  // namespace kelmo::callers
