// The caller board tool: a board kelmo reads whole, and a truth whose record numbers are
// the ones kelmo reports.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixture_db.h"

namespace kelmo::test {
namespace {

// The exit is -1 when the command did not end by itself, which no expected status equals.
struct ToolRun {
  int exit;
  std::string out;
};

// Runs a shell command in the current directory and keeps what it printed. Both capture files are
// removed afterwards, so they never mix with the boards made there; standard error is dropped.
ToolRun Command(const std::string& command) {
  const int status = std::system((command + " >out.txt 2>err.txt").c_str());
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes("out.txt")};
  std::filesystem::remove("out.txt");
  std::filesystem::remove("err.txt");
  return run;
}

// Two record numbers, counted from 0 with the smaller first, how the two belong together, and both
// names as the tool wrote them.
struct TruthLine {
  long a, b;
  std::string kind, nameA, nameB;
};

std::vector<TruthLine> ReadTruth(const std::string& path) {
  std::vector<TruthLine> lines;
  std::istringstream in(ReadBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    // A last field that is empty would not be counted, as getline finds nothing after the final
    // tab.
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    EXPECT_EQ(fields.size(), 9u) << line;
    // EXPECT does not stop the test, so a short line must be skipped before fields 7 and 8 are
    // read.
    if (fields.size() != 9) continue;
    lines.push_back({std::stol(fields[0]), std::stol(fields[1]), fields[2], fields[7], fields[8]});
  }
  return lines;
}

// The name of record k, read with the layout's literal offsets: a length byte at 0, then the text.
std::string NameOf(const std::string& users, long k, std::size_t recordSize) {
  const std::size_t at = static_cast<std::size_t>(k) * recordSize;
  // 36 is the length byte and 35 bytes of name. A record past the end gives a text that no name
  // equals, where substr could throw.
  if (at + 36 > users.size()) return "(past the end)";
  return users.substr(at + 1, static_cast<unsigned char>(users[at]));
}

struct Case {
  int users, version;
  std::size_t recordSize;
};

TEST(CallerBoardTool, TheBoardLoadsAndTheTruthNamesItsRecords) {
  for (const Case c : {Case{7, 1, 158}, Case{400, 1, 158}, Case{400, 2, 1016}}) {
    // A new directory for each case, since all of them use the names board and again.
    TempDir dir;
    const std::string args = " --users " + std::to_string(c.users) + " --seed 5 --version " + std::to_string(c.version);
    ASSERT_EQ(Command(std::string(CALLER_BOARD_BINARY) + args + " --dir board").exit, 0);
    const ToolRun check = Command(std::string(KELMO_BINARY) + " --dir board --check");
    EXPECT_EQ(check.exit, 0);
    EXPECT_NE(check.out.find("users: " + std::to_string(c.users) + " (records of " + std::to_string(c.recordSize)),
              std::string::npos)
        << check.out;
    const std::string users = ReadBytes("board/USERS.BBS");
    // For example 7 * 158 = 1106 bytes, or 400 * 1016 = 406400.
    EXPECT_EQ(users.size(), c.users * c.recordSize);

    const std::vector<TruthLine> truth = ReadTruth("board/TRUTH.TXT");
    std::set<std::string> kinds;
    const TruthLine* plain = nullptr;  // a name a shell word holds as it is
    for (const TruthLine& line : truth) {
      kinds.insert(line.kind);
      EXPECT_LT(line.a, line.b);
      EXPECT_EQ(NameOf(users, line.a, c.recordSize), line.nameA) << line.a;
      EXPECT_EQ(NameOf(users, line.b, c.recordSize), line.nameB) << line.b;
      // The name goes between single quotes into a shell command and serves as a pattern, which
      // may have at most 30 characters. The first that fits is kept.
      if (!plain && line.nameB.find('\'') == std::string::npos && line.nameB.size() <= 30) plain = &line;
    }
    EXPECT_TRUE(kinds.count("alt")) << c.users;
    EXPECT_TRUE(kinds.count("household")) << c.users;
    // A board of seven is not asked for a twin.
    if (c.users >= 400) {
      EXPECT_TRUE(kinds.count("twin"));
    }

    // kelmo numbers the records as the truth does.
    ASSERT_NE(plain, nullptr);
    const ToolRun found =
        Command(std::string(KELMO_BINARY) + " --dir board --format json --find name '" + plain->nameB + "'");
    EXPECT_EQ(found.exit, 0);
    // The comma ends the number, so that record 12 is not found in 120.
    EXPECT_NE(found.out.find("\"record\": " + std::to_string(plain->b) + ","), std::string::npos) << found.out;

    // The same seed, the same board.
    ASSERT_EQ(Command(std::string(CALLER_BOARD_BINARY) + args + " --dir again").exit, 0);
    // Compared byte for byte: any unseeded choice in the tool would show here.
    EXPECT_EQ(ReadBytes("again/USERS.BBS"), users);
    EXPECT_EQ(ReadBytes("again/TRUTH.TXT"), ReadBytes("board/TRUTH.TXT"));
  }
}

}  // namespace
}  // namespace kelmo::test
