/*
 * Runs the whole program on typed keys and checks the menu, the kind prompt, the result line and
 * the ways out. A test writes its database into the harness directory, queues all keys, and calls
 * Run, which comes back when the program ends or when it wants a key and none is left.
 * WaitingForKeys therefore means that the program is still at a prompt, and the screen can be read
 * as the user would see it. Hooks on the backend change files in the middle of a run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "state/request.h"
#include "support/program_harness.h"
#include "support/screen_dump.h"

namespace kelmo::test {
namespace {

const std::vector<FixtureUser> TwoUsers = {
    {"Alice Smith", "Here", "pw1", "555-1234", "", "Al", "01-02-70"},
    {"Bob Jones", "There", "pw2", "", "555 9999", "", "03-04-71"},
};

// The expected frame lines are 30 cells wide: a corner, 10 bars, a title of 9 with its blanks, 9
// bars and a corner.
TEST(MainMenu, DrawsTheWindowTitlesAndTexts) {
  ProgramHarness program;
  WriteDatabase(TwoUsers);
  program.Type("y");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Text(5, 25, 30), "\xC9" + std::string(10, '\xCD') + "  KELMO  " + std::string(9, '\xCD') + "\xBB");
  EXPECT_EQ(program.Text(18, 25, 30), "\xC8" + std::string(20, '\xCD') + "  v1.01 \xBC");
  const std::pair<int, std::string> texts[] = {{7, "SEARCH ON:"},    {9, "1 - User Name"},      {10, "2 - Handle"},
                                               {11, "3 - Password"}, {12, "4 - Phone Numbers"}, {13, "5 - BirthDate"},
                                               {15, "X - eXit"},     {17, "Choice: "}};
  for (const auto& [row, text] : texts) {
    const int column = row == 7 ? 27 : row == 17 ? 35 : 30;
    EXPECT_EQ(program.Text(row, column, static_cast<int>(text.size())), text);
    EXPECT_EQ(program.Attribute(row, column), 0x0E) << "Yellow on Black";
  }
  // The answer is one character, but its field has two cells, which leaves room for the cursor
  // behind the text.
  EXPECT_EQ(program.Text(17, 43, 2), "  ");
  EXPECT_EQ(program.Attribute(17, 43), 0x70);
  EXPECT_EQ(program.Attribute(17, 44), 0x70);
  EXPECT_EQ(program.Attribute(17, 45), 0x0E);
}

TEST(MainMenu, KindWindowOpensOverTheMenu) {
  ProgramHarness program;
  WriteDatabase(TwoUsers);
  program.Type("y1\r");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  // The area read is rows 20 to 24 and columns 12 to 67. The attribute map below uses the same
  // area, with one letter for each colour, so the two answer cells marked f are columns 63 and 64.
  EXPECT_EQ(ScreenText(20, 12, 5, 56),
            "                                                        \n"
            " ╔════════════════════════════════════════════════════╗ \n"
            " ║ Search for: [S]pecific, [D]uplicates, [A]bort?     ║ \n"
            " ╚════════════════════════════════════════════════════╝ \n"
            "                                                        \n");
  EXPECT_EQ(ScreenAttributes(20, 12, 5, 56, {{0x07, '.'}, {0x0E, 'y'}, {0x70, 'f'}}),
            "........................................................\n"
            ".yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.\n"
            "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyffyyy\n"
            ".yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.\n"
            "........................................................\n");
  EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
}

TEST(MainMenu, XAndLowerCaseXEndTheProgram) {
  for (const char* key : {"X", "x"}) {
    ProgramHarness program;
    WriteDatabase(TwoUsers);
    program.Type(std::string("y") + key + "\r");
    EXPECT_EQ(program.Run(), Outcome::Ended);
    EXPECT_EQ(program.Row(7), std::string(80, ' '));
  }
}

// At the choice, two empty answers are asked again and Esc beeps. After 1 and Enter, an empty
// answer and then Esc in the empty kind field both ask again, silently. Had that Esc gone back to
// the menu, the a that follows would have been refused there with a second beep.
TEST(MainMenu, EmptyAnswersAskAgainAndEscAtTheChoiceIsRefused) {
  ProgramHarness program;
  WriteDatabase(TwoUsers);
  // The literals are split because the 1 and the a after \x1B are hex digits and would be read as
  // part of the escape.
  program.Type(
      "y\r\r\x1B"
      "1\r\r\x1B"
      "a\rx\r");
  EXPECT_EQ(program.Run(), Outcome::Ended);
  EXPECT_EQ(program.ErrorBeeps(), 1) << "only Esc at the choice field is refused";
  EXPECT_EQ(program.Beeps(), 0);
}

TEST(MainMenu, EscWithALetterInTheKindFieldGoesBackLikeA) {
  ProgramHarness program;
  WriteDatabase(TwoUsers);
  // With a letter in the field, Esc goes back and the d is not acted on: no report file is made.
  program.Type("y1\rd\x1B");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
  EXPECT_EQ(program.Text(22, 15, 10), std::string(10, ' ')) << "the kind window is gone";
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
}

TEST(MainMenu, UserFileMissingEndsWithTheMessageLeftVisible) {
  ProgramHarness program;
  // No database is written in this test, so the check after the first answer finds no user file.
  program.Type("y");
  EXPECT_EQ(program.Run(), Outcome::EndedKeepingScreen);
  EXPECT_EQ(program.Text(1, 1, 25), "USERS.BBS file not found!");
  EXPECT_EQ(program.Beeps(), 2);
  EXPECT_FALSE(std::filesystem::exists("USERS.BBS")) << "never created";
}

TEST(MainMenu, UserFileCheckedAgainOnlyAfterGoingBack) {
  {
    ProgramHarness program;
    WriteDatabase(TwoUsers);
    program.Type("y1\ra\r");
    // The file goes away as the a is delivered, after the first check has passed, so only a second
    // check on the way back to the menu can notice it.
    program.backend.onKey = [](const std::string& key) {
      if (key == "a") std::filesystem::remove("USERS.BBS");
    };
    EXPECT_EQ(program.Run(), Outcome::EndedKeepingScreen);
    EXPECT_EQ(program.Text(1, 1, 25), "USERS.BBS file not found!");
  }
  {
    ProgramHarness program;
    WriteDatabase(TwoUsers);
    program.Type("y").Search("3", "D");
    // Here the file is removed while the search is going through the records, and the menu still
    // returns.
    program.backend.onPulse = [](long long) { std::filesystem::remove("USERS.BBS"); };
    EXPECT_EQ(program.Run(), Outcome::WaitingForKeys) << "after a run the menu comes back without the check";
    EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
  }
}

TEST(MainMenu, ExtensionFileMissingForHandlePhoneAndBirthdate) {
  for (const char* field : {"2", "4", "5"}) {
    ProgramHarness program;
    // The false leaves out the extension file. Searches on these three fields then beep once, wait
    // 2000 and report no records, in yellow rather than the light green of a completed run.
    WriteDatabase(TwoUsers, false);
    program.Type("y").Search(field, "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    EXPECT_EQ(program.Beeps(), 1);
    EXPECT_EQ(program.backend.sleeps, std::vector<int>{2000});
    EXPECT_EQ(program.Text(22, 19, 42), "             No Records Found             ") << field;
    EXPECT_EQ(program.Attribute(22, 19), 0x0E);
  }
}

TEST(MainMenu, A2xBoardKeepsHandlesAndBirthdatesWithoutAnExtensionFile) {
  for (const char* field : {"2", "5"}) {
    ProgramHarness program;
    const FixtureUser user{"Alice Smith", "Here", "pw", "555-1234", "555-1234", "Ally", "01-02-70"};
    // The same record is written twice, so duplicates must be found if the handle and birthdate
    // are read from the user file itself.
    WriteBytes("USERS.BBS", Ra2UserRecordBytes(user) + Ra2UserRecordBytes(user));
    program.Type("y").Search(field, "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    EXPECT_EQ(program.Beeps(), 0) << field;
    EXPECT_EQ(program.Text(22, 19, 41), "Duplicates Found - Display file KELMO.LST") << field;
  }
}

TEST(MainMenu, ExtensionFileMissingDoesNotRepeatAnEarlierResult) {
  ProgramHarness program;
  WriteDatabase({{"Same"}, {"Same"}}, false);
  // The first search finds duplicates; the second cannot run and must not show that earlier count.
  program.Type("y").Search("1", "D").Search("2", "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Text(22, 19, 42), "             No Records Found             ");
}

TEST(MainMenu, ResultLinesByCountAndKind) {
  struct {
    const char* field;
    const char* kind;
    const char* pattern;
    std::string line;
  } cases[] = {
      {"1", "S", "smith", " Matches Found - Display file KELMO.LST  "},
      {"1", "s", "nobody", "             No Records Found             "},
      {"3", "D", "", "             No Records Found             "},
      {"1", "D", "", "Duplicates Found - Display file KELMO.LST"},
  };
  for (const auto& c : cases) {
    ProgramHarness program;
    // The first two users share a name and both have an empty password. The password search still
    // reports nothing, so empty values do not count as duplicates.
    WriteDatabase({{"Alice Smith"}, {"Alice Smith"}, {"Carol", "", "x"}});
    program.Type("y").Search(c.field, c.kind, c.pattern);
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    EXPECT_EQ(program.Text(22, 19, static_cast<int>(c.line.size())), c.line) << c.field << c.kind;
    EXPECT_EQ(program.Attribute(22, 19), 0x0A) << "LightGreen after a run through the records";
    EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:") << "the menu is back over the result";
  }
}

TEST(MainMenu, TheNextChoiceErasesTheResultLine) {
  ProgramHarness program;
  WriteDatabase({{"Same"}, {"Same"}});
  // The second 1 opens the kind window over the old result line, and a closes it again; row 22
  // must then show neither.
  program.Type("y").Search("1", "D").Type("1\ra\r");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Row(22), std::string(80, ' '));
}

TEST(MainMenu, CtrlCAtTheMenuIsDiscardedButAtTheKindPromptStopsTheRun) {
  {
    ProgramHarness program;
    WriteDatabase({{"Same"}, {"Same"}});
    // The search typed after Ctrl-C still runs to its result, so the key leaves nothing behind
    // that could stop it.
    program.Type("y\x03").Search("1", "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    EXPECT_EQ(program.Text(22, 19, 41), "Duplicates Found - Display file KELMO.LST");
  }
  {
    ProgramHarness program;
    WriteDatabase({{"Same"}, {"Same"}});
    // At the kind prompt Ctrl-C is remembered instead: the d and Enter are still accepted, and the
    // search then stops before it reads a record. The literal is split because d is a hex digit.
    program.Type(
        "y1\r\x03"
        "d\r");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    EXPECT_EQ(program.Row(22), std::string(80, ' ')) << "no result line";
    EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
    EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
    EXPECT_EQ(program.backend.pulses, 0) << "stopped before the first record";
  }
}

}  // namespace
}  // namespace kelmo::test
