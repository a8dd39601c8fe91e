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
  const Board::User& c = board[j];
  // People of one household share a surname: names unlike, alike only with another
  // surname (a typing error in it), or with the given name alone in common are of none; and
  // the same words in another order are one name, which two of them never both have.
  const bool reordered = l.name == NameLikeness::SameWords && a.sorted == c.sorted;
  terms.kinMayBe = l.name == NameLikeness::OtherGiven ||
                   (l.name == NameLikeness::OneWord &&
                    !OnlyTheGivenNameInCommon(NameWords(board.name[i]), NameWords(board.name[j]))) ||
                   (l.name != NameLikeness::Unlike && a.surnameWord != 0 && a.surnameWord == c.surnameWord);
  const double kinName = reordered ? w.kinSameWordsReordered : w.kinName[static_cast<std::size_t>(l.name)];
  // Names: the same name weighs by how many hold it; the other ways by the board's chance,
  // and where the surname and given letter are common, by how alike its namesakes are.
  const std::uint32_t namesakes = std::max(a.Holding(Held::Surname), c.Holding(Held::Surname));
  switch (l.name) {
    case NameLikeness::Same: terms.Add(Term::NameSame, w.nameSame(a.Holding(Held::Name)), kinName); break;
    case NameLikeness::SameWords: terms.Add(Term::NameSameWords, SameWordsWeight(w, a, c, reordered), kinName); break;
    case NameLikeness::Typo:
      terms.Add(Term::NameTypo, std::min(w.nameTypo, w.typoOfSurname(namesakes)), kinName);
      break;
    case NameLikeness::Nickname:
      terms.Add(Term::NameNickname, std::min(w.nameNickname, w.nicknameOfSurname(namesakes)), kinName);
      break;
    case NameLikeness::SoundsLike:
      terms.Add(Term::NameSoundsLike, std::min(w.nameSounds, w.soundsOfSurname(namesakes)), kinName);
      break;
    case NameLikeness::OneWord: terms.Add(Term::NameOneWord, w.nameOneWord, kinName); break;
    case NameLikeness::OtherGiven: terms.Add(Term::NameOtherGiven, w.nameOtherGiven, kinName); break;
    case NameLikeness::Unlike: terms.Add(Term::NameUnlike, w.nameUnlike, kinName); break;
  }
  // Handles are chosen by each user: people of one household agree in them as strangers do.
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
      terms.Add(Term::PhoneSame, w.phone(a.Holding(PhoneHeld[l.phoneOfI])), w.kinPhone);
      break;
    case PhoneLikeness::Apart: terms.Add(Term::PhoneApart, w.phoneApart, w.kinPhoneApart); break;
    case PhoneLikeness::Missing: break;
  }
  switch (l.birth) {
    case BirthLikeness::Same: terms.Add(Term::BirthSame, w.birthSame(a.Holding(Held::Birth)), w.kinBirth); break;
    case BirthLikeness::Swapped: terms.Add(Term::BirthSwapped, w.birthSwapped); break;
    case BirthLikeness::DigitOff: terms.Add(Term::BirthDigit, w.birthDigit); break;
    case BirthLikeness::Differ: terms.Add(Term::BirthDiffer, w.birthDiffer, w.kinBirthDiffer); break;
    case BirthLikeness::Missing: break;
  }
  switch (l.password) {
    case Agreement::Same: {
      const double weight = w.password(a.Holding(Held::Password));
      const double common = a.commonPassword ? std::min(weight, w.commonPassword) : weight;
      terms.Add(Term::PasswordSame, common, std::min(common, w.kinPassword));
      break;
    }
    case Agreement::Differ: terms.Add(Term::PasswordDiffer, w.passwordDiffer, w.kinPasswordDiffer); break;
    case Agreement::Missing: break;
  }
  switch (l.location) {
    case Agreement::Same: terms.Add(Term::LocationSame, w.location(a.Holding(Held::Location)), w.kinLocation); break;
    case Agreement::Differ: terms.Add(Term::LocationDiffer, w.locationDiffer, w.kinLocationDiffer); break;
    case Agreement::Missing: break;
  }
  return terms;
}

double SameWordsWeight(const Weights& w, const Board::User& a, const Board::User& c, bool reordered) {
  // The same words in another order are one name, held as often as the board says.
  const std::uint32_t held = a.Holding(Held::Name);
  if (reordered) return w.nameSameWordsHeld(held);
  // Otherwise only namesakes can be so alike: where the two are namesakes, how many there
  // are says how often strangers are.
  const std::uint32_t namesakes = std::max(a.Holding(Held::Surname), c.Holding(Held::Surname));
  const bool ofNamesakes = a.surname != 0 && a.surname == c.surname;
  return std::min(ofNamesakes ? w.nameSameWordsHeld(held) : w.nameSameWords(held), w.sameWordsOfSurname(namesakes));
}

double Sum(const Terms& terms) {
  double sum = 0;
  for (const Terms::Weighed& t : terms) sum += t.weight;
  return sum;
}

double Rounded(double score) { return std::round(score * 10) / 10; }

Judged Judge(const Terms& terms, double singledOut) {
  // Households are a share of a board's pairs however big it is: singling out one pair of
  // them takes log2 of that share (less than nothing: they are many).
  static const double householdOdds = std::log2(2 * kin::PairsPerUser);
  double kin = 0;
  for (const Terms::Weighed& t : terms) kin += t.kin;
  const double strangers = Sum(terms) - singledOut, household = kin - householdOdds;
  if (!terms.kinMayBe) return {strangers, false};
  // -log2(2^-strangers + 2^-household), worked out from the lesser.
  const double least = std::min(strangers, household);
  return {least - std::log2(1 + std::exp2(-std::fabs(strangers - household))), household < strangers};
}

double Score(const Terms& terms, double singledOut) { return Rounded(Judge(terms, singledOut).score); }

double SinglingOut(std::int32_t users) { return std::log2(std::max(2.0, static_cast<double>(users))); }

}  // namespace kelmo::callers
