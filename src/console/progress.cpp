#include "console/progress.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "platform/system.h"
#include "state/run.h"
#include "state/session.h"
#include "text/numbers.h"

namespace kelmo {

void PrintNumberLine(int row, int column, std::string_view label, std::int64_t value) {
  char line[96];
  const std::size_t length = std::min(label.size(), sizeof line - 24);
  std::memcpy(line, label.data(), length);
  char* end = line + sizeof line;
  const char* at = SignedBefore(end, value);
  std::memmove(line + length, at, static_cast<std::size_t>(end - at));
  platform::Locate(row, column);
  platform::Print(std::string_view(line, length + static_cast<std::size_t>(end - at)));
}

ProgressLine::ProgressLine(std::string_view label, std::int64_t last)
    : observed(static_cast<bool>(Run.Options.ProgressObserver)), text(label), labelLength(label.size()), last(last) {
  text += " ";  // the sign position of the number
  digitsStart = text.size();
  text += "0";
  digitsEnd = text.size();
  text += " of " + SignedNumber(last);
}

void ProgressLine::Draw(int row, int column, bool due) const {
  if (Run.Options.ProgressObserver)
    Run.Options.ProgressObserver(std::string_view(text).substr(0, labelLength), number, last);
  // Drawn for the turns whose screen is shown; the digits changed meanwhile are kept in mind.
  if (!due) return;
  // Only the digits that changed: usually one cell, not the whole line, on each turn.
  const platform::ScreenState& screen = platform::Screen();
  if (screen.foreground != shownForeground || screen.background != shownBackground) changedFrom = 0;
  shownForeground = screen.foreground;
  shownBackground = screen.background;
  platform::Locate(row, column + static_cast<int>(changedFrom));
  platform::Print(std::string_view(text).substr(changedFrom));
  changedFrom = text.size();
}

void ProgressLine::Widen() {
  text.insert(digitsStart, 1, '1');
  ++digitsEnd;
  changedFrom = std::min(changedFrom, digitsStart);
}

}  // namespace kelmo
