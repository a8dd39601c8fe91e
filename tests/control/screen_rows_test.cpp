// No screen of the program draws on row 25, so that a terminal of 80x24 shows it all.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/screen.h"
#include "support/program_harness.h"

namespace kelmo::test {
namespace {

// Row 25 holds blanks on background 0; counts the steps at which that was looked at.
struct RowTwentyFiveWatch {
  // The hooks hold this, so the watch must stay in place until Run has returned; the test builds
  // it after the harness and calls Check once more itself.
  explicit RowTwentyFiveWatch(ProgramHarness& program) : program(program) {
    program.backend.onPulse = [this](long long) { Check("a pass"); };
    program.backend.onKey = [this](const std::string&) { Check("a prompt"); };
    program.backend.onSleep = [this](int) { Check("a message"); };
  }
  void Check(const char* when) {
    ++checks;
    // Rows of cells count from 0, so index 24 is row 25.
    const auto& row = platform::Screen().cells[24];
    for (int c = 0; c < 80; ++c) {
      const platform::Cell cell = row[static_cast<std::size_t>(c)];
      // The mask takes the three background bits: a blank with 0x07 passes, a blank with 0x17
      // fails.
      if (cell.character != ' ' || (cell.attribute & 0x70) != 0) {
        ADD_FAILURE() << "row 25, column " << c + 1 << " during " << when << ": " << program.Row(25);
        // One failure a step is enough, since the columns after it would repeat the same news.
        return;
      }
    }
  }
  ProgramHarness& program;
  long long checks = 0;
};

TEST(ScreenRows, NoJourneyDrawsOnRowTwentyFive) {
  const std::vector<FixtureUser> board = {
      {"Alice Smith", "Here", "pw", "555-1234", "800 555-1234", "Ally", "01-02-70"},
      {"Alice Smith", "There", "pw", "", "5551234", "Ally", "01-02-70"},
      {"Bob", "", "x", "1", "2", "Bo", "12-12-12"},
  };
  const struct {
    const char* name;
    std::function<void()> make;
    std::string keys;
  } journeys[] = {
      {"every field and kind", [&] { WriteDatabase(board); },
       "y1\rs\ralice*\r1\rd\r2\rs\r*\r2\rd\r3\rs\rp*\r3\rd\r4\rs\r" + std::string(30, '5') +
           "\r4\rd\r5\rs\r*\r5\rd\rx\r"},
      {"prompts left with Esc and A", [&] { WriteDatabase(board); },
       "y1\r\x1B"
       "1\ra\r1\rs\rab\x1B"
       "7x\r"},
      {"without USERSXI.BBS", [&] { WriteDatabase(board, false); }, "y2\rd\r1\rs\r\rx\r"},
      {"no users", [] { WriteBytes("USERS.BBS", ""); }, "y1\rd\rx\r"},
      {"a report that cannot be written",
       [&] {
         WriteDatabase(board);
         std::filesystem::create_directory("KELMO.LST");
       },
       "y1\rd\rx\r"},
      {"the user file missing", [] {}, "y"},
      {"n at the warning", [] {}, "n"},
  };
  for (const auto& journey : journeys) {
    // Order matters: the harness first, then the files, the hooks and the keys, and last Run,
    // which uses them all.
    ProgramHarness program;
    journey.make();
    RowTwentyFiveWatch watch(program);
    program.Type(journey.keys);
    program.Run();
    watch.Check("the end");
    // The check at the end counts as one, so two means that at least one hook fired; without this
    // a journey that never reached a hook would pass unnoticed.
    EXPECT_GE(watch.checks, 2) << journey.name << ": looked at after each step";
  }
}

}  // namespace
}  // namespace kelmo::test
