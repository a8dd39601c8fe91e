// One report shared by several runs: cron beside the sysop, two scripts at once, a report
// that is really the database, a run killed mid-write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/fixture_db.h"
#include "support/report_reader.h"

namespace kelmo::test {
namespace {

// A child process by its pid. Wait blocks until the child ends and reaps it, so it is called once
// for each run; the result is the raw wait status, to be read with ExitOf or the W macros.
struct Started {
  pid_t pid;
  int Wait() const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

// kelmo with these arguments, standard input empty, standard error to `errFile`; before
// exec, `prepare` runs in the child (limits, signal dispositions).
Started Start(const std::vector<std::string>& arguments, const std::string& errFile = "/dev/null",
              void (*prepare)() = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened for both reading and writing because the one descriptor serves as standard input and
    // as standard output.
    const int null = ::open("/dev/null", O_RDWR);
    // O_TRUNC empties the file at each start, so a test can use one name again and compare the
    // whole content with what the latest run said.
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // Comes after the redirections, so that prepare can undo them, as the test that closes
    // descriptors 0 to 2 does. Limits and ignored signals set here last through exec.
    if (prepare) prepare();
    std::vector<char*> argv{const_cast<char*>(KELMO_BINARY)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KELMO_BINARY, argv.data());
    ::_exit(127);
  }
  return {pid};
}

// A run ended by a signal gives -1, which matches no exit code, so a killed run cannot pass for
// one that exited with 0 or 3.
int ExitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The report's lock, held by this test as another run would hold it.
class HeldLock {
 public:
  // O_CREAT lets the lock be taken before there is a report. O_CLOEXEC matters because an flock
  // belongs to the open file, which a forked child shares: a run started under the lock would
  // otherwise keep it through exec, and Release would not free it.
  explicit HeldLock(const char* path) : fd(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644)) { ::flock(fd, LOCK_EX); }
  ~HeldLock() { Release(); }
  // Closing the descriptor gives up the lock. Setting it to -1 lets the destructor follow an
  // explicit Release without closing a number that may by then belong to another file.
  void Release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

 private:
  int fd;
};

// The condition is tested before the clock, so one that already holds succeeds at once, whatever
// the timeout.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Handed out in turn by k % 4: two runs take the first two rows, ten runs take the first two rows
// three times and the last two twice.
const std::vector<std::vector<std::string>> MixedRuns = {
    {"--find", "name", ""},
    {"--duplicates", "name"},
    {"--find", "name", "*8"},
    {"--find", "name", "pair 1*"},
};

TEST(SharedReport, ConcurrentRunsLeaveOneTitleAndWholeBlocksOfTheirOwn) {
  TempDir dir;
  // 16,000 named users: each listing block is megabytes, written in many pieces.
  WriteLargeBoard(32000, 2);
  // How the runs interleave depends on timing, so the pair is tried three times before the crowd
  // of ten.
  for (const int runs : {2, 2, 2, 10}) {
    std::filesystem::remove("KELMO.LST");
    std::vector<Started> started;
    // All runs are started before the first is waited for; waiting inside this loop would run them
    // one after another and test nothing shared.
    for (std::size_t k = 0; k < static_cast<std::size_t>(runs); ++k) started.push_back(Start(MixedRuns[k % 4]));
    for (const Started& run : started) EXPECT_EQ(ExitOf(run.Wait()), 0) << runs << " runs";
    const std::string report = ReadBytes("KELMO.LST");
    // An empty string is the good result here; anything else is printed as the reason for the
    // failure.
    EXPECT_EQ(BlocksOfSeparateRuns(report), "") << runs << " runs";
    const ReportContents contents = ReadReport(report);
    EXPECT_TRUE(contents.title);
    EXPECT_EQ(contents.blocks.size(), static_cast<std::size_t>(runs));
  }
}

TEST(SharedReport, ABatchRunWaitsForTheLockSaysSoOnceAndEndsCleanlyOnASignal) {
  TempDir dir;
  WriteLargeBoard(2000, 2);
  WriteBytes("KELMO.LST", "");
  {
    HeldLock other("KELMO.LST");
    const Started run = Start({"--duplicates", "name"}, "err.txt");
    // Long enough for the run to reach the lock and give its notice while the lock is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(ReadBytes("KELMO.LST"), "") << "nothing written while another run has the report";
    other.Release();
    EXPECT_EQ(ExitOf(run.Wait()), 0);
    // Comparing the whole file also proves that the notice came once: a second line would make it
    // differ.
    EXPECT_EQ(ReadBytes("err.txt"), "kelmo: waiting for another run of kelmo to finish with the report\n");
    EXPECT_EQ(BlocksOfSeparateRuns(ReadBytes("KELMO.LST")), "");
  }
  const std::string before = ReadBytes("KELMO.LST");
  // A new lock, since the first was released above. It stays held through the signalled run and
  // most of the quiet one, so both have to wait.
  HeldLock other("KELMO.LST");
  const Started waiting = Start({"--duplicates", "name"}, "err.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(waiting.pid, SIGTERM);
  const int status = waiting.Wait();
  // The run has to die of the signal itself, as its parent would expect, and not turn it into an
  // exit code.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ReadBytes("KELMO.LST"), before);
  const Started quiet = Start({"--quiet", "--duplicates", "name"}, "err.txt");
  // The lock is held about as long as it takes the other tests to look for the notice, so silence
  // here comes from --quiet and not from a short wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  other.Release();
  EXPECT_EQ(ExitOf(quiet.Wait()), 0);
  EXPECT_EQ(ReadBytes("err.txt"), "") << "--quiet says nothing";
}

TEST(SharedReport, StartedWithoutStandardDescriptorsTheWaitingNoticeStaysOutOfTheReport) {
  TempDir dir;
  WriteLargeBoard(2000, 2);
  WriteBytes("KELMO.LST", "");
  HeldLock other("KELMO.LST");
  // As `<&- >&- 2>&-` starts it: the files the run opens would take numbers 0 to 2.
  const Started run = Start({"--duplicates", "name"}, "/dev/null", [] {
    // A newly opened file gets the lowest free number. Were the report to become descriptor 2, a
    // notice written to standard error would land in it.
    for (int fd = 0; fd <= 2; ++fd) ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  other.Release();
  EXPECT_EQ(ExitOf(run.Wait()), 0);
  const std::string report = ReadBytes("KELMO.LST");
  EXPECT_EQ(report.find("waiting"), std::string::npos) << report.substr(0, 200);
  EXPECT_EQ(BlocksOfSeparateRuns(report), "");
  EXPECT_EQ(ReadReport(report).blocks.size(), 1u);
}

TEST(SharedReport, TheFullScreenProgramWaitsBesideABatchRunAndCtrlCStillStopsIt) {
  TempDir dir;
  WriteLargeBoard(2000, 2);
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("Choice:"));
  {
    // Also creates KELMO.LST, empty, which is why the file can be read and found empty after the
    // interrupted search.
    HeldLock batch("KELMO.LST");
    terminal.Send("1\rd\r");
    ASSERT_TRUE(terminal.WaitForText("Searching for Duplicates"));
    terminal.Settle(300);
    // The line offering the file comes only once a search has finished, so its absence shows that
    // the run is still held up.
    EXPECT_EQ(terminal.ScreenText().find("Display file"), std::string::npos) << "still waiting";
    // The byte a terminal sends for Ctrl-C. The lock is still held here, so the menu can come back
    // only if the wait itself was broken off.
    terminal.Send("\x03");
    ASSERT_TRUE(terminal.WaitForText("SEARCH ON:", 3000)) << "Ctrl-C ends the wait";
  }
  EXPECT_EQ(ReadBytes("KELMO.LST"), "");
  // Both at once, for real: the batch run and the menu's run each leave a block of their own.
  const Started run = Start({"--find", "name", ""});
  terminal.Send("1\rd\r");
  ASSERT_TRUE(terminal.WaitForText("Duplicates Found - Display file KELMO.LST", 10000));
  EXPECT_EQ(ExitOf(run.Wait()), 0);
  const std::string report = ReadBytes("KELMO.LST");
  EXPECT_EQ(BlocksOfSeparateRuns(report), "");
  EXPECT_EQ(ReadReport(report).blocks.size(), 2u);
  terminal.Send("x\r");
  // Only checks that the program ended in time; -1 would mean it was still running.
  EXPECT_NE(terminal.WaitExit(), -1);
}

// A file size limit stands in for the full disk. Only the first run has it, while the second
// writes to the same report without one.
TEST(SharedReport, AFullDiskCutsBackOnlyItsOwnPiece) {
  TempDir dir;
  WriteLargeBoard(20000, 2);
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::filesystem::remove("KELMO.LST");
    const Started full = Start({"--duplicates", "name"}, "/dev/null", [] {
      // 256 * 1024 is 262,144 bytes. The limit counts from the start of the file, so a block
      // already written by the other run leaves this one less room. Going over it raises SIGXFSZ,
      // which by default kills the process; the exit code 3 expected below shows that the run
      // outlived it.
      const rlimit limit{256 * 1024, 256 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const Started other = Start({"--find", "name", "*98"});
    EXPECT_EQ(ExitOf(full.Wait()), 3);
    EXPECT_EQ(ExitOf(other.Wait()), 0);
    const std::string report = ReadBytes("KELMO.LST");
    EXPECT_EQ(BlocksOfSeparateRuns(report), "");
    bool found = false;
    // The specific flag marks the block of the --find run. It may stand before or after what the
    // limited run left, so every block is looked at.
    for (const ReportBlock& block : ReadReport(report).blocks) found = found || block.specific;
    EXPECT_TRUE(found) << "the other run's block stays";
  }
}

TEST(SharedReport, ATornLastLineIsEndedBeforeTheNextBlock) {
  TempDir dir;
  WriteLargeBoard(200, 2);
  // Breaks off in the middle of a name, with no line end, as a run killed while writing would
  // leave it.
  const std::string torn =
      "RA USERS.BBS KELMO List\r\n======================================\r\n\r\n"
      "******\r\n12-22-2026  14:05:09\r\n  Username Duplicates\r\n\r\n  0      Pa";
  WriteBytes("KELMO.LST", torn);
  ASSERT_EQ(ExitOf(Start({"--duplicates", "name"}).Wait()), 0);
  const std::string report = ReadBytes("KELMO.LST");
  // The 8 bytes are the added CR and LF and the six asterisks that open the next block.
  EXPECT_EQ(report.substr(0, torn.size() + 8), torn + "\r\n******");
  // A whole report gets no empty line: the next block follows straight on.
  ASSERT_EQ(ExitOf(Start({"--duplicates", "name"}).Wait()), 0);
  EXPECT_EQ(ReadBytes("KELMO.LST").substr(report.size(), 8), "******\r\n");
  // Torn between its CR and its LF: only the LF is missing.
  WriteBytes("KELMO.LST", torn + "\r");
  ASSERT_EQ(ExitOf(Start({"--duplicates", "name"}).Wait()), 0);
  // One more than before: the CR is already part of the file, so LF, six asterisks and CR follow,
  // and with that first CR they make 9 bytes after the torn text.
  EXPECT_EQ(ReadBytes("KELMO.LST").substr(0, torn.size() + 9), torn + "\r\n******\r");
  // A file of UTF-8 lines ends its torn line with LF, in either case.
  for (const std::string tornObject : {"{\"kind\": \"dup", "{\"kind\": \"dup\r"}) {
    WriteBytes("hits.txt", tornObject);
    ASSERT_EQ(ExitOf(Start({"--format", "json", "--report", "hits.txt", "--duplicates", "name"}).Wait()), 0);
    // Two bytes past the torn text: the LF that ends it and the brace that opens the next object.
    // A CR at the end stays where it is and still gets its LF.
    EXPECT_EQ(ReadBytes("hits.txt").substr(0, tornObject.size() + 2), tornObject + "\n{") << tornObject;
  }
}

TEST(SharedReport, TheDatabaseIsNeverTheReport) {
  // The make function sets up the links for a case. It runs inside the fresh directory, after the
  // board's files have their lower-case names.
  struct Case {
    const char* name;
    void (*make)();
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"kelmo.lst a hard link to users.bbs",
       [] { std::filesystem::create_hard_link("users.bbs", "kelmo.lst"); },
       {"--duplicates", "birthdate"}},
      {"kelmo.lst a symlink to usersxi.bbs",
       [] { std::filesystem::create_symlink("usersxi.bbs", "kelmo.lst"); },
       {"--duplicates", "birthdate"}},
      {"--report a link to users.bbs",
       [] { std::filesystem::create_symlink("users.bbs", "out.lst"); },
       {"--report", "out.lst", "--duplicates", "birthdate"}},
      {"--report USERS.BBS beside users.bbs", [] {}, {"--report", "USERS.BBS", "--duplicates", "birthdate"}},
      // Links to names not there yet: the file the run would make is the board's to the board.
      {"--report a link to USERS.BBS beside users.bbs",
       [] { std::filesystem::create_symlink("USERS.BBS", "out.lst"); },
       {"--report", "out.lst", "--duplicates", "name"}},
      {"KELMO.LST a link to Usersxi.Bbs beside usersxi.bbs",
       [] { std::filesystem::create_symlink("Usersxi.Bbs", "KELMO.LST"); },
       {"--duplicates", "name"}},
      {"--report Usersxi.Bbs elsewhere", [] {}, {"--report", "/tmp/Usersxi.Bbs", "--duplicates", "birthdate"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteLargeBoard(200, 2);
    // With the board in lower case, USERS.BBS and Usersxi.Bbs are names that do not exist on a
    // case-sensitive file system, so a run that created one would show up below.
    std::filesystem::rename("USERS.BBS", "users.bbs");
    std::filesystem::rename("USERSXI.BBS", "usersxi.bbs");
    // Copied before the links are made, to prove byte for byte that the refused run left both
    // files alone.
    const std::string users = ReadBytes("users.bbs"), ext = ReadBytes("usersxi.bbs");
    c.make();
    const Started run = Start(c.arguments, "err.txt");
    EXPECT_EQ(ExitOf(run.Wait()), 3) << c.name;
    // Only the end of the message is compared, because the file name before it differs from case
    // to case.
    EXPECT_NE(ReadBytes("err.txt").find(": it is a file of the user database\n"), std::string::npos)
        << c.name << ": " << ReadBytes("err.txt");
    EXPECT_EQ(ReadBytes("users.bbs"), users) << c.name;
    EXPECT_EQ(ReadBytes("usersxi.bbs"), ext) << c.name;
    for (const char* made : {"USERS.BBS", "Usersxi.Bbs", "/tmp/Usersxi.Bbs"})
      EXPECT_FALSE(std::filesystem::exists(made)) << c.name << ": " << made;
  }
}

TEST(SharedReport, TheFullScreenProgramNeverWritesTheDatabaseEither) {
  TempDir dir;
  WriteLargeBoard(200, 2);
  std::filesystem::rename("USERS.BBS", "users.bbs");
  // Writing to the report would go through this link into the user file.
  std::filesystem::create_symlink("users.bbs", "kelmo.lst");
  const std::string users = ReadBytes("users.bbs");
  PtyTerminal terminal(25, 80, {KELMO_BINARY}, dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("Choice:"));
  terminal.Send("1\rd\r");
  ASSERT_TRUE(terminal.WaitForText("Cannot write kelmo.lst: it is a file of the user database"));
  // The refusal leads back to the search menu; it does not end the program.
  ASSERT_TRUE(terminal.WaitForText("SEARCH ON:", 5000));
  EXPECT_EQ(ReadBytes("users.bbs"), users);
  terminal.Send("x\r");
  EXPECT_NE(terminal.WaitExit(), -1);
}

// An ignored signal stays ignored across exec, unlike a handler, so the run starts with both
// already ignored and must not put handlers of its own in their place.
TEST(SharedReport, SignalsTheCallerIgnoredStayIgnored) {
  TempDir dir;
  // Big enough for the run to be still at work when the signals arrive. 2,000,000 / 1,000 gives
  // the 2,000 pieces counted at the end.
  WriteLargeBoard(2000000, 1000);
  // As nohup starts it, and as sh starts a background job: those signals do not end the run.
  const Started run = Start({"--duplicates", "name"}, "/dev/null", [] {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
  });
  // The report's appearance shows that the run is past its start-up, where it would have set its
  // signal handling.
  ASSERT_TRUE(WaitFor([] { return std::filesystem::exists("KELMO.LST"); }, 60000));
  ::kill(run.pid, SIGHUP);
  ::kill(run.pid, SIGINT);
  const int status = run.Wait();
  EXPECT_EQ(ExitOf(status), 0) << "status " << status;
  EXPECT_EQ(ReadReport(ReadBytes("KELMO.LST")).blocks.at(0).pieces.size(), 2000u) << "the run went to its end";
}

TEST(SharedReport, TheFullScreenProgramKeepsAnIgnoredSigtermIgnored) {
  TempDir dir;
  WriteLargeBoard(200, 2);
  // The empty trap makes the shell ignore both signals, and exec hands that on. It also keeps the
  // process id, so Signal reaches kelmo itself and not a shell around it.
  PtyTerminal terminal(25, 80, {"/bin/sh", "-c", "trap '' TERM HUP; exec " + std::string(KELMO_BINARY)},
                       dir.Path().string());
  ASSERT_TRUE(terminal.WaitForText("Continue? (y/n)"));
  terminal.Signal(SIGTERM);
  terminal.Signal(SIGHUP);
  terminal.Settle(300);
  // A timeout of 0 asks once, without waiting; the 300 ms before it gave the signals time to act.
  EXPECT_EQ(terminal.WaitExit(0), -1) << "still running";
  terminal.Send("y");
  ASSERT_TRUE(terminal.WaitForText("Choice:"));
  terminal.Send("x\r");
  EXPECT_NE(terminal.WaitExit(), -1);
}

}  // namespace
}  // namespace kelmo::test
