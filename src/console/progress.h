#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace kelmo {

// Prints label and the signed number at a place, without building new strings each time.
void PrintNumberLine(int row, int column, std::string_view label, std::int64_t value);

// The progress line of a pass: "<label> n of last", its number counted up in place
// rather than formatted anew on each of a million turns. The session's progress
// observer, when there is one, is told of each line shown.
class ProgressLine {
 public:
  ProgressLine(std::string_view label, std::int64_t last);
  // Shows the current number. Asked on every turn: most turns are not shown, and draw
  // nothing unless somebody observes each line.
  void Show(int row, int column) const {
    const bool due = platform::FrameDue();
    if (due || observed) Draw(row, column, due);
  }
  // The number plus one, usually one digit changed in place.
  void Next() {
    ++number;
    std::size_t at = digitsEnd;
    while (at > digitsStart && text[at - 1] == '9') text[--at] = '0';
    if (at == digitsStart) {
      Widen();
      return;
    }
    ++text[at - 1];
    changedFrom = std::min(changedFrom, at - 1);
  }

 private:
  void Draw(int row, int column, bool due) const;
  void Widen();   // 9...9 became 10...0
  bool observed;  // the session's progress observer is told of every line
  std::string text;
  std::size_t labelLength;
  std::size_t digitsStart, digitsEnd;  // the current number's digits in text
  std::int64_t number = 0, last;
  // From where the text differs from what was last shown; a new line is shown whole.
  mutable std::size_t changedFrom = 0;
  mutable int shownForeground = -1, shownBackground = -1;
};

}  // namespace kelmo
