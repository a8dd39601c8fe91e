/*
 * Runs the whole program on broken, shrinking, unwritable and oversized databases and checks that
 * it ends in an orderly way. A ProgramHarness comes first, then the files are written to the
 * current directory, the keys are queued with Type and Search, and Run plays them. Afterwards the
 * tests look at the screen, the report and the count of open files. Where the database must stay
 * as it was, a Snapshot from before the run is compared with a new one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "support/program_harness.h"
#include "support/report_reader.h"
#include "userdb/loading.h"

namespace kelmo::test {
namespace {

// Names repeat every three users, passwords every two and phones every four, so a search for
// duplicates has pairs to find.
std::vector<FixtureUser> Plain(int count) {
  std::vector<FixtureUser> users;
  for (int i = 0; i < count; ++i)
    users.push_back({"User " + std::to_string(i % 3), "L", "pw" + std::to_string(i % 2),
                     "555-12" + std::to_string(i % 4), "", "H", "01-01-70"});
  return users;
}

std::string Record(std::uint8_t fill, std::size_t size) { return std::string(size, static_cast<char>(fill)); }

// One kind of damage. make writes its files into the current directory, so it must be called after
// the harness of the run exists.
struct DamagedCase {
  const char* name;
  std::function<void()> make;
};

// Ways old databases come damaged; each is run through every field and both kinds.
const std::vector<DamagedCase>& Corpus() {
  // clang-format off
  static const std::vector<DamagedCase> corpus = {
      {"empty files", [] { WriteBytes("USERS.BBS", ""); WriteBytes("USERSXI.BBS", ""); }},
      {"one byte", [] { WriteBytes("USERS.BBS", "\x05"); WriteBytes("USERSXI.BBS", "\x05"); }},
      {"partial last record of 78 after two", [] { WriteDatabase(Plain(3)); std::filesystem::resize_file("USERS.BBS", 2 * 158 + 78); }},
      {"partial last record of 79 after two", [] { WriteDatabase(Plain(3)); std::filesystem::resize_file("USERS.BBS", 2 * 158 + 79); }},
      {"partial last record of 79 after three", [] { WriteDatabase(Plain(4)); std::filesystem::resize_file("USERS.BBS", 3 * 158 + 79); }},
      {"partial last record of 80 after three", [] { WriteDatabase(Plain(4)); std::filesystem::resize_file("USERS.BBS", 3 * 158 + 80); }},
      {"every byte 0xFF", [] { WriteBytes("USERS.BBS", Record(0xFF, 158 * 5)); WriteBytes("USERSXI.BBS", Record(0xFF, 253 * 5)); }},
      {"every byte 0x00", [] { WriteBytes("USERS.BBS", Record(0, 158 * 5)); WriteBytes("USERSXI.BBS", Record(0, 253 * 5)); }},
      {"length bytes equal to and above the capacity", [] {
         std::string users = UsersBytes(Plain(4));
         // A name holds 35 characters, so 35 is the largest good length and 36 the first bad one.
         // The later lines do the same to other fields, each in a record of its own, up to a
         // length of 255.
         users[0] = 35;
         users[158] = 36;
         users[2 * 158 + 78] = 12;
         users[3 * 158 + 91] = static_cast<char>(255);
         WriteBytes("USERS.BBS", users);
         std::string ext = ExtBytes(Plain(4));
         ext[151] = static_cast<char>(200);
         WriteBytes("USERSXI.BBS", ext);
       }},
      {"control characters and graphics in names", [] {
         // The lengths are given because the strings hold zero bytes: the 10 counts nine
         // characters and the literal's closing zero, and the last name begins with a zero.
         WriteDatabase({{std::string("\x01\x1A\r\n\t\x1B[2J", 10)}, {"\xC9\xCD\xBB\xDB\xB0"}, {std::string("\x00\x07", 2)}});
       }},
      {"extension file shorter", [] { WriteDatabase(Plain(6)); std::filesystem::resize_file("USERSXI.BBS", 253 * 2 + 100); }},
      {"extension file empty", [] { WriteDatabase(Plain(4)); WriteBytes("USERSXI.BBS", ""); }},
      {"extension file missing", [] { WriteDatabase(Plain(4), false); }},
      {"user file a directory", [] { std::filesystem::create_directory("USERS.BBS"); WriteBytes("USERSXI.BBS", ""); }},
      {"user file a FIFO", [] { ::mkfifo("USERS.BBS", 0600); }},
      {"user file a dangling link", [] { std::filesystem::create_symlink("gone", "USERS.BBS"); }},
  };
  // clang-format on
  return corpus;
}

// The content and modification time of both files. The time also shows a file that was rewritten
// with the same bytes. A file that is missing or not a regular one has time -1 and is never
// opened, as reading a FIFO without a writer would block.
struct Snapshot {
  std::string users, ext;
  long long usersTime = -1, extTime = -1;
  static long long Time(const char* name) {
    struct stat info {};
    if (::stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
  }
  Snapshot() {
    usersTime = Time("USERS.BBS");
    extTime = Time("USERSXI.BBS");
    if (usersTime >= 0) users = ReadBytes("USERS.BBS");
    if (extTime >= 0) ext = ReadBytes("USERSXI.BBS");
  }
  bool operator==(const Snapshot&) const = default;
};

// Every block ends after a whole entry or group.
bool WellFormed(const std::string& report) { return ReadReport(report).AllWhole(); }

TEST(DamagedDatabases, EveryFieldAndKindRunsToTheEndAndChangesNothing) {
  const char* fields[] = {"1", "2", "3", "4", "5"};
  for (const DamagedCase& c : Corpus()) {
    for (const char* field : fields) {
      for (const char* kind : {"S", "D"}) {
        ProgramHarness program;
        c.make();
        const Snapshot before;
        const bool usable = platform::FindFirst("USERS.BBS");
        // LastIndexForLength also settles whether a partial last record counts as a user. The
        // maximum with 0 guards against a negative count. file_size throws on a missing file, so
        // it is asked only when USERS.BBS was found.
        const std::int64_t users =
            usable ? std::max<std::int64_t>(
                         0, LastIndexForLength(static_cast<std::int64_t>(std::filesystem::file_size("USERS.BBS"))) + 1)
                   : 0;
        const bool extension = platform::FindFirst("USERSXI.BBS");
        program.Type("y").Search(field, kind, "*");
        const Outcome outcome = program.Run();
        const std::string label = std::string(c.name) + " field " + field + " kind " + kind;
        EXPECT_TRUE(Snapshot() == before) << label << ": the database changed";
        EXPECT_TRUE(WellFormed(program.Report())) << label;
        EXPECT_EQ(platform::OpenFileCount(), 0) << label;
        // Without a usable USERS.BBS the program ends with its message still on the screen, so the
        // menu and pulse checks below don't apply.
        if (!usable) {
          EXPECT_EQ(outcome, Outcome::EndedKeepingScreen) << label;
          EXPECT_EQ(program.Text(1, 1, 25), "USERS.BBS file not found!") << label;
          continue;
        }
        ASSERT_EQ(outcome, Outcome::WaitingForKeys) << label;
        const bool needsExtension = field[0] == '2' || field[0] == '4' || field[0] == '5';
        // A search gives two pulses for each user. With four users and no USERSXI.BBS, fields 1
        // and 3 give 8, while fields 2, 4 and 5 need that file and give 0.
        const long long expectedPulses = (needsExtension && !extension) ? 0 : 2 * users;
        EXPECT_EQ(program.backend.pulses, expectedPulses) << label;
        EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:") << label;
      }
    }
  }
}

TEST(DamagedDatabases, ValuesOfDamagedRecordsAreTheBytesThatAreThere) {
  ProgramHarness program;
  WriteBytes("USERS.BBS", Record(0xFF, 158 * 2));
  WriteBytes("USERSXI.BBS", Record(0xFF, 253 * 2));
  program.Type("y").Search("1", "D").Search("5", "S", "");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  const std::string report = program.Report();
  // A length of 255 is cut to the field's capacity: 35 characters for the name, 8 for the birth
  // date and 15 for the password.
  const std::string name(35, '\xFF');
  EXPECT_NE(report.find("  0      " + name), std::string::npos) << "a length byte of 255 gives the whole area";
  EXPECT_NE(report.find("  1      " + name), std::string::npos);
  EXPECT_NE(report.find("Birthdate:  " + std::string(8, '\xFF') + "\r\n"), std::string::npos);
  EXPECT_NE(report.find("Password:   " + std::string(15, '*') + "\r\n"), std::string::npos);
}

TEST(DamagedDatabases, ReadOnlyDatabaseAndDirectory) {
  ProgramHarness program;
  WriteDatabase(Plain(6));
  ::chmod("USERS.BBS", 0444);
  ::chmod("USERSXI.BBS", 0444);
  const Snapshot before;
  program.Type("y");
  for (const char* field : {"1", "2", "3", "4", "5"}) program.Search(field, "D").Search(field, "S", "");
  ::chmod(".", 0555);
  // An ordinary user can write neither the files nor the directory now, yet all ten searches must
  // come back to the menu. The directory is made writable again right after.
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  ::chmod(".", 0755);
  EXPECT_TRUE(Snapshot() == before);
}

TEST(DamagedDatabases, AFileThatShrinksDuringTheRunGivesEmptyValues) {
  ProgramHarness program;
  WriteDatabase(Plain(200));
  program.backend.onPulse = [](long long pulse) {
    // The number of users is fixed before the file shrinks, so the run still goes through all 200
    // twice, which makes the 400 pulses expected below.
    if (pulse == 50) std::filesystem::resize_file("USERS.BBS", 158 * 10);
  };
  program.Type("y").Search("1", "S", "user*");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.backend.pulses, 400);
  EXPECT_TRUE(WellFormed(program.Report()));
}

TEST(DamagedDatabases, ImmutableReportIsReportedAsUnwritable) {
  ProgramHarness program;
  WriteDatabase(Plain(6));
  WriteBytes("KELMO.LST", "old\r\n");
  if (std::system("chattr +i KELMO.LST 2>/dev/null") != 0)
    GTEST_SKIP() << "the file system here has no immutable attribute (chattr +i failed)";
  std::string shown;
  // The message is on the screen only while the program pauses, so row 1 is copied during the
  // sleep.
  program.backend.onSleep = [&](int) { shown = program.Row(1); };
  program.Type("y").Search("1", "D");
  const Outcome outcome = program.Run();
  // Done before the assertions, because a failing ASSERT leaves the test at once and the file
  // could then not be deleted.
  [[maybe_unused]] int ignored = std::system("chattr -i KELMO.LST");
  ASSERT_EQ(outcome, Outcome::WaitingForKeys);
  EXPECT_EQ(shown.substr(0, 24), "Cannot write KELMO.LST: ");
  EXPECT_EQ(ReadBytes("KELMO.LST"), "old\r\n");
}

TEST(DamagedDatabases, ADatabaseLargerThanMemoryIsRefusedWithAMessage) {
#ifdef KELMO_SANITIZED
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The memory limit holds for a whole process and an ordinary user can't raise it again, so the
  // run takes place in a child. The child sends the result through the pipe and leaves with _exit,
  // which runs no destructors; the inner block ends the harness before that.
  const pid_t child = ::fork();
  if (child == 0) {
    std::string shown;
    {
      ProgramHarness program;
      const int fd = ::open("USERS.BBS", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The file is 6.32 billion bytes long but takes almost no disk space. The limit of 256 MiB
      // leaves fewer than seven bytes for each user.
      if (::ftruncate(fd, 158LL * 40000000) != 0) ::_exit(1);  // forty million users, sparse
      ::close(fd);
      WriteBytes("USERSXI.BBS", "");
      // Too little address space for forty million users' values.
      const rlimit limit{256L << 20, 256L << 20};
      ::setrlimit(RLIMIT_AS, &limit);
      program.backend.onSleep = [&](int) { shown = program.Row(1); };
      program.Type("y").Search("1", "D");
      const bool backAtMenu = program.Run() == Outcome::WaitingForKeys && program.Text(7, 27, 10) == "SEARCH ON:";
      shown = (backAtMenu ? "menu:" : "lost:") + shown;
    }
    [[maybe_unused]] ssize_t ignored = ::write(pipeFds[1], shown.data(), shown.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // The parent has closed its own writing end, so if the child dies without a word the read
  // returns 0 instead of waiting forever. The zeroed buffer, read one byte short, keeps the text
  // terminated.
  char buffer[128] = {};
  const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer).substr(0, 41), "menu:Not enough memory for 40000000 users");
#endif
}

}  // namespace
}  // namespace kelmo::test
