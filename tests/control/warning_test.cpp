#include <gtest/gtest.h>

#include "state/session.h"
#include "support/program_harness.h"

namespace kelmo::test {
namespace {

TEST(Warning, DrawsTheWindowAsTheBoardOperatorSeesIt) {
  ProgramHarness program;
  EXPECT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Text(5, 10, 60),
            "\xC9" + std::string(24, '\xCD') + "  WARNING  " + std::string(23, '\xCD') + "\xBB");
  EXPECT_EQ(program.Text(5, 35, 11), "  WARNING  ");
  EXPECT_EQ(program.Text(7, 12, 55), "This program directly accesses your RA User Database ! ");
  EXPECT_EQ(program.Text(9, 12, 55), " PRESENTLY, WE CANNOT GUARANTEE SAFE FILE INTEGRITY !! ");
  EXPECT_EQ(program.Text(11, 12, 55), " Use this program on a COPY of your RA User Database ! ");
  EXPECT_EQ(program.Text(13, 12, 55), "** PRACTICE SAFE SEX: PROTECT YOURSELF & BACKUP DATA **");
  EXPECT_EQ(program.Text(15, 31, 19), "  Continue? (y/n)  ");
  EXPECT_EQ(program.Text(15, 10, 1), "\xC8");
  EXPECT_EQ(program.Text(15, 69, 1), "\xBC");
  EXPECT_EQ(program.Attribute(7, 12), 0x74);   // Red on White
  EXPECT_EQ(program.Attribute(5, 10), 0x74);   // the frame in the window's colours
  EXPECT_EQ(program.Attribute(15, 33), 0x7A);  // LightGreen on the frame's White
  EXPECT_EQ(program.Attribute(4, 10), 0x07);   // outside: the cleared screen
}

TEST(Warning, MonochromeDrawsSevenOnSeven) {
  ProgramHarness program;
  program.backend.videoMode = 7;
  program.Run();
  EXPECT_EQ(program.Attribute(7, 12), 0x77);
  EXPECT_EQ(program.Attribute(15, 31), 0x77);
}

TEST(Warning, OtherKeysAreIgnoredSilentlyAndLowerCaseNEnds) {
  ProgramHarness program;
  program
      .Type(
          "\r\x1B"
          "a\x03")
      .Key(std::string("\0\x3B", 2))
      .Type("n");
  EXPECT_EQ(program.Run(), Outcome::Ended);
  EXPECT_TRUE(program.backend.sounds.empty());
  EXPECT_EQ(program.Row(7), std::string(80, ' '));
}

TEST(Warning, YesGoesOnToTheMenu) {
  ProgramHarness program;
  WriteDatabase({{"A"}});
  program.Type("y");
  EXPECT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
}

TEST(StartUp, CharacterClasses) {
  ProgramHarness program;
  program.Run();
  EXPECT_EQ(Session.PrintableChars.size(), 100u);
  EXPECT_EQ(Session.PrintableChars.find('"'), std::string::npos);
  for (char c : Session.PrintableChars) EXPECT_GE(static_cast<unsigned char>(c), 32);
  EXPECT_EQ(Session.PunctuationChars.size(), 38u);
  EXPECT_EQ(Session.ExitOnEscOrEnter, "\x1B\r");
  EXPECT_EQ(Session.ExitOnEnter, "\r");
}

}  // namespace
}  // namespace kelmo::test
