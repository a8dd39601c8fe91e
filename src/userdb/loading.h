#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmo {

std::string NormalisePhone(std::string_view text);
// LastRecordIndex from the length of USERS.BBS: rounded to nearest, ties to even.
std::int64_t LastIndexForLength(std::int64_t fileLength);
// A number as the screen and report show it in signed form: a blank, then the digits.
std::string SignedNumber(std::int64_t value);
void AppendSigned(std::string& text, std::int64_t value);
// Prints label and the signed number at a place, without building new strings each time.
void PrintNumberLine(int row, int column, std::string_view label, std::int64_t value);

// The progress line of a pass: "<label> n of last", its number counted up in place
// rather than formatted anew on each of a million turns.
class ProgressLine {
 public:
  ProgressLine(std::string_view label, std::int64_t last);
  void Show(int row, int column) const;  // shows the current number
  void Next();                           // the number plus one

 private:
  std::string text;
  std::size_t digitsStart, digitsEnd;  // the current number's digits in text
};

// Opens USERS.BBS as file 1 and counts the users; false (after its message) when there are none.
bool CountUserRecords();
// Creates FieldValues (and HomePhoneValues for phones) and opens USERSXI.BBS as file 2.
void PrepareRun();
void LoadFieldValues();

}  // namespace kelmo
