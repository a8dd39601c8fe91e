#pragma once

#include <cstdint>
#include <string>

namespace kelmo {

// A key: its character code, or 255 plus the scan code of an extended key; 255 is none.
using KeyCode = std::int16_t;

enum MatchKindType : std::int16_t { BeginsWith = 1, Contains = 2, EndsWith = 3 };

// One pass of the main menu: what the operator asked for, and what the run found.
struct RequestState {
  std::string SearchField;    // "1" name, "2" handle, "3" password, "4" phones, "5" birthdate
  std::string SearchKind;     // "S" specific, else duplicates
  std::string SearchPattern;  // trimmed and upper-cased; the report's header shows it
  std::string TypedPattern;   // trimmed only: a checksum is taken of it as the board takes one
  MatchKindType MatchKind = Contains;
  std::string SearchKey;  // the pattern without its wildcards
  KeyCode ExitKey = 0;    // the key that ended the last menu prompt
  std::int64_t MatchCount = 0;
  std::int64_t ChecksumUserCount = 0;  // users of a password search whose password is only a checksum
  std::int64_t UntestedCount = 0;      // of them, those the pattern could not be tested on
  std::int64_t BadLinkCount = 0;       // users of the last run whose link to USERSXI.BBS is bad
  std::string ReportName;              // the report's name as found on disk when the run opened it (kelmo.lst, say)
  std::int16_t AbortRequested = 0;     // set by Ctrl-C, polled by the passes
};

extern RequestState Request;

// The handler of the Ctrl-C traps: it only asks the running pass to stop.
void OnCtrlC();

}  // namespace kelmo
