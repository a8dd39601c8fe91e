/*
 * Feeds argument lists to the parser and compares the mode and the exact error text, so the
 * wording is part of what is tested. The cases cover the options that narrow a suspect search and
 * the clearing of a pair: which go together, which shut each other out, and which values they
 * take. Nothing is run and no file is needed, as the parser alone is called.
 */
#include <gtest/gtest.h>

#include "control/command_line.h"

namespace kelmo::test {
namespace {

using Mode = CommandLine::Mode;

TEST(WatchOptions, GoWithTheSearchTheyServe) {
  struct {
    std::vector<std::string> arguments;
    Mode mode;
    // Cases that leave this out get an empty string, so a valid command line must also give no
    // error. Record numbers are compared as numbers: 4 and 04 are the same record. 99999999999 is
    // refused for its size, 1e3 for its form.
    std::string error;
  } cases[] = {
      {{"--suspects", "--new-since", "st", "--cleared", "c"}, Mode::Suspects},
      {{"--clear", "3", "17", "--cleared", "c"}, Mode::Clear},
      {{"--suspects", "--user", "12"}, Mode::Suspects},
      {{"--suspects", "--user-name", "john smith"}, Mode::Suspects},
      {{"--new-since", "st"}, Mode::Wrong, "--new-since goes with --suspects"},
      {{"--duplicates", "name", "--cleared", "c"}, Mode::Wrong, "--cleared goes with --suspects or --clear"},
      {{"--suspects", "--new-since"}, Mode::Wrong, "--new-since needs a file"},
      {{"--suspects", "--new-since", "a", "--new-since", "b"}, Mode::Wrong, "--new-since given twice"},
      {{"--suspects", "--cleared", ""}, Mode::Wrong, "--cleared needs a file"},
      {{"--clear", "3"}, Mode::Wrong, "--clear needs two record numbers"},
      {{"--clear", "3", "-1"}, Mode::Wrong, "--clear takes two record numbers, not '3' '-1'"},
      {{"--clear", "4", "04"}, Mode::Wrong, "--clear needs two different records"},
      {{"--clear", "1", "2", "--suspects"}, Mode::Wrong, "--clear goes alone, without a search"},
      {{"--suspects", "--clear", "1", "2"}, Mode::Wrong, "--clear goes alone, without a search"},
      {{"--suspects", "--user", "1e3"}, Mode::Wrong, "--user takes a record number, not '1e3'"},
      {{"--suspects", "--user", "99999999999"}, Mode::Wrong, "--user takes a record number, not '99999999999'"},
      {{"--suspects", "--user", "1", "--user-name", "x"}, Mode::Wrong, "--user and --user-name go one at a time"},
      {{"--find", "name", "x", "--user", "1"}, Mode::Wrong, "--user and --user-name go with --suspects"},
      {{"--suspects", "--user", "1", "--new-since", "st"},
       Mode::Wrong,
       "--user and --user-name go without --new-since"},
  };
  for (const auto& c : cases) {
    // The list holds the arguments alone, without the program's name in front.
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.mode, c.mode) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.error, c.error) << testing::PrintToString(c.arguments);
  }
  // The table looks at modes and errors; these lines check that the numbers themselves arrive, in
  // the order given.
  const CommandLine clear = ParseCommandLine({"--clear", "3", "17"});
  EXPECT_EQ(clear.clearFirst, 3);
  EXPECT_EQ(clear.clearSecond, 17);
  EXPECT_EQ(ParseCommandLine({"--suspects", "--user", "12"}).user, 12);
}

}  // namespace
}  // namespace kelmo::test
