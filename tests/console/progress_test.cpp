/*
 * Steps ProgressLine through long counts and compares the screen row with a string built afresh
 * for each turn, first with all turns shown and then with some left out. Show draws the current
 * number and Next moves on to the following one.
 */
#include "console/progress.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"
#include "platform/screen.h"
#include "text/numbers.h"

namespace kelmo {
namespace {

TEST(ProgressLine, CountsUpLikeTheNumberItShows) {
  platform::HeadlessBackend backend;
  platform::SetActiveBackend(&backend);
  platform::ResetScreen();
  ProgressLine line("On Record ", 10099);
  for (std::int64_t n = 0; n <= 10099; ++n) {
    line.Show(3, 5);
    ASSERT_EQ(platform::RowText(3).substr(4, 25),
              ("On Record " + SignedNumber(n) + " of  10099" + std::string(25, ' ')).substr(0, 25));
    line.Next();
  }
  platform::SetActiveBackend(nullptr);
}

// Shows only some turns' screens, as a terminal does at most once a frame.
struct SomeFramesShown : platform::HeadlessBackend {
  long long asked = 0;
  // True on asks 1, 8, 15 and so on, and also on ask 1000, which is off that rhythm (1000 % 7 is
  // 6).
  bool FrameDue() override { return ++asked % 7 == 1 || asked == 1000; }
};

TEST(ProgressLine, EveryShownScreenHasTheTurnsNumberWhateverTurnsWereLeftOut) {
  SomeFramesShown backend;
  platform::SetActiveBackend(&backend);
  platform::ResetScreen();
  ProgressLine line("Loading Record ", 1200);
  std::string lastShown;
  for (std::int64_t n = 0; n < 1200; ++n) {
    platform::SetColours(n < 500 ? 10 : 14, 0);  // a change of colour redraws the whole line
    line.Show(3, 5);
    const std::string text = platform::RowText(3).substr(4, 25);
    if (backend.asked % 7 == 1 || backend.asked == 1000) {
      ASSERT_EQ(text, ("Loading Record " + SignedNumber(n) + " of  1200" + std::string(25, ' ')).substr(0, 25)) << n;
      // The colour changes on turn 500, a turn that is not shown (501 % 7 is 4). The next shown
      // turn must still recolour the line from its first cell to its last.
      ASSERT_EQ(platform::Screen().cells[2][4].attribute, platform::Screen().cells[2][24].attribute) << n;
      lastShown = text;
    } else {
      ASSERT_EQ(text, lastShown) << "nothing drawn on a turn whose screen is not shown, " << n;
    }
    line.Next();
  }
  // The backend is a local, so the active pointer must be dropped before it goes out of scope.
  platform::SetActiveBackend(nullptr);
}

}  // namespace
}  // namespace kelmo
