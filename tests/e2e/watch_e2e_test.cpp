// The nightly watch as cron runs it: a state kept from one night to the next, pairs the
// sysop has cleared, one caller on demand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/command_run.h"
#include "e2e/pty_terminal.h"
#include "support/fixture_db.h"
#include "support/program_harness.h"
#include "support/report_reader.h"

namespace kelmo::test {
namespace {

// The users of each group of the last block, by record number.
std::vector<std::vector<long>> GroupsOf(const std::string& report) {
  std::vector<std::vector<long>> groups;
  const std::size_t block = report.rfind("******\r\n");
  std::size_t at = block == std::string::npos ? 0 : block;
  for (std::size_t line = at; (line = report.find("\r\n", at)) != std::string::npos; at = line + 2) {
    const std::string text = report.substr(at, line - at);
    long record = 0;
    if (text.rfind("Group ", 0) == 0) groups.emplace_back();
    if (std::sscanf(text.c_str(), " Rec # %ld", &record) == 1 && !groups.empty()) groups.back().push_back(record);
  }
  return groups;
}

const std::regex Since("since \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d");

TEST(Watch, AFirstRunKeepsTheBoardThenOnlyNewOrChangedUsersAreReported) {
  TempDir dir;
  std::vector<FixtureUser> board = CallersBoard();
  WriteDatabase(board);
  const char* const watch = "--suspects --min-score 3 --new-since st.dat";
  const CommandResult first = RunCommand(watch);
  EXPECT_EQ(first.Exit(), 0) << first.err;
  EXPECT_EQ(first.out,
            "kelmo: first watch of the current directory: 45 users kept in st.dat; 2 suspect groups of 5 users, "
            "appended to KELMO.LST\n");
  // As a plain run reports it.
  ASSERT_EQ(RunCommand("--suspects --min-score 3 --report plain.lst").Exit(), 0);
  EXPECT_EQ(WithoutDates(ReadBytes("KELMO.LST")), WithoutDates(ReadBytes("plain.lst")));
  struct stat kept {};
  ASSERT_EQ(::stat("st.dat", &kept), 0);
  EXPECT_EQ(kept.st_mode & 0777, 0600u);
  EXPECT_LE(kept.st_size, 64 + 16 * 45);
  const std::string state = ReadBytes("st.dat");
  for (const char* clear : {"tiger", "TIGER", "PENNINGTON", "Salem", "SALEM", "5551234", "03-25-78"})
    EXPECT_EQ(state.find(clear), std::string::npos) << clear << " in the clear";

  std::filesystem::remove("KELMO.LST");
  const CommandResult unchanged = RunCommand(watch);
  EXPECT_EQ(unchanged.Exit(), 1);
  EXPECT_TRUE(std::regex_match(unchanged.out, std::regex("kelmo: no user new or changed in the current directory "
                                                         "since \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\n")))
      << unchanged.out;
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
  // Where the JSON objects go to standard output, the line goes to standard error.
  const CommandResult unchangedJson = RunCommand(std::string(watch) + " --format json");
  EXPECT_EQ(unchangedJson.Exit(), 1);
  EXPECT_EQ(unchangedJson.out, "");
  EXPECT_EQ(unchangedJson.err.rfind("kelmo: no user new or changed in the current directory since ", 0), 0u)
      << unchangedJson.err;

  // Two new accounts made from old users' records: one makes a new pair with a stranger,
  // the other joins the caller of three, whose group is then shown whole; the pair of
  // #43 and #44 is old news.
  FixtureUser dolly = board[3];
  dolly.name = "Dolly Abbott";
  FixtureUser will = board[40];
  will.name = "Wilbur Pennington";
  board.push_back(dolly);
  board.push_back(will);
  WriteDatabase(board);
  std::filesystem::copy_file("st.dat", "st2.dat");
  const CommandResult fresh = RunCommand(watch);
  EXPECT_EQ(fresh.Exit(), 0) << fresh.err;
  EXPECT_TRUE(std::regex_search(fresh.out, Since)) << fresh.out;
  EXPECT_EQ(fresh.out.rfind("kelmo: 2 users new or changed in the current directory since ", 0), 0u) << fresh.out;
  EXPECT_NE(fresh.out.find(": 2 suspect groups of 6 users, appended to KELMO.LST\n"), std::string::npos) << fresh.out;
  EXPECT_EQ(GroupsOf(ReadBytes("KELMO.LST")), (std::vector<std::vector<long>>{{40, 41, 42, 46}, {3, 45}}));
  EXPECT_NE(ReadBytes("KELMO.LST").find("   #40 ~ #41  score "), std::string::npos) << "the group whole";
  EXPECT_EQ(RunCommand(watch).Exit(), 1) << "known from now on";
  // The same in JSON: the objects of those groups alone, the summary on standard error.
  const CommandResult json = RunCommand("--suspects --min-score 3 --format json --new-since st2.dat");
  EXPECT_EQ(json.Exit(), 0) << json.err;
  EXPECT_EQ(json.err.rfind("kelmo: 2 users new or changed in the current directory since ", 0), 0u) << json.err;
  EXPECT_NE(json.out.find("\"records\": [3, 45]"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"records\": [40, 41]"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("\"records\": [43, 44]"), std::string::npos) << json.out;

  // A pack: deleted users gone, every later record moved down. Nobody is new.
  board.erase(board.begin(), board.begin() + 5);
  WriteDatabase(board);
  const CommandResult packed = RunCommand(watch);
  EXPECT_EQ(packed.Exit(), 1) << packed.out;
  EXPECT_EQ(packed.out.rfind("kelmo: no user new or changed in the current directory since ", 0), 0u) << packed.out;

  // A changed phone makes a user changed; so does a reordered name. The case and blanks of a
  // name do not.
  board[0].homePhone = "555-0199";
  board[1].name = "ABBOTT, EDGAR";
  board[2].name = "  " + board[2].name + " ";
  for (char& c : board[3].name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  WriteDatabase(board);
  const CommandResult changed = RunCommand(watch);
  EXPECT_EQ(changed.out.rfind("kelmo: 2 users new or changed in the current directory since ", 0), 0u) << changed.out;

  // Many new users at once (more than one in twenty: the plain search serves): still only
  // the groups of the new users.
  const std::size_t before = board.size();
  for (const int k : {0, 10, 20}) {
    FixtureUser copy = board[static_cast<std::size_t>(k)];
    copy.name += "s";
    board.push_back(copy);
  }
  WriteDatabase(board);
  std::filesystem::remove("KELMO.LST");
  const CommandResult many = RunCommand(watch);
  EXPECT_EQ(many.out.rfind("kelmo: 3 users new or changed in the current directory since ", 0), 0u) << many.out;
  const auto groups = GroupsOf(ReadBytes("KELMO.LST"));
  EXPECT_EQ(groups.size(), 3u);
  for (const auto& group : groups) EXPECT_GE(group.back(), static_cast<long>(before)) << "a group of a new user";
}

TEST(Watch, ABoardThatStartsKeepingTextPasswordsChangesNobody) {
  TempDir dir;
  // RemoteAccess 2.x: USERS.BBS alone, the password as text beside its checksum, or only the checksum.
  const auto board = [](bool passwordAsText) {
    std::string bytes;
    for (const FixtureUser& user : CallersBoard()) bytes += Ra2UserRecordBytes(user, passwordAsText);
    WriteBytes("USERS.BBS", bytes);
  };
  board(false);
  ASSERT_EQ(RunCommand("--suspects --new-since st.dat").Exit(), 0);
  board(true);
  const CommandResult run = RunCommand("--suspects --new-since st.dat");
  EXPECT_EQ(run.Exit(), 1) << run.out << run.err;
  EXPECT_EQ(run.out.rfind("kelmo: no user new or changed", 0), 0u) << run.out;
}

TEST(Watch, AStateThatIsNotOneIsRefusedAndKept) {
  TempDir dir;
  WriteDatabase(CallersBoard());
  ASSERT_EQ(RunCommand("--suspects --new-since st.dat").Exit(), 0);
  const std::string good = ReadBytes("st.dat");
  std::string flipped = good, otherVersion = good;
  flipped[100] = static_cast<char>(flipped[100] ^ 1);
  otherVersion[8] = 2;
  const struct {
    const char* what;
    std::string bytes, reason;
  } states[] = {
      {"a byte changed", flipped, "it is damaged (its check does not match what it holds)"},
      {"cut short", good.substr(0, good.size() - 16), "it is cut short"},
      {"another version", otherVersion, "it is of another version of the format (2, this kelmo reads 1)"},
      {"another file", "30 4 * * * kelmo\n", "it does not begin as one"},
  };
  for (const auto& s : states) {
    WriteBytes("st.dat", s.bytes);
    const CommandResult run = RunCommand("--suspects --new-since st.dat");
    EXPECT_EQ(run.Exit(), 3) << s.what;
    EXPECT_EQ(run.err, "kelmo: st.dat is not a state file of kelmo: " + s.reason + "\n") << s.what;
    EXPECT_EQ(ReadBytes("st.dat"), s.bytes) << s.what << ": left as it is";
  }
}

TEST(Watch, TheStateAndTheClearedFileAreNeverTheReportNorABoardFile) {
  TempDir dir;
  WriteDatabaseIn("board", CallersBoard());
  const struct {
    const char* arguments;
    const char* error;
  } cases[] = {
      {"--new-since board/USERS.BBS",
       "the state file board/USERS.BBS cannot be used: it is a file of the user database"},
      {"--new-since users.bbs", "the state file users.bbs cannot be used: it is a file of the user database"},
      {"--new-since board/KELMO.LST",
       "the state file board/KELMO.LST cannot be used: it would be taken for the report"},
      {"--new-since r.lst --report r.lst", "the state file r.lst cannot be used: it is the report"},
      {"--cleared board/USERSXI.BBS",
       "the cleared file board/USERSXI.BBS cannot be used: it is a file of the user database"},
      {"--cleared c.txt --new-since c.txt", "the cleared file c.txt cannot be used: it is the state file"},
      {"--cleared r.lst --report r.lst", "the cleared file r.lst cannot be used: it is the report"},
  };
  for (const auto& c : cases) {
    const CommandResult run = RunCommand(std::string("--dir board --suspects ") + c.arguments);
    EXPECT_EQ(run.Exit(), 2) << c.arguments;
    EXPECT_EQ(run.err, std::string("kelmo: ") + c.error + "\n") << c.arguments;
  }
  // Names that lead to one file before it exists: a link to it, a directory by another
  // name. Not taken for two files (the run would wait for itself), nor a link to the
  // board's CONFIG.RA for a file of its own.
  std::filesystem::create_directory("real");
  std::filesystem::create_directory_symlink("real", "alias");
  std::filesystem::create_symlink("st1.dat", "link.lst");
  std::filesystem::create_symlink("r2.lst", "st2.dat");
  std::filesystem::create_symlink("board/CONFIG.RA", "cfg.lnk");
  const struct {
    const char* arguments;
    const char* error;
  } leads[] = {
      {"--new-since st1.dat --report link.lst", "the state file st1.dat cannot be used: it is the report"},
      {"--new-since st2.dat --report r2.lst", "the state file st2.dat cannot be used: it is the report"},
      {"--new-since alias/st.dat --report real/st.dat", "the state file alias/st.dat cannot be used: it is the report"},
      {"--cleared alias/c.txt --new-since real/c.txt",
       "the cleared file alias/c.txt cannot be used: it is the state file"},
      {"--new-since cfg.lnk", "the state file cfg.lnk cannot be used: it is the board's CONFIG.RA"},
  };
  for (const auto& c : leads) {
    const std::string command = "timeout 20 " + std::string(KELMO_BINARY) + " --dir board --suspects " + c.arguments +
                                " </dev/null >/dev/null 2>stderr.txt";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.arguments << " (124: it waited for itself)";
    EXPECT_EQ(ReadBytes("stderr.txt"), std::string("kelmo: ") + c.error + "\n") << c.arguments;
    for (const char* made : {"st1.dat", "r2.lst", "real/st.dat", "real/c.txt", "board/CONFIG.RA"})
      EXPECT_FALSE(std::filesystem::exists(made)) << c.arguments << ": " << made;
  }
  std::filesystem::remove("stderr.txt");
  EXPECT_EQ(ReadBytes("board/USERS.BBS"), UsersBytes(CallersBoard()));
  // A run that ends before it writes a new state leaves none behind.
  EXPECT_EQ(RunCommand("--dir board --suspects --new-since st.dat --report gone/r.lst").Exit(), 3);
  EXPECT_FALSE(std::filesystem::exists("st.dat"));
  // A relative state is taken from the directory the run started in, as --report is.
  ASSERT_EQ(RunCommand("--dir board --suspects --new-since st.dat").Exit(), 0);
  EXPECT_TRUE(std::filesystem::exists("st.dat"));
  EXPECT_FALSE(std::filesystem::exists("board/st.dat"));
}

TEST(Watch, ClearedPairsAreLeftOutBeforeGroupingAlsoAfterAPack) {
  TempDir dir;
  std::vector<FixtureUser> board = CallersBoard();
  WriteDatabaseIn("board", board);
  const CommandResult clear = RunCommand("--dir board --clear 43 44");
  EXPECT_EQ(clear.Exit(), 0) << clear.err;
  EXPECT_EQ(clear.out, "kelmo: cleared #43 Ingrid Solberg ~ #44 Nils Hauge in board/KELMO.CLR\n");
  const std::string cleared = ReadBytes("board/KELMO.CLR");
  EXPECT_NE(cleared.find("\nIngrid Solberg\t11-30-81\tNils Hauge\t11-30-81\n"), std::string::npos) << cleared;
  EXPECT_EQ(cleared.front(), '#');

  const CommandResult run = RunCommand("--dir board --suspects --min-score 3");
  EXPECT_EQ(run.Exit(), 0) << run.err;
  EXPECT_EQ(run.out,
            "kelmo: 1 suspect group of 3 users in board, appended to board/KELMO.LST; 1 cleared pair left out\n");
  // One pair of the three cleared, as a sysop edits the file (any case, the other order):
  // the group is formed without it.
  std::filesystem::remove("board/KELMO.LST");
  WriteBytes("board/KELMO.CLR",
             cleared + "# looked at on the 24th\nwill penington\t25-03-78\tPENNINGTON, WILBUR\t25-03-78\nnot a pair\n");
  const CommandResult edited = RunCommand("--dir board --suspects --min-score 3");
  EXPECT_EQ(edited.err,
            "kelmo: 1 line of board/KELMO.CLR (6) is not a pair (name, birthdate, name, birthdate separated by TABs): "
            "passed over\n");
  EXPECT_EQ(GroupsOf(ReadBytes("board/KELMO.LST")), (std::vector<std::vector<long>>{{40, 41}}));
  // A pack moves every user down: the clearing holds. The file named is read in place of KELMO.CLR.
  board.erase(board.begin(), board.begin() + 10);
  WriteDatabaseIn("board", board);
  std::filesystem::rename("board/KELMO.CLR", "mine.clr");
  std::filesystem::remove("board/KELMO.LST");
  const CommandResult packed = RunCommand("--dir board --suspects --min-score 3 --cleared mine.clr");
  EXPECT_EQ(packed.Exit(), 0) << packed.err;
  EXPECT_EQ(GroupsOf(ReadBytes("board/KELMO.LST")), (std::vector<std::vector<long>>{{30, 31}}));
  // Both cleared pairs still score past the threshold on the packed board: both are left out.
  EXPECT_NE(packed.out.find("; 2 cleared pairs left out\n"), std::string::npos) << packed.out;

  const struct {
    const char* arguments;
    int status;
    const char* error;
  } wrong[] = {
      {"--clear 3 3", 2, "kelmo: --clear needs two different records\n"},
      {"--clear 3 35", 2, "kelmo: there is no record #35 in board: its records are #0 to #34\n"},
      {"--clear 3 x", 2, "kelmo: --clear takes two record numbers, not '3' 'x'\n"},
  };
  for (const auto& w : wrong) {
    const CommandResult result = RunCommand(std::string("--dir board ") + w.arguments);
    EXPECT_EQ(result.Exit(), w.status) << w.arguments;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), w.error) << w.arguments;
  }
  EXPECT_FALSE(std::filesystem::exists("board/KELMO.CLR")) << "nothing cleared by a wrong command";
}

TEST(Watch, AKelmoClrOfAnotherAccountIsIgnoredWithANote) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a file of another account can only be made as root";
  }
  TempDir dir;
  WriteDatabaseIn("board", CallersBoard());
  ASSERT_EQ(RunCommand("--dir board --clear 43 44").Exit(), 0);
  ASSERT_EQ(::chown("board/KELMO.CLR", 65534, 65534), 0);
  const CommandResult run = RunCommand("--dir board --suspects --min-score 3");
  EXPECT_EQ(run.Exit(), 0);
  EXPECT_EQ(run.err,
            "kelmo: board/KELMO.CLR is not read: it belongs to another account (uid 65534); the board's own account "
            "must not be able to hide suspects\n");
  EXPECT_EQ(run.out, "kelmo: 2 suspect groups of 5 users in board, appended to board/KELMO.LST\n");
  const CommandResult clear = RunCommand("--dir board --clear 1 2");
  EXPECT_EQ(clear.Exit(), 3);
  EXPECT_NE(clear.err.find("belongs to another account (uid 65534) and is not read"), std::string::npos) << clear.err;
  // Planted as a link by that account: the same.
  std::filesystem::rename("board/KELMO.CLR", "theirs.clr");
  std::filesystem::create_symlink(dir.Path() / "theirs.clr", "board/KELMO.CLR");
  ASSERT_EQ(::lchown("board/KELMO.CLR", 65534, 65534), 0);
  const CommandResult link = RunCommand("--dir board --suspects --min-score 3");
  EXPECT_EQ(link.Exit(), 0);
  EXPECT_NE(link.err.find("is not read: it is a symbolic link that belongs to another account"), std::string::npos)
      << link.err;
  // A state planted so is refused and its target left alone.
  std::filesystem::remove("board/KELMO.CLR");
  WriteBytes("target.dat", "theirs");
  std::filesystem::create_symlink(dir.Path() / "target.dat", "st.dat");
  ASSERT_EQ(::lchown("st.dat", 65534, 65534), 0);
  const CommandResult state = RunCommand("--dir board --suspects --new-since st.dat");
  EXPECT_EQ(state.Exit(), 3);
  EXPECT_EQ(state.err, "kelmo: Cannot use st.dat: it is a symbolic link that belongs to another account (uid 65534)\n");
  EXPECT_EQ(ReadBytes("target.dat"), "theirs");
  // The sysop's own link is followed, and the state replaced where it points.
  std::filesystem::remove("st.dat");
  std::filesystem::remove("target.dat");
  std::filesystem::create_symlink(dir.Path() / "target.dat", "st.dat");
  EXPECT_EQ(RunCommand("--dir board --suspects --new-since st.dat").Exit(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink("st.dat"));
  EXPECT_EQ(ReadBytes("target.dat").substr(0, 5), "KELMO");
}

TEST(Watch, OneCallerAgainstEveryUserOfTheBoard) {
  TempDir dir;
  std::vector<FixtureUser> board = CallersBoard();
  // Shares no blocking key with #40 (a surname one letter off, a birthdate one digit off, no
  // phone, handle or password in common), only a town: a plain run never compares them.
  board.push_back({"Wilbur Q. Penington", "Salem", "other1", "", "", "", "03-25-79"});
  board.push_back({"Ingrid Solberg", "Tromso", "ice", "", "", "", "01-01-01"});
  WriteDatabase(board);
  const CommandResult plain = RunCommand("--suspects --min-score 3 --report -");
  EXPECT_EQ(plain.out.find("#40 ~ #45"), std::string::npos) << plain.out;
  const CommandResult one = RunCommand("--suspects --min-score 3 --user 40 --report -");
  EXPECT_EQ(one.Exit(), 0) << one.err;
  const std::string block = one.out.substr(one.out.find("Group 1: "));
  EXPECT_EQ(GroupsOf(one.out), (std::vector<std::vector<long>>{{40, 41, 42, 45}})) << block;
  EXPECT_NE(block.find("   #40 ~ #45  score "), std::string::npos) << block;
  // The same pair, scored as the plain run scores it.
  const std::string pair = plain.out.substr(plain.out.find("   #40 ~ #41  score "));
  EXPECT_NE(block.find(pair.substr(0, pair.find("\r\n"))), std::string::npos) << block;
  const CommandResult named = RunCommand("--suspects --min-score 3 --user-name 'wilbur q. PENNINGTON ' --report -");
  EXPECT_EQ(WithoutDates(named.out), WithoutDates(one.out));
  // Every user of the name.
  const CommandResult two = RunCommand("--suspects --min-score 3 --user-name 'Ingrid Solberg' --format json");
  EXPECT_EQ(two.Exit(), 0) << two.err;
  EXPECT_NE(two.out.find("\"records\": [43, 44]"), std::string::npos) << two.out;
  const struct {
    const char* arguments;
    int status;
    const char* out;
    const char* err;
  } misses[] = {
      {"--user-name 'Nobody Here'", 1, "kelmo: no user named Nobody Here\n", ""},
      {"--user-name 'Nobody Here' --format json", 1, "", "kelmo: no user named Nobody Here\n"},
      {"--user 47", 2, "", "kelmo: there is no record #47 in the current directory: its records are #0 to #46\n"},
  };
  for (const auto& m : misses) {
    const CommandResult run = RunCommand(std::string("--suspects ") + m.arguments);
    EXPECT_EQ(run.Exit(), m.status) << m.arguments;
    EXPECT_EQ(run.out, m.out) << m.arguments;
    EXPECT_EQ(run.err, m.err) << m.arguments;
  }
}

TEST(Watch, ABatchSuspectsRunShowsProgressOnATerminal) {
  TempDir dir;
  WriteDatabase(CallersBoard());
  const auto run = [&dir](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KELMO_BINARY);
    PtyTerminal terminal(25, 80, arguments, dir.Path().string());
    EXPECT_EQ(terminal.WaitExit(), 0);
    return terminal.Output();
  };
  const std::string shown = run({"--suspects", "--new-since", "st.dat"});
  const std::size_t progress = shown.find("\rkelmo: looking for likely same callers among 45 users (0s)\033[K");
  EXPECT_NE(progress, std::string::npos) << shown;
  // Cleared before the summary, which stands alone on its line.
  EXPECT_NE(shown.find("\r\033[Kkelmo: first watch of the current directory: ", progress), std::string::npos) << shown;
  EXPECT_EQ(run({"--suspects", "--quiet"}).find("kelmo: "), std::string::npos) << "nothing with --quiet";
}

}  // namespace
}  // namespace kelmo::test
