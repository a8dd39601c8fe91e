/*
 * Runs the whole program on small user databases and compares the report file it leaves, byte for
 * byte where layout matters. A test writes its database, queues keystrokes, runs until the program
 * waits for more keys, then reads the file and, through backend callbacks, what the screen showed
 * on the way. Title, stamp and heading come in that order, and the title appears just when the
 * file is new or empty. Further tests cover files that cannot be written, control bytes and masked
 * passwords. The last ones call the copying, line-building and masking functions directly.
 */
#include "report/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "report/report_lines.h"
#include "support/program_harness.h"

namespace kelmo::test {
namespace {

// Record numbers in the expected reports are positions in this list, from 0. Records 0 and 4 have
// the same name, and record 2 differs from them just in case. Records 0 and 2 share password,
// handle and birthdate. The fourth value is the data phone and the fifth the home phone. Changing
// an entry changes the expected matches in several tests.
const std::vector<FixtureUser> Board = {
    {"Alice Smith", "Springfield", "secret", "555-1234", "800 555-1234", "Ally", "01-02-70"},
    {"Bob Jones", "Boston", "hunter2", "", "555 9999", "", ""},
    {"alice smith", "Lyon", "secret", "555-0000", "", "Ally", "01-02-70"},
    {"Carol Smithers", "", "", "1234", "", "Caz", "12-31-99"},
    {"Alice Smith", "Here", "pw", "", "5551234", "Al2", "05-05-55"},
};

const std::string Title = "RA USERS.BBS KELMO List\r\n======================================\r\n\r\n";
const std::string Stamp = "******\r\n12-22-2026  14:05:09\r\n";
const std::string Rule60 = std::string(60, '-') + "\r\n\r\n";

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The bytes and modification time of both database files, to prove they never change.
struct DatabaseSnapshot {
  DatabaseSnapshot() : users(ReadBytes("USERS.BBS")), ext(ReadBytes("USERSXI.BBS")) {
    struct stat info {};
    ::stat("USERS.BBS", &info);
    // Seconds and nanoseconds joined into one number, so a rewrite with the same bytes within the
    // same second can still be noticed.
    usersTime = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
  }
  bool Unchanged() const {
    // Reads the files again by relative name, so both snapshots must be taken in the same working
    // directory.
    DatabaseSnapshot now;
    return now.users == users && now.ext == ext && now.usersTime == usersTime;
  }
  std::string users, ext;
  long long usersTime = 0;
};

TEST(Report, FirstSpecificSearchCreatesTheFileWithItsTitle) {
  ProgramHarness program;
  WriteDatabase(Board);
  const DatabaseSnapshot before;
  std::string count;
  // Each pulse overwrites the text, so what remains after the run is the line as the last pulse
  // saw it.
  program.backend.onPulse = [&](long long) { count = program.Text(5, 5, 20); };
  program.Type("y").Search("1", "S", "alice*");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(count, "Matches Found:  3   ");
  // The pattern ignores case: records 0, 2 and 4 all match, and the heading shows it in capitals.
  // Asterisks follow the password's length, six for "secret" and two for "pw".
  EXPECT_EQ(program.Report(),
            Title + Stamp + "   Search for: [ALICE*] IN Usernames...\r\n" + Rule60 +
                "Rec #       0\r\nUser:       Alice Smith  (Ally)\r\nLocation:   Springfield\r\nPassword:   ******\r\n"
                "Birthdate:  01-02-70\r\nHome Phone: 800 555-1234\r\nData Phone: 555-1234\r\n\r\n"
                "Rec #       2\r\nUser:       alice smith  (Ally)\r\nLocation:   Lyon\r\nPassword:   ******\r\n"
                "Birthdate:  01-02-70\r\nHome Phone: \r\nData Phone: 555-0000\r\n\r\n"
                "Rec #       4\r\nUser:       Alice Smith  (Al2)\r\nLocation:   Here\r\nPassword:   **\r\n"
                "Birthdate:  05-05-55\r\nHome Phone: 5551234\r\nData Phone: \r\n\r\n");
  EXPECT_TRUE(before.Unchanged());
}

TEST(Report, SecondRunAppendsABlockWithoutATitle) {
  ProgramHarness program;
  WriteDatabase(Board);
  program.Type("y").Search("2", "S", "").Search("1", "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  const std::string report = program.Report();
  ASSERT_EQ(report.find(Title), 0u);
  // Searching again from offset 1 proves the title at the start is not repeated further on.
  EXPECT_EQ(report.find(Title, 1), std::string::npos);
  EXPECT_NE(report.find(Stamp + "   Search for: [] IN Handles...\r\n" + Rule60 + "Rec #       0\r\n"),
            std::string::npos);
  EXPECT_EQ(report.find("Rec #       1\r\n"), std::string::npos) << "an empty handle does not match a blank pattern";
  // Unlike the pattern search, the duplicate check heeds case, so record 2 is absent. The third
  // column starts at offset 46: 9 for the number, 11 for "Alice Smith", 26 spaces.
  const std::string duplicates = Stamp + "  Username Duplicates\r\n\r\n" + " Rec #   User Name" + Spaces(28) +
                                 "Home Phone\r\n" + " -----   ----------" + Spaces(27) + "------------\r\n" +
                                 "  0      Alice Smith" + Spaces(26) + "800 555-1234\r\n" + "  4      Alice Smith" +
                                 Spaces(26) + "5551234\r\n\r\n";
  // Comparing the tail also proves that nothing follows the blank line closing the list.
  EXPECT_EQ(report.substr(report.size() - duplicates.size()), duplicates);
}

TEST(Report, PasswordsAreMaskedEverywhereIncludingThePattern) {
  ProgramHarness program;
  WriteDatabase(Board);
  program.Type("y").Search("3", "S", "secret").Search("3", "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  const std::string report = program.Report();
  EXPECT_EQ(report.find("secret"), std::string::npos);
  // Headings show patterns in capitals, so an unmasked pattern would appear in this form.
  EXPECT_EQ(report.find("SECRET"), std::string::npos);
  EXPECT_NE(report.find("   Search for: [******] IN Passwords...\r\n"), std::string::npos);
  EXPECT_NE(report.find(" Rec #   User Name" + Spaces(28) + "Password\r\n"), std::string::npos);
  // Records 0 and 2 share the password; the blank line right after them shows that no other record
  // joined the group.
  EXPECT_NE(report.find("  0      Alice Smith" + Spaces(26) + "******\r\n  2      alice smith" + Spaces(26) +
                        "******\r\n\r\n"),
            std::string::npos);
}

TEST(Report, PhoneDuplicatesHaveFourColumnsOfNormalisedPhones) {
  ProgramHarness program;
  WriteDatabase(Board);
  std::string count;
  program.backend.onPulse = [&](long long) { count = program.Text(5, 5, 21); };
  program.Type("y").Search("4", "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(count, "Duplicates Found:  3 ");
  const auto line = [](const std::string& index, const std::string& name, const std::string& home,
                       const std::string& data) {
    std::string text = " " + index;
    // Spaces turns its argument into an unsigned size, so a negative count would ask for a huge
    // string. Names here must stay within the 37 characters between offsets 9 and 46.
    text += Spaces(9 - static_cast<int>(text.size())) + name;
    text += Spaces(46 - static_cast<int>(text.size())) + home;
    text += Spaces(60 - static_cast<int>(text.size())) + data;
    return text + "\r\n";
  };
  // The number 1234 of record 3 matches 5551234 by its last digits alone. A group lists a record
  // with its later matches: 0 with 3 and 4, then 3 with 4. That makes three matches, the count on
  // screen, but five lines in the file.
  EXPECT_EQ(program.Report(),
            Title + Stamp + "  Phone Number Duplicates\r\n\r\n" + " Rec #   User Name" + Spaces(28) +
                "Home Phone    Data Phone\r\n" + " -----   ----------" + Spaces(27) + "------------  ------------\r\n" +
                line(" 0", "Alice Smith", "8005551234", "5551234") + line(" 3", "Carol Smithers", "", "1234") +
                line(" 4", "Alice Smith", "5551234", "") + "\r\n" + line(" 3", "Carol Smithers", "", "1234") +
                line(" 4", "Alice Smith", "5551234", "") + "\r\n");
}

TEST(Report, DuplicateTitlesForEveryField) {
  struct {
    const char* field;
    std::string title;
  } cases[] = {{"2", "  Handle Duplicates\r\n\r\n Rec #   User Name" + Spaces(28) + "Handle\r\n"},
               {"5", "  Birthdates Duplicates\r\n\r\n Rec #   User Name" + Spaces(28) + "Birthdate\r\n"}};
  for (const auto& c : cases) {
    ProgramHarness program;
    WriteDatabase(Board);
    program.Type("y").Search(c.field, "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
    const std::string report = program.Report();
    EXPECT_NE(report.find(c.title), std::string::npos) << report;
    // Record 0 opens its group for both fields, so the value expected in the third column is its
    // own handle or birthdate.
    EXPECT_NE(report.find("  0      Alice Smith" + Spaces(26) + (c.field[0] == '2' ? "Ally" : "01-02-70")),
              std::string::npos);
  }
}

TEST(Report, ARunWithoutHitsLeavesTheFileAsItWas) {
  ProgramHarness program;
  WriteDatabase(Board);
  program.Type("y").Search("1", "S", "nobody");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
  // The same search again with an empty file in place: it must stay empty, without even a title.
  WriteBytes("KELMO.LST", "");
  program.Search("1", "S", "nobody");
  program.Run();
  EXPECT_EQ(ReadBytes("KELMO.LST"), "");
}

// An empty report is what a first run that failed to write leaves: it is still new.
TEST(Report, AnExistingEmptyFileGetsTheTitle) {
  ProgramHarness program;
  WriteDatabase(Board);
  WriteBytes("kelmo.lst", "");
  program.Type("y").Search("1", "S", "bob*");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  EXPECT_EQ(ReadBytes("kelmo.lst").find(Title + Stamp), 0u);
  // Where the file system ignores case, both names reach the same file. The upper-case name
  // therefore counts as a second report just when it leads to a different file.
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST") && !std::filesystem::equivalent("KELMO.LST", "kelmo.lst"));
}

TEST(Report, ContinuesAtAnEndOfFileByte) {
  ProgramHarness program;
  WriteDatabase(Board);
  WriteBytes("KELMO.LST",
             "earlier\r\n\x1A"
             "garbage");
  program.Type("y").Search("1", "S", "bob*");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  const std::string report = program.Report();
  // The new block starts where the 0x1A byte stood, replacing it and what followed. There is no
  // title, as the file already had text.
  EXPECT_EQ(report.find("earlier\r\n" + Stamp), 0u);
  EXPECT_EQ(report.find('\x1A'), std::string::npos);
  EXPECT_EQ(report.find("garbage"), std::string::npos);
}

// Each case puts a different obstacle in the report's way after the database is written. The run
// must then show the reason, beep once, claim no matches and return to the search menu.
TEST(Report, ReportThatCannotBeWrittenIsShownAndNothingIsClaimed) {
  struct {
    const char* name;
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {"full disk", [] {}, "Cannot write KELMO.LST: File too large"},
      {"full disk, kelmo.lst", [] { WriteBytes("kelmo.lst", "old\r\n"); }, "Cannot write kelmo.lst: File too large"},
      {"directory", [] { std::filesystem::create_directory("KELMO.LST"); }, "Cannot write KELMO.LST: Is a directory"},
      {"pipe", [] { ::mkfifo("KELMO.LST", 0600); }, "Cannot write KELMO.LST: not a regular file"},
      {"device", [] { std::filesystem::create_symlink("/dev/full", "KELMO.LST"); },
       "Cannot write KELMO.LST: not a regular file"},
  };
  for (const auto& c : cases) {
    ProgramHarness program;
    WriteDatabase(Board);
    c.make();
    std::optional<FileSizeLimit> full;
    // rfind from position 0 is a test for a prefix, so both "full disk" cases get the limit.
    const bool fullDisk = std::string(c.name).rfind("full disk", 0) == 0;
    // Set after the database is written, so that the limit does not hinder the fixture. The title
    // alone is over 40 bytes; in the case with an old file, its 5 bytes and the 30 of the stamp
    // leave no room for the heading. The optional lifts the limit when the round ends.
    if (fullDisk) full.emplace(40);
    std::string shown;
    // Row 1 is caught during the program's sleep, because the screen has moved on by the time Run
    // returns.
    program.backend.onSleep = [&](int) { shown = program.Row(1); };
    program.Type("y").Search("1", "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys) << c.name;
    EXPECT_EQ(shown.substr(0, c.message.size()), c.message) << c.name;
    EXPECT_EQ(program.Beeps(), 1);
    EXPECT_EQ(program.Row(22), std::string(80, ' ')) << "no result line claims matches";
    EXPECT_EQ(program.Text(7, 27, 10), "SEARCH ON:");
    if (fullDisk) {
      // A report the run made and never wrote is taken away; one that was there stays as it was.
      EXPECT_FALSE(std::filesystem::exists("KELMO.LST")) << c.name;
      // Comparing with a std::string compares the text; two plain literals would compare
      // addresses.
      EXPECT_EQ(std::filesystem::exists("kelmo.lst"), c.name != std::string("full disk")) << c.name;
    }
    if (c.name == std::string("full disk, kelmo.lst")) {
      EXPECT_EQ(ReadBytes("kelmo.lst"), "old\r\n");
    }
  }
}

TEST(Report, ALinkPlantedByAnotherAccountIsShownAsTheUsualFailure) {
  // Giving a link to another account with lchown needs root, so other users skip the test.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "links of another account can only be made as root";
  }
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"kelmo.lst", "Cannot use kelmo.lst: it is a symbolic link that belongs to another account (uid 65534)"},
      {"USERS.BBS", "Cannot use USERS.BBS: it is a symbolic link that belongs to another account (uid 65534)"},
  };
  for (const auto& c : cases) {
    ProgramHarness program;
    WriteDatabase(Board);
    // Stands for a file that must not be written through the link; its content is checked after
    // the run.
    WriteBytes("private", "root's");
    // An existing USERS.BBS is moved aside and becomes the link's target, so the database behind
    // the link is complete and the link's owner is the reason for refusal. There is no kelmo.lst
    // yet, so that link leads to "private".
    if (std::filesystem::exists(c.name)) std::filesystem::rename(c.name, "real");
    std::filesystem::create_symlink(std::filesystem::exists("real") ? "real" : "private", c.name);
    // lchown changes the owner of the link itself, where chown would follow it to the target.
    ASSERT_EQ(::lchown(c.name, 65534, 65534), 0);
    std::string shown;
    program.backend.onSleep = [&](int) { shown = program.Row(1) + program.Row(2); };  // wrapped at column 80
    program.Type("y").Search("1", "D");
    ASSERT_EQ(program.Run(), Outcome::WaitingForKeys) << c.name;
    EXPECT_EQ(shown.substr(0, c.message.size()), c.message);
    EXPECT_EQ(program.Beeps(), 1);
    EXPECT_EQ(ReadBytes("private"), "root's");
    EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
  }
}

TEST(Report, ControlBytesInValuesAreWrittenAsQuestionMarks) {
  // The literals are split where a hex escape would swallow the next letter: "\x1AE" would read as
  // one longer escape. The phone holding a zero byte is given its length 3, or the string would
  // end at that byte. Records 0 and 2 agree in name, handle, data phone and birthdate, so each
  // duplicate search below lists them.
  const std::vector<FixtureUser> board = {
      {"Ann\x1A"
       "Eve",
       "Loc\r\nX", "pw\x01", "5\x1B[2J",
       std::string("1\0"
                   "2",
                   3),
       "H\x7F", "01\t02"},
      {"Bob Day", "", "", "", "", "", ""},
      {"Ann\x1A"
       "Eve",
       "", "", "5\x1B[2J", "", "H\x7F", "01\t02"},
  };
  ProgramHarness program;
  WriteDatabase(board);
  program.Type("y").Search("1", "S", "*eve").Search("1", "S", "bob*");
  for (const char* field : {"1", "2", "4", "5"}) program.Search(field, "D");
  ASSERT_EQ(program.Run(), Outcome::WaitingForKeys);
  const std::string report = program.Report();
  // The three-byte password gives three asterisks: its control byte is counted, not shown as a
  // question mark.
  EXPECT_NE(report.find("Rec #       0\r\nUser:       Ann?Eve  (H?)\r\nLocation:   Loc??X\r\nPassword:   ***\r\n"
                        "Birthdate:  01?02\r\nHome Phone: 1?2\r\nData Phone: 5?[2J\r\n\r\nRec #       2\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Home Phone: \r\nData Phone: 5?[2J\r\n\r\n******\r\n"), std::string::npos)
      << "the first run's last entry stays whole when the next run appends";
  EXPECT_NE(report.find("User:       Bob Day  ()"), std::string::npos);
  EXPECT_NE(report.find("  0      Ann?Eve" + Spaces(30) + "1?2\r\n"), std::string::npos);
  EXPECT_NE(report.find("  0      Ann?Eve" + Spaces(30) + "H?\r\n"), std::string::npos);
  EXPECT_NE(report.find("  0      Ann?Eve" + Spaces(30) + "01?02\r\n"), std::string::npos);
  EXPECT_NE(report.find("  0      Ann?Eve" + Spaces(30) + "1?2" + Spaces(11) + "5?[2J\r\n"), std::string::npos);
  std::string rest = report;
  // Takes out the proper line ends first, so a lone carriage return or line feed from a value
  // would remain and be found.
  for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos;) rest.erase(at, 2);
  // The set begins with a zero byte, so its length of 8 must be given or it would be empty.
  EXPECT_EQ(rest.find_first_of(std::string("\x00\x01\t\r\n\x1A\x1B\x7F", 8)), std::string::npos)
      << "no control byte but the line ends";
}

TEST(Report, CopyValueTurnsEveryControlByteAtEveryPlaceIntoAQuestionMark) {
  // Values of up to three bytes are copied byte by byte, of four to seven in two halves
  // that may overlap, longer ones in words whose last one overlaps; the copy that may read
  // and write on past the value, in three blocks of sixteen bytes masked to its length
  // (the bytes read past it are controls here, which must not count): each byte value, at
  // each place, among others, for every length of a field.
  for (const bool ahead : {false, true}) {
    for (std::size_t length = 1; length <= 35; ++length) {
      for (int value = 0; value < 256; ++value) {
        // Above length 12 every third place is tried, which keeps the number of combinations down.
        for (std::size_t place = 0; place < length; place += (length > 12 ? 3 : 1)) {
          // One printable filler, one with the high bit set that must survive, and one control
          // byte that must itself be replaced at every place.
          for (char filler : {'a', '\x80', '\x1F'}) {
            std::string text(length, filler);
            text[place] = static_cast<char>(value);
            const std::string readable = text + std::string(ValueAheadMost, '\x01');
            // One guard byte before the value, and room behind it for the copy that may write on
            // past its end.
            std::string out(length + 1 + ValueAheadMost, '#');
            if (ahead)
              CopyValueAhead(out.data() + 1, std::string_view(readable.data(), length));
            else
              CopyValue(out.data() + 1, text);
            ASSERT_EQ(out.front(), '#');
            // Just the strict copy promises to leave the byte after the value alone.
            if (!ahead) {
              ASSERT_EQ(out[length + 1], '#') << "nothing written past the value, length " << length;
            }
            for (std::size_t k = 0; k < length; ++k) {
              // Unsigned, since as a signed char 0x80 would be negative and pass for a control
              // byte.
              const unsigned char b = static_cast<unsigned char>(text[k]);
              ASSERT_EQ(out[k + 1], b < 0x20 || b == 0x7F ? '?' : text[k])
                  << "value " << value << " place " << place << " length " << length << " ahead " << ahead;
            }
          }
        }
      }
    }
  }
}

TEST(Report, DuplicateLinesKeepTheirColumnsAndMoveOnlyWhenAnItemRunsLong) {
  // Each item starts at its column, or right after the item before it when that one is long.
  const auto expected = [](std::int32_t index, const std::string& name, const std::string& value,
                           const char* dataPhone) {
    std::string line = "  " + std::to_string(index);
    // Taking the larger size means padding never cuts a long item. Index 2147483647 makes 12
    // characters, so the name starts at 12 instead of 9; with 35 letters it ends at 47, and the
    // value follows there instead of at 46.
    line.resize(std::max<std::size_t>(line.size(), 9), ' ');
    line += name;
    line.resize(std::max<std::size_t>(line.size(), 46), ' ');
    line += value;
    if (dataPhone) {
      line.resize(std::max<std::size_t>(line.size(), 60), ' ');
      line += dataPhone;
    }
    return line + "\r\n";
  };
  const std::string longName(35, 'N'), longValue(35, 'V');
  struct {
    std::int32_t index;
    std::string name, value;
    const char* dataPhone;
  } cases[] = {{0, "", "", nullptr},
               {7, "Ann", "x", nullptr},
               {1234567, longName, "v", nullptr},
               {2147483647, longName, longValue, nullptr},
               {99999999, "Bob", longValue, "555"},
               {3, "Cy", "", ""}};
  const auto put = [](const DuplicateLineItems& items) {
    std::string room(200, '#');
    const std::size_t length = PutDuplicateLine(room.data(), room.size(), items);
    EXPECT_EQ(length, DuplicateLineLength(items));
    EXPECT_EQ(room.find_first_not_of('#', length), std::string::npos) << "nothing written past the line";
    // Made before the text is returned, so anything a refused call wrote into the room would show
    // in the comparison with the expected line.
    EXPECT_EQ(PutDuplicateLine(room.data(), length - 1, items), 0u) << "a room one byte short takes nothing";
    return room.substr(0, length);
  };
  for (const auto& c : cases) {
    // A null phone becomes nullopt and the line ends after the value. An empty phone still counts
    // as a column, so the line is padded to 60 characters.
    EXPECT_EQ(put({c.index, c.name, c.value, false,
                   c.dataPhone ? std::optional<std::string_view>(c.dataPhone) : std::nullopt}),
              expected(c.index, c.name, c.value, c.dataPhone))
        << c.index;
  }
  // The masked flag covers the value alone; the name is still written out, with its control byte
  // replaced.
  EXPECT_EQ(put({12, "Di\x1A", "pw", true, std::nullopt}), expected(12, "Di?", "**", nullptr));
}

TEST(Report, MaskedGivesOneAsteriskPerCharacter) {
  EXPECT_EQ(Masked(""), "");
  // The space is masked too, so the asterisks tell the length and nothing else.
  EXPECT_EQ(Masked("ab c"), "****");
}

}  // namespace
}  // namespace kelmo::test
