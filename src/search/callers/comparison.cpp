#include "search/callers/comparison.h"

#include "state/value_array.h"

namespace kelmo::callers {

bool DayMonthSwapped(std::string_view a, std::string_view b) {
  return a.size() == 8 && b.size() == 8 && a[2] == '-' && a[5] == '-' && b[2] == '-' && b[5] == '-' &&
         a.substr(0, 2) == b.substr(3, 2) && a.substr(3, 2) == b.substr(0, 2) && a.substr(6) == b.substr(6) &&
         a.substr(0, 2) != a.substr(3, 2);
}

bool OneDigitOff(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // A digit for another counts one; anything else differing counts two, which no one digit is.
  int differ = 0;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) differ += (a[k] >= '0' && a[k] <= '9' && b[k] >= '0' && b[k] <= '9') ? 1 : 2;
  return differ == 1;
}

BirthLikeness CompareBirths(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return BirthLikeness::Missing;
  if (a == b) return BirthLikeness::Same;
  // Most dates of strangers differ in their year and somewhere else: neither swapped (which
  // keeps the year) nor one digit off (one byte).
  const std::uint64_t differ = a ^ b;
  int bytesApart = 0;
  for (int k = 0; k < 8; ++k) bytesApart += (differ >> (8 * k) & 0xFFU) != 0 ? 1 : 0;
  constexpr std::uint64_t Year = 0xFFFFULL << 48;  // the bytes "YY", as the date is held
  if ((differ & Year) != 0 && bytesApart >= 2) return BirthLikeness::Differ;
  const BirthText textA(a), textB(b);
  return DayMonthSwapped(textA.View(), textB.View()) ? BirthLikeness::Swapped
         : OneDigitOff(textA.View(), textB.View())   ? BirthLikeness::DigitOff
                                                     : BirthLikeness::Differ;
}

namespace {

// Two names' sorted words, alike as handles are.
bool HandlesAlike(std::string_view a, std::string_view b) {
  char roomA[SortedRoom], roomB[SortedRoom];
  return JaroWinklerAtLeast(SortedWords(NameWords(a), roomA), SortedWords(NameWords(b), roomB), AlikeAtLeast);
}

Agreement Agree(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return Agreement::Missing;
  return a == b ? Agreement::Same : Agreement::Differ;
}

}  // namespace

PhonesMet ComparePhones(const Board& board, std::int32_t i, std::int32_t j) {
  PhonesMet met;
  const Board::User& a = board[i];
  const Board::User& c = board[j];
  // Phones meet where the last digits of one of each are the same (their keys), and then
  // where the digits of one end the other's; a phone cut at the field's end where its
  // digits begin the other's.
  const bool phonesI = a.phone[0] != 0 || a.phone[1] != 0, phonesJ = c.phone[0] != 0 || c.phone[1] != 0;
  if (!phonesI || !phonesJ) return met;
  met.phone = PhoneLikeness::Apart;
  const ValueArray* of[2] = {&board.dataPhone, &board.homePhone};
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q) {
      // A phone cut at the field's end meets by its first digits; the others by their last.
      const bool cutI = (a.cut >> p & 1U) != 0, cutJ = (c.cut >> q & 1U) != 0;
      const bool meet = cutI   ? DigitsBegin((*of[p])[i], (*of[q])[j], cutJ)
                        : cutJ ? DigitsBegin((*of[q])[j], (*of[p])[i], false)
                               : a.phone[p] != 0 && a.phone[p] == c.phone[q] && DigitsOverlap((*of[p])[i], (*of[q])[j]);
      if (meet) return {PhoneLikeness::Overlap, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(q)};
    }
  return met;
}

Levels Compare(const Board& board, std::int32_t i, std::int32_t j) {
  Levels l;
  const Board::User& a = board[i];
  const Board::User& c = board[j];
  l.name = CompareNames(NameWords(board.name[i]), NameWords(board.name[j]), a.soundsKey == c.soundsKey);
  // One's handle as the other's name is told first.
  if (a.handle != 0 && a.handle == c.sorted) {
    l.handle = HandleLikeness::IsName;
    l.handleOfI = true;
  } else if (c.handle != 0 && c.handle == a.sorted) {
    l.handle = HandleLikeness::IsName;
    l.handleOfI = false;
  } else if (a.handle != 0 && c.handle != 0) {
    l.handle = a.handle == c.handle                             ? HandleLikeness::Same
               : HandlesAlike(board.handle[i], board.handle[j]) ? HandleLikeness::Alike
                                                                : HandleLikeness::Unlike;
  }
  const PhonesMet phones = ComparePhones(board, i, j);
  l.phone = phones.phone;
  l.phoneOfI = phones.ofI;
  l.phoneOfJ = phones.ofJ;
  l.birth = CompareBirths(a.birth, c.birth);
  l.password = Agree(a.password, c.password);
  l.location = Agree(a.location, c.location);
  return l;
}

}  // namespace kelmo::callers
