/*
 * Checks the opening warning from outside, by its cells, its answers to keys and its exit status.
 * One test runs the program on a pseudo-terminal and compares the terminal settings before and
 * after; the other runs it through a shell without a terminal, where it must refuse.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "e2e/pty_terminal.h"
#include "support/fixture_db.h"

namespace kelmo::test {
namespace {

TEST(WarningEndToEnd, DrawsTheWindowAndEndsOnLowerCaseN) {
  TempDir dir;
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  const termios before = terminal.Settings();
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  // Nine blanks and the three UTF-8 bytes of the corner make 12 bytes, so the corner stands in
  // column 10.
  EXPECT_EQ(terminal.Row(5).substr(0, 9 + 3), std::string(9, ' ') + "╔");
  EXPECT_EQ(terminal.Cell(5, 35).text, " ");
  EXPECT_EQ(terminal.Cell(5, 37).text, "W");
  EXPECT_NE(terminal.Row(7).find("This program directly accesses your RA User Database !"), std::string::npos);
  EXPECT_EQ(terminal.Cell(7, 12).text, "T");
  EXPECT_EQ(terminal.Cell(7, 12).foreground, 1);  // red
  EXPECT_EQ(terminal.Cell(7, 12).background, 7);  // white
  EXPECT_EQ(terminal.Cell(15, 33).text, "C");
  EXPECT_EQ(terminal.Cell(15, 33).foreground, 10);  // light green
  // Enter, Escape, Ctrl-C and q: none of them is an answer.
  terminal.Send("\r\x1b\x03q");
  terminal.Settle(300);
  EXPECT_EQ(terminal.WaitExit(0), -1) << "other keys must not end the program";
  EXPECT_EQ(terminal.Output().find('\a'), std::string::npos) << "ignored keys make no sound";
  terminal.Send("n");
  const int status = terminal.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The master side stays open after the program ends, so the settings it left can still be read.
  const termios after = terminal.Settings();
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.ScreenText().find("WARNING"), std::string::npos) << "the earlier screen comes back";
}

TEST(WarningEndToEnd, WithoutATerminalSaysSoAndExitsWithOne) {
  TempDir dir;
  // Standard error joins the pipe, so the message is caught on either stream.
  const std::string command = std::string(KELMO_BINARY) + " </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256] = {};
  const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  const int status = ::pclose(pipe);
  EXPECT_NE(std::string(buffer, got).find("terminal"), std::string::npos);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace kelmo::test
