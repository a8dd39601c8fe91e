// What --check says of small boards, each made to show one thing.
#include "userdb/board_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture_db.h"
#include "support/program_harness.h"
#include "userdb/layout.h"

namespace kelmo::test {
namespace {

// Each line gets its own newline, so a search text that begins and ends with "\n" matches one
// whole line. The first line has no newline before it, so the tests look for it at position 0.
std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

std::string CheckHere() {
  // Static because SetActiveBackend is given a pointer, which must stay good after this function
  // returns.
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  return Lines(CheckBoard());
}

TEST(BoardCheck, CountsEveryPasswordEmptyOnesToo) {
  TempDir dir;
  std::string users;
  // Only user 2 has a password, and the false argument leaves out its text, so the five users
  // count as 0 texts, 1 checksum and 4 empty.
  for (int k = 0; k < 5; ++k)
    users += Ra2UserRecordBytes({"User " + std::to_string(k), "", k == 2 ? "pepsi" : ""}, false);
  WriteBytes("USERS.BBS", users);
  EXPECT_NE(CheckHere().find("\npasswords: 0 stored as text, 1 only as a checksum, 4 empty\n"), std::string::npos)
      << CheckHere();
  // A 1.x board has no checksums to count, so that part of the line is absent.
  WriteDatabase({{"A", "", "x"}, {"B", "", ""}, {"C", "", "y"}});
  EXPECT_NE(CheckHere().find("\npasswords: 2 stored as text, 1 empty\n"), std::string::npos) << CheckHere();
}

TEST(BoardCheck, ExtensionRecordsAreCheckedToo) {
  TempDir dir;
  WriteDatabase({{"A", "", "", "", "", "Ace", "01-01-80"}, {"B"}, {"C"}});
  std::string ext = ReadBytes("USERSXI.BBS");
  // The first byte of the second record's handle is its length. 200 is more than a handle can
  // hold, so one record of USERSXI.BBS counts as damaged.
  ext[UserExtRecordSize + HandleField.offset] = static_cast<char>(200);
  WriteBytes("USERSXI.BBS", ext);
  EXPECT_NE(CheckHere().find("\ndamaged: 0 records of USERS.BBS and 1 of USERSXI.BBS have a length byte beyond its "
                             "field's capacity, 0 names hold control bytes\n"),
            std::string::npos)
      << CheckHere();
}

TEST(BoardCheck, AShortExtensionFileSaysWhoReadsNoRecord) {
  TempDir dir;
  WriteDatabase({{"A"}, {"B"}, {"C"}, {"D"}, {"E"}});
  // Three records for five users: with every link zero user k reads record k, so users 3 and 4
  // find none.
  WriteBytes("USERSXI.BBS", ReadBytes("USERSXI.BBS").substr(0, 3 * UserExtRecordSize));
  EXPECT_NE(
      CheckHere().find("\nextension records: by position: every link is zero, 2 users read no extension record\n"),
      std::string::npos)
      << CheckHere();
  std::filesystem::remove("USERSXI.BBS");
  EXPECT_NE(CheckHere().find("\nextension records: no USERSXI.BBS, 5 users read no extension record\n"),
            std::string::npos)
      << CheckHere();
}

TEST(BoardCheck, AnEmptyBoardSaysSoWithoutScores) {
  TempDir dir;
  WriteBytes("USERS.BBS", "");
  const std::string said = CheckHere();
  EXPECT_EQ(said.find("version: RemoteAccess 1.x (USERS.BBS empty: read as 1.x)\nusers: 0 "), 0u) << said;
  EXPECT_EQ(said.find("-1"), std::string::npos) << said;
}

// Names that differ only in case: the first in sort order is read by the check and by the
// menu alike, and the check names them all.
TEST(BoardCheck, FilesOfOneNameInTwoCasesAreNamedAndTheFirstIsRead) {
  ProgramHarness program;
  WriteBytes("users.bbs", UsersBytes({{"Lower One"}, {"Lower Two"}, {"Lower Three"}}));
  // Capital letters sort before small ones, so Users.Bbs comes first. The files hold two and three
  // users, so the count shows which one was read.
  WriteBytes("Users.Bbs", UsersBytes({{"Upper One"}, {"Upper Two"}}));
  program.Type("y").Search("1", "S", "");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_NE(program.Report().find("Upper One"), std::string::npos);
  EXPECT_EQ(program.Report().find("Lower"), std::string::npos);
  const std::string said = CheckHere();
  EXPECT_EQ(said.find("files: 2 files are USERS.BBS in some case (Users.Bbs, users.bbs): Users.Bbs is read\n"), 0u)
      << said;
  EXPECT_NE(said.find("\nusers: 2 "), std::string::npos) << said;
}

}  // namespace
}  // namespace kelmo::test
