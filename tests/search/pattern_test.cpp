/*
 * Checks how a typed search pattern is split into a match kind and a key, how that key is held
 * against stored values, and how the pattern window and the search header behave in a whole
 * program run. The matching tests call no loader: they fill the globals Request and Run by hand,
 * choose the field, call ParseSearchPattern and then ask RecordMatches about a user by index.
 * Because those globals outlive a test, the matching tests empty what they put into Run at their
 * end. The window and header tests instead write a small database, queue keystrokes on a
 * ProgramHarness, run it and read back the screen, the pulses and the report.
 */
#include "search/pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "console/cursor.h"
#include "console/file_presence.h"
#include "console/key_codes.h"
#include "console/sound.h"
#include "state/request.h"
#include "state/run.h"
#include "state/session.h"
#include "support/program_harness.h"
#include "support/screen_dump.h"
#include "text/fold.h"
#include "text/phones.h"
#include "userdb/board_format.h"

namespace kelmo {
namespace {

// At most one '*' is taken off each end, and a star left over belongs to the key: "**X" loses its
// first star and becomes EndsWith "*X", while "***" keeps its middle one as Contains "*". A star
// at both ends or at neither means Contains. A lone "*" gives Contains with an empty key, not
// BeginsWith or EndsWith.
TEST(ParsePattern, OnlyTheFirstAndLastCharacterAreWildcards) {
  struct {
    std::string pattern;
    MatchKindType kind;
    std::string key;
    // clang-format off
  } cases[] = {
      {"SMITH*", BeginsWith, "SMITH"}, {"*SON", EndsWith, "SON"}, {"*SON*", Contains, "SON"},
      {"SON", Contains, "SON"},        {"A*B", Contains, "A*B"},  {"", Contains, ""},
      {"**", Contains, ""},            {"***", Contains, "*"},    {"*", Contains, ""},
      {"*A*B*", Contains, "A*B"},      {"**X", EndsWith, "*X"},
  };
  // clang-format on
  for (const auto& c : cases) {
    const ParsedPattern parsed = ParsePattern(c.pattern);
    EXPECT_EQ(parsed.kind, c.kind) << c.pattern;
    EXPECT_EQ(parsed.key, c.key) << c.pattern;
  }
}

// An empty key of kind Contains needs a value with something in it, so "" and "*" fail on an empty
// value although "" matches "x". Bytes above 7Fh fold too: 84h in a value meets 8Eh in the key,
// whereas A0h folds to nothing else and matches only itself, not "A".
TEST(RecordMatches, ComparesUpperCasedValuesByKind) {
  struct {
    std::string pattern;  // as stored after trimming and upper-casing
    std::string value;
    bool matches;
    // clang-format off
  } cases[] = {
      {"SMITH*", "Smith", true},       {"SMITH*", "SMITHERS", true},   {"SMITH*", "smithson", true},
      {"SMITH*", "John Smith", false}, {"SMITH*", "Smit", false},
      {"*SON", "Robertson", true},     {"*SON", "JOHNSON", true},      {"*SON", "Sonja", false},
      {"*SON*", "Sonja", true},        {"SON", "Robertson", true},     {"SON", "Sonja", true},
      {"A*B", "xa*by", true},          {"A*B", "AB", false},
      {"", "x", true},                 {"", "", false},                {"*", "", false},
      {"**", "x", true},
      {"\x8E", "k\x84se", true},       {"\x8E", "K\x8EPT", true},      {"\xA0", "\xA0", true},
      {"\xA0", "A", false},            {"\x8E", "a", false},
      {"\x8E*", "\x84se", true},        {"*\x8E", "k\x84", true},       {"*K\x8E", "\x84", false},
      {"  ", "a  b", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    Request.SearchField = "1";
    // A table of one value, so the value under test is always user 0.
    kelmo::Run.FieldValues.Create(1);
    kelmo::Run.FieldValues.Append(c.value);
    // The pattern is folded here because the key is compared as it stands in Request; the value is
    // stored in its own case and folds during the match.
    Request.SearchPattern = FoldToUpper(c.pattern);
    ParseSearchPattern();
    EXPECT_EQ(RecordMatches(0), c.matches) << "[" << c.pattern << "] on [" << c.value << "]";
  }
  kelmo::Run.FieldValues = {};
}

// Values seen in place, each followed in its record by the key's own bytes: a key found at
// every place of values of every length, or only partly within a value, or with its first
// and last bytes right and one between them wrong.
TEST(RecordMatches, KeysAtEveryPlaceOfValuesOfEveryLengthSeenInPlace) {
  // Each key is a prefix of this string, so lengths 17 and 33 include the byte 8Eh. It holds no
  // '.', the filler of the records, so a key can occur only where it is placed. The '-' after the
  // escape also matters: a hex digit there would be read as part of it.
  const std::string keys = "NOBODY AT ALL\x8E-QRSTUVWXYZ0123456789ABCDEFGHIJ";
  // The furthest key ends at 70 + 33 = 103, inside the 128 bytes of its record, so replacing never
  // lengthens a record and record r starts at r * Stride.
  constexpr std::size_t Stride = 128, LongestValue = 70;
  struct Case {
    std::string pattern;
    std::int32_t user;
    bool matches;
  };
  std::vector<Case> cases;
  std::string records;
  std::vector<std::size_t> lengths;
  for (const std::size_t m : {1, 2, 5, 13, 17, 33}) {
    const std::string key = keys.substr(0, m);
    std::string lower = key;  // the value's own case, folding to the key
    // The 8Eh is mapped by hand because tolower in the default locale knows only ASCII letters.
    // The cast to unsigned char is needed since a negative char is not a valid argument to
    // tolower.
    for (char& c : lower) c = c == '\x8E' ? '\x84' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t n = 0; n <= LongestValue; ++n)
      for (std::size_t p = 0; p <= n; ++p)
        for (const bool spoilt : {false, true}) {
          // Keys of one or two bytes have no byte between first and last to spoil, and a key
          // running past the value fails already without spoiling.
          if (spoilt && (m < 3 || p + m > n)) continue;
          std::string record(Stride, '.');
          // The whole key is written even when the value ends inside it. With m = 5, n = 4 and p =
          // 2 the value is "..no" and "bod" follows it in the record, so a match that read beyond
          // the value's length would wrongly succeed.
          record.replace(p, m, lower);
          // For m = 5 this hits the third byte, leaving the first and last bytes right.
          if (spoilt) record[p + m / 2] = '.';
          // Taken before the push below, so it is the index of the record being added and later
          // the user number of its value.
          const auto user = static_cast<std::int32_t>(lengths.size());
          records += record;
          lengths.push_back(n);
          const bool within = p + m <= n && !spoilt;
          cases.push_back({key, user, within});
          // The anchored kinds are tried only where the key touches that end of the value, so they
          // share the expectation of the plain Contains case.
          if (p == 0) cases.push_back({key + "*", user, within});
          if (p + m == n) cases.push_back({"*" + key, user, within});
        }
  }
  Request.SearchField = "1";
  // The records string must be complete before its data pointer is taken, as growing it could move
  // the bytes the values are seen in.
  kelmo::Run.FieldValues.CreateInPlace(static_cast<std::int32_t>(lengths.size()), records.data(), Stride, nullptr,
                                       records.data() + records.size());
  for (std::size_t r = 0; r < lengths.size(); ++r)
    kelmo::Run.FieldValues.AppendSeenInPlace(std::string_view(records).substr(r * Stride, lengths[r]));
  for (const Case& c : cases) {
    Request.SearchPattern = c.pattern;
    ParseSearchPattern();
    ASSERT_EQ(RecordMatches(c.user), c.matches)
        << "[" << c.pattern << "] on [" << kelmo::Run.FieldValues[c.user] << "]";
  }
  // The values lie in the local records string, so the global table is emptied before that string
  // goes out of scope.
  kelmo::Run.FieldValues = {};
}

// The key loses its punctuation as the stored phones do: "55-1*" looks for "551" at the start,
// which "551000" has and "9551" has not. Either phone may supply the match. When only punctuation
// was typed the key becomes empty but the kind stays, so "-*" matches a user with no phones while
// "*- *" does not.
TEST(RecordMatches, PhonesMatchOnEitherPhoneWithTheNormalisedKey) {
  struct {
    std::string pattern;
    std::string dataPhone, homePhone;  // as stored
    bool matches;
  } cases[] = {
      {"55-1*", "", "55 123", true}, {"55-1*", "551-000", "", true},
      {"55-1*", "9551", "", false},  {"*123", "", "55-1 23", true},
      {"-*", "", "", true},                                    // empty key: begins with matches everyone
      {"*-", "", "", true},          {"*- *", "", "", false},  // contains an empty key: a non-empty phone is needed
      {"*- *", "", "5", true},       {"(555)*", "(555) 123", "", true},
      {"EXT", "", "12ext", true},
  };
  for (const auto& c : cases) {
    Request.SearchField = "4";
    kelmo::Run.FieldValues.Create(1);
    kelmo::Run.HomePhoneValues.Create(1);
    kelmo::Run.FieldValues.Append(NormalisePhone(c.dataPhone));
    kelmo::Run.HomePhoneValues.Append(NormalisePhone(c.homePhone));
    Request.SearchPattern = FoldToUpper(c.pattern);
    ParseSearchPattern();
    EXPECT_EQ(RecordMatches(0), c.matches) << c.pattern << " on " << c.dataPhone << " / " << c.homePhone;
  }
  kelmo::Run.FieldValues = {};
  kelmo::Run.HomePhoneValues = {};
}

// Passwords of a board that keeps some only as checksums: the board takes its checksum of
// the password upper-cased a-z only, so the pattern's is taken of it as typed; a text
// password keeps the search's folding.
TEST(RecordMatches, PasswordsKeptOnlyAsChecksums) {
  // clang-format off
  struct {
    std::string typed;
    std::string stored;  // the password the checksum is of, or the text stored
    // untested marks the patterns with an outer '*' and a key left over: a checksum of the whole
    // password cannot answer whether it begins with, ends with or contains something. With no key
    // left, as in "" or "**", the user matches and counts as tested.
    bool checksumOnly, matches, untested;
  } cases[] = {
      {"j\x81rgen", "J\x81RGEN", true, true, false},   // u-umlaut is no letter to UpCase
      {"j\x81rgen", "J\x9ARGEN", true, false, false},
      {"J\x9ARGEN", "J\x9ARGEN", true, true, false},
      {"j\x81rgen", "J\x9ARGEN", false, true, false},  // as text: folded, both ways
      {"pepsi", "PEPSI", true, true, false},           {"PEPS", "PEPSI", true, false, false},
      {"pa*ss", "PA*SS", true, true, false},           // an inner '*' is a character of the password
      {"", "PEPSI", true, true, false},                {"*", "PEPSI", true, true, false},
      {"**", "PEPSI", true, true, false},
      {"pep*", "PEPSI", true, false, true},            {"*psi", "PEPSI", true, false, true},
      {"*eps*", "PEPSI", true, false, true},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Starts each case from a fresh Request, since the untested count is expected to be 0 or 1 for
    // that case alone.
    Request = {};
    Request.SearchField = "3";
    kelmo::Run.FieldValues.Create(1);
    kelmo::Run.FieldValues.Append(c.checksumOnly ? "" : c.stored);
    // A checksum-only user has an empty text and a checksum; a user with a text password has the
    // text and 0 here.
    kelmo::Run.PasswordChecksums.assign(1, c.checksumOnly ? PasswordChecksum(c.stored) : 0);
    // Both forms are needed: the checksum is taken of the typed one, the text comparison uses the
    // folded one. For "j\x81rgen" they differ in the second byte, 81h against 9Ah.
    Request.TypedPattern = c.typed;
    Request.SearchPattern = FoldToUpper(c.typed);
    ParseSearchPattern();
    EXPECT_EQ(RecordMatches(0), c.matches) << "[" << c.typed << "] on [" << c.stored << "]";
    EXPECT_EQ(Request.UntestedCount, c.untested ? 1 : 0) << "[" << c.typed << "] on [" << c.stored << "]";
    // Read after RecordMatches, which does the counting. The note is empty when no user is kept as
    // a checksum.
    EXPECT_EQ(ChecksumUsersNote(), !c.checksumOnly ? ""
                                   : c.untested    ? "1 user keeps the password only as a checksum: 0 tested as a "
                                                     "whole password, 1 could not be tested"
                                                   : "1 user keeps the password only as a checksum: 1 tested as a "
                                                     "whole password, 0 could not be tested");
  }
  kelmo::Run = {};
}

using test::FixtureUser;
using test::Outcome;
using test::ProgramHarness;

TEST(PatternWindow, DrawnWithTitleHelpAndField) {
  ProgramHarness program;
  test::WriteDatabase({{"A"}});
  program.Type("y4\rs\r");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  // Yellow on Black, the field black on light grey.
  EXPECT_EQ(test::ScreenText(9, 11, 12, 58),
            "                                                          \n"
            " ╔═════════════════ Phone Number Search ════════════════╗ \n"
            " ║ Search for:                                          ║ \n"
            " ║                                                      ║ \n"
            " ║ Accepts '*' Wildcard                                 ║ \n"
            " ║   eg:  XXX* - search for strings beginning with XXX  ║ \n"
            " ║       *XXX* - search for strings containing XXX      ║ \n"
            " ║        XXX  - search for strings containing XXX      ║ \n"
            " ║       *XXX  - search for strings ending with XXX     ║ \n"
            " ║                                                      ║ \n"
            " ╚══════  <ESC> to abort / Blank for ALL Records  ══════╝ \n"
            "                                                          \n");
  // The same rectangle as above, with each cell's colour byte shown as a letter: 0Eh as 'y' and
  // 70h as 'f'.
  EXPECT_EQ(test::ScreenAttributes(9, 11, 12, 58, {{0x0E, 'y'}, {0x70, 'f'}}),
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyfffffffffffffffffffffffffffffffyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n");
  EXPECT_EQ(program.Text(1, 1, 1), " ") << "the run cleared the screen first";
}

TEST(PatternWindow, EscAbandonsTheRunWithoutClearingTheScreen) {
  ProgramHarness program;
  test::WriteDatabase({{"A"}});
  // Esc comes after two letters, so a pattern already begun is dropped as well.
  program.Type("y1\rs\rab\x1B");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
  // Row 22 is where the result line would stand.
  EXPECT_EQ(program.Row(22), std::string(80, ' '));
  EXPECT_EQ(program.backend.pulses, 0) << "nothing was loaded";
  EXPECT_EQ(program.Report(), "");
}

TEST(PatternWindow, CtrlCWhileTypingStopsTheRunAtItsFirstCheck) {
  ProgramHarness program;
  test::WriteDatabase({{"Alice"}, {"Bob"}});
  // The Ctrl-C byte 03h sits in the middle of the pattern, with more letters and Enter queued
  // behind it. The outcome is still that of Esc: no pulse, the menu left on the screen and an
  // empty report.
  program.Type("y1\rs\ral\x03i*\r");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.backend.pulses, 0) << "nothing was loaded";
  EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
  EXPECT_EQ(program.Row(22), std::string(80, ' ')) << "no result line";
  EXPECT_EQ(program.Report(), "");
}

TEST(PatternWindow, TakesTheAccentedLettersThatFoldToUpper) {
  ProgramHarness program;
  // J, A-umlaut, GER; j, a-umlaut, ger; Jaeger.
  test::WriteDatabase({{"J\x8EGER"}, {"j\x84ger"}, {"Jaeger"}});
  // a-umlaut is taken; a-grave (85h), the pound sign (9Ch) and a graphic (B0h) are refused.
  program.Type("y1\rs\rj\x84\x85\x9C\xB0g*\r");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  // One beep for each refused byte; the accepted ones leave "J\x8EG*", as the report's heading
  // shows after folding.
  EXPECT_EQ(program.ErrorBeeps(), 3);
  const std::string report = program.Report();
  EXPECT_NE(report.find("   Search for: [J\x8EG*] IN Usernames...\r\n"), std::string::npos);
  EXPECT_NE(report.find("Rec #       0\r\n"), std::string::npos);
  EXPECT_NE(report.find("Rec #       1\r\n"), std::string::npos);
  // "Jaeger" spells the letter as two, so it does not begin with the folded key.
  EXPECT_EQ(report.find("Rec #       2\r\n"), std::string::npos);
  // Every letter FoldToUpper maps, in both cases, and nothing else outside Session.PrintableChars.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    const bool lower = UpperTable[b] != b;
    // A byte that folds to itself appears once in the table by its own entry; a second appearance
    // means another byte folds to it, which makes it an upper-case letter of a pair.
    const bool upper = std::count(UpperTable.begin(), UpperTable.end(), b) > 1;
    const bool folds = lower || upper;
    EXPECT_EQ(Session.PatternChars.find(static_cast<char>(byte)) != std::string::npos, folds) << byte;
  }
  EXPECT_EQ(Session.PatternChars.substr(0, Session.PrintableChars.size()), Session.PrintableChars);
  // The lookups above cannot see a character listed twice, but the total can.
  EXPECT_EQ(Session.PatternChars.size(), 114u);
}

TEST(SearchPass, HeaderShowsTheTrimmedUpperCasedPattern) {
  ProgramHarness program;
  test::WriteDatabase({{"A"}});
  std::string row1;
  program.backend.onPulse = [&](long long pulse) {
    // The header is caught while the search is under way, at the second pulse, rather than read
    // from the screen left after the run.
    if (pulse == 2) row1 = program.Row(1);
  };
  program.Type("y").Search("1", "S", "  smith*  ");
  program.Run();
  EXPECT_EQ(row1.substr(0, 57), "Searching for [SMITH*] on Usernames...  <CTRL-C> to Abort");
}

// The header is 85 characters with a key of 30 digits, so 80 fill the first row and the last five,
// "Abort", go to the second.
TEST(SearchPass, LongHeaderContinuesOnRowTwo) {
  ProgramHarness program;
  test::WriteDatabase({{"A"}});
  std::string row1, row2;
  program.backend.onPulse = [&](long long pulse) {
    if (pulse == 2) row1 = program.Row(1), row2 = program.Row(2);
  };
  program.Type("y").Search("4", "S", std::string(30, '9'));
  program.Run();
  const std::string header = "Searching for [" + std::string(30, '9') + "] on Phone Numbers...  <CTRL-C> to Abort";
  EXPECT_EQ(row1, header.substr(0, 80));
  // Only the overflow is compared, as the rest of row two is not the header's.
  EXPECT_EQ(row2.substr(0, header.size() - 80), header.substr(80));
}

}  // namespace
}  // namespace kelmo
