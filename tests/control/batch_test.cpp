/*
 * Tests the command line from its arguments to the report it writes. ParseCommandLine turns the
 * arguments into a mode with its options or into an error text, and PatternFromCommandLine turns a
 * UTF-8 pattern into the folded single-byte text a search uses. The last test runs the same
 * searches on the same database files through the typed menus and through RunBatch, and expects
 * equal reports. Each program run needs its own harness, since the files are found by relative
 * names in the current directory.
 */
#include "control/batch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "control/command_line.h"
#include "control/startup.h"
#include "state/session.h"
#include "support/program_harness.h"

namespace kelmo::test {
namespace {

using Mode = CommandLine::Mode;

// Members left out of a row are empty strings, so a row also proves that options not given stay
// empty. Field names are taken in either case and stored as menu digits: PHONE becomes "4".
TEST(CommandLineParsing, ParsesTheModesAndRefusesWhatIsWrong) {
  struct {
    std::vector<std::string> arguments;
    Mode mode;
    std::string dir, report, field, pattern, error;
  } cases[] = {
      {{}, Mode::Interactive},
      {{"--dir", "/srv/bbs"}, Mode::Interactive, "/srv/bbs"},
      {{"--help"}, Mode::Help},
      {{"--version"}, Mode::Version},
      {{"--find", "name", "smith*"}, Mode::Find, "", "", "1", "smith*"},
      {{"--dir", "d", "--report", "-", "--duplicates", "PHONE"}, Mode::Duplicates, "d", "-", "4"},
      {{"--duplicates", "5", "--report", "x.lst"}, Mode::Duplicates, "", "x.lst", "5"},
      {{"--find", "handle", ""}, Mode::Find, "", "", "2", ""},
      {{"--bogus"}, Mode::Wrong, "", "", "", "", "unknown argument '--bogus'"},
      {{"--find", "name"}, Mode::Wrong, "", "", "", "", "--find needs a FIELD and a PATTERN"},
      {{"--duplicates"}, Mode::Wrong, "", "", "", "", "--duplicates needs a FIELD"},
      {{"--duplicates", "email"},
       Mode::Wrong,
       "",
       "",
       "",
       "",
       "unknown field 'email' (name, handle, password, phone, birthdate or 1 to 5)"},
      {{"--duplicates", "6"},
       Mode::Wrong,
       "",
       "",
       "",
       "",
       "unknown field '6' (name, handle, password, phone, birthdate or 1 to 5)"},
      {{"--report", "x"}, Mode::Wrong, "", "", "", "", "--report goes with --find, --duplicates or --suspects"},
      {{"--check", "--quiet"}, Mode::Wrong, "", "", "", "", "--quiet goes with --find, --duplicates or --suspects"},
      {{"--dir"}, Mode::Wrong, "", "", "", "", "--dir needs a directory"},
      {{"--find", "1", "a", "--duplicates", "2"},
       Mode::Wrong,
       "",
       "",
       "",
       "",
       "--find and --duplicates go one at a time"},
      {{"--find", "1", "a", "extra"}, Mode::Wrong, "", "", "", "", "unknown argument 'extra'"},
      {{"--help", "--version"}, Mode::Wrong, "", "", "", "", "--help stands alone"},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string label = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.mode, c.mode) << label;
    EXPECT_EQ(line.error, c.error) << label;
    // After an error only the mode and the message count; the other members are not checked.
    if (c.mode == Mode::Wrong) continue;
    EXPECT_EQ(line.dir, c.dir) << label;
    EXPECT_EQ(line.report, c.report) << label;
    EXPECT_EQ(line.field, c.field) << label;
    EXPECT_EQ(line.pattern, c.pattern) << label;
  }
}

// Each row gets --suspects added at its end, because --report, --quiet and --min-score are refused
// without a search and would give another error. The last row holds --suspects itself, so the
// addition is what repeats it. Giving the same value twice, as with json, is still an error.
TEST(CommandLineParsing, EachOptionOnce) {
  const std::vector<std::string> search = {"--suspects"};
  const std::pair<std::vector<std::string>, std::string> repeated[] = {
      {{"--dir", "a", "--dir", "b"}, "--dir"},
      {{"--report", "a", "--report", "b"}, "--report"},
      {{"--format", "json", "--format", "utf8"}, "--format"},
      {{"--format", "json", "--format", "json"}, "--format"},
      {{"--quiet", "--quiet"}, "--quiet"},
      {{"--min-score", "3", "--min-score", "4"}, "--min-score"},
      {{"--suspects"}, "--suspects"},
  };
  // The row is copied, not referenced, because the loop adds to its arguments and the table is
  // const.
  for (auto [arguments, option] : repeated) {
    arguments.insert(arguments.end(), search.begin(), search.end());
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.mode, Mode::Wrong) << option;
    EXPECT_EQ(line.error, option + " given twice");
  }
  EXPECT_EQ(ParseCommandLine({"--find", "1", "a", "--find", "2", "b"}).error, "--find given twice");
  EXPECT_EQ(ParseCommandLine({"--check", "--check"}).error, "--check given twice");
  // An option's value is no option: a pattern may be "--dir".
  EXPECT_EQ(ParseCommandLine({"--dir", "d", "--find", "name", "--dir"}).mode, Mode::Find);
}

TEST(CommandLineParsing, AScoreIsDigitsWithAPointOrWithout) {
  const std::pair<std::string, double> taken[] = {
      {"0", 0}, {"7.5", 7.5}, {"12", 12}, {"007.250", 7.25}, {"1000", 1000}};
  for (const auto& [text, score] : taken) {
    const CommandLine line = ParseCommandLine({"--suspects", "--min-score", text});
    EXPECT_EQ(line.mode, Mode::Suspects) << text << ": " << line.error;
    EXPECT_EQ(line.minScore, score) << text;
  }
  // Library number parsing such as strtod would take many of these, among them "0x10", " 5", "+5",
  // "1e2" and "inf". The option takes digits with at most one point, which needs a digit on both
  // sides, and nothing above 1000.
  for (const std::string text : {"0x10", "0x1p4", " 5", "5 ", "+5", "-1", "5.", ".5", "1e2", "inf", "nan", "7,5",
                                 "1000.5", "", "5..5", "1.2.3"}) {
    const CommandLine line = ParseCommandLine({"--suspects", "--min-score", text});
    EXPECT_EQ(line.mode, Mode::Wrong) << "'" << text << "'";
    EXPECT_EQ(line.error, "--min-score takes a number from 0 to 1000, not '" + text + "'");
  }
}

TEST(BatchPattern, TakesWhatThePatternPromptTakes) {
  // The length limit counts characters, and counts them before the outer blanks are removed: 29
  // blanks and two a-umlauts make 31 and are refused, though only two characters would be left
  // after trimming. Text that passes is trimmed and folded to capitals.
  ProgramHarness program;  // the session's character classes
  StartSession();
  // One pattern below is written as two literals because the 2 after \x9b is a hex digit and would
  // be read as part of the escape.
  struct {
    std::string utf8, text, error;
  } cases[] = {
      {"  smith*  ", "SMITH*"},
      {"j\xc3\xbcrgen*", "J\x9ARGEN*"},  // u-umlaut, folded to its capital
      {"\xc3\x89mile", "\x90MILE"},
      {std::string(30, 'a'), std::string(30, 'A')},
      {std::string(31, 'a'), "", "the pattern is longer than 30 characters"},
      {std::string(29, ' ') + "\xc3\xa4\xc3\xa4", "", "the pattern is longer than 30 characters"},
      {"a\"b", "", "the pattern cannot hold '\"'"},
      {"\xc3\xa0", "", "the pattern cannot hold '\xc3\xa0'"},  // a-grave: not among the prompt's letters
      {"a\tb", "", "the pattern cannot hold '?'"},             // a control character is never echoed raw
      {"a\x1b[2Jb", "", "the pattern cannot hold '?'"},
      {"a\xc2\x9b"
       "2Jb",
       "", "the pattern cannot hold '?'"},  // CSI as UTF-8
      {"\xe9t\xe9", "", "the pattern is not UTF-8 text"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const BatchPattern pattern = PatternFromCommandLine(c.utf8);
    EXPECT_EQ(pattern.text, c.text) << c.utf8;
    EXPECT_EQ(pattern.error, c.error) << c.utf8;
  }
}

// The report block of one interactive run, and of the same run from the command line.
// Each in a fresh directory (a harness makes its own) with the same database files.
std::pair<std::string, std::string> InteractiveAndBatch(const std::pair<std::string, std::string>& database,
                                                        const std::string& field, const std::string& kind,
                                                        const std::string& pattern) {
  std::pair<std::string, std::string> blocks;
  {
    // The block ends this harness before the second one is made, so that the batch run cannot find
    // the report of the first.
    ProgramHarness program;
    WriteBytes("USERS.BBS", database.first);
    WriteBytes("USERSXI.BBS", database.second);
    program.Type("y").Search(field, kind, pattern);
    program.Run();
    // The two runs may fall on different dates or times, so these are taken out before the blocks
    // are compared.
    blocks.first = WithoutDates(program.Report());
  }
  ProgramHarness program;
  WriteBytes("USERS.BBS", database.first);
  WriteBytes("USERSXI.BBS", database.second);
  CommandLine line;
  // The members are set by hand, so this comparison does not depend on ParseCommandLine.
  line.mode = kind == "S" ? Mode::Find : Mode::Duplicates;
  line.field = field;
  line.pattern = pattern;
  // What RunBatch prints is caught and dropped to keep it out of the test log; the comparison uses
  // the report file.
  testing::internal::CaptureStdout();
  RunBatch(line, "");
  testing::internal::GetCapturedStdout();
  blocks.second = WithoutDates(program.Report());
  return blocks;
}

TEST(Batch, WritesTheSameBlockAsTheInteractiveRun) {
  // A fixed seed gives the same boards on each run, so a failure can be repeated.
  std::mt19937 random(11);
  const auto text = [&random](const char* alphabet, int most) {
    std::string out;
    for (int k = static_cast<int>(random() % (most + 1)); k > 0; --k) out += alphabet[random() % std::strlen(alphabet)];
    return out;
  };
  // The short alphabets force collisions. A name has up to three characters out of three, which
  // allows 1 + 3 + 9 + 27 = 40 different names for 60 users, so some must be equal.
  std::vector<FixtureUser> board;
  for (int k = 0; k < 60; ++k)
    board.push_back({text("ab ", 3), text("xy\x1A", 4), text("pq", 2), text("12-", 4), text("1 2", 4), text("hH", 2),
                     text("01-", 3)});
  std::string users = UsersBytes(board), damaged = users;
  // Every 37th byte is overwritten, which spreads the damage over the whole file. Further down the
  // copy also loses its last 80 bytes, and its extension file is cut to 5060 bytes at most.
  for (std::size_t at = 0; at < damaged.size(); at += 37) damaged[at] = static_cast<char>(random() % 256);
  std::pair<std::string, std::string> sample;
  {
    // The generator writes to the current directory, so both files must be read into memory while
    // this temporary directory still exists.
    TempDir made;
    ASSERT_EQ(std::system((std::string(SAMPLE_DB_BINARY) + " --users 3000 --seed 5 --dir .").c_str()), 0);
    sample = {ReadBytes("USERS.BBS"), ReadBytes("USERSXI.BBS")};
  }
  const struct {
    const char* name;
    std::pair<std::string, std::string> files;
  } databases[] = {
      {"a sample board", sample},
      {"a colliding board", {users, ExtBytes(board)}},
      {"a damaged board", {damaged.substr(0, damaged.size() - 80), ExtBytes(board).substr(0, 253 * 20)}},
  };
  for (const auto& database : databases) {
    for (const char* field : {"1", "2", "3", "4", "5"}) {
      for (const char* kind : {"S", "D"}) {
        const auto [interactive, batch] = InteractiveAndBatch(database.files, field, kind, "*");
        const std::string label = std::string(database.name) + " field " + field + " kind " + kind;
        EXPECT_EQ(batch, interactive) << label;
        // Two empty reports would also be equal, so this makes sure that there was something to
        // compare.
        EXPECT_NE(batch.find("******"), std::string::npos) << label << ": the run found something to compare";
      }
    }
  }
}

}  // namespace
}  // namespace kelmo::test
