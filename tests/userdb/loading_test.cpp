/*
 * Runs the whole program against small boards written to disk and checks what happens while the
 * records are read. Keys are queued with Type and Search before Run plays them, and hooks on the
 * backend look at the screen, or change the files, at a chosen pulse, key or sleep. One group
 * compares a run paced like a terminal with an unpaced one, whose reports must agree. Others cut
 * files short, take them away or interrupt the run, then check that no file, descriptor or value
 * array stays behind.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/files.h"
#include "state/run.h"
#include "support/program_harness.h"

namespace kelmo::test {
namespace {

// The count includes the entries "." and ".." and the descriptor opendir itself holds, so it means
// something only when compared with another call. It is 0 where /proc cannot be opened.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

// User i carries its own index in name and handle, so a report shows which record a value came
// from. The phones and the birth date stay empty.
std::vector<FixtureUser> Numbered(int count) {
  std::vector<FixtureUser> users;
  for (int i = 0; i < count; ++i)
    users.push_back({"User " + std::to_string(i), "Loc", "pw", "", "", "H" + std::to_string(i), ""});
  return users;
}

TEST(Loading, ProgressLineShowsEveryRecordInLightGreen) {
  ProgramHarness program;
  WriteDatabase(Numbered(10));
  std::vector<std::string> lines;
  // The line is copied at the pulse because the next turn overwrites it. Thirty columns take in
  // the blanks behind the text, which shows that the shorter "On Record" line leaves nothing of
  // the longer "Loading Record" line.
  program.backend.onPulse = [&](long long) { lines.push_back(program.Text(3, 5, 30)); };
  program.Type("y").Search("1", "S", "nobody");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  ASSERT_EQ(lines.size(), 20u) << "one line per record while loading, then one per record of the pass";
  EXPECT_EQ(lines[0], "Loading Record  0 of  9" + std::string(7, ' '));
  EXPECT_EQ(lines[9], "Loading Record  9 of  9" + std::string(7, ' '));
  EXPECT_EQ(lines[10], "On Record  0 of  9" + std::string(12, ' '));
  EXPECT_EQ(lines[14], "On Record  4 of  9" + std::string(12, ' '));
}

TEST(Loading, PacedLikeATerminalTheLastRecordIsShownWhileTheIndexIsMade) {
  // Most turns draw nothing then; the last one is drawn and shown, as it stays on the
  // screen while the duplicates are indexed.
  ProgramHarness program;
  program.backend.framesLikeATerminal = true;
  WriteDatabase(Numbered(40));
  std::string atLastRecord;
  program.backend.onPulse = [&](long long pulse) {
    // Pulses count from 1, so pulse 40 belongs to record 39, the last of forty.
    if (pulse == 40) atLastRecord = program.Text(3, 5, 30);
  };
  program.Type("y").Search("2", "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(atLastRecord, "Loading Record  39 of  39" + std::string(5, ' '));
}

TEST(Loading, PacedLikeATerminalTheQuietTurnsReadTheValuesTheirOwnTurnsWould) {
  // Turns taken at once read their values in one sweep of the file; the board's end (a
  // last record cut short, an extension file that stops early or ends inside a record) is
  // read as a turn of its own reads it.
  std::vector<FixtureUser> board;
  // Only seven different values occur, each held by 28 or 29 of the 200 users, so a duplicate
  // search has something to report in whichever of the three fields it looks.
  for (int k = 0; k < 200; ++k) {
    const std::string value = std::to_string(k % 7);
    board.push_back({"Name " + value, "Loc", "pw", "", "", "Handle " + value, "01-0" + value + "-70"});
  }
  const std::string users = UsersBytes(board), ext = ExtBytes(board);
  // Records of a file are all of one size, so dividing by the number of users gives it.
  const std::size_t userRecord = users.size() / board.size(), extRecord = ext.size() / board.size();
  struct {
    const char* name;
    // The cut users file loses a third of its last record, which still counts as a user because
    // more than half remains. The short extension file holds 163 whole records and five bytes of
    // the next, so the last 37 users find no complete record.
    std::size_t usersBytes, extBytes;
  } cases[] = {
      {"whole files", users.size(), ext.size()},
      {"the last record cut short", users.size() - userRecord / 3, ext.size()},
      {"an extension file 37 records short, ending inside a record", users.size(), ext.size() - 37 * extRecord + 5},
  };
  for (const auto& c : cases)
    for (const char* field : {"1", "2", "5"}) {
      // Both runs start from the same bytes and the same keys, and differ only in the pacing. The
      // dates are taken out of the reports since the two runs happen at different moments.
      const auto report = [&](bool paced) {
        ProgramHarness program;
        program.backend.framesLikeATerminal = paced;
        WriteBytes("USERS.BBS", users.substr(0, c.usersBytes));
        WriteBytes("USERSXI.BBS", ext.substr(0, c.extBytes));
        program.Type("y").Search(field, "D");
        EXPECT_EQ(program.Run(), Outcome::WaitingForKeys);
        return WithoutDates(program.Report());
      };
      const std::string paced = report(true);
      // Checked before the comparison, as two reports without any result would also be equal.
      EXPECT_NE(paced.find("Duplicates"), std::string::npos) << c.name << ", field " << field;
      EXPECT_EQ(paced, report(false)) << c.name << ", field " << field;
    }
}

TEST(Loading, PacedLikeATerminalTheQuietTurnsReadThePasswordsOfA2xBoardAsTheirOwnTurnsWould) {
  // A 2.x board keeps a password as text, or as its checksum alone, or not at all: the
  // turns taken at once read each as a turn of its own does, to the last record cut short.
  std::string users;
  for (int k = 0; k < 300; ++k) {
    const FixtureUser user{
        "Name " + std::to_string(k), "Loc", k % 5 == 0 ? "" : "pw" + std::to_string(k % 9), "", "", "", ""};
    // The remainders by 9 and by 3 go together: pw0, pw3 and pw6 get one kind of record and the
    // other passwords the other kind, so equal passwords are stored alike. Empty ones, at each
    // fifth user, occur in both kinds.
    users += Ra2UserRecordBytes(user, k % 3 != 0);
  }
  // The second length leaves 976 of the last record's 1016 bytes.
  for (const std::size_t usersBytes : {users.size(), users.size() - 40}) {
    for (const auto& [kind, pattern] : {std::pair{"S", ""}, std::pair{"S", "*1"}, std::pair{"D", ""}}) {
      const auto report = [&](bool paced) {
        ProgramHarness program;
        program.backend.framesLikeATerminal = paced;
        WriteBytes("USERS.BBS", users.substr(0, usersBytes));
        program.Type("y").Search("3", kind, pattern);
        EXPECT_EQ(program.Run(), Outcome::WaitingForKeys);
        return WithoutDates(program.Report());
      };
      const std::string paced = report(true);
      const std::string at = std::string(kind) + " [" + pattern + "], " + std::to_string(usersBytes) + " bytes";
      // A search lists its hits under "Rec #", while a duplicate run writes a "Duplicates"
      // heading, so the proof that something was found depends on the kind.
      EXPECT_NE(paced.find(*kind == 'S' ? "Rec #       " : "Duplicates"), std::string::npos) << at;
      EXPECT_EQ(paced, report(false)) << at;
    }
  }
}

TEST(Loading, PacedLikeATerminalTheQuietTurnsReadThePhonesAsTheirOwnTurnsWould) {
  // The turns taken at once read both phones of each user as a turn of its own does, on
  // boards of both versions, to a last record cut inside its home phone.
  std::vector<FixtureUser> users;
  // The unequal cycles give users with both phones, with one of them and with neither. The home
  // phones are twelve characters long, the full capacity of a 1.x phone field.
  for (int k = 0; k < 300; ++k)
    users.push_back({"Name " + std::to_string(k), "Loc", "pw", k % 4 == 0 ? "" : "555-" + std::to_string(1000 + k % 37),
                     k % 3 == 0 ? "" : "(503)555-10" + std::to_string(k % 7), "", ""});
  std::string ra2;
  for (const FixtureUser& user : users) ra2 += Ra2UserRecordBytes(user);
  // Each board, and where its last record's home phone begins.
  for (const auto& [bytes, homePhoneOfLast] :
       {std::pair{UsersBytes(users), UsersBytes(users).size() - 158 + 91}, std::pair{ra2, ra2.size() - 1016 + 403}}) {
    // Four bytes past the start of the field keep the length byte and three characters. The last
    // user, 299, has the home phone (503)555-105, so only "(50" is left of the twelve characters
    // its length byte announces.
    for (const std::size_t usersBytes : {bytes.size(), homePhoneOfLast + 4}) {
      for (const auto& [kind, pattern] : {std::pair{"S", "*5"}, std::pair{"D", ""}}) {
        const auto report = [&](bool paced) {
          ProgramHarness program;
          program.backend.framesLikeATerminal = paced;
          WriteBytes("USERS.BBS", bytes.substr(0, usersBytes));
          // Only the 1.x board has an extension file. The sizes tell the boards apart: 300 records
          // make 47400 bytes in one and 304800 in the other.
          if (bytes.size() != ra2.size()) WriteBytes("USERSXI.BBS", ExtBytes(users));
          program.Type("y").Search("4", kind, pattern);
          EXPECT_EQ(program.Run(), Outcome::WaitingForKeys);
          return WithoutDates(program.Report());
        };
        const std::string paced = report(true);
        const std::string at = std::string(kind) + ", " + std::to_string(usersBytes) + " bytes";
        EXPECT_NE(paced.find(*kind == 'S' ? "Rec #       " : "Duplicates"), std::string::npos) << at;
        EXPECT_EQ(paced, report(false)) << at;
      }
    }
  }
}

TEST(Loading, LoadingLineColoursAndPlace) {
  ProgramHarness program;
  WriteDatabase(Numbered(3));
  std::uint8_t attribute = 0;
  std::string text;
  // Colour and text are taken at the first pulse, while record 0 is on the screen. Columns count
  // from 1, so column 5 is index 4 of the row's text.
  program.backend.onPulse = [&](long long pulse) {
    if (pulse == 1) {
      attribute = program.Attribute(3, 5);
      text = program.Row(3);
    }
  };
  program.Type("y").Search("3", "D");
  program.Run();
  EXPECT_EQ(attribute, 0x0A);
  EXPECT_EQ(text.substr(0, 4), "    ");
  EXPECT_EQ(text.substr(4, 23), "Loading Record  0 of  2");
}

TEST(Loading, UserCountsFromFileSizes) {
  struct {
    // The lengths lie around the half records where the count changes. 395 bytes are two and a
    // half records and count as three users; 553 are three and a half and also count as three,
    // because the half goes to the even index.
    std::size_t bytes;
    int users;  // 0: the no-users message
  } cases[] = {{0, 0}, {78, 0}, {79, 1}, {158, 1}, {316, 2}, {394, 2}, {395, 3}, {396, 3}, {553, 3}};
  for (const auto& c : cases) {
    ProgramHarness program;
    std::string bytes = UsersBytes(Numbered(4));
    bytes.resize(c.bytes);
    WriteBytes("USERS.BBS", bytes);
    int pulses = 0;
    program.backend.onPulse = [&](long long) { ++pulses; };
    program.Type("y").Search("1", "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    if (c.users == 0) {
      EXPECT_EQ(program.Beeps(), 1) << c.bytes;
      EXPECT_EQ(program.backend.sleeps, std::vector<int>{2000}) << c.bytes;
      EXPECT_EQ(pulses, 0);
    } else {
      // Each user takes two pulses, one while loading and one in the pass over the loaded values.
      EXPECT_EQ(pulses, 2 * c.users) << c.bytes << " bytes";
      EXPECT_EQ(program.Beeps(), 0);
    }
    EXPECT_EQ(program.Text(22, 19, 42), "             No Records Found             ") << c.bytes;
  }
}

// With one user the last index is 0, which must not be taken for the -1 of an empty board. The
// lower-case pattern also shows that the search ignores case.
TEST(Loading, OneUserIsAUser) {
  ProgramHarness program;
  WriteDatabase({{"Only One", "", "", "", "", "", ""}});
  program.Type("y").Search("1", "S", "only");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Text(22, 19, 41), " Matches Found - Display file KELMO.LST  ");
  EXPECT_NE(program.Report().find("Rec #       0\r\n"), std::string::npos);
}

// Handles live in the extension file, so a hit on H4 with the name of user 4 proves that both
// files were read at the same index.
TEST(Loading, UserFourReadsExtensionRecordFour) {
  ProgramHarness program;
  WriteDatabase(Numbered(7));
  program.Type("y").Search("2", "S", "H4");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  const std::string report = program.Report();
  EXPECT_NE(report.find("Rec #       4\r\nUser:       User 4  (H4)\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("Rec #       5"), std::string::npos);
}

TEST(Loading, NameOrPasswordRunWithoutTheExtensionFileGoesAhead) {
  ProgramHarness program;
  WriteDatabase({{"Ann", "L", "pw"}}, false);
  program.Type("y").Search("3", "S", "pw");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_NE(program.Report().find("User:       Ann  ()\r\n"), std::string::npos);
  EXPECT_NE(program.Report().find("Birthdate:  \r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("USERSXI.BBS")) << "never created";
}

TEST(Loading, ShortExtensionFileGivesEmptyValues) {
  ProgramHarness program;
  WriteBytes("USERS.BBS", UsersBytes(Numbered(3)));
  std::string ext = ExtBytes(Numbered(3));
  // Record 0 is whole, record 1 has ten bytes, and record 2 lies wholly beyond the end. User 2 is
  // still found by name, with an empty handle between the parentheses.
  ext.resize(253 + 10);
  WriteBytes("USERSXI.BBS", ext);
  program.Type("y").Search("1", "S", "user 2");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_NE(program.Report().find("User:       User 2  ()\r\n"), std::string::npos);
}

TEST(Loading, FilesThatGoAwayBeforeTheRunAreReportedNotRunOn) {
  struct {
    const char* field;
    const char* name;
    bool directory;
    std::string message;
    Outcome outcome;
  } cases[] = {
      {"1", "USERS.BBS", true, "Cannot read USERS.BBS: Is a directory", Outcome::EndedKeepingScreen},
      {"3", "USERS.BBS", false, "Cannot read USERS.BBS: No such file or directory", Outcome::EndedKeepingScreen},
  };
  for (const auto& c : cases) {
    ProgramHarness program;
    WriteDatabase(Numbered(3));
    // The kind is typed as a small "d" so that this hook recognises it: the file changes after the
    // earlier questions are answered and before the run starts reading.
    program.backend.onKey = [&](const std::string& key) {
      if (key != "d") return;
      std::filesystem::remove(c.name);
      if (c.directory) std::filesystem::create_directory(c.name);
    };
    std::string shown;
    // The message is read during the sleep that follows it, while it is still on the screen.
    program.backend.onSleep = [&](int) { shown = program.Row(1); };
    program.Type("y").Search(c.field, "d");
    EXPECT_EQ(program.Run(), c.outcome) << c.message;
    EXPECT_EQ(shown.substr(0, c.message.size()), c.message);
    // Ending with the screen kept accounts for two beeps, which are taken off so that one is left
    // for the message.
    EXPECT_EQ(program.Beeps() - (c.outcome == Outcome::EndedKeepingScreen ? 2 : 0), 1);
    EXPECT_EQ(platform::OpenFileCount(), 0);
    EXPECT_FALSE(kelmo::Run.FieldValues.Allocated());
  }
}

TEST(Loading, AnExtensionFileThatIsADirectoryIsNoExtensionFile) {
  ProgramHarness program;
  WriteBytes("USERS.BBS", UsersBytes(Numbered(3)));
  std::filesystem::create_directory("USERSXI.BBS");
  program.Type("y").Search("1", "S", "user 1");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.Beeps(), 0);
  EXPECT_NE(program.Report().find("User:       User 1  ()\r\n"), std::string::npos);
}

TEST(Loading, NoUsersMessage) {
  ProgramHarness program;
  // 78 bytes is the greatest length that counts as no users; one byte more would make one.
  WriteBytes("USERS.BBS", std::string(78, '\0'));
  std::string shown;
  program.backend.onSleep = [&](int) { shown = program.Row(1); };
  program.Type("y").Search("1", "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(shown.substr(0, 31), "NO Records found in USERS.BBS! ");
}

TEST(Loading, CtrlCDuringLoadingGoesBackWithNothingLeftOpen) {
  // Taken before any harness exists and compared after the last one is gone, so descriptors held
  // by the harness itself would show as well.
  const int before = OpenDescriptors();
  for (const char* field : {"1", "4"}) {
    ProgramHarness program;
    WriteDatabase(Numbered(50));
    program.backend.CtrlCAtPulse(10);
    program.Type("y").Search(field, "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    EXPECT_EQ(program.backend.pulses, 10) << "the run stopped at the next record";
    EXPECT_EQ(program.Row(22), std::string(80, ' ')) << "no result line";
    EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
    EXPECT_EQ(platform::OpenFileCount(), 0);
    EXPECT_FALSE(kelmo::Run.FieldValues.Allocated());
    // Field 4 searches both phones, which is why a second array of values has to be released along
    // with the first.
    EXPECT_FALSE(kelmo::Run.HomePhoneValues.Allocated());
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(Loading, AHundredInterruptedRunsLeaveNothingBehind) {
  ProgramHarness program;
  WriteDatabase(Numbered(20));
  const int before = OpenDescriptors();
  program.Type("y");
  for (int run = 0; run < 100; ++run) {
    // Pulses add up over the runs of one harness. The first run stops at pulse 3 and each later
    // one five pulses on, well inside the loading of twenty records; the last stops at 99 * 5 + 3
    // = 498, which is the total checked below.
    program.backend.CtrlCAtPulse(run * 5 + 3);
    program.Search(run % 2 ? "4" : "2", "D");
  }
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(program.backend.pulses, 100 * 5 - 2);
  EXPECT_EQ(platform::OpenFileCount(), 0);
  EXPECT_EQ(OpenDescriptors(), before);
  // An interrupted run must not leave a report, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
}

}  // namespace
}  // namespace kelmo::test
