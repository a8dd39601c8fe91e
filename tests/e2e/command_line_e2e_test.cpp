// The command line, run as a script or a nightly event would run it: no terminal,
// no environment, standard input empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/command_run.h"
#include "e2e/pty_terminal.h"
#include "support/fixture_db.h"
#include "support/json_reader.h"
#include "support/program_harness.h"
#include "support/report_reader.h"
#include "userdb/layout.h"

namespace kelmo::test {
namespace {

// Records 0 and 2 share the name and the password, and 555-1234 and 5551234 make them a pair of
// phones as well. No two birthdates are equal, so a search for those finds nothing. Record 1
// leaves its handle, birthdate and one phone empty.
const std::vector<FixtureUser> Board = {
    {"Alice Smith", "Springfield", "secret", "555-1234", "800 555-1234", "Ally", "01-02-70"},
    {"Bob Jones", "Boston", "hunter2", "", "555 9999", "", ""},
    {"Alice Smith", "Here", "secret", "", "5551234", "Al2", "05-05-55"},
};

TEST(CommandLine, HelpVersionAndUnknownArguments) {
  TempDir dir;
  const CommandResult help = RunCommand("--help");
  EXPECT_EQ(help.Exit(), 0);
  // A position of 0 means that the output begins with this text, not merely that it holds it.
  EXPECT_EQ(help.out.find("Usage: kelmo"), 0u);
  EXPECT_NE(help.out.find("--duplicates FIELD"), std::string::npos);
  EXPECT_NE(help.out.find("* * * kelmo --dir"), std::string::npos) << "a crontab line";
  const CommandResult version = RunCommand("--version");
  EXPECT_EQ(version.Exit(), 0);
  EXPECT_EQ(version.out.find("kelmo 1.01"), 0u);
  const CommandResult bogus = RunCommand("--bogus");
  EXPECT_EQ(bogus.Exit(), 2);
  EXPECT_EQ(bogus.out, "") << "the usage goes to standard error";
  EXPECT_EQ(bogus.err.find("kelmo: unknown argument '--bogus'\nUsage: kelmo"), 0u) << bogus.err;
  // The directory began empty, so this also needs the captured output of the runs above to be
  // cleared away.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "no file is touched";
}

TEST(CommandLine, TheFullScreenProgramStartsInTheDirectoryGiven) {
  TempDir dir;
  WriteDatabaseIn("board", Board);
  // The program starts in the directory above the board, with a relative --dir, as a sysop would
  // type it. Each key below is sent after its prompt has appeared, so that none arrives before the
  // program reads it.
  PtyTerminal terminal(25, 80, {KELMO_BINARY, "--dir", "board"}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("Choice:")) << "USERS.BBS was found in board/";
  terminal.Send("1\rd\r");
  ASSERT_TRUE(terminal.WaitForText("Duplicates Found - Display file KELMO.LST"));
  terminal.Send("x\r");
  EXPECT_NE(terminal.WaitExit(), -1);
  // The report's plain name is taken from the board's directory, not from the one the program was
  // started in.
  EXPECT_TRUE(std::filesystem::exists("board/KELMO.LST"));
}

TEST(SampleDatabaseTool, HelpBadNumbersAndANewDirectory) {
  TempDir dir;
  const auto run = [](const std::string& arguments) {
    const std::string command = std::string(SAMPLE_DB_BINARY) + " " + arguments + " >stdout.txt 2>stderr.txt";
    // The members of a braced list are evaluated from left to right, so the command has run before
    // its two files are read. The status is kept as the system gave it, and Exit takes it apart.
    CommandResult result{std::system(command.c_str()), ReadBytes("stdout.txt"), ReadBytes("stderr.txt")};
    std::filesystem::remove("stdout.txt");
    std::filesystem::remove("stderr.txt");
    return result;
  };
  const CommandResult help = run("--help");
  EXPECT_EQ(help.Exit(), 0);
  EXPECT_NE(help.out.find("--users N"), std::string::npos);
  // Each of these gets --dir out after it, so for the bare --users the next word is --dir, which
  // is no number either. The missing directory shows that the arguments were judged before
  // anything was made.
  for (const std::string bad : {"--users abc", "--users 12x", "--users -3", "--seed x", "--users", "--colour red"}) {
    const CommandResult result = run(bad + " --dir out");
    EXPECT_EQ(result.Exit(), 2) << bad;
    EXPECT_EQ(result.err.find("kelmo-sample-db: "), 0u) << bad;
    EXPECT_FALSE(std::filesystem::exists("out")) << bad << ": nothing written";
  }
  EXPECT_NE(run("--users abc").err.find("--users takes a whole number"), std::string::npos);
  const CommandResult made = run("--users 12 --dir new/deeper");
  EXPECT_EQ(made.Exit(), 0) << made.err;
  // 12 * 158 = 1896 bytes here and 12 * 253 = 3036 in the extension file. The parent directory new
  // did not exist, so the tool makes the whole path.
  EXPECT_EQ(std::filesystem::file_size("new/deeper/USERS.BBS"), 12u * 158);
  EXPECT_EQ(std::filesystem::file_size("new/deeper/USERSXI.BBS"), 12u * 253);
  // A file-size limit (as a full disk): status 1 with the reason, and no board cut short.
  const std::string limit = "ulimit -f 10; exec " + std::string(SAMPLE_DB_BINARY) + " --users 5000 --dir limited";
  const CommandResult limited{std::system(("sh -c '" + limit + "' 2>stderr.txt").c_str()), "", ReadBytes("stderr.txt")};
  EXPECT_EQ(limited.Exit(), 1) << limited.err;
  EXPECT_NE(limited.err.find("cannot write limited/USERS.BBS: File too large"), std::string::npos) << limited.err;
  EXPECT_FALSE(std::filesystem::exists("limited/USERS.BBS"));
}

TEST(Batch, SummaryLinesAndExitStatuses) {
  TempDir dir;
  WriteDatabaseIn("board", Board);
  const struct {
    std::string arguments;
    int status;
    // The output is compared whole. The error text is compared as a beginning, because the usage
    // that follows some messages is long; an empty one means that nothing at all may be written
    // there.
    std::string out, err;
  } cases[] = {
      {"--dir board --find name 'alice*'", 0,
       "kelmo: 2 matches for [ALICE*] in Usernames, appended to board/KELMO.LST\n", ""},
      {"--dir board --find 1 bob", 0, "kelmo: 1 match for [BOB] in Usernames, appended to board/KELMO.LST\n", ""},
      {"--dir board/ --find password 'sec*'", 0,
       "kelmo: 2 matches for [****] in Passwords, appended to board/KELMO.LST\n", ""},
      {"--dir board --duplicates phone", 0, "kelmo: 1 duplicate pair in Phone Numbers, appended to board/KELMO.LST\n",
       ""},
      {"--dir board --duplicates name --report out.lst", 0,
       "kelmo: 1 duplicate pair in Usernames, appended to out.lst\n", ""},
      {"--dir board --find handle nobody", 1, "kelmo: no records found\n", ""},
      {"--dir board --duplicates birthdate", 1, "kelmo: no records found\n", ""},
      {"--dir board --find name 'a\"b'", 2, "", "kelmo: the pattern cannot hold '\"'\nUsage: kelmo"},
      {"--dir board --find name " + std::string(31, 'x'), 2, "",
       "kelmo: the pattern is longer than 30 characters\nUsage: kelmo"},
      {"--dir board --duplicates email", 2, "", "kelmo: unknown field 'email'"},
      {"--find name", 2, "", "kelmo: --find needs a FIELD and a PATTERN\nUsage: kelmo"},
      {"--dir nowhere --duplicates name", 3, "", "kelmo: cannot open nowhere: No such file or directory\n"},
      {"--duplicates name", 3, "", "kelmo: USERS.BBS file not found in the current directory\n"},
      {"--dir board --report board/USERS.BBS --duplicates name", 3, "",
       "kelmo: Cannot write board/USERS.BBS: it is a file of the user database\n"},
      {"--dir board --report board --duplicates name", 3, "", "kelmo: Cannot write board: Is a directory\n"},
      {"--dir board --report /dev/null --duplicates name", 3, "",
       "kelmo: Cannot write /dev/null: not a regular file\n"},
      // Said before the search, whatever it finds, and nothing is made by looking.
      {"--dir board --report /dev/null --find name nobody", 3, "",
       "kelmo: Cannot write /dev/null: not a regular file\n"},
      {"--dir board --report board --find name nobody", 3, "", "kelmo: Cannot write board: Is a directory\n"},
      {"--dir board --report fresh.lst --find name nobody", 1, "kelmo: no records found\n", ""},
  };
  // The cases share one directory and run in this order, so the blocks of those that find
  // something gather in the same report, which is counted below.
  for (const auto& c : cases) {
    const CommandResult result = RunCommand(c.arguments);
    EXPECT_EQ(result.Exit(), c.status) << c.arguments << "\n" << result.err;
    EXPECT_EQ(result.out, c.out) << c.arguments;
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << c.arguments;
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "") << c.arguments;
    }
  }
  const ReportContents report = ReadReport(ReadBytes("board/KELMO.LST"));
  EXPECT_TRUE(report.title);
  // The runs for alice*, bob, sec* and phone wrote here. The search for duplicate names named
  // out.lst, and the others found nothing or were refused.
  EXPECT_EQ(report.blocks.size(), 4u) << "one block per run that found something";
  EXPECT_TRUE(ReadReport(ReadBytes("out.lst")).title);
  // A search without a hit must not leave an empty report behind.
  EXPECT_FALSE(std::filesystem::exists("fresh.lst"));
  // One of the searches was for this very password, and two users have it; the summary gives that
  // pattern as four asterisks.
  EXPECT_EQ(ReadBytes("board/KELMO.LST").find("secret"), std::string::npos);
}

// What a script author meets: quiet runs, a pattern kept out of the process list, the
// report's real name, standard output that cannot be written, a start directory gone.
TEST(Batch, TheEdgesOfAScript) {
  TempDir dir;
  WriteDatabaseIn("board", Board);
  // With env -i the program gets no environment at all, as a scheduled run may give it next to
  // none.
  const std::string kelmo = "env -i " + std::string(KELMO_BINARY);
  // The script stands between single quotes, so it may hold double ones but no single one. The
  // capture files are opened by the outer shell before the script starts: a script may change its
  // directory and they stay here, and a redirection inside the script wins over them.
  const auto shell = [](const std::string& script) {
    const int status = std::system(("sh -c '" + script + "' >stdout.txt 2>stderr.txt").c_str());
    return CommandResult{status, ReadBytes("stdout.txt"), ReadBytes("stderr.txt")};
  };
  const CommandResult quiet = RunCommand("--dir board --quiet --duplicates name");
  EXPECT_EQ(quiet.Exit(), 0);
  // Joined, so that one comparison covers both streams: with --quiet the status alone tells the
  // result.
  EXPECT_EQ(quiet.out + quiet.err, "");
  const CommandResult quietNone = RunCommand("--dir board --quiet --find name nobody");
  EXPECT_EQ(quietNone.Exit(), 1);
  EXPECT_EQ(quietNone.out + quietNone.err, "");
  EXPECT_EQ(RunCommand("--quiet").Exit(), 2) << "--quiet alone is a wrong command line";

  // Only the first line is the pattern, and its CR LF is no part of it: four characters remain,
  // shown as four asterisks in the summary.
  WriteBytes("pattern.txt", "sec*\r\nignored\n");
  const CommandResult fromInput = shell(kelmo + " --dir board --find password - <pattern.txt");
  EXPECT_EQ(fromInput.out, "kelmo: 2 matches for [****] in Passwords, appended to board/KELMO.LST\n");
  const CommandResult noInput = RunCommand("--dir board --find password -");
  EXPECT_EQ(noInput.Exit(), 2);
  EXPECT_EQ(noInput.err.find("kelmo: no pattern on standard input\n"), 0u);

  // A board copied from DOS may have its names in lower case. The run must add to the file that is
  // there, in whatever case, since two reports differing only in case would be one file to DOS
  // software.
  std::filesystem::rename("board/KELMO.LST", "board/kelmo.lst");
  const CommandResult lower = RunCommand("--dir board --find name bob");
  EXPECT_EQ(lower.out, "kelmo: 1 match for [BOB] in Usernames, appended to board/kelmo.lst\n");
  EXPECT_FALSE(std::filesystem::exists("board/KELMO.LST"));

  // The octal escape is left for the shell's printf to turn into an Esc. The message must show a
  // question mark in its place, or the directory's name would clear the sysop's screen.
  const CommandResult controls = shell(kelmo + " --dir \"$(printf \"a\\033[2Jb\")\" --duplicates name");
  EXPECT_EQ(controls.Exit(), 3);
  EXPECT_EQ(controls.err, "kelmo: cannot open a?[2Jb: No such file or directory\n");
  // Names of the file system reach the terminal with their controls shown, UTF-8's C1 ones
  // (CSI as C2h 9Bh) and bytes that are not UTF-8 too, in the summary and in errors alike.
  const std::string odd =
      "b\x1b[2J\xc2\x9b"
      "1m\xe9";
  // The literal is split because \x9b1 would be read as one escape. The name holds an Esc, the two
  // bytes C2 9B and a lone E9, and each of these three is shown as one question mark: b?[2J?1m?.
  std::filesystem::create_directory(odd);
  std::filesystem::copy_file("board/USERS.BBS", odd + "/USERS.BBS");
  // The same bytes in octal for printf: 033 is the Esc, 302 233 are C2 9B and 351 is E9.
  const std::string oddWord = "\"$(printf \"b\\033[2J\\302\\2331m\\351\")\"";
  const CommandResult summaryShown = RunCommand("--dir " + oddWord + " --duplicates name");
  EXPECT_EQ(summaryShown.out, "kelmo: 1 duplicate pair in Usernames, appended to b?[2J?1m?/KELMO.LST\n");
  const CommandResult errorShown = RunCommand("--dir board --report " + oddWord + " --duplicates name");
  EXPECT_EQ(errorShown.err, "kelmo: Cannot write b?[2J?1m?: Is a directory\n");
  const CommandResult argumentShown = RunCommand("\"$(printf \"x\\302\\2332J\")\"");
  EXPECT_EQ(argumentShown.err.substr(0, 30), "kelmo: unknown argument 'x?2J'") << argumentShown.err;

  // Writes to /dev/full fail for want of space. Output held in a buffer can fail as late as its
  // last flush, so a status of 0 would hide that the script got nothing.
  for (const char* what : {"--help", "--version"}) {
    const CommandResult full = shell(kelmo + " " + what + " >/dev/full");
    EXPECT_EQ(WEXITSTATUS(full.status), 3) << what;
    EXPECT_EQ(full.err, "kelmo: cannot write standard output: No space left on device\n") << what;
  }
  // The block is written before the summary, so the report grows although the run ends with 3. The
  // message must say so: a script that simply ran the search again would append the block a second
  // time.
  const std::string before = ReadBytes("board/kelmo.lst");
  const CommandResult summary = shell(kelmo + " --dir board --duplicates name >/dev/full");
  EXPECT_EQ(WEXITSTATUS(summary.status), 3);
  EXPECT_EQ(summary.err,
            "kelmo: the block was appended to board/kelmo.lst, but the summary could not be written: No space left "
            "on device\n");
  EXPECT_GT(ReadBytes("board/kelmo.lst").size(), before.size());

  // Started in a directory that is gone: a relative report has no place, an absolute one does.
  const std::string board = (dir.Path() / "board").string();
  // The shell removes the directory it stands in, so a relative path has nothing to start from.
  // The board is given as an absolute path, which leaves the report as the one thing that cannot
  // be placed.
  const CommandResult gone = shell("mkdir gone && cd gone && rmdir ../gone && " + kelmo + " --dir " + board +
                                   " --report rel.lst --duplicates name");
  EXPECT_EQ(WEXITSTATUS(gone.status), 2);
  EXPECT_NE(gone.err.find("kelmo: cannot place the report rel.lst: the directory kelmo was started in is gone"),
            std::string::npos)
      << gone.err;
  // The relative name must not quietly be taken from the board's directory instead.
  EXPECT_FALSE(std::filesystem::exists("board/rel.lst"));
  // The directory can be made again under the same name, as the script before removed it.
  const CommandResult absolute = shell("mkdir gone && cd gone && rmdir ../gone && " + kelmo + " --dir " + board +
                                       " --report " + board + "/abs.lst --duplicates name");
  EXPECT_EQ(WEXITSTATUS(absolute.status), 0) << absolute.err;
  EXPECT_TRUE(std::filesystem::exists("board/abs.lst"));
  std::filesystem::remove("stdout.txt");
  std::filesystem::remove("stderr.txt");
}

TEST(Batch, ABoardDirectoryOfAnotherAccountCannotTurnTheRunAgainstItsSysop) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "links of another account can only be made as root";
  }
  TempDir dir;
  WriteDatabaseIn("board", Board);
  // Root alone may enter this directory. The account that plants the links could not read or write
  // there itself, while a run as root could do both for it.
  std::filesystem::create_directory("root-only");
  WriteBytes("root-only/private", "Sysop Only\r\n");
  ::chmod("root-only", 0700);
  ::chmod("root-only/private", 0600);
  const std::string rootOnly = (dir.Path() / "root-only").string();
  // The whole board now belongs to the other account, its directory included, which is what lets
  // that account put links into it.
  ASSERT_EQ(std::system("chown -R nobody board"), 0);
  // Planted as that account would: the link is its own.
  const auto plant = [](const std::string& target, const std::string& name) {
    // An older entry of that name goes first, since create_symlink fails on one that exists.
    // lchown changes the owner of the link, not of its target. The ASSERT inside leaves this
    // lambda and not the test.
    std::filesystem::remove(name);
    std::filesystem::create_symlink(target, name);
    ASSERT_EQ(::lchown(name.c_str(), 65534, 65534), 0);
  };
  // The number is the owner that plant gives its links.
  const std::string refusal = "it is a symbolic link that belongs to another account (uid 65534)\n";
  // profile does not exist and private does, so the two cover making a new file through the link
  // and appending to one that is there.
  for (const char* target : {"profile", "private"}) {
    plant(rootOnly + "/" + target, "board/KELMO.LST");
    const CommandResult run = RunCommand("--dir board --duplicates name");
    EXPECT_EQ(run.Exit(), 3) << target;
    EXPECT_EQ(run.err, "kelmo: Cannot use board/KELMO.LST: " + refusal) << target;
  }
  EXPECT_FALSE(std::filesystem::exists("root-only/profile")) << "nothing made through the link";
  EXPECT_EQ(ReadBytes("root-only/private"), "Sysop Only\r\n");
  // The last link is taken away, because the runs below check that no report exists.
  std::filesystem::remove("board/KELMO.LST");

  // A database file that is another's link is never read: no byte of its target reaches a report.
  const struct {
    const char* file;
    const char* arguments;
  } databases[] = {
      {"USERS.BBS", "--find name '*'"},
      {"USERSXI.BBS", "--duplicates handle"},
      {"users.bbs", "--check"},
  };
  // Each round moves the real file aside, puts the link in its place and restores the file at the
  // end. For users.bbs the real file is USERS.BBS: it has to go too, so that the link in lower
  // case is the one file that can be found.
  for (const auto& d : databases) {
    const std::string name = std::string("board/") + d.file;
    const std::string kept = (dir.Path() / "kept").string();
    std::filesystem::rename(std::string("board/") + (d.file[0] == 'u' ? "USERS.BBS" : d.file), kept);
    plant(rootOnly + "/private", name);
    const CommandResult run = RunCommand(std::string("--dir board ") + d.arguments);
    EXPECT_EQ(run.Exit(), 3) << d.file;
    // Database files are told by their plain name, while the report above was told with its
    // directory.
    EXPECT_EQ(run.err, std::string("kelmo: Cannot use ") + d.file + ": " + refusal) << d.file;
    EXPECT_EQ(run.out, "") << d.file;
    EXPECT_FALSE(std::filesystem::exists("board/KELMO.LST")) << d.file;
    std::filesystem::remove(name);
    std::filesystem::rename(kept, std::string("board/") + (d.file[0] == 'u' ? "USERS.BBS" : d.file));
  }
  // CONFIG.RA is read when the files leave the version open: a planted one is refused, not
  // taken for absent.
  WriteDatabaseIn("open", {});
  // 80264 is 508 records of 158 bytes and also 79 of 1016, so the size fits both versions, and
  // zero bytes hold no names to judge by. With the extension file gone as well, the files leave
  // the version undecided.
  WriteBytes("open/USERS.BBS", std::string(80264, '\0'));
  std::filesystem::remove("open/USERSXI.BBS");
  plant(rootOnly + "/private", "open/config.ra");
  const CommandResult config = RunCommand("--dir open --check");
  EXPECT_EQ(config.Exit(), 3);
  EXPECT_EQ(config.err, "kelmo: Cannot use config.ra: " + refusal);

  // The sysop's own link puts the report elsewhere, as before.
  std::filesystem::create_symlink(dir.Path() / "elsewhere.lst", "board/KELMO.LST");
  const CommandResult sysop = RunCommand("--dir board --duplicates name");
  EXPECT_EQ(sysop.Exit(), 0) << sysop.err;
  EXPECT_EQ(ReadReport(ReadBytes("elsewhere.lst")).blocks.size(), 1u);
}

TEST(Batch, AReportThatIsStandardOutputOrAnotherNameForABoardFileIsRefused) {
  TempDir dir;
  WriteDatabase(Board);
  // The block and the summary would overwrite each other in one file.
  const CommandResult toStdout = RunCommand("--report /dev/stdout --duplicates name");
  EXPECT_EQ(toStdout.Exit(), 2);
  EXPECT_EQ(toStdout.err.find("kelmo: the report /dev/stdout is standard output: use --report - for the block on "
                              "standard output\nUsage: "),
            0u)
      << toStdout.err;
  // The refusal must come before any of the block is written.
  EXPECT_EQ(toStdout.out, "");
  EXPECT_EQ(RunCommand("--report stderr.txt --duplicates name").Exit(), 2) << "standard error's file too";
  const CommandResult device = RunCommand("--report /dev/null --duplicates name");
  EXPECT_EQ(device.Exit(), 3) << "not a regular file, as before";
  EXPECT_EQ(device.err, "kelmo: Cannot write /dev/null: not a regular file\n");

  // KELMO.LST under another name takes no UTF-8 or JSON.
  ASSERT_EQ(RunCommand("--duplicates name").Exit(), 0);
  const std::string listing = ReadBytes("KELMO.LST");
  std::filesystem::create_symlink("KELMO.LST", "alias.txt");
  // A symbolic link can be followed to its name, but a hard link has no other name to find: it is
  // recognised as the same file or not at all. Both must be refused, and the listing must keep its
  // bytes.
  std::filesystem::create_hard_link("KELMO.LST", "hard.txt");
  for (const char* alias : {"alias.txt", "hard.txt"}) {
    const CommandResult json = RunCommand(std::string("--format json --report ") + alias + " --duplicates name");
    EXPECT_EQ(json.Exit(), 2) << alias;
    EXPECT_EQ(json.err.find("kelmo: --format json never goes into KELMO.LST: name another --report file\n"), 0u)
        << json.err;
  }
  EXPECT_EQ(ReadBytes("KELMO.LST"), listing);

  // Nor is a report ever the board's CONFIG.RA, by name or as the file.
  WriteBytes("CONFIG.RA", std::string("\x10\x02", 2));
  std::filesystem::create_hard_link("CONFIG.RA", "settings.lst");
  // The first is the same name in another case, though no file of that spelling exists; the second
  // is another name for the same file.
  for (const char* report : {"config.ra", "settings.lst"}) {
    const CommandResult run = RunCommand(std::string("--report ") + report + " --duplicates name");
    EXPECT_EQ(run.Exit(), 3) << report;
    EXPECT_EQ(run.err, std::string("kelmo: Cannot write ") + report + ": it is the board's CONFIG.RA\n");
  }
  EXPECT_EQ(ReadBytes("CONFIG.RA"), std::string("\x10\x02", 2));
  // Nor a case twin of a board file that a link would make: to the board's own software
  // it is that file.
  std::filesystem::remove("CONFIG.RA");
  // The link points to a name that does not exist, because the board's file is USERS.BBS. Writing
  // through it would make users.bbs beside it, so the target's name must be judged before anything
  // is opened.
  std::filesystem::create_symlink("users.bbs", "twin.lst");
  const CommandResult twin = RunCommand("--report twin.lst --duplicates name");
  EXPECT_EQ(twin.Exit(), 3) << twin.out;
  EXPECT_EQ(twin.err, "kelmo: Cannot write twin.lst: it is a file of the user database\n");
  EXPECT_FALSE(std::filesystem::exists("users.bbs"));
}

// A pattern on standard input is one line of at most 30 characters, read within a bound
// whatever the input holds; a signal ends the wait for it as it ends every other.
TEST(Batch, APatternOnStandardInputIsBoundedAndItsWaitEndsBySignal) {
  TempDir dir;
  WriteDatabase(Board);
  const std::string tooLong = "kelmo: the pattern on standard input is longer than 30 characters\nUsage: kelmo";
  const struct {
    // Length is counted in characters, not bytes: 28 spaces, ü and an asterisk are 30 characters
    // in 31 bytes and are accepted, with status 1 as no name fits. With 29 spaces it is 31
    // characters and too long. The leading spaces do not keep b* from finding Bob.
    std::string input;
    int status;
    std::string err;
  } lines[] = {
      {std::string(28, ' ') + "b*\r\n", 0, ""},  // spaces count, and CR LF does not
      {std::string(28, ' ') + "\xc3\xbc*\n", 1, ""},
      {std::string(31, 'a') + "\n", 2, tooLong},
      {std::string(29, ' ') + "\xc3\xbc*\r\n", 2, tooLong},
      {std::string(300, 'a') + "\n", 2, tooLong},     // past the bound before its end
      {std::string(240, ' ') + "bob\n", 2, tooLong},  // within the bound, yet too long
      {std::string(400, '\xe9'), 2, tooLong},         // no line end and not UTF-8
      {"bob", 0, ""},                                 // the input ends the line
      {"", 2, "kelmo: no pattern on standard input\nUsage: kelmo"},
  };
  for (const auto& line : lines) {
    WriteBytes("pattern.txt", line.input);
    // The block goes to standard output, so that no run here makes the report whose absence is
    // checked at the end.
    const std::string command =
        "env -i " + std::string(KELMO_BINARY) + " --report - --find name - <pattern.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    const std::string err = ReadBytes("stderr.txt");
    // The inputs are told by their size, as some are long and one is not UTF-8.
    EXPECT_EQ(WEXITSTATUS(status), line.status) << line.input.size() << " bytes: " << err;
    EXPECT_EQ(err.substr(0, line.err.size()), line.err) << line.input.size() << " bytes";
  }
  // An endless input is refused at once, as a long line.
  const int zero = std::system(
      ("env -i " + std::string(KELMO_BINARY) + " --find password - </dev/zero >stdout.txt 2>stderr.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(zero), 2);
  EXPECT_EQ(ReadBytes("stderr.txt").substr(0, tooLong.size()), tooLong);
  // A pipe held open, nothing written: the run waits, then ends of the signal it gets.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    // The test keeps the writing end open until the child is gone, otherwise the child would read
    // the end of its input and finish for want of a pattern.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    // Between fork and exec the child makes system calls and little else, and if exec fails it
    // leaves by _exit, so that it neither runs the rest of the tests nor flushes the buffers it
    // inherited.
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::close(input[1]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      std::signal(SIGINT, SIG_DFL);  // as a shell in the foreground leaves it
      ::execl(KELMO_BINARY, KELMO_BINARY, "--find", "password", "-", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the wait
    int status = 0;
    // With WNOHANG a result of 0 means that the child is still running. This shows that the signal
    // below meets a waiting program and not one that had already ended.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "still waiting for the line";
    ::kill(child, signal);
    ::waitpid(child, &status, 0);
    ::close(input[1]);
    // The child must die of the signal itself. An ordinary exit, with whatever status, would not
    // tell the calling shell that the run was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
  }
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
  std::filesystem::remove("stdout.txt");
  std::filesystem::remove("stderr.txt");
}

// The same users written as a 1.x board, a 1.x board with its extension records permuted,
// and 2.x boards with passwords as text and as checksums only.
TEST(Batch, EveryVersionOfTheBoardGivesTheSameReport) {
  TempDir dir;
  // Directory and options of each board. All four are made below with the same number of users and
  // the same seed, so they differ in how the users are stored and not in who they are.
  const std::vector<std::pair<std::string, std::string>> boards = {{"v1", "--version 1"},
                                                                   {"permuted", "--version 1 --permute"},
                                                                   {"v2", "--version 2"},
                                                                   {"checksums", "--version 2 --checksums-only"}};
  std::map<std::string, std::string> reports;
  for (const auto& [name, options] : boards) {
    ASSERT_EQ(
        std::system((std::string(SAMPLE_DB_BINARY) + " --users 2000 --seed 7 --dir " + name + " " + options).c_str()),
        0);
    // Every board is searched in the same order, since the blocks pile up in its KELMO.LST and the
    // files are compared from end to end.
    for (const char* field : {"name", "handle", "password", "phone", "birthdate"}) {
      EXPECT_EQ(RunCommand("--dir " + name + " --duplicates " + field).Exit(), 0) << name << " " << field;
      // A wildcard cannot be tested on a password kept only as a checksum (below).
      if (name != "checksums" || std::string(field) != "password") {
        // Names and passwords are searched for a letter, the other fields for a digit, so that
        // each search has something to find and puts a block into the report.
        const std::string pattern =
            std::string(field) == "name" || std::string(field) == "password" ? "'*A*'" : "'*1*'";
        EXPECT_EQ(RunCommand("--dir " + name + " --find " + field + " " + pattern).Exit(), 0) << name << " " << field;
      }
    }
    // A whole word can be held against a checksum, so this search is run on all four boards. Its
    // status is not asked for: whatever it finds must show alike in the reports.
    RunCommand("--dir " + name + " --find password SECRET");
    // Every block carries the time of its run, which would make the reports differ.
    reports[name] = WithoutDates(ReadBytes(name + "/KELMO.LST"));
  }
  // Compared as a whole, without printing megabytes when they differ.
  EXPECT_TRUE(reports["permuted"] == reports["v1"]) << "every user keeps their own handle and birthdate";
  EXPECT_TRUE(reports["v2"] == reports["v1"]);
  // Only the masks differ where the checksum alone is known: eight asterisks each.
  const auto masksOut = [](std::string report) {
    std::string out;
    for (std::size_t at = 0; at < report.size();) {
      const std::size_t end = report.find("\r\n", at);
      std::string line = report.substr(at, end - at);
      // Cuts the asterisks at the end of a line: a mask of six and one of eight leave the same
      // text. In a line of asterisks alone nothing else is found, npos + 1 is 0 and the whole line
      // goes. The loop relies on the report ending in CR LF, as it steps two bytes past each line
      // end.
      line.erase(line.find_last_not_of('*') + 1);
      out += line + "\n";
      at = end + 2;
    }
    return out;
  };
  std::string v1 = reports["v1"];
  const std::size_t wildcard = v1.find("   Search for: [***] IN Passwords...");
  ASSERT_NE(wildcard, std::string::npos);
  // That block, from its "******" line to the next one (a password mask may end in six asterisks).
  const std::size_t blockStart = v1.rfind("\r\n******\r\n", wildcard) + 2;
  // Both positions lie just after the line break in front of a row of six asterisks, so the block
  // goes with its own first line and the next block keeps its own. The board of checksums was
  // never given that search, and without this cut the two reports could not be equal.
  v1.erase(blockStart, v1.find("\r\n******\r\n", wildcard) + 2 - blockStart);
  EXPECT_TRUE(masksOut(reports["checksums"]) == masksOut(v1));
  EXPECT_NE(reports["checksums"].find("Password:   ********\r\n"), std::string::npos);
  const CommandResult untested = RunCommand("--dir checksums --find password 'sec*'");
  EXPECT_EQ(untested.Exit(), 1);
  // A pattern with a wildcard cannot be compared with a checksum, so all 2000 users go untested.
  // The note keeps the sysop from reading status 1 as proof that nobody has such a password.
  const std::string note =
      "2000 users keep the password only as a checksum: 0 tested as a whole password, 2000 could not be tested";
  EXPECT_EQ(untested.err, "kelmo: " + note + "\n");
  EXPECT_EQ(RunCommand("--dir checksums --quiet --find password 'sec*'").err, "");
  // In JSON, one note object after the hits, also when nothing was found.
  const CommandResult json = RunCommand("--dir checksums --find password 'sec*' --format json");
  EXPECT_EQ(json.out, "{\"kind\": \"note\", \"text\": \"" + note + "\"}\n");
  // An empty pattern counts as a test of the whole password, so here the note's numbers are the
  // other way round: 2000 tested and 0 not.
  const CommandResult blank = RunCommand("--dir checksums --find password '' --format json");
  EXPECT_EQ(blank.Exit(), 0);
  EXPECT_NE(blank.out.find("\n{\"kind\": \"note\", \"text\": \"2000 users keep the password only as a checksum: "
                           "2000 tested as a whole password, 0 could not be tested\"}\n"),
            std::string::npos)
      << "every checksum user matches a blank pattern";
}

// One link out of range on a permuted 1.x board: every other user keeps its own handle,
// and the run says so once.
TEST(Batch, EachLinkIsFollowedOnItsOwn) {
  TempDir dir;
  const std::string make = std::string(SAMPLE_DB_BINARY) + " --users 300 --seed 5 --dir ";
  ASSERT_EQ(std::system((make + "v1").c_str()), 0);
  ASSERT_EQ(std::system((make + "permuted --permute").c_str()), 0);
  std::string users = ReadBytes("permuted/USERS.BBS");
  // The link is two bytes, the low one first: 0x0F + 0x27 * 256 = 15 + 9984 = 9999. The record of
  // user 7 begins at 7 * 158 = 1106, and the extension file has 300 records, so the link points
  // far past its end.
  users[7 * 158 + XiRecordOffset] = '\x0F';  // 9999
  users[7 * 158 + XiRecordOffset + 1] = '\x27';
  WriteBytes("permuted/USERS.BBS", users);
  const auto withoutUserSeven = [](const std::string& json) {
    std::string kept;
    for (std::size_t at = 0, end = 0; at < json.size(); at = end + 1) {
      end = json.find('\n', at);
      const std::string object = json.substr(at, end - at);
      // The comma keeps records 70 to 79 in. Each object must end in a line feed, because the
      // search for the next one starts just after it.
      if (object.find("\"record\": 7,") == std::string::npos) kept += object + "\n";
    }
    return kept;
  };
  // An empty pattern matches everyone, which gives one object for each user, in the same order for
  // both boards. The first board is not permuted and serves as the measure for the other.
  const CommandResult own = RunCommand("--dir v1 --find handle '' --format json");
  const CommandResult linked = RunCommand("--dir permuted --find handle '' --format json");
  ASSERT_EQ(linked.Exit(), 0) << linked.err;
  // Two empty outputs would be equal as well; this makes sure that there was something to compare.
  EXPECT_GT(own.out.size(), 10000u);
  EXPECT_TRUE(withoutUserSeven(linked.out) == withoutUserSeven(own.out)) << "every other user reads its own handle";
  EXPECT_EQ(linked.err.find("kelmo: 1 user has a bad link to USERSXI.BBS (kelmo --check lists them)\n"), 0u)
      << linked.err;
  EXPECT_EQ(RunCommand("--dir permuted --quiet --duplicates birthdate").err, "");
  // The link is bad on this board too, but a search that does not follow links has no reason to
  // speak of it.
  EXPECT_EQ(RunCommand("--dir permuted --duplicates name").err.find("bad link"), std::string::npos)
      << "a name search reads no extension record";
  const CommandResult check = RunCommand("--dir permuted --check");
  EXPECT_NE(check.out.find("extension records: by the links of USERS.BBS, 1 user has a bad link"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("\nbad link: user 7 links to record 9999, past the 300 records of USERSXI.BBS: reads "),
            std::string::npos)
      << check.out;
}

TEST(Batch, CheckTellsWhatItSeesInTheBoard) {
  TempDir dir;
  // The numbers expected below come from these options: 30 users of 1016 bytes are 30480.
  ASSERT_EQ(std::system((std::string(SAMPLE_DB_BINARY) + " --users 30 --dir v2 --version 2 --checksums-only").c_str()),
            0);
  ASSERT_EQ(std::system((std::string(SAMPLE_DB_BINARY) + " --users 30 --dir v1 --permute").c_str()), 0);
  const CommandResult two = RunCommand("--dir v2 --check");
  EXPECT_EQ(two.Exit(), 0);
  EXPECT_EQ(two.out,
            "board: v2\n"
            "version: RemoteAccess 2.x (USERS.BBS 30480 bytes, USERSXI.BBS 6000 bytes; names read as 1.x 0.01, as 2.x "
            "1.00: the names decide, 2.x reads clearly better)\n"
            "users: 30 (records of 1016 bytes)\n"
            "partial record: none\n"
            "deleted: 0 users are marked deleted\n"
            "damaged: 0 records have a length byte beyond its field's capacity, 0 names hold control bytes\n"
            "extension records: none needed (every field is in USERS.BBS)\n"
            "passwords: 0 stored as text, 30 only as checksums, 0 empty\n");
  std::filesystem::remove("v2/USERSXI.BBS");
  // Whether two of the 30 share a birthdate does not matter here, so 0 and 1 are both accepted; 3
  // would mean that the absent file was asked for.
  EXPECT_EQ(RunCommand("--dir v2 --duplicates birthdate").Exit() == 3, false) << "a 2.x board needs no USERSXI.BBS";
  // Cut to whole records of 1.x (192 of them), the names still tell 2.x: every user is found.
  WriteBytes("v2/USERS.BBS", ReadBytes("v2/USERS.BBS").substr(0, 192 * 158));
  // 192 * 158 = 30336 is a whole number of 1.x records, so the size speaks for the wrong version.
  // Read as 2.x it is 29 records, 29464 bytes, and 872 bytes over, which count as user 30.
  const CommandResult cut = RunCommand("--dir v2 --check");
  EXPECT_NE(cut.out.find("version: RemoteAccess 2.x (USERS.BBS 30336 bytes, no USERSXI.BBS; names read as 1.x "),
            std::string::npos)
      << cut.out;
  EXPECT_NE(
      cut.out.find("\nusers: 30 (records of 1016 bytes)\npartial record: the last 872 bytes, counted as a user\n"),
      std::string::npos)
      << cut.out;
  // The user in the cut record is searched like the others, so all 30 names match the empty
  // pattern.
  const CommandResult everyone = RunCommand("--dir v2 --report - --find name ''");
  EXPECT_NE(everyone.err.find("kelmo: 30 matches for [] in Usernames, appended to standard output"), std::string::npos)
      << everyone.err;
  const CommandResult one = RunCommand("--dir v1 --check");
  EXPECT_EQ(one.Exit(), 0);
  EXPECT_NE(one.out.find("extension records: by the links of USERS.BBS"), std::string::npos) << one.out;
  // Damage: a deleted user, a name with an Esc, a length byte of 40 (whose name then takes
  // in the area's zeros), and 100 bytes of "x" at the end, counted as a user.
  std::string users = ReadBytes("v1/USERS.BBS");
  // Record 0 gets the mark of a deleted user.
  users[AttributeOffset] = 1;
  // Record 1: the length byte is at 0, so offset 3 is the third letter of the name.
  users[158 + 3] = '\x1B';
  // Record 2: a name has room for 35 characters, so 40 is beyond it.
  users[2 * 158] = 40;
  WriteBytes("v1/USERS.BBS", users + std::string(100, 'x'));
  // The counts follow from the damage. 30 users and the piece of 100 bytes make 31. The length
  // bytes too large are the 40 of record 2 and the first x of the piece, which is 120. The names
  // with control bytes are that of record 1 with its Esc and that of record 2 with its zeros.
  const CommandResult damaged = RunCommand("--dir v1 --check");
  EXPECT_NE(
      damaged.out.find("users: 31 (records of 158 bytes)\npartial record: the last 100 bytes, counted as a user\n"
                       "deleted: 1 user is marked deleted\n"
                       "damaged: 2 records of USERS.BBS and 0 of USERSXI.BBS have a length byte beyond its field's "
                       "capacity, 2 names hold control bytes\n"),
      std::string::npos)
      << damaged.out;
  // A second USERS.BBS in another case: said once by a batch run, the first in sort order read.
  WriteBytes("v1/users.bbs", "");
  const CommandResult twins = RunCommand("--dir v1 --duplicates name");
  EXPECT_EQ(twins.err, "kelmo: 2 files are USERS.BBS in some case (USERS.BBS, users.bbs): USERS.BBS is read\n");
  // The second file is empty, so finding a duplicate proves that the full one was read. Capitals
  // sort before small letters, which puts USERS.BBS first.
  EXPECT_EQ(twins.Exit(), 0);
  EXPECT_EQ(RunCommand("--dir v1 --quiet --duplicates name").err, "");
  const CommandResult missing = RunCommand("--dir nowhere --check");
  EXPECT_EQ(missing.Exit(), 3);
  // The directory itself holds the boards' directories and no USERS.BBS: the same status as for a
  // directory that does not exist, but another message.
  const CommandResult none = RunCommand("--check");
  EXPECT_EQ(none.Exit(), 3);
  EXPECT_EQ(none.err, "kelmo: USERS.BBS file not found in the current directory\n");
}

TEST(Batch, ASampleBoardOfSecondAccountsMadeForReasons) {
  // The names kept unique as a board keeps them; every second account told with its first,
  // why and what changed, among the caller's pairs.
  TempDir dir;
  ASSERT_EQ(
      std::system((std::string(SAMPLE_DB_BINARY) + " --users 2000 --alts 80 --reasons --seed 3 --dir board").c_str()),
      0);
  std::set<std::pair<long, long>> truth;
  std::istringstream alts(ReadBytes("board/ALTS.TXT"));
  // Each line gives two record numbers. Both must be read before the pair is stored, so a line cut
  // short adds nothing.
  for (long a = 0, b = 0; alts >> a >> b;) truth.insert({a, b});
  std::istringstream why(ReadBytes("board/WHY.TXT"));
  std::set<std::string> reasons;
  std::size_t lines = 0;
  for (std::string line; std::getline(why, line); ++lines) {
    long a = 0, b = 0;
    // The widths of 15 in the format leave room for the zero that ends each text, so a longer word
    // cannot run past its array.
    char reason[16] = "", shares[16] = "";
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld %15s %15s", &a, &b, reason, shares), 4) << line;
    EXPECT_EQ(truth.count({a, b}), 1u) << line;
    EXPECT_TRUE(std::string(shares) == "shares" || std::string(shares) == "name-only") << line;
    reasons.insert(reason);
  }
  EXPECT_EQ(lines, 80u);
  // Every reason must occur among the 80, and no other may.
  EXPECT_EQ(reasons, (std::set<std::string>{"ban", "password", "time"}));
  // Households of two to four: each member's every account is kin to the others', and
  // never to its own caller's.
  std::set<std::pair<long, long>> kin;
  std::istringstream kins(ReadBytes("board/KIN.TXT"));
  // Takes the two numbers and drops up to 16 characters, as far as the line end. Reaching the end
  // of the file while dropping does not count as failing, so a last line without a line end is
  // still kept.
  for (long a = 0, b = 0; kins >> a >> b && kins.ignore(16, '\n');) {
    EXPECT_LT(a, b);
    // No pair may be in both sets: two accounts are either one caller's or those of two people in
    // a household.
    EXPECT_EQ(truth.count({a, b}), 0u) << a << " " << b;
    kin.insert({a, b});
  }
  // The pairs are stored with the smaller number first, so a question in either order has to be
  // turned that way.
  const auto kinTo = [&kin](long x, long y) { return kin.count({std::min(x, y), std::max(x, y)}) == 1; };
  // Set when some a, b and c are all kin to each other. The inner loop starts at the first pair
  // that begins with b and stops when the pairs no longer do, which works because the set is
  // sorted.
  bool three = false;
  for (const auto& [a, b] : kin)
    for (auto c = kin.lower_bound({b, 0}); c != kin.end() && c->first == b; ++c) three |= kinTo(a, c->second);
  EXPECT_TRUE(three) << "a household of three";
  // When a first account is kin to somebody, the second account of that caller must be so too. If
  // 10 and 900 are one caller and 10 is kin to 11, then 11 and 900 must be a pair as well. Each
  // kin pair is tried both ways round, as the caller may be the smaller or the larger number.
  for (const auto& [first, second] : truth)
    for (const auto& [a, b] : kin)
      for (const auto& [member, other] : {std::pair{a, b}, std::pair{b, a}})
        if (member == first && other != second) {
          EXPECT_TRUE(kinTo(second, other)) << second << " " << other;
        }
  const CommandResult names = RunCommand("--dir board --duplicates name");
  // Status 1 means that no two users have the same name, so the second accounts cannot be found by
  // name alone.
  EXPECT_EQ(names.Exit(), 1) << names.out;
  // The same board must still yield suspects, which then rest on other evidence than an equal
  // name.
  EXPECT_EQ(RunCommand("--dir board --report x.lst --suspects").Exit(), 0);
  // With nothing to plant, the reasons are wrong.
  EXPECT_NE(std::system((std::string(SAMPLE_DB_BINARY) + " --reasons --dir other 2>/dev/null").c_str()), 0);
  // The reasons mixed as asked: every second account after a ban, or none; a mix of more
  // than a hundred, or without reasons, is wrong.
  for (const auto& [mix, only] :
       {std::pair{"0,100", "ban"}, std::pair{"100,0", "time"}, std::pair{"0,0", "password"}}) {
    // The mix gives two percentages, for time and then for ban, and password takes what is left:
    // 0,0 leaves every account to password.
    const std::string made = "mix" + std::string(only);
    ASSERT_EQ(std::system(
                  (std::string(SAMPLE_DB_BINARY) + " --users 1000 --alts 40 --reasons --mix " + mix + " --dir " + made)
                      .c_str()),
              0);
    std::istringstream mixed(ReadBytes(made + "/WHY.TXT"));
    std::size_t of = 0;
    // The spaces on both sides make the reason a word of its own in the line.
    for (std::string line; std::getline(mixed, line); ++of)
      EXPECT_NE(line.find(std::string(" ") + only + " "), std::string::npos) << line;
    EXPECT_EQ(of, 40u) << mix;
  }
  // A caller's next second account: at 100 every other one is made after a ban from the
  // first account the one before was made from, the two of one caller in the truth.
  ASSERT_EQ(std::system(
                (std::string(SAMPLE_DB_BINARY) + " --users 1000 --alts 40 --reasons --again 100 --dir again").c_str()),
            0);
  std::set<std::pair<long, long>> againTruth;
  std::istringstream againAlts(ReadBytes("again/ALTS.TXT"));
  for (long a = 0, b = 0; againAlts >> a >> b;) againTruth.insert({a, b});
  std::istringstream again(ReadBytes("again/WHY.TXT"));
  std::vector<std::pair<long, long>> made;
  for (std::string line; std::getline(again, line);) {
    long a = 0, b = 0;
    char reason[16] = "";
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld %15s", &a, &b, reason), 3) << line;
    // The lines come in twos. After one for the accounts 12 and 900, the next must name 12 again
    // with a new account, say 901, and the reason ban; 900 and 901 are then the same caller's too
    // and must be a pair in the truth.
    if (made.size() % 2 == 1) {
      EXPECT_EQ(a, made.back().first) << line;
      EXPECT_EQ(std::string(reason), "ban") << line;
      EXPECT_EQ(againTruth.count({made.back().second, b}), 1u) << line;
    }
    made.emplace_back(a, b);
  }
  EXPECT_EQ(made.size(), 40u);
  // In order: a mix of more than a hundred, a mix with one number, a mix without reasons, a second
  // round without reasons, and a percentage above a hundred.
  for (const char* wrong : {"--alts 40 --reasons --mix 60,50", "--alts 40 --reasons --mix 60", "--alts 40 --mix 40,30",
                            "--alts 40 --again 20", "--alts 40 --reasons --again 101"})
    EXPECT_EQ(WEXITSTATUS(std::system(
                  (std::string(SAMPLE_DB_BINARY) + " --users 1000 " + wrong + " --dir wrong 2>/dev/null").c_str())),
              2)
        << wrong;
}

TEST(Batch, SuspectsOnAPlantedBoard) {
  TempDir dir;
  ASSERT_EQ(std::system((std::string(SAMPLE_DB_BINARY) + " --users 3000 --alts 60 --seed 9 --dir board").c_str()), 0);
  const CommandResult found = RunCommand("--dir board --suspects");
  EXPECT_EQ(found.Exit(), 0) << found.err;
  EXPECT_EQ(found.out.rfind("kelmo: ", 0), 0u);
  EXPECT_NE(found.out.find(" suspect groups of "), std::string::npos) << found.out;
  EXPECT_NE(found.out.find(" users in board, appended to board/KELMO.LST\n"), std::string::npos) << found.out;
  const std::string report = ReadBytes("board/KELMO.LST");
  // The title stands once at the top, as the run made the report, and the first block follows
  // after an empty line.
  EXPECT_EQ(report.find("RA USERS.BBS KELMO List\r\n======================================\r\n\r\n******\r\n"), 0u);
  EXPECT_NE(report.find("\r\n  Likely Same Caller\r\n\r\nGroup 1: "), std::string::npos);
  // Every true pair the board was planted with, and few others.
  std::set<std::pair<long, long>> truth, reported;
  std::istringstream alts(ReadBytes("board/ALTS.TXT"));
  for (long a = 0, b = 0; alts >> a >> b;) truth.insert({a, b});
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    long a = 0, b = 0;
    // Only the line that heads a compared pair begins with a record number; the evidence below it
    // begins with a weight and is passed over. A pair joined through a third user has such a line
    // too and counts as reported.
    if (std::sscanf(line.c_str(), "   #%ld ~ #%ld", &a, &b) == 2) reported.insert({a, b});
  }
  std::size_t right = 0;
  for (const auto& pair : reported) right += truth.count(pair);
  // Written with whole numbers: nine tenths of the planted pairs must be found, which for 60 pairs
  // means 54. The next line asks the same share of the reported pairs to be true ones, so neither
  // silence nor naming everybody can pass.
  EXPECT_GE(right * 10, truth.size() * 9) << right << " of " << truth.size() << " planted pairs";
  EXPECT_GE(right * 10, reported.size() * 9) << right << " of " << reported.size() << " reported pairs";
  // The same board gives the same block, dates aside.
  ASSERT_EQ(RunCommand("--dir board --report again.lst --suspects").Exit(), 0);
  ASSERT_EQ(RunCommand("--dir board --report again2.lst --suspects").Exit(), 0);
  // Two new files, so each holds the title and one block. A result that hung on the order of a
  // hash or of threads would differ here.
  EXPECT_EQ(WithoutDates(ReadBytes("again.lst")), WithoutDates(ReadBytes("again2.lst")));
  // None above a high threshold: status 1; a wrong threshold: status 2.
  const CommandResult none = RunCommand("--dir board --suspects --min-score 999");
  // No hit is no error: the status is that of a search without matches. A threshold that is no
  // number, or one given to another search, is a wrong command line.
  EXPECT_EQ(none.Exit(), 1);
  EXPECT_EQ(none.out, "kelmo: no suspects found\n");
  EXPECT_EQ(RunCommand("--dir board --suspects --min-score lots").Exit(), 2);
  EXPECT_EQ(RunCommand("--dir board --duplicates name --min-score 3").Exit(), 2);
}

TEST(Batch, SuspectsOutOfMemoryNameTheBoardsUsers) {
#ifdef KELMO_SANITIZED
  // The sanitizer reserves its own large stretch of addresses at the start, so the program would
  // fail before it read a user.
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  TempDir dir;
  // Forty million users, sparse, and too little address space for their names.
  WriteBytes("USERS.BBS", "");
  // 158 * 40000000 is 6320000000, more than 32 bits hold, hence the ULL. Resizing writes no data,
  // so the file takes next to no room on the disk.
  std::filesystem::resize_file("USERS.BBS", 158ULL * 40000000);
  // The limit is in units of 1024 bytes: 262144 of them are 256 MiB, less than seven bytes for
  // each of the 40000000 users. The message must give the number of users, not just say that
  // memory ran out.
  const int status = std::system(("sh -c 'ulimit -v 262144; exec env -i " + std::string(KELMO_BINARY) +
                                  " --suspects </dev/null >out.txt 2>err.txt'")
                                     .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadBytes("err.txt"), "kelmo: Not enough memory for 40000000 users\n");
#endif
}

TEST(Batch, TheLikelySameCallerBlockKeepsItsLinesWithin100Characters) {
  // Fields as long as the board holds them: names and towns of 35 and 25 characters,
  // phones of 15; the evidence that quotes them both is cut, the users' lines are whole.
  std::vector<FixtureUser> board = CallersBoard();
  // The full lengths of both fields. The second user's name differs in its last letter alone, so
  // the two are alike enough to be compared and both names are quoted in the evidence.
  const std::string name(35, 'N'), town(25, 'T');
  board.push_back({name, town, "longpass", "(503)-555-12345", "(503)-555-12346", std::string(35, 'H'), "03-25-78"});
  board.push_back({std::string(34, 'N') + "M", town, "longpass", "(503)-555-12345", "(503)-555-12346",
                   std::string(35, 'H'), "03-25-78"});
  WriteDatabase(board);
  // A threshold of 0 lets weaker pairs in as well, so that more kinds of lines are measured.
  const CommandResult text = RunCommand("--report - --suspects --min-score 0");
  ASSERT_EQ(text.Exit(), 0) << text.err;
  std::size_t longest = 0;
  bool sawTown = false;
  for (std::size_t at = 0; at < text.out.size();) {
    const std::size_t end = text.out.find("\r\n", at);
    const std::string line = text.out.substr(at, end - at);
    longest = std::max(longest, line.size());
    sawTown |= line.find("; " + town) != std::string::npos;
    // The last line may lack its line end; then the loop stops instead of stepping past the text.
    at = end == std::string::npos ? text.out.size() : end + 2;
  }
  EXPECT_LE(longest, 100u) << text.out;
  // Without this the limit could be kept by a report in which the long users never appear. The
  // whole town must be there, which shows that a user's own line is not cut.
  EXPECT_TRUE(sawTown) << "a user's line of phones, birthdate and town: " << text.out;
}

TEST(Batch, TheLikelySameCallerBlockAndItsObjects) {
  TempDir dir;
  // The board begins with 40 strangers, so the callers who belong together are records 40 to 44.
  WriteDatabase(CallersBoard());
  const CommandResult text = RunCommand("--report - --suspects --min-score 3");
  EXPECT_EQ(text.Exit(), 0) << text.err;
  EXPECT_EQ(text.err, "kelmo: 2 suspect groups of 5 users in the current directory, appended to standard output\n");
  // The groups stand in order of their strongest pair, and the evidence in order of weight. A
  // score is not the plain sum of the weights shown: those of #43 and #44 add up to 48.9 beside a
  // score of 43.4. The pair joined through #41 has the lower of its two links, 17.7 and not 38.3.
  EXPECT_EQ(WithoutDates(text.out),
            WithoutDates("******\r\n12-24-2026  17:45:26\r\n  Likely Same Caller\r\n\r\n"
                         "Group 1: 2 users, strongest pair 43.4\r\n"
                         " Rec # 43      Ingrid Solberg\r\n"
                         "               phones 47-2233-4455 / -; born 11-30-81; Bergen\r\n"
                         " Rec # 44      Nils Hauge\r\n"
                         "               phones - / 47-2233-4455; born 11-30-81; Oslo\r\n"
                         "   #43 ~ #44  score 43.4\r\n"
                         "      +17.2  handle Ingrid Solberg = name of #43\r\n"
                         "      +13.2  birthdate 11-30-81 = 11-30-81\r\n"
                         "      +11.8  same password\r\n"
                         "       +9.8  phone 47-2233-4455 = 47-2233-4455\r\n"
                         "       -1.2  locations Bergen / Oslo\r\n"
                         "       -1.9  names Ingrid Solberg / Nils Hauge\r\n\r\n"
                         "Group 2: 3 users, strongest pair 38.3\r\n"
                         " Rec # 40      Wilbur Q. Pennington\r\n"
                         "               phones 503-555-1234 / -; born 03-25-78; Salem\r\n"
                         " Rec # 41      PENNINGTON, WILBUR\r\n"
                         "               phones - / 5551234; born 25-03-78; Salem\r\n"
                         " Rec # 42      Will Penington\r\n"
                         "               phones - / -; born 25-03-78; Salem\r\n"
                         "   #41 ~ #42  score 38.3\r\n"
                         "      +16.6  handle Wib = Wib\r\n"
                         "      +13.2  birthdate 25-03-78 = 25-03-78\r\n"
                         "      +11.8  same password\r\n"
                         "       +4.0  location Salem\r\n"
                         "       -1.9  names PENNINGTON, WILBUR / Will Penington\r\n"
                         "   #40 ~ #41  score 17.7\r\n"
                         "      +10.4  birthdate 03-25-78 = 25-03-78 (day and month swapped)\r\n"
                         "       +6.6  name Wilbur Q. Pennington ~ PENNINGTON, WILBUR (an initial for a name)\r\n"
                         "       -0.2  handles Penny / Wib\r\n"
                         "       -0.2  other passwords\r\n"
                         "       -0.6  phone 503-555-1234 = 5551234 (as in a household)\r\n"
                         "       -0.7  location Salem (as in a household)\r\n"
                         // One caller behind #40 and #41 and behind #41 and #42: #40 and #42 too.
                         "   #40 ~ #42  score 17.7 through #41\r\n"
                         "      +38.3  #41 ~ #42 as compared\r\n"
                         "      +17.7  #40 ~ #41 as compared\r\n\r\n"));
  const CommandResult json = RunCommand("--format json --suspects --min-score 3");
  // Builds the object of one user as the program writes it, in its order of keys and with its
  // spaces, because the output is compared as text and not as parsed JSON.
  const auto user = [](int record, const char* name, const char* handle, const char* location, const char* data,
                       const char* home, const char* birth) {
    return "{\"record\": " + std::to_string(record) + ", \"name\": \"" + name + "\", \"handle\": \"" + handle +
           "\", \"location\": \"" + location + "\", \"data_phone\": \"" + data + "\", \"home_phone\": \"" + home +
           "\", \"birthdate\": \"" + birth + "\", \"deleted\": false}";
  };
  const std::string wilbur = user(40, "Wilbur Q. Pennington", "Penny", "Salem", "503-555-1234", "", "03-25-78"),
                    pennington = user(41, "PENNINGTON, WILBUR", "Wib", "Salem", "", "5551234", "25-03-78"),
                    will = user(42, "Will Penington", "Wib", "Salem", "", "", "25-03-78"),
                    ingrid = user(43, "Ingrid Solberg", "Ice", "Bergen", "47-2233-4455", "", "11-30-81"),
                    nils = user(44, "Nils Hauge", "Ingrid Solberg", "Oslo", "", "47-2233-4455", "11-30-81");
  // Each piece of evidence an object: its field, its kind, its weight and its words.
  const auto said = [](const char* field, const char* kind, const char* weight, const char* text) {
    return std::string("{\"field\": \"") + field + "\", \"kind\": \"" + kind + "\", \"weight\": " + weight +
           ", \"text\": \"" + text + "\"}";
  };
  // The text block gathers pairs under their group; here each pair is an object of its own that
  // repeats its group number and its users whole. A reader can so take each line by itself. The
  // key through appears on the joined pair and on none of the compared ones.
  EXPECT_EQ(
      json.out,
      "{\"kind\": \"suspect\", \"records\": [43, 44], \"score\": 43.4, \"group\": 1, \"evidence\": [" +
          said("handle-name", "equal", "17.2", "handle Ingrid Solberg = name of #43") + ", " +
          said("birthdate", "equal", "13.2", "birthdate 11-30-81 = 11-30-81") + ", " +
          said("password", "equal", "11.8", "same password") + ", " +
          said("phone", "equal", "9.8", "phone 47-2233-4455 = 47-2233-4455") + ", " +
          said("location", "apart", "-1.2", "locations Bergen / Oslo") + ", " +
          said("name", "apart", "-1.9", "names Ingrid Solberg / Nils Hauge") + "], \"users\": [" + ingrid + ", " +
          nils + "]}\n" +
          "{\"kind\": \"suspect\", \"records\": [41, 42], \"score\": 38.3, \"group\": 2, \"evidence\": [" +
          said("handle", "equal", "16.6", "handle Wib = Wib") + ", " +
          said("birthdate", "equal", "13.2", "birthdate 25-03-78 = 25-03-78") + ", " +
          said("password", "equal", "11.8", "same password") + ", " +
          said("location", "equal", "4.0", "location Salem") + ", " +
          said("name", "apart", "-1.9", "names PENNINGTON, WILBUR / Will Penington") + "], \"users\": [" + pennington +
          ", " + will + "]}\n" +
          "{\"kind\": \"suspect\", \"records\": [40, 41], \"score\": 17.7, \"group\": 2, \"evidence\": [" +
          said("birthdate", "swapped", "10.4", "birthdate 03-25-78 = 25-03-78 (day and month swapped)") + ", " +
          said("name", "initial", "6.6", "name Wilbur Q. Pennington ~ PENNINGTON, WILBUR (an initial for a name)") +
          ", " + said("handle", "apart", "-0.2", "handles Penny / Wib") + ", " +
          said("password", "apart", "-0.2", "other passwords") + ", " +
          said("phone", "alike", "-0.6", "phone 503-555-1234 = 5551234 (as in a household)") + ", " +
          said("location", "equal", "-0.7", "location Salem (as in a household)") + "], \"users\": [" + wilbur + ", " +
          pennington + "]}\n" +
          "{\"kind\": \"suspect\", \"records\": [40, 42], \"score\": 17.7, \"through\": 41, \"group\": 2, "
          "\"evidence\": [" +
          said("link", "through", "38.3", "#41 ~ #42 as compared") + ", " +
          said("link", "through", "17.7", "#40 ~ #41 as compared") + "], \"users\": [" + wilbur + ", " + will + "]}\n");
  EXPECT_EQ(json.out.find("tiger"), std::string::npos) << "never a password";
}

TEST(Batch, FormatsForReadingAndForScripts) {
  TempDir dir;
  WriteDatabase(Board);
  // JSON Lines: one object a hit, the password never.
  const CommandResult json = RunCommand("--format json --duplicates name");
  EXPECT_EQ(json.Exit(), 0);
  EXPECT_EQ(json.out,
            "{\"kind\": \"duplicate\", \"field\": \"name\", \"records\": [0, 2], \"users\": ["
            "{\"record\": 0, \"name\": \"Alice Smith\", \"handle\": \"Ally\", \"location\": \"Springfield\", "
            "\"data_phone\": \"555-1234\", \"home_phone\": \"800 555-1234\", \"birthdate\": \"01-02-70\", "
            "\"deleted\": false}, "
            "{\"record\": 2, \"name\": \"Alice Smith\", \"handle\": \"Al2\", \"location\": \"Here\", "
            "\"data_phone\": \"\", \"home_phone\": \"5551234\", \"birthdate\": \"05-05-55\", \"deleted\": false}]}\n");
  // Without --report the objects go to standard output, so the summary has to go to standard
  // error, or a script would find a line that is no JSON.
  EXPECT_EQ(json.err, "kelmo: 1 duplicate pair in Usernames, appended to standard output\n");
  const CommandResult match = RunCommand("--format json --find password 'sec*'");
  // The pattern is itself part of a password, so it is masked with one asterisk for each
  // character.
  EXPECT_NE(match.out.find("{\"kind\": \"match\", \"field\": \"password\", \"pattern\": \"****\", \"record\": 0, "),
            std::string::npos)
      << match.out;
  EXPECT_EQ(match.out.find("secret"), std::string::npos);
  // UTF-8: the text block itself, line ends LF.
  const CommandResult text = RunCommand("--report - --find name 'alice*'");
  const CommandResult utf8 = RunCommand("--format utf8 --find name 'alice*'");
  std::string dos;  // the UTF-8 lines with CR LF again, to set the dates aside as in the text
  for (const char c : utf8.out) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(utf8.out.find('\r'), std::string::npos);
  EXPECT_EQ(WithoutDates(dos), WithoutDates(text.out));
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST")) << "utf8 and json never go into the report";
  // A file of its own, appended to; never KELMO.LST.
  EXPECT_EQ(RunCommand("--format json --report hits.json --duplicates name").Exit(), 0);
  EXPECT_EQ(RunCommand("--format json --report hits.json --duplicates name").Exit(), 0);
  // The second run adds the same line again: the file is appended to and gets no title, so that
  // each line stays an object.
  EXPECT_EQ(ReadBytes("hits.json"), json.out + json.out);
  // The name is refused in lower case as well, and although no such file exists here: it is the
  // name that counts.
  const CommandResult refused = RunCommand("--format utf8 --report kelmo.lst --duplicates name");
  EXPECT_EQ(refused.Exit(), 2);
  EXPECT_NE(refused.err.find("never goes into KELMO.LST"), std::string::npos) << refused.err;
  EXPECT_EQ(RunCommand("--format xml --duplicates name").Exit(), 2);
  // A format without a search is a wrong command line, as it does not start the full screen
  // either.
  EXPECT_EQ(RunCommand("--format json").Exit(), 2);
}

// The stored bytes as UTF-8, by a table of their own: controls stay what they are (JSON
// escapes them; its reader gives them back).
std::string FromCp437(const std::string& stored) {
  const std::map<unsigned char, std::string> letters = {{0x81, "ü"}, {0x94, "ö"}, {0x9A, "Ü"}, {0xB3, "│"},
                                                        {0xBB, "╗"}, {0xC9, "╔"}, {0xCD, "═"}};
  std::string out;
  for (const char c : stored) {
    // A plain char may be signed; without the cast 0x81 could be negative, pass as less than 0x80
    // and never reach the table.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      const auto found = letters.find(byte);
      // The table holds just the letters that this test stores. One that is missing gives a text
      // which makes the comparison fail, so a new letter in the board cannot slip through
      // untested.
      out += found == letters.end() ? std::string("(byte missing from the table)") : found->second;
    }
  }
  return out;
}

TEST(Batch, JsonHoldsEachLetterOnceAndEveryControlEscaped) {
  TempDir dir;
  std::vector<FixtureUser> board = CallersBoard();
  board.resize(40);  // the strangers
  // The fields hold what a writer of JSON can get wrong: quotes, a backslash in front of a control
  // byte, DEL, an Esc as the last byte, and letters and frame signs above 0x7F.
  const FixtureUser juergen = {"J\x81rgen \"Mo\" M\x94ller\\\x01",
                               "K\x94ln \xC9\xCD\xBB\x7F",
                               "zebra",
                               "221-555-1234",
                               "",
                               "\xB3Mo\xB3\x1B",
                               "03-25-78"};
  FixtureUser again = juergen;
  again.dataPhone = "";
  // The same number as the first user's, moved to the other phone and without its dashes.
  again.homePhone = "2215551234";
  // The e is written as \x65, because a plain e after \x94 would be taken as a further digit of
  // the escape. The handle ends in a backslash, which would swallow the closing quote if it were
  // not escaped.
  again.handle = "M\x94\x65\\";
  board.push_back(juergen);
  board.push_back(again);
  WriteDatabase(board);
  const auto checkUser = [&](const JsonValue& user, const std::string& label) {
    // The reader keeps numbers as floating point, so the record is rounded back before it is used
    // as an index. The check after it stops the lambda, not the test, for a number that would lie
    // outside the two added users.
    const long record = std::lround(user["record"].number);
    ASSERT_TRUE(record == 40 || record == 41) << label;
    const FixtureUser& stored = board[static_cast<std::size_t>(record)];
    EXPECT_EQ(user["name"].text, FromCp437(stored.name)) << label;
    EXPECT_EQ(user["handle"].text, FromCp437(stored.handle)) << label;
    EXPECT_EQ(user["location"].text, FromCp437(stored.location)) << label;
    EXPECT_EQ(user["home_phone"].text, stored.homePhone) << label;
  };
  const struct {
    const char* arguments;
    const char* kind;
    // Two users match the pattern, one object each; the other searches report both users in one
    // object.
    std::size_t objects;
  } runs[] = {
      {"--find name 'jürgen*'", "match", 2},
      {"--duplicates name", "duplicate", 1},
      {"--suspects --min-score 3", "suspect", 1},
  };
  for (const auto& run : runs) {
    const std::string label = run.arguments;
    const CommandResult out = RunCommand(std::string("--format json ") + run.arguments);
    ASSERT_EQ(out.Exit(), 0) << label << ": " << out.err;
    EXPECT_EQ(RunCommand(std::string("--format json --report hits.json ") + run.arguments).Exit(), 0) << label;
    EXPECT_EQ(ReadBytes("hits.json"), out.out) << label << ": the same bytes to a file";
    // A report is appended to, so a file left over would add this run's lines to those of the
    // next.
    std::filesystem::remove("hits.json");
    EXPECT_NE(out.out.find("\\u0001"), std::string::npos) << label << ": controls escaped";
    std::string error;
    const auto lines = ParseJsonLines(out.out, &error);
    // The test must stop here, since everything below reads the parsed lines.
    ASSERT_TRUE(lines) << label << ": " << error << "\n" << out.out;
    ASSERT_EQ(lines->size(), run.objects) << label << "\n" << out.out;
    for (const JsonValue& line : *lines) {
      EXPECT_EQ(line["kind"].text, run.kind) << label;
      // A match has one user and a pair has a list of them. For the key that a line lacks there is
      // no object here and no item in the loop below, so both shapes go through the same check.
      if (line["user"].kind == JsonValue::Kind::Object) checkUser(line["user"], label);
      for (const JsonValue& user : line["users"].items) checkUser(user, label);
    }
    const JsonValue& first = lines->front();
    if (std::string(run.kind) == "match") {
      // The pattern is given in UTF-8 and turned into capitals, and this includes the ü.
      EXPECT_EQ(first["pattern"].text, "JÜRGEN*");
    }
    if (std::string(run.kind) == "suspect") {
      std::string evidence;
      for (const JsonValue& item : first["evidence"].items) evidence += item["text"].text + "; ";
      // The evidence is the text block's phrase: its controls are shown as '?'.
      EXPECT_NE(evidence.find("name Jürgen \"Mo\" Möller\\?"), std::string::npos) << evidence;
      EXPECT_NE(evidence.find("location Köln ╔═╗?"), std::string::npos) << evidence;
    }
  }
  // The text block in UTF-8 shows the controls as '?'.
  const CommandResult utf8 = RunCommand("--format utf8 --find name 'jürgen*'");
  EXPECT_NE(utf8.out.find("Jürgen \"Mo\" Möller\\?"), std::string::npos) << utf8.out;
}

TEST(Batch, ExtensionFileAndEmptyDatabase) {
  TempDir dir;
  // The second argument leaves USERSXI.BBS out.
  WriteDatabase(Board, false);
  EXPECT_EQ(RunCommand("--duplicates name").Exit(), 0) << "a name run goes on without USERSXI.BBS";
  const CommandResult phones = RunCommand("--duplicates phone");
  // The search for phones needs the absent file and stops with an error, rather than reporting
  // that nobody shares one.
  EXPECT_EQ(phones.Exit(), 3);
  EXPECT_EQ(phones.err, "kelmo: USERSXI.BBS file not found in the current directory\n");
  WriteBytes("USERS.BBS", "");
  const CommandResult empty = RunCommand("--find name '*'");
  // A user file of no bytes is a board without users: the search runs and finds nothing, so the
  // status is 1 and not 3, although USERSXI.BBS is still absent.
  EXPECT_EQ(empty.Exit(), 1);
  EXPECT_EQ(empty.out, "kelmo: no records found\n");
}

TEST(Batch, AFileSizeLimitIsAWriteErrorAndLeavesWholeGroups) {
  TempDir dir;
  WriteLargeBoard(20000, 2);
  // The limit stands in for a full disk and strikes in the middle of the report, as 20000 users
  // with a pair in every two give far more text than eight blocks.
  const int status = std::system(
      ("sh -c 'ulimit -f 8; exec " + std::string(KELMO_BINARY) + " --duplicates name </dev/null >out.txt 2>err.txt'")
          .c_str());
  // By default the signal SIGXFSZ kills a program at its file-size limit. The run has to survive
  // it to see the write fail, say why and cut the report back to a whole group.
  ASSERT_TRUE(WIFEXITED(status)) << "not killed by SIGXFSZ: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadBytes("err.txt"), "kelmo: Cannot write KELMO.LST: File too large\n");
  // Made by the run: kept only with whole groups in it, never left empty.
  if (std::filesystem::exists("KELMO.LST")) {
    EXPECT_TRUE(OnlyWholeGroups(ReadBytes("KELMO.LST")));
    EXPECT_GT(std::filesystem::file_size("KELMO.LST"), 0u);
    // Shells count the blocks of ulimit as 512 or 1024 bytes; the larger one is the bound for
    // both.
    EXPECT_LE(std::filesystem::file_size("KELMO.LST"), 8u * 1024);
  }
}

TEST(Batch, TheBlockAloneOnStandardOutput) {
  TempDir dir;
  WriteDatabase(Board);
  const CommandResult result = RunCommand("--report - --duplicates name");
  EXPECT_EQ(result.Exit(), 0);
  EXPECT_EQ(result.err, "kelmo: 1 duplicate pair in Usernames, appended to standard output\n");
  const ReportContents report = ReadReport(result.out);
  EXPECT_FALSE(report.title) << "the block alone";
  ASSERT_EQ(report.blocks.size(), 1u);
  // Records 0 and 2 are the two called Alice Smith.
  EXPECT_EQ(GroupIndexes(report.blocks[0]), (std::vector<std::vector<std::int32_t>>{{0, 2}}));
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
  // A reader that stops early: the status says so, nothing else does.
  WriteLargeBoard(400000, 2);
  // The board must yield more text than a pipe holds. Otherwise the program would have written
  // everything before head went away, and no write would fail.
  const std::string script = "env -i " + std::string(KELMO_BINARY) +
                             " --report - --duplicates name </dev/null 2>err.txt | head -c 10 >/dev/null";
  // popen starts sh, but PIPESTATUS belongs to bash, so bash is called by name. The single quotes
  // keep sh from expanding it. Element 0 is the status of kelmo; without it the pipe would give
  // that of head.
  FILE* shell = ::popen(("bash -c '" + script + "; exit ${PIPESTATUS[0]}'").c_str(), "r");
  const int piped = ::pclose(shell);
  // A program killed by the broken pipe would show as 128 + 13 = 141, so a 3 means that it met the
  // failed write and ended by itself.
  EXPECT_EQ(WEXITSTATUS(piped), 3);
  EXPECT_EQ(ReadBytes("err.txt"), "");
}

TEST(Batch, AReaderThatStopsEarlyTakesTheProgressLineAway) {
  TempDir dir;
  WriteLargeBoard(100000, 2);
  // Standard error is the terminal, so the progress line is drawn there; the pager quits.
  const std::string script = std::string(KELMO_BINARY) +
                             " --report - --duplicates name </dev/null | head -c 10 >/dev/null; "
                             "echo status=${PIPESTATUS[0]}";
  // The terminal starts bash and not the program, since the pipe and the status of its first
  // command are both needed.
  PtyTerminal terminal(25, 80, {"/bin/bash", "-c", script}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("status=", 30000)) << terminal.ScreenText();
  terminal.Settle();
  // The status is echoed to wherever the cursor was left. To stand at the start of the first row,
  // with nothing else on it, it needs the progress line wiped and the cursor back at the left
  // edge.
  EXPECT_EQ(terminal.Row(1).substr(0, 8), "status=3") << terminal.ScreenText();
  EXPECT_EQ(terminal.ScreenText().find("kelmo:"), std::string::npos) << terminal.ScreenText();
}

TEST(Batch, TerminateMidRunLeavesWholeGroupsAndEndsOfTheSignal) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // A new directory for each signal, because the loop below takes the appearance of KELMO.LST as
    // the sign that this run is at work.
    TempDir dir;
    WriteLargeBoard(2000000, 4);  // a pair every four users: a pass long enough to be stopped
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::execl(KELMO_BINARY, KELMO_BINARY, "--duplicates", "name", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Into the pass: the report is opened at the first group, early in a long pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop also ends at the deadline, so a program that never opens its report fails the test
    // instead of hanging it.
    while (std::chrono::steady_clock::now() < deadline && !std::filesystem::exists("KELMO.LST"))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The status must show death by the signal, although the program first had to bring the report
    // to the end of a whole group.
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    const std::string report = ReadBytes("KELMO.LST");
    // On failure the last 300 bytes are enough, since a group cut short would be at the end of a
    // report that may be very large.
    EXPECT_TRUE(OnlyWholeGroups(report)) << report.substr(report.size() > 300 ? report.size() - 300 : 0);
    const ReportContents contents = ReadReport(report);
    ASSERT_EQ(contents.blocks.size(), 1u) << "signal " << signal;
    // 2000000 users with a pair in every four make 500000 pairs. A count that reached this bound
    // would mean that the signal came too late, and the test would have shown nothing about
    // stopping in the middle.
    EXPECT_LT(contents.blocks[0].pieces.size(), 499999u) << "stopped before the end";
  }
}

}  // namespace
}  // namespace kelmo::test
