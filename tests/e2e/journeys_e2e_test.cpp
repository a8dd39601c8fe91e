/*
 * Drives the built program through a pseudo-terminal with real key bytes, and judges it by what it
 * leaves behind: the emulated screen, the raw output, the report, the exit status and its entries
 * under /proc. A test starts the program in a TempDir, then alternates Send with a wait for the
 * text that shows the last key was handled. Files are named relatively here while the program is
 * given dir.Path(), so both must mean the same directory. ReachMenu and ExitFromMenu do the common
 * start and end; tests about those steps send the keys themselves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "e2e/pty_terminal.h"
#include "support/fixture_db.h"
#include "support/report_reader.h"

namespace kelmo::test {
namespace {

// The order matters: the first and third entries share a name, so "alice*" must report records 0
// and 2, counted from 0. The duplicate searches under choices 1 and 4 both rely on this board to
// give a result.
const std::vector<FixtureUser> Board = {
    {"Alice Smith", "Springfield", "secret", "555-1234", "800 555-1234", "Ally", "01-02-70"},
    {"Bob Jones", "Boston", "hunter2", "", "555 9999", "", ""},
    {"Alice Smith", "Here", "pw", "", "5551234", "Al2", "05-05-55"},
};

// Compares the local, input and output flags only; control flags, special characters and speeds
// are not looked at.
void ExpectRestored(const termios& before, const termios& after) {
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
}

// Confirms the warning and waits for the menu's choice prompt.
void ReachMenu(PtyTerminal& terminal) {
  // A failed ASSERT returns from this helper only, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("Choice:"));
}

// Leaves from the menu and expects the program to end.
void ExitFromMenu(PtyTerminal& terminal) {
  terminal.Send("x\r");
  // WaitExit gives -1 when no end was seen. Any real status passes here, so a test that cares
  // about the exit code has to check it itself.
  EXPECT_NE(terminal.WaitExit(), -1);
}

TEST(JourneyEndToEnd, MenuKindAbortAndExit) {
  TempDir dir;
  WriteDatabase(Board);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  const termios before = terminal.Settings();
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  // The whole frame has arrived once the cursor stands in the choice field.
  ASSERT_TRUE(terminal.WaitUntil([&] {
    // Positions are row, then column, both counted from 1, as in Cell and Row.
    return terminal.Cursor() == std::pair<int, int>{17, 43} &&
           terminal.Row(18).find("╚════════════════════  v1.01 ╝") != std::string::npos;
  }));
  EXPECT_EQ(terminal.Cell(17, 43).background, 7) << "the choice field in black on light grey";
  EXPECT_NE(terminal.Row(5).find("╔══════════  KELMO  ═════════╗"), std::string::npos);
  EXPECT_EQ(terminal.Cell(17, 43).foreground, 0);
  EXPECT_EQ(terminal.Cell(9, 30).foreground, 11) << "yellow";
  EXPECT_EQ(terminal.Cursor(), (std::pair<int, int>{17, 43}));
  terminal.Send("1\r");
  ASSERT_TRUE(terminal.WaitForText("Search for: [S]pecific, [D]uplicates, [A]bort?"));
  terminal.Send("a\r");
  // The prompt going away is the sign that the abort was taken; only then is the menu checked and
  // the next key sent.
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.ScreenText().find("[A]bort?") == std::string::npos; }));
  EXPECT_NE(terminal.ScreenText().find("SEARCH ON:"), std::string::npos);
  terminal.Send("x\r");
  const int status = terminal.WaitExit();
  // WEXITSTATUS means something only after a normal exit, so this has to come first and stop the
  // test if it fails.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectRestored(before, terminal.Settings());
  // The program's frame must be gone from the screen once it has ended.
  EXPECT_EQ(terminal.ScreenText().find("KELMO"), std::string::npos);
}

TEST(JourneyEndToEnd, MissingUserFileLeavesItsMessageAfterTheProgramEnds) {
  // No WriteDatabase here: the empty directory is what makes the user file missing.
  TempDir dir;
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  // The capital letter must confirm just as the small one does in the other tests.
  terminal.Send("Y");
  ASSERT_NE(terminal.WaitExit(), -1);
  EXPECT_NE(terminal.ScreenText().find("USERS.BBS file not found!"), std::string::npos) << terminal.ScreenText();
  // A bell leaves nothing on the screen, so it is looked for in the raw output.
  EXPECT_NE(terminal.Output().find('\a'), std::string::npos) << "the beeps ring the terminal bell";
}

TEST(JourneyEndToEnd, SpecificSearchTypedWithEditingKeys) {
  TempDir dir;
  WriteDatabase(Board);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
  terminal.Send("1\r");
  ASSERT_TRUE(terminal.WaitForText("[A]bort?"));
  terminal.Send("s\r");
  ASSERT_TRUE(terminal.WaitForText("Username Search"));
  // Typed "alicx", Backspace, "e*", Home, Del, "A", End: "Alice*".
  terminal.Send(
      "alicx\x7f"
      "e*\x1b[H\x1b[3~A\x1b[F");
  ASSERT_TRUE(terminal.WaitForText("Alice*"));
  terminal.Send("\r");
  ASSERT_TRUE(terminal.WaitForText("Matches Found - Display file KELMO.LST"));
  const auto [row, column] = std::pair{22, 19};
  // The line fills 41 columns, 19 to 59, including its padding. substr counts bytes, not columns,
  // so this holds only while the cells to the left of column 19 are single-byte characters.
  EXPECT_EQ(terminal.Row(row).substr(column - 1, 41), " Matches Found - Display file KELMO.LST  ");
  EXPECT_EQ(terminal.Cell(row, column + 1).foreground, 10);
  const std::string report = ReadBytes("KELMO.LST");
  // The pattern was typed as "Alice*" but the report shows it in capitals, and its lines end in CR
  // LF.
  EXPECT_NE(report.find("   Search for: [ALICE*] IN Usernames...\r\n"), std::string::npos);
  EXPECT_NE(report.find("Rec #       0\r\n"), std::string::npos);
  EXPECT_NE(report.find("Rec #       2\r\n"), std::string::npos);
  ExitFromMenu(terminal);
}

TEST(JourneyEndToEnd, CtrlCDuringLoadingAndThePassReturnsToTheMenu) {
  TempDir dir;
  // Enough pairs that the pass, writing them, lasts well past the Ctrl-C however fast it is.
  WriteLargeBoard(4000000, 4);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  // The first round presses Ctrl-C while the records load. The second starts the same search
  // again, lets the loading finish and interrupts the pass itself, so it also shows that the first
  // interruption left the program usable.
  for (const char* stage : {"Loading Record", "On Record"}) {
    ASSERT_TRUE(terminal.WaitForText("Choice:"));
    terminal.Send("1\rd\r");
    ASSERT_TRUE(terminal.WaitForText(stage, 20000)) << stage;
    terminal.Send("\x03");
    ASSERT_TRUE(terminal.WaitForText("SEARCH ON:", 10000)) << stage;
    // An interrupted run must show neither ending, the one with results or the one without.
    EXPECT_EQ(terminal.ScreenText().find("Found - Display"), std::string::npos)
        << "no result line after Ctrl-C at " << stage;
    EXPECT_EQ(terminal.ScreenText().find("No Records Found"), std::string::npos);
  }
  // The report may not exist, depending on how far the runs came; an empty text then takes its
  // place. If it exists, it must not stop in the middle of a group.
  EXPECT_TRUE(OnlyWholeGroups(std::filesystem::exists("KELMO.LST") ? ReadBytes("KELMO.LST") : ""));
  ExitFromMenu(terminal);
}

// Finds the line that starts with the key and a colon, such as "RssAnon:    1234 kB", and gives
// 1234: stoll skips the blanks and stops at the unit. The result is -1 if the process or the key
// is not there.
long long ProcessNumber(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

// Counts the entries of the process's fd directory. The process must still be running, since
// directory_iterator throws when the directory cannot be opened.
int OpenDescriptors(pid_t pid) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++count;
  return count;
}

TEST(JourneyEndToEnd, AHundredInterruptionsLeaveNoFilesOrMemoryBehind) {
  TempDir dir;
  // One pair in every thousand users keeps the report small, unlike the boards whose pass has to
  // last.
  WriteLargeBoard(1000000, 1000);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
  // Taken at the idle menu, before any search, so a file left open by a later run raises the count
  // above this one.
  const int descriptors = OpenDescriptors(terminal.Pid());
  long long memoryAfterTen = 0;
  for (int run = 0; run < 100; ++run) {
    // Output keeps the bytes of all runs, so the search for progress text starts at this offset;
    // otherwise "On Record" from an earlier run would satisfy the wait at once.
    const std::size_t written = terminal.Output().size();
    // Even runs take choice 1 and odd runs choice 4, so both kinds of duplicate search are
    // interrupted fifty times.
    terminal.Send(run % 2 ? "4\rd\r" : "1\rd\r");
    // Whichever pass the screen shows when the key comes, loading or searching: told by what
    // the program writes, as a run over this board may end before the screen is looked at
    // (the key then comes at the menu, which ignores it).
    ASSERT_TRUE(terminal.WaitUntil(
        [&] {
          const std::string_view output = std::string_view(terminal.Output()).substr(written);
          return output.find("Loading Record") != std::string::npos || output.find("On Record") != std::string::npos;
        },
        20000))
        << run;
    terminal.Send("\x03");
    // The progress texts must be gone as well as the menu's prompt shown, so that the descriptors
    // are counted after the run has been cleared away.
    ASSERT_TRUE(terminal.WaitUntil(
        [&] {
          const std::string screen = terminal.ScreenText();
          return screen.find("Choice:") != std::string::npos && screen.find("Loading Record") == std::string::npos &&
                 screen.find("On Record") == std::string::npos;
        },
        20000))
        << run;
    // Checked after each run, so a failure names the first run that left something open.
    EXPECT_EQ(OpenDescriptors(terminal.Pid()), descriptors) << run;
    // Its own memory: the board's pages it saw in place are the system's file cache.
    if (run == 9) memoryAfterTen = ProcessNumber(terminal.Pid(), "RssAnon");
  }
#ifndef KELMO_SANITIZED
  // (AddressSanitizer keeps freed memory in quarantine; there LeakSanitizer checks instead.)
  EXPECT_LT(ProcessNumber(terminal.Pid(), "RssAnon") - memoryAfterTen, 4096) << "kB: memory does not grow";
#else
  (void)memoryAfterTen;
#endif
  EXPECT_TRUE(OnlyWholeGroups(std::filesystem::exists("KELMO.LST") ? ReadBytes("KELMO.LST") : ""));
  ExitFromMenu(terminal);
}

TEST(JourneyEndToEnd, AReportThatIsAPipeIsRefusedAndTheMenuComesBack) {
  TempDir dir;
  WriteDatabase(Board);
  // An ordinary open of a pipe for writing waits for a reader, and none ever comes here. The
  // program must therefore tell the file type without getting stuck, or the waits below run out.
  ASSERT_EQ(::mkfifo("KELMO.LST", 0600), 0);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
  terminal.Send("1\rd\r");
  ASSERT_TRUE(terminal.WaitForText("Cannot write KELMO.LST: not a regular file"));
  ASSERT_TRUE(terminal.WaitForText("Choice:", 5000));
  EXPECT_EQ(terminal.ScreenText().find("Duplicates Found - Display"), std::string::npos);
  ExitFromMenu(terminal);
}

TEST(JourneyEndToEnd, SlowSequencesAndAltChordsDoNotAbandonThePattern) {
  TempDir dir;
  WriteDatabase(Board);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
  terminal.Send("1\rs\r");
  ASSERT_TRUE(terminal.WaitForText("Username Search"));
  terminal.Send("alce");
  ASSERT_TRUE(terminal.WaitForText("alce"));
  // A Left arrow whose bytes come 40 ms apart, as over a slow link, then Alt-b.
  terminal.Send("\x1b");
  // Escape alone leaves the pattern field, as the paste tests use it. The pause after this first
  // byte checks that a slow arrow key is not taken for that.
  terminal.Settle(40);
  terminal.Send("[");
  terminal.Settle(40);
  terminal.Send("D");
  // The literal is in two parts because b is a hexadecimal digit: written together, the escape
  // would swallow it.
  terminal.Send(
      "\x1b"
      "b");
  // From "alce" the slow Left puts the cursor before the e, and this one before the c, so the i
  // makes "alice". Had Alt-b moved the cursor or typed its letter, the report would show another
  // pattern.
  terminal.Send("\x1b[D");
  terminal.Send("i\r");
  ASSERT_TRUE(terminal.WaitForText("Matches Found - Display file KELMO.LST"));
  EXPECT_NE(ReadBytes("KELMO.LST").find("   Search for: [ALICE] IN Usernames...\r\n"), std::string::npos);
  ExitFromMenu(terminal);
}

TEST(JourneyEndToEnd, LeavingClearsTerminalsWithoutAnAlternateScreen) {
  // These types offer no alternate screen to switch away from, so the program has to blank the
  // screen itself, whether it is left from the menu or already at the warning.
  for (const char* term : {"linux", "vt100"}) {
    for (const bool fromMenu : {true, false}) {
      TempDir dir;
      WriteDatabase(Board);
      PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string(), {{"TERM", term}});
      ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)")) << term;
      if (fromMenu) {
        terminal.Send("y");
        ASSERT_TRUE(terminal.WaitForText("Choice:")) << term;
        terminal.Send("x\r");
      } else {
        terminal.Send("n");
      }
      ASSERT_NE(terminal.WaitExit(), -1) << term;
      // The last bytes may still be on their way when the exit is seen, so the screen is read a
      // little later.
      terminal.Settle(100);
      const std::string screen = terminal.ScreenText();
      EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << term << ":\n" << screen;
    }
  }
}

TEST(JourneyEndToEnd, TheCursorStyleIsGivenBackOnlyWhenTheProgramSetIt) {
  TempDir dir;
  PtyTerminal warningOnly(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_TRUE(warningOnly.WaitForText("Continue? (y/n)"));
  warningOnly.Send("n");
  ASSERT_NE(warningOnly.WaitExit(), -1);
  // The cursor style sequence ends in a space and a q. The whole output is searched, so the
  // warning's own text must not contain a word that begins with q either.
  EXPECT_EQ(warningOnly.Output().find(" q"), std::string::npos) << "no cursor style sent, none taken back";

  WriteDatabase(Board);
  PtyTerminal menu(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_NO_FATAL_FAILURE(ReachMenu(menu));
  ExitFromMenu(menu);
  const std::string& output = menu.Output();
  const auto reset = output.rfind("\x1b[0 q");
  ASSERT_NE(reset, std::string::npos) << "the terminal's own default shape comes back";
  // rfind gives npos, the largest value, when nothing is found, so this also fails if the program
  // never set the underline cursor.
  EXPECT_GT(reset, output.rfind("\x1b[4 q"));
  // No block cursor may follow the reset, or the shell would inherit it.
  EXPECT_EQ(output.find("\x1b[2 q", reset), std::string::npos);
}

TEST(JourneyEndToEnd, TerminateAndHangUpDuringALongRunLeaveWholeGroups) {
  for (int signal : {SIGTERM, SIGHUP}) {
    TempDir dir;
    WriteLargeBoard(4000000, 8);  // a pair every eight users: a pass long enough to be stopped
    const std::string before = ReadBytes("USERSXI.BBS").substr(0, 1000);
    PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
    const termios settings = terminal.Settings();
    ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
    terminal.Send("1\rd\r");
    // This text shows that the pass has begun to find pairs, so the signal arrives with a report
    // under way rather than during loading.
    ASSERT_TRUE(terminal.WaitForText("Duplicates Found:", 30000));
    terminal.Signal(signal);
    const int status = terminal.WaitExit(10000);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the exit status tells which signal ended it";
    EXPECT_EQ(WTERMSIG(status), signal);
    const std::string report = ReadBytes("KELMO.LST");
    EXPECT_FALSE(report.empty());
    // A cut group would stand at the end of the file, so a failure prints the last 300 bytes.
    EXPECT_TRUE(OnlyWholeGroups(report)) << report.substr(report.size() > 300 ? report.size() - 300 : 0);
    // A hang-up normally means the terminal has gone, so its settings are compared after SIGTERM
    // only.
    if (signal == SIGTERM) ExpectRestored(settings, terminal.Settings());
  }
}

TEST(JourneyEndToEnd, QuitAndCrashSignalsStillGiveTheTerminalBack) {
  // Both are sent from outside to an idle menu. The program has to restore the terminal and still
  // die of the same signal: an exit code of its own would fail WIFSIGNALED.
  for (int signal : {SIGQUIT, SIGSEGV}) {
    TempDir dir;
    WriteDatabase(Board);
    PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
    const termios before = terminal.Settings();
    ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
    terminal.Signal(signal);
    const int status = terminal.WaitExit(10000);
    ASSERT_TRUE(WIFSIGNALED(status)) << signal;
    EXPECT_EQ(WTERMSIG(status), signal);
    ExpectRestored(before, terminal.Settings());
    EXPECT_EQ(terminal.ScreenText().find("SEARCH ON:"), std::string::npos) << "the alternate screen was left";
  }
}

TEST(JourneyEndToEnd, ResizeBelowEightyByTwentyFourAndBack) {
  TempDir dir;
  WriteDatabase(Board);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("SEARCH ON:"));
  terminal.Resize(20, 60);
  ASSERT_TRUE(terminal.WaitForText("needs a terminal of at least 80x24"));
  // The new size is larger than the first one, yet the menu must stand on rows 7 and 18 as it does
  // on 25 lines: it is not centred anew.
  terminal.Resize(30, 100);
  EXPECT_TRUE(terminal.WaitUntil([&] {
    return terminal.Row(18).find("v1.01") != std::string::npos &&
           terminal.Row(7).find("SEARCH ON:") != std::string::npos &&
           terminal.ScreenText().find("needs a terminal") == std::string::npos;
  })) << "the whole menu is back";
  ExitFromMenu(terminal);
}

// Rows 1 to 24 of the screen, once the program has drawn what `ready` waits for.
std::vector<std::string> Rows(PtyTerminal& terminal, int rows) {
  // Callers have waited for one text only, and the rest of that screen may still be arriving, so
  // the rows are read after a short pause.
  terminal.Settle(150);
  std::vector<std::string> shown;
  for (int r = 1; r <= rows; ++r) shown.push_back(terminal.Row(r));
  return shown;
}

TEST(JourneyEndToEnd, EightyByTwentyFourShowsEverythingOfEightyByTwentyFive) {
  // Index 0 holds the shots of the 25-line screen, index 1 those of the 24-line one. Only rows 1
  // to 24 are kept, as the smaller screen has no row 25 to compare.
  std::vector<std::vector<std::string>> screens[2];
  for (const int height : {25, 24}) {
    TempDir dir;
    WriteDatabase(Board);
    PtyTerminal terminal(height, 80, {KELMO_BINARY}, dir.Path().string());
    auto& shots = screens[height == 24 ? 1 : 0];
    ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)")) << height;
    shots.push_back(Rows(terminal, 24));
    terminal.Send("y");
    ASSERT_TRUE(terminal.WaitForText("Choice:")) << height;
    shots.push_back(Rows(terminal, 24));
    terminal.Send("1\rs\r");
    ASSERT_TRUE(terminal.WaitForText("Username Search")) << height;
    shots.push_back(Rows(terminal, 24));
    terminal.Send("alice*\r");
    ASSERT_TRUE(terminal.WaitForText("Matches Found - Display file KELMO.LST")) << height;
    shots.push_back(Rows(terminal, 24));
    terminal.Send("4\rd\r");
    ASSERT_TRUE(terminal.WaitForText("Duplicates Found - Display file KELMO.LST")) << height;
    shots.push_back(Rows(terminal, 24));
    terminal.Send("x\r");
    EXPECT_NE(terminal.WaitExit(), -1) << height;
  }
  ASSERT_EQ(screens[0].size(), screens[1].size());
  // The steps are 0 the warning, 1 the menu, 2 the pattern field, 3 the result of the search and 4
  // the result of the duplicate search.
  for (std::size_t k = 0; k < screens[0].size(); ++k) EXPECT_EQ(screens[1][k], screens[0][k]) << "step " << k;
}

TEST(JourneyEndToEnd, APasteBeepsOnceAndTheNextKeyIsAnsweredAtOnce) {
  TempDir dir;
  WriteDatabase(Board);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
  EXPECT_NE(terminal.Output().find("\x1b[?2004h"), std::string::npos) << "bracketed paste turned on";
  terminal.Send("1\rs\r");
  ASSERT_TRUE(terminal.WaitForText("Username Search"));
  const auto bells = [&] { return std::count(terminal.Output().begin(), terminal.Output().end(), '\a'); };
  const auto before = bells();
  const auto start = std::chrono::steady_clock::now();
  // The field takes 30 of the 100 q's, columns 26 to 55. The rest and the second line are dropped,
  // and the Backspace sent right behind the paste empties column 55. So column 54 still shows a q
  // and column 55 a blank.
  terminal.Send("\x1b[200~" + std::string(100, 'q') + "\r\nsecond line\x1b[201~\x7f");
  // The field starts at column 26: 29 q's left after the Backspace.
  ASSERT_TRUE(terminal.WaitUntil(
      [&] { return terminal.Cell(11, 26 + 28).text == "q" && terminal.Cell(11, 26 + 29).text == " "; }, 2000));
  const auto answered = std::chrono::steady_clock::now() - start;
  EXPECT_LT(answered, std::chrono::milliseconds(100))
      << "the key after the paste: " << std::chrono::duration_cast<std::chrono::milliseconds>(answered).count();
  // Gives any further beeps time to arrive before they are counted.
  terminal.Settle(200);
  EXPECT_EQ(bells() - before, 1) << "one beep for the whole paste";
  EXPECT_EQ(terminal.ScreenText().find("second line"), std::string::npos);
  terminal.Send("\x1b");
  ASSERT_TRUE(terminal.WaitForText("Choice:"));
  ExitFromMenu(terminal);
  EXPECT_NE(terminal.Output().rfind("\x1b[?2004l"), std::string::npos) << "and off again on leaving";
  EXPECT_GT(terminal.Output().rfind("\x1b[?2004l"), terminal.Output().rfind("\x1b[?2004h"));
}

TEST(JourneyEndToEnd, APasteOfTwoLinesTypesOnlyTheFirstOnTerminalsWithoutTheCapability) {
  for (const char* type : {"vt220", "linux", "ansi"}) {
    TempDir dir;
    WriteDatabase(Board);
    PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string(), {{"TERM", type}});
    ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal)) << type;
    EXPECT_NE(terminal.Output().find("\x1b[?2004h"), std::string::npos) << type << ": bracketed paste asked for";
    terminal.Send("1\rs\r");
    ASSERT_TRUE(terminal.WaitForText("Username Search")) << type;
    // Typed as plain keys, the first Enter would run the search and "x" with the second would
    // leave from the menu. The field still open and no KELMO.LST show that neither happened.
    terminal.Send("\x1b[200~smith\rx\r\x1b[201~");
    ASSERT_TRUE(terminal.WaitForText("smith")) << type;
    terminal.Settle(300);
    EXPECT_NE(terminal.ScreenText().find("Username Search"), std::string::npos) << type << ": no search ran";
    EXPECT_FALSE(std::filesystem::exists("KELMO.LST")) << type;
    terminal.Send("\x1b");
    ASSERT_TRUE(terminal.WaitForText("Choice:")) << type;
    ExitFromMenu(terminal);
    EXPECT_GT(terminal.Output().rfind("\x1b[?2004l"), terminal.Output().rfind("\x1b[?2004h")) << type;
  }
}

TEST(JourneyEndToEnd, AnUnsetTerminalTypeIsSaidSo) {
  TempDir dir;
  WriteDatabase(Board);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string(), {{"TERM", ""}});
  // Without a WIFEXITED check this still tells the cases apart: -1 from WaitExit would read as 255
  // and a death by signal as 0.
  EXPECT_EQ(WEXITSTATUS(terminal.WaitExit()), 1);
  terminal.Settle(100);
  EXPECT_NE(terminal.Output().find("kelmo: TERM is not set"), std::string::npos) << terminal.Output();
}

TEST(JourneyEndToEnd, KeysTypedAtTheSizeNoticeAreNotActedOn) {
  // One column short, then one row short, so each limit is tested by itself; the resize below goes
  // to the exact minimum.
  for (const auto& [height, width] : {std::pair{24, 79}, std::pair{23, 80}}) {
    TempDir dir;
    WriteDatabase(Board);
    PtyTerminal terminal(height, width, {KELMO_BINARY}, dir.Path().string());
    ASSERT_TRUE(terminal.WaitForText("needs a terminal of at least 80x24")) << width << "x" << height;
    terminal.Send("y");  // unseen: it must not confirm the warning
    // Lets the program read the key while the notice is still up; resized at once, it might read
    // the y at the warning, where it counts.
    terminal.Settle(200);
    terminal.Resize(24, 80);
    ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)")) << width << "x" << height;
    terminal.Settle(200);
    EXPECT_EQ(terminal.ScreenText().find("SEARCH ON:"), std::string::npos) << "still the warning";
    terminal.Send("n");
    EXPECT_NE(terminal.WaitExit(), -1);
  }
}

// Gives the third field of the stat line, as in "1234 (name) T". Reading by words works only while
// the name has no blank in it. Once the process is gone the result is empty.
std::string ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field, name, state;
  stat >> field >> name >> state;
  return state;
}

// Reads the first child of the parent's main thread; a result that is not above 0 means none was
// read.
pid_t ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

TEST(JourneyEndToEnd, SuspendAndResumeUnderAShell) {
  TempDir dir;
  WriteDatabase(Board);
  // A job-control shell, so that the stop is not discarded as for an orphaned group.
  PtyTerminal terminal(25, 80, {"/bin/bash", "--norc", "--noprofile", "-i"}, dir.Path().string(), {{"PS1", "$ "}});
  terminal.Send(std::string(KELMO_BINARY) + "\r");
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("SEARCH ON:"));
  // The terminal's own process is the shell here, so the program has to be looked up as its child.
  const pid_t kelmo = ChildOf(terminal.Pid());
  ASSERT_GT(kelmo, 0);
  terminal.Send("\x1a");
  ASSERT_TRUE(terminal.WaitUntil([&] { return ProcessState(kelmo) == "T"; }));
  // The state comes from /proc and the screen from bytes that may not have been read yet, so each
  // has its own wait.
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.ScreenText().find("SEARCH ON:") == std::string::npos; }))
      << "the shell's screen is back while stopped";
  terminal.Send("fg\r");
  EXPECT_TRUE(terminal.WaitUntil([&] {
    return terminal.Row(7).find("SEARCH ON:") != std::string::npos &&
           terminal.Row(18).find("v1.01") != std::string::npos;
  })) << "the whole menu is back";
  terminal.Send("x\r");
  // Between its end and the shell's collecting it the process shows as Z, afterwards not at all;
  // either proves that it ended.
  ASSERT_TRUE(terminal.WaitUntil([&] { return ProcessState(kelmo).empty() || ProcessState(kelmo) == "Z"; }));
  terminal.Send("exit\r");
  EXPECT_NE(terminal.WaitExit(), -1);
}

TEST(JourneyEndToEnd, TerminalWithoutColoursStillShowsTheText) {
  TempDir dir;
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string(), {{"TERM", "vt100"}});
  ASSERT_TRUE(terminal.WaitForText("PRESENTLY, WE CANNOT GUARANTEE SAFE FILE INTEGRITY"));
  terminal.Send("n");
  EXPECT_NE(terminal.WaitExit(), -1);
}

TEST(JourneyEndToEnd, DumbTerminalIsRefusedClearly) {
  TempDir dir;
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string(), {{"TERM", "dumb"}});
  // No key is sent: the program has to end by itself instead of waiting at a prompt.
  const int status = terminal.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(terminal.Output().find("full-screen terminal"), std::string::npos);
}

TEST(JourneyEndToEnd, IdleWarningAndMenuUseNoProcessorTime) {
  TempDir dir;
  WriteDatabase(Board);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  auto ticks = [&] {
    std::ifstream stat("/proc/" + std::to_string(terminal.Pid()) + "/stat");
    std::string field;
    long long total = 0;
    // Fields 14 and 15 are the user and system time in clock ticks. At the usual 100 ticks a
    // second, 3 seconds are 300 ticks, so the limit of 3 is 1%.
    for (int k = 1; k <= 15 && stat >> field; ++k)
      if (k == 14 || k == 15) total += std::stoll(field);
    return total;
  };
  long long before = ticks();
  terminal.Settle(3000);
  EXPECT_LE(ticks() - before, 3) << "the warning: under 1% of a core over 3 seconds";
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("Choice:"));
  // Keeps the work of drawing the menu out of the measured time.
  terminal.Settle(200);
  before = ticks();
  terminal.Settle(3000);
  EXPECT_LE(ticks() - before, 3) << "the menu's field editor: under 1% of a core over 3 seconds";
  ExitFromMenu(terminal);
}

TEST(JourneyEndToEnd, PatternTakesOnlyItsCharactersAndOverwriteShowsABlockCursor) {
  TempDir dir;
  WriteDatabase({{"J\x8E"
                  "GER"},
                 {"Jaeger"},
                 {"Jones"}});  // the first stored with a capital A-umlaut
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_NO_FATAL_FAILURE(ReachMenu(terminal));
  terminal.Send("1\rs\r");
  ASSERT_TRUE(terminal.WaitForText("Username Search"));
  const std::size_t bellsBefore = std::count(terminal.Output().begin(), terminal.Output().end(), '\a');
  terminal.Send("\xc3\xa0");  // a-grave as a UTF-8 terminal sends it: not among the pattern's characters
  ASSERT_TRUE(terminal.WaitUntil([&] {
    return static_cast<std::size_t>(std::count(terminal.Output().begin(), terminal.Output().end(), '\a')) > bellsBefore;
  })) << "refused with the error beep";
  terminal.Send("*gxr");
  ASSERT_TRUE(terminal.WaitForText("*gxr"));
  terminal.Send("\x1b[2~");  // Ins: overwrite mode
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Output().find("\x1b[2 q") != std::string::npos; }))
      << "a block cursor while overwriting: "
      << testing::PrintToString(
             terminal.Output().substr(terminal.Output().size() > 400 ? terminal.Output().size() - 400 : 0));
  terminal.Send("\x1b[D\x1b[De\x1b[2~\r");  // back two, overwrite the x, insert mode again
  ASSERT_TRUE(terminal.WaitForText("Matches Found - Display file KELMO.LST"));
  const std::string report = ReadBytes("KELMO.LST");
  // The bracket opens right before the star, so the refused character left nothing in the field.
  // The x overwritten by e gives GER, which ends records 0 and 1 but not Jones, record 2.
  EXPECT_NE(report.find("   Search for: [*GER] IN Usernames...\r\n"), std::string::npos);
  EXPECT_NE(report.find("Rec #       0\r\n"), std::string::npos);
  EXPECT_NE(report.find("Rec #       1\r\n"), std::string::npos);
  EXPECT_EQ(report.find("Rec #       2\r\n"), std::string::npos);
  ExitFromMenu(terminal);
}

}  // namespace
}  // namespace kelmo::test
