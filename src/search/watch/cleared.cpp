/*
 * Turns lines of text into a set of user pairs, and a pair back into such a line. Parsing converts
 * the four fields to code page 437, folds and trims the names, trims the birthdates, and stores
 * the two sides in a fixed order, so a pair is found whichever user comes first. For a search the
 * sides are then numbered: the three hooks put into the choice test a name, turn a name and
 * birthdate into a number, and look up two numbers.
 */
#include "search/watch/cleared.h"

#include <algorithm>

#include "platform/cp437.h"
#include "search/watch/watch_state.h"
#include "text/fold.h"
#include "text/utf8.h"

namespace kelmo {

const char* const ClearedFileTitle =
    "# Pairs of users cleared as not one caller, left out of kelmo --suspects.\n"
    "# One pair a line: name, birthdate, name, birthdate, separated by TABs.\n";

namespace {}  // namespace

// On failure `out` keeps what was converted up to the bad sequence or character, so the result
// must be checked before `out` is used. Empty text succeeds and gives an empty string.
bool Cp437FromUtf8(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t at = 0; at < text.size();) {
    const int length = Utf8SequenceLength(text.substr(at));
    if (length <= 0) return false;
    const char32_t codePoint = DecodeUtf8(text.substr(at, static_cast<std::size_t>(length)));
    int byte = platform::UnicodeToCp437(codePoint);
    // The control bytes of a stored name were written as the screen draws them.
    for (int control = 0; control < 0x80 && byte < 0; control = control == 0x1F ? 0x7F : control + 1)
      if (platform::Cp437ToCodePoint(static_cast<std::uint8_t>(control)) == codePoint) byte = control;
    if (byte < 0) return false;
    out += static_cast<char>(byte);
    at += static_cast<std::size_t>(length);
  }
  return true;
}

namespace {

std::pair<ClearedSide, ClearedSide> Ordered(const ClearedSide& a, const ClearedSide& b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace

bool ClearedPairs::Has(const ClearedSide& a, const ClearedSide& b) const { return pairs.count(Ordered(a, b)) > 0; }

ClearedSide ClearedSideOf(std::string_view storedName, std::string_view storedBirth) {
  return {WatchName(storedName), std::string(TrimSpaces(storedBirth))};
}

// The sides are sorted and made unique before any is numbered, because a side's number is its
// place in `sides` plus one. Pairs A-B and B-C give the sides A, B, C and are kept as (1, 2) and
// (2, 3).
ClearedSides::ClearedSides(const ClearedPairs& cleared) {
  for (const auto& [a, b] : cleared.pairs) sides.insert(sides.end(), {a, b});
  std::sort(sides.begin(), sides.end());
  sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
  for (const ClearedSide& side : sides) names.insert(side.name);
  for (const auto& [a, b] : cleared.pairs) {
    const std::uint32_t x = Side(a), y = Side(b);
    pairs.emplace(std::min(x, y), std::max(x, y));
  }
}

std::uint32_t ClearedSides::Side(const ClearedSide& side) const {
  const auto at = std::lower_bound(sides.begin(), sides.end(), side);
  return at != sides.end() && *at == side ? static_cast<std::uint32_t>(at - sides.begin()) + 1 : 0;
}

// Looks up through the member `folded`, whose room is reused from call to call; hence the method
// is not const, and two threads must not share one object. True speaks for the name alone: the
// birthdate may still match no side.
bool ClearedSides::Named(std::string_view storedName) {
  const std::string_view trimmed = TrimSpaces(storedName);
  folded.assign(trimmed);
  FoldInPlace(folded.data(), folded.size());  // as WatchName folds
  return names.count(folded) > 0;
}

std::uint32_t ClearedSides::Side(std::string_view storedName, std::string_view storedBirth) const {
  return Side(ClearedSideOf(storedName, storedBirth));
}

// Numbers start at 1, so a 0 on either side finds nothing and a user on no side is never left out.
// Two users with the same name and birthdate share a number, and are cleared only if a line gives
// that side twice.
bool ClearedSides::Cleared(std::uint32_t a, std::uint32_t b) const {
  return pairs.count({std::min(a, b), std::max(a, b)}) > 0;
}

void LeaveOutCleared(ClearedSides& sides, SuspectsChoice& choice) {
  choice.named = [&sides](std::string_view name) { return sides.Named(name); };
  choice.side = [&sides](std::string_view name, std::string_view birth) { return sides.Side(name, birth); };
  choice.leftOut = [&sides](std::uint32_t a, std::uint32_t b) { return sides.Cleared(a, b); };
}

ClearedPairs ParseClearedPairs(std::string_view text) {
  ClearedPairs cleared;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Comments and blank lines are counted too, so a number in `wrongLines` is the line's place in
    // the whole text.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    std::string fields[4];
    bool whole = true;
    for (int k = 0; k < 4 && whole; ++k) {
      const std::size_t tab = line.find('\t');
      // The first three fields must end at a TAB and the fourth must not: a line of three fields
      // fails at k = 2, one of five at k = 3.
      if ((k < 3) == (tab == std::string_view::npos)) whole = false;
      whole = whole && Cp437FromUtf8(line.substr(0, tab), fields[k]);
      line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    }
    if (!whole) {
      cleared.wrongLines.push_back(number);
      continue;
    }
    cleared.pairs.insert(Ordered(ClearedSideOf(fields[0], fields[1]), ClearedSideOf(fields[2], fields[3])));
  }
  return cleared;
}

std::string ClearedLine(std::string_view name1, std::string_view birth1, std::string_view name2,
                        std::string_view birth2) {
  using platform::Cp437StringToUtf8;
  // A name that begins with '#' would make the line a comment: a blank first, which reading trims.
  const std::string_view first = TrimSpaces(name1);
  return (first.starts_with('#') ? " " : "") + Cp437StringToUtf8(first) + "\t" + Cp437StringToUtf8(TrimSpaces(birth1)) +
         "\t" + Cp437StringToUtf8(TrimSpaces(name2)) + "\t" + Cp437StringToUtf8(TrimSpaces(birth2)) + "\n";
}

}  // namespace kelmo
