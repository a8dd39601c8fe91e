#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

// Prints label and the signed number at a place, without building new strings each time.
void PrintNumberLine(int row, int column, std::string_view label, std::int64_t value);

// The progress line of a pass: "<label> n of last", its number counted up in place
// rather than formatted anew on each of a million turns. The session's progress
// observer, when there is one, is told of each line shown.
class ProgressLine {
 public:
  ProgressLine(std::string_view label, std::int64_t last);
  void Show(int row, int column) const;  // shows the current number
  void Next();                           // the number plus one

 private:
  std::string text;
  std::size_t labelLength;
  std::size_t digitsStart, digitsEnd;  // the current number's digits in text
  std::int64_t number = 0, last;
  // From where the text differs from what was last shown; a new line is shown whole.
  mutable std::size_t changedFrom = 0;
  mutable int shownForeground = -1, shownBackground = -1;
};

}  // namespace kelmo
