// Boards of both RemoteAccess versions: which one the files are, where each keeps its
// fields, passwords kept as checksums, and the link between the two files of 1.x.
#include "userdb/board_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "report/report.h"
#include "state/request.h"
#include "state/run.h"
#include "support/fixture_db.h"
#include "support/program_harness.h"
#include "text/phones.h"
#include "userdb/fields.h"
#include "userdb/layout.h"
#include "userdb/loading.h"
#include "userdb/stored_user.h"

namespace kelmo::test {
namespace {

// Users 0 and 2 share a name, a birth date and a password that differs only in case, so they pair
// on those fields. User 1 has empty fields, and the phones are punctuated in different ways.
const std::vector<FixtureUser> Board = {
    {"Alice Smith", "Springfield", "pepsi", "555-1234", "800 555-1234", "Ally", "01-02-70"},
    {"Bob Jones", "Boston", "hunter2", "", "555 9999", "", ""},
    {"Alice Smith", "Lyon", "PEPSI", "555-0000", "(503) 555-123456", "Al2", "01-02-70"},
};

// The checksum is a CRC-32 without the final complement. An empty password therefore leaves the
// starting value 0xFFFFFFFF, and "123456789" gives the complement of the well-known check value
// 0xCBF43926. A stored checksum of 0 counts as empty too.
TEST(PasswordChecksum, IsTheBoardsCrcOfTheUpperCasedPassword) {
  EXPECT_EQ(PasswordChecksum("PEPSI"), 0x5F2EB635u);
  EXPECT_EQ(PasswordChecksum("pepsi"), 0x5F2EB635u) << "letters are upper-cased first";
  EXPECT_EQ(PasswordChecksum(""), 0xFFFFFFFFu);
  EXPECT_EQ(~PasswordChecksum("123456789"), 0xCBF43926u) << "the complement of the usual CRC-32";
  EXPECT_TRUE(IsEmptyChecksum(0));
  EXPECT_TRUE(IsEmptyChecksum(0xFFFFFFFFu));
  EXPECT_FALSE(IsEmptyChecksum(0x5F2EB635u));
}

std::string Ra1Users(std::size_t count) {
  std::string bytes;
  for (std::size_t k = 0; k < count; ++k)
    bytes += UserRecordBytes({"User " + std::to_string(k), "", "", "", "", "", ""});
  return bytes;
}

std::string Ra2Users(std::size_t count) {
  std::string bytes;
  for (std::size_t k = 0; k < count; ++k)
    bytes += Ra2UserRecordBytes({"User " + std::to_string(k), "", "", "", "", "", ""});
  return bytes;
}

// The expected step says what settled the version: 1 the names, 2 CONFIG.RA, 3 the file sizes, 4
// nothing, which falls back to 1.x. A later step is asked only when the earlier ones give no
// answer, so the names win over a CONFIG.RA that contradicts them.
TEST(BoardFormat, TheVersionComesFromNamesThenConfigThenSizes) {
  // 80,264 bytes are whole records of both versions: 508 of 1.x or 79 of 2.x.
  constexpr std::size_t Both = 80264;
  const std::string ra1Both = Ra1Users(Both / UserRecordSize), ra2Both = Ra2Users(Both / Ra2UserRecordSize);
  std::string damaged2 = Ra2Users(7);
  // Seven records are 7112 bytes; cutting 300 leaves 6812, which is no whole number of records in
  // either version. Six whole 2.x records remain, enough for the names to decide.
  damaged2.resize(damaged2.size() - 300);
  // The version word is stored low byte first: the bytes 10 02 are 0210h, a 2.x board, and 11 01
  // are 0111h, a 1.x board.
  const std::string config2("\x10\x02", 2), config1("\x11\x01", 2);
  struct Case {
    const char* name;
    std::string users;
    std::optional<std::string> ext;
    std::optional<std::string> config;
    int version, step;
  } cases[] = {
      {"1.x", Ra1Users(7), std::string(7 * 253, '\0'), std::nullopt, 1, 3},
      {"2.x", Ra2Users(7), std::string(7 * 200, '\0'), std::nullopt, 2, 1},
      {"2.x without USERSXI.BBS", Ra2Users(7), std::nullopt, std::nullopt, 2, 1},
      {"2.x cut to 45 records of 1.x", Ra2Users(7).substr(0, 7110), std::nullopt, std::nullopt, 2, 1},
      {"2.x names, CONFIG.RA of 1.x", Ra2Users(7), std::nullopt, config1, 2, 1},
      {"both fit, 1.x names", ra1Both, std::nullopt, std::nullopt, 1, 1},
      {"both fit, 2.x names", ra2Both, std::nullopt, std::nullopt, 2, 1},
      {"both fit, all zero, CONFIG.RA of 2.x", std::string(Both, '\0'), std::nullopt, config2, 2, 2},
      {"both fit, all zero, CONFIG.RA of 1.x", std::string(Both, '\0'), std::nullopt, config1, 1, 2},
      {"both fit, all zero, no CONFIG.RA", std::string(Both, '\0'), std::nullopt, std::nullopt, 1, 4},
      {"neither fits, all zero, CONFIG.RA of 2.x", std::string(1500, '\0'), std::nullopt, config2, 2, 2},
      {"2.x sizes, all zero, CONFIG.RA of 1.x", std::string(2032, '\0'), std::string(400, '\0'), config1, 1, 2},
      {"2.x sizes, all zero, no CONFIG.RA", std::string(2032, '\0'), std::string(400, '\0'), std::nullopt, 2, 3},
      {"only 1.x can read, CONFIG.RA of 2.x", std::string(600, '\0'), std::nullopt, config2, 2, 2},
      {"empty", "", std::nullopt, std::nullopt, 1, 4},
      {"neither fits, 2.x names cut short", damaged2, std::nullopt, std::nullopt, 2, 1},
      {"neither fits, garbage", std::string(1000, '\x7F'), std::nullopt, std::nullopt, 1, 4},
      {"neither fits (a 1.x USERSXI.BBS), 2.x names", Ra2Users(4), std::string(253, '\0'), std::nullopt, 2, 1},
      {"neither fits (a 1.x USERSXI.BBS), 1.x names", Ra1Users(4), std::string(200, '\0'), std::nullopt, 1, 4},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that no USERSXI.BBS or CONFIG.RA of an earlier case takes
    // part in the verdict.
    TempDir dir;
    WriteBytes("USERS.BBS", c.users);
    if (c.ext) WriteBytes("USERSXI.BBS", *c.ext);
    // Written in small letters here and in capitals in the next test: the file must be found in
    // either case.
    if (c.config) WriteBytes("config.ra", *c.config);
    const FormatVerdict verdict = DetectBoardFormat();
    EXPECT_EQ(verdict.version, c.version) << c.name << ": " << verdict.why;
    EXPECT_EQ(verdict.step, c.step) << c.name << ": " << verdict.why;
  }
}

TEST(BoardFormat, TheVerdictSaysWhichStepDecidedAndTheScores) {
  // In the first case 7110 bytes are 45 records of 1.x. Both versions keep the name at the start
  // of a record, so only record 0 reads well as 1.x: 1 of 45 gives 0.02. Read as 2.x, all six
  // whole records have good names, which gives 1.00.
  struct {
    const char* name;
    std::string users;
    std::optional<std::string> config;
    const char* why;
  } cases[] = {
      {"names", Ra2Users(7).substr(0, 7110), std::nullopt,
       "USERS.BBS 7110 bytes, no USERSXI.BBS; names read as 1.x 0.02, as 2.x 1.00: the names decide, 2.x reads "
       "clearly better"},
      {"CONFIG.RA", std::string(2032, '\0'), std::string("\x11\x01", 2),
       "USERS.BBS 2032 bytes, no USERSXI.BBS; names read as 1.x 0.00, as 2.x 0.00, no clear lead; CONFIG.RA version "
       "0111h decides: 1.x"},
      {"sizes", std::string(2032, '\0'), std::nullopt,
       "USERS.BBS 2032 bytes, no USERSXI.BBS; names read as 1.x 0.00, as 2.x 0.00, no clear lead; no CONFIG.RA; the "
       "sizes decide: whole records of 2.x only (1016 and 200 bytes)"},
      {"1.x", std::string(600, 'x'), std::nullopt,
       "USERS.BBS 600 bytes, no USERSXI.BBS; only 1.x can read USERS.BBS (no whole record of 1016 bytes); no "
       "CONFIG.RA; the sizes fit neither version: read as 1.x"},
      {"empty", "", std::nullopt, "USERS.BBS empty: read as 1.x"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes("USERS.BBS", c.users);
    if (c.config) WriteBytes("CONFIG.RA", *c.config);
    EXPECT_EQ(DetectBoardFormat().why, c.why) << c.name;
  }
}

// Loads one field of every user of the board in the current directory, as a run does.
std::vector<std::string> Loaded(const std::string& field, const std::string& kind = "D") {
  static platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  // Request and Run are shared by the whole program, so both are reset, or counts and values of an
  // earlier load would show up in this one.
  Request = {};
  Run = {};
  Request.SearchField = field;
  Request.SearchKind = kind;
  std::vector<std::string> values;
  // The steps must come in this order: count the users, prepare the run, load the field. Without
  // users nothing is prepared and the result is empty. The caller ends the run with CleanUpSearch,
  // while its directory still exists.
  if (CountUserRecords()) {
    PrepareRun();
    LoadFieldValues();
    for (std::int32_t k = 0; k < Run.FieldValues.Size(); ++k) values.emplace_back(Run.FieldValues[k]);
  }
  return values;  // the run's files stay open for what the caller asks of them
}

TEST(BoardFormat, BothVersionsLoadTheSameValues) {
  // Field 3 is left out because the versions differ there: for kind "D" a 2.x board loads the
  // password's checksum bytes, a 1.x board its text.
  for (const std::string field : {"1", "2", "4", "5"}) {
    std::vector<std::string> ra1, ra2;
    {
      TempDir dir;
      WriteDatabase(Board);
      ra1 = Loaded(field);
      // The run still has files of this directory open, so it is ended before the TempDir goes out
      // of scope.
      CleanUpSearch();
    }
    {
      TempDir dir;
      std::string users;
      for (const FixtureUser& user : Board) users += Ra2UserRecordBytes(user);
      WriteBytes("USERS.BBS", users);  // no USERSXI.BBS: a 2.x board needs none
      ra2 = Loaded(field);
      CleanUpSearch();
    }
    EXPECT_EQ(ra2, ra1) << "field " << field;
  }
}

TEST(BoardFormat, PasswordsPairAndMatchWhetherKeptAsTextOrChecksum) {
  TempDir dir;
  // User 0 keeps "pepsi" as text, user 2 the same only as a checksum, user 1 another.
  WriteBytes("USERS.BBS",
             Ra2UserRecordBytes(Board[0]) + Ra2UserRecordBytes(Board[1], false) + Ra2UserRecordBytes(Board[2], false));
  // "pepsi" and "PEPSI" have the same checksum, since letters are upper-cased first. Pairing by
  // checksum lets user 0, who has the text, match user 2, who has none.
  const std::vector<std::string> checksums = Loaded("3");
  EXPECT_EQ(checksums[0], checksums[2]) << "the same password pairs";
  EXPECT_NE(checksums[0], checksums[1]);
  CleanUpSearch();
  ProgramHarness program;
  WriteBytes("USERS.BBS",
             Ra2UserRecordBytes(Board[0]) + Ra2UserRecordBytes(Board[1], false) + Ra2UserRecordBytes(Board[2], false));
  program.Type("y").Search("3", "S", "pepsi");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  std::string report = program.Report();
  EXPECT_NE(report.find("Rec #       0\r\n"), std::string::npos) << "by its text";
  EXPECT_NE(report.find("Rec #       2\r\n"), std::string::npos) << "by its checksum";
  EXPECT_EQ(report.find("Rec #       1\r\n"), std::string::npos);
  // The first mask has one asterisk for each of the five letters of "pepsi". A checksum doesn't
  // tell the password's length, so its mask has a fixed width.
  EXPECT_NE(report.find("Password:   *****\r\n"), std::string::npos);
  EXPECT_NE(report.find("Password:   ********\r\n"), std::string::npos) << "a checksum's mask: eight asterisks";
  // The old report goes first, so that what is found below can only come from the second search.
  std::filesystem::remove("KELMO.LST");
  // A pattern can be compared only with text. User 2 has just a checksum, so "pep*" finds user 0
  // alone.
  program.Type("y").Search("3", "S", "pep*");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  report = program.Report();
  EXPECT_NE(report.find("Rec #       0\r\n"), std::string::npos);
  EXPECT_EQ(report.find("Rec #       2\r\n"), std::string::npos);
}

// The loading pass reads the records its own way; it must load what the one view of a
// user's stored fields gives, on damaged records of both versions too.
TEST(StoredUser, LoadingTakesWhatTheViewShows) {
  // The added user 3 has a name and a handle of 40 and 35 characters, a phone of separators only
  // and a control byte in the birth date.
  std::vector<FixtureUser> users = Board;
  users.push_back({std::string(40, 'L'), "", "", "-- --", "", std::string(35, 'h'), "1\x1b"});
  for (const int version : {1, 2}) {
    TempDir dir;
    std::string bytes;
    for (std::size_t k = 0; k < users.size(); ++k) {
      // In the 2.x board user 2 keeps only a checksum and the others their text, so both ways of
      // keeping a password are loaded.
      std::string record = version == 1 ? UserRecordBytes(users[k]) : Ra2UserRecordBytes(users[k], k != 2);
      if (k == 3) record[0] = '\x30';  // a length byte beyond the capacity
      // Bit 0 of the attribute byte marks a deleted user. It is set for user 1 and cleared for the
      // rest; the byte's place depends on the version.
      record[static_cast<std::size_t>(FormatOfVersion(version).attributeOffset)] = k == 1 ? '\x01' : '\0';
      bytes += record;
    }
    WriteBytes("USERS.BBS", bytes);
    if (version == 1) WriteBytes("USERSXI.BBS", ExtBytes(users));
    for (const std::string field : {"1", "2", "4", "5", "3"}) {
      for (const std::string kind : {"S", "D"}) {
        const std::vector<std::string> loaded = Loaded(field, kind);
        ASSERT_EQ(loaded.size(), users.size());
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(users.size()); ++k) {
          const StoredUser stored = ReadStoredUser(k);
          const std::string at =
              "version " + std::to_string(version) + ", field " + field + kind + ", user " + std::to_string(k);
          EXPECT_EQ(stored.Deleted(), k == 1) << at;
          std::string expected;
          // A password loads in one of two forms. For kind "D" on a 2.x board it is the four bytes
          // of the checksum as they lie in memory, unless the password is empty; in the other
          // cases it is the text, which is empty for a user with only a checksum.
          if (field == "3") {
            const StoredPassword password = stored.Password();
            if (version == 2 && kind == "D" && !password.Empty())
              expected = std::string(reinterpret_cast<const char*>(&password.checksum), 4);
            else
              expected = std::string(password.text);
            if (version == 2 && kind == "S") {
              // PasswordChecksums has an entry for each user, and 0 means there is no checksum to
              // compare because the text serves or the password is empty. The kelmo:: is needed in
              // test bodies, where plain Run would name the private member of testing::Test.
              EXPECT_EQ(kelmo::Run.PasswordChecksums[static_cast<std::size_t>(k)],
                        password.OnlyChecksum() ? password.checksum : 0u)
                  << at;
            }
          } else {
            const UserField which = FieldFor(field).value;
            // Phones are loaded in normalised form, so punctuation doesn't keep equal numbers
            // apart. Field 4 covers both phones of a user: the home phone goes to HomePhoneValues
            // and the other one to the values returned by Loaded.
            expected = field == "4" ? NormalisePhone(std::string(stored(which))) : std::string(stored(which));
            if (field == "4") {
              EXPECT_EQ(std::string(kelmo::Run.HomePhoneValues[k]),
                        NormalisePhone(std::string(stored(UserField::HomePhone))))
                  << at;
            }
          }
          EXPECT_EQ(loaded[static_cast<std::size_t>(k)], expected) << at;
        }
        CleanUpSearch();
      }
    }
  }
}

// A 1.x board of users with these links; USERSXI.BBS record r holds the handle "R<r>".
void WriteLinkedBoard(const std::vector<std::uint32_t>& links, std::size_t extRecords) {
  std::string users, ext;
  for (std::size_t k = 0; k < links.size(); ++k) {
    std::string record = UserRecordBytes({"User " + std::to_string(k), "", "", "", "", "", ""});
    // A link is two bytes wide, so it can't hold a record number above 65,535.
    PutLittleEndian(record, XiRecordOffset, links[k], 2);
    users += record;
  }
  for (std::size_t r = 0; r < extRecords; ++r) ext += ExtRecordBytes({"", "", "", "", "", "R" + std::to_string(r), ""});
  WriteBytes("USERS.BBS", users);
  WriteBytes("USERSXI.BBS", ext);
}

// A link is kept if its record exists and no lower user has it. A user whose link fails reads the
// record at their own position, unless it is missing or kept by another. With links 3, 0, 0, 1
// user 2 loses record 0 to user 1 but nobody links to record 2, so user 2 reads that one. Links
// that are all zero are read by position and none counts as bad.
TEST(ExtensionLinks, EachUsersLinkIsFollowedOnItsOwn) {
  struct {
    const char* name;
    std::vector<std::uint32_t> links;
    std::size_t extRecords;
    std::vector<std::int32_t> records;  // each user's, -1 for none
    std::int64_t bad, without;
    const char* pairing;
  } cases[] = {
      {"permuted", {2, 0, 3, 1}, 4, {2, 0, 3, 1}, 0, 0, "by the links"},
      {"in step", {0, 1, 2, 3}, 4, {0, 1, 2, 3}, 0, 0, "by position"},
      {"all zero", {0, 0, 0, 0}, 4, {0, 1, 2, 3}, 0, 0, "by position"},
      {"out of range, own record free", {1, 0, 2, 9}, 4, {1, 0, 2, 3}, 1, 0, "by the links"},
      {"out of range, own record taken", {1, 9, 2, 3}, 4, {1, -1, 2, 3}, 1, 1, "by the links"},
      {"shared: the lowest user keeps it", {1, 1, 2, 3}, 4, {1, -1, 2, 3}, 1, 1, "by the links"},
      {"shared, the other's own record free", {3, 0, 0, 1}, 4, {3, 0, 2, 1}, 1, 0, "by the links"},
      {"USERSXI.BBS two records short", {3, 2, 1, 0}, 2, {-1, -1, 1, 0}, 2, 2, "by the links"},
      {"in step, USERSXI.BBS short", {0, 1, 2, 3}, 3, {0, 1, 2, -1}, 1, 1, "by position"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteLinkedBoard(c.links, c.extRecords);
    const std::vector<std::string> handles = Loaded("2");
    ASSERT_EQ(handles.size(), c.links.size());
    for (std::size_t k = 0; k < c.links.size(); ++k) {
      const std::int32_t record = c.records[k];
      EXPECT_EQ(ExtensionRecordOf(static_cast<std::int32_t>(k)), record) << c.name << ", user " << k;
      // Each handle names the record it was written to, so this shows which record was really
      // read, not only which one ExtensionRecordOf reports.
      EXPECT_EQ(handles[k], record < 0 ? "" : "R" + std::to_string(record)) << c.name << ", user " << k;
    }
    EXPECT_EQ(kelmo::Run.BadLinkCount, c.bad) << c.name;
    EXPECT_EQ(Request.BadLinkCount, c.bad) << c.name;
    EXPECT_EQ(kelmo::Run.UsersWithoutExtension, c.without) << c.name;
    // rfind with position 0 can match only at the start, so this asks whether the sentence begins
    // with the expected words.
    EXPECT_EQ(ExtensionPairing().rfind(c.pairing, 0), 0u) << c.name << ": " << ExtensionPairing();
    CleanUpSearch();
  }
}

// A sweep reads the records of many users at once: each user must read what reading it
// alone reads, across the blocks' ends, with links that leave their users' numbers, a
// USERSXI.BBS shorter than USERS.BBS, and a last record cut short (also within a value),
// and its entry in the report, made from records that may be read on past their ends, must
// be the entry made from the user read alone.
TEST(StoredUser, ReadInOrderTheUsersReadAsOneByOne) {
  struct {
    const char* name;
    int version;
    std::int32_t users, extRecords;
    bool permuted;         // 1.x: every seventh pair of users swap their extension records
    std::size_t cut = 20;  // bytes cut off the last record
  } cases[] = {
      {"1.x in step", 1, 2000, 2000, false},
      {"1.x permuted", 1, 2000, 2000, true},
      {"1.x, USERSXI.BBS short", 1, 2000, 1500, false},
      {"1.x, cut within the home phone", 1, 2000, 2000, false, UserRecordSize - 95},
      {"2.x", 2, 700, 0, false},
      {"2.x, cut within the password", 2, 700, 0, false, Ra2UserRecordSize - 972},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string users, ext;
    for (std::int32_t k = 0; k < c.users; ++k) {
      const std::string n = std::to_string(k);
      const FixtureUser user{"User " + n, "Town " + n, "pw" + n, "555-" + n, "800-" + n, "H" + n, "01-02-" + n};
      std::string record = c.version == 1 ? UserRecordBytes(user) : Ra2UserRecordBytes(user, k % 3 != 0);
      // Users 0 and 1 of every fourteen swap records: 14 reads record 15 and 15 reads record 14.
      // The other twelve keep their own, so the sweep meets both kinds of link.
      const std::int32_t partner = k % 14 == 0 ? k + 1 : k % 14 == 1 ? k - 1 : k;
      if (c.version == 1)
        PutLittleEndian(record, XiRecordOffset, static_cast<std::uint32_t>(c.permuted ? partner : k), 2);
      record[static_cast<std::size_t>(FormatOfVersion(c.version).attributeOffset)] = k % 5 == 0 ? '\x01' : '\0';
      users += record;
      // With 1500 extension records, users 1500 to 1999 have none and must read empty extension
      // fields both ways.
      if (k < c.extRecords) ext += ExtRecordBytes(user);
    }
    // Only the last record is shortened. A cut of UserRecordSize - 95 leaves 95 bytes of it and
    // one of Ra2UserRecordSize - 972 leaves 972, so the file ends inside a value; the usual cut
    // takes 20 bytes.
    users.resize(users.size() - c.cut);
    WriteBytes("USERS.BBS", users);
    if (c.version == 1) WriteBytes("USERSXI.BBS", ext);
    // The loaded values aren't needed. The call sets up Run and opens the files that both ways of
    // reading use, and the run stays open until CleanUpSearch below.
    Loaded("2", "S");  // a run open on the board
    StoredUsersInOrder inOrder;
    for (std::int32_t k = 0; k <= kelmo::Run.LastRecordIndex; ++k) {
      const StoredUser swept = inOrder.Of(k);
      const StoredUser alone = ReadStoredUser(k);
      const std::string at = std::string(c.name) + ", user " + std::to_string(k);
      for (const UserField f : {UserField::Name, UserField::Location, UserField::Password, UserField::DataPhone,
                                UserField::HomePhone, UserField::Handle, UserField::BirthDate})
        ASSERT_EQ(swept(f), alone(f)) << at << ", field " << static_cast<int>(f);
      ASSERT_EQ(swept.Deleted(), alone.Deleted()) << at;
      ASSERT_EQ(swept.Password().checksum, alone.Password().checksum) << at;
    }
    if (c.cut < 20) {
      EXPECT_EQ(inOrder.Of(c.users - 1)(UserField::Name), "User " + std::to_string(c.users - 1)) << c.name;
    }
    // Writes a report entry for each user with the given way of reading and returns the text from
    // the first "Rec #" on, without the heading. Clearing BlockStarted makes each call begin a new
    // block, and removing the file keeps one call's entries out of the next. A report without
    // entries makes substr throw.
    const auto entries = [](const auto& read) {
      kelmo::Run.BlockStarted = false;
      for (std::int32_t k = 0; k <= kelmo::Run.LastRecordIndex; ++k) ReportMatch(k, read(k));
      FinishReport();
      kelmo::platform::CloseFile(ReportFile);
      const std::string bytes = ReadBytes("KELMO.LST");
      std::filesystem::remove("KELMO.LST");
      return bytes.substr(bytes.find("Rec #"));
    };
    // The entry of each user as its fields read alone say (the fixture holds no control bytes).
    std::string expected;
    for (std::int32_t k = 0; k <= kelmo::Run.LastRecordIndex; ++k) {
      const StoredUser alone = ReadStoredUser(k);
      const auto text = [&alone](UserField f) { return std::string(alone(f)); };
      // One asterisk for each character of a stored text, eight for a checksum alone, none for an
      // empty password.
      const std::size_t mask = !alone.Password().text.empty()    ? alone.Password().text.size()
                               : alone.Password().OnlyChecksum() ? 8
                                                                 : 0;
      expected += "Rec #       " + std::to_string(k) + "\r\nUser:       " + text(UserField::Name) + "  (" +
                  text(UserField::Handle) + ")\r\nLocation:   " + text(UserField::Location) +
                  "\r\nPassword:   " + std::string(mask, '*') + "\r\nBirthdate:  " + text(UserField::BirthDate) +
                  "\r\nHome Phone: " + text(UserField::HomePhone) + "\r\nData Phone: " + text(UserField::DataPhone) +
                  "\r\n\r\n";
    }
    // A new sweep, since the one above has already gone through to the last user and this one
    // starts again at user 0.
    StoredUsersInOrder again;
    EXPECT_EQ(entries([&again](std::int32_t k) { return again.Of(k); }), expected) << c.name;
    EXPECT_EQ(entries([](std::int32_t k) { return ReadStoredUser(k); }), expected) << c.name;
    CleanUpSearch();
  }
}

TEST(ExtensionLinks, AWordThatLostTheHighBitsOfItsOwnNumberLinksToItsOwnRecord) {
  // Past 65,535 users a 16-bit link keeps only the low bits of a user's own record number.
  constexpr std::uint32_t Users = 65536 + 3;
  for (const bool shuffled : {false, true}) {
    TempDir dir;
    std::vector<std::uint32_t> links;
    // User 65536 gets link 0, user 65537 link 1. Each equals the low 16 bits of the user's own
    // number, so it is taken as the user's own record and doesn't compete with users 0 and 1.
    for (std::uint32_t k = 0; k < Users; ++k) links.push_back(k & 0xFFFF);
    // With two links swapped the board is no longer in step, so the rule for high numbers is also
    // tried where links are really followed.
    if (shuffled) std::swap(links[1], links[2]);
    // The low bits of 65538 are 2, so a 7 can't mean the user's own record.
    links[Users - 1] = 7;  // names a record user 7 keeps: bad all the same
    WriteLinkedBoard(links, Users);
    const std::vector<std::string> handles = Loaded("2");
    ASSERT_EQ(handles.size(), Users);
    EXPECT_EQ(handles[65536], "R65536");
    EXPECT_EQ(handles[1], shuffled ? "R2" : "R1");
    EXPECT_EQ(handles[Users - 1], "R" + std::to_string(Users - 1)) << "its own record is free";
    EXPECT_EQ(kelmo::Run.BadLinkCount, 1);
    CleanUpSearch();
  }
}

TEST(ExtensionLinks, ALinkCutOffWithItsRecordIsBad) {
  TempDir dir;
  WriteLinkedBoard({1, 0, 3, 2}, 4);
  // The last record ends inside its link (at byte 153 of 158): still a user, without a link.
  std::string users = ReadBytes("USERS.BBS");
  // Keeps the first of the link's two bytes, so user 3 is still counted but has no complete link.
  users.resize(3 * UserRecordSize + XiRecordOffset + 1);
  WriteBytes("USERS.BBS", users);
  const std::vector<std::string> handles = Loaded("2");
  // User 3 would fall back on record 3, but user 2 links to it. Record 2 is free and still isn't
  // given to user 3, because only a user's own position is tried.
  EXPECT_EQ(handles, (std::vector<std::string>{"R1", "R0", "R3", ""}));
  ASSERT_EQ(kelmo::Run.BadLinksSaid.size(), 1u);
  EXPECT_EQ(kelmo::Run.BadLinksSaid[0], "user 3 has no link (its record is cut short): reads no extension record");
  CleanUpSearch();
}

TEST(ExtensionLinks, TheFirstTenBadLinksAreSaidInWords) {
  TempDir dir;
  std::vector<std::uint32_t> links;
  // Users 12 to 17 link to records 512 to 517, which don't exist. The others link in reverse
  // order, and none of them to records 12 to 17, so each of the six bad links falls back on the
  // user's own position.
  for (std::uint32_t k = 0; k < 30; ++k) links.push_back(k < 12 ? 29 - k : k < 18 ? 500 + k : 29 - k);
  WriteLinkedBoard(links, 30);
  Loaded("5");
  EXPECT_EQ(kelmo::Run.BadLinkCount, 6);
  ASSERT_EQ(kelmo::Run.BadLinksSaid.size(), 6u);
  EXPECT_EQ(kelmo::Run.BadLinksSaid[0],
            "user 12 links to record 512, past the 30 records of USERSXI.BBS: reads record 12 (its own position)");
  CleanUpSearch();
  // Every user but user 1 now links to record 5. User 0 keeps it as the lowest and user 1 keeps
  // record 0, which leaves 28 bad links, of which only ten are put into words.
  links.assign(30, 5);
  links[0] = 5;
  links[1] = 0;
  WriteLinkedBoard(links, 30);
  Loaded("5");
  EXPECT_EQ(kelmo::Run.BadLinkCount, 28);
  ASSERT_EQ(kelmo::Run.BadLinksSaid.size(), 10u);
  EXPECT_EQ(kelmo::Run.BadLinksSaid[0], "user 2 links to record 5, kept by user 0: reads record 2 (its own position)");
  // The sentences start with user 2, so index 3 is user 5. That user's own record is the very one
  // user 0 keeps, so there is nothing to fall back on.
  EXPECT_EQ(kelmo::Run.BadLinksSaid[3], "user 5 links to record 5, kept by user 0: reads no extension record");
  CleanUpSearch();
}

}  // namespace
}  // namespace kelmo::test
