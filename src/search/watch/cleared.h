#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/callers/likely_same.h"

namespace kelmo {

// One side of a pair the sysop has cleared as not one caller: the user's name (as the
// watch knows it: folded and trimmed) and birthdate (trimmed), code page 437. Kept by
// these rather than by record numbers, so that a clearing outlives a pack of the board.
struct ClearedSide {
  std::string name, birth;
  auto operator<=>(const ClearedSide&) const = default;
};

// The pairs of a cleared file: plain UTF-8 text, one pair a line, four fields (name,
// birthdate, name, birthdate) separated by TABs; blank lines and lines beginning with '#'
// say nothing.
struct ClearedPairs {
  std::set<std::pair<ClearedSide, ClearedSide>> pairs;  // each pair with its lesser side first
  std::vector<std::size_t> wrongLines;                  // numbered from 1: not such a line
  bool Has(const ClearedSide& a, const ClearedSide& b) const;
};
ClearedPairs ParseClearedPairs(std::string_view text);

// The sides of the cleared pairs numbered (from 1), so that a search can tell a pair
// cleared from its users' numbers, and ask for a user's birthdate only where its name is
// on a side.
class ClearedSides {
 public:
  explicit ClearedSides(const ClearedPairs& cleared);
  bool Named(std::string_view storedName);  // the name of a side, as the watch knows names
  std::uint32_t Side(std::string_view storedName, std::string_view storedBirth) const;  // 0: none
  bool Cleared(std::uint32_t a, std::uint32_t b) const;

 private:
  std::vector<ClearedSide> sides;                           // sorted
  std::set<std::string, std::less<>> names;                 // of the sides
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;  // lesser number first
  std::string folded;                                       // room for a name looked up
  std::uint32_t Side(const ClearedSide& side) const;
};
// The search's choice set to leave out the pairs of `sides`, which must outlive it.
void LeaveOutCleared(ClearedSides& sides, SuspectsChoice& choice);

// UTF-8 text in code page 437, the control characters as the screen draws them too; false
// for text that has no such form.
bool Cp437FromUtf8(std::string_view text, std::string& out);

// A side as the file holds it, from the user's stored name and birthdate.
ClearedSide ClearedSideOf(std::string_view storedName, std::string_view storedBirth);
// The line that clears the pair, LF included: the stored bytes in UTF-8 as the screen
// draws them (so a control byte in a name is a character, never a TAB or a line end).
std::string ClearedLine(std::string_view name1, std::string_view birth1, std::string_view name2,
                        std::string_view birth2);
// What a new cleared file begins with, for the sysop who opens it.
extern const char* const ClearedFileTitle;

}  // namespace kelmo
