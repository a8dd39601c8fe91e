/*
 * Runs the whole program against a harness and looks at its first screen: how the warning window
 * is drawn in colour and in monochrome, which keys leave it, and what the start of the session
 * sets up. Each test queues its keys and settings before Run, because Run goes on until the keys
 * are used up or the program ends. The outcome tells which of the two happened, and the screen
 * stays readable afterwards.
 */
#include <gtest/gtest.h>

#include "state/session.h"
#include "support/program_harness.h"
#include "support/screen_dump.h"

namespace kelmo::test {
namespace {

TEST(Warning, DrawsTheWindowAsTheBoardOperatorSeesIt) {
  ProgramHarness program;
  // No key is queued, so Run comes back at the question with the window still drawn.
  EXPECT_EQ(program.Run(), Outcome::WaitingForKeys);
  // Red on White inside and on the frame, the title LightGreen on the frame's White,
  // the cleared screen around it.
  EXPECT_EQ(ScreenText(4, 9, 13, 62),
            "                                                              \n"
            " ╔════════════════════════  WARNING  ═══════════════════════╗ \n"
            " ║                                                          ║ \n"
            " ║ This program directly accesses your RA User Database !   ║ \n"
            " ║                                                          ║ \n"
            " ║  PRESENTLY, WE CANNOT GUARANTEE SAFE FILE INTEGRITY !!   ║ \n"
            " ║                                                          ║ \n"
            " ║  Use this program on a COPY of your RA User Database !   ║ \n"
            " ║                                                          ║ \n"
            " ║ ** PRACTICE SAFE SEX: PROTECT YOURSELF & BACKUP DATA **  ║ \n"
            " ║                                                          ║ \n"
            " ╚════════════════════  Continue? (y/n)  ═══════════════════╝ \n"
            "                                                              \n");
  // High digit background, low digit foreground: 0x74 is 4 on 7, 0x7A is 10 on 7. The title at the
  // top keeps the frame's 0x74; the one at the bottom has 0x7A.
  EXPECT_EQ(ScreenAttributes(4, 9, 13, 62, {{0x07, '.'}, {0x74, 'r'}, {0x7A, 'g'}}),
            "..............................................................\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.\n"
            ".rrrrrrrrrrrrrrrrrrrrrgggggggggggggggggggrrrrrrrrrrrrrrrrrrrr.\n"
            "..............................................................\n");
}

TEST(Warning, MonochromeDrawsSevenOnSeven) {
  ProgramHarness program;
  program.backend.videoMode = 7;
  program.Run();
  EXPECT_EQ(program.Attribute(7, 12), 0x77);
  // Row 15, column 31 is the first cell of the bottom title, 0x7A in colour; here it must not
  // differ from the text.
  EXPECT_EQ(program.Attribute(15, 31), 0x77);
}

TEST(Warning, OtherKeysAreIgnoredSilentlyAndLowerCaseNEnds) {
  ProgramHarness program;
  // The literal is split because \x1Ba would be read as one escape. The extended key needs its
  // length given, since it begins with a zero byte.
  program
      .Type(
          "\r\x1B"
          "a\x03")
      .Key(std::string("\0\x3B", 2))
      .Type("n");
  EXPECT_EQ(program.Run(), Outcome::Ended);
  EXPECT_TRUE(program.backend.sounds.empty());
  // Row 7 held the window's first line of text, so blanks there show that the window was taken
  // away.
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
  // A plain char may be signed, and the upper half would then compare as negative.
  for (char c : Session.PrintableChars) EXPECT_GE(static_cast<unsigned char>(c), 32);
  EXPECT_EQ(Session.PunctuationChars.size(), 38u);
  EXPECT_EQ(Session.ExitOnEscOrEnter, "\x1B\r");
  EXPECT_EQ(Session.ExitOnEnter, "\r");
}

}  // namespace
}  // namespace kelmo::test
