// The parts of the nightly watch: the users it knows, the state file it keeps, the pairs
// a sysop has cleared.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kept_files.h"
#include "search/kit/keyed_hash.h"
#include "search/watch/cleared.h"
#include "search/watch/watch_state.h"
#include "support/fixture_db.h"

namespace kelmo::test {
namespace {

TEST(KeyedHash, IsSipHash24) {
  // The reference vector: key 00..0F, message 00..0E.
  KeyedHasher hasher({0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL});
  std::string message;
  for (int k = 0; k < 15; ++k) message += static_cast<char>(k);
  hasher.Add(message);
  EXPECT_EQ(hasher.Finish(), 0xA129CA6149BE45E5ULL);
}

TEST(WatchState, NewUsersAreThoseBeyondWhatTheStateHeldOfTheirIdentity) {
  const WatchIdentity a{1, 1}, b{2, 2}, changedB{2, 3}, c{3, 3};
  const struct {
    const char* what;
    std::vector<WatchIdentity> before, now;
    std::vector<std::int32_t> fresh;
  } cases[] = {
      {"nothing changed, in another order (a pack)", {a, b, c}, {c, a, b}, {}},
      {"a user gone", {a, b, c}, {a, c}, {}},
      {"a changed field", {a, b}, {a, changedB}, {1}},
      {"a second account of the same name and fields: the later record", {a, b}, {a, b, a}, {2}},
      {"two of one identity before, three now", {a, a, b}, {a, b, a, a}, {3}},
      {"everyone new", {}, {a, b}, {0, 1}},
  };
  for (const auto& t : cases) {
    std::vector<WatchIdentity> before = t.before;
    std::sort(before.begin(), before.end());
    EXPECT_EQ(NewOrChanged(t.now, before), t.fresh) << t.what;
  }
}

// Weighing a big board against its state looks at the signals as it goes: a pulse may end
// it at any step, and with pulses that do not, it finds the same users.
TEST(WatchState, NewUsersOfABigBoardAreFoundInStepsASignalBetween) {
  std::vector<WatchIdentity> now(300000), before;
  for (std::size_t k = 0; k < now.size(); ++k) now[k] = {k * 0x9E3779B97F4A7C15ULL, k % 7};
  for (std::size_t k = 0; k < now.size(); k += 2) before.push_back(now[k]);
  std::sort(before.begin(), before.end());
  static int pulses;
  pulses = 0;
  const std::vector<std::int32_t> fresh = NewOrChanged(now, before, nullptr, [] { ++pulses; });
  ASSERT_EQ(fresh.size(), now.size() / 2);
  EXPECT_EQ(fresh.front(), 1);
  EXPECT_GT(pulses, 4);
  struct Signal {};
  pulses = 0;
  EXPECT_THROW(NewOrChanged(now, before, nullptr,
                            [] {
                              if (++pulses == 2) throw Signal{};
                            }),
               Signal);
}

TEST(WatchState, BytesRoundTripAndTellWhatIsWrong) {
  WatchState state;
  state.key = {1, 2, 3, 4};
  state.written = {2026, 12, 24, 4, 30, 5};
  state.users = {{1, 9}, {5, 2}, {5, 3}};
  const std::string bytes = WatchStateBytes(state);
  EXPECT_EQ(bytes.size(), 64u + 16u * 3u);
  const ReadWatchState read = ParseWatchState(bytes);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.state.users, state.users);
  EXPECT_EQ(read.state.key, state.key);
  EXPECT_EQ(read.state.written.minute, 30);
  EXPECT_EQ(ParseWatchState(bytes + "x").error, "it has bytes past its end");
  EXPECT_EQ(ParseWatchState(bytes.substr(0, 40)).error, "it is cut short");
  // Every byte is checked: the key, the time, a user.
  for (const std::size_t at : {20u, 50u, 64u, 100u}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x10);
    EXPECT_EQ(ParseWatchState(changed).error, "it is damaged (its check does not match what it holds)") << at;
  }
}

TEST(ClearedPairs, ReadAsTheSysopEditsThemAndWrittenSoThatAnyNameComesBack) {
  // A name with code page 437 letters, a TAB and a line end stored in it.
  const std::string odd = "J\x81rgen\tM\x94ller\n";
  const std::string line = ClearedLine(" Alice Smith ", "01-02-70", odd, "");
  EXPECT_EQ(line.find('\t', line.find("J")), line.find("J") + std::string("J\u00fcrgen\u25cbM\u00f6ller\u25d9").size());
  const ClearedPairs read = ParseClearedPairs("# cleared\n\n" + line + "bob\t\tALICE\t1\r\none\ttwo\nx\ty\tz\tw\tv\n");
  EXPECT_TRUE(read.Has(ClearedSideOf(odd, ""), ClearedSideOf("alice smith", "01-02-70"))) << "either order, any case";
  EXPECT_TRUE(read.Has(ClearedSideOf("Bob", ""), ClearedSideOf("Alice", "1")));
  EXPECT_FALSE(read.Has(ClearedSideOf("Alice Smith", "01-02-71"), ClearedSideOf(odd, "")));
  EXPECT_EQ(read.wrongLines, (std::vector<std::size_t>{5, 6}));
  // A name that begins as a comment does is still a pair.
  EXPECT_TRUE(ParseClearedPairs(ClearedLine("#1 Fan", "", "Fan", ""))
                  .Has(ClearedSideOf("#1 fan", ""), ClearedSideOf("FAN", "")));
}

TEST(KeptFile, AReplacementKilledAtAnyMomentLeavesTheOldOrTheNewWhole) {
  TempDir dir;
  {
    platform::KeptFile file = platform::OpenKeptFile("st.dat");
    EXPECT_TRUE(file.created);
    platform::ReplaceKeptFile(file, "old state");
  }
  // Killed just before the rename, as a kill at the worst moment would.
  const pid_t child = ::fork();
  if (child == 0) {
    platform::KeptFile file = platform::OpenKeptFile("st.dat");
    platform::BeforeKeptFileRename = [] { ::raise(SIGKILL); };
    platform::ReplaceKeptFile(file, std::string(1 << 20, 'n'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadBytes("st.dat"), "old state");
  platform::KeptFile file = platform::OpenKeptFile("st.dat");
  EXPECT_FALSE(file.created);
  EXPECT_EQ(file.bytes, "old state");
  platform::ReplaceKeptFile(file, "new state");
  EXPECT_EQ(ReadBytes("st.dat"), "new state");
  EXPECT_EQ(std::filesystem::status("st.dat").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(KeptFile, IsHeldForTheWholeRunAndAWaitingRunReadsWhatTheFirstLeft) {
  TempDir dir;
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    platform::KeptFile file = platform::OpenKeptFile("st.dat");
    char byte = 0;
    if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(1);
    platform::ReplaceKeptFile(file, "written by the first run");
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  static int waits = 0;
  static int goFd = go[1];
  waits = 0;
  goFd = go[1];
  // Waits while the first holds it, then sees the file the first put in place.
  platform::KeptFile file = platform::OpenKeptFile("st.dat", [](std::int64_t) {
    if (++waits == 2 && ::write(goFd, "g", 1) != 1) FAIL();
  });
  EXPECT_GE(waits, 2);
  EXPECT_EQ(file.bytes, "written by the first run");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A run that made the file and never wrote it takes it away again.
  platform::KeptFile made = platform::OpenKeptFile("other.dat");
  platform::AbandonKeptFile(made);
  EXPECT_FALSE(std::filesystem::exists("other.dat"));
}

}  // namespace
}  // namespace kelmo::test
