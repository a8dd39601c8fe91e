#include "search/callers/bound.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>

#include "search/callers/blocking.h"
#include "search/callers/comparison.h"
#include "search/callers/score.h"
#include "search/kit/big_pages.h"
#include "search/kit/pacer.h"
#include "search/kit/sort_with_pulses.h"

namespace kelmo::callers {

namespace {

double Bound(const Weights& w, const Board& board, std::int32_t i, std::int32_t j, bool readPhones) {
  const Board::User& a = board[i];
  const Board::User& c = board[j];
  double bound = 0;
  // The same words are the same name or the same words in another order. Other names are
  // told apart by the words of two letters or more that one has and the other has not (at
  // least as many as their bits the other lacks): the same words need each of them to stand
  // for an initial of the other; one typing error in the words as a whole touches two words
  // of each at most; a typing error within a word, a short form and another given name
  // leave one word of each unmatched.
  const bool sameWords = a.sorted != 0 && a.sorted == c.sorted;
  const auto initials = [](const Board::User& u) { return int{u.words} - std::popcount(u.wordBits); };
  const int onlyA = std::popcount(a.wordBits & ~c.wordBits), onlyC = std::popcount(c.wordBits & ~a.wordBits);
  const int lengths = std::abs(int{a.sortedLength} - int{c.sortedLength});
  const bool typoWhole = (lengths <= 1 || a.sortedLength == 255 || c.sortedLength == 255) && onlyA <= 2 && onlyC <= 2;
  const bool soundsAlike = a.soundsKey != 0 && a.soundsKey == c.soundsKey;
  if (sameWords) {
    bound += std::max(w.nameSame(a.Holding(Held::Name)), SameWordsWeight(w, a, c, true));
  } else if ((a.wordBits & c.wordBits) != 0) {
    const bool oneLeftEach = onlyA <= 1 && onlyC <= 1;
    double best = std::max(w.nameUnlike, w.nameOneWord);
    if (onlyA <= initials(c) && onlyC <= initials(a)) best = std::max(best, SameWordsWeight(w, a, c, false));
    if (typoWhole || oneLeftEach) best = std::max(best, w.nameTypo);
    if (oneLeftEach) best = std::max({best, w.nameNickname, w.nameOtherGiven});
    if (soundsAlike) best = std::max(best, w.nameSounds);
    bound += best;
  } else {
    // No word in common: unlike, but for names that sound alike, one typing error apart as
    // their words, or of one word each (a typing error or a short form).
    double best = w.nameUnlike;
    if (soundsAlike) best = std::max(best, w.nameSounds);
    if (typoWhole) best = std::max(best, w.nameTypo);
    if (a.words == 1 && c.words == 1) best = std::max({best, w.nameTypo, w.nameNickname});
    bound += a.sorted == 0 || c.sorted == 0 ? w.nameUnlike : best;
  }
  // The handles as the comparison tells them: one's handle as the other's name first.
  // A handle that is the other's name weighs nothing where the names are the same words
  // in any way, which sorted words that differ may still be.
  if ((a.handle != 0 && a.handle == c.sorted) || (c.handle != 0 && c.handle == a.sorted))
    bound += sameWords ? 0 : std::max(0.0, w.handleIsNameAtMost);
  else if (a.handle != 0 && c.handle != 0)
    bound += a.handle == c.handle ? w.handleSame(a.Holding(Held::Handle)) : std::max(w.handleAlike, w.handleUnlike);
  // Phones are taken to overlap wherever their last digits are the same; a phone weighs
  // the more the fewer hold it: the least held of the phones that may overlap.
  const bool phonesI = a.phone[0] != 0 || a.phone[1] != 0, phonesJ = c.phone[0] != 0 || c.phone[1] != 0;
  const Held phoneHeld[2] = {Held::DataPhone, Held::HomePhone};
  bool phoneMet = false;
  std::uint32_t held = UINT32_MAX;
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q)
      if (a.phone[p] != 0 && a.phone[p] == c.phone[q]) {
        phoneMet = true;
        held = std::min({held, a.Holding(phoneHeld[p]), c.Holding(phoneHeld[q])});
      }
  // A phone cut at the field's end meets another by its first digits (their start keys),
  // held by as few as the pair.
  bool cutMayMeet = false;
  for (int p = 0; p < 2 && (a.cut != 0 || c.cut != 0); ++p)
    for (int q = 0; q < 2; ++q)
      cutMayMeet |= ((a.cut >> p & 1U) != 0 && a.phone[p] == StartKey(board, j, q)) ||
                    ((c.cut >> q & 1U) != 0 && c.phone[q] == StartKey(board, i, p));
  if (cutMayMeet) held = 2;
  // Phones whose last digits meet may still not overlap as texts: where a phone is common,
  // being apart can weigh more than agreeing.
  if ((phoneMet || cutMayMeet) && readPhones) {
    const PhonesMet met = ComparePhones(board, i, j);
    bound += met.phone == PhoneLikeness::Overlap ? w.phone(a.Holding(phoneHeld[met.ofI]))
             : met.phone == PhoneLikeness::Apart ? w.phoneApart
                                                 : 0.0;
  } else if (phoneMet || cutMayMeet)
    bound += std::max(w.phone(held), w.phoneApart);
  else if (phonesI && phonesJ)
    bound += w.phoneApart;
  // Birthdates, passwords and locations are told from their keys as the comparison tells them.
  switch (CompareBirths(a.birth, c.birth)) {
    case BirthLikeness::Same: bound += w.birthSame(std::min(a.Holding(Held::Birth), c.Holding(Held::Birth))); break;
    case BirthLikeness::Swapped: bound += w.birthSwapped; break;
    case BirthLikeness::DigitOff: bound += w.birthDigit; break;
    case BirthLikeness::Differ: bound += w.birthDiffer; break;
    case BirthLikeness::Missing: break;
  }
  if (a.password != 0 && c.password != 0)
    bound += a.password == c.password ? w.password(a.Holding(Held::Password)) : w.passwordDiffer;
  if (a.location != 0 && c.location != 0)
    bound += a.location == c.location ? w.location(a.Holding(Held::Location)) : w.locationDiffer;
  return bound;
}

}  // namespace

double UpperBound(const Weights& weights, const Board& board, std::int32_t i, std::int32_t j) {
  return Bound(weights, board, i, j, false);
}

double UpperBoundReadingPhones(const Weights& weights, const Board& board, std::int32_t i, std::int32_t j) {
  return Bound(weights, board, i, j, true);
}

namespace {

// Pairs looked at between two pulses: each reads two users from all over the board.
constexpr std::size_t PairsBetweenPulses = 4096;
// The users of the spans are asked for this many ahead of pairing them.
constexpr std::size_t UsersAhead = 24;

}  // namespace

std::vector<std::uint64_t> PairsWorthComparing(const Weights& weights, const Board& board, const Blocks& blocks,
                                               double singledOut, double minScore, void (*pulse)()) {
  std::vector<std::uint64_t> worth;
  // Room for every pair the blocks hold: only what is written of it is ever touched, and
  // the list is never copied as it grows (on a board of full blocks it holds most of them).
  std::size_t most = 0;
  for (const Blocks::Span& span : blocks.spans) {
    const std::size_t split = span.split == span.end ? 0 : span.split - span.begin, n = span.end - span.begin;
    most += split == 0 ? n * (n - 1) / 2 : split * (n - split);
  }
  ReserveOnBigPages(worth, most);
  Pacer pacer(pulse, PairsBetweenPulses);
  const auto consider = [&](std::int32_t a, std::int32_t b) {
    pacer.Did();
    if (a == b) return;
    const std::uint64_t pair = PairKey(a, b);
    const auto [i, j] = PairOf(pair);
    if (UpperBound(weights, board, i, j) - singledOut >= minScore - RoundingSlack) worth.push_back(pair);
  };
  const std::int32_t* users = blocks.users.data();
  // A span's users are all over the board, and most spans hold two or three: the users of
  // the spans after this one are asked for UsersAhead users ahead of pairing them.
  std::size_t asked = 0;
  for (std::size_t r = 0; r < blocks.spans.size(); ++r) {
    const Blocks::Span& span = blocks.spans[r];
    for (const std::size_t to = std::min(blocks.users.size(), std::size_t{span.end} + UsersAhead); asked < to; ++asked)
      board.PrefetchUser(users[asked]);
    if (span.split == span.end) {
      for (std::uint32_t a = span.begin; a < span.end; ++a)
        for (std::uint32_t b = a + 1; b < span.end; ++b) consider(users[a], users[b]);
    } else {
      for (std::uint32_t a = span.begin; a < span.split; ++a)
        for (std::uint32_t b = span.split; b < span.end; ++b) consider(users[a], users[b]);
    }
  }
  SortWithPulses(worth, pulse, [](std::uint64_t pair) { return pair; });
  EraseRepeats(worth, pacer);
  return worth;
}

}  // namespace kelmo::callers
