#include "search/pattern.h"

#include "console/field_editor.h"
#include "console/program_state.h"
#include "console/services.h"
#include "control/interruption.h"
#include "control/request.h"
#include "platform/screen.h"
#include "report/field_texts.h"
#include "userdb/loading.h"
#include "userdb/values.h"

namespace kelmo {

MatchKindType MatchKind = Contains;
std::string SearchKey;

namespace {
std::string phoneKey;  // NormalisePhone(SearchKey), derived once per run
}

void AskSearchPattern() {
  const int yellow = ColourTable[Yellow];
  const int black = ColourTable[Black];
  platform::MakeBox(10, 12, 10, 56, yellow, black, 2, 0, 0, -1, -1);
  platform::BoxTitle(2, TextsFor(SearchField).windowTitle, -1, -1);
  platform::SetColours(yellow, black);
  platform::PrintAt(13, 14, "Accepts '*' Wildcard");
  platform::PrintAt(14, 14, "  eg:  XXX* - search for strings beginning with XXX");
  platform::PrintAt(15, 14, "      *XXX* - search for strings containing XXX");
  platform::PrintAt(16, 14, "       XXX  - search for strings containing XXX");
  platform::PrintAt(17, 14, "      *XXX  - search for strings ending with XXX");
  platform::PrintAt(11, 14, "Search for: ");
  platform::BoxTitle(5, " <ESC> to abort / Blank for ALL Records ", -1, -1);
  SearchPattern.clear();
  KeyCode exitKey = 0;
  EditField(30, 31, PatternChars, 11, 26, 0x70, ExitOnEscOrEnter, SearchPattern, exitKey);
  platform::RemoveBox();
  if (exitKey == KeyEsc) {
    CleanUpSearch();
    throw RunAbandoned{false};
  }
  SearchPattern = FoldToUpper(TrimSpaces(SearchPattern));
}

void ParseSearchPattern() {
  const std::string& p = SearchPattern;
  const bool starFirst = !p.empty() && p.front() == '*';
  const bool starLast = !p.empty() && p.back() == '*';
  if (p == "*") {
    // One asterisk alone reads as two: every user with a value.
    MatchKind = Contains;
    SearchKey.clear();
  } else if (starFirst && starLast) {
    MatchKind = Contains;
    SearchKey = p.substr(1, p.size() - 2);
  } else if (starFirst) {
    MatchKind = EndsWith;
    SearchKey = p.substr(1);
  } else if (starLast) {
    MatchKind = BeginsWith;
    SearchKey = p.substr(0, p.size() - 1);
  } else {
    MatchKind = Contains;
    SearchKey = p;
  }
  phoneKey = NormalisePhone(SearchKey);
}

bool ValueMatches(std::string_view value, std::string_view key, MatchKindType kind) {
  switch (kind) {
    case BeginsWith: return value.size() >= key.size() && value.substr(0, key.size()) == key;
    case EndsWith: return value.size() >= key.size() && value.substr(value.size() - key.size()) == key;
    case Contains: return !value.empty() && value.find(key) != std::string_view::npos;
  }
  return false;
}

namespace {

// FoldToUpper into a buffer kept from one user to the next.
std::string_view Upper(std::string_view value) {
  static std::string upper;
  upper.assign(value);
  FoldInPlace(upper.data(), upper.size());
  return upper;
}

}  // namespace

bool RecordMatches(std::int32_t k) {
  if (SearchField != "4") return ValueMatches(Upper(FieldValues[k]), SearchKey, MatchKind);
  return ValueMatches(Upper(FieldValues[k]), phoneKey, MatchKind) ||
         ValueMatches(Upper(HomePhoneValues[k]), phoneKey, MatchKind);
}

}  // namespace kelmo
