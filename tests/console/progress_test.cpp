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

}  // namespace
}  // namespace kelmo
