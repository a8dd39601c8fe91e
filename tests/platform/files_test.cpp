/*
 * Checks the services that find the board's files by DOS name and then work on them by file
 * number. The tests put real files into a temporary directory, open them under a number and
 * compare what peeks, reads and appends give with the bytes on disk. Report text passes through
 * WriteFile, CommitPiece and then FlushFile or CloseFile, and bytes without a commit do not reach
 * the file. Open numbers outlive a test, so a test closes what it opened. Faults are provoked by
 * cutting, linking or limiting files and arrive as FileFault.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixture_db.h"

namespace kelmo::platform {
namespace {

using test::FileSizeLimit;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(FindFirst, CountsRegularFilesOfTheNameInAnyCase) {
  TempDir dir;
  WriteBytes("users.bbs", "x");
  // The directory and the FIFO below carry the exact name asked for, so the kind of file alone can
  // make the lookup fail.
  std::filesystem::create_directory("USERSXI.BBS");
  ::mkfifo("KELMO.LST", 0600);
  EXPECT_TRUE(FindFirst("USERS.BBS"));
  EXPECT_EQ(ResolveDosName("USERS.BBS"), "users.bbs");
  EXPECT_FALSE(FindFirst("USERSXI.BBS")) << "a directory is not a file";
  EXPECT_FALSE(FindFirst("KELMO.LST")) << "a FIFO is not a file";
  EXPECT_FALSE(FindFirst("MISSING.BBS"));
  EXPECT_FALSE(FindFirst("../etc/passwd")) << "only bare names";
  // Both links belong to the account running the test. A dangling one then counts as absence,
  // while links_test.cpp expects one of another account to be found.
  std::filesystem::create_symlink("users.bbs", "LINK.BBS");
  std::filesystem::create_symlink("nowhere", "DANGLING.BBS");
  EXPECT_TRUE(FindFirst("LINK.BBS"));
  EXPECT_FALSE(FindFirst("DANGLING.BBS"));
}

TEST(FindFirst, ExactNameWinsOverOtherCases) {
  TempDir dir;
  // Both files match the name when case is ignored, so the order in which the directory lists them
  // must not decide.
  WriteBytes("Users.Bbs", "a");
  WriteBytes("USERS.BBS", "b");
  EXPECT_EQ(ResolveDosName("USERS.BBS"), "USERS.BBS");
}

TEST(FileServices, AFileThatShrinksWhileReadIsAFault) {
  TempDir dir;
  // Long enough that offset 400000 lies well inside the old length and far beyond the 5000 bytes
  // left after the cut.
  WriteBytes("USERS.BBS", std::string(600000, 'u'));
  OpenForReading(1, "USERS.BBS");
  EXPECT_EQ(PeekFile(1, 0, 100).size(), 100u);
  ASSERT_EQ(::truncate("USERS.BBS", 5000), 0);
  try {
    PeekFile(1, 400000, 158);
    ADD_FAILURE() << "a short read inside the length it had was taken as the end";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.fileNumber, 1);
    EXPECT_STREQ(fault.what(), "the file changed while it was read");
  }
  char buffer[8192];
  // 8192 bytes are asked for and 5000 remain. Returning 5000 would look like a normal end of file,
  // so the short read has to be a fault.
  SeekFile(1, 0);
  EXPECT_THROW(ReadFile(1, buffer, sizeof buffer), FileFault) << "large reads too";
  CloseFile(1);
  // A last record cut short from the start is the end of the file, as ever.
  WriteBytes("USERS.BBS", std::string(200, 'u'));
  // Opening again takes the new length of 200. From offset 158 that leaves 200 - 158 = 42 bytes, a
  // plain short read and no fault.
  OpenForReading(1, "USERS.BBS");
  EXPECT_EQ(PeekFile(1, 158, 158).size(), 42u);
  CloseFile(1);
}

TEST(FileServices, BytesSeenInPlaceWhenTheFileIsCutReadAsZerosAndTheNextWindowIsAFault) {
  TempDir dir;
  WriteBytes("USERS.BBS", std::string(600000, 'u'));
  OpenForReading(1, "USERS.BBS");
  // The view is kept across the cut on purpose: it points at the mapped file, not at a copy.
  // Offset 100000 is far past the new end at 5000, where touching a mapped page would normally
  // raise SIGBUS.
  const std::string_view seen = PeekFile(1, 100000, 158);
  ASSERT_EQ(seen, std::string(158, 'u'));
  ASSERT_EQ(::truncate("USERS.BBS", 5000), 0);
  EXPECT_EQ(std::string(seen), std::string(158, '\0')) << "the cut pages, not a crash";
  // This range lay inside the old 600000 bytes but has not been seen yet, so it has to be fetched
  // anew and the changed length is noticed.
  EXPECT_THROW(PeekFile(1, 500000, 158), FileFault);
  CloseFile(1);
}

TEST(FileServices, ClosedFilesSeenInPlaceAreLetGoAndNeverPileUp) {
  TempDir dir;
  WriteBytes("USERS.BBS", std::string(100000, 'u'));
  // Linux lists each mapping of the process in this file, with the path of the mapped file at the
  // end of the line. Counting those lines shows mappings that no file number refers to any longer.
  const auto mappingsOfTheBoard = [] {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) count += line.ends_with("/USERS.BBS") ? 1 : 0;
    return count;
  };
  for (int run = 0; run < 50; ++run) {
    OpenForReading(1, "USERS.BBS");
    ASSERT_EQ(PeekFile(1, 99990, 10), std::string(10, 'u'));
    CloseFile(1);
  }
  EXPECT_LE(mappingsOfTheBoard(), 1) << "each file seen in place lets go of those closed before";
  // The mapping of the last closed file may linger, because views into it may still be in use.
  // This call drops that one as well.
  LetGoOfClosedFiles();
  EXPECT_EQ(mappingsOfTheBoard(), 0);
}

TEST(FileServices, AppendingRefusesAFileItMustNotBeBeforeTouchingIt) {
  TempDir dir;
  // A database whose last record holds an end-of-file byte: opening it as the report
  // would cut it there.
  const std::string users = std::string(300, 'u') + "\x1A" + std::string(10, 'v');
  WriteBytes("users.bbs", users);
  // The hard link shares the database's inode under another name, and the symbolic link leads to
  // it, so comparing names would catch neither. The file must be recognised by its identity.
  std::filesystem::create_hard_link("users.bbs", "kelmo.lst");
  std::filesystem::create_symlink("users.bbs", "other.lst");
  for (const char* name : {"KELMO.LST", "other.lst"}) {
    try {
      // Each pair holds a name that the report must not turn out to be and the message for that
      // case. USERSXI.BBS does not exist here, which must not disturb the check.
      OpenForAppending(3, name,
                       {{{"USERS.BBS", "it is a file of the user database"}, {"USERSXI.BBS", "not this one"}}});
      ADD_FAILURE() << name << " was opened";
    } catch (const FileFault& fault) {
      EXPECT_STREQ(fault.what(), "it is a file of the user database") << name;
    }
    EXPECT_FALSE(IsOpen(3));
    // The end-of-file byte sits at offset 300 of 311, within the last 256 bytes, so a normal
    // opening for appending would have cut the file to 300 bytes.
    EXPECT_EQ(ReadBytes("users.bbs"), users) << name;
  }
  EXPECT_EQ(OpenFileCount(), 0) << "no descriptor left behind";
}

TEST(FileServices, AppendingTellsWhatTheFileHeld) {
  TempDir dir;
  // The flags describe what stands before the first end-of-file byte: "line\r\n\x1Atrailing"
  // counts as "line\r\n", and "line\r\nto\x1A" ends in the torn "to". A line end means CR and LF
  // together, a newline means LF with or without CR, and a return means a CR at the very end. An
  // empty report counts as ending with a line end, so nothing needs closing before new text.
  const struct {
    std::string bytes;
    bool empty, endsWithLineEnd, endsWithNewline, endsWithReturn;
  } cases[] = {
      {"", true, true, true, false},
      {"\x1A", true, true, true, false},
      {"line\r\n", false, true, true, false},
      {"line\r\n\x1Atrailing", false, true, true, false},
      {"torn", false, false, false, false},
      {"line\r\nto\x1A", false, false, false, false},
      {"\n", false, false, true, false},
      {"line\n", false, false, true, false},
      {"line\r", false, false, false, true},
      {"\r", false, false, false, true},
      {"\r\r\n\x1A", false, true, true, false},
  };
  for (const auto& c : cases) {
    WriteBytes("kelmo.lst", c.bytes);
    const AppendStart start = OpenForAppending(3, "KELMO.LST");
    EXPECT_EQ(start.name, "kelmo.lst");
    EXPECT_EQ(start.empty, c.empty) << c.bytes;
    EXPECT_EQ(start.endsWithLineEnd, c.endsWithLineEnd) << c.bytes;
    EXPECT_EQ(start.endsWithNewline, c.endsWithNewline) << c.bytes;
    EXPECT_EQ(start.endsWithReturn, c.endsWithReturn) << c.bytes;
    CloseFile(3);
  }
}

TEST(FileServices, AReportMadeAndNeverWrittenIsTakenAway) {
  TempDir dir;
  OpenForAppending(3, "KELMO.LST");
  EXPECT_TRUE(std::filesystem::exists("KELMO.LST"));
  // No piece was committed and this opening created the file, so closing removes it again.
  CloseFile(3);
  EXPECT_FALSE(std::filesystem::exists("KELMO.LST"));
  // Through a link of the sysop's, the file made goes and the link stays.
  std::filesystem::create_symlink("elsewhere.lst", "KELMO.LST");
  // The link dangles, so opening creates its target. Closing must remove that target and not the
  // link, which was there before.
  OpenForAppending(3, "KELMO.LST");
  CloseFile(3);
  EXPECT_FALSE(std::filesystem::exists("elsewhere.lst"));
  EXPECT_TRUE(std::filesystem::is_symlink("KELMO.LST"));
  std::filesystem::remove("KELMO.LST");
  // An empty report that was there stays.
  WriteBytes("KELMO.LST", "");
  // Being empty is not enough for removal: this file existed before the opening.
  OpenForAppending(3, "KELMO.LST");
  CloseFile(3);
  EXPECT_TRUE(std::filesystem::exists("KELMO.LST"));
  std::filesystem::remove("KELMO.LST");
  // A run that waited for it finds it gone and makes its own.
  OpenForAppending(2, "KELMO.LST");
  // Number 2 still holds the report, so this opening has to wait and calls the function given to
  // it. That closes number 2, which removes the unwritten file. Had number 3 kept the file it
  // first found, "x" would go into a file that no longer has a name.
  OpenForAppending(3, "KELMO.LST", {{}, [](std::int64_t) { CloseFile(2); }});
  WriteFile(3, "x");
  CommitPiece(3);
  CloseFile(3);
  EXPECT_EQ(ReadBytes("KELMO.LST"), "x");
}

TEST(FileServices, ReadsAreShortAtTheEndWithoutError) {
  TempDir dir;
  WriteBytes("USERS.BBS", "0123456789");
  OpenForReading(1, "USERS.BBS");
  EXPECT_EQ(FileLengthOf(1), 10);
  char buffer[16] = {};
  SeekFile(1, 7);
  EXPECT_EQ(ReadFile(1, buffer, 8), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  // Seeking past the end is allowed; the read that follows gives 0 bytes and no fault.
  SeekFile(1, 50);
  EXPECT_EQ(ReadFile(1, buffer, 8), 0u);
  SeekFile(1, 2);
  EXPECT_EQ(ReadFile(1, buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "23");
  CloseFile(1);
  CloseFile(1);  // not open: nothing happens
  EXPECT_FALSE(IsOpen(1));
}

TEST(FileServices, PiecesLookedAtAreTheBytesAtEachOffsetFewerAtTheEnd) {
  // Near, far, overlapping, going back and past the end, as any caller may ask: read
  // together or apart, each piece is what lies at its offset.
  TempDir dir;
  std::string bytes(600 * 1024, '\0');
  // The pattern repeats after 53 bytes, and the bytes within one period differ, so a piece taken
  // from a slightly wrong offset does not match.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('A' + k * 7 % 53);
  WriteBytes("USERS.BBS", bytes);
  // The file has 614400 bytes. The piece at 614360 ends at 614396 and is whole, 614390 gives 10
  // bytes and 614395 gives 5, while 700000 and -5 give empty pieces. The order is mixed, so
  // results must follow the request and not the position in the file.
  const std::vector<std::int64_t> offsets = {0,      10,     30,     5000,   40000,  39000, 300000,
                                             300050, 614360, 614390, 700000, 614395, -5};
  const std::vector<std::string> pieces = ReadDosFilePieces("USERS.BBS", offsets, 36);
  ASSERT_EQ(pieces.size(), offsets.size());
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const std::string expected = offsets[k] < 0 || offsets[k] >= static_cast<std::int64_t>(bytes.size())
                                     ? ""
                                     : bytes.substr(static_cast<std::size_t>(offsets[k]), 36);
    EXPECT_EQ(pieces[k], expected) << "offset " << offsets[k];
  }
}

TEST(FileServices, PeeksSeeTheBytesOfAnyPlaceInSweepsAndJumps) {
  // Larger than the read window, so that sweeps cross its end and jumps leave it.
  TempDir dir;
  std::string bytes(700000, '\0');
  // The extra k / 26 shifts the alphabet by one step every 26 bytes, so the pattern repeats after
  // 676 bytes instead of 26 and a misplaced window shows up.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('a' + (k * 7 + k / 26) % 26);
  WriteBytes("USERS.BBS", bytes);
  OpenForReading(1, "USERS.BBS");
  for (std::int64_t at = 0; at < 700000; at += 253) {  // a forward sweep of records
    ASSERT_EQ(PeekFile(1, at, 158), std::string_view(bytes).substr(static_cast<std::size_t>(at), 158)) << at;
  }
  for (std::int64_t at : {650000, 3, 400001, 262143, 699990, 0}) {  // jumps, both ways
    ASSERT_EQ(PeekFile(1, at, 100), std::string_view(bytes).substr(static_cast<std::size_t>(at), 100)) << at;
    char next[5] = {};
    // A peek moves the read position to the end of what it returned. After the peek at 650000
    // reading goes on at 650100; after the one at 699990, which found 10 bytes, nothing is left
    // and the read gives 0.
    ASSERT_EQ(ReadFile(1, next, 5), at + 100 <= 700000 ? 5u : 0u) << "reading goes on after the peek";
    if (at + 105 <= 700000) {
      EXPECT_EQ(std::string(next, 5), bytes.substr(static_cast<std::size_t>(at) + 100, 5));
    }
  }
  EXPECT_EQ(PeekFile(1, 699998, 158), bytes.substr(699998)) << "short at the end";
  EXPECT_EQ(PeekFile(1, 800000, 10), "");
  CloseFile(1);
  EXPECT_EQ(PeekFile(1, 0, 10), "") << "not open";
}

// Pages given back are read again as they were, whatever part of a page a range holds.
TEST(FileServices, PagesGivenBackReadAgainAsTheFileHasThem) {
  TempDir dir;
  std::string bytes(300000, '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('a' + (k * 11 + k / 13) % 26);
  WriteBytes("USERS.BBS", bytes);
  OpenForReading(1, "USERS.BBS");
  const auto seenAgain = [&bytes](const char* when) {
    // The step is 3 more than 4096, so with pages of that size each peek starts 3 bytes further
    // into its page and some peeks cross a page border.
    for (std::int64_t at = 0; at < 300000; at += 4099)
      ASSERT_EQ(PeekFile(1, at, 158), std::string_view(bytes).substr(static_cast<std::size_t>(at), 158))
          << at << " " << when;
  };
  seenAgain("before");
  // The ranges cover part of a page, a middle stretch, the whole file, an end past the file, a
  // negative start and nothing at all. With pages of 4096 bytes, 5000 to 20000 holds 8192 to 16384
  // whole and the pages on either side in part.
  for (const auto& [from, to] : {std::pair<std::int64_t, std::int64_t>{0, 100},
                                 {5000, 20000},
                                 {0, 300000},
                                 {290000, 1000000},
                                 {-5, 10},
                                 {7000, 7000}}) {
    ForgetPages(1, from, to);
    seenAgain("after");
  }
  CloseFile(1);
  ForgetPages(1, 0, 300000);  // not open: nothing
}

TEST(FileServices, OpeningForReadingRefusesDirectoriesAndFifosWithoutHanging) {
  TempDir dir;
  std::filesystem::create_directory("USERS.BBS");
  ::mkfifo("USERSXI.BBS", 0600);
  EXPECT_THROW(OpenForReading(1, "USERS.BBS"), FileFault);
  // A plain blocking open of a FIFO waits for a writer, so a mistake here would hang the test
  // instead of failing it.
  EXPECT_THROW(OpenForReading(2, "USERSXI.BBS"), FileFault);
  EXPECT_THROW(OpenForReading(1, "MISSING.BBS"), FileFault);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST(FileServices, NeverWritesADatabaseFile) {
  TempDir dir;
  WriteBytes("USERS.BBS", "abc");
  ::chmod("USERS.BBS", 0444);
  OpenForReading(1, "USERS.BBS");
  // Writing to a number opened for reading is dropped without a fault. The bytes are compared at
  // the end because mode 0444 does not stop root.
  WriteFile(1, "zzz");
  CommitPiece(1);
  FlushFile(1);
  CloseFile(1);
  EXPECT_EQ(ReadBytes("USERS.BBS"), "abc");
}

TEST(FileServices, AppendingCreatesTheFileAndWritesOnlyWholePieces) {
  TempDir dir;
  OpenForAppending(3, "KELMO.LST");
  EXPECT_TRUE(std::filesystem::exists("KELMO.LST"));
  WriteFile(3, "whole\r\n");
  CommitPiece(3);
  // Without a commit these bytes are not a whole piece, so closing discards them.
  WriteFile(3, "half");
  CloseFile(3);
  EXPECT_EQ(ReadBytes("KELMO.LST"), "whole\r\n");
}

TEST(FileServices, AppendingStartsAtTheFirstEndOfFileByteOfTheTail) {
  // The search covers the last 256 bytes. With a marker at offset 0 of 301 bytes it starts at 45
  // and misses the marker, so the file stays uncut; a marker at offset 300 is found. Of several
  // markers in the tail the first one decides.
  struct {
    std::string existing;
    std::string expected;
  } cases[] = {
      {"old\r\n", "old\r\nnew"},
      {"old\x1A", "oldnew"},
      {"old\x1Atail\x1A", "oldnew"},
      {"old\x1A\x1A\x1A", "oldnew"},
      {"\x1A" + std::string(300, 'a'), "\x1A" + std::string(300, 'a') + "new"},  // not among the last 256
      {std::string(300, 'a') + "\x1A", std::string(300, 'a') + "new"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes("kelmo.lst", c.existing);
    OpenForAppending(3, "KELMO.LST");
    WriteFile(3, "new");
    CommitPiece(3);
    CloseFile(3);
    EXPECT_EQ(ReadBytes("kelmo.lst"), c.expected);
    // Where the file system ignores case, both names are the same file, which is fine. A separate
    // KELMO.LST beside kelmo.lst would mean that the existing report was not found.
    EXPECT_FALSE(std::filesystem::exists("KELMO.LST") && !std::filesystem::equivalent("KELMO.LST", "kelmo.lst"));
  }
}

TEST(FileServices, AFullDiskIsReportedAndLeavesNoHalfPiece) {
  TempDir dir;
  WriteBytes("KELMO.LST", "old\r\n");
  // The old 5 bytes and the first entry's 11 make 16, which fits in 20. The second entry would
  // need 27, so the write can stop part way and the file must go back to 16.
  const FileSizeLimit full(20);
  OpenForAppending(3, "KELMO.LST");
  WriteFile(3, "entry one\r\n");
  CommitPiece(3);
  FlushFile(3);
  WriteFile(3, "entry two\r\n");
  CommitPiece(3);
  EXPECT_THROW(FlushFile(3), FileFault);
  CloseFile(3);
  EXPECT_EQ(ReadBytes("KELMO.LST"), "old\r\nentry one\r\n") << "the piece that did not fit is cut back";
}

// Text written from where it lies (long pieces; short ones are copied), between the file's own
// bytes: as many pieces as several writes take, some flushed by size on the way and some with
// a piece not yet whole after them, and a half piece at the end.
std::string WriteLastingAmongOwn(const std::vector<std::string>& lasting, bool utf8) {
  // The lasting texts are not copied when they are long, so the caller's strings must stay
  // unchanged until the file is closed.
  OpenForAppending(3, "KELMO.LST");
  if (utf8) WriteAsUtf8Lines(3);
  for (std::size_t k = 0; k < lasting.size(); ++k) {
    if (k % 3 != 1) WriteFile(3, "own\r\n");
    WriteLastingBytes(3, lasting[k]);
    // A piece left open here is not lost: its bytes become part of the next commit, as those of k
    // = 4 do at k = 5.
    if (k % 5 != 4) CommitPiece(3);
    // k % 15 == 9 implies k % 5 == 4, so each of these flushes happens while an uncommitted piece
    // is waiting.
    if (k % 15 == 9) FlushFile(3);  // what follows the whole pieces waits on
  }
  WriteLastingBytes(3, "half");
  CloseFile(3);
  return ReadBytes("KELMO.LST");
}

TEST(FileServices, LastingBytesReachTheFileInPlaceAmongTheOwnAndOnlyWhole) {
  std::vector<std::string> lasting;
  for (std::size_t k = 0; k < 20000; ++k)  // some empty, some of code page 437's upper half
    lasting.push_back(
        k % 7 == 0 ? "" : std::string(1 + k % 600, static_cast<char>(k % 11 == 0 ? 0x81 : 'a' + k % 26)) + "\r\n");
  // Up to the last piece committed: 19999 % 5 == 4 is not.
  std::string expected;
  // Length of the expected text up to the latest commit; what follows it is dropped at closing.
  std::size_t whole = 0;
  for (std::size_t k = 0; k < lasting.size(); ++k) {
    if (k % 3 != 1) expected += "own\r\n";
    expected += lasting[k];
    if (k % 5 != 4) whole = expected.size();
  }
  expected.resize(whole);
  {
    TempDir dir;
    EXPECT_EQ(WriteLastingAmongOwn(lasting, false), expected);
  }
  {
    TempDir dir;
    // In UTF-8 mode the code page byte 0x81, a u-umlaut, becomes C3 BC and CR LF becomes LF.
    // Dropping each CR is enough here because the text has none outside a line end.
    std::string lines;
    for (const char c : expected)
      if (c == '\x81')
        lines += "\xC3\xBC";
      else if (c != '\r')
        lines += c;
    EXPECT_EQ(WriteLastingAmongOwn(lasting, true), lines) << "turned on their way like any other text";
  }
}

TEST(FileServices, AFullDiskCutsBackAPieceWrittenFromWhereItLies) {
  TempDir dir;
  WriteBytes("KELMO.LST", "old\r\n");
  const FileSizeLimit full(40);
  OpenForAppending(3, "KELMO.LST");
  WriteLastingBytes(3, "entry one\r\n");
  CommitPiece(3);
  FlushFile(3);
  // Long enough to be written from where it lies; the string has to live until the file is closed.
  const std::string many(300, 'x');
  for (int k = 0; k < 3; ++k) {
    WriteFile(3, "+");
    WriteLastingBytes(3, many);
  }
  // One commit covers all three rounds, 3 * 301 = 903 bytes. Only 24 more fit after the first 16,
  // so a write that ends inside the piece must be undone.
  CommitPiece(3);
  EXPECT_THROW(FlushFile(3), FileFault);
  CloseFile(3);
  EXPECT_EQ(ReadBytes("KELMO.LST"), "old\r\nentry one\r\n") << "the pieces that did not fit are cut back";
}

TEST(FileServices, AReportThatIsNotARegularFileIsNeverOpened) {
  TempDir dir;
  ::mkfifo("KELMO.LST", 0600);
  std::filesystem::create_symlink("/dev/null", "DEVICE.LST");
  for (const char* name : {"KELMO.LST", "DEVICE.LST"}) {
    try {
      // The kind of the link's target counts, not that of the link. For the FIFO, a plain open for
      // writing would wait for a reader.
      OpenForAppending(3, name);
      ADD_FAILURE() << name << " was opened";
    } catch (const FileFault& fault) {
      EXPECT_STREQ(fault.what(), "not a regular file") << name;
    }
    EXPECT_FALSE(IsOpen(3));
  }
  std::filesystem::create_symlink("/dev/null", "kelmo.lst");
  WriteBytes("real.lst", "");
  std::filesystem::create_symlink("real.lst", "LINKED.LST");
  OpenForAppending(3, "LINKED.LST");
  WriteFile(3, "x");
  CommitPiece(3);
  CloseFile(3);
  EXPECT_EQ(ReadBytes("real.lst"), "x") << "a link to a regular file is fine";
}

TEST(FileServices, ADirectoryNamedLikeTheReportCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory("KELMO.LST");
  EXPECT_THROW(OpenForAppending(3, "KELMO.LST"), FileFault);
  // A failed opening must leave the number free.
  EXPECT_FALSE(IsOpen(3));
}

}  // namespace
}  // namespace kelmo::platform
